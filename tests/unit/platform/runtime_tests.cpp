// The runtime: the exit chain and Halt, the runtime error report on the
// console, the heap arena's first fit, merging, free totals and far
// pointers, command-line parameters, the clock's reading and pauses.
#include "platform/rtl/runtime.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/pc/bios.h"
#include "platform/rtl/crt.h"
#include "support/sanitizer_build.h"
#include "unit/support/settings_environment.h"

namespace {

// Thrown by ThrowingHalt in place of ending the process, so the stack unwinds out of Halt to
// EndCodeOf, which hands the code to the test.
struct HaltSeen {
    int code = 0;
};

// Shared log of the exit procedures and the halt hook, in the order they run. SetUp empties it, so
// each fixture test compares against its own entries.
std::vector<std::string> Events;

void ThrowingHalt(int code) {
    Events.push_back("halt " + std::to_string(code));
    throw HaltSeen{code};
}

// Runs an action that must end the program; gives the code it ended with.
template <typename Action>
int EndCodeOf(Action action) {
    try {
        action();
    } catch (const HaltSeen& seen) {
        return seen.code;
    }
    // Reached only when the action returned normally. The failure is a non-fatal one because a
    // fatal assertion needs a void function, and -1 matches none of the expected codes.
    ADD_FAILURE() << "the program did not end";
    return -1;
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Events.clear();
        runtime::SetExitProc(nullptr);
        runtime::SetShutdownProcedure(nullptr);
        runtime::SetHaltHook(ThrowingHalt);
    }
    void TearDown() override {
        // The procedures and the hook outlive a test, so they are taken out here; a hook left in
        // place would throw HaltSeen where nothing catches it.
        runtime::SetExitProc(nullptr);
        runtime::SetShutdownProcedure(nullptr);
        runtime::SetHaltHook(nullptr);
    }
};

// ---- Exit chain ----------------------------------------------------------------------

runtime::ExitProcedure SavedByFirst = nullptr;
runtime::ExitProcedure SavedBySecond = nullptr;

// Puts back the procedure it replaced, as a chained exit procedure must, so that the runtime finds
// the next one when this one returns.
void FirstExit() {
    Events.push_back("first sees " + std::to_string(runtime::ExitCode()));
    runtime::SetExitProc(SavedByFirst);
}

void SecondExit() {
    Events.push_back("second");
    runtime::SetExitProc(SavedBySecond);
}

// Restores its predecessor before halting: the nested Halt carries on from whatever ExitProc holds
// at that moment, which is then FirstExit.
void HaltingSecondExit() {
    Events.push_back("second halts");
    runtime::SetExitProc(SavedBySecond);
    runtime::Halt(7);
}

// Each procedure's predecessor is read before the procedure itself goes in. With the order swapped
// it would save its own address and reinstall itself for ever. After SetUp the chain is second,
// FirstExit, null.
void InstallChain(runtime::ExitProcedure second) {
    SavedByFirst = runtime::ExitProc();
    runtime::SetExitProc(FirstExit);
    SavedBySecond = runtime::ExitProc();
    runtime::SetExitProc(second);
}

void Shutdown() { Events.push_back("shutdown"); }

TEST_F(RuntimeTest, HaltRunsTheChainLastInstalledFirstThenShutsDown) {
    runtime::SetShutdownProcedure(Shutdown);
    InstallChain(SecondExit);
    EXPECT_EQ(EndCodeOf([] { runtime::Halt(3); }), 3);
    // SecondExit restores FirstExit, which sees code 3 and restores null; with the chain empty the
    // shutdown procedure runs, and the halt hook comes last.
    EXPECT_EQ(Events, (std::vector<std::string>{"second", "first sees 3", "shutdown", "halt 3"}));
    EXPECT_EQ(runtime::ExitProc(), nullptr);
}

TEST_F(RuntimeTest, HaltInsideAnExitProcedureGoesOnWithTheChainAndItsCode) {
    InstallChain(HaltingSecondExit);
    // The inner Halt(7) replaces the 3, so both FirstExit and the hook see 7. "second halts" is
    // logged once, which shows that the chain is not started over.
    EXPECT_EQ(EndCodeOf([] { runtime::Halt(3); }), 7);
    EXPECT_EQ(Events, (std::vector<std::string>{"second halts", "first sees 7", "halt 7"}));
}

std::string ScreenRowText(int row, int length) {
    const std::uint8_t* memory = bios::ActiveVideoMemory();
    std::string text;
    for (int column = 0; column < length; ++column) {
        // A text cell is two bytes with the character first, and a row has 80 cells, so row 1
        // starts at byte 160. Rows count from 0 here, while crt::WhereY counts from 1.
        text.push_back(static_cast<char>(memory[(row * 80 + column) * 2]));
    }
    return text;
}

