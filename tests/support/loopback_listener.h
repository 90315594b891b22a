// A socket listening on a loopback port the kernel chose: the board or the
// caller a test plays over TCP, or a port known to be free a moment later.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace test_support {

struct LoopbackSocket {
    int fd = -1;             // -1: the host gave none (errno says why)
    std::uint16_t port = 0;
};

inline LoopbackSocket ListenOnLoopback() {
    LoopbackSocket listening;
    listening.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening.fd < 0) return listening;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listening.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listening.fd, 1) != 0 ||
        getsockname(listening.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int reason = errno;
        close(listening.fd);
        errno = reason;
        return LoopbackSocket{};
    }
    listening.port = ntohs(address.sin_port);
    return listening;
}

}  // namespace test_support
