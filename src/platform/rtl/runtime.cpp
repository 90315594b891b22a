// The language runtime on the host: the exit chain and Halt, the runtime
// error report, the heap arena (first fit over 8-byte granules, placed at a
// paragraph-aligned base so far pointers come out as on a real heap), the
// small data segment for variables with a far address, command-line
// parameters, pauses spent at the machine's idle point, and the clock's
// reading at a safe point.
#include "platform/rtl/runtime.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"
#include "platform/host/settings.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"

namespace runtime {
namespace {

// ---- Exit chain -----------------------------------------------------------------

struct ExitState {
    ExitProcedure exit_procedure = nullptr;
    int exit_code = 0;
    HaltHook halt_hook = nullptr;
    ShutdownProcedure shutdown = nullptr;
    ShutdownProcedure last_resort = nullptr;
};

ExitState& Exit() {
    static ExitState state;
    return state;
}

// Each procedure is taken off before it runs, so one that halts again (or
// fails) never runs twice; it puts back the one it saved, which runs next.
void RunExitChain() {
    ExitState& state = Exit();
    while (state.exit_procedure != nullptr) {
        const ExitProcedure procedure = state.exit_procedure;
        state.exit_procedure = nullptr;
        procedure();
    }
}

[[noreturn]] void EndProcess(int code) {
    ExitState& state = Exit();
    if (state.shutdown != nullptr) state.shutdown();
    if (state.halt_hook != nullptr) {
        state.halt_hook(code);
        // A hook that returns has not ended anything; the program must not
        // run on past its end.
    }
    std::fflush(nullptr);
    std::exit(code);
}

// ---- Heap arena -------------------------------------------------------------------

constexpr std::size_t kGranuleBytes = 8;
constexpr std::size_t kDefaultHeapBytes = 512 * 1024;
// The arena sits at this linear address of the emulated memory, above the
// program's image, and must stay below 1 MiB so every segment fits 16 bits.
constexpr std::uint32_t kArenaLinearBase = 0x10000;
constexpr std::size_t kMaxHeapBytes = 0x100000 - kArenaLinearBase;

struct FreeRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Arena {
    bool made = false;  // an arena the host would not map is made, and empty
    std::uint8_t* base = nullptr;
    std::size_t size_bytes = 0;
    std::size_t mapped_bytes = 0;
    std::vector<FreeRange> free_ranges;  // in address order, never touching
};

Arena& Heap() {
    static Arena arena;
    return arena;
}

std::size_t RoundToGranule(std::size_t size_bytes) {
    return (size_bytes + kGranuleBytes - 1) / kGranuleBytes * kGranuleBytes;
}

std::size_t ConfiguredHeapBytes() {
    const char* text = settings::Value("HATCH_HEAP");
    if (text == nullptr || *text == '\0') return kDefaultHeapBytes;
    return ParseHeapSetting(text).value_or(kDefaultHeapBytes);
}

// An arena the host will not map (its address space is used up) is an empty
// one: the first block asked of it ends the program with runtime error 203,
// as any heap too small for the door does.
void CreateArena(std::size_t size_bytes) {
    Arena& arena = Heap();
    if (arena.base != nullptr) munmap(arena.base, arena.mapped_bytes);
    arena = Arena{};
    arena.made = true;
    const std::size_t usable_bytes = std::min(size_bytes, kMaxHeapBytes) / kGranuleBytes * kGranuleBytes;
    // The base is paragraph aligned, so arena offset and linear address agree
    // in their low four bits.
    const std::size_t allocation_bytes = std::max<std::size_t>(16, (usable_bytes + 15) / 16 * 16);
    // Mapped rather than allocated: the pages come zeroed and page aligned,
    // and only those the door really uses cost resident memory.
    void* mapping = mmap(nullptr, allocation_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    arena.base = static_cast<std::uint8_t*>(mapping);
    arena.size_bytes = usable_bytes;
    arena.mapped_bytes = allocation_bytes;
    if (arena.size_bytes > 0) arena.free_ranges.push_back(FreeRange{0, arena.size_bytes});
}

// The data segment: below the arena, above nothing the door addresses.
constexpr std::uint32_t kDataLinearBase = static_cast<std::uint32_t>(kDataSegment) << 4;
static_assert(kDataLinearBase + kDataSegmentBytes <= kArenaLinearBase, "the data segment lies below the heap");

struct DataSegmentState {
    std::array<std::uint8_t, kDataSegmentBytes> bytes{};
    std::size_t used_bytes = 0;
};

DataSegmentState& DataSegment() {
    static DataSegmentState data;
    return data;
}

Arena& ReadyHeap() {
    Arena& arena = Heap();
    if (!arena.made) CreateArena(ConfiguredHeapBytes());
    return arena;
}

bool InArena(const Arena& arena, const void* address) {
    const auto* byte = static_cast<const std::uint8_t*>(address);
    return arena.base != nullptr && byte >= arena.base && byte < arena.base + arena.size_bytes;
}

// Puts a range back, merged with the free neighbours it touches. False when
// it overlaps a range that is already free (given back twice).
bool ReleaseRange(Arena& arena, FreeRange range) {
    auto& ranges = arena.free_ranges;
    auto next = std::lower_bound(ranges.begin(), ranges.end(), range.offset,
                                 [](const FreeRange& free, std::size_t offset) { return free.offset < offset; });
    if (next != ranges.end() && next->offset < range.offset + range.size) return false;
    if (next != ranges.begin()) {
        const auto previous = std::prev(next);
        if (previous->offset + previous->size > range.offset) return false;
        if (previous->offset + previous->size == range.offset) {
            previous->size += range.size;
            if (next != ranges.end() && previous->offset + previous->size == next->offset) {
                previous->size += next->size;
                ranges.erase(next);
            }
            return true;
        }
    }
    if (next != ranges.end() && range.offset + range.size == next->offset) {
        next->offset = range.offset;
        next->size += range.size;
        return true;
    }
    ranges.insert(next, range);
    return true;
}

// ---- Command line -------------------------------------------------------------------

std::vector<std::string>& Parameters() {
    static std::vector<std::string> parameters;
    return parameters;
}

}  // namespace

// ---- Exit chain -------------------------------------------------------------------------

ExitProcedure ExitProc() { return Exit().exit_procedure; }
void SetExitProc(ExitProcedure procedure) { Exit().exit_procedure = procedure; }
int ExitCode() { return Exit().exit_code; }
void SetHaltHook(HaltHook hook) { Exit().halt_hook = hook; }
void SetShutdownProcedure(ShutdownProcedure procedure) { Exit().shutdown = procedure; }
void SetLastResortProcedure(ShutdownProcedure procedure) { Exit().last_resort = procedure; }

// A Halt from inside an exit procedure takes over the chain where it stands,
// with its own code; the outer Halt never gets control back.
void Halt(int code) {
    Exit().exit_code = code;
    RunExitChain();
    EndProcess(Exit().exit_code);
}

// The report comes after the chain, which has put the screen back, so it
// stays in view once the program has gone.
void RunError(int code, std::string_view place) {
    Exit().exit_code = code;
    door_log::SetEndReason("runtime error " + std::to_string(code) + " at " + std::string(place));
    RunExitChain();
    std::string report = "Runtime error " + std::to_string(code) + " at ";
    report.append(place);
    report += '.';
    crt::WriteLn(report);
    EndProcess(code);
}

// ---- Command line -------------------------------------------------------------------------

void SetParameters(int argc, const char* const* argv) {
    auto& parameters = Parameters();
    parameters.clear();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) parameters.emplace_back(argv[i]);
    host_stderr::SetProgramPath(parameters.empty() ? std::string() : parameters.front());
}

int ParamCount() {
    const auto count = static_cast<int>(Parameters().size());
    return count > 0 ? count - 1 : 0;
}

std::string ParamStr(int index) {
    const auto& parameters = Parameters();
    if (index < 0 || static_cast<std::size_t>(index) >= parameters.size()) return {};
    return parameters[static_cast<std::size_t>(index)];
}

// ---- Time ------------------------------------------------------------------------------------

// The pause is real time, to a few microseconds: a sleep of the machine, so
// the serial lines and the console keep being served; a byte arriving wakes
// it to be taken in, and the sleep goes on for the rest. The host ends a
// sleep late: a poll by up to a thousandth of its length (the poll's own
// slack, whatever the process's timer slack), then by the time a halted CPU
// takes to come back, which depends on the host: tens of microseconds on a
// bare machine, over a hundred and varying in a virtual one. So the pause
// sleeps to that much short of its end, learning the host's lateness from
// its own sleeps, and waits out the rest on the clock, which reads without a
// system call. A signal still ends it there at once, at the safe points
// between the readings; a byte arriving in those last microseconds is taken
// in by the door's next look at the host.
namespace {
std::int64_t wake_up_margin_ns = kFirstWakeUpMargin_ns;
}  // namespace

std::int64_t NextWakeUpMargin_ns(std::int64_t margin_ns, std::int64_t late_ns) {
    const std::int64_t learnt = std::max(late_ns + kWakeUpMarginSpare_ns, margin_ns - margin_ns / 16);
    return std::clamp(learnt, kLeastWakeUpMargin_ns, kMostWakeUpMargin_ns);
}

void Delay(std::uint32_t pause_ms) {
    const std::int64_t deadline_ns =
        host_clock::Monotonic_ns() + static_cast<std::int64_t>(pause_ms) * host_clock::kNanosecondsPerMillisecond;
    machine::SafePoint();
    for (std::int64_t now_ns = host_clock::Monotonic_ns(); now_ns < deadline_ns; now_ns = host_clock::Monotonic_ns()) {
        const std::int64_t poll_slack_ns = (deadline_ns - now_ns) / 1000;
        const std::int64_t wake_ns = deadline_ns - poll_slack_ns - wake_up_margin_ns;
        if (now_ns < wake_ns) {
            const std::int64_t sleep_slack_ns = (wake_ns - now_ns) / 1000;
            machine::WaitUntil(wake_ns);
            // A sleep that a byte or a signal ended early says nothing of
            // the host's lateness.
            const std::int64_t late_ns = host_clock::Monotonic_ns() - wake_ns - sleep_slack_ns;
            if (late_ns >= 0) wake_up_margin_ns = NextWakeUpMargin_ns(wake_up_margin_ns, late_ns);
        } else {
            machine::SafePoint();
        }
    }
}

Time GetTime() {
    machine::SafePoint();
    return host_clock::PcTime();
}

DateTime GetDateTime() { return host_clock::PcDateTime(); }

// The clock's time to the host's: a set clock runs faster, a held one never
// gets there.
void HintIdleUntil(const Time& time) { machine::HintIdleUntil(host_clock::MonotonicWhenPcClockReads(time)); }

void HintIdleIndefinitely() { machine::HintIdleUntil(host_clock::kNever); }

// ---- Heap arena --------------------------------------------------------------------------------

void* GetMem(std::size_t size_bytes) {
    Arena& arena = ReadyHeap();
    const std::size_t granted = RoundToGranule(size_bytes);
    if (granted == 0 && arena.base != nullptr) return arena.base;
    for (auto range = arena.free_ranges.begin(); range != arena.free_ranges.end(); ++range) {
        if (range->size < granted) continue;
        std::uint8_t* block = arena.base + range->offset;
        range->offset += granted;
        range->size -= granted;
        if (range->size == 0) arena.free_ranges.erase(range);
        return block;
    }
    RunError(HeapOverflow, "GetMem");
}

void FreeMem(void* block, std::size_t size_bytes) {
    if (block == nullptr || size_bytes == 0) return;
    Arena& arena = ReadyHeap();
    const std::size_t granted = RoundToGranule(size_bytes);
    const auto* byte = static_cast<const std::uint8_t*>(block);
    const bool inside = InArena(arena, block) && static_cast<std::size_t>(byte - arena.base) % kGranuleBytes == 0 &&
                        static_cast<std::size_t>(byte - arena.base) + granted <= arena.size_bytes;
    if (!inside || !ReleaseRange(arena, FreeRange{static_cast<std::size_t>(byte - arena.base), granted})) {
        RunError(InvalidPointer, "FreeMem");
    }
}

std::int32_t MemAvail() {
    std::size_t total = 0;
    for (const FreeRange& range : ReadyHeap().free_ranges) total += range.size;
    return static_cast<std::int32_t>(total);
}

std::int32_t MaxAvail() {
    std::size_t largest = 0;
    for (const FreeRange& range : ReadyHeap().free_ranges) largest = std::max(largest, range.size);
    return static_cast<std::int32_t>(largest);
}

// The data segment is looked at before the heap, here and in FromFar: the
// FOSSIL's block buffer lives there, and every block to the caller passes
// through both.
FarPointer ToFar(const void* address) {
    const std::uint8_t* data = DataSegment().bytes.data();
    const auto* byte = static_cast<const std::uint8_t*>(address);
    if (byte >= data && byte < data + kDataSegmentBytes) {
        return FarPointer{kDataSegment, static_cast<std::uint16_t>(byte - data)};
    }
    const Arena& arena = ReadyHeap();
    if (!InArena(arena, address)) return FarPointer{};
    const auto linear = static_cast<std::uint32_t>(kArenaLinearBase + (static_cast<const std::uint8_t*>(address) - arena.base));
    return FarPointer{static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0x0F)};
}

