// The runtime's entry points, kept for the machine's parts.
#include "platform/pc/program.h"

#include <cstdlib>

namespace program {
namespace {

// Constant-initialised: ready before the runtime's start-up code joins.
constinit Runtime g_runtime{};

}  // namespace

void Join(const Runtime& runtime) { g_runtime = runtime; }

void Start(int argc, const char* const* argv, Procedure shutdown, Procedure last_resort) {
    g_runtime.start(argc, argv, shutdown, last_resort);
}
void NoteHostVector(int signal_number, const struct sigaction& host) {
    g_runtime.note_host_vector(signal_number, host);
}
void SaveVectors() { g_runtime.save_vectors(); }
SettingCheck CheckHeapSetting() { return g_runtime.check_heap(); }
void Halt(int exit_code) {
    g_runtime.halt(exit_code);
    std::abort();  // the runtime's Halt does not come back
}
int ExitCode() { return g_runtime.exit_code(); }
void ConsoleLine(std::string_view line) { g_runtime.console_line(line); }
void AddChildProgramHooks(Procedure before, Procedure after) { g_runtime.add_child_program_hooks(before, after); }
bool InHeap(FarPointer pointer) { return g_runtime.in_heap(pointer); }
void* FromFar(FarPointer pointer) { return g_runtime.from_far(pointer); }

}  // namespace program
