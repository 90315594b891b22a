// A host line for tests: the bytes the caller "sends" are given up front,
// what the UART transmits is collected, and the line can stall or end.
#pragma once

#include <cstdint>
#include <poll.h>

#include <cstring>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/pc/machine.h"

class ScriptedLine final : public host_line::HostLine {
public:
    void Send(const std::vector<std::uint8_t>& bytes) { incoming_.insert(incoming_.end(), bytes.begin(), bytes.end()); }
    void EndOfInput() { ended_ = true; }
    void Stall(bool stalled) { stalled_ = stalled; }
    // What has reached the host so far (after a flush).
    std::vector<std::uint8_t> Sent() {
        Flush();
        return sent_;
    }
    // As a wait of the machine would: a line with no descriptor to watch
    // takes what its host has (the next pump hands it to the UART).
    void TakeFromHost() {
        machine::WaitPlan plan;
        PrepareWait(plan);
        FinishWait(plan);
    }

protected:
    std::ptrdiff_t ReadHost(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t left = incoming_.size() - position_;
        if (left == 0) return ended_ ? kEnd : 0;
        const std::size_t count = left < size ? left : size;
        std::memcpy(buffer, incoming_.data() + position_, count);
        position_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    std::ptrdiff_t WriteHost(const std::uint8_t* data, std::size_t size) override {
        if (stalled_) return 0;
        sent_.insert(sent_.end(), data, data + size);
        return static_cast<std::ptrdiff_t>(size);
    }

private:
    std::vector<std::uint8_t> incoming_;
    std::size_t position_ = 0;
    std::vector<std::uint8_t> sent_;
    bool ended_ = false;
    bool stalled_ = false;
};

// Runs one idle pass without its wait: the lines read, the devices move,
// interrupts are delivered.
inline void DeliverFromHost(ScriptedLine& line) {
    line.TakeFromHost();
    machine::SafePoint();
}