void* FromFar(FarPointer pointer) {
    const std::uint32_t linear = (static_cast<std::uint32_t>(pointer.segment) << 4) + pointer.offset;
    if (linear >= kDataLinearBase && linear - kDataLinearBase < kDataSegmentBytes) {
        return DataSegment().bytes.data() + (linear - kDataLinearBase);
    }
    const Arena& arena = ReadyHeap();
    if (linear < kArenaLinearBase || linear - kArenaLinearBase >= arena.size_bytes) return nullptr;
    return arena.base + (linear - kArenaLinearBase);
}

bool InHeap(FarPointer pointer) {
    const void* address = FromFar(pointer);
    return address != nullptr && InArena(ReadyHeap(), address);
}

void* TakeDataSegmentBytes(std::size_t size_bytes) {
    DataSegmentState& data = DataSegment();
    const std::size_t start = (data.used_bytes + 1) / 2 * 2;
    if (size_bytes > kDataSegmentBytes - std::min(start, kDataSegmentBytes)) return nullptr;
    data.used_bytes = start + size_bytes;
    return data.bytes.data() + start;
}

void ResetHeap(std::size_t size_bytes) { CreateArena(size_bytes); }

std::optional<std::size_t> ParseHeapSetting(std::string_view text) {
    std::size_t digits = 0;
    unsigned long long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Past the largest heap the number only has to stay there.
        value = std::min<unsigned long long>(value * 10 + static_cast<unsigned>(text[digits] - '0'), kMaxHeapBytes);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    std::string_view suffix = text.substr(digits);
    if (suffix == "K" || suffix == "k") value *= 1024;
    else if (suffix == "M" || suffix == "m") value *= 1024 * 1024;
    else if (!suffix.empty()) return std::nullopt;
    return static_cast<std::size_t>(std::min<unsigned long long>(value, kMaxHeapBytes));
}

