// The key watcher: keys handed back, the sysop keys' actions, the status
// refresh, the carrier watch, and the help and information screens (seen
// through the idle point, where the door waits for the sysop's key).
#include "core/key_watcher.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "comm/front_end.h"
#include "comm/uart.h"
#include "core/input.h"
#include "kit/door_state.h"
#include "platform/host/host_clock.h"
#include "platform/pc/machine.h"
#include "platform/pc/serial_ports.h"
#include "platform/rtl/runtime.h"
#include "sysop_fixture.h"
#include "unit/platform/scripted_line.h"

namespace {

constexpr std::uint8_t kAltF = 33, kAltH = 35, kAltI = 23, kAltA = 30, kAltD = 32;
constexpr std::uint8_t kUpArrow = 72, kDownArrow = 80, kLeftArrow = 75, kF1 = 59;

std::vector<std::string> PadRows(std::vector<std::string> rows) {
    for (std::string& row : rows) row.resize(80, ' ');
    return rows;
}

struct SysopKeyCase {
    const char* name;
    std::vector<bios::Key> keys;
    std::uint8_t returned;
    std::int16_t time_credit;
    bool filter_on;
};

class SysopKeyTest : public SysopConsoleTest, public ::testing::WithParamInterface<SysopKeyCase> {};

TEST_P(SysopKeyTest, HandsBackTheKeyAfterItsAction) {
    const SysopKeyCase& c = GetParam();
    Door.StatusLineEnabled = false;
    for (bios::Key key : c.keys) bios::PushKey(key);
    EXPECT_EQ(WaitForKey(), c.returned);
    EXPECT_EQ(Door.TimeCredit, c.time_credit);
    EXPECT_EQ(Door.FilterOn, c.filter_on);
    EXPECT_FALSE(bios::KeyWaiting());
    EXPECT_FALSE(Door.LastKeyFromCaller);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SysopKeyTest,
    ::testing::Values(SysopKeyCase{"AltF", {{0, kAltF}}, 33, 0, true},
                      SysopKeyCase{"F1", {{0, kF1}}, 59, 0, false},
                      SysopKeyCase{"LeftArrow", {{0, kLeftArrow}}, 75, 0, false},
                      SysopKeyCase{"AltA", {{0, kAltA}}, 30, 0, false},
                      SysopKeyCase{"Typed", {{'a', 30}}, 'a', 0, false},
                      SysopKeyCase{"UpArrowThrice", {{0, kUpArrow}, {0, kUpArrow}, {0, kUpArrow}, {'x', 45}}, 'x', 6,
                                   false},
                      SysopKeyCase{"DownArrow", {{0, kDownArrow}, {'x', 45}}, 'x', -2, false}),
    [](const ::testing::TestParamInfo<SysopKeyCase>& info) { return std::string(info.param.name); });

TEST_F(SysopConsoleTest, AltFTwiceTogglesTheFilterBack) {
    Door.StatusLineEnabled = false;
    PushExtended(kAltF);
    PushExtended(kAltF);
    EXPECT_EQ(WaitForKey(), 33);
    EXPECT_TRUE(Door.FilterOn);
    EXPECT_EQ(WaitForKey(), 33);
    EXPECT_FALSE(Door.FilterOn);
}

TEST_F(SysopConsoleTest, StatusLineDrawnOnTheFirstPassOnlyWhenEnabled) {
    Door.CallerFirstName = "JOHN";
    Door.StatusLineEnabled = false;
    PushTyped("a");
    WaitForKey();
    EXPECT_EQ(RowText(25, 1, 4), "    ");
    Door.StatusLineEnabled = true;
    PushTyped("b");
    EXPECT_EQ(WaitForKey(), 'b');
    EXPECT_EQ(RowText(25, 1, 4), "JOHN");
}

TEST_F(SysopConsoleTest, UpArrowCreditShowsAtTheNextRefresh) {
    PushExtended(kUpArrow);
    PushExtended(kUpArrow);
    PushExtended(kUpArrow);
    PushTyped("x");
    EXPECT_EQ(WaitForKey(), 'x');
    PushTyped("y");
    EXPECT_EQ(WaitForKey(), 'y');
    EXPECT_EQ(RowText(25, 70, 72), "15:");
}

int WaitsSeen = 0;
void CountWait() { ++WaitsSeen; }

// The arrows take the time away at once, but the door ends only at the next
// refresh, a thousand passes into the wait: the passes the first sleep pays
// for, not a sleep later.
TEST_F(SysopConsoleTest, DownArrowsEndTheDoorAtTheNextRefresh) {
    static bool hook_added = false;  // idle hooks stay for the process
    if (!hook_added) machine::AddIdleHook(CountWait);
    hook_added = true;
    for (int press = 0; press < 5; ++press) PushExtended(kDownArrow);
    WaitsSeen = 0;
    EXPECT_EQ(HaltCodeOf([] { WaitForKey(); }), 0) << "the door went on";
    EXPECT_LE(WaitsSeen, 3) << "the refresh came a sleep late";
    EXPECT_EQ(Door.TimeCredit, -10);
    EXPECT_TRUE(ScreenContains("(*** Time limit exceeded ***)"));
}

constexpr std::int64_t kSecond_ns = 1000000000;
constexpr std::int64_t kPlanSlack_ns = 50000000;

// The sleeps a wait plans, as a part on the host sees the plan. The first
// is ended before it starts by keys typed then, so no test sleeps long.
class SleepNoter final : public machine::HostWaiter {
public:
    void PrepareWait(machine::WaitPlan& plan) override {
        const std::int64_t now_ns = host_clock::Monotonic_ns();
        if (plan.Deadline_ns() <= now_ns) return;  // a glance
        planned_wakes_ns.push_back(plan.Deadline_ns());
        planned_sleeps_ns.push_back(plan.Deadline_ns() - now_ns);
        if (planned_sleeps_ns.size() > 1) return;
        for (const bios::Key key : keys_on_first_sleep) bios::PushKey(key);
    }
    std::vector<bios::Key> keys_on_first_sleep{bios::Key{'k', 37}};
    std::vector<std::int64_t> planned_wakes_ns;
    std::vector<std::int64_t> planned_sleeps_ns;
};

class HintedWaitTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        machine::AddHostWaiter(&noter_);
    }
    void TearDown() override {
        machine::RemoveHostWaiter(&noter_);
        machine::SetScreenWatched(false);
        SysopConsoleTest::TearDown();
    }
    SleepNoter noter_;
};

