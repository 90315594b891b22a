// Why a setting of the emulated PC cannot be used: the environment variable,
// its value as given and the reason. A machine with such a setting does not
// power on; the power switch says why and stops.
#pragma once

#include <optional>
#include <string>

struct SettingProblem {
    std::string variable;
    std::string value;
    std::string reason;

    bool operator==(const SettingProblem&) const = default;
};

// Empty when the setting is of use.
using SettingCheck = std::optional<SettingProblem>;
