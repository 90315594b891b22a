// The 8259 programmable interrupt controller of the PC (master only): the
// interrupt mask register at port 21h, end-of-interrupt commands at port 20h,
// the in-service register and fixed priorities (IRQ 0 highest).
//
// Request lines come from the devices connected to it; the machine asks the
// controller at every safe point which request to deliver.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pic8259 {

inline constexpr std::uint16_t kCommandPort = 0x20;
inline constexpr std::uint16_t kDataPort = 0x21;
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;
inline constexpr int kLineCount = 8;
// The mask the BIOS leaves at start: timer, keyboard, cascade and floppy
// enabled; the serial lines (IRQ 3 and 4) masked until a driver wants them.
inline constexpr std::uint8_t kBiosMask = 0xB8;

class Pic8259 final : public machine::Device, public machine::InterruptController {
public:
    Pic8259() = default;

    // A device whose IrqLine()/IrqAsserted() drive one of the request lines.
    void ConnectSource(const machine::Device* device);

    // machine::Device
    bool ReadPort(std::uint16_t port, std::uint8_t& value) override;
    bool WritePort(std::uint16_t port, std::uint8_t value) override;

    // machine::InterruptController
    int PendingIrq() override;
    void Acknowledge(int irq) override;

    std::uint8_t Mask() const { return mask_; }
    std::uint8_t InService() const { return in_service_; }
    std::uint8_t Requests() const;  // interrupt request register (levels now)

private:
    void WriteCommand(std::uint8_t value);
    void EndOfInterrupt(int irq);  // -1: the highest-priority one in service

    std::vector<const machine::Device*> sources_;
    std::uint8_t mask_ = kBiosMask;
    std::uint8_t in_service_ = 0;
    bool read_in_service_ = false;  // OCW3 selects what port 20h reads
    int init_words_expected_ = 0;   // ICW2..ICW4 still to come after ICW1
    bool expect_icw4_ = false;
};

}  // namespace pic8259
