// Host lines: what stands behind an emulated serial port on the Linux side,
// and the buffered base every kind of line is built on (each kind has a file
// of its own; wiring.h opens the one a port is wired to). A line buffers in
// both directions so the door never waits on the host: input is read when
// the machine idles (or every few milliseconds while it runs), output
// collects and is written when the machine idles or a few KiB are pending.
// A caller that stops taking output costs at most kOutputLimitBytes of
// memory; what comes beyond is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/caller_coding.h"

struct pollfd;

namespace host_line {

inline constexpr std::size_t kOutputLimitBytes = 1u << 20;    // 1 MiB
inline constexpr std::size_t kFlushThresholdBytes = 4096;     // write at once from here on
inline constexpr std::size_t kReadChunkBytes = 4096;          // read when less than this waits
inline constexpr std::int64_t kServiceInterval_ms = 10;       // reads/writes while the door runs
inline constexpr std::int64_t kFinalFlushLimit_ms = 2000;     // at program end, and before a child program
inline constexpr std::size_t kDiscardLimitBytes = 1u << 20;   // read and dropped by one DiscardInput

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
    // How the caller's terminal codes its text; set once, as the line opens.
    void SetCharset(caller_coding::Charset charset);

    // ---- The machine's side ----
    // At every safe point: cheap, unless a read is due (after an idle wait or
    // kServiceInterval_ms) or enough output is pending.
    void Pump();
    // Before an idle wait: writes what is pending and asks for the descriptor
    // to be watched; the next Pump reads.
    void CollectPollFds(std::vector<pollfd>& fds);
    void Flush();
    // Writes what is pending, waiting for the host to take it for at most
    // limit_ms (a caller who does not read must not hold the door).
    void FlushWithin(std::int64_t limit_ms);
    // Throws away what the caller sent that the UART has not taken: what is
    // buffered here and what the host holds unread now (at most
    // kDiscardLimitBytes of it).
    void DiscardInput();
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
    // One byte of the door's output, coded for the caller (telnet escapes).
    virtual void Queue(std::uint8_t byte) { QueueRaw(&byte, 1); }
    void QueueRaw(const std::uint8_t* data, std::size_t size);
    // The caller's bytes once the line's own protocol is off them: the
    // caller's coding is undone and they wait for the UART.
    void Deliver(const std::uint8_t* data, std::size_t size);

private:
    void Service(std::int64_t now_ms);
    // True when bytes came from the host.
    bool ReadNow();
    void WriteNow();

    caller_coding::Charset charset_ = caller_coding::Charset::Cp437;
    caller_coding::InputDecoder input_decoder_;
    std::vector<std::uint8_t> coded_;  // scratch of the coding, both ways
    std::vector<std::uint8_t> input_;
    std::size_t input_position_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t output_position_ = 0;
    bool up_ = true;
    bool closed_ = false;
    bool read_due_ = true;
    std::int64_t last_service_ms_ = 0;
};

// What opening a line tells the port's owner, who decides where it shows:
// the owner knows the port's name and the console, a line knows neither.
class OpeningEvents {
public:
    virtual ~OpeningEvents() = default;
    // Before a line waits (listen: for its caller), what it waits for:
    // "waiting for a telnet caller on 127.0.0.1:2323".
    virtual void Waiting(std::string_view notice) = 0;
    // About every 100 ms of that wait, so the owner can serve the host's
    // signals (an end asked for ends the wait as it would end the program).
    virtual void StillWaiting() = 0;
};

}  // namespace host_line
