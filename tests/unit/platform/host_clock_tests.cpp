// The host's clocks: HATCH_CLOCK settings parsed, a set clock's reading
// after a run time, and the PC's clock held still where a test needs it.
#include "platform/host/host_clock.h"
#include "unit/support/settings_environment.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Checks the clock in three layers: text becomes a setting, a setting and an elapsed time become a
// time of day, and the PC clock reports that time while held. The first two are table-driven and
// need no real time to pass. The environment check and the held clock depend on process-wide
// state, so those tests unset the variable and release the clock before they end.
struct ClockParseCase {
    const char* text;
    bool valid;
    std::uint32_t start_of_day_ms;
    std::uint32_t rate;
};

TEST(ClockSettingTest, ParsesTimeOfDayAndRate) {
    const ClockParseCase cases[] = {
        {"12:34:56", true, ((12 * 60 + 34) * 60 + 56) * 1000u, 1},
        {"23:59:30x60", true, ((23 * 60 + 59) * 60 + 30) * 1000u, 60},
        {"0:00:00", true, 0, 1},
        {"7:5:9X2", true, ((7 * 60 + 5) * 60 + 9) * 1000u, 2},
        {"24:00:00", false, 0, 0},
        {"12:60:00", false, 0, 0},
        {"12:00:60", false, 0, 0},
        {"12:00", false, 0, 0},
        {"12:00:00x0", false, 0, 0},
        {"12:00:00x", false, 0, 0},
        {"12:00:00y2", false, 0, 0},
        {"12:00:00 ", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const ClockParseCase& c : cases) {
        // No case uses a rate of 99, so finding it afterwards shows that a rejected text did not
        // write the rate. The zeros in the rejected rows are not compared.
        host_clock::ClockSetting setting{1, 99};
        EXPECT_EQ(host_clock::ParseClockSetting(c.text, setting), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(setting.start_of_day_ms, c.start_of_day_ms) << c.text;
            EXPECT_EQ(setting.rate, c.rate) << c.text;
        } else {
            EXPECT_EQ(setting.rate, 99u) << c.text;  // left alone
        }
    }
}

// A HATCH_CLOCK that is no setting stops the machine; none, or an empty
// one, is the host's clock.
TEST(ClockSettingTest, ATextThatIsNoSettingIsOneTheMachineDoesNotStartWith) {
    testsupport::SetSetting("HATCH_CLOCK", "25:00:00");
    const SettingCheck check = host_clock::CheckClockSetting();
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->variable, "HATCH_CLOCK");
    EXPECT_EQ(check->value, "25:00:00");
    EXPECT_EQ(check->reason, "expected HH:MM:SS, or HH:MM:SSxN to run N times faster (N from 1 to 100000)");
    testsupport::SetSetting("HATCH_CLOCK", "23:59:59x100000");
    EXPECT_EQ(host_clock::CheckClockSetting(), std::nullopt);
    testsupport::SetSetting("HATCH_CLOCK", "");
    EXPECT_EQ(host_clock::CheckClockSetting(), std::nullopt);
    testsupport::ClearSetting("HATCH_CLOCK");
    EXPECT_EQ(host_clock::CheckClockSetting(), std::nullopt);
}

struct ClockReadingCase {
    const char* setting;
    std::int64_t elapsed_ms;
    std::uint16_t hour, minute, second, hundredths;
};

TEST(ClockSettingTest, RunsFromItsStartAtItsRateAndWrapsAtMidnight) {
    const ClockReadingCase cases[] = {
        {"12:00:00", 0, 12, 0, 0, 0},
        {"12:00:00", 1234, 12, 0, 1, 23},
        {"12:00:00", 61000, 12, 1, 1, 0},
        {"23:59:30x60", 500, 0, 0, 0, 0},
        {"23:59:30x60", 1000, 0, 0, 30, 0},
        {"23:59:59", 2500, 0, 0, 1, 50},
        {"00:00:00x10", 360000, 1, 0, 0, 0},
    };
    for (const ClockReadingCase& c : cases) {
        host_clock::ClockSetting setting;
        ASSERT_TRUE(host_clock::ParseClockSetting(c.setting, setting)) << c.setting;
        // Elapsed time goes in as nanoseconds and is multiplied by the rate before it is added to
        // the start. With 23:59:30x60, 500 ms counts as 30 s and lands exactly on midnight, which
        // must read 0:00:00 and not 24:00:00. Hundredths are cut off, not rounded: 1234 ms gives 1
        // s and 23.
        const host_clock::Time time = host_clock::ClockTimeAfter(setting, c.elapsed_ms * 1000000);
        EXPECT_EQ(time.hour, c.hour) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.minute, c.minute) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.second, c.second) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.hundredths, c.hundredths) << c.setting << " +" << c.elapsed_ms;
    }
}

// A bad text is reported with EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value; the caller then continues with a default setting.
host_clock::ClockSetting SettingOf(const char* text) {
    host_clock::ClockSetting setting;
    EXPECT_TRUE(host_clock::ParseClockSetting(text, setting)) << text;
    return setting;
}

struct ClockArrivalCase {
    const char* label;
    const char* setting;
    std::int64_t elapsed_ms;
    std::uint16_t hour, minute, second;
    std::int64_t arrival_ms;
};

void PrintTo(const ClockArrivalCase& c, std::ostream* out) { *out << c.label; }

class ClockArrivalTest : public ::testing::TestWithParam<ClockArrivalCase> {};

