// The program the machine runs, as the machine sees it: the few entry points
// of its runtime and DOS that the hardware's own parts call (the power switch
// starting the runtime, a hang-up ending the program, a port's message on the
// console, the voice driver's image in the heap). The runtime, one room up,
// joins here as the program is loaded (rtl/runtime.cpp), so the machine
// calls up into it without including it.
#pragma once

#include <signal.h>

#include <string_view>

#include "platform/pc/machine.h"
#include "platform/setting_problem.h"

namespace program {

using FarPointer = machine::FarPointer;

using Procedure = void (*)();

struct Runtime {
    // Takes over memory failures, the parameters and the exit chain's end
    // (shutdown: the orderly end; last_resort: when that cannot run).
    void (*start)(int argc, const char* const* argv, Procedure shutdown, Procedure last_resort) = nullptr;
    // Notes the host's signal dispositions: each one the machine found as
    // it took the signal over, then the rest as they are.
    void (*note_host_vector)(int signal_number, const struct sigaction& host) = nullptr;
    void (*save_vectors)() = nullptr;
    SettingCheck (*check_heap)() = nullptr;
    // Ends the program through its exit chain with this exit code.
    void (*halt)(int exit_code) = nullptr;
    int (*exit_code)() = nullptr;
    // One line on the program's console (Crt's WriteLn).
    void (*console_line)(std::string_view line) = nullptr;
    // Runs before and after every child program the program starts.
    void (*add_child_program_hooks)(Procedure before, Procedure after) = nullptr;
    bool (*in_heap)(FarPointer pointer) = nullptr;
    // The host address of a far pointer into the program's memory (nullptr
    // outside it): a driver reads a buffer the program hands it in ES:DI.
    void* (*from_far)(FarPointer pointer) = nullptr;
};

// The runtime joins once, as the program loads.
void Join(const Runtime& runtime);

// The calls the machine makes; each is the runtime's.
void Start(int argc, const char* const* argv, Procedure shutdown, Procedure last_resort);
void NoteHostVector(int signal_number, const struct sigaction& host);
void SaveVectors();
SettingCheck CheckHeapSetting();
[[noreturn]] void Halt(int exit_code);
int ExitCode();
void ConsoleLine(std::string_view line);
void AddChildProgramHooks(Procedure before, Procedure after);
bool InHeap(FarPointer pointer);
void* FromFar(FarPointer pointer);

}  // namespace program
