// Shows the emulated text screen on the sysop's terminal, drawn with the
// terminal's terminfo strings and written without ever waiting on it, and
// turns the terminal's keys into PC keys. Headless when there is no terminal
// (or HATCH_CONSOLE=none): the screen memory is kept, nothing is drawn.
#pragma once

#include "platform/setting_problem.h"

namespace renderer {

// Opens the console terminal: console, the value of HATCH_CONSOLE (null
// when it is not set), names a device ("none" for headless); otherwise standard input and output when both are terminals
// and not the caller's line, else the controlling terminal, else headless.
// A named device that is no terminal (or won't open) is a problem the
// machine does not start with. A terminal whose type can't be drawn on
// (TERM=dumb, a type the system does not know) leaves the console headless
// and says so on standard error.
SettingCheck Start(const char* console);
void Stop();  // restores the terminal; the last screen stays readable
bool Headless();
// Start found no terminal for the console: nobody can see it or type there.
// False before Start (tests drive the PC without starting a console).
bool StartedWithoutTerminal();

// Pushes changed cells to the terminal (rate-limited unless forced). The
// console also pushes whenever the machine waits.
void Refresh(bool force = false);
// Screen memory changed: shown at once after a quiet spell, and while
// output flows without a wait, a push now and then (never one per write).
void ScreenChanged();
// Sounds the terminal's bell (the PC speaker's beep for BEL).
void Beep();

// What the sysop has typed that no key has been made of yet is thrown away:
// what the terminal holds unread, and a key sequence begun.
void DropTypedKeys();

// Around a child program: give the terminal back, then take it again.
void Suspend();
void Resume();

// The caller's line uses standard input: the console must not draw there.
void ExcludeStdio();

// The terminal a child program gets as its standard input, output and error:
// the device the console opened for itself, or -1 (the child inherits the
// door's own streams).
int ChildTerminal();

}  // namespace renderer
