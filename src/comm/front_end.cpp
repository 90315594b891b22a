// Placeholder front end: a port with no line behind it (replaced by the real
// front end over the FOSSIL calls and the UART driver).
#include "comm/front_end.h"

CommState Comm;

void InitialiseCommUnit() { Comm = CommState{}; }
void CommUseFossil() { Comm.ActiveCommMode = CommMode::Fossil; }
void CommUseInternal() { Comm.ActiveCommMode = CommMode::Internal; }
void CommSelectPort(std::uint16_t port) { Comm.SelectedPort = port; Comm.PortReady = false; }
void CommSetBaud(std::uint16_t) {}
void CommSendChar(std::uint8_t) {}
bool CommCharWaiting() { return false; }
std::uint8_t CommReceiveChar() { return 0; }
bool CommCarrierPresent() { return false; }
void CommFlushOutput() {}
void CommClose() {}
