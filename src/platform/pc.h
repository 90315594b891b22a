// Power switch of the emulated PC: brings up the runtime, the BIOS, the
// console terminal, the serial ports and their host lines, and puts the host
// back in order on every way out.
#pragma once

namespace pc {

// Everything the program needs before its first unit runs: parameters,
// signal handling, adapter, the serial ports' wiring, console (rendered or
// headless), door log, then the power-on hooks (the serial ports open their
// lines there; a listen: line waits for its caller). The heap is made at its
// first use, and the clock runs from program load.
void PowerOn(int argc, const char* const* argv);

// Restores the terminal and closes host lines; Halt calls it last. Safe to
// call more than once.
void PowerOff();

// Parts of the machine join here with what they do at power-on, power-off,
// hang-up and crash. The serial ports are the one part PowerOn calls by name,
// and only to read their wiring before the console starts (a caller on
// standard input and output keeps the console off them); everything else
// they do comes through these hooks. Power-on hooks run at the end of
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
