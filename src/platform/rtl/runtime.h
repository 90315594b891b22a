// The language runtime the door was written against: the exit chain and Halt,
// the runtime error report, the heap arena and the data segment, command-line
// parameters, millisecond pauses and the clock's reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_clock.h"
#include "platform/pc/machine.h"
#include "platform/setting_problem.h"

namespace runtime {

// ---- Exit chain -------------------------------------------------------------
// A unit that holds a resource saves ExitProc(), installs its own procedure
// with SetExitProc, and its procedure puts the saved one back when it runs, so
// the procedures run last-installed first.
using ExitProcedure = void (*)();
ExitProcedure ExitProc();
void SetExitProc(ExitProcedure procedure);

// The exit code Halt was given; exit procedures may read it.
int ExitCode();

// Ends the program: runs the exit chain, then the machine's own shutdown
// (terminal restored, host lines closed), then exits with the code.
[[noreturn]] void Halt(int code);

// The runtime's own error numbers. A file call that fails reports its DOS
// error (dos::Error) under the same number.
enum RuntimeError : int {
    ReadPastEnd = 100,
    HeapOverflow = 203,
    InvalidPointer = 204,
};

// Runs the exit chain, then writes "Runtime error N at PLACE." on the local
// console (after the door has reset the screen, so it stays in view), then
// exits with code N.
[[noreturn]] void RunError(int code, std::string_view place);

// Tests replace the process exit with their own hook (which throws). It is
// called after the exit chain has run and, for RunError, after the report.
using HaltHook = void (*)(int code);
void SetHaltHook(HaltHook hook);

// Called by the machine once at start so Halt can restore the host.
using ShutdownProcedure = void (*)();
void SetShutdownProcedure(ShutdownProcedure procedure);
// What puts the host back when the orderly end cannot run (no memory left
// for it): the crash handler's steps.
void SetLastResortProcedure(ShutdownProcedure procedure);

// ---- Command line -----------------------------------------------------------
void SetParameters(int argc, const char* const* argv);
int ParamCount();
std::string ParamStr(int index);  // 0 is the program, 1..ParamCount() the parameters

// ---- Time ----------------------------------------------------------------------
// Busy-free pause of real milliseconds; the machine keeps serving its devices.
void Delay(std::uint32_t pause_ms);
// How far short of its end the pause sleeps: the host's lateness as its
// sleeps have shown it. A late wake-up raises the margin at once to a little
// over it; each sleep after lowers it by a sixteenth, so it follows nearly
// the latest of the recent wake-ups, within bounds: a host that stood still
// (a suspended machine) costs no long wait on the clock afterwards.
constexpr std::int64_t kFirstWakeUpMargin_ns = 100 * 1000;
constexpr std::int64_t kWakeUpMarginSpare_ns = 20 * 1000;
constexpr std::int64_t kLeastWakeUpMargin_ns = 20 * 1000;
constexpr std::int64_t kMostWakeUpMargin_ns = 500 * 1000;
std::int64_t NextWakeUpMargin_ns(std::int64_t margin_ns, std::int64_t late_ns);

// The PC's clock (platform/host/host_clock.h): the host's time of day, or the one
// HATCH_CLOCK sets.
using Time = host_clock::Time;
using DateTime = host_clock::DateTime;
// Time of day, read at a safe point.
Time GetTime();
// Date and time of day, read without a safe point: a record of what happened
// must never make anything happen.
DateTime GetDateTime();
// The program's idle hint: what it decides by the clock stays as it is until
// the clock reads `time` (a moment to come), or, without a time, for as long
// as nothing happens. The machine may then sleep longer while it waits
// (machine::HintIdleUntil); anything that happens ends the hint.
void HintIdleUntil(const Time& time);
void HintIdleIndefinitely();

// ---- Heap arena ------------------------------------------------------------------
// A fixed-size arena (HATCH_HEAP bytes, a default large enough for the door).
// Blocks are handed out in 8-byte granules, so a block may start off a 16-byte
// boundary, as on the real heap.
using FarPointer = machine::FarPointer;  // the CPU's

// Takes a block; an exhausted heap ends the program with runtime error 203.
void* GetMem(std::size_t size_bytes);
// Gives a block back (the size it was taken with).
void FreeMem(void* block, std::size_t size_bytes);
// Total of all free bytes, and the largest free block.
std::int32_t MemAvail();
std::int32_t MaxAvail();
// Segment:offset of an arena address (offset 0..15), or of the data
// segment's (segment kDataSegment), and back. An address elsewhere has no
// place in the emulated memory: it gives 0000:0000, and a far pointer
// outside both gives nullptr.
FarPointer ToFar(const void* address);
void* FromFar(FarPointer pointer);
// Whether a far pointer lies in the heap arena.
bool InHeap(FarPointer pointer);

// ---- Data segment ----------------------------------------------------------------
// The program's own variables whose far address it hands out (a driver
// keeps it) live in emulated memory too: a small data segment below the
// heap. Each call takes the next size_bytes, word aligned and zeroed; the
// bytes are never given back. nullptr when the segment is full.
inline constexpr std::uint16_t kDataSegment = 0x0800;
inline constexpr std::size_t kDataSegmentBytes = 1024;
void* TakeDataSegmentBytes(std::size_t size_bytes);
// Test support: throws the arena away and makes a new one of that size.
void ResetHeap(std::size_t size_bytes);

// HATCH_HEAP: a number of bytes, or with K or M; a size past the largest
// heap (960 KiB) is that largest. Empty when the text is no size.
std::optional<std::size_t> ParseHeapSetting(std::string_view text);
// A HATCH_HEAP that is no size is a setting the machine does not start with.
SettingCheck CheckHeapSetting();

// ---- The host's memory --------------------------------------------------------------
// The host running out of memory for the program itself (operator new finds
// none) ends it as an exhausted heap does: "Runtime error 203 at New.", the
// exit chain, the log's end line, exit code 203. Called once at power-on.
void TakeOverAllocationFailures();

}  // namespace runtime
