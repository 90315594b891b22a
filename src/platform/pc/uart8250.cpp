// The 8250/16450 model. Where it departs from the chip, a comment says so and
// why; the departures all come from the host line being a byte stream rather
// than a wire with a bit clock.
#include "platform/pc/uart8250.h"

namespace uart8250 {
namespace {

constexpr std::uint8_t kLineErrors = LSR_OE | LSR_PE | LSR_FE | LSR_BI;
constexpr std::uint8_t kModemDeltas = MSR_DCTS | MSR_DDSR | MSR_TERI | MSR_DDCD;

host_line::Parity ParityOf(std::uint8_t lcr) {
    if (!(lcr & LCR_PEN)) return host_line::Parity::None;
    if (lcr & LCR_SP) return (lcr & LCR_EPS) ? host_line::Parity::Space : host_line::Parity::Mark;
    return (lcr & LCR_EPS) ? host_line::Parity::Even : host_line::Parity::Odd;
}

bool SameFormat(const host_line::LineFormat& a, const host_line::LineFormat& b) {
    return a.bits_per_second == b.bits_per_second && a.data_bits == b.data_bits && a.parity == b.parity &&
           a.stop_bits == b.stop_bits;
}

}  // namespace

Uart8250::Uart8250(std::uint16_t base, int irq, host_line::HostLine* line) : base_(base), irq_(irq) {
    AttachLine(line);
}

void Uart8250::AttachLine(host_line::HostLine* line) {
    line_ = line;
    UpdateModemInputs();
    SetModemStatus(msr_ & static_cast<std::uint8_t>(~kModemDeltas));  // no change is pending at power-on
    // The next safe point takes what the line already holds.
    line_changes_seen_ = line_ != nullptr ? line_->Changes() - 1 : 0;
    machine::NoteHostChange();
}

// ---- Port decoding ------------------------------------------------------------------

bool Uart8250::ReadPort(std::uint16_t port, std::uint8_t& value) {
    if (port < base_ || port >= base_ + kRegisterCount) return false;
    value = ReadRegister(static_cast<std::uint16_t>(port - base_));
    return true;
}

bool Uart8250::WritePort(std::uint16_t port, std::uint8_t value) {
    if (port < base_ || port >= base_ + kRegisterCount) return false;
    WriteRegister(static_cast<std::uint16_t>(port - base_), value);
    return true;
}

// Reads that change the chip's state note the request line afterwards; the
// status reads do so only when they cleared something, as the FOSSIL and
// the door's key wait read them all the time.
std::uint8_t Uart8250::ReadRegister(std::uint16_t offset) {
    const bool latch = (lcr_ & LCR_DLAB) != 0;
    switch (offset) {
    case RBR: return latch ? static_cast<std::uint8_t>(divisor_ & 0xFF) : Noted(ReadReceiver());
    case IER: return latch ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case IIR: return Noted(ReadIdentification());
    case LCR: return lcr_;
    case MCR: return mcr_;
    case LSR: return ReadLineStatus();
    case MSR: return ReadModemStatus();
    case SCR: return scr_;
    default: return 0xFF;
    }
}

std::uint8_t Uart8250::Noted(std::uint8_t value) {
    NoteIrqLevel();
    return value;
}

void Uart8250::WriteRegister(std::uint16_t offset, std::uint8_t value) {
    WriteRegisterNow(offset, value);
    NoteIrqLevel();
}

// The machine asks the 8259 only when some request line moved.
void Uart8250::NoteIrqLevel() {
    const bool asserted = IrqAsserted();
    if (asserted == irq_level_noted_) return;
    irq_level_noted_ = asserted;
    machine::InterruptLinesMayHaveChanged();
}

void Uart8250::WriteRegisterNow(std::uint16_t offset, std::uint8_t value) {
    const bool latch = (lcr_ & LCR_DLAB) != 0;
    switch (offset) {
    case THR:
        if (latch) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        } else {
            WriteTransmitter(value);
        }
        return;
    case IER:
        if (latch) {
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        } else {
            WriteInterruptEnable(value);
        }
        return;
    case FCR:
        // A 16450: there is no FIFO to control, and IIR bits 6-7 stay 0, so
        // software that probes for a 16550 finds none.
        return;
    case LCR: WriteLineControl(value); return;
    case MCR: WriteModemControl(value); return;
    case LSR:
        // Writing the line status is a factory test on the chip; ignored.
        return;
    case MSR: return;
    case SCR: scr_ = value; return;
    default: return;
    }
}

// ---- Receiver ------------------------------------------------------------------------

