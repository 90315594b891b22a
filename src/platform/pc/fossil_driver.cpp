// The int 14h FOSSIL. It drives the UART model by its registers and polls it,
// so it needs no interrupt of its own: the host line behind the UART is the
// driver's input and output buffer (nothing is lost while the door does not
// read, and output never stalls the door).
#include "platform/pc/fossil_driver.h"

#include "platform/pc/program.h"

namespace fossil_driver {
namespace {

using namespace uart8250;

enum Function : std::uint8_t {
    SetSpeed = 0x00,
    TransmitWait = 0x01,
    ReceiveWait = 0x02,
    Status = 0x03,
    Initialise = 0x04,
    Release = 0x05,
    SetDtr = 0x06,
    TimerInfo = 0x07,
    FlushOutput = 0x08,
    PurgeOutput = 0x09,
    PurgeInput = 0x0A,
    TransmitNoWait = 0x0B,
    PeekAhead = 0x0C,
    WriteBlock = 0x19,
};
// Function 04h reports the highest function number; 0Dh-18h (keyboard,
// screen and watchdog services) answer nothing, as a FOSSIL without them.
constexpr std::uint8_t kHighestFunction = WriteBlock;
constexpr std::uint8_t kRevision = 5;
// The BIOS answer for a port it has not found: time-out.
constexpr std::uint8_t kBiosTimeOut = 0x80;
// FOSSIL status: AL bit 3 is always set, to tell a FOSSIL from the BIOS.
constexpr std::uint8_t kStatusAlwaysSet = 0x08;

struct PortState {
    Uart8250* uart = nullptr;
    bool active = false;  // between function 04h and 05h
    bool has_peeked = false;
    std::uint8_t peeked = 0;
    // The last status answer and the UART's readings it was made of: a
    // program polling the status with nothing changed gets it again without
    // the registers being read.
    bool status_known = false;
    Uart8250::Stamp status_stamp{};
    std::uint16_t status = 0;
};

std::array<PortState, kPortCount> ports_state{};
machine::InterruptHandler previous_handler = nullptr;
bool installed = false;

// The one FOSSIL port number beyond the four that is mapped onto a port.
struct MappedPort {
    std::uint16_t fossil_port = 0;
    int index = -1;  // -1: none
};
MappedPort mapped_port{};

// The state of the port a FOSSIL port number names; nullptr: no driver there.
PortState* PortFor(std::uint16_t fossil_port) {
    int index = -1;
    if (fossil_port < kPortCount) {
        index = fossil_port;
    } else if (mapped_port.index >= 0 && fossil_port == mapped_port.fossil_port) {
        index = mapped_port.index;
    }
    if (index < 0 || ports_state[index].uart == nullptr) return nullptr;
    return &ports_state[index];
}

// The peeked byte is part of the status but not of the UART's readings.
void ForgetStatus(PortState& port) { port.status_known = false; }

bool ByteWaiting(PortState& port) {
    return port.has_peeked || (port.uart->ReadLineStatusRegister() & LSR_DR);
}

std::uint8_t TakeByte(PortState& port) {
    if (port.has_peeked) {
        port.has_peeked = false;
        ForgetStatus(port);
        return port.peeked;
    }
    return port.uart->ReadRegister(RBR);
}

// AH: line status; AL: modem status (DCD in bit 7). An answer is kept only
// when reading it changed nothing (no error or delta bit was cleared), so
// the next reading would give the same.
[[gnu::noinline]] std::uint16_t ReadStatusWord(PortState& port) {
    const Uart8250::Stamp before = port.uart->ReadingsStamp();
    std::uint8_t line = port.uart->ReadLineStatusRegister();
    if (port.has_peeked) line |= LSR_DR;
    const std::uint8_t modem = port.uart->ReadRegister(MSR) | kStatusAlwaysSet;
    port.status = static_cast<std::uint16_t>((line << 8) | modem);
    port.status_stamp = before;
    port.status_known = port.uart->ReadingsStamp() == before;
    return port.status;
}

// A program asks for the status all the time: the kept answer costs a
// compare, without a call.
std::uint16_t StatusWord(PortState& port) {
    if (port.status_known && port.uart->ReadingsStamp() == port.status_stamp) return port.status;
    return ReadStatusWord(port);
}

void SetLine(PortState& port, std::uint8_t parameters) {
    Uart8250& uart = *port.uart;
    const std::uint16_t divisor = DivisorForSpeedCode(static_cast<std::uint8_t>(parameters >> 5));
    const std::uint8_t format = parameters & 0x1F;  // word length, stop bits, parity: as in LCR
    uart.WriteRegister(LCR, static_cast<std::uint8_t>(format | LCR_DLAB));
    uart.WriteRegister(DLL, static_cast<std::uint8_t>(divisor & 0xFF));
    uart.WriteRegister(DLM, static_cast<std::uint8_t>(divisor >> 8));
    uart.WriteRegister(LCR, format);
}

[[gnu::noinline]] void Transmit(PortState& port, std::uint8_t byte) {
    while (!(port.uart->ReadLineStatusRegister() & LSR_THRE)) machine::Idle();
    port.uart->WriteTransmitterRegister(byte);
}

// The block's last byte lies in the same stretch of the program's memory as
// its first: a block running off the end of it is taken as none.
bool InOneRegion(const std::uint8_t* first, const machine::Registers& r) {
    const std::uint32_t last = (static_cast<std::uint32_t>(r.es) << 4) + r.di + r.cx - 1u;
    const machine::FarPointer last_far{static_cast<std::uint16_t>(last >> 4), static_cast<std::uint16_t>(last & 0x0F)};
    return program::FromFar(last_far) == first + (r.cx - 1u);
}

// Function 19h: CX bytes from ES:DI, as many as the transmitter takes
// without waiting; AX says how many. The host line behind the UART is the
// output buffer and a written THR is free again at once, so a block goes
// whole when THR is free at its start, and not at all when it is not.
std::uint16_t WriteBlockNoWait(PortState& port, const machine::Registers& r) {
    if (r.cx == 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(program::FromFar(machine::FarPointer{r.es, r.di}));
    if (bytes == nullptr || !InOneRegion(bytes, r)) return 0;
    if (!(port.uart->ReadLineStatusRegister() & LSR_THRE)) return 0;
    port.uart->WriteTransmitterBlock(bytes, r.cx);
    return r.cx;
}

[[gnu::noinline]] void Serve(PortState& port, machine::Registers& r) {
    Uart8250& uart = *port.uart;
    switch (r.ah()) {
    case SetSpeed:
        SetLine(port, r.al());
        r.ax = StatusWord(port);
        return;
    case TransmitWait:
        Transmit(port, r.al());
        r.ax = StatusWord(port);
        return;
    case ReceiveWait:
        while (!ByteWaiting(port)) machine::Idle();
        r.ax = TakeByte(port);
        return;
    case Status: r.ax = StatusWord(port); return;
    case Initialise:
        port.active = true;
        uart.WriteRegister(MCR, uart.ReadRegister(MCR) | MCR_DTR | MCR_RTS);
        r.ax = kSignature;
        r.bx = static_cast<std::uint16_t>((kRevision << 8) | kHighestFunction);
        return;
    case Release:
        // DTR is left as it is, so the caller stays connected for the BBS.
        port.active = false;
        return;
    case SetDtr: {
        const std::uint8_t mcr = uart.ReadRegister(MCR);
        uart.WriteRegister(MCR, r.al() ? (mcr | MCR_DTR) : (mcr & ~MCR_DTR));
        return;
    }
    case TimerInfo:
        r.ax = 0x121C;  // 18.2 ticks a second on interrupt 1Ch
        r.dx = 55;      // milliseconds a tick
        return;
    case FlushOutput:
        while (!(uart.ReadRegister(LSR) & LSR_TEMT)) machine::Idle();
        if (uart.Line() != nullptr) uart.Line()->Flush();
        return;
    case PurgeOutput:
        return;  // bytes are handed to the host line as they come: nothing is held back here
    case PurgeInput:
        port.has_peeked = false;
        ForgetStatus(port);
        while (uart.ReadRegister(LSR) & LSR_DR) uart.ReadRegister(RBR);
        return;
    case TransmitNoWait:
        if (uart.ReadRegister(LSR) & LSR_THRE) {
            uart.WriteRegister(THR, r.al());
            r.ax = 1;
        } else {
            r.ax = 0;
        }
        return;
    case PeekAhead:
        if (!ByteWaiting(port)) {
            r.ax = 0xFFFF;
            return;
        }
        if (!port.has_peeked) {
            port.peeked = uart.ReadRegister(RBR);
            port.has_peeked = true;
            ForgetStatus(port);
        }
        r.ax = port.peeked;
        return;
    case WriteBlock: r.ax = WriteBlockNoWait(port, r); return;
    default:
        return;  // functions beyond the ones offered leave the registers alone
    }
}

// No FOSSIL for this port: the BIOS's serial services answer, and they find
// no port there.
void AnswerWithoutDriver(machine::Registers& r) {
    if (r.ah() <= Status) {
        r.set_ah(kBiosTimeOut);
        r.set_al(0);
    }
}

}  // namespace

std::uint16_t DivisorForSpeedCode(std::uint8_t code) {
    // 000 and 001 are 19200 and 38400 in the FOSSIL interface (the BIOS had
    // 110 and 150 there).
    static constexpr std::uint16_t kDivisors[8] = {6, 3, 384, 192, 96, 48, 24, 12};
    return kDivisors[code & 0x07];
}

bool PortActive(int port) { return port >= 0 && port < kPortCount && ports_state[port].active; }

void Service(machine::Registers& registers) {
    PortState* port = PortFor(registers.dx);
    if (port == nullptr) {
        AnswerWithoutDriver(registers);
        return;
    }
    // The calls a program makes all the time go straight through.
    if (registers.ah() == Status) {
        registers.ax = StatusWord(*port);
        return;
    }
    Serve(*port, registers);
}

void Install(const std::array<uart8250::Uart8250*, kPortCount>& ports) {
    for (int i = 0; i < kPortCount; ++i) ports_state[i] = PortState{ports[i], false, false, 0};
    mapped_port = MappedPort{};
    if (!installed) previous_handler = machine::GetIntVec(kVector);
    machine::SetIntVec(kVector, Service);
    installed = true;
}

void AddPort(int index, uart8250::Uart8250* uart) {
    if (index < 0 || index >= kPortCount) return;
    ports_state[index] = PortState{uart, false, false, 0};
}

void MapPort(std::uint16_t fossil_port, int index) {
    if (index < 0 || index >= kPortCount) return;
    mapped_port = MappedPort{fossil_port, index};
}

void Remove() {
    if (!installed) return;
    if (machine::GetIntVec(kVector) == Service) machine::SetIntVec(kVector, previous_handler);
    ports_state = {};
    mapped_port = MappedPort{};
    installed = false;
}

}  // namespace fossil_driver
