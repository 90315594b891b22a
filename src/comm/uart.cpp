// The UART driver: port tables, open/close with the IRQ hook, line
// parameters, the rings and the interrupt handler. Every change the handler
// also makes is done here with interrupts disabled. The register and bit
// names below are the driver's own, as a DOS program defines them for the
// chip it programs; the chip model (platform/pc/uart8250.h) keeps its own
// set on purpose: the door is written against the hardware, not against
// the emulator's code.
#include "comm/uart.h"

#include "platform/rtl/runtime.h"

namespace {

// UART register offsets.
constexpr std::uint16_t kData = 0;  // receive buffer / transmit holding / divisor low
constexpr std::uint16_t kInterruptEnable = 1;  // also divisor high
constexpr std::uint16_t kInterruptId = 2;
constexpr std::uint16_t kLineControl = 3;
constexpr std::uint16_t kModemControl = 4;
constexpr std::uint16_t kLineStatus = 5;
constexpr std::uint16_t kModemStatus = 6;

constexpr std::uint8_t kEnableReceiveLineModem = 0x0D;  // received data, line status, modem status
constexpr std::uint8_t kTransmitterEmptyEnable = 0x02;
constexpr std::uint8_t kDivisorLatch = 0x80;
constexpr std::uint8_t kDtrRtsOut2 = 0x0B;
constexpr std::uint8_t kDataCarrierDetect = 0x80;
constexpr std::uint8_t kNothingPending = 0x01;
constexpr std::uint8_t kCauseBits = 0x06;
constexpr std::uint8_t kCauseLineStatus = 6;
constexpr std::uint8_t kCauseReceivedData = 4;
constexpr std::uint8_t kCauseTransmitterEmpty = 2;

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

constexpr std::int32_t kLowestRate = 50;
constexpr std::int32_t kHighestRate = 115200;

std::uint16_t Base(std::uint16_t port) { return UartPortTable[port].IoBase; }
std::uint8_t In(std::uint16_t port, std::uint16_t offset) { return machine::PortIn(Base(port) + offset); }
void Out(std::uint16_t port, std::uint16_t offset, std::uint8_t value) {
    machine::PortOut(Base(port) + offset, value);
}

bool PortIsOpen(std::uint16_t port) { return UartValidPort(port) && UartPorts[port].PortOpen; }

// Reads away whatever condition the UART has pending.
void ReadAwayPendingConditions(std::uint16_t port) {
    In(port, kModemStatus);
    In(port, kLineStatus);
    In(port, kData);
    In(port, kInterruptId);
}

// One step of a ring index, from size - 1 back to 0.
std::uint16_t Advance(std::uint16_t index, std::uint16_t size) {
    return static_cast<std::uint16_t>(index + 1 >= size ? 0 : index + 1);
}

bool AnotherOpenPortOnIrq(std::uint16_t port) {
    for (std::uint16_t other = 1; other <= UartPortCount; ++other) {
        if (other != port && UartPorts[other].PortOpen && UartPortTable[other].Irq == UartPortTable[port].Irq) {
            return true;
        }
    }
    return false;
}

void HookIrq(std::uint16_t port) {
    const UartPortInfo& info = UartPortTable[port];
    if (machine::GetIntVec(info.Vector) == UartInterruptHandler) return;
    SavedVector[info.Irq] = machine::GetIntVec(info.Vector);
    machine::SetIntVec(info.Vector, UartInterruptHandler);
    machine::PortOut(kPicMask, static_cast<std::uint8_t>(machine::PortIn(kPicMask) & ~(1u << info.Irq)));
}

void UnhookIrq(std::uint16_t port) {
    const UartPortInfo& info = UartPortTable[port];
    machine::PortOut(kPicMask, static_cast<std::uint8_t>(machine::PortIn(kPicMask) | (1u << info.Irq)));
    machine::SetIntVec(info.Vector, SavedVector[info.Irq]);
}

void EmptyRings(UartPortState& state) {
    state.RxHead = state.RxTail = 0;
    state.TxHead = state.TxTail = 0;
    state.PortStatus = static_cast<std::uint8_t>((state.PortStatus | RxEmpty | TxEmpty) & ~(RxFull | TxFull));
}

void PurgeWithInterruptsDisabled(std::uint16_t port) {
    EmptyRings(UartPorts[port]);
    ReadAwayPendingConditions(port);
}

// Writing IER with ETBEI cleared and then as it was makes the UART raise its
// THR-empty interrupt again if the transmitter is idle, so an interrupt that
// the 8259 missed cannot leave bytes stuck in the ring.
void TransmitKick(std::uint16_t port) {
    const std::uint8_t enable = In(port, kInterruptEnable);
    Out(port, kInterruptEnable, static_cast<std::uint8_t>(enable & ~kTransmitterEmptyEnable));
    Out(port, kInterruptEnable, enable);
}

void ReceiveOne(std::uint16_t port) {
    UartPortState& state = UartPorts[port];
    const std::uint8_t byte = In(port, kData);
    state.PortStatus &= static_cast<std::uint8_t>(~RxEmpty);
    if (state.PortStatus & RxFull) return;  // the ring keeps its older bytes
    if (state.RxSize == 0) return;
    state.RxHead = Advance(state.RxHead, state.RxSize);
    state.RxRing[state.RxHead] = byte;
    if (state.RxHead == state.RxTail) state.PortStatus |= RxFull;
}

// Turns the THR-empty interrupt on while bytes wait and off once the ring is
// empty, after the modem status has been read away.
void ServeModemStatus(std::uint16_t port) {
    In(port, kModemStatus);
    const std::uint8_t enable = In(port, kInterruptEnable);
    if (UartPorts[port].PortStatus & TxEmpty) {
        Out(port, kInterruptEnable, static_cast<std::uint8_t>(enable & ~kTransmitterEmptyEnable));
    } else {
        Out(port, kInterruptEnable, static_cast<std::uint8_t>(enable | kTransmitterEmptyEnable));
    }
}

void TransmitOne(std::uint16_t port) {
    UartPortState& state = UartPorts[port];
    if (!(state.PortStatus & TxEmpty) && state.TxSize != 0) {
        state.TxTail = Advance(state.TxTail, state.TxSize);
        Out(port, kData, state.TxRing[state.TxTail]);
        if (state.TxTail == state.TxHead) state.PortStatus |= TxEmpty;
    }
    state.PortStatus &= static_cast<std::uint8_t>(~TxFull);
    ServeModemStatus(port);
}

void ServeCause(std::uint16_t port, std::uint8_t cause) {
    switch (cause) {
    case kCauseLineStatus:
        In(port, kLineStatus);  // the error itself is not kept
        TransmitKick(port);
        return;
    case kCauseReceivedData:
        ReceiveOne(port);
        TransmitKick(port);
        return;
    case kCauseTransmitterEmpty: TransmitOne(port); return;
    default: ServeModemStatus(port); return;
    }
}

// One cause of one port, the first found in port order; false when no open
// port has anything pending.
bool ServeFirstPendingCause() {
    for (std::uint16_t port = 1; port <= UartPortCount; ++port) {
        if (!UartPorts[port].PortOpen) continue;
        const std::uint8_t identification = In(port, kInterruptId);
        if (identification & kNothingPending) continue;
        ServeCause(port, identification & kCauseBits);
        return true;
    }
    return false;
}

}  // namespace

