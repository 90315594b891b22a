// Non-waiting writes to the console terminal, under a bound.
#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>


namespace terminal_output {
namespace {

// A second open of the same terminal: its own file status flags, so
// O_NONBLOCK here changes nothing for the descriptor the door was given.
int OpenAgainWithoutWaiting(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The same monotonic clock host_clock reads, taken here: the terminal stands
// beside the host's room, not on it.
std::int64_t Monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

TerminalOutput::~TerminalOutput() { Close(); }

void TerminalOutput::Open(int fd) {
    Close();
    fd_ = OpenAgainWithoutWaiting(fd);
    owned_ = fd_ >= 0;
    if (!owned_) fd_ = fd;
}

void TerminalOutput::Close() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    owned_ = false;
    queued_.clear();
    written_ = 0;
}

bool TerminalOutput::Queue(std::string_view bytes) {
    if (fd_ < 0) return true;
    if (QueuedBytes() + bytes.size() > kMostQueuedBytes) return false;
    if (Empty()) {
        queued_.clear();
        written_ = 0;
    }
    queued_.append(bytes);
    return true;
}

std::ptrdiff_t TerminalOutput::WriteNow(const char* data, std::size_t size) {
    if (owned_) return ::write(fd_, data, size);
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t written = ::write(fd_, data, size);
    const int saved_errno = errno;
    if (flags >= 0) fcntl(fd_, F_SETFL, flags);
    errno = saved_errno;
    return written;
}

void TerminalOutput::WriteSome() {
    while (fd_ >= 0 && !Empty()) {
        const std::ptrdiff_t written = WriteNow(queued_.data() + written_, QueuedBytes());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // No room now (EAGAIN) waits for the next turn; a terminal that
            // has gone (EIO, hang-up) takes nothing ever again.
            if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) written_ = queued_.size();
            return;
        }
        written_ += static_cast<std::size_t>(written);
    }
}

void TerminalOutput::Drain(std::int64_t limit_ms) {
    const std::int64_t give_up_ms = Monotonic_ms() + limit_ms;
    WriteSome();
    while (!Empty()) {
        const std::int64_t left_ms = give_up_ms - Monotonic_ms();
        if (left_ms <= 0) break;
        pollfd room{fd_, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left_ms)) < 0 && errno != EINTR) break;
        WriteSome();
    }
    queued_.clear();
    written_ = 0;
}

}  // namespace terminal_output