// Departure from the chip: bytes do not arrive at the bit rate. The next byte
// is taken from the host line as soon as RBR is free, so nothing is ever
// overrun between the host and the UART, and a burst is there for the
// reading as fast as software takes it.
void Uart8250::FillReceiver() {
    if ((lsr_ & LSR_DR) || Looped() || line_ == nullptr) return;
    std::uint8_t byte = 0;
    if (line_->TakeByte(byte)) {
        rbr_ = byte;
        SetLineStatus(lsr_ | LSR_DR);
    }
}

std::uint8_t Uart8250::ReadReceiver() {
    const std::uint8_t value = rbr_;  // with nothing new, the last byte again, as the chip does
    SetLineStatus(lsr_ & static_cast<std::uint8_t>(~LSR_DR));
    FillReceiver();
    return value;
}

void Uart8250::ReceiveLooped(std::uint8_t value) {
    if (lsr_ & LSR_DR) SetLineStatus(lsr_ | LSR_OE);  // the unread byte is overwritten, as on the chip
    rbr_ = value;
    SetLineStatus(lsr_ | LSR_DR);
}

// ---- Transmitter ------------------------------------------------------------------------

// Departure from the chip: no bit timing. A byte written to THR is handed to
// the host line at once, so THR and the shift register are empty again
// immediately: THRE and TEMT read 1 and the THR-empty interrupt comes back
// at once, as it would on the chip one character time later.
void Uart8250::WriteTransmitter(std::uint8_t value) {
    thr_interrupt_ = false;
    if (Looped()) {
        ReceiveLooped(value);
    } else if (line_ != nullptr) {
        line_->PutByte(value);
    }
    SetLineStatus(lsr_ | LSR_THRE | LSR_TEMT);
    thr_interrupt_ = true;
}

void Uart8250::WriteTransmitterBlock(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    if ((lcr_ & LCR_DLAB) != 0 || Looped() || line_ == nullptr) {
        for (std::size_t i = 0; i < size; ++i) WriteTransmitterRegister(data[i]);
        return;
    }
    line_->PutBytes(data, size);
    SetLineStatus(lsr_ | LSR_THRE | LSR_TEMT);
    thr_interrupt_ = true;
    NoteIrqLevel();
}

void Uart8250::WriteInterruptEnable(std::uint8_t value) {
    const bool was_enabled = (ier_ & IER_ETBEI) != 0;
    ier_ = value & 0x0F;
    // Setting ETBEI while THR is empty raises the THR-empty interrupt at
    // once: drivers start transmission this way (and re-arm it by clearing
    // and setting the bit).
    if (!was_enabled && (ier_ & IER_ETBEI) && (lsr_ & LSR_THRE)) thr_interrupt_ = true;
}

// ---- Interrupt identification --------------------------------------------------------------

std::uint8_t Uart8250::PendingIdentification() const {
    if ((ier_ & IER_ELSI) && (lsr_ & kLineErrors)) return IIR_LINE_STATUS;
    if ((ier_ & IER_ERBFI) && (lsr_ & LSR_DR)) return IIR_RECEIVED_DATA;
    if ((ier_ & IER_ETBEI) && thr_interrupt_) return IIR_THR_EMPTY;
    if ((ier_ & IER_EDSSI) && (msr_ & kModemDeltas)) return IIR_MODEM_STATUS;
    return IIR_NO_INTERRUPT;
}

std::uint8_t Uart8250::ReadIdentification() {
    const std::uint8_t value = PendingIdentification();
    if (value == IIR_THR_EMPTY) thr_interrupt_ = false;  // read as the cause: acknowledged
    return value;
}

bool Uart8250::ReceiveInterruptArmed() const { return (ier_ & IER_ERBFI) && (mcr_ & MCR_OUT2) && !Looped(); }

void Uart8250::LoseUnservedInput() {
    if (line_ != nullptr) line_->DiscardInput();
    if (!Looped()) SetLineStatus(lsr_ & static_cast<std::uint8_t>(~LSR_DR));
    NoteIrqLevel();
}

// On a PC the UART's interrupt output reaches the 8259 only through a buffer
// enabled by OUT2; in loopback mode the chip holds OUT2 off its pin, so no
// interrupt gets out.
bool Uart8250::IrqAsserted() const {
    return (mcr_ & MCR_OUT2) && !Looped() && PendingIdentification() != IIR_NO_INTERRUPT;
}

// ---- Line and modem ----------------------------------------------------------------------

// The status registers' readings move only through these, so a driver that
// polls them can tell by ReadingsStamp whether a new read would differ.
void Uart8250::SetLineStatus(std::uint8_t value) {
    if (value == lsr_) return;
    lsr_ = value;
    ++readings_version_;
}

void Uart8250::SetModemStatus(std::uint8_t value) {
    if (value == msr_) return;
    msr_ = value;
    ++readings_version_;
}

std::uint8_t Uart8250::ReadLineStatus() {
    const std::uint8_t value = lsr_;
    if ((value & kLineErrors) != 0) {
        SetLineStatus(lsr_ & static_cast<std::uint8_t>(~kLineErrors));
        NoteIrqLevel();
    }
    return value;
}

