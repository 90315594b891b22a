// The table of settings and the snapshot of their values (see settings.h).
#include "platform/host/settings.h"

#include <strings.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace settings {
namespace {

constexpr char kPortNumberMark = 'n';
constexpr char kFirstPort = '1';
constexpr char kLastPort = '4';

// Each "problem" that is the reason itself is the text the sysop reads after
// NAME="value": on standard error and in the log.
constexpr std::array<Setting, 9> kTable{{
    {"HATCH_COMn", "the host line behind serial port n (COM1 to COM4), wired at power-on",
     "stdio, fd:N, tcp:HOST:PORT, listen:[ADDR:]PORT or a tty device path, options after commas "
     "(telnet, negotiate, utf8, del, setspeed); read by host_line::ParseWiring (wiring.cpp)",
     "the reason the wiring does not parse (host_line::ParseWiring) or its line does not open "
     "(host_line::OpenLine); the machine does not start (exit code 78)"},
    {"HATCH_COM", "the host line behind whichever port the door opens, unless a HATCH_COMn wires that port",
     "the forms of HATCH_COMn; stdio when nothing is wired and standard input is not a terminal "
     "(serial_ports::PlanWiring)",
     "the reason the wiring does not parse or its line does not open, when the door opens its port; "
     "the machine stops there (exit code 78)"},
    {"HATCH_DROPDIR", "the directory the drop file is read from, instead of the current one",
     "a directory path, asked of DOS by the door (dos::GetEnv, from dropfiles/reader_support.cpp)",
     "none here: a drop file that is not there is the door's own report", true},
    {"HATCH_CONSOLE", "the sysop's console",
     "a terminal device path, or none for no console; without it the standard streams when they are a "
     "terminal, else /dev/tty (renderer::Start)",
     "the reason the device does not open, or \"not a terminal\"; the machine does not start (exit code 78)"},
    {"HATCH_VIDEO", "the video adapter of the PC",
     "vga (the default), vga-mono, ega, ega-mono, cga, mda; read by bios::AdapterNamed",
     "no such adapter (vga, vga-mono, ega, ega-mono, cga, mda)"},
    {"HATCH_HEAP", "the size of the door's heap (512 KiB without it)",
     "a number of bytes, or of KiB or MiB with K or M, at most 960K (more counts as 960K); read by "
     "runtime::ParseHeapSetting",
     "expected a number of bytes, or of KiB or MiB with K or M (at most 960K)"},
    {"HATCH_CLOCK", "the PC's clock: where it starts, and how fast it runs (the host's local time without it)",
     "HH:MM:SS, or HH:MM:SSxN to run N times faster; read by host_clock::ParseClockSetting",
     "expected HH:MM:SS, or HH:MM:SSxN to run N times faster (N from 1 to 100000)"},
    {"HATCH_VOICE", "the emulated voice driver's answer to initialisation (0, success, without it)",
     "a number as C writes it (2, 0x0104); a text that is no number answers 0 (voice_driver.cpp)",
     "none: every text is taken"},
    {"HATCH_LOG", "the file the door appends its log to (no log without it)",
     "a file path; door_log::Open",
     "none: a path that is no regular file, or does not open, gives no log"},
}};

bool Numbered(const Setting& setting) { return setting.name.back() == kPortNumberMark; }

// Whether the row stands for the variable: by its name, or with a port
// number in place of its n.
bool Stands(const Setting& setting, std::string_view variable) {
    if (!Numbered(setting)) return variable == setting.name;
    const std::size_t stem = setting.name.size() - 1;
    return variable.size() == setting.name.size() && variable.substr(0, stem) == setting.name.substr(0, stem) &&
           variable.back() >= kFirstPort && variable.back() <= kLastPort;
}

struct Snapshot {
    bool read = false;
    // Every variable of the table, each with its value if it was set.
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
};

Snapshot& Values() {
    static Snapshot snapshot;
    return snapshot;
}

// The variable in any letter case, as dos::GetEnv finds it.
const char* AnyCaseVariable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return value;
    // An entry that matches the whole name has at least its length before
    // any end, so the byte after it is there to look at.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (strncasecmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=') {
            return *entry + name.size() + 1;
        }
    }
    return nullptr;
}

std::optional<std::string> FromEnvironment(const Setting& setting, const std::string& name) {
    const char* value = setting.any_case ? AnyCaseVariable(name) : std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

[[noreturn]] void NoSuchSetting(std::string_view name) {
    std::fprintf(stderr, "gifspect: %.*s is no setting of the table\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

}  // namespace

std::span<const Setting> Table() { return kTable; }

const Setting& Row(std::string_view name) {
    for (const Setting& setting : kTable) {
        if (setting.name == name) return setting;
    }
    NoSuchSetting(name);
}

std::vector<std::string> Variables(const Setting& setting) {
    if (!Numbered(setting)) return {std::string(setting.name)};
    std::vector<std::string> names;
    for (char port = kFirstPort; port <= kLastPort; ++port) {
        names.emplace_back(setting.name);
        names.back().back() = port;
    }
    return names;
}

bool IsVariable(std::string_view variable) {
    for (const Setting& setting : kTable) {
        if (Stands(setting, variable)) return true;
    }
    return false;
}

void Read() {
    Snapshot& snapshot = Values();
    snapshot.values.clear();
    for (const Setting& setting : kTable) {
        for (std::string& name : Variables(setting)) {
            std::optional<std::string> value = FromEnvironment(setting, name);
            snapshot.values.emplace_back(std::move(name), std::move(value));
        }
    }
    snapshot.read = true;
}

const char* Value(std::string_view variable) {
    Snapshot& snapshot = Values();
    if (!snapshot.read) Read();
    for (const auto& [name, value] : snapshot.values) {
        if (name == variable) return value ? value->c_str() : nullptr;
    }
    NoSuchSetting(variable);
}

}  // namespace settings
