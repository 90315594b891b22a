// The console terminal's output: bytes queued and written without ever
// waiting, so a terminal that stops reading (a frozen ssh session) never
// stops the door. What the terminal has not taken stays bounded: the
// renderer makes a new frame only once the last one is out, so frames made
// while the terminal is stuck are never made at all, and the frame drawn
// when it drains brings the screen up to date at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal_output {

// More than this queued (small writes beside a frame) is dropped, and the
// caller is told so it can draw the whole screen again.
inline constexpr std::size_t kMostQueuedBytes = 256 * 1024;

class TerminalOutput {
public:
    TerminalOutput() = default;
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // Writes to the terminal on fd through a descriptor of its own that never
    // waits (the terminal opened again), so fd's flags, shared with whoever
    // started the door, stay as they are; where the terminal can't be opened
    // again, fd itself is made non-waiting for the moment of each write.
    void Open(int fd);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The descriptor a wait watches for room while bytes are left.
    int Fd() const { return fd_; }

    // False when the bytes did not fit under the bound and were dropped.
    bool Queue(std::string_view bytes);
    // Writes what the terminal takes now.
    void WriteSome();
    bool Empty() const { return written_ == queued_.size(); }
    std::size_t QueuedBytes() const { return queued_.size() - written_; }
    // At the end, or before a child program takes the terminal: writes for at
    // most limit_ms, then forgets what is left.
    void Drain(std::int64_t limit_ms);

private:
    std::ptrdiff_t WriteNow(const char* data, std::size_t size);

    int fd_ = -1;
    bool owned_ = false;  // fd_ is the terminal opened again
    std::string queued_{};
    std::size_t written_ = 0;
};

}  // namespace terminal_output
