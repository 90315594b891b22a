// Socket lines: the telnet line over the telnet decoder, name resolution and
// socket set-up for connecting and listening, and the tcp: connection.
#include "platform/host/socket_line.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host_line {

TelnetLine::TelnetLine(int socket_fd, Telnet telnet) : StreamLine(socket_fd, socket_fd, FdOwnership::Owned) {
    if (telnet != Telnet::Negotiate) return;
    const std::vector<std::uint8_t> opening = telnet::OpeningNegotiation();
    QueueRaw(opening.data(), opening.size());
    Flush();
}

void TelnetLine::Received(const std::uint8_t* data, std::size_t size) {
    scratch_data_.clear();
    scratch_replies_.clear();
    decoder_.Feed(data, size, scratch_data_, scratch_replies_);
    Deliver(scratch_data_.data(), scratch_data_.size());
    QueueRaw(scratch_replies_.data(), scratch_replies_.size());
}

void TelnetLine::Queue(std::uint8_t byte) {
    scratch_data_.clear();
    telnet::Escape(byte, scratch_data_);
    QueueRaw(scratch_data_.data(), scratch_data_.size());
}

namespace {

// Connects, or binds and listens for one caller; false leaves fd to be closed.
bool Attach(int fd, const addrinfo& address, SocketRole role) {
    if (role == SocketRole::Connect) return connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    return bind(fd, address.ai_addr, address.ai_addrlen) == 0 && listen(fd, 1) == 0;
}

}  // namespace

int OpenStreamSocket(const std::string& host, std::uint16_t port, SocketRole role, std::string_view failure_text,
                     std::string& problem) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (role == SocketRole::Listen ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        problem = "cannot resolve " + host + ": " + gai_strerror(lookup);
        return -1;
    }
    int fd = -1;
    int error_number = 0;
    for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0 && !Attach(fd, *entry, role)) {
            error_number = errno;
            close(fd);
            fd = -1;
        } else if (fd < 0) {
            error_number = errno;
        }
    }
    freeaddrinfo(found);
    // The last address tried says why.
    if (fd < 0) problem = std::string(failure_text) + ": " + std::strerror(error_number);
    return fd;
}

std::unique_ptr<HostLine> ConnectOut(const std::string& host, std::uint16_t port, std::string_view target,
                                     Telnet telnet, std::string& problem) {
    const std::string failure_text = "cannot connect to " + std::string(target);
    const int fd = OpenStreamSocket(host, port, SocketRole::Connect, failure_text, problem);
    if (fd < 0) return nullptr;
    return DescriptorLine(fd, telnet);
}

namespace {

// What a descriptor that is no socket is, in a sysop's words.
std::string FileKind(int fd, mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return isatty(fd) != 0 ? "a terminal" : "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "no socket";
}

int SocketOption(int fd, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, option, &value, &length) != 0) return -1;
    return value;
}

// What a socket is when it is no connected stream socket; "" when it is one.
std::string SocketKind(int fd) {
    const int type = SocketOption(fd, SO_TYPE);
    if (type == SOCK_DGRAM) return "a datagram socket";
    if (type != SOCK_STREAM) return "a socket of type " + std::to_string(type);
    if (SocketOption(fd, SO_ACCEPTCONN) > 0) return "a listening socket";
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "a stream socket with no peer";
    return {};
}

}  // namespace

std::string NotAConnectedSocket(int fd) {
    const std::string descriptor = "descriptor " + std::to_string(fd);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return descriptor + " is not open";
    const std::string kind = S_ISSOCK(status.st_mode) ? SocketKind(fd) : FileKind(fd, status.st_mode);
    return kind.empty() ? std::string() : descriptor + " is " + kind + ", not a connected socket";
}

std::unique_ptr<HostLine> DescriptorLine(int socket_fd, Telnet telnet) {
    if (telnet == Telnet::Off) return std::make_unique<StreamLine>(socket_fd, socket_fd, FdOwnership::Owned);
    return std::make_unique<TelnetLine>(socket_fd, telnet);
}

}  // namespace host_line
