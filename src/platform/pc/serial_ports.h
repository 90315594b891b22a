// The PC's serial hardware as one piece: the 8259, the four 8250s at their
// standard addresses, the host line wired behind each (HATCH_COM1 to
// HATCH_COM4, and HATCH_COM for whichever port the door opens), and the
// resident FOSSIL on int 14h for the wired ones.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_line.h"
#include "platform/host/wiring.h"
#include "platform/pc/pic8259.h"
#include "platform/pc/uart8250.h"
#include "platform/setting_problem.h"

namespace serial_ports {

inline constexpr int kPortCount = 4;

struct PortAddress {
    std::uint16_t io_base = 0;
    int irq = 0;
};
// COM1 to COM4.
inline constexpr std::array<PortAddress, kPortCount> kAddresses = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

// One wiring, parsed (or why it does not parse). Empty means nothing is
// wired; an empty text is no wiring.
using PortPlan = std::optional<host_line::ParsedWiring>;

// How the ports are wired: HATCH_COMn for its own port; HATCH_COM for
// whichever port the door opens, which is the port a board's drop file
// names. With nothing wired at all and a standard input that is not a
// terminal, that line is stdio, as Linux BBS packages start native doors.
struct WiringPlan {
    std::array<PortPlan, kPortCount> ports;
    PortPlan any_port;
    // HATCH_COM was given; the stdio default is not.
    bool any_port_given = false;

    bool operator==(const WiringPlan&) const = default;
};
WiringPlan PlanWiring(const std::array<const char*, kPortCount>& numbered, const char* any_port,
                      bool stdin_is_terminal);

// Before the console starts: reads the wiring, keeps the console off
// standard input and output when a line uses them, and joins the power-on,
// power-off and hang-up hooks.
void Prepare();

// After the console has started: opens the lines of numbered ports (a
// listen: line waits here for its caller; what it reports shows on the
// console as "COMn: ...") and brings up the hardware over them. The line
// for whichever port waits for that port. A wiring that does not parse, or a
// numbered line that does not open, stops the machine with the reason.
void PowerOn();
// The same over a plan of the caller's, giving the first problem (with the
// lines opened before it closed again) instead of stopping. Tests use it.
SettingCheck PowerOnPlanned(const WiringPlan& plan);
// The hardware over the given lines (nullptr: nothing wired), with nothing
// waiting for a port. Tests use it.
// Around a child program every line's pending output is written first, and
// a port that nothing serves meanwhile (no FOSSIL holds it, no interrupt of
// its gets through) loses what its caller sends, as an unread UART would.
void PowerOnWith(std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines);
// Program end: every line is flushed (within a bound) and closed; the
// hardware leaves the bus.
void PowerOff();
// SIGHUP: every line loses its carrier; false when no line is wired.
bool HangUp();

// A socket the door was handed (a drop file's socket handle), and where the
// handle stands, for the sysop: "DOOR32.SYS line 2".
struct HandedOverSocket {
    int fd = -1;  // -1: none was handed over
    std::string named_by;
};

// The door is about to open this port (as the door counts: COM1 is 1). A
// port with no HATCH_COMn of its own is wired now, with the first there is
// of: the HATCH_COM line; the handed-over socket (a telnet line the board
// has negotiated); the stdio default. A HATCH_COM line that does not open
// stops the machine as a numbered one does, and so does a handed-over
// descriptor that is no connected stream socket (a file, a pipe, a
// terminal, one not open), which is never read or written. A port left with
// nothing wired while other ports are says so on the console and in the
// log, with what is wired and what to set.
// A port number the PC has no UART for (0, or 5 and up) is served by the
// first port with nothing wired, which the FOSSIL then answers for under
// that number too, as a FOSSIL's port mapping does.
void WireBeforeOpen(int com_number, const HandedOverSocket& handed_over);

// The kind of wiring behind a port (COM1 is 1): stdio, a socket, a device;
// nothing when no line is there, or for a line given by PowerOnWith.
std::optional<host_line::WiringKind> WiringKindOf(int com_number);

// A local call: the door opens no port and watches no carrier. The HATCH_COM
// line opens all the same when it was given (not a listen:, which would wait
// for a caller nobody serves), on this port or the first free one, and from
// now on the hang-up of any wired line ends the program with exit code 0.
// Gives the first wired port, 0 when no line is wired.
int WatchLinesOfLocalCall(int com_number);

// COM1 is 1. nullptr before power-on or for a number outside 1 to 4.
uart8250::Uart8250* Uart(int com_number);
host_line::HostLine* Line(int com_number);
pic8259::Pic8259* Controller();

}  // namespace serial_ports
