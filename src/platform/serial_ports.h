// The PC's serial hardware as one piece: the 8259, the four 8250s at their
// standard addresses, the host line wired behind each (HATCH_COM1 to
// HATCH_COM4), and the resident FOSSIL on int 14h for the wired ones.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/host_line.h"
#include "platform/pic8259.h"
#include "platform/setting_problem.h"
#include "platform/uart8250.h"
#include "platform/wiring.h"

namespace serial_ports {

inline constexpr int kPortCount = 4;

struct PortAddress {
    std::uint16_t io_base = 0;
    int irq = 0;
};
// COM1 to COM4.
inline constexpr std::array<PortAddress, kPortCount> kAddresses = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

// The wiring of each port, parsed (or why it does not parse): HATCH_COMn as
// given; with no wiring at all and a standard input that is not a terminal,
// COM1 is stdio (how Linux BBS packages start native doors). Empty means
// nothing is wired; an empty text is no wiring.
using PortPlan = std::optional<host_line::ParsedWiring>;
std::array<PortPlan, kPortCount> PlanWiring(const std::array<const char*, kPortCount>& environment,
                                            bool stdin_is_terminal);

// Before the console starts: reads the wiring, keeps the console off
// standard input and output when a line uses them, and joins the power-on,
// power-off and hang-up hooks.
void Prepare();

// After the console has started: opens the planned lines (a listen: line
// waits here for its caller; what it reports shows on the console as
// "COMn: ...") and brings up the hardware over them. A wiring that does not
// parse, or a line that does not open, stops the machine with the reason.
void PowerOn();
// The same over a plan of the caller's, giving the first port's problem
// (with the lines opened before it closed again) instead of stopping.
// Tests use it.
SettingCheck PowerOnPlanned(const std::array<PortPlan, kPortCount>& plan);
// The hardware over the given lines (nullptr: nothing wired). Tests use it.
// Around a child program every line's pending output is written first, and
// a port that nothing serves meanwhile (no FOSSIL holds it, no interrupt of
// its gets through) loses what its caller sends, as an unread UART would.
void PowerOnWith(std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines);
// Program end: every line is flushed (within a bound) and closed; the
// hardware leaves the bus.
void PowerOff();
// SIGHUP: every line loses its carrier; false when no line is wired.
bool HangUp();

// COM1 is 1. nullptr before power-on or for a number outside 1 to 4.
uart8250::Uart8250* Uart(int com_number);
host_line::HostLine* Line(int com_number);
pic8259::Pic8259* Controller();

}  // namespace serial_ports