const std::array<UartPortInfo, UartPortCount + 1> UartPortTable = {{
    {0, 0, 0},
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
}};

std::array<UartPortState, UartPortCount + 1> UartPorts{};
std::array<machine::InterruptHandler, 5> SavedVector{};
std::uint8_t SavedInterruptEnable = 0;

void InitialiseUartUnit() {
    UartPorts = {};
    SavedVector = {};
    SavedInterruptEnable = 0;
}

bool UartValidPort(std::uint16_t port) { return port >= 1 && port <= UartPortCount; }

std::uint16_t UartDivisor(std::int32_t rate) {
    if (rate < kLowestRate) rate = kLowestRate;
    if (rate > kHighestRate) rate = kHighestRate;
    // 115200 / rate to the nearest whole number, halves up (2304 / (rate/50)
    // in exact arithmetic).
    return static_cast<std::uint16_t>((2 * kHighestRate + rate) / (2 * rate));
}

std::uint8_t UartLineControl(std::uint8_t data_bits, char parity, std::uint8_t stop_bits) {
    std::uint8_t parity_bits = 0x00;
    switch (parity) {
    case 'E': case 'e': parity_bits = 0x18; break;
    case 'O': case 'o': parity_bits = 0x08; break;
    case 'M': case 'm': parity_bits = 0x28; break;
    case 'S': case 's': parity_bits = 0x38; break;
    default: parity_bits = 0x00; break;
    }
    const std::uint8_t stop_bits_value = stop_bits == 2 ? 0x04 : 0x00;
    const std::uint8_t data_bits_value =
        (data_bits >= 5 && data_bits <= 8) ? static_cast<std::uint8_t>(data_bits - 5) : 0x03;
    return static_cast<std::uint8_t>(parity_bits | stop_bits_value | data_bits_value);
}

// The ring memory is taken first: a heap too small for it ends the program
// before anything of the port is touched, so no handler is left hooked into
// a program that has ended.
bool UartOpen(std::uint16_t port, std::uint16_t receive_size, std::uint16_t transmit_size) {
    if (!UartValidPort(port) || UartPorts[port].PortOpen) return false;
    UartPortState& state = UartPorts[port];
    auto* receive_ring = static_cast<std::uint8_t*>(runtime::GetMem(receive_size));
    auto* transmit_ring = static_cast<std::uint8_t*>(runtime::GetMem(transmit_size));
    machine::DisableInterrupts();
    SavedInterruptEnable = In(port, kInterruptEnable);
    Out(port, kInterruptEnable, kEnableReceiveLineModem);
    ReadAwayPendingConditions(port);
    HookIrq(port);
    // The ring memory went back to the heap at the last close; bytes that
    // were still in the rings then are gone, so rings that were not empty
    // start empty (indices and status otherwise carry over).
    if (!(state.PortStatus & RxEmpty) || !(state.PortStatus & TxEmpty)) EmptyRings(state);
    state.RxSize = receive_size;
    state.TxSize = transmit_size;
    state.RxRing = receive_ring;
    state.TxRing = transmit_ring;
    state.PortOpen = true;
    machine::EnableInterrupts();
    return true;
}

