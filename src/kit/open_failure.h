// A file a door unit needs that did not open, told in the door log with
// what the host said: the name the unit asked for, the host path tried and
// the system's reason. The console's message stays as the unit words it.
#pragma once

#include <string>
#include <string_view>

// The host's side of the last failed open: "\"/path\": reason".
std::string LastOpenFailureText();
// Logs `<what> "<name>" not opened: "/path": reason`, e.g. what "drop file".
void LogOpenFailure(std::string_view what, std::string_view name);