// Leaves ExitProc alone, yet the test expects it to run once: the runtime has to take a procedure
// off the chain before calling it.
void ClearingExit() {
    Events.push_back("exit");
    crt::ClrScr();
}

TEST_F(RuntimeTest, RunErrorReportsOnTheConsoleAfterTheChain) {
    crt::TextMode(crt::CO80);
    crt::Write("left before the end");
    runtime::SetExitProc(ClearingExit);
    runtime::SetShutdownProcedure(Shutdown);
    EXPECT_EQ(EndCodeOf([] { runtime::RunError(100, "0000:01A2"); }), 100);
    EXPECT_EQ(Events, (std::vector<std::string>{"exit", "shutdown", "halt 100"}));
    // ClearingExit wipes the screen, so the report can stand in the top row only if it is written
    // after the chain. The text is 31 characters long; the 32nd cell checks that a blank follows
    // it.
    EXPECT_EQ(ScreenRowText(0, 32), "Runtime error 100 at 0000:01A2. ");
    EXPECT_EQ(crt::WhereY(), 2);
}

// ---- Heap arena ---------------------------------------------------------------------------

class HeapTest : public RuntimeTest {
protected:
    static constexpr std::size_t kArenaBytes = 1024;
    // The base SetUp comes first so that the halt hook is in place before any heap call can end
    // the program.
    void SetUp() override {
        RuntimeTest::SetUp();
        runtime::ResetHeap(kArenaBytes);
    }
    void TearDown() override {
        // Replaces the small arena, with whatever blocks a test left in it, before the next test
        // runs.
        runtime::ResetHeap(512 * 1024);
        RuntimeTest::TearDown();
    }
};

TEST_F(HeapTest, BlocksComeInGranulesOfEightAndMayStartOffAParagraph) {
    void* first = runtime::GetMem(3);
    void* second = runtime::GetMem(8);
    EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 8);
    const runtime::FarPointer first_far = runtime::ToFar(first);
    const runtime::FarPointer second_far = runtime::ToFar(second);
    EXPECT_EQ(first_far.offset, 0);
    EXPECT_EQ(second_far.offset, 8);  // not on a 16-byte boundary
    EXPECT_EQ(second_far.segment, first_far.segment);
    // The 3 bytes asked for take a whole granule of 8 and the second block another, so 16 of the
    // 1024 bytes are gone.
    EXPECT_EQ(runtime::MemAvail(), static_cast<std::int32_t>(kArenaBytes - 16));
}

TEST_F(HeapTest, FarPointersKeepOffsetsBelowSixteenAndLeadBack) {
    auto* base = static_cast<std::uint8_t*>(runtime::GetMem(256));
    // 7 shares no factor with 16, so the steps pass through every offset within a paragraph. Delta
    // 21, for instance, lies one segment up at offset 5.
    for (int delta = 0; delta < 256; delta += 7) {
        const runtime::FarPointer far = runtime::ToFar(base + delta);
        EXPECT_LT(far.offset, 16);
        EXPECT_EQ(runtime::FromFar(far), base + delta);
    }
    const runtime::FarPointer next_paragraph{static_cast<std::uint16_t>(runtime::ToFar(base).segment + 1), 0};
    EXPECT_EQ(runtime::FromFar(next_paragraph), base + 16);
    int outside = 0;
    // A stack variable belongs to neither the heap nor the data segment, so it has no far address
    // and gets segment 0.
    EXPECT_EQ(runtime::ToFar(&outside).segment, 0);
    EXPECT_EQ(runtime::FromFar(runtime::FarPointer{0, 0}), nullptr);
    EXPECT_EQ(runtime::FromFar(runtime::FarPointer{0xF000, 0}), nullptr);
}

