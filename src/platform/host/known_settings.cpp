// The word for a HATCH_ variable that is no setting (see known_settings.h).
#include "platform/host/known_settings.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"
#include "platform/host/settings.h"

namespace known_settings {
namespace {

constexpr std::string_view kPrefix = "HATCH_";

// "HATCH_CLOCK, HATCH_COM, HATCH_COMn, ..." as the sysop reads them: the
// table's names in alphabetical order.
std::string KnownList() {
    std::vector<std::string_view> names;
    for (const settings::Setting& setting : settings::Table()) names.push_back(setting.name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string_view name : names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace

std::vector<std::string> UnknownNames(const char* const* environment) {
    std::vector<std::string> unknown;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with(kPrefix)) continue;
        const std::string_view name = text.substr(0, text.find('='));
        if (!settings::IsVariable(name)) unknown.emplace_back(name);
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
