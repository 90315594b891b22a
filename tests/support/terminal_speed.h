// A terminal device opened with its line speed set, as a board leaves a
// locked port: the tests then see whether the door keeps it or sets its own.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace test_support {

// The open descriptor (the caller reads the speed back through it and closes
// it), or -1.
inline int OpenAtSpeed(const char* path, speed_t speed) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0 || cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace test_support
