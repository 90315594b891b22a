// FOSSIL calls: each loads its registers, with DX the port, and executes
// interrupt 14h; only the parts of the answer named here are used.
#include "comm/fossil.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/rtl/runtime.h"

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
    WriteBlock = 0x19,
};

// The block buffer the FOSSIL reads with function 19h: in the data segment,
// where a far pointer reaches it. Taken at the first block.
constexpr std::size_t kBlockBufferBytes = 256;

std::uint8_t* BlockBuffer() {
    static auto* const buffer = static_cast<std::uint8_t*>(runtime::TakeDataSegmentBytes(kBlockBufferBytes));
    return buffer;
}

// Hands up to kBlockBufferBytes to the FOSSIL; gives how many it took.
std::size_t WriteBlockNoWait(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* buffer = BlockBuffer();
    if (buffer == nullptr) return 0;
    const std::size_t chunk = std::min(count, kBlockBufferBytes);
    std::memcpy(buffer, bytes, chunk);
    const machine::FarPointer far = runtime::ToFar(buffer);
    machine::Registers registers;
    registers.set_ah(WriteBlock);
    registers.cx = static_cast<std::uint16_t>(chunk);
    registers.dx = FossilPortNumber;
    registers.es = far.segment;
    registers.di = far.offset;
    machine::Intr(FossilInterrupt, registers);
    return std::min<std::size_t>(registers.ax, chunk);
}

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

// What the FOSSIL's buffer does not take goes byte by byte, each call
// waiting for room, as FossilSend does; then the next block is offered.
void FossilSendBlock(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t chunk = std::min(count, kBlockBufferBytes);
        const std::size_t taken = WriteBlockNoWait(bytes, chunk);
        for (std::size_t i = taken; i < chunk; ++i) FossilSend(bytes[i]);
        bytes += chunk;
        count -= chunk;
    }
}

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
