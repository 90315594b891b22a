// Host lines: the buffering every kind shares, input read in chunks while
// room waits, output written in batches under its bound, the line's part in
// the machine's waits, and the final flush at program end.
#include "platform/host/host_line.h"

#include <poll.h>

#include <algorithm>

#include "platform/host/host_clock.h"

namespace host_line {
namespace {

constexpr std::int64_t kModemLook_ns = kModemLook_ms * host_clock::kNanosecondsPerMillisecond;

}  // namespace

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
    idle_wait::NoteActivity();
    if (charset_ == caller_coding::Charset::Cp437) {
        Queue(byte);
    } else {
        coded_.clear();
        caller_coding::Encode(charset_, byte, coded_);
        for (const std::uint8_t coded : coded_) Queue(coded);
    }
    if (PendingOutputBytes() >= kFlushThresholdBytes) WriteNow();
}

void HostLine::PutBytes(const std::uint8_t* data, std::size_t size) {
    if (charset_ != caller_coding::Charset::Cp437 || CodesOutput()) {
        for (std::size_t i = 0; i < size; ++i) PutByte(data[i]);
        return;
    }
    if (size > 0 && up_) idle_wait::NoteActivity();
    while (size > 0 && up_) {
        // As much as the bound leaves room for; with none, the next byte is
        // dropped, as PutByte drops it, and writing may make room again.
        const std::size_t room = kOutputLimitBytes - std::min(kOutputLimitBytes, PendingOutputBytes());
        const std::size_t piece = std::min(size, std::max<std::size_t>(room, 1));
        if (room > 0) QueueRaw(data, piece);
        data += piece;
        size -= piece;
        if (PendingOutputBytes() >= kFlushThresholdBytes) WriteNow();
    }
}

ModemLines HostLine::Modem() const { return ModemLines{up_, up_, up_, false}; }

void HostLine::QueueRaw(const std::uint8_t* data, std::size_t size) {
    const std::size_t room = kOutputLimitBytes - std::min(kOutputLimitBytes, PendingOutputBytes());
    // A caller that stops reading must not stall the door or fill memory:
    // what does not fit under the bound is dropped, a piece at a time, so an
    // escaped IAC or a negotiation answer is never cut in two.
    if (size > room) return;
    if (size == 1) {
        output_.push_back(*data);
    } else {
        output_.insert(output_.end(), data, data + size);
    }
}

void HostLine::SetCharset(caller_coding::Charset charset) {
    charset_ = charset;
    input_decoder_.SetCharset(charset);
}

void HostLine::Deliver(const std::uint8_t* data, std::size_t size) {
    coded_.clear();
    input_decoder_.Feed(data, size, coded_);
    if (coded_.empty()) return;
    idle_wait::NoteActivity();
    NoteChange();
    input_.insert(input_.end(), coded_.begin(), coded_.end());
}

void HostLine::Received(const std::uint8_t* data, std::size_t size) { Deliver(data, size); }

void HostLine::PrepareWait(idle_wait::WaitPlan& plan) {
    read_watch_ = idle_wait::WaitPlan::kNoWatch;
    write_watch_ = idle_wait::WaitPlan::kNoWatch;
    if (closed_) return;
    WriteNow();
    if (!up_) return;
    if (HasModemLines()) plan.EndBy(host_clock::Monotonic_ns() + kModemLook_ns);
    const int read_fd = ReadFd();
    if (read_fd < 0) {
        ReadNow();
        return;
    }
    // A line whose caller's bytes are still waiting for the UART is not read
    // on, but its end is still watched: a hang-up behind a backlog is carrier
    // loss at once, as on a modem line.
    read_watch_ = plan.Watch(read_fd, static_cast<short>(RoomForInput() ? POLLIN | POLLRDHUP : POLLRDHUP));
    if (PendingOutputBytes() > 0 && WriteFd() >= 0) write_watch_ = plan.Watch(WriteFd(), POLLOUT);
}

void HostLine::FinishWait(const idle_wait::WaitPlan& plan) {
    if (closed_ || !up_ || read_watch_ == idle_wait::WaitPlan::kNoWatch) return;
    RefreshModem();
    constexpr short kEnded = POLLHUP | POLLRDHUP | POLLERR | POLLNVAL;
    const short read_answer = plan.Answer(read_watch_);
    const short write_answer = plan.Answer(write_watch_);
    if ((read_answer & kEnded) != 0 || (write_answer & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        DropCarrier();
        return;
    }
    if ((read_answer & POLLIN) != 0) ReadNow();
    if ((write_answer & POLLOUT) != 0) WriteNow();
}

void HostLine::LookNow() {
    idle_wait::WaitPlan plan;
    plan.Begin(0);
    PrepareWait(plan);
    poll(plan.Descriptors().data(), plan.Descriptors().size(), 0);
    FinishWait(plan);
}

bool HostLine::ReadNow() {
    if (!up_ || !RoomForInput()) return false;
    std::uint8_t buffer[kReadChunkBytes];
    const std::ptrdiff_t count = ReadHost(buffer, sizeof buffer);
    if (count == kEnd) {
        DropCarrier();
        return false;
    }
    if (count > 0) Received(buffer, static_cast<std::size_t>(count));
    return count > 0;
}

// Read through Received, so a telnet line still answers what it is asked.
void HostLine::DiscardInput() {
    for (std::size_t read = 0; read < kDiscardLimitBytes; read += kReadChunkBytes) {
        input_.clear();
        input_position_ = 0;
        if (closed_ || !ReadNow()) break;
    }
    input_.clear();
    input_position_ = 0;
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

void HostLine::FlushWithin(std::int64_t limit_ms) {
    if (closed_) return;
    const std::int64_t give_up_ms = host_clock::CoarseMonotonic_ms() + limit_ms;
    WriteNow();
    while (up_ && PendingOutputBytes() > 0 && host_clock::CoarseMonotonic_ms() < give_up_ms) {
        poll(nullptr, 0, 5);
        WriteNow();
    }
}

void HostLine::DropCarrier() {
    if (up_) {
        NoteChange();
        idle_wait::NoteLineDown();
    }
    up_ = false;
    output_.clear();
    output_position_ = 0;
}

void HostLine::Close() {
    if (closed_) return;
    FlushWithin(kFinalFlushLimit_ms);
    ReleaseHost();
    if (up_) NoteChange();
    closed_ = true;
    up_ = false;
}

}  // namespace host_line
