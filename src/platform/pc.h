// Power switch of the emulated PC: brings up the runtime, the BIOS, the
// console terminal, the serial ports and their host lines, and puts the host
// back in order on every way out.
#pragma once

namespace pc {

// Everything the program needs before its first unit runs: parameters, heap,
// clock, adapter, console (rendered or headless), signal handling, ports.
void PowerOn(int argc, const char* const* argv);

// Restores the terminal and closes host lines; Halt calls it last. Safe to
// call more than once.
void PowerOff();

// Parts of the machine that the power switch does not know by name (the serial
// ports and their host lines) join here. Power-on hooks run at the end of
// PowerOn, in the order added; power-off hooks run first in PowerOff, last
// added first. Hang-up hooks run at the next safe point after the host's
// SIGHUP and tell whether a line lost its carrier there; the door's carrier
// watch then ends it. When no line had a carrier to lose (a local door), the
// hang-up ends the program like SIGTERM: nobody is left to serve.
using PowerHook = void (*)();
using HangUpHook = bool (*)();
void AddPowerOnHook(PowerHook hook);
void AddPowerOffHook(PowerHook hook);
void AddHangUpHook(HangUpHook hook);
// Crash hooks run from the handler of a fatal signal, after the console is
// given back: they must be async-signal-safe. At most eight.
void AddCrashHook(PowerHook hook);

}  // namespace pc
