// Host lines: buffering, the stream kinds (socket, pipe, stdio, telnet, tty)
// and the parser of the wiring texts.
#include "platform/host_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>

#include "platform/crt.h"
#include "platform/host_clock.h"
#include "platform/machine.h"
#include "platform/renderer.h"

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

// ---- HostLine ------------------------------------------------------------------

bool HostLine::TakeByte(std::uint8_t& byte) {
    if (!HasInput()) return false;
    byte = input_[input_position_++];
    if (input_position_ == input_.size()) {
        input_.clear();
        input_position_ = 0;
    }
    return true;
}

void HostLine::PutByte(std::uint8_t byte) {
    if (!up_) return;  // nobody there to take it
    Queue(byte);
    if (PendingOutputBytes() >= kFlushThresholdBytes) WriteNow();
}

ModemLines HostLine::Modem() const { return ModemLines{up_, up_, up_, false}; }

void HostLine::QueueRaw(const std::uint8_t* data, std::size_t size) {
    const std::size_t room = kOutputLimitBytes - std::min(kOutputLimitBytes, PendingOutputBytes());
    // A caller that stops reading must not stall the door or fill memory:
    // what does not fit under the bound is dropped, a piece at a time, so an
    // escaped IAC or a negotiation answer is never cut in two.
    if (size <= room) output_.insert(output_.end(), data, data + size);
}

void HostLine::AppendInput(const std::uint8_t* data, std::size_t size) {
    input_.insert(input_.end(), data, data + size);
}

void HostLine::Received(const std::uint8_t* data, std::size_t size) { AppendInput(data, size); }

void HostLine::Pump() {
    if (closed_) return;
    const std::int64_t now_ms = host_clock::CoarseMonotonic_ms();
    if (read_due_ || now_ms - last_service_ms_ >= kServiceInterval_ms) Service(now_ms);
}

void HostLine::Service(std::int64_t now_ms) {
    read_due_ = false;
    last_service_ms_ = now_ms;
    RefreshModem();
    ReadNow();
    WriteNow();
}

void HostLine::CollectPollFds(std::vector<pollfd>& fds) {
    if (closed_) return;
    WriteNow();
    read_due_ = true;
    // A line that is down, or whose caller's bytes are still waiting for the
    // UART, would only wake the wait for nothing.
    const int fd = PollFd();
    if (up_ && fd >= 0 && input_.size() - input_position_ < kReadChunkBytes) fds.push_back(pollfd{fd, POLLIN, 0});
}

void HostLine::ReadNow() {
    if (!up_ || input_.size() - input_position_ >= kReadChunkBytes) return;
    std::uint8_t buffer[kReadChunkBytes];
    const std::ptrdiff_t count = ReadHost(buffer, sizeof buffer);
    if (count == kEnd) {
        DropCarrier();
    } else if (count > 0) {
        Received(buffer, static_cast<std::size_t>(count));
    }
}

void HostLine::WriteNow() {
    while (up_ && PendingOutputBytes() > 0) {
        const std::ptrdiff_t count = WriteHost(output_.data() + output_position_, PendingOutputBytes());
        if (count == kEnd) {
            DropCarrier();
            break;
        }
        if (count == 0) break;  // no room now: the rest waits for the next turn
        output_position_ += static_cast<std::size_t>(count);
    }
    if (output_position_ == output_.size()) {
        output_.clear();
        output_position_ = 0;
    } else if (output_position_ >= kOutputLimitBytes / 2) {
        output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(output_position_));
        output_position_ = 0;
    }
}

void HostLine::Flush() { WriteNow(); }

void HostLine::DropCarrier() {
    up_ = false;
    output_.clear();
    output_position_ = 0;
}

void HostLine::Close() {
    if (closed_) return;
    const std::int64_t give_up_ms = host_clock::CoarseMonotonic_ms() + kFinalFlushLimit_ms;
    while (up_ && PendingOutputBytes() > 0 && host_clock::CoarseMonotonic_ms() < give_up_ms) {
        WriteNow();
        if (PendingOutputBytes() > 0) poll(nullptr, 0, 5);
    }
    ReleaseHost();
    closed_ = true;
    up_ = false;
}

// ---- StreamLine ------------------------------------------------------------------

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

