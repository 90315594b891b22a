// The serial front end: the door's only way to the caller's line, over the
// FOSSIL calls or the door's own UART driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/comm_mode.h"

struct CommState {
    CommMode ActiveCommMode = CommMode::Internal;
    std::uint16_t SelectedPort = 1;
    bool PortReady = false;
    std::uint16_t ReceiveBufferSize = 2048;
    std::uint16_t TransmitBufferSize = 256;
};
extern CommState Comm;

void InitialiseCommUnit();  // program start: the defaults above
void CommUseFossil();
void CommUseInternal();
void CommSelectPort(std::uint16_t port);
void CommSetBaud(std::uint16_t rate);
void CommSendChar(std::uint8_t byte);
// The same bytes as CommSendChar for each, waiting as it waits when the
// output buffer is full; the FOSSIL gets them as blocks.
void CommSendBlock(const std::uint8_t* bytes, std::size_t count);
bool CommCharWaiting();
std::uint8_t CommReceiveChar();
bool CommCarrierPresent();
void CommFlushOutput();
void CommClose();
