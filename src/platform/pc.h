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

}  // namespace pc
