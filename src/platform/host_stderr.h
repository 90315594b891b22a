// What the machine tells the sysop on the host's standard error: why it
// cannot start, why the console is not drawn, and the console's own messages
// while no console shows them. A board may hand its door the caller's line as
// every standard stream: standard error that is a caller's line (the same
// file, or the same terminal) carries nothing, or the caller would read what
// was meant for the sysop.
#pragma once

#include <string>
#include <string_view>

namespace host_stderr {

// A caller's line uses this descriptor (stdio: 0 and 1; fd:N: N), or the
// terminal device at this path.
void AddCallerDescriptor(int fd);
void AddCallerDevice(std::string_view path);
// Forgets the caller's lines (tests).
void ForgetCallerLines();

// Standard error is open and none of the caller's lines.
bool ReachesSysop();

// One line of the machine's own: the program's name, ": " and the text.
void Notice(std::string_view text);

// A line the console showed, as readable text: control bytes (bells, a
// carriage return) are left out and the PC's characters from 128 up are
// written in UTF-8.
void ConsoleLine(std::string_view line);
std::string ReadableText(std::string_view line);

}  // namespace host_stderr
