// The 8250/16450 UART of a PC serial port, decoded at its eight I/O ports,
// with the register behaviour DOS serial software depends on: the interrupt
// identification priorities, the THR-empty interrupt raised when ETBEI is
// set on an empty THR, OUT2 gating the IRQ line, the divisor latch and the
// modem status with its delta bits. Behind it stands a host line. The
// register and bit names are the hardware's (the data sheet's mnemonics),
// kept here on purpose apart from the door's driver (comm/uart.cpp), which
// names them as a DOS program does and never includes this model.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/pc/machine.h"

namespace uart8250 {

// Register offsets from the I/O base.
inline constexpr std::uint16_t RBR = 0;  // receiver buffer (read)
inline constexpr std::uint16_t THR = 0;  // transmitter holding (write)
inline constexpr std::uint16_t DLL = 0;  // divisor latch low (DLAB = 1)
inline constexpr std::uint16_t IER = 1;  // interrupt enable
inline constexpr std::uint16_t DLM = 1;  // divisor latch high (DLAB = 1)
inline constexpr std::uint16_t IIR = 2;  // interrupt identification (read)
inline constexpr std::uint16_t FCR = 2;  // FIFO control (write; no FIFO here)
inline constexpr std::uint16_t LCR = 3;  // line control
inline constexpr std::uint16_t MCR = 4;  // modem control
inline constexpr std::uint16_t LSR = 5;  // line status
inline constexpr std::uint16_t MSR = 6;  // modem status
inline constexpr std::uint16_t SCR = 7;  // scratch
inline constexpr std::uint16_t kRegisterCount = 8;

inline constexpr std::uint8_t IER_ERBFI = 0x01;  // received data available
inline constexpr std::uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
inline constexpr std::uint8_t IER_ELSI = 0x04;   // receiver line status
inline constexpr std::uint8_t IER_EDSSI = 0x08;  // modem status

inline constexpr std::uint8_t IIR_NO_INTERRUPT = 0x01;
inline constexpr std::uint8_t IIR_MODEM_STATUS = 0x00;
inline constexpr std::uint8_t IIR_THR_EMPTY = 0x02;
inline constexpr std::uint8_t IIR_RECEIVED_DATA = 0x04;
inline constexpr std::uint8_t IIR_LINE_STATUS = 0x06;

inline constexpr std::uint8_t LCR_WLS = 0x03;   // word length select
inline constexpr std::uint8_t LCR_STB = 0x04;   // two stop bits
inline constexpr std::uint8_t LCR_PEN = 0x08;   // parity enable
inline constexpr std::uint8_t LCR_EPS = 0x10;   // even parity
inline constexpr std::uint8_t LCR_SP = 0x20;    // stick parity
inline constexpr std::uint8_t LCR_SBRK = 0x40;  // set break
inline constexpr std::uint8_t LCR_DLAB = 0x80;  // divisor latch access

inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MCR_OUT1 = 0x04;
inline constexpr std::uint8_t MCR_OUT2 = 0x08;
inline constexpr std::uint8_t MCR_LOOP = 0x10;

inline constexpr std::uint8_t LSR_DR = 0x01;
inline constexpr std::uint8_t LSR_OE = 0x02;
inline constexpr std::uint8_t LSR_PE = 0x04;
inline constexpr std::uint8_t LSR_FE = 0x08;
inline constexpr std::uint8_t LSR_BI = 0x10;
inline constexpr std::uint8_t LSR_THRE = 0x20;
inline constexpr std::uint8_t LSR_TEMT = 0x40;

inline constexpr std::uint8_t MSR_DCTS = 0x01;
inline constexpr std::uint8_t MSR_DDSR = 0x02;
inline constexpr std::uint8_t MSR_TERI = 0x04;
inline constexpr std::uint8_t MSR_DDCD = 0x08;
inline constexpr std::uint8_t MSR_CTS = 0x10;
inline constexpr std::uint8_t MSR_DSR = 0x20;
inline constexpr std::uint8_t MSR_RI = 0x40;
inline constexpr std::uint8_t MSR_DCD = 0x80;

// The UART's clock gives 115200 bits per second at divisor 1.
inline constexpr std::uint32_t kBaseRate_bps = 115200;

class Uart8250 final : public machine::Device {
public:
    // line may be nullptr: a port with nothing behind it (no carrier, and
    // what is sent goes nowhere).
    Uart8250(std::uint16_t base, int irq, host_line::HostLine* line);
    // A line plugged in after power-on, before any software has used the
    // port: the modem lines show it as they would have at power-on.
    void AttachLine(host_line::HostLine* line);

