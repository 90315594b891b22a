// A resident FOSSIL driver on interrupt 14h, built on the UART model: the
// published FOSSIL functions 00h-0Ch and 19h (write block) for every wired serial port. A port
// with nothing wired has no FOSSIL behind it and answers as the bare BIOS
// would (no 1954h signature).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"
#include "platform/pc/uart8250.h"

namespace fossil_driver {

inline constexpr std::uint8_t kVector = 0x14;
inline constexpr std::uint16_t kSignature = 0x1954;
inline constexpr int kPortCount = 4;

// Puts the driver into the vector table for the given ports (index 0 is the
// first serial port; nullptr: nothing wired there).
void Install(const std::array<uart8250::Uart8250*, kPortCount>& ports);
// A port wired after the driver was installed (index 0 is the first port).
void AddPort(int index, uart8250::Uart8250* uart);
// A FOSSIL port number beyond the PC's four (DX of every call) answered by
// the port at index, as a FOSSIL's port mapping does: a board may name any
// port. One such number at a time; Install and Remove forget it.
void MapPort(std::uint16_t fossil_port, int index);
void Remove();

// The interrupt 14h entry.
void Service(machine::Registers& registers);

// Whether a program holds the port (index 0 is the first serial port):
// between its function 04h and 05h.
bool PortActive(int port);

// FOSSIL speed code (AL bits 5-7 of function 00h) to UART divisor.
std::uint16_t DivisorForSpeedCode(std::uint8_t code);

}  // namespace fossil_driver