// The sysop's arrows take the time away while the door sleeps on its hint:
// the keys end the hint, so the wait keeps to its second again and the
// refresh a thousand passes on ends the door, as without the hint.
TEST_F(HintedWaitTest, TimeTakenAwayInAHintedSleepEndsTheDoorAtTheNextRefresh) {
    noter_.keys_on_first_sleep.assign(5, bios::Key{0, kDownArrow});
    EXPECT_EQ(HaltCodeOf([] { WaitForKey(); }), 0) << "the door went on";
    EXPECT_EQ(Door.TimeCredit, -10);
    ASSERT_GE(noter_.planned_sleeps_ns.size(), 2u);
    EXPECT_GT(noter_.planned_sleeps_ns.front(), kSecond_ns) << "the first sleep was not on the hint";
    for (std::size_t i = 1; i < noter_.planned_sleeps_ns.size(); ++i) {
        EXPECT_LT(noter_.planned_sleeps_ns[i], kSecond_ns + kPlanSlack_ns) << "sleep " << i << " kept the hint";
    }
}

struct HeadlessWaitCase {
    const char* label;
    bool status_line;
    bool screen_watched;
};

void PrintTo(const HeadlessWaitCase& c, std::ostream* out) { *out << c.label; }

class WaitSleepTest : public HintedWaitTest, public ::testing::WithParamInterface<HeadlessWaitCase> {};

