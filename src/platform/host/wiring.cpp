// The wiring parser: the kind from its prefix, the kind's target (descriptor
// number, host and port, device path), then the options from one table; and
// the open step, which hands each kind to the file of its line.
#include "platform/host/wiring.h"

#include <charconv>
#include <csignal>

#include "platform/host/listen_line.h"
#include "platform/host/socket_line.h"
#include "platform/host/stream_line.h"
#include "platform/host/tty_line.h"

namespace host_line {
namespace {

struct KindEntry {
    std::string_view prefix;
    WiringKind kind = WiringKind::Stdio;
    std::string_view name;  // in reasons
};
// A device path is any text that starts with "/".
constexpr KindEntry kKinds[] = {
    {"stdio", WiringKind::Stdio, "stdio"},
    {"fd:", WiringKind::Fd, "fd:"},
    {"tcp:", WiringKind::Tcp, "tcp:"},
    {"listen:", WiringKind::Listen, "listen:"},
    {"/", WiringKind::Tty, "a device path"},
};

constexpr unsigned KindBit(WiringKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned kSocketKinds = KindBit(WiringKind::Fd) | KindBit(WiringKind::Tcp) | KindBit(WiringKind::Listen);
constexpr unsigned kEveryKind = kSocketKinds | KindBit(WiringKind::Stdio) | KindBit(WiringKind::Tty);

struct OptionEntry {
    std::string_view name;
    bool WiringOptions::*flag = nullptr;
    unsigned kinds = 0;  // KindBit of each kind that takes it
};
// Every option the parser knows, one row each. A listen: line is telnet and
// negotiates anyway: there those options are taken and change nothing. An
// fd: may be a pipe, which speaks no telnet; the sysop knows what it is.
constexpr OptionEntry kOptions[] = {
    {"telnet", &WiringOptions::telnet, kSocketKinds},
    {"negotiate", &WiringOptions::negotiate, kSocketKinds},
    {"utf8", &WiringOptions::utf8, kEveryKind},
    {"del", &WiringOptions::del, kEveryKind},
    {"setspeed", &WiringOptions::setspeed, KindBit(WiringKind::Tty)},
};

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr char kKindList[] = " (stdio, fd:, tcp:, listen: or a device path)";

const KindEntry* FindKind(std::string_view head) {
    for (const KindEntry& entry : kKinds) {
        if (head.substr(0, entry.prefix.size()) == entry.prefix) return &entry;
    }
    return nullptr;
}

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

bool ParseNumber(std::string_view text, int& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && !text.empty();
}

// A reason, or "" when the text is a port number.
std::string ParsePort(std::string_view text, std::uint16_t& port) {
    int number = 0;
    if (!ParseNumber(text, number)) return "port " + Quoted(text) + " is no number";
    if (number < 1 || number > 65535) return "port " + std::string(text) + " is outside 1 to 65535";
    port = static_cast<std::uint16_t>(number);
    return {};
}

// "HOST:PORT" split at its last colon, so an IPv6 address may stand in [].
// With no colon the whole text is the port and the host is empty.
std::string ParseHostPort(std::string_view text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    host = colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return ParsePort(colon == std::string_view::npos ? text : text.substr(colon + 1), port);
}

// Fills in what the kind's target says; a reason, or "" when it is good.
std::string ParseTarget(Wiring& wiring) {
    const std::string_view target = wiring.target;
    switch (wiring.kind) {
    case WiringKind::Stdio:
        return target.empty() ? std::string() : "unknown kind " + Quoted("stdio" + std::string(target)) + kKindList;
    case WiringKind::Fd:
        if (target.empty()) return "fd: needs a descriptor number";
        if (!ParseNumber(target, wiring.fd)) return "fd: " + Quoted(target) + " is no descriptor number";
        if (wiring.fd < 0) return "fd: needs a descriptor number of 0 or more, not " + std::string(target);
        return {};
    case WiringKind::Tcp: {
        if (target.empty()) return "tcp: needs HOST:PORT";
        if (target.find(':') == std::string_view::npos) return "tcp: needs HOST:PORT, not " + Quoted(target);
        const std::string reason = ParseHostPort(target, wiring.host, wiring.port);
        if (!reason.empty()) return reason;
        return wiring.host.empty() ? "tcp: needs a host before the port" : std::string();
    }
    case WiringKind::Listen: {
        if (target.empty()) return "listen: needs a port";
        const std::string reason = ParseHostPort(target, wiring.host, wiring.port);
        if (wiring.host.empty()) wiring.host = kLoopback;
        wiring.options.telnet = true;
        wiring.options.negotiate = true;
        return reason;
    }
    case WiringKind::Tty: return {};
    }
    return {};
}

// The comma-separated names after the kind's target, each from the table
// and taken by the kind.
std::string ParseOptions(std::string_view list, const KindEntry& kind, WiringOptions& options) {
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name.empty()) return "an empty option";
        const OptionEntry* found = nullptr;
        for (const OptionEntry& entry : kOptions) {
            if (entry.name == name) found = &entry;
        }
        if (found == nullptr) return "unknown option " + Quoted(name);
        if ((found->kinds & KindBit(kind.kind)) == 0) {
            return "option " + Quoted(name) + " does not apply to " + std::string(kind.name);
        }
        options.*(found->flag) = true;
        if (comma == std::string_view::npos) return {};
        list.remove_prefix(comma + 1);
    }
}

ParsedWiring Failure(std::string reason) { return ParsedWiring{std::nullopt, WiringFailure{std::move(reason)}}; }

}  // namespace

