// Host lines: what stands behind an emulated serial port on the Linux side,
// and the buffered base every kind of line is built on (each kind has a file
// of its own; wiring.h opens the one a port is wired to). A line buffers in
// both directions so the door never waits on the host: input is read when
// the machine's wait finds it there, output collects and is written when
// the machine waits (and whenever the wait finds room for what is left) or
// at once when a few KiB are pending. No clock is read and no system call
// made per byte. A caller that stops taking output costs at most
// kOutputLimitBytes of memory; what comes beyond is dropped. The line's end
// (a hang-up, end of file) is watched whatever is still queued, so it is
// carrier loss as soon as the host reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/caller_coding.h"
#include "platform/host/idle_wait.h"

namespace host_line {

inline constexpr std::size_t kOutputLimitBytes = 1u << 20;    // 1 MiB
inline constexpr std::size_t kFlushThresholdBytes = 4096;     // write at once from here on
inline constexpr std::size_t kReadChunkBytes = 4096;          // read when less than this waits
inline constexpr std::int64_t kFinalFlushLimit_ms = 2000;     // at program end, and before a child program
inline constexpr std::size_t kDiscardLimitBytes = 1u << 20;   // read and dropped by one DiscardInput
inline constexpr std::int64_t kModemLook_ms = 1000;           // how often modem lines are read while waiting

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
    // Queues a run of bytes as PutByte queues each: the same bytes reach the
    // caller and the same ones are dropped past the bound. A line that codes
    // nothing takes the run whole.
    void PutBytes(const std::uint8_t* data, std::size_t size);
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
    // What the caller's DEL is taken as; set once, as the line opens.
    void SetDeleteKey(caller_coding::DeleteKey delete_key) { input_decoder_.SetDeleteKey(delete_key); }

    // ---- The machine's side ----
    // Before the machine waits: writes what is pending; watches for input
    // while there is room for it, for room while output is left over, and
    // for the line's end always. A line with no descriptor to watch takes
    // what its host has at once.
    void PrepareWait(idle_wait::WaitPlan& plan);
    // After the wait: reads, writes or drops carrier, by what it found.
    void FinishWait(const idle_wait::WaitPlan& plan);
    // A wait of this line alone that ends at once: what the host has is
    // taken in, and a line already at its end shows it.
    void LookNow();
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
    // Moves on whenever the UART has something new to look at: input read,
    // the modem lines changed, the line went down. A pump compares, nothing
    // more, when nothing happened.
    std::uint32_t Changes() const { return changes_; }

protected:
    static constexpr std::ptrdiff_t kEnd = -1;
    // Reads what is there without waiting: a count, 0 when nothing is there
    // now, kEnd at end of file or on failure.
    virtual std::ptrdiff_t ReadHost(std::uint8_t* buffer, std::size_t size) = 0;
    // Writes without waiting: the count taken (0: no room now), kEnd on failure.
    virtual std::ptrdiff_t WriteHost(const std::uint8_t* data, std::size_t size) = 0;
    // The descriptors a wait watches for input and for room (-1: none).
    virtual int ReadFd() const { return -1; }
    virtual int WriteFd() const { return -1; }
    virtual void ReleaseHost() {}
    // A tty refreshes its modem lines here (and calls NoteChange when they
    // moved).
    virtual void RefreshModem() {}
    // Real modem lines move without a descriptor becoming ready: a line that
    // has them ends every wait within kModemLook_ms to read them, so a
    // carrier lost is seen then however long the machine would sleep.
    virtual bool HasModemLines() const { return false; }
    void NoteChange() {
        ++changes_;
        idle_wait::NoteHostChange();
    }
    // Bytes read from the host, on their way to the UART (telnet decodes).
    virtual void Received(const std::uint8_t* data, std::size_t size);
    // One byte of the door's output, coded for the caller (telnet escapes).
    virtual void Queue(std::uint8_t byte) { QueueRaw(&byte, 1); }
    // Whether Queue codes the bytes (a line that does queues a run byte by byte).
    virtual bool CodesOutput() const { return false; }
    void QueueRaw(const std::uint8_t* data, std::size_t size);
    // The caller's bytes once the line's own protocol is off them: the
    // caller's coding is undone and they wait for the UART.
    void Deliver(const std::uint8_t* data, std::size_t size);

private:
    bool RoomForInput() const { return input_.size() - input_position_ < kReadChunkBytes; }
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
    std::uint32_t changes_ = 0;
    std::size_t read_watch_ = idle_wait::WaitPlan::kNoWatch;
    std::size_t write_watch_ = idle_wait::WaitPlan::kNoWatch;
};

// What opening a line tells the port's owner, who decides where it shows:
// the owner knows the port's name and the console, a line knows neither.
class OpeningEvents {
public:
    virtual ~OpeningEvents() = default;
    // Before a line waits (listen: for its caller), what it waits for:
    // "waiting for a telnet caller on 127.0.0.1:2323".
    virtual void Waiting(std::string_view notice) = 0;
    // One slice of that wait: the owner waits until fd has input, for at
    // most about a second, serving meanwhile what it serves while the door
    // waits (the host's signals, the sysop's keys), which may end the
    // program there. True when fd has input.
    virtual bool AwaitInput(int fd) = 0;
};

}  // namespace host_line