// A call with a minute granted, 57 seconds of it gone: its time runs out
// when the clock comes round to the start's second, two or three seconds
// on. Nobody sees the status line's seconds, so the wait sleeps to the
// first of its seconds at or past that moment, where the refresh ends the
// door; a watched screen keeps its second; without the status line nothing
// goes by the clock and the sleep is as long as the machine allows.
TEST_P(WaitSleepTest, SleepsAsLongAsTheDoorsClockAllows) {
    const HeadlessWaitCase& c = GetParam();
    Door.StatusLineEnabled = c.status_line;
    Door.TimeLimit = 1;
    const runtime::Time now = runtime::GetTime();
    const std::int64_t now_ns = host_clock::Monotonic_ns();
    Door.StartTime = ClockSecondsAgo(57);
    const auto second_of_day = [](int hour, int minute, int second) { return (hour * 60 + minute) * 60 + second; };
    const int started_s = second_of_day(Door.StartTime.Hour, Door.StartTime.Minute, Door.StartTime.Second);
    const int into_minute = (second_of_day(now.hour, now.minute, now.second) - started_s + 86400) % 60;
    // To a hundredth: the reading gives no finer.
    const std::int64_t limit_ns = now_ns + ((60 - into_minute) * 1000 - now.hundredths * 10) * 1000000LL;
    machine::SetScreenWatched(c.screen_watched);
    EXPECT_EQ(WaitForKey(), 'k');
    ASSERT_FALSE(noter_.planned_wakes_ns.empty()) << "the wait never slept";
    const std::int64_t wake_ns = noter_.planned_wakes_ns.front();
    const std::int64_t sleep_ns = wake_ns - now_ns;
    if (!c.status_line) {
        EXPECT_GE(sleep_ns, machine::kLongestHintedIdle_ms * 1000000LL);
    } else if (c.screen_watched) {
        EXPECT_LT(sleep_ns, kSecond_ns + kPlanSlack_ns);
    } else {
        EXPECT_GT(sleep_ns, kSecond_ns) << "the hint let the wait sleep no longer";
        EXPECT_GE(wake_ns, limit_ns - 10000000) << "the door would wake before its time is up";
        EXPECT_LT(wake_ns, limit_ns + kSecond_ns) << "the door would end a second late";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitSleepTest,
                         ::testing::Values(HeadlessWaitCase{"HeadlessToItsTimeLimit", true, false},
                                           HeadlessWaitCase{"WatchedScreenKeepsTheSecond", true, true},
                                           HeadlessWaitCase{"WithoutStatusLineAsLongAsAllowed", false, false}),
                         [](const ::testing::TestParamInfo<HeadlessWaitCase>& info) {
                             return std::string(info.param.label);
                         });

// Bytes that make no key (NUL) waiting one behind another in the driver's
// ring ahead of a key: each costs a pass, not a sleep of up to a second,
// in either serial mode.
class CallerBytesTest : public SysopConsoleTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        runtime::ResetHeap(64 * 1024);
        std::array<std::unique_ptr<host_line::HostLine>, serial_ports::kPortCount> lines;
        auto line = std::make_unique<ScriptedLine>();
        line_ = line.get();
        lines[0] = std::move(line);
        serial_ports::PowerOnWith(std::move(lines));
        InitialiseUartUnit();
        InitialiseCommUnit();
        Door.LocalMode = false;
        Door.StatusLineEnabled = false;
        if (GetParam()) {
            CommUseFossil();
        } else {
            CommUseInternal();
        }
        CommSelectPort(1);
        ASSERT_TRUE(Comm.PortReady);
    }
    void TearDown() override {
        UartCloseAll();
        serial_ports::PowerOff();
        SysopConsoleTest::TearDown();
    }
    ScriptedLine* line_ = nullptr;
};

TEST_P(CallerBytesTest, NulsAheadOfAKeyCostNoSleepEach) {
    const std::vector<std::uint8_t> typed{0, 0, 0, 0, 'a'};
    line_->Send(typed);
    line_->TakeFromHost();
    for (std::size_t i = 0; i <= typed.size(); ++i) machine::SafePoint();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForKey(), 'a');
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
        << "the key waited behind the NULs";
    EXPECT_TRUE(Door.LastKeyFromCaller);
}

// A byte the host holds and no wait has taken in yet (it came while the
// pause after an ESC waited out its end on the clock) is waiting for the
// key test as for the next key.
TEST_P(CallerBytesTest, KeyPressedSeesAByteNoWaitHasTakenInYet) {
    line_->Send({'['});
    machine::NoteActivity();  // a pause has just ended
    EXPECT_TRUE(DoorKeyPressed());
    EXPECT_EQ(WaitForKey(), '[');
}

INSTANTIATE_TEST_SUITE_P(SerialModes, CallerBytesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Fossil" : "OwnUartDriver");
                         });

TEST_F(SysopConsoleTest, LostCarrierEndsTheDoorBeforeAnyKeyIsTaken) {
    Door.LocalMode = false;
    CommUseInternal();
    CommSelectPort(5);  // no such port: never a carrier
    crt::GotoXY(1, 1);
    PushTyped("a");
    EXPECT_EQ(HaltCodeOf([] { WaitForKey(); }), 0) << "the door went on";
    EXPECT_EQ(RowText(1), std::string(80, ' '));
    EXPECT_EQ(RowText(2, 1, 35), "Carrier Dropped, returning to BBS. ");
    EXPECT_TRUE(bios::KeyWaiting());
}

// While a sysop screen waits for its key, the idle point takes a picture of
// the screen, then presses one key per idle: the key that dismisses the
// screen, then a typed key that ends the wait.
struct IdleSnapshot {
    std::vector<bios::Key> keys_to_press;
    std::vector<std::string> rows;
};
IdleSnapshot snapshot;

void SnapshotAndPressKey() {
    if (snapshot.keys_to_press.empty()) return;
    if (snapshot.rows.empty()) {
        for (int row = 1; row <= 25; ++row) snapshot.rows.push_back(RowText(row));
    }
    bios::PushKey(snapshot.keys_to_press.front());
    snapshot.keys_to_press.erase(snapshot.keys_to_press.begin());
}

class SysopScreenTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        static const bool hooked = (machine::AddIdleHook(SnapshotAndPressKey), true);
        (void)hooked;
        Door.StatusLineEnabled = false;
        crt::GotoXY(1, 5);
        crt::Write("DOOR SCREEN");
    }
    void TearDown() override {
        snapshot = IdleSnapshot{};
        SysopConsoleTest::TearDown();
    }
    // The screen is dismissed with an extended key, whose scan code must not
    // reach the door as a typed key: the wait ends with the typed key.
    void RunSysopKey(std::uint8_t scan_code) {
        snapshot.keys_to_press = {bios::Key{0, kF1}, bios::Key{'q', 16}};
        PushExtended(scan_code);
        EXPECT_EQ(WaitForKey(), 'q');
    }
    void ExpectDoorScreenBack() {
        EXPECT_EQ(RowText(5, 1, 11), "DOOR SCREEN");
        EXPECT_TRUE(ScreenContains("Sysop using system, please stand-by...."));
    }
};

TEST_F(SysopScreenTest, HelpScreenShowsEveryLineThenPutsTheScreenBack) {
    RunSysopKey(kAltH);
    ASSERT_EQ(snapshot.rows.size(), 25u);
    const std::vector<std::string> heading = PadRows({
        "                     - - - Hatch Pilot Help - - -",
        "",
        "             ALT-I  System info        ALT-C  Forced chat mode ",
        "             UP-ARR Time limit + 2     DN-ARR Time limit - 2   ",
        "             ALT-D  Drop to DOS        ALT-H  Help             ",
        "                        ALT-F  Toggle Filter                              ",
    });
    for (std::size_t row = 0; row < heading.size(); ++row) EXPECT_EQ(snapshot.rows[row], heading[row]);
    for (std::size_t row = 6; row < 19; ++row) EXPECT_EQ(snapshot.rows[row], std::string(80, ' '));
    EXPECT_EQ(snapshot.rows[19], PadRows({"                       - Any key to continue -"})[0]);
    ExpectDoorScreenBack();
}

TEST_F(SysopScreenTest, SystemInfoShowsEveryFieldThenPutsTheScreenBack) {
    Door.BaudRate = 38400;  // shown as a signed 16-bit number
    Door.GraphicsLevel = 3;
    Door.TimeLimit = 10;
    Door.ComPort = 2;
    Door.CallerFirstName = "JOHN";
    Door.CallerLastName = "DOE";
    Door.AccessLevel = 40000;
    Door.TimeCredit = -4;
    Door.NodeNumber = 3;
    RunSysopKey(kAltI);
    ASSERT_EQ(snapshot.rows.size(), 25u);
    const std::vector<std::string> expected = PadRows({
        "",
        "- Current system information -",
        "",
        "    Baud rate: -27136",
        "        Local: TRUE",
        "     Graphics: 3",
        "    Time left: 10",
        "     Com Port: 2",
        "         User: JOHN DOE",
        " Access level: 40000",
        "  Time-credit: -4",
        "    Time-left: 6",
        "  Node number: 3",
        "",
        "  - - - Hit any key - - - ",
    });
    for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(snapshot.rows[row], expected[row]) << row;
    ExpectDoorScreenBack();
}

// A command interpreter that cannot be started gives control straight back:
// the door goes on as after a shell, with its screen and port back.
struct ShellCase {
    const char* name;
    bool local_mode;
    std::uint16_t port_after;
};

class DosShellTest : public SysopConsoleTest, public ::testing::WithParamInterface<ShellCase> {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        setenv("COMSPEC", "NO-SUCH-SHELL.COM", 1);
        Door.StatusLineEnabled = false;
        CommUseInternal();
        Comm.SelectedPort = 9;  // no port of the door: shows whether it was reselected
    }
    void TearDown() override {
        CommClose();
        unsetenv("COMSPEC");
        SysopConsoleTest::TearDown();
    }
};

TEST_P(DosShellTest, PutsScreenAndPortBackAfterTheShell) {
    const ShellCase& c = GetParam();
    Door.LocalMode = c.local_mode;
    Door.ComPort = 3;
    crt::GotoXY(1, 5);
    crt::Write("DOOR SCREEN");
    crt::GotoXY(4, 8);
    RunDosShell();
    EXPECT_EQ(RowText(5, 1, 11), "DOOR SCREEN");
    EXPECT_EQ(crt::WhereX(), 4);
    EXPECT_EQ(crt::WhereY(), 8);
    EXPECT_EQ(Comm.SelectedPort, c.port_after);
}

INSTANTIATE_TEST_SUITE_P(Shell, DosShellTest,
                         ::testing::Values(ShellCase{"Local", true, 9}, ShellCase{"WithCaller", false, 3}),
                         [](const ::testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

TEST_F(DosShellTest, AltDTellsTheCallerAndRunsTheShell) {
    Door.LocalMode = true;
    crt::GotoXY(1, 1);
    PushExtended(kAltD);
    PushTyped("q");
    EXPECT_EQ(WaitForKey(), 'q');
    EXPECT_EQ(RowText(2, 1, 42), "Sysop dropping to Dos, please stand-by....");
}

}  // namespace