// A variable in the data segment has a far address a driver can be given
// and that leads back to it; it is no heap block.
TEST_F(HeapTest, DataSegmentBytesHaveFarAddressesOutsideTheHeap) {
    auto* first = static_cast<std::uint8_t*>(runtime::TakeDataSegmentBytes(3));
    auto* second = static_cast<std::uint8_t*>(runtime::TakeDataSegmentBytes(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 4);  // word aligned
    // The OR is zero only if all three bytes are, so the bytes are handed out cleared.
    EXPECT_EQ(first[0] | first[1] | first[2], 0);
    const runtime::FarPointer far = runtime::ToFar(second);
    EXPECT_EQ(far.segment, runtime::kDataSegment);
    EXPECT_EQ(runtime::FromFar(far), second);
    EXPECT_FALSE(runtime::InHeap(far));
    EXPECT_TRUE(runtime::InHeap(runtime::ToFar(runtime::GetMem(8))));
    // Some of the segment is already taken, so a request for its full size cannot fit. It gives
    // null instead of ending the program as GetMem does.
    EXPECT_EQ(runtime::TakeDataSegmentBytes(runtime::kDataSegmentBytes), nullptr);
}

TEST_F(HeapTest, FirstFitTakesTheLowestHoleThatIsLargeEnough) {
    void* a = runtime::GetMem(32);
    // The 8-byte blocks keep the holes apart. Freeing a and c leaves 32 bytes at 0 and 16 bytes at
    // 40; without the spacers they would merge with each other and the tail.
    runtime::GetMem(8);
    void* c = runtime::GetMem(16);
    runtime::GetMem(8);
    runtime::FreeMem(a, 32);
    runtime::FreeMem(c, 16);
    EXPECT_EQ(runtime::GetMem(16), a);  // not the exact-size hole at c
    EXPECT_EQ(runtime::GetMem(16), static_cast<char*>(a) + 16);
    EXPECT_EQ(runtime::GetMem(16), c);
}

TEST_F(HeapTest, FreeBlocksMergeWithBothNeighbours) {
    void* a = runtime::GetMem(100);
    void* b = runtime::GetMem(100);
    void* c = runtime::GetMem(100);
    runtime::FreeMem(a, 100);
    runtime::FreeMem(c, 100);
    // 100 rounds up to 104, so three blocks leave a tail of 712. Freeing c makes it 816, or 1024 -
    // 208, while the hole at a stays apart and counts only in MemAvail, 920.
    EXPECT_EQ(runtime::MaxAvail(), static_cast<std::int32_t>(kArenaBytes - 208));  // c joined the tail
    EXPECT_EQ(runtime::MemAvail(), static_cast<std::int32_t>(kArenaBytes - 104));
    // b lies between the two free areas, so joining only one neighbour would leave MaxAvail below
    // the full 1024.
    runtime::FreeMem(b, 100);
    EXPECT_EQ(runtime::MaxAvail(), static_cast<std::int32_t>(kArenaBytes));
    EXPECT_EQ(runtime::GetMem(kArenaBytes), a);
}

TEST_F(HeapTest, ExhaustionEndsWithRuntimeError203) {
    runtime::GetMem(kArenaBytes - 8);
    EXPECT_EQ(runtime::MaxAvail(), 8);
    // One granule of 8 is left and 9 bytes need two.
    EXPECT_EQ(EndCodeOf([] { runtime::GetMem(9); }), runtime::HeapOverflow);
}

// A heap the host will not map is an empty one: the first block asked of it
// ends the program as an exhausted heap does.
TEST_F(HeapTest, AnArenaTheHostWillNotMapEndsTheFirstGetMemWithRuntimeError203) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs address space a limit would take away";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit tight = saved;
    // The first field of statm is the process's address space in pages. The limit leaves 64 KB
    // above that, too little for the 900 KB arena asked for next.
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    runtime::ResetHeap(900 * 1024);
    // Lifted before the checks, since the test framework and the ResetHeap in TearDown need
    // address space again.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(runtime::MaxAvail(), 0);
    EXPECT_EQ(EndCodeOf([] { runtime::GetMem(16); }), runtime::HeapOverflow);
}

// HATCH_HEAP: bytes, K or M, held to the largest heap; anything else is no
// size, and a setting the machine does not start with.
TEST(HeapSettingTest, SizesAndTextsThatAreNone) {
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"4096", 4096},          {"64K", 65536},         {"64k", 65536},      {"1M", 983040},
        {"960K", 983040},        {"99999999999999999999", 983040},             {"0", 0},
        {"512KB", std::nullopt}, {"K", std::nullopt},   {" 64K", std::nullopt}, {"64 K", std::nullopt},
        {"-1", std::nullopt},    {"lots", std::nullopt},
    };
    for (const auto& [text, size] : cases) EXPECT_EQ(runtime::ParseHeapSetting(text), size) << text;
    testsupport::SetSetting("HATCH_HEAP", "512KB");
    const SettingCheck check = runtime::CheckHeapSetting();
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->variable, "HATCH_HEAP");
    EXPECT_EQ(check->value, "512KB");
    testsupport::SetSetting("HATCH_HEAP", "");
    EXPECT_EQ(runtime::CheckHeapSetting(), std::nullopt);
    testsupport::ClearSetting("HATCH_HEAP");
    EXPECT_EQ(runtime::CheckHeapSetting(), std::nullopt);
}

