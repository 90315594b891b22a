// Host lines: what stands behind an emulated serial port on the Linux side.
// A line buffers in both directions so the door never waits on the host:
// input is read when the machine idles (or every few milliseconds while it
// runs), output collects and is written when the machine idles or a few KiB
// are pending. A caller that stops taking output costs at most
// kOutputLimitBytes of memory; what comes beyond is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telnet.h"

struct pollfd;
struct termios;

namespace host_line {

inline constexpr std::size_t kOutputLimitBytes = 1u << 20;    // 1 MiB
inline constexpr std::size_t kFlushThresholdBytes = 4096;     // write at once from here on
inline constexpr std::size_t kReadChunkBytes = 4096;          // read when less than this waits
inline constexpr std::int64_t kServiceInterval_ms = 10;       // reads/writes while the door runs
inline constexpr std::int64_t kFinalFlushLimit_ms = 2000;     // at program end

// The modem lines a line shows to its UART.
struct ModemLines {
    bool data_carrier_detect = false;
    bool data_set_ready = false;
    bool clear_to_send = false;
    bool ring_indicator = false;
};

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

struct LineFormat {
    std::uint32_t bits_per_second = 9600;
    std::uint8_t data_bits = 8;
    Parity parity = Parity::None;
    std::uint8_t stop_bits = 1;
};

class HostLine {
public:
    HostLine() = default;
    virtual ~HostLine() = default;
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    // ---- The UART's side ----
    // Takes the next byte the caller sent, if one has been read.
    bool TakeByte(std::uint8_t& byte);
    bool HasInput() const { return input_position_ < input_.size(); }
    // Queues one byte for the caller (dropped without carrier or past the bound).
    void PutByte(std::uint8_t byte);
    // DCD, DSR and CTS are up while the line is up, unless the host has real
    // modem lines (a tty).
    virtual ModemLines Modem() const;
    bool Carrier() const { return Modem().data_carrier_detect; }
    virtual void SetModemControl(bool data_terminal_ready, bool request_to_send) {
        (void)data_terminal_ready;
        (void)request_to_send;
    }
    virtual void SetFormat(const LineFormat& format) { (void)format; }

    // ---- The machine's side ----
    // At every safe point: cheap, unless a read is due (after an idle wait or
    // kServiceInterval_ms) or enough output is pending.
    void Pump();
    // Before an idle wait: writes what is pending and asks for the descriptor
    // to be watched; the next Pump reads.
    void CollectPollFds(std::vector<pollfd>& fds);
    void Flush();
    // The line goes down for good (hang-up, end of file, failure).
    void DropCarrier();
    // At program end: flushes for at most kFinalFlushLimit_ms, then releases
    // the host's descriptors. The line stays down afterwards.
    void Close();

    bool Up() const { return up_; }
    std::size_t PendingOutputBytes() const { return output_.size() - output_position_; }

protected:
    static constexpr std::ptrdiff_t kEnd = -1;
    // Reads what is there without waiting: a count, 0 when nothing is there
    // now, kEnd at end of file or on failure.
    virtual std::ptrdiff_t ReadHost(std::uint8_t* buffer, std::size_t size) = 0;
    // Writes without waiting: the count taken (0: no room now), kEnd on failure.
    virtual std::ptrdiff_t WriteHost(const std::uint8_t* data, std::size_t size) = 0;
    // The descriptor an idle wait watches for input (-1: none).
    virtual int PollFd() const { return -1; }
    virtual void ReleaseHost() {}
    // A tty refreshes its modem lines here.
    virtual void RefreshModem() {}
    // Bytes read from the host, on their way to the UART (telnet decodes).
    virtual void Received(const std::uint8_t* data, std::size_t size);
    // One byte of the door's output (telnet escapes).
    virtual void Queue(std::uint8_t byte) { QueueRaw(&byte, 1); }
    void QueueRaw(const std::uint8_t* data, std::size_t size);
    void AppendInput(const std::uint8_t* data, std::size_t size);

private:
    void Service(std::int64_t now_ms);
    void ReadNow();
    void WriteNow();

    std::vector<std::uint8_t> input_;
    std::size_t input_position_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t output_position_ = 0;
    bool up_ = true;
    bool closed_ = false;
    bool read_due_ = true;
    std::int64_t last_service_ms_ = 0;
};

enum class FdOwnership : std::uint8_t { Borrowed, Owned };

// A byte stream on host descriptors: a socket, a pipe pair, standard input
// and output. Never changes the descriptors' flags (an inherited descriptor's
// flags are shared with the parent); sockets use non-waiting calls, other
// descriptors are asked with poll() first.
class StreamLine : public HostLine {
public:
    StreamLine(int read_fd, int write_fd, FdOwnership ownership);
    ~StreamLine() override;
    // Standard input is a terminal: raw mode until the line is released.
    void MakeTerminalRaw();

protected:
    std::ptrdiff_t ReadHost(std::uint8_t* buffer, std::size_t size) override;
    std::ptrdiff_t WriteHost(const std::uint8_t* data, std::size_t size) override;
    int PollFd() const override { return read_fd_; }
    void ReleaseHost() override;

    int read_fd_ = -1;
    int write_fd_ = -1;

private:
    FdOwnership ownership_ = FdOwnership::Borrowed;
    bool read_is_socket_ = false;
    bool write_is_socket_ = false;
    std::unique_ptr<termios> saved_terminal_;
};

// One telnet caller on an accepted socket.
class TelnetLine final : public StreamLine {
public:
    explicit TelnetLine(int socket_fd);

protected:
    void Received(const std::uint8_t* data, std::size_t size) override;
    void Queue(std::uint8_t byte) override;

private:
    telnet::Decoder decoder_;
    std::vector<std::uint8_t> scratch_data_;
    std::vector<std::uint8_t> scratch_replies_;
};

// A serial device or pseudo-terminal: raw mode, speed and format from the
// UART, DTR and RTS from its modem control register, DCD from the device's
// modem lines where it has them (a pseudo-terminal has carrier while its
// other side is open). HUPCL is cleared so the caller stays connected after
// the door.
class TtyLine final : public StreamLine {
public:
    explicit TtyLine(int fd);
    ModemLines Modem() const override;
    void SetModemControl(bool data_terminal_ready, bool request_to_send) override;
    void SetFormat(const LineFormat& format) override;
    bool HasModemLines() const { return has_modem_lines_; }

protected:
    void RefreshModem() override;

private:
    bool has_modem_lines_ = false;
    int modem_bits_ = 0;
};

// Opens the line a wiring text names: "stdio", "fd:N", "tcp:HOST:PORT",
// "listen:[ADDR:]PORT" or a tty device path. A listen: line waits here for
// its caller and says so on the local console. On failure gives nullptr and
// a short reason in problem.
std::unique_ptr<HostLine> OpenLine(std::string_view wiring, int com_number, std::string& problem);

// Puts back every terminal a line made raw; safe in a crash handler.
void RestoreRawTerminalsAfterCrash();

}  // namespace host_line