SettingCheck CheckHeapSetting() {
    const char* text = settings::Value("HATCH_HEAP");
    if (text == nullptr || *text == '\0' || ParseHeapSetting(text)) return std::nullopt;
    return SettingProblem{"HATCH_HEAP", text, std::string(settings::Row("HATCH_HEAP").problem)};
}

// ---- The host's memory -------------------------------------------------------------

namespace {

// Given back when the host's memory runs out, so the orderly end that
// follows (the exit chain, the report, the log's end line) has room to run;
// a host that has not even this much to give at start ends the same way,
// with less. Mapped apart from the heap and never touched: in the heap its
// header would sit between the small blocks of the door's start-up and
// spread them over one more page of every door's memory.
constexpr std::size_t kEndingReserveBytes = 64 * 1024;
void* g_ending_reserve = nullptr;
bool g_ending_for_lack_of_memory = false;

void TakeEndingReserve() {
    if (g_ending_reserve != nullptr) return;
    void* mapping = mmap(nullptr, kEndingReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_ending_reserve = mapping == MAP_FAILED ? nullptr : mapping;
}

// The room given back is room the end can use: the heap then grows by what
// each block needs, not by the allowance it otherwise adds to every growth
// (128 KiB, more than the reserve gave back).
void GiveBackEndingReserve() {
    if (g_ending_reserve != nullptr) munmap(g_ending_reserve, kEndingReserveBytes);
    g_ending_reserve = nullptr;
    mallopt(M_TOP_PAD, 0);
}

// No room even for the orderly end (the host had not even the reserve to
// give): the report goes out without another byte of memory, the terminal
// is given back as after a crash, and the program ends with the code.
[[noreturn]] void EndWithoutMemory() {
    constexpr std::string_view kReport = "Runtime error 203 at New.\n";
    host_stderr::WriteHeldLines();
    if (host_stderr::ReachesSysop()) {
        const ssize_t ignored = write(STDERR_FILENO, kReport.data(), kReport.size());
        (void)ignored;
    }
    if (Exit().last_resort != nullptr) Exit().last_resort();
    std::_Exit(HeapOverflow);
}

// operator new found no memory. The first time, the door ends the way the
// runtime reports a lack of memory; should that end itself find none, it
// ends at once without any.
void EndForLackOfHostMemory() {
    if (g_ending_for_lack_of_memory) EndWithoutMemory();
    g_ending_for_lack_of_memory = true;
    GiveBackEndingReserve();
    RunError(HeapOverflow, "New");
}

}  // namespace

void TakeOverAllocationFailures() {
    g_ending_for_lack_of_memory = false;
    TakeEndingReserve();
    std::set_new_handler(EndForLackOfHostMemory);
}

// ---- Joining the machine -----------------------------------------------------------------------

namespace {

void StartProgram(int argc, const char* const* argv, ShutdownProcedure shutdown, ShutdownProcedure last_resort) {
    // Before anything is allocated: from here on, no memory ends the program
    // as the runtime reports it.
    TakeOverAllocationFailures();
    SetParameters(argc, argv);
    SetShutdownProcedure(shutdown);
    SetLastResortProcedure(last_resort);
}

void ConsoleLine(std::string_view line) { crt::WriteLn(line); }

// As the program loads, before any of its code runs: the machine's parts
// (the power switch, the serial ports, the voice driver) reach the runtime
// and DOS through program.h.
const bool g_joined_machine = [] {
    program::Join(program::Runtime{StartProgram, dos::NoteHostVector, dos::SaveVectors, CheckHeapSetting, Halt,
                                   ExitCode, ConsoleLine, dos::AddChildProgramHooks, InHeap, FromFar});
    return true;
}();

}  // namespace

}  // namespace runtime
