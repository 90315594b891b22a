// Starting a door with its caller's socket and console, reading what the
// caller receives, and ending it.
#include "door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace bench {
namespace fs = std::filesystem;

namespace {

constexpr int kAcceptTimeout_ms = 20000;
constexpr unsigned short kConsoleRows = 25;
constexpr unsigned short kConsoleColumns = 80;
// Output closer together than this is one screen update: a door's writes for
// one update follow each other within microseconds, its updates come a
// second or a key apart.
constexpr double kConsoleUpdateGap_ms = 50.0;

std::optional<cpu_set_t>& DoorCpus() {
    static std::optional<cpu_set_t> cpus;
    return cpus;
}

fs::path MakeScratchDirectory(const fs::path& examples, const Program& program) {
    std::string pattern = (fs::temp_directory_path() / "gifspect-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path directory(pattern);
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), directory / entry.path().filename());
    }
    // The examples' DORINFO1.DEF: a caller on COM1 with ANSI colour.
    std::ofstream(directory / "gifspect.ctl") << "BBSTYPE QUICK\n" << program.configuration_lines;
    for (const auto& [name, content] : program.files) std::ofstream(directory / name, std::ios::binary) << content;
    return directory;
}

// Binding to port 0 lets the system choose a free port, and getsockname then tells which, so
// hundreds of doors can run side by side without colliding. On failure it returns -1 and leaves
// port unchanged.
int ListenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The door's end of a loopback connection whose other end is the caller's,
// for a door that inherits its socket; -1 when it cannot be made.
int ConnectedPair(int listener_fd, int port, int& caller_fd) {
    caller_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    if (caller_fd < 0 || connect(caller_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return accept(listener_fd, nullptr, nullptr);  // inherited: no close-on-exec
}

[[noreturn]] void RunChild(const Program& program, const fs::path& directory, int port, int door_socket_fd,
                           Console console) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (DoorCpus()) sched_setaffinity(0, sizeof(cpu_set_t), &*DoorCpus());
    const std::string wiring = program.socket_in_wiring ? "fd:" + std::to_string(door_socket_fd)
                                                        : "tcp:127.0.0.1:" + std::to_string(port);
    setenv("HATCH_COM1", wiring.c_str(), 1);
    if (console == Console::OnPty) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("HATCH_CONSOLE");
    } else {
        setenv("HATCH_CONSOLE", "none", 1);
        const int null_fd = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.binary.c_str()));
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    std::string socket_number = std::to_string(door_socket_fd);
    if (!program.socket_option.empty()) {
        argv.push_back(const_cast<char*>(program.socket_option.c_str()));
        argv.push_back(socket_number.data());
    }
    argv.push_back(nullptr);
    execv(program.binary.c_str(), argv.data());
    _exit(127);
}

}  // namespace

void PinDoorsTo(const cpu_set_t& cpus) { DoorCpus() = cpus; }

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    // Keeps fractions of a millisecond, and is negative when to lies before from, which the
    // deadline loops use to notice that time is up.
    return std::chrono::duration<double, std::milli>(to - from).count();
}