void UartClose(std::uint16_t port) {
    if (!PortIsOpen(port)) return;
    UartPortState& state = UartPorts[port];
    machine::DisableInterrupts();
    Out(port, kInterruptEnable, SavedInterruptEnable);
    state.PortOpen = false;
    if (!AnotherOpenPortOnIrq(port)) UnhookIrq(port);
    ReadAwayPendingConditions(port);
    runtime::FreeMem(state.RxRing, state.RxSize);
    runtime::FreeMem(state.TxRing, state.TxSize);
    state.RxRing = nullptr;
    state.TxRing = nullptr;
    machine::EnableInterrupts();
}

void UartCloseAll() {
    for (std::uint16_t port = 1; port <= UartPortCount; ++port) {
        if (UartPorts[port].PortOpen) UartClose(port);
    }
}

void UartSetParams(std::uint16_t port, std::int32_t rate, std::uint8_t data_bits, char parity,
                   std::uint8_t stop_bits) {
    if (!PortIsOpen(port)) return;
    machine::DisableInterrupts();
    const std::uint16_t divisor = UartDivisor(rate);
    const std::uint8_t line_control = UartLineControl(data_bits, parity, stop_bits);
    In(port, kLineStatus);
    In(port, kData);
    Out(port, kLineControl, line_control);
    Out(port, kLineControl, static_cast<std::uint8_t>(In(port, kLineControl) | kDivisorLatch));
    Out(port, kData, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(port, kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
    Out(port, kLineControl, static_cast<std::uint8_t>(In(port, kLineControl) & ~kDivisorLatch));
    ReadAwayPendingConditions(port);
    // DTR and RTS for the modem; OUT2 lets the UART's interrupt reach the
    // 8259 on PC hardware.
    Out(port, kModemControl, kDtrRtsOut2);
    PurgeWithInterruptsDisabled(port);
    machine::EnableInterrupts();
}

void UartPurge(std::uint16_t port) {
    if (!PortIsOpen(port)) return;
    const bool were_enabled = machine::InterruptsEnabled();
    machine::DisableInterrupts();
    PurgeWithInterruptsDisabled(port);
    if (were_enabled) machine::EnableInterrupts();
}

void UartPutChar(std::uint16_t port, std::uint8_t byte) {
    if (!PortIsOpen(port)) return;
    UartPortState& state = UartPorts[port];
    // The handler empties the ring meanwhile; on this machine it runs at the
    // idle point's safe point.
    while (state.PortStatus & TxFull) machine::Idle();
    machine::DisableInterrupts();
    if (state.TxSize != 0) {
        state.TxHead = Advance(state.TxHead, state.TxSize);
        state.TxRing[state.TxHead] = byte;
        if (state.TxHead == state.TxTail) state.PortStatus |= TxFull;
        state.PortStatus &= static_cast<std::uint8_t>(~TxEmpty);
    }
    // An idle transmitter raises its interrupt at once and the handler sends.
    Out(port, kInterruptEnable, static_cast<std::uint8_t>(In(port, kInterruptEnable) | kTransmitterEmptyEnable));
    machine::EnableInterrupts();
}

std::uint8_t UartGetChar(std::uint16_t port) {
    machine::DisableInterrupts();
    std::uint8_t byte = 0;
    if (PortIsOpen(port) && !(UartPorts[port].PortStatus & RxEmpty)) {
        UartPortState& state = UartPorts[port];
        state.RxTail = Advance(state.RxTail, state.RxSize);
        byte = state.RxRing[state.RxTail];
        state.PortStatus &= static_cast<std::uint8_t>(~RxFull);
        if (state.RxTail == state.RxHead) state.PortStatus |= RxEmpty;
    }
    machine::EnableInterrupts();
    return byte;
}

bool UartCarrier(std::uint16_t port) {
    if (!UartValidPort(port)) return false;
    return (In(port, kModemStatus) & kDataCarrierDetect) != 0;
}

void UartWaitSent(std::uint16_t port) {
    if (!PortIsOpen(port)) return;
    const UartPortState& state = UartPorts[port];
    while (!(state.PortStatus & TxEmpty) || (In(port, kInterruptEnable) & kTransmitterEmptyEnable)) {
        machine::Idle();
    }
}

void UartInterruptHandler(machine::Registers&) {
    // Interrupts stay disabled for the whole run; after every handled cause
    // the scan starts again at port 1, until a whole scan finds nothing.
    while (ServeFirstPendingCause()) {
    }
    machine::PortOut(kPicCommand, kEndOfInterrupt);
}