// ---- TelnetLine ------------------------------------------------------------------

TelnetLine::TelnetLine(int socket_fd) : StreamLine(socket_fd, socket_fd, FdOwnership::Owned) {
    const std::vector<std::uint8_t> opening = telnet::OpeningNegotiation();
    QueueRaw(opening.data(), opening.size());
    Flush();
}

void TelnetLine::Received(const std::uint8_t* data, std::size_t size) {
    scratch_data_.clear();
    scratch_replies_.clear();
    decoder_.Feed(data, size, scratch_data_, scratch_replies_);
    AppendInput(scratch_data_.data(), scratch_data_.size());
    QueueRaw(scratch_replies_.data(), scratch_replies_.size());
}

void TelnetLine::Queue(std::uint8_t byte) {
    scratch_data_.clear();
    telnet::Escape(byte, scratch_data_);
    QueueRaw(scratch_data_.data(), scratch_data_.size());
}

// ---- TtyLine ------------------------------------------------------------------

namespace {

struct SpeedEntry {
    std::uint32_t bits_per_second;
    speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// The host speed nearest the UART's (115200 / divisor seldom is exact).
speed_t NearestSpeed(std::uint32_t bits_per_second) {
    const SpeedEntry* best = &kSpeeds[0];
    for (const SpeedEntry& entry : kSpeeds) {
        const auto distance = [&](const SpeedEntry& e) {
            return e.bits_per_second > bits_per_second ? e.bits_per_second - bits_per_second
                                                       : bits_per_second - e.bits_per_second;
        };
        if (distance(entry) < distance(*best)) best = &entry;
    }
    return best->code;
}

tcflag_t DataBitsFlag(std::uint8_t data_bits) {
    switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

}  // namespace

TtyLine::TtyLine(int fd) : StreamLine(fd, fd, FdOwnership::Owned) {
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        // CLOCAL: carrier is watched through the modem lines, not by the
        // kernel hanging the line up; no HUPCL, so closing at the end of the
        // door leaves the caller connected for the BBS.
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= static_cast<tcflag_t>(~HUPCL);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &settings);
    }
    int bits = 0;
    has_modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
    modem_bits_ = bits;
}

ModemLines TtyLine::Modem() const {
    if (!has_modem_lines_) return HostLine::Modem();
    const bool up = Up();
    return ModemLines{up && (modem_bits_ & TIOCM_CAR) != 0, up && (modem_bits_ & TIOCM_DSR) != 0,
                      up && (modem_bits_ & TIOCM_CTS) != 0, up && (modem_bits_ & TIOCM_RNG) != 0};
}

void TtyLine::RefreshModem() {
    int bits = 0;
    if (has_modem_lines_ && read_fd_ >= 0 && ioctl(read_fd_, TIOCMGET, &bits) == 0) modem_bits_ = bits;
}

void TtyLine::SetModemControl(bool data_terminal_ready, bool request_to_send) {
    if (!has_modem_lines_ || read_fd_ < 0) return;
    int bits = 0;
    if (ioctl(read_fd_, TIOCMGET, &bits) != 0) return;
    bits = data_terminal_ready ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
    bits = request_to_send ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
    ioctl(read_fd_, TIOCMSET, &bits);
}

void TtyLine::SetFormat(const LineFormat& format) {
    termios settings{};
    if (read_fd_ < 0 || tcgetattr(read_fd_, &settings) != 0) return;
    const speed_t speed = NearestSpeed(format.bits_per_second);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    settings.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB));
    settings.c_cflag |= DataBitsFlag(format.data_bits);
    if (format.stop_bits == 2) settings.c_cflag |= CSTOPB;
    switch (format.parity) {
    case Parity::None: break;
    case Parity::Even: settings.c_cflag |= PARENB; break;
    case Parity::Odd: settings.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: settings.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: settings.c_cflag |= PARENB | CMSPAR; break;
    }
    tcsetattr(read_fd_, TCSANOW, &settings);
}

// ---- Opening lines ------------------------------------------------------------

