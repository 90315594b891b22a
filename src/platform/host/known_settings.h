// A word for each HATCH_ variable in the environment that is none of the
// settings of the table (settings.h): a misspelt name (HATCH_DROP_DIR) would
// otherwise be ignored without a word, and the sysop left to wonder why the
// setting does nothing.
#pragma once

#include <string>
#include <vector>

namespace known_settings {

// The names of the HATCH_ variables in environment (entries "NAME=value",
// ended by a null pointer) that are no setting, in the environment's order.
std::vector<std::string> UnknownNames(const char* const* environment);

// One line each on standard error (where it may reach the sysop alone) and
// in the door log: "unknown setting HATCH_DROP_DIR; known: ...". The door
// goes on.
void ReportUnknown();

}  // namespace known_settings
