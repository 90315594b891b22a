// The wiring parser: good texts to values, bad texts to a reason, options by
// kind; the ports' plan (numbered ports and the line for whichever port);
// what an opened line makes of DEL; nothing opened from a text that names
// nothing openable.
#include "platform/host/wiring.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/pc/serial_ports.h"
#include "unit/platform/line_test_support.h"

namespace host_line {

// Readable values in a failed expectation.
void PrintTo(const Wiring& wiring, std::ostream* out) {
    *out << "{kind " << static_cast<int>(wiring.kind) << ", target \"" << wiring.target << "\", fd " << wiring.fd
         << ", host \"" << wiring.host << "\", port " << wiring.port << ", telnet " << wiring.options.telnet
         << ", negotiate " << wiring.options.negotiate << ", utf8 " << wiring.options.utf8 << ", setspeed "
         << wiring.options.setspeed << ", del " << wiring.options.del << "}";
}
void PrintTo(const ParsedWiring& parsed, std::ostream* out) {
    if (parsed.wiring) return PrintTo(*parsed.wiring, out);
    *out << "{reason \"" << parsed.failure.reason << "\"}";
}

}  // namespace host_line

namespace {

using host_line::ParseWiring;
using host_line::Wiring;
using host_line::WiringKind;

// The options as the parser leaves them; negotiating is speaking telnet.
enum class Telnet { Off, On, Negotiating };
// Cp437 stands for the utf8 option being off; it is the default, so only the utf8 cases name a
// charset.
enum class Charset { Cp437, Utf8 };

// Builds an expected value field by field. The three telnet states become two flags: Off clears
// both, On sets telnet alone, Negotiating sets both. Kinds without a descriptor, host or port are
// given -1, "" and 0, as the table below shows. The setspeed option is left at its default here.
Wiring Value(WiringKind kind, std::string target, int fd, std::string host, std::uint16_t port, Telnet telnet,
             Charset charset = Charset::Cp437) {
    Wiring wiring;
    wiring.kind = kind;
    wiring.target = std::move(target);
    wiring.fd = fd;
    wiring.host = std::move(host);
    wiring.port = port;
    wiring.options.telnet = telnet != Telnet::Off;
    wiring.options.negotiate = telnet == Telnet::Negotiating;
    wiring.options.utf8 = charset == Charset::Utf8;
    return wiring;
}

// Works on its own copy, so it can wrap a Value call inside a table row.
Wiring SettingItsSpeed(Wiring wiring) {
    wiring.options.setspeed = true;
    return wiring;
}

Wiring ErasingWithDelete(Wiring wiring) {
    wiring.options.del = true;
    return wiring;
}

TEST(ParseWiring, GoodTextsGiveTheirValue) {
    const struct {
        const char* text;
        Wiring value;
    } cases[] = {
        {"stdio", Value(WiringKind::Stdio, "", -1, "", 0, Telnet::Off)},
        {"fd:5", Value(WiringKind::Fd, "5", 5, "", 0, Telnet::Off)},
        {"fd:0", Value(WiringKind::Fd, "0", 0, "", 0, Telnet::Off)},
        {"tcp:bbs.example:23", Value(WiringKind::Tcp, "bbs.example:23", -1, "bbs.example", 23, Telnet::Off)},
        {"tcp:[::1]:2323", Value(WiringKind::Tcp, "[::1]:2323", -1, "::1", 2323, Telnet::Off)},
        {"tcp:127.0.0.1:65535", Value(WiringKind::Tcp, "127.0.0.1:65535", -1, "127.0.0.1", 65535, Telnet::Off)},
        // listen: is loopback unless an address is given, and always
        // telnet, negotiating.
        {"listen:2323", Value(WiringKind::Listen, "2323", -1, "127.0.0.1", 2323, Telnet::Negotiating)},
        {"listen::1", Value(WiringKind::Listen, ":1", -1, "127.0.0.1", 1, Telnet::Negotiating)},
        {"listen:0.0.0.0:2323", Value(WiringKind::Listen, "0.0.0.0:2323", -1, "0.0.0.0", 2323, Telnet::Negotiating)},
        {"listen:2323,telnet", Value(WiringKind::Listen, "2323", -1, "127.0.0.1", 2323, Telnet::Negotiating)},
        {"/dev/ttyS0", Value(WiringKind::Tty, "/dev/ttyS0", -1, "", 0, Telnet::Off)},
        {"/dev/ttyS0,setspeed", SettingItsSpeed(Value(WiringKind::Tty, "/dev/ttyS0", -1, "", 0, Telnet::Off))},
        // Options: telnet on sockets, negotiate makes it telnet too, utf8
        // on every kind.
        {"fd:5,telnet", Value(WiringKind::Fd, "5", 5, "", 0, Telnet::On)},
        {"fd:5,negotiate", Value(WiringKind::Fd, "5", 5, "", 0, Telnet::Negotiating)},
        {"tcp:h:23,utf8,telnet", Value(WiringKind::Tcp, "h:23", -1, "h", 23, Telnet::On, Charset::Utf8)},
        {"stdio,utf8", Value(WiringKind::Stdio, "", -1, "", 0, Telnet::Off, Charset::Utf8)},
        {"listen:23,utf8", Value(WiringKind::Listen, "23", -1, "127.0.0.1", 23, Telnet::Negotiating, Charset::Utf8)},
        {"/dev/ttyS0,utf8", Value(WiringKind::Tty, "/dev/ttyS0", -1, "", 0, Telnet::Off, Charset::Utf8)},
        // del on every kind.
        {"stdio,del", ErasingWithDelete(Value(WiringKind::Stdio, "", -1, "", 0, Telnet::Off))},
        {"fd:5,del,utf8", ErasingWithDelete(Value(WiringKind::Fd, "5", 5, "", 0, Telnet::Off, Charset::Utf8))},
        {"/dev/ttyS0,del", ErasingWithDelete(Value(WiringKind::Tty, "/dev/ttyS0", -1, "", 0, Telnet::Off))},
        {"listen:23,del", ErasingWithDelete(Value(WiringKind::Listen, "23", -1, "127.0.0.1", 23, Telnet::Negotiating))},
    };
    for (const auto& c : cases) {
        const host_line::ParsedWiring parsed = ParseWiring(c.text);
        ASSERT_TRUE(parsed.wiring.has_value()) << c.text << ": " << parsed.failure.reason;
        EXPECT_EQ(*parsed.wiring, c.value) << c.text;
    }
}

// The reason is compared word for word, so a change to the parser's wording has to be made here
// too.
struct RefusedCase {
    const char* text;
    const char* reason;
};

// Taking the array by reference lets Count be deduced, so tables of different lengths can be
// passed without a separate size. The checks are EXPECTs, so one failing text does not hide the
// rest.
template <std::size_t Count>
void ExpectRefused(const RefusedCase (&cases)[Count]) {
    for (const RefusedCase& c : cases) {
        const host_line::ParsedWiring parsed = ParseWiring(c.text);
        EXPECT_FALSE(parsed.wiring.has_value()) << c.text;
        EXPECT_EQ(parsed.failure.reason, c.reason) << c.text;
    }
}

TEST(ParseWiring, BadTextsGiveAReason) {
    // The port cases sit just past both ends of the range: 0 and 65536 are refused, while 1 and
    // 65535 are accepted in the good texts. An empty host is an error for tcp:, though "listen::1"
    // is accepted and means loopback.
    const RefusedCase cases[] = {
        {"", "no wiring given"},
        {"bogus", "unknown kind \"bogus\" (stdio, fd:, tcp:, listen: or a device path)"},
        {"lisen:2340", "unknown kind \"lisen\" (stdio, fd:, tcp:, listen: or a device path)"},
        {"stdiox", "unknown kind \"stdiox\" (stdio, fd:, tcp:, listen: or a device path)"},
        {"fd:", "fd: needs a descriptor number"},
        {"fd:abc", "fd: \"abc\" is no descriptor number"},
        {"fd:-1", "fd: needs a descriptor number of 0 or more, not -1"},
        {"tcp:", "tcp: needs HOST:PORT"},
        {"tcp:nohostport", "tcp: needs HOST:PORT, not \"nohostport\""},
        {"tcp::23", "tcp: needs a host before the port"},
        {"tcp:h:x23", "port \"x23\" is no number"},
        {"tcp:h:0", "port 0 is outside 1 to 65535"},
        {"tcp:h:65536", "port 65536 is outside 1 to 65535"},
        {"listen:", "listen: needs a port"},
        {"listen:notaport", "port \"notaport\" is no number"},
        {"listen:99999", "port 99999 is outside 1 to 65535"},
    };
    ExpectRefused(cases);
}

TEST(ParseWiring, OptionsAreTakenOnlyByTheKindsTheyMeanSomethingFor) {
    // One bad option refuses the whole text even after a good one, as in "telnet,utf9". A trailing
    // comma counts as an empty option, just like two commas in a row.
    const RefusedCase cases[] = {
        {"stdio,telnet", "option \"telnet\" does not apply to stdio"},
        {"stdio,negotiate", "option \"negotiate\" does not apply to stdio"},
        {"fd:5,utf-8", "unknown option \"utf-8\""},
        {"/dev/ttyS0,telnet", "option \"telnet\" does not apply to a device path"},
        {"stdio,setspeed", "option \"setspeed\" does not apply to stdio"},
        {"listen:2323,setspeed", "option \"setspeed\" does not apply to listen:"},
        {"listen:2323,telnett", "unknown option \"telnett\""},
        {"listen:2323,telnet,utf9", "unknown option \"utf9\""},
        {"listen:2323,", "an empty option"},
        {"listen:2323,,telnet", "an empty option"},
    };
    ExpectRefused(cases);
    // A repeated option is no error, and listen: speaks telnet anyway, so both texts parse to the
    // same result.
    EXPECT_EQ(ParseWiring("listen:2323,telnet,telnet"), ParseWiring("listen:2323"));
}

// The first three fields after the name are what PlanWiring is given, the last three what it
// should plan. Expected wirings are kept as texts and parsed during the test. Index 0 of each
// array is COM1.
struct PlanCase {
    const char* name;
    std::array<const char*, 4> numbered;
    const char* any_port;
    bool stdin_is_terminal;
    std::array<const char*, 4> wiring;  // nullptr: nothing wired
    const char* any_port_wiring;        // nullptr: none
    // Tells a wiring that was asked for from the default: the stdio chosen for piped stdin has
    // false here, while an explicit "stdio" has true. Empty text counts as not given, but a text
    // that fails to parse, such as "fd:x", still counts as given.
    bool any_port_given;
};

TEST(WiringPlan, Table) {
    constexpr const char* none = nullptr;
    // The stdio default needs both conditions at once: no port wired and stdin not a terminal.
    // With piped stdin, "fd:3" on COM2 alone is enough to remove it.
    const PlanCase cases[] = {
        {"nothing wired, piped stdin: whichever port is stdio", {none, none, none, none}, none, false,
         {none, none, none, none}, "stdio", false},
        {"nothing wired, terminal stdin: nothing", {none, none, none, none}, none, true, {none, none, none, none},
         none, false},
        {"a numbered wiring leaves no default", {none, "fd:3", none, none}, none, false, {none, "fd:3", none, none},
         none, false},
        {"HATCH_COM is taken as given", {none, none, none, none}, "fd:4,telnet", true, {none, none, none, none},
         "fd:4,telnet", true},
        {"HATCH_COM beside a numbered port", {"tcp:h:1", none, none, none}, "stdio", true,
         {"tcp:h:1", none, none, none}, "stdio", true},
        {"empty text is no wiring", {"", none, none, "tcp:h:1"}, "", true, {none, none, none, "tcp:h:1"}, none, false},
        {"a text that does not parse is planned with its reason", {"lisen:2340", none, none, none}, "fd:x", false,
         {"lisen:2340", none, none, none}, "fd:x", true},
    };
    // A null text stands for a default-made PortPlan, that is, nothing planned. Other texts go
    // through the real parser, so a bad one is compared by its failure too, and this table checks
    // which text lands on which port rather than how it is parsed.
    const auto planned = [](const char* text) {
        return text == nullptr ? serial_ports::PortPlan() : serial_ports::PortPlan(ParseWiring(text));
    };
    for (const PlanCase& c : cases) {
        const serial_ports::WiringPlan plan = serial_ports::PlanWiring(c.numbered, c.any_port, c.stdin_is_terminal);
        // The bound comes from the plan while c.wiring is indexed alongside it, so the table's
        // arrays must have at least as many entries as the plan has ports.
        for (std::size_t i = 0; i < plan.ports.size(); ++i) {
            EXPECT_EQ(plan.ports[i], planned(c.wiring[i])) << c.name << ", COM" << i + 1;
        }
        EXPECT_EQ(plan.any_port, planned(c.any_port_wiring)) << c.name;
        EXPECT_EQ(plan.any_port_given, c.any_port_given) << c.name;
    }
}

// The caller's Backspace sends DEL on a telnet or UTF-8 line, and where
// the sysop says so; a raw line hands DEL on as it came.
TEST(OpenLine, DeleteIsBackspaceOnTelnetAndUtf8LinesAndWithDel) {
    const struct {
        const char* options;
        const char* taken;
    } cases[] = {
        {"", "a\x7f"}, {",del", "a\b"}, {",telnet", "a\b"}, {",negotiate", "a\b"}, {",utf8", "a\b"},
    };
    for (const auto& c : cases) {
        int fds[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::string problem;
        auto line = line_test::OpenWired("fd:" + std::to_string(fds[0]) + c.options, problem);
        ASSERT_NE(line, nullptr) << c.options << ": " << problem;
        line_test::WriteAll(fds[1], "a\x7f");
        line_test::ServiceNow(*line);
        EXPECT_EQ(line_test::TakeAll(*line), c.taken) << c.options;
        line->Close();
        close(fds[1]);
    }
}

TEST(OpenLine, RefusesWhatItCannotOpen) {
    // Two stages of refusal are covered. "fd:abc", "bogus", "tcp:nohostport" and "listen:notaport"
    // already fail in the parser; "fd:9999" and "/nonexistent/tty" are well formed and fail only
    // on opening. The former relies on descriptor 9999 not being open in the test process.
    for (const char* wiring : {"fd:abc", "fd:9999", "bogus", "tcp:nohostport", "listen:notaport", "/nonexistent/tty"}) {
        // Declared inside the loop so that a message left by an earlier wiring cannot satisfy the
        // check for a later one.
        std::string problem;
        EXPECT_EQ(line_test::OpenWired(wiring, problem), nullptr) << wiring;
        EXPECT_FALSE(problem.empty()) << wiring;
    }
}

}  // namespace