DoorProcess::DoorProcess(const Program& program, const fs::path& examples, Console console) {
    directory_ = MakeScratchDirectory(examples, program);
    int port = 0;
    listener_fd_ = ListenOnLoopback(port);
    if (directory_.empty() || listener_fd_ < 0) return;
    int door_socket_fd = -1;
    if (!program.socket_option.empty() || program.socket_in_wiring) {
        door_socket_fd = ConnectedPair(listener_fd_, port, caller_fd_);
        if (door_socket_fd < 0) {
            if (caller_fd_ >= 0) close(caller_fd_);
            caller_fd_ = -1;
            return;
        }
    }
    started_ = Clock::now();
    if (console == Console::OnPty) {
        winsize size{};
        size.ws_row = kConsoleRows;
        size.ws_col = kConsoleColumns;
        pid_ = forkpty(&console_fd_, nullptr, nullptr, &size);
    } else {
        pid_ = fork();
    }
    if (pid_ == 0) RunChild(program, directory_, port, door_socket_fd, console);
    if (console_fd_ >= 0) fcntl(console_fd_, F_SETFD, FD_CLOEXEC);
    pollfd accept_wait{listener_fd_, POLLIN, 0};
    if (door_socket_fd >= 0) {
        close(door_socket_fd);
        if (pid_ <= 0) {
            close(caller_fd_);
            caller_fd_ = -1;
        }
    } else if (pid_ > 0 && poll(&accept_wait, 1, kAcceptTimeout_ms) == 1) {
        caller_fd_ = accept4(listener_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(listener_fd_);
    listener_fd_ = -1;
}

DoorProcess::~DoorProcess() {
    // The check matters: kill with a pid of -1 would signal every process the user may signal.
    // waitpid follows the kill so that no zombie stays behind and the door is gone before its
    // directory is removed.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {caller_fd_, listener_fd_, console_fd_}) {
        if (fd >= 0) close(fd);
    }
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

template <typename Find>
bool DoorProcess::WaitFor(Find find, int timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Looks at bytes already received before blocking, since one read may have brought in several
    // of the texts that are waited for in turn.
    std::size_t end = find(std::string_view(received_).substr(searched_from_));
    while (end == std::string_view::npos) {
        const auto left_ms = static_cast<int>(MillisecondsBetween(Clock::now(), deadline));
        // ReadSome also returns true when only the console had output, so the time left is worked
        // out anew on each round. A timeout consumes nothing.
        if (left_ms <= 0 || !ReadSome(left_ms)) return false;
        end = find(std::string_view(received_).substr(searched_from_));
    }
    // end counts from the start of the unconsumed part. With 100 bytes consumed and a 3-byte text
    // found at 5, find returns 8 and the new position is 108.
    searched_from_ += end;
    return true;
}

bool DoorProcess::WaitForCallerText(const std::string& text, int timeout_ms) {
    return WaitFor(
        [&text](std::string_view unread) {
            const std::size_t at = unread.find(text);
            return at == std::string_view::npos ? at : at + text.size();
        },
        timeout_ms);
}

bool DoorProcess::WaitForCursorMove(int timeout_ms) {
    return WaitFor(
        [](std::string_view unread) {
            // Tries each escape sequence in turn: in "ESC[2J ESC[20;42f" the first fails at "J"
            // and the second matches. A sequence cut off by the end of a read gives npos, and is
            // scanned again once more bytes are in.
            for (std::size_t at = unread.find("\x1b["); at != std::string_view::npos; at = unread.find("\x1b[", at + 1)) {
                std::size_t i = at + 2;
                const auto digits = [&] {
                    const std::size_t from = i;
                    while (i < unread.size() && unread[i] >= '0' && unread[i] <= '9') ++i;
                    return i > from;
                };
                // The comma expression steps over the ";" before the second number is read.
                // digits() needs at least one digit, so an empty row or column does not match.
                if (digits() && i < unread.size() && unread[i] == ';' && (++i, digits()) && i < unread.size() &&
                    unread[i] == 'f') {
                    return i + 1;
                }
            }
            return std::string_view::npos;
        },
        timeout_ms);
}

void DoorProcess::SendAsCaller(const std::string& bytes) const {
    if (write(caller_fd_, bytes.data(), bytes.size()) < 0) std::perror("caller write");
}

void DoorProcess::SendAsSysop(const std::string& bytes) const {
    // Without a console this does nothing and reports nothing.
    if (console_fd_ >= 0 && write(console_fd_, bytes.data(), bytes.size()) < 0) std::perror("console write");
}

void DoorProcess::Idle(int duration_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(duration_ms);
    for (;;) {
        const auto left_ms = static_cast<int>(MillisecondsBetween(Clock::now(), deadline));
        if (left_ms <= 0) return;
        pollfd console{console_fd_, POLLIN, 0};
        if (console_fd_ < 0) {
            // With no descriptors poll is just a sleep. With a console it returns as soon as there
            // is output, so the loop goes on until the deadline; an undrained pty would fill up
            // and block the door.
            poll(nullptr, 0, left_ms);
        } else if (poll(&console, 1, left_ms) > 0) {
            DrainConsole();
        }
    }
}

void DoorProcess::DrainConsole() {
    char buffer[65536];
    if (read(console_fd_, buffer, sizeof buffer) <= 0) {
        // The console is drained, not read: a pty whose door has ended reports EIO.
        return;
    }
    const Clock::time_point now = Clock::now();
    if (console_updates_ == 0 || MillisecondsBetween(console_read_at_, now) > kConsoleUpdateGap_ms) ++console_updates_;
    console_read_at_ = now;
}

// True means that something was ready, not that the caller received bytes. False stands for a
// timeout, an error or the end of the connection.
bool DoorProcess::ReadSome(int timeout_ms) {
    pollfd fds[2] = {{caller_fd_, POLLIN, 0}, {console_fd_, POLLIN, 0}};
    if (poll(fds, console_fd_ >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
    if (console_fd_ >= 0 && (fds[1].revents & POLLIN)) DrainConsole();
    // A hang-up is read as well, because bytes sent before it may still be waiting; only when they
    // are used up does read return 0.
    if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buffer[65536];
        const ssize_t got = read(caller_fd_, buffer, sizeof buffer);
        if (got <= 0) return false;
        // Must come before the append, as the empty buffer is what marks the first read.
        if (received_.empty()) first_byte_at_ = Clock::now();
        received_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace bench
