// A host line on a byte stream of host descriptors: a socket, a pipe pair,
// or standard input and output; and the crash-time restore of a terminal
// such a line has made raw.
#pragma once

#include <memory>
#include <string>

#include "platform/host/host_line.h"

struct termios;

namespace host_line {

enum class FdOwnership : std::uint8_t { Borrowed, Owned };

// Never changes the descriptors' file status flags (an inherited
// descriptor's are shared with the parent: O_NONBLOCK here would reach the
// board too); sockets use non-waiting calls, other descriptors are asked
// with poll() first.
class StreamLine : public HostLine {
public:
    StreamLine(int read_fd, int write_fd, FdOwnership ownership);
    ~StreamLine() override;
    // Standard input is a terminal: raw mode until the line is released.
    void MakeTerminalRaw();

protected:
    std::ptrdiff_t ReadHost(std::uint8_t* buffer, std::size_t size) override;
    std::ptrdiff_t WriteHost(const std::uint8_t* data, std::size_t size) override;
    int ReadFd() const override { return read_fd_; }
    int WriteFd() const override { return write_fd_; }
    void ReleaseHost() override;

    int read_fd_ = -1;
    int write_fd_ = -1;

private:
    FdOwnership ownership_ = FdOwnership::Borrowed;
    bool read_is_socket_ = false;
    bool write_is_socket_ = false;
    std::unique_ptr<termios> saved_terminal_;
};

// stdio: standard input and output, borrowed; a terminal is made raw.
std::unique_ptr<HostLine> OpenStdio();
// fd:N: an inherited descriptor, owned from here on and closed for the
// programs the door runs. False with a reason in problem when no such
// descriptor is open.
bool TakeOverInherited(int fd, std::string& problem);

// Puts back every terminal a line made raw; safe in a crash handler.
void RestoreRawTerminalsAfterCrash();

}  // namespace host_line
