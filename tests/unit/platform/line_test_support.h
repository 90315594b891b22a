// What the host-line tests share: a line served as by one wait, its
// received bytes taken, the far end of a descriptor read and written, a line
// opened from a wiring text, opening events recorded, a pseudo-terminal and
// a loopback listener of the test's own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/host/wiring.h"
#include "support/loopback_listener.h"

namespace line_test {

using Bytes = std::vector<std::uint8_t>;

// One wait of the machine on this line alone, ended at once.
inline void ServiceNow(host_line::HostLine& line) { line.LookNow(); }

inline std::string TakeAll(host_line::HostLine& line) {
    std::string text;
    std::uint8_t byte = 0;
    while (line.TakeByte(byte)) text += static_cast<char>(byte);
    return text;
}

// What the far end has received, waiting briefly for the first bytes.
inline Bytes ReadAvailable(int fd, int first_wait_ms = 500) {
    Bytes got;
    pollfd entry{fd, POLLIN, 0};
    int wait_ms = first_wait_ms;
    while (poll(&entry, 1, wait_ms) > 0) {
        std::uint8_t buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        got.insert(got.end(), buffer, buffer + count);
        wait_ms = 20;
    }
    return got;
}

inline void WriteAll(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Records what opening a line reports and waits as its owner would, a
// second at most per slice; on_waiting runs once the line waits.
class RecordingEvents final : public host_line::OpeningEvents {
public:
    void Waiting(std::string_view notice) override {
        notices.emplace_back(notice);
        if (on_waiting) on_waiting();
    }
    bool AwaitInput(int fd) override {
        ++await_calls;
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, 1000) > 0;
    }

    std::vector<std::string> notices;
    int await_calls = 0;
    std::function<void()> on_waiting;
};

// Parses and opens a wiring text; nullptr with the parser's reason or the
// open step's problem.
inline std::unique_ptr<host_line::HostLine> OpenWired(std::string_view text, std::string& problem) {
    const host_line::ParsedWiring parsed = host_line::ParseWiring(text);
    if (!parsed.wiring) {
        problem = parsed.failure.reason;
        return nullptr;
    }
    RecordingEvents events;
    return host_line::OpenLine(*parsed.wiring, events, problem);
}

// The controlling side of a new pseudo-terminal; -1 when there is none.
inline int OpenPseudoTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return master;
}

// A socket listening on a loopback port the kernel chose.
struct LoopbackListener {
    LoopbackListener() {
        const test_support::LoopbackSocket listening = test_support::ListenOnLoopback();
        fd = listening.fd;
        port = listening.port;
    }
    ~LoopbackListener() {
        if (fd >= 0) close(fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd = -1;
    std::uint16_t port = 0;  // 0: no listener
};

// A loopback port free at this moment (the kernel's choice).
inline std::uint16_t FreeLoopbackPort() { return LoopbackListener().port; }

// A client socket connected to a loopback port; -1 on failure.
inline int ConnectToLoopback(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace line_test
