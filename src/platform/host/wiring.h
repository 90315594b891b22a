// The wiring of a serial port, HATCH_COMn: parsed once into a value, and the
// step that opens the host line the value names. Parsing opens nothing.
//
//   stdio                 standard input and output
//   fd:N                  an inherited socket or pipe
//   tcp:HOST:PORT         a connection the door makes
//   listen:[ADDR:]PORT    one telnet caller (loopback unless ADDR is given)
//   /DEVICE               a serial device or pseudo-terminal
//
// Options follow after commas ("fd:5,telnet,utf8", "/dev/ttyS0,setspeed");
// each kind takes only those that mean something for it:
//
//   telnet      the line speaks telnet (fd:, tcp:; listen: always does)
//   negotiate   telnet, and the door opens the negotiation (fd:, tcp:;
//               listen: always does)
//   utf8        the caller's terminal speaks UTF-8, not CP437 (every kind)
//   del         DEL from the caller erases as BS does (every kind; telnet
//               and utf8 lines do so anyway)
//   setspeed    the door sets a tty's speed (a device path only)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_line.h"

namespace host_line {

enum class WiringKind : std::uint8_t { Stdio, Fd, Tcp, Listen, Tty };

// One flag an option; the table of option names in wiring.cpp says which
// kinds take each.
struct WiringOptions {
    // The line speaks telnet. Always set on listen: (its caller is a telnet
    // client), where the option is taken and changes nothing.
    bool telnet = false;
    // A device path only: the door sets the line's speed from the UART's
    // divisor. Without it the line keeps the speed it was wired with, as a
    // board's locked port does.
    bool setspeed = false;
    // The door opens the telnet negotiation itself (sets telnet too). A
    // socket a board hands over has been negotiated by the board; the door
    // only answers there unless this is given. Always set on listen:.
    bool negotiate = false;
    // The caller's terminal takes and sends UTF-8.
    bool utf8 = false;
    // The caller's Backspace sends DEL: it is taken as BS. A telnet or
    // UTF-8 line takes it so without the option.
    bool del = false;

    bool operator==(const WiringOptions&) const = default;
};

struct Wiring {
    WiringKind kind = WiringKind::Stdio;
    // The text after the kind and before the options, as given: "5",
    // "bbs.example:23", "2323", or the whole device path of a tty.
    std::string target;
    int fd = -1;              // fd:
    std::string host;         // tcp: and listen: (without [] around an IPv6 address)
    std::uint16_t port = 0;   // tcp: and listen:
    WiringOptions options{};

    bool operator==(const Wiring&) const = default;
};

struct WiringFailure {
    // What is wrong with the text, e.g. `unknown kind "lisen"`.
    std::string reason;

    bool operator==(const WiringFailure&) const = default;
};

// The value, or why the text is no wiring.
struct ParsedWiring {
    std::optional<Wiring> wiring;
    WiringFailure failure{};  // when wiring is empty

    bool operator==(const ParsedWiring&) const = default;
};

ParsedWiring ParseWiring(std::string_view text);

// Opens the line the wiring names. A listen: line waits here for its caller
// and tells events so. On failure gives nullptr and the reason in problem,
// with the system's own words where it has some ("cannot listen on
// 127.0.0.1:2323: Address already in use").
std::unique_ptr<HostLine> OpenLine(const Wiring& wiring, OpeningEvents& events, std::string& problem);

}  // namespace host_line