// The host's memory running out for operator new: the first time the door
// ends as for an exhausted heap, through the exit chain; should that end run
// out again, it ends at once, with the report and the code but without a
// byte more of memory.
TEST_F(RuntimeTest, TheHostsMemoryRunningOutEndsWithRuntimeError203AtNew) {
    runtime::TakeOverAllocationFailures();
    const std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    // Calling the handler directly stands in for a failing new, so no memory has to be used up.
    // This first call goes through the exit chain to the hook, which throws.
    EXPECT_EQ(EndCodeOf(handler), runtime::HeapOverflow);
    // The death test runs in a child process that inherits the state left by the first call. The
    // hook is still set there, so a real exit with the code shows that the second end goes past
    // it.
    EXPECT_EXIT(handler(), ::testing::ExitedWithCode(runtime::HeapOverflow), "Runtime error 203 at New\\.");
    // Without a handler a failing new throws std::bad_alloc again in later tests.
    std::set_new_handler(nullptr);
}

TEST_F(HeapTest, GivingABlockBackTwiceIsAnInvalidPointer) {
    void* a = runtime::GetMem(16);
    runtime::FreeMem(a, 16);
    EXPECT_EQ(EndCodeOf([a] { runtime::FreeMem(a, 16); }), runtime::InvalidPointer);
}

// ---- Command line ----------------------------------------------------------------------------

TEST_F(RuntimeTest, ParametersCountFromOneAndOutOfRangeIsEmpty) {
    const char* const argv[] = {"gifspect", "C:\\GIFS\\;D:\\", "A.GIF"};
    runtime::SetParameters(3, argv);
    // The program's name in argv[0] is not counted, so three entries make two parameters and index
    // 3 is the first one past the end.
    EXPECT_EQ(runtime::ParamCount(), 2);
    EXPECT_EQ(runtime::ParamStr(0), "gifspect");
    EXPECT_EQ(runtime::ParamStr(1), "C:\\GIFS\\;D:\\");
    EXPECT_EQ(runtime::ParamStr(2), "A.GIF");
    EXPECT_EQ(runtime::ParamStr(3), "");
    EXPECT_EQ(runtime::ParamStr(-1), "");
}

// ---- Clock -----------------------------------------------------------------------------------

TEST(ClockTest, GetTimeFollowsHatchClockAndOtherwiseTheHost) {
    testsupport::SetSetting("HATCH_CLOCK", "03:00:00");
    const runtime::Time set = runtime::GetTime();
    EXPECT_EQ(set.hour, 3);
    EXPECT_LT(set.minute, 10);  // the test program has not run for minutes

    testsupport::SetSetting("HATCH_CLOCK", "not a time");
    const runtime::Time host = runtime::GetTime();
    testsupport::ClearSetting("HATCH_CLOCK");
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int host_seconds = (host.hour * 60 + host.minute) * 60 + host.second;
    const int local_seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    const int difference = std::abs(local_seconds - host_seconds);
    EXPECT_TRUE(difference <= 2 || difference >= 24 * 3600 - 2) << difference;  // midnight may fall between
    EXPECT_LT(host.hundredths, 100);
}

// The pause sleeps, with the door's tightest timer slack, to just short of
// its deadline and waits out the rest on the clock; it must never end
// before the deadline, short or long.
TEST(DelayTest, PausesAtLeastTheRealTimeAskedWithTheDoorsTimerSlack) {
    ASSERT_EQ(prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL), 0);
    for (const std::uint32_t pause_ms : {1U, 20U, 30U}) {
        const std::int64_t before_ns = host_clock::Monotonic_ns();
        runtime::Delay(pause_ms);
        const std::int64_t elapsed_ns = host_clock::Monotonic_ns() - before_ns;
        EXPECT_GE(elapsed_ns, static_cast<std::int64_t>(pause_ms) * host_clock::kNanosecondsPerMillisecond) << pause_ms;
    }
    prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
}


// The pause's margin follows the host's late wake-ups: up at once, down
// slowly, never past its bounds.
TEST(DelayTest, WakeUpMarginRisesAtOnceFallsSlowlyAndStaysInBounds) {
    constexpr std::int64_t us = 1000;
    struct Case {
        std::int64_t margin_ns, late_ns, expected_ns;
    };
    for (const Case& c : {Case{100 * us, 150 * us, 170 * us},   // a late one raises it over itself
                          Case{160 * us, 50 * us, 150 * us},    // an early one takes a sixteenth off
                          Case{20 * us, 0, 20 * us},            // never under the least
                          Case{100 * us, 5'000'000 * us, 500 * us}}) {  // a host that stood still
        EXPECT_EQ(runtime::NextWakeUpMargin_ns(c.margin_ns, c.late_ns), c.expected_ns) << c.margin_ns << " " << c.late_ns;
    }
    std::int64_t margin_ns = runtime::kMostWakeUpMargin_ns;
    for (int sleep = 0; sleep < 50; ++sleep) margin_ns = runtime::NextWakeUpMargin_ns(margin_ns, 10 * us);
    EXPECT_EQ(margin_ns, 10 * us + runtime::kWakeUpMarginSpare_ns);
}

}  // namespace
