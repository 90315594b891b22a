// The serial front end: every operation goes to the FOSSIL calls or to the
// door's own UART driver, after ActiveCommMode as it is at that call.
#include "comm/front_end.h"

#include "comm/fossil.h"
#include "comm/uart.h"

CommState Comm;

namespace {

constexpr std::uint8_t kDataBits = 8;
constexpr char kParity = 'N';
constexpr std::uint8_t kStopBits = 1;

bool UsingFossil() { return Comm.ActiveCommMode == CommMode::Fossil; }

}  // namespace

void InitialiseCommUnit() {
    Comm = CommState{};
    FossilPortNumber = 0;
}

void CommUseFossil() { Comm.ActiveCommMode = CommMode::Fossil; }

void CommUseInternal() { Comm.ActiveCommMode = CommMode::Internal; }

void CommSelectPort(std::uint16_t port) {
    Comm.SelectedPort = port;
    if (UsingFossil()) {
        // Releases the port selected before (port 0 when none was).
        FossilDeinit();
        FossilPortNumber = static_cast<std::uint16_t>(port - 1);
        Comm.PortReady = FossilInit();
    } else {
        UartCloseAll();
        Comm.PortReady = UartOpen(port, Comm.ReceiveBufferSize, Comm.TransmitBufferSize);
    }
}

void CommSetBaud(std::uint16_t rate) {
    if (UsingFossil()) {
        FossilSetBaud(rate);
    } else {
        UartSetParams(Comm.SelectedPort, static_cast<std::int32_t>(rate), kDataBits, kParity, kStopBits);
    }
}

void CommSendChar(std::uint8_t byte) {
    if (UsingFossil()) {
        FossilSend(byte);
    } else {
        UartPutChar(Comm.SelectedPort, byte);
    }
}

void CommSendBlock(const std::uint8_t* bytes, std::size_t count) {
    if (UsingFossil()) {
        FossilSendBlock(bytes, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) UartPutChar(Comm.SelectedPort, bytes[i]);
}

// The status byte is read directly, without the driver and without
// disabling interrupts: it is one byte.
bool CommCharWaiting() {
    if (UsingFossil()) return FossilCharWaiting();
    if (!UartValidPort(Comm.SelectedPort)) return false;
    return (UartPorts[Comm.SelectedPort].PortStatus & RxEmpty) == 0;
}

std::uint8_t CommReceiveChar() {
    if (UsingFossil()) {
        std::uint8_t byte = 0;
        FossilReceive(byte);
        return byte;
    }
    return UartGetChar(Comm.SelectedPort);
}

bool CommCarrierPresent() { return UsingFossil() ? FossilCarrier() : UartCarrier(Comm.SelectedPort); }

void CommFlushOutput() {
    if (UsingFossil()) {
        FossilFlushOutput();
    } else {
        UartWaitSent(Comm.SelectedPort);
    }
}

void CommClose() {
    if (UsingFossil()) {
        FossilDeinit();
    } else {
        UartCloseAll();
    }
}