namespace {

bool ParseNumber(std::string_view text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && !text.empty();
}

std::unique_ptr<HostLine> OpenStdio() {
    auto line = std::make_unique<StreamLine>(STDIN_FILENO, STDOUT_FILENO, FdOwnership::Borrowed);
    if (isatty(STDIN_FILENO)) line->MakeTerminalRaw();
    return line;
}

std::unique_ptr<HostLine> OpenInherited(std::string_view number, std::string& problem) {
    int fd = -1;
    if (!ParseNumber(number, fd) || fd < 0 || fcntl(fd, F_GETFD) < 0) {
        problem = "no open descriptor " + std::string(number);
        return nullptr;
    }
    return std::make_unique<StreamLine>(fd, fd, FdOwnership::Owned);
}

// Splits "HOST:PORT" at its last colon; HOST may be empty.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
    const std::size_t colon = text.rfind(':');
    host = colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
    port = std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int number = 0;
    return ParseNumber(port, number) && number > 0 && number < 65536;
}

std::unique_ptr<HostLine> ConnectOut(std::string_view target, std::string& problem) {
    std::string host;
    std::string port;
    if (!SplitHostPort(target, host, port) || host.empty()) {
        problem = "expected tcp:HOST:PORT";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        problem = "cannot resolve " + host;
        return nullptr;
    }
    int fd = -1;
    for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0 && connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        problem = "cannot connect to " + std::string(target);
        return nullptr;
    }
    return std::make_unique<StreamLine>(fd, fd, FdOwnership::Owned);
}

int ListenOn(const std::string& host, const std::string& port, std::string& problem) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        problem = "cannot resolve " + host;
        return -1;
    }
    int fd = -1;
    for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        const int yes = 1;
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (fd >= 0 && (bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || listen(fd, 1) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) problem = "cannot listen on " + host + ":" + port;
    return fd;
}

// Waits for one telnet caller. The wait is shown on the local console; the
// listening socket closes once the caller is in, so no second caller queues.
std::unique_ptr<HostLine> AnswerOne(std::string_view where, int com_number, std::string& problem) {
    std::string host;
    std::string port;
    if (!SplitHostPort(where, host, port)) {
        problem = "expected listen:[ADDR:]PORT";
        return nullptr;
    }
    if (host.empty()) host = "127.0.0.1";  // loopback unless told otherwise
    const int listen_fd = ListenOn(host, port, problem);
    if (listen_fd < 0) return nullptr;
    crt::WriteLn("COM" + std::to_string(com_number) + ": waiting for a telnet caller on " + host + ":" + port);
    renderer::Refresh(true);
    int caller_fd = -1;
    while (caller_fd < 0) {
        pollfd entry{listen_fd, POLLIN, 0};
        if (poll(&entry, 1, 100) > 0) caller_fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        // The machine serves the host's signals here: SIGINT or SIGTERM ends
        // the wait as it would end the door.
        machine::SafePoint();
    }
    close(listen_fd);
    return std::make_unique<TelnetLine>(caller_fd);
}

std::unique_ptr<HostLine> OpenTty(std::string_view path, std::string& problem) {
    const int fd = open(std::string(path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open " + std::string(path);
        return nullptr;
    }
    if (!isatty(fd)) {
        close(fd);
        problem = std::string(path) + " is not a terminal device";
        return nullptr;
    }
    return std::make_unique<TtyLine>(fd);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::unique_ptr<HostLine> OpenLine(std::string_view wiring, int com_number, std::string& problem) {
    // A caller that goes away mid-write must end in "no carrier", not in the
    // default SIGPIPE death of the whole door.
    std::signal(SIGPIPE, SIG_IGN);
    if (wiring == "stdio") return OpenStdio();
    if (StartsWith(wiring, "fd:")) return OpenInherited(wiring.substr(3), problem);
    if (StartsWith(wiring, "tcp:")) return ConnectOut(wiring.substr(4), problem);
    if (StartsWith(wiring, "listen:")) return AnswerOne(wiring.substr(7), com_number, problem);
    if (StartsWith(wiring, "/")) return OpenTty(wiring, problem);
    problem = "unknown wiring \"" + std::string(wiring) + "\"";
    return nullptr;
}

void RestoreRawTerminalsAfterCrash() {
    for (RawTerminal& entry : g_raw_terminals)
        if (entry.in_use != 0) tcsetattr(entry.fd, TCSANOW, &entry.settings);
}

}  // namespace host_line
