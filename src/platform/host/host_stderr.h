// What the machine tells the sysop on the host's standard error: why it
// cannot start, why the console is not drawn, and the console's own messages
// while no console shows them. A board may hand its door the caller's line as
// every standard stream: standard error that is a caller's line (the same
// file, or the same terminal) carries nothing, or the caller would read what
// was meant for the sysop; and with the caller on standard input and output,
// standard error may be passed on to the caller too, so it carries only why
// the door could not run.
#pragma once

#include <string>
#include <string_view>

namespace host_stderr {

// A caller's line uses this descriptor (stdio: 0 and 1; fd:N: N), or the
// terminal device at this path.
void AddCallerDescriptor(int fd);
void AddCallerDevice(std::string_view path);
// A caller's line is on standard input and output. A board that starts its
// door so may pass standard error on to the caller as well (Synchronet
// does), so from here on standard error carries only the notices: why the
// machine cannot start, why the door ended at once. The console's lines and
// the remarks go to the door log alone.
void CallerOnStandardStreams();
// Forgets the caller's lines (tests).
void ForgetCallerLines();

// The program's path as it was started (the runtime's ParamStr(0)): its last
// part names the program in every line. Empty names it "gifspect".
void SetProgramPath(std::string_view path);

// Standard error is open and none of the caller's lines: compared once, and
// again after the caller's lines change.
bool ReachesSysop();

// One line of the machine's own: the program's name, ": " and the text.
void Notice(std::string_view text);
// The same, for a word the door runs on after (an unknown setting): never
// where a caller on standard input and output may read it.
void Remark(std::string_view text);

// A line the console showed, as readable text: control bytes (bells, a
// carriage return) are left out and the PC's characters from 128 up are
// written in UTF-8. Never where a caller on standard input and output may
// read it.
void ConsoleLine(std::string_view line);
// While held, the console's lines wait in order and go out together in one
// write: at WriteHeldLines (the machine's next wait, its power-off, a crash,
// a child program), before any other line of the machine's, or when a
// screenful is waiting. Not held, each line is written at once.
void HoldConsoleLines(bool hold);
void WriteHeldLines();
std::string ReadableText(std::string_view line);

}  // namespace host_stderr