ParsedWiring ParseWiring(std::string_view text) {
    const std::size_t comma = text.find(',');
    const std::string_view head = text.substr(0, comma);
    const KindEntry* kind = FindKind(head);
    if (kind == nullptr) {
        if (text.empty()) return Failure("no wiring given");
        return Failure("unknown kind " + Quoted(head.substr(0, head.find(':'))) + kKindList);
    }
    Wiring wiring;
    wiring.kind = kind->kind;
    wiring.target = std::string(kind->kind == WiringKind::Tty ? head : head.substr(kind->prefix.size()));
    std::string reason = ParseTarget(wiring);
    if (reason.empty() && comma != std::string_view::npos) {
        reason = ParseOptions(text.substr(comma + 1), *kind, wiring.options);
    }
    if (!reason.empty()) return Failure(std::move(reason));
    if (wiring.options.negotiate) wiring.options.telnet = true;
    return ParsedWiring{std::move(wiring), {}};
}

namespace {

Telnet TelnetOf(const WiringOptions& options) {
    if (options.negotiate) return Telnet::Negotiate;
    return options.telnet ? Telnet::AnswerOnly : Telnet::Off;
}

std::unique_ptr<HostLine> OpenKind(const Wiring& wiring, OpeningEvents& events, std::string& problem) {
    switch (wiring.kind) {
    case WiringKind::Stdio: return OpenStdio();
    case WiringKind::Fd:
        if (!TakeOverInherited(wiring.fd, problem)) return nullptr;
        return DescriptorLine(wiring.fd, TelnetOf(wiring.options));
    case WiringKind::Tcp: return ConnectOut(wiring.host, wiring.port, wiring.target, TelnetOf(wiring.options), problem);
    case WiringKind::Listen: return AnswerOneCaller(wiring.host, wiring.port, events, problem);
    case WiringKind::Tty:
        return OpenTty(wiring.target, wiring.options.setspeed ? TtySpeed::FromTheUart : TtySpeed::AsWired, problem);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<HostLine> OpenLine(const Wiring& wiring, OpeningEvents& events, std::string& problem) {
    // A caller that goes away mid-write must end in "no carrier", not in the
    // default SIGPIPE death of the whole door.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<HostLine> line = OpenKind(wiring, events, problem);
    if (line && wiring.options.utf8) line->SetCharset(caller_coding::Charset::Utf8);
    // A telnet client or a UTF-8 terminal is a program of today, whose
    // Backspace sends DEL; a raw line may carry a PC terminal program, for
    // which DEL is a key of its own, unless the sysop says otherwise.
    const WiringOptions& options = wiring.options;
    if (line && (options.del || options.telnet || options.utf8)) {
        line->SetDeleteKey(caller_coding::DeleteKey::Backspace);
    }
    return line;
}

}  // namespace host_line
