// FOSSIL calls: each loads its registers, with DX the port, and executes
// interrupt 14h; only the parts of the answer named here are used.
#include "comm/fossil.h"

#include "platform/pc/machine.h"

std::uint16_t FossilPortNumber = 0;

namespace {

enum FossilFunction : std::uint8_t {
    SetBaud = 0x00,
    TransmitWaiting = 0x01,
    ReceiveWaiting = 0x02,
    Status = 0x03,
    Initialise = 0x04,
    Release = 0x05,
    FlushOutput = 0x08,
};

constexpr std::uint8_t kDataAvailable = 0x01;   // AH bit 0 of the status
constexpr std::uint8_t kCarrierDetect = 0x80;   // AL bit 7 of the status
constexpr std::uint8_t kEightNoneOne = 0x03;

machine::Registers Call(std::uint8_t function, std::uint8_t al = 0) {
    machine::Registers registers;
    registers.set_ah(function);
    registers.set_al(al);
    registers.dx = FossilPortNumber;
    machine::Intr(FossilInterrupt, registers);
    return registers;
}

}  // namespace

std::uint8_t FossilLineByte(std::uint16_t rate) {
    std::uint8_t speed_code = 0x00;  // 19200 in the FOSSIL interface
    switch (rate) {
    case 300: speed_code = 0x02; break;
    case 1200: speed_code = 0x04; break;
    case 2400: speed_code = 0x05; break;
    case 4800: speed_code = 0x06; break;
    case 9600: speed_code = 0x07; break;
    default: speed_code = 0x00; break;
    }
    return static_cast<std::uint8_t>((speed_code << 5) | kEightNoneOne);
}

void FossilSetBaud(std::uint16_t rate) { Call(SetBaud, FossilLineByte(rate)); }

// The FOSSIL waits inside the call while its output buffer is full; the
// status it returns is not needed.
void FossilSend(std::uint8_t byte) { Call(TransmitWaiting, byte); }

bool FossilCharWaiting() { return (Call(Status).ah() & kDataAvailable) != 0; }

bool FossilCarrier() { return (Call(Status).al() & kCarrierDetect) != 0; }

bool FossilReceive(std::uint8_t& byte) {
    byte = 0;
    if (!(Call(Status).ah() & kDataAvailable)) return false;
    // Function 02h waits for a byte, but the status has just said one is there.
    byte = Call(ReceiveWaiting).al();
    return true;
}

bool FossilInit() {
    machine::Registers registers;
    registers.set_ah(Initialise);
    registers.bx = 0;  // no break-key flag asked of the driver
    registers.dx = FossilPortNumber;
    machine::Intr(FossilInterrupt, registers);
    return registers.ax == FossilSignature;
}

void FossilDeinit() { Call(Release); }

void FossilFlushOutput() { Call(FlushOutput); }
