// The 8259 model: mask, in-service register, fixed priorities and the EOI
// commands the door's interrupt handler and the BIOS use.
#include "platform/pc/pic8259.h"

#include <algorithm>

namespace pic8259 {
namespace {

constexpr std::uint8_t kIcw1 = 0x10;       // command bit 4: start of initialisation
constexpr std::uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr std::uint8_t kIcw1Single = 0x02;  // no ICW3 (no cascade)
constexpr std::uint8_t kOcw3 = 0x08;       // command bit 3 (bit 4 clear): OCW3
constexpr std::uint8_t kOcw3ReadRegister = 0x02;
constexpr std::uint8_t kOcw3ReadInService = 0x01;
constexpr std::uint8_t kOcw2Eoi = 0x20;
constexpr std::uint8_t kOcw2Specific = 0x40;

std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

// Lowest set bit is the highest priority (fixed priority, no rotation).
int HighestPriority(std::uint8_t bits) {
    for (int irq = 0; irq < kLineCount; ++irq) {
        if (bits & Bit(irq)) return irq;
    }
    return -1;
}

}  // namespace

void Pic8259::ConnectSource(const machine::Device* device) {
    if (std::find(sources_.begin(), sources_.end(), device) == sources_.end()) sources_.push_back(device);
    machine::InterruptLinesMayHaveChanged();
}

// Departure from hardware: the PC runs the 8259 edge-triggered. Requests are
// taken here as levels (several sources on one line are ORed), so a request
// still raised after the EOI is delivered again at once, which is what a new
// edge would do on a PC; the UART drivers we serve rescan until nothing is
// pending and never depend on a lost edge.
std::uint8_t Pic8259::Requests() const {
    std::uint8_t levels = 0;
    for (const machine::Device* source : sources_) {
        const int irq = source->IrqLine();
        if (irq >= 0 && irq < kLineCount && source->IrqAsserted()) levels |= Bit(irq);
    }
    return levels;
}

int Pic8259::PendingIrq() {
    const int request = HighestPriority(static_cast<std::uint8_t>(Requests() & ~mask_));
    if (request < 0) return -1;
    // A request waits while an equal or higher priority one is in service.
    const int serving = HighestPriority(in_service_);
    if (serving >= 0 && serving <= request) return -1;
    return request;
}

void Pic8259::Acknowledge(int irq) {
    if (irq >= 0 && irq < kLineCount) in_service_ |= Bit(irq);
}

void Pic8259::EndOfInterrupt(int irq) {
    if (irq < 0) irq = HighestPriority(in_service_);
    if (irq >= 0) in_service_ &= static_cast<std::uint8_t>(~Bit(irq));
}

void Pic8259::WriteCommand(std::uint8_t value) {
    if (value & kIcw1) {
        // Reinitialisation: the mask and in-service register clear, reads go
        // back to the request register. The vector base (ICW2) is taken but
        // the machine keeps the PC's fixed base 08h: nobody moves it in DOS.
        mask_ = 0;
        in_service_ = 0;
        read_in_service_ = false;
        expect_icw4_ = (value & kIcw1NeedsIcw4) != 0;
        init_words_expected_ = 1 + ((value & kIcw1Single) ? 0 : 1) + (expect_icw4_ ? 1 : 0);
        return;
    }
    if (value & kOcw3) {
        if (value & kOcw3ReadRegister) read_in_service_ = (value & kOcw3ReadInService) != 0;
        return;
    }
    if (value & kOcw2Eoi) EndOfInterrupt((value & kOcw2Specific) ? (value & 0x07) : -1);
    // Priority rotation commands are not modelled: DOS software keeps the
    // fixed priorities the BIOS set up.
}

bool Pic8259::ReadPort(std::uint16_t port, std::uint8_t& value) {
    if (port == kCommandPort) {
        value = read_in_service_ ? in_service_ : Requests();
        return true;
    }
    if (port == kDataPort) {
        value = mask_;
        return true;
    }
    return false;
}

// Every write may unmask a line or end the interrupt in service.
bool Pic8259::WritePort(std::uint16_t port, std::uint8_t value) {
    if (port == kCommandPort || port == kDataPort) machine::InterruptLinesMayHaveChanged();
    if (port == kCommandPort) {
        WriteCommand(value);
        return true;
    }
    if (port != kDataPort) return false;
    if (init_words_expected_ > 0) {
        --init_words_expected_;  // ICW2, ICW3, ICW4: accepted, see above
        return true;
    }
    mask_ = value;  // OCW1
    return true;
}

}  // namespace pic8259
