// The door's environment settings in one table: each HATCH_ variable, what it
// sets, how its value is read and what the sysop is told when it cannot be.
// A maintainer adding a setting adds its row here, then to --help, the
// manual page and README's Environment section (a test holds them to the
// table). The values are taken from the environment once, at power-on, into
// a snapshot every part of the machine asks; nothing reads them afresh.
//
// This unit reads the host's environment and knows nothing of the PC: the
// parts that use a setting parse it themselves, and the table names where.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

struct Setting {
    // A trailing n stands for a port number, 1 to 4, as the sysop's
    // documents write HATCH_COMn: one variable per port.
    std::string_view name;
    std::string_view sets;
    // The forms the value takes, and the function that reads it.
    std::string_view value;
    // What the sysop is told when the value cannot be used: the reason itself
    // where it is always the same (the part that checks the value takes it
    // from here), else where the reason comes from.
    std::string_view problem;
    // Found whatever the letter case of its name, as DOS finds the variables
    // the door asks it for; the machine's own settings are spelt exactly.
    bool any_case = false;
};

// Every setting, in the order the sysop's documents list them.
std::span<const Setting> Table();

// The row of a setting by its name (HATCH_COMn for any numbered port).
const Setting& Row(std::string_view name);

// True for the name of a variable that is a setting: HATCH_COM3 is one,
// HATCH_COM5 and HATCH_COMn are not.
bool IsVariable(std::string_view variable);

// The variables a row stands for: HATCH_COM1 to HATCH_COM4 for HATCH_COMn,
// else its name alone.
std::vector<std::string> Variables(const Setting& setting);

// Takes every setting from the environment into the snapshot. The power
// switch does it first at power-on; a test that changes a variable after
// start calls it again.
void Read();

// The value a variable had when the settings were read (read at the first
// question if nothing has read them yet), or null when it was not set. The
// variable must be a setting: a name that is none is a fault of the program.
const char* Value(std::string_view variable);

}  // namespace settings
