// The list of settings and the word for an unknown one (see known_settings.h).
#include "platform/host/known_settings.h"

#include <unistd.h>

#include <array>
#include <string_view>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"

namespace known_settings {
namespace {

constexpr std::string_view kPrefix = "HATCH_";
// Every variable read anywhere in the program: a name added there is added
// here, or the door calls it unknown. A trailing n stands for a port
// number, 1 to 4, as the sysop's documents write HATCH_COMn.
constexpr std::array<std::string_view, 9> kKnown{
    "HATCH_CLOCK", "HATCH_COM",  "HATCH_COMn",  "HATCH_CONSOLE", "HATCH_DROPDIR",
    "HATCH_HEAP",  "HATCH_LOG",  "HATCH_VIDEO", "HATCH_VOICE",
};
constexpr char kPortNumberMark = 'n';

bool Matches(std::string_view name, std::string_view known) {
    if (known.back() != kPortNumberMark) return name == known;
    if (name.size() != known.size()) return false;
    const char digit = name.back();
    return name.substr(0, name.size() - 1) == known.substr(0, known.size() - 1) && digit >= '1' && digit <= '4';
}

bool Known(std::string_view name) {
    for (const std::string_view known : kKnown) {
        if (Matches(name, known)) return true;
    }
    return false;
}

// "HATCH_CLOCK, HATCH_COM, HATCH_COMn, ..." as the sysop reads them.
std::string KnownList() {
    std::string list;
    for (const std::string_view known : kKnown) {
        if (!list.empty()) list += ", ";
        list += known;
    }
    return list;
}

}  // namespace

std::vector<std::string> UnknownNames(const char* const* environment) {
    std::vector<std::string> unknown;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        if (name.substr(0, kPrefix.size()) == kPrefix && !Known(name)) unknown.emplace_back(name);
    }
    return unknown;
}

void ReportUnknown() {
    for (const std::string& name : UnknownNames(environ)) {
        const std::string text = "unknown setting " + door_log::Escaped(name) + "; known: " + KnownList();
        host_stderr::Remark(text);
        door_log::Write(text);
    }
}

}  // namespace known_settings
