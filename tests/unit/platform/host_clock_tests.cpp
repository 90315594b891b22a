// The host's clocks: HATCH_CLOCK settings parsed, a set clock's reading
// after a run time, and the PC's clock held still where a test needs it.
#include "platform/host/host_clock.h"
#include "unit/support/settings_environment.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace {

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
        const host_clock::Time time = host_clock::ClockTimeAfter(setting, c.elapsed_ms * 1000000);
        EXPECT_EQ(time.hour, c.hour) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.minute, c.minute) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.second, c.second) << c.setting << " +" << c.elapsed_ms;
        EXPECT_EQ(time.hundredths, c.hundredths) << c.setting << " +" << c.elapsed_ms;
    }
}

host_clock::ClockSetting SettingOf(const char* text) {
    host_clock::ClockSetting setting;
    EXPECT_TRUE(host_clock::ParseClockSetting(text, setting)) << text;
    return setting;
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
    host_clock::HoldPcClock(SettingOf("23:59:59"), 1000);
    const host_clock::DateTime after = host_clock::PcDateTime();
    host_clock::ReleasePcClock();
    EXPECT_EQ(before.time.hour, 23);
    EXPECT_EQ(after.time.hour, 0);
    EXPECT_EQ(after.time.second, 0);
    tm next_day = today;
    next_day.tm_mday += 1;
    next_day.tm_hour = 12;
    next_day.tm_isdst = -1;
    mktime(&next_day);
    EXPECT_EQ(after.year, next_day.tm_year + 1900);
    EXPECT_EQ(after.month, next_day.tm_mon + 1);
    EXPECT_EQ(after.day, next_day.tm_mday);
}

}  // namespace
