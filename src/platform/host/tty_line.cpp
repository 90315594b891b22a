// Tty lines: termios raw mode with HUPCL cleared, the UART's format, its
// speed mapped to the nearest host speed when the line takes it, and the
// modem lines through TIOCMGET and TIOCMSET.
#include "platform/host/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host_line {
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

TtyLine::TtyLine(int fd, TtySpeed speed) : StreamLine(fd, fd, FdOwnership::Owned), speed_(speed) {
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
    if (!has_modem_lines_ || read_fd_ < 0 || ioctl(read_fd_, TIOCMGET, &bits) != 0 || bits == modem_bits_) return;
    modem_bits_ = bits;
    NoteChange();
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
    if (speed_ == TtySpeed::FromTheUart) {
        const speed_t speed = NearestSpeed(format.bits_per_second);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
    }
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

std::unique_ptr<HostLine> OpenTty(const std::string& device_path, TtySpeed speed, std::string& problem) {
    const int fd = open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open " + device_path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!isatty(fd)) {
        close(fd);
        problem = device_path + " is not a terminal device";
        return nullptr;
    }
    return std::make_unique<TtyLine>(fd, speed);
}

}  // namespace host_line
