// Power switch of the emulated PC: brings up the runtime, the BIOS, the
// console terminal, the serial ports and their host lines, and puts the host
// back in order on every way out.
#pragma once

#include <string>

#include "platform/setting_problem.h"

namespace pc {

// The exit code of a machine that cannot start (sysexits' EX_CONFIG): none
// of the door's own codes, nor a runtime error number.
inline constexpr int kCannotStartExitCode = 78;

// The host's own questions, asked before the machine powers on: "--help" or
// "--version" alone on the command line is answered on standard output with
// exit code 0, as host programs answer them. Any other command line returns
// here and is the door's. The answers are made only when asked for.
struct HostAnswers {
    std::string (*help)() = nullptr;
    std::string (*version)() = nullptr;
};
void AnswerHostQuestions(int argc, const char* const* argv, const HostAnswers& answers);

// Everything the program needs before its first unit runs: parameters,
// signal handling, door log, clock, adapter, the serial ports' wiring, a word
// for each HATCH_ variable that is no setting, console
// (rendered or headless), then the power-on hooks (the serial ports open
// their lines there; a listen: line waits for its caller). The heap is made
// at its first use, and the clock runs from program load. A setting the
// machine cannot start with stops it here (RefuseToStartWith).
void PowerOn(int argc, const char* const* argv);

// A setting the machine cannot start with (an empty check passes): one line
// on standard error (where it is not a caller's line) and in the log names
// the variable, its value and the reason, and the program ends with
// kCannotStartExitCode: at power-on before anything of it has run, or, for
// the line of the port the door opens (HATCH_COM, a drop file's socket
// handle), before anything has reached that line.
void RefuseToStartWith(const SettingCheck& check);

// Restores the terminal and closes host lines; Halt calls it last. Safe to
// call more than once.
void PowerOff();

// Parts of the machine join here with what they do at power-on, power-off,
// hang-up and crash. The serial ports join first, as the program loads, with
// the one step PowerOn takes before the console starts: reading their wiring
// (a caller on standard input and output keeps the console off them);
// everything else they do comes through the hooks below. Power-on hooks run at the end of
// PowerOn, in the order added; power-off hooks run first in PowerOff, last
// added first. Hang-up hooks run at the next safe point after the host's
// SIGHUP and tell whether a line lost its carrier there; the door's carrier
// watch then ends it. When no line had a carrier to lose (a local door), the
// hang-up ends the program like SIGTERM: nobody is left to serve.
using PowerHook = void (*)();
using HangUpHook = bool (*)();
void SetWiringHook(PowerHook hook);
void AddPowerOnHook(PowerHook hook);
void AddPowerOffHook(PowerHook hook);
void AddHangUpHook(HangUpHook hook);
// Crash hooks run from the handler of a fatal signal, after the console is
// given back: they must be async-signal-safe. At most eight.
void AddCrashHook(PowerHook hook);

}  // namespace pc
