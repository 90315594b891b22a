// Stream lines: non-waiting reads and writes on sockets, pipes and standard
// input and output, raw mode for a terminal on standard input, and the
// record of raw terminals a crash handler puts back.
#include "platform/host/stream_line.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace host_line {
namespace {

// Terminals a line has made raw, kept where a crash handler can reach them
// without taking a lock or allocating.
struct RawTerminal {
    int fd = -1;
    termios settings{};
    volatile sig_atomic_t in_use = 0;
};
RawTerminal g_raw_terminals[4];

void RememberRawTerminal(int fd, const termios& settings) {
    for (RawTerminal& entry : g_raw_terminals) {
        if (entry.in_use == 0) {
            entry.fd = fd;
            entry.settings = settings;
            entry.in_use = 1;
            return;
        }
    }
}

void ForgetRawTerminal(int fd) {
    for (RawTerminal& entry : g_raw_terminals)
        if (entry.in_use != 0 && entry.fd == fd) entry.in_use = 0;
}

bool IsSocket(int fd) {
    struct stat info {};
    return fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// poll() with no wait: is the descriptor ready for these events?
bool ReadyNow(int fd, short events) {
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

}  // namespace

StreamLine::StreamLine(int read_fd, int write_fd, FdOwnership ownership)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      ownership_(ownership),
      read_is_socket_(IsSocket(read_fd)),
      write_is_socket_(IsSocket(write_fd)) {}

StreamLine::~StreamLine() { ReleaseHost(); }

void StreamLine::MakeTerminalRaw() {
    termios settings{};
    if (tcgetattr(read_fd_, &settings) != 0) return;
    saved_terminal_ = std::make_unique<termios>(settings);
    RememberRawTerminal(read_fd_, settings);
    cfmakeraw(&settings);
    tcsetattr(read_fd_, TCSANOW, &settings);
}

std::ptrdiff_t StreamLine::ReadHost(std::uint8_t* buffer, std::size_t size) {
    if (read_fd_ < 0) return kEnd;
    ssize_t count = 0;
    if (read_is_socket_) {
        count = recv(read_fd_, buffer, size, MSG_DONTWAIT);
    } else {
        if (!ReadyNow(read_fd_, POLLIN)) return 0;
        count = read(read_fd_, buffer, size);
    }
    if (count > 0) return count;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return kEnd;
}

std::ptrdiff_t StreamLine::WriteHost(const std::uint8_t* data, std::size_t size) {
    if (write_fd_ < 0) return kEnd;
    ssize_t count = 0;
    if (write_is_socket_) {
        count = send(write_fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        if (!ReadyNow(write_fd_, POLLOUT)) return 0;
        // Ready for writing promises room for PIPE_BUF bytes, no more.
        count = write(write_fd_, data, std::min<std::size_t>(size, PIPE_BUF));
    }
    if (count >= 0) return count;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return kEnd;
}

void StreamLine::ReleaseHost() {
    if (saved_terminal_) {
        tcsetattr(read_fd_, TCSANOW, saved_terminal_.get());
        ForgetRawTerminal(read_fd_);
        saved_terminal_.reset();
    }
    if (ownership_ == FdOwnership::Owned) {
        if (read_fd_ >= 0) close(read_fd_);
        if (write_fd_ >= 0 && write_fd_ != read_fd_) close(write_fd_);
    }
    read_fd_ = -1;
    write_fd_ = -1;
}

std::unique_ptr<HostLine> OpenStdio() {
    auto line = std::make_unique<StreamLine>(STDIN_FILENO, STDOUT_FILENO, FdOwnership::Borrowed);
    if (isatty(STDIN_FILENO)) line->MakeTerminalRaw();
    return line;
}

// Close-on-exec is a flag of this process's descriptor, not of the open file
// it shares with the board, so setting it changes nothing for the board. A
// shell the sysop starts must not hold the caller's connection open.
bool TakeOverInherited(int fd, std::string& problem) {
    const int flags = fd < 0 ? -1 : fcntl(fd, F_GETFD);
    if (flags < 0) {
        problem = "no open descriptor " + std::to_string(fd) + ": " + std::strerror(EBADF);
        return false;
    }
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return true;
}

void RestoreRawTerminalsAfterCrash() {
    for (RawTerminal& entry : g_raw_terminals)
        if (entry.in_use != 0) tcsetattr(entry.fd, TCSANOW, &entry.settings);
}

}  // namespace host_line