// The first real millisecond at which the clock has come to the time: never
// one too early, for whoever sleeps until then must find it there.
TEST_P(ClockArrivalTest, ComesAtTheFirstRealMomentTheClockReadsTheTime) {
    const ClockArrivalCase& c = GetParam();
    const host_clock::ClockSetting setting = SettingOf(c.setting);
    const host_clock::Time time{c.hour, c.minute, c.second, 0};
    const std::int64_t arrival_ns = host_clock::ElapsedWhenClockReads(setting, c.elapsed_ms * 1000000, time);
    EXPECT_EQ(arrival_ns, c.arrival_ms * 1000000);
    const host_clock::Time there = host_clock::ClockTimeAfter(setting, arrival_ns);
    const int wanted = c.hour * 3600 + c.minute * 60 + c.second;
    EXPECT_EQ(there.hour * 3600 + there.minute * 60 + there.second, wanted);
    if (c.arrival_ms > c.elapsed_ms) {
        const host_clock::Time before = host_clock::ClockTimeAfter(setting, arrival_ns - 1000000);
        EXPECT_NE(before.hour * 3600 + before.minute * 60 + before.second, wanted) << "a millisecond late";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ClockArrivalTest,
    ::testing::Values(ClockArrivalCase{"AMinuteAhead", "12:00:00", 0, 12, 1, 0, 60000},
                      ClockArrivalCase{"SixtyTimesFaster", "12:00:00x60", 0, 12, 1, 0, 1000},
                      // 60000 / 7 clock milliseconds: the next whole real one.
                      ClockArrivalCase{"ARateThatDoesNotDivide", "12:00:00x7", 0, 12, 1, 0, 8572},
                      ClockArrivalCase{"PastMidnight", "23:59:30", 0, 0, 0, 0, 30000},
                      ClockArrivalCase{"AfterRunningPastMidnight", "23:59:30x60", 1000, 0, 1, 0, 1500},
                      ClockArrivalCase{"ReadingItNow", "12:00:00", 1000, 12, 0, 1, 1000},
                      ClockArrivalCase{"JustPassedComesAgainTomorrow", "12:00:00", 1500, 12, 0, 1, 86401000}),
    [](const ::testing::TestParamInfo<ClockArrivalCase>& info) { return std::string(info.param.label); });

TEST(PcClockArrivalTest, ARunningClockGetsThereAndAHeldOneNever) {
    const host_clock::Time now = host_clock::PcTime();
    const int minute_later = (now.hour * 3600 + now.minute * 60 + now.second + 60) % 86400;
    const host_clock::Time then{static_cast<std::uint16_t>(minute_later / 3600),
                                static_cast<std::uint16_t>(minute_later / 60 % 60),
                                static_cast<std::uint16_t>(minute_later % 60), 0};
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const std::int64_t now_ns = monotonic.tv_sec * 1000000000LL + monotonic.tv_nsec;
    const std::int64_t ahead_ns = host_clock::MonotonicWhenPcClockReads(then) - now_ns;
    // The reading was somewhere in its second.
    EXPECT_GT(ahead_ns, 59 * 1000000000LL);
    EXPECT_LE(ahead_ns, 60 * 1000000000LL);
    host_clock::HoldPcClock(SettingOf("12:00:00x60"), 0);
    EXPECT_EQ(host_clock::MonotonicWhenPcClockReads(host_clock::Time{12, 0, 30, 0}), host_clock::kNever);
    host_clock::ReleasePcClock();
}

TEST(HeldClockTest, StandsStillWhereItIsPutUntilReleased) {
    testsupport::SetSetting("HATCH_CLOCK", "03:00:00");
    host_clock::HoldPcClock(SettingOf("12:00:00x60"), 1500);
    const host_clock::Time first = host_clock::PcTime();
    EXPECT_EQ(first.hour, 12);
    EXPECT_EQ(first.minute, 1);
    EXPECT_EQ(first.second, 30);
    EXPECT_EQ(first.hundredths, 0);
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const host_clock::Time second = host_clock::PcTime();
    EXPECT_EQ(second.second, first.second);
    EXPECT_EQ(second.hundredths, first.hundredths);
    host_clock::ReleasePcClock();
    EXPECT_EQ(host_clock::PcTime().hour, 3);  // HATCH_CLOCK again
    testsupport::ClearSetting("HATCH_CLOCK");
}

// A held clock past midnight shows the day after the program's start.
TEST(HeldClockTest, ItsDateMovesOnAtEveryMidnightItPasses) {
    const time_t now = time(nullptr);
    tm today{};
    localtime_r(&now, &today);
    host_clock::HoldPcClock(SettingOf("23:59:59"), 0);
    const host_clock::DateTime before = host_clock::PcDateTime();
    // One second more takes the same setting to 00:00:00, so only the date rollover separates the
    // two readings.
    host_clock::HoldPcClock(SettingOf("23:59:59"), 1000);
    const host_clock::DateTime after = host_clock::PcDateTime();
    host_clock::ReleasePcClock();
    EXPECT_EQ(before.time.hour, 23);
    EXPECT_EQ(after.time.hour, 0);
    EXPECT_EQ(after.time.second, 0);
    tm next_day = today;
    next_day.tm_mday += 1;
    // Noon keeps the sum away from daylight-saving changes, and -1 lets mktime work out which
    // offset applies. The mktime call also turns a day such as the 32nd into the first of the next
    // month, so it must come before the comparisons.
    next_day.tm_hour = 12;
    next_day.tm_isdst = -1;
    mktime(&next_day);
    EXPECT_EQ(after.year, next_day.tm_year + 1900);
    EXPECT_EQ(after.month, next_day.tm_mon + 1);
    EXPECT_EQ(after.day, next_day.tm_mday);
}

}  // namespace