std::uint8_t Uart8250::ReadModemStatus() {
    const bool moved = RefreshModemInputs();
    const std::uint8_t value = msr_;
    if (moved || (value & kModemDeltas) != 0) {
        SetModemStatus(msr_ & static_cast<std::uint8_t>(~kModemDeltas));
        NoteIrqLevel();
    }
    return value;
}

void Uart8250::WriteLineControl(std::uint8_t value) {
    lcr_ = value;
    // Break (LCR_SBRK) is not passed to the host line: a byte stream has no
    // way to hold the line in the spacing state.
    if (!(lcr_ & LCR_DLAB)) TellLineFormat();
}

// The host line learns speed and format when the divisor latch is closed,
// the end of every programming sequence, so it never sees half a divisor.
void Uart8250::TellLineFormat() {
    if (line_ == nullptr || divisor_ == 0) return;
    host_line::LineFormat format;
    format.bits_per_second = kBaseRate_bps / divisor_;
    format.data_bits = static_cast<std::uint8_t>(5 + (lcr_ & LCR_WLS));
    format.parity = ParityOf(lcr_);
    format.stop_bits = (lcr_ & LCR_STB) ? 2 : 1;
    if (format_told_ && SameFormat(format, told_format_)) return;
    told_format_ = format;
    format_told_ = true;
    line_->SetFormat(format);
}

void Uart8250::WriteModemControl(std::uint8_t value) {
    const std::uint8_t before = mcr_;
    mcr_ = value & 0x1F;
    if (mcr_ != before) ++readings_version_;  // loopback wires it to the modem status
    const std::uint8_t outputs = MCR_DTR | MCR_RTS;
    // In loopback the chip holds its modem outputs inactive; the host line
    // keeps the state it had, so a loopback test does not hang up the caller.
    if (line_ != nullptr && !Looped() && ((before ^ mcr_) & (outputs | MCR_LOOP))) {
        line_->SetModemControl((mcr_ & MCR_DTR) != 0, (mcr_ & MCR_RTS) != 0);
    }
    if ((before ^ mcr_) & MCR_LOOP) {
        UpdateModemInputs();
        FillReceiver();
    }
}

void Uart8250::UpdateModemInputs() {
    bool cts = false, dsr = false, ri = false, dcd = false;
    if (Looped()) {
        // Loopback wires the modem outputs back to the inputs.
        cts = (mcr_ & MCR_RTS) != 0;
        dsr = (mcr_ & MCR_DTR) != 0;
        ri = (mcr_ & MCR_OUT1) != 0;
        dcd = (mcr_ & MCR_OUT2) != 0;
    } else if (line_ != nullptr) {
        const host_line::ModemLines lines = line_->Modem();
        cts = lines.clear_to_send;
        dsr = lines.data_set_ready;
        ri = lines.ring_indicator;
        dcd = lines.data_carrier_detect;
    }
    std::uint8_t status = static_cast<std::uint8_t>((cts ? MSR_CTS : 0) | (dsr ? MSR_DSR : 0) | (ri ? MSR_RI : 0) |
                                                    (dcd ? MSR_DCD : 0));
    std::uint8_t deltas = msr_ & kModemDeltas;
    const std::uint8_t changed = static_cast<std::uint8_t>(status ^ (msr_ & 0xF0));
    if (changed & MSR_CTS) deltas |= MSR_DCTS;
    if (changed & MSR_DSR) deltas |= MSR_DDSR;
    if ((changed & MSR_RI) && !ri) deltas |= MSR_TERI;  // trailing edge only
    if (changed & MSR_DCD) deltas |= MSR_DDCD;
    SetModemStatus(static_cast<std::uint8_t>(status | deltas));
    if (line_ != nullptr) modem_changes_seen_ = line_->Changes();
}

// The line's modem lines move only with a change of the line: a read of the
// status (twice a pass of the door's key wait) asks the line no more often.
bool Uart8250::RefreshModemInputs() {
    if (!Looped() && line_ != nullptr && line_->Changes() == modem_changes_seen_) return false;
    UpdateModemInputs();
    return true;
}

// ---- The machine's turn -----------------------------------------------------------------------

void Uart8250::Pump() {
    if (line_ == nullptr || line_->Changes() == line_changes_seen_) return;
    line_changes_seen_ = line_->Changes();
    UpdateModemInputs();
    FillReceiver();
    NoteIrqLevel();
}

void Uart8250::PrepareWait(machine::WaitPlan& plan) {
    if (line_ != nullptr) line_->PrepareWait(plan);
}

void Uart8250::FinishWait(const machine::WaitPlan& plan) {
    if (line_ != nullptr) line_->FinishWait(plan);
}

}  // namespace uart8250