    // Register access by offset, as the port decoder and the resident FOSSIL
    // see it.
    std::uint8_t ReadRegister(std::uint16_t offset);
    void WriteRegister(std::uint16_t offset, std::uint8_t value);
    // The same reads of the line status and writes of THR, for the FOSSIL,
    // which makes them for every byte: no decoding, and a status read that
    // clears nothing changes nothing.
    std::uint8_t ReadLineStatusRegister() {
        return (lsr_ & (LSR_OE | LSR_PE | LSR_FE | LSR_BI)) != 0 ? ReadRegister(LSR) : lsr_;
    }
    void WriteTransmitterRegister(std::uint8_t value) {
        if ((lcr_ & LCR_DLAB) != 0) {
            WriteRegister(THR, value);  // the divisor latch
            return;
        }
        WriteTransmitter(value);
        NoteIrqLevel();
    }
    // A run of THR writes, each the FOSSIL's next after THRE read 1 (as it
    // always does here once a byte is written): where each byte goes straight
    // to the host line, the run goes there whole and the chip ends as the
    // last write leaves it.
    void WriteTransmitterBlock(const std::uint8_t* data, std::size_t size);

    // machine::Device
    bool ReadPort(std::uint16_t port, std::uint8_t& value) override;
    bool WritePort(std::uint16_t port, std::uint8_t value) override;
    void Pump() override;
    void PrepareWait(machine::WaitPlan& plan) override;
    void FinishWait(const machine::WaitPlan& plan) override;
    int IrqLine() const override { return irq_; }
    bool IrqAsserted() const override;

    std::uint16_t Base() const { return base_; }
    std::uint16_t Divisor() const { return divisor_; }
    host_line::HostLine* Line() const { return line_; }
    // The interrupt identification value a read would give, without the
    // side effect of the read.
    std::uint8_t PendingIdentification() const;
    // Whether a received byte raises the interrupt request (ERBFI, and OUT2
    // lets it out); the 8259's mask is the controller's business.
    bool ReceiveInterruptArmed() const;
    // What the caller sent while nothing served this UART is lost, as the
    // chip overruns: the byte in RBR and everything the line holds now.
    void LoseUnservedInput();
    // Moves whenever a line or modem status read may give something new:
    // the chip's status registers changed, or the line behind it did (both
    // counts only grow, so their sum moves when either does). Equal stamps
    // mean equal readings, so a driver polling the status may keep its answer.
    using Stamp = std::uint64_t;
    Stamp ReadingsStamp() const {
        return static_cast<Stamp>(readings_version_) + (line_ != nullptr ? line_->Changes() : 0);
    }

private:
    void WriteRegisterNow(std::uint16_t offset, std::uint8_t value);
    void NoteIrqLevel();
    std::uint8_t Noted(std::uint8_t value);
    void SetLineStatus(std::uint8_t value);
    void SetModemStatus(std::uint8_t value);
    std::uint8_t ReadReceiver();
    void WriteTransmitter(std::uint8_t value);
    void WriteInterruptEnable(std::uint8_t value);
    void WriteLineControl(std::uint8_t value);
    void WriteModemControl(std::uint8_t value);
    std::uint8_t ReadIdentification();
    std::uint8_t ReadLineStatus();
    std::uint8_t ReadModemStatus();
    void FillReceiver();
    void ReceiveLooped(std::uint8_t value);
    void UpdateModemInputs();
    // Gives true when it looked again (the line changed, or loopback).
    bool RefreshModemInputs();
    void TellLineFormat();
    bool Looped() const { return (mcr_ & MCR_LOOP) != 0; }

    std::uint16_t base_ = 0;
    int irq_ = -1;
    host_line::HostLine* line_ = nullptr;

    std::uint8_t rbr_ = 0;
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = 0;
    std::uint8_t mcr_ = 0;
    std::uint8_t lsr_ = LSR_THRE | LSR_TEMT;
    std::uint8_t msr_ = 0;
    std::uint8_t scr_ = 0;
    // What the BIOS start-up leaves: 9600 bits per second.
    std::uint16_t divisor_ = 12;
    // The THR-empty interrupt latch: set when THR becomes empty (or ETBEI is
    // enabled on an empty THR), cleared by reading IIR while it is the cause
    // or by writing THR.
    bool thr_interrupt_ = false;
    host_line::LineFormat told_format_{};
    bool format_told_ = false;
    bool irq_level_noted_ = false;
    std::uint32_t readings_version_ = 0;
    // The line's change count at the last pump: a pump with nothing new
    // from the host only compares.
    std::uint32_t line_changes_seen_ = 0;
    std::uint32_t modem_changes_seen_ = 0;
};

}  // namespace uart8250
