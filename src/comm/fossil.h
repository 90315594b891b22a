// The door's calls into a resident FOSSIL driver on interrupt 14h.
#pragma once

#include <cstddef>
#include <cstdint>

// The port as the FOSSIL counts it (0 for the first serial port); passed in
// DX on every call.
extern std::uint16_t FossilPortNumber;

inline constexpr std::uint8_t FossilInterrupt = 0x14;
inline constexpr std::uint16_t FossilSignature = 0x1954;

// The line byte of function 00h: 8 data bits, 1 stop bit, no parity and the
// FOSSIL speed code of the rate (19200 for a rate the code has no entry for).
std::uint8_t FossilLineByte(std::uint16_t rate);

void FossilSetBaud(std::uint16_t rate);
void FossilSend(std::uint8_t byte);
// The bytes as one block where the FOSSIL's buffer has room (function 19h),
// the rest as FossilSend sends them: the same bytes on the line.
void FossilSendBlock(const std::uint8_t* bytes, std::size_t count);
bool FossilCharWaiting();
bool FossilCarrier();
// True and the byte when one was waiting; false and 0 otherwise.
bool FossilReceive(std::uint8_t& byte);
bool FossilInit();
void FossilDeinit();
void FossilFlushOutput();
