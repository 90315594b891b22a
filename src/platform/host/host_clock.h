// The host's clocks, read in one place: monotonic time for the machine's own
// timing (pauses, idle waits, line service, screen pushes), and the PC's time
// of day (the host's as read once at program start and run on monotonic time,
// or one HATCH_CLOCK sets and speeds up), which tests can hold still where
// they need it.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/setting_problem.h"

namespace host_clock {

// ---- Monotonic time ------------------------------------------------------------
inline constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;

std::int64_t Monotonic_ns();
std::int64_t Monotonic_ms();
// Cheaper and a few milliseconds coarse: for readers at every safe point.
std::int64_t CoarseMonotonic_ms();

// ---- The PC's clock ---------------------------------------------------------------
struct Time {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t hundredths = 0;
};

struct DateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;  // 1-12
    std::uint8_t day = 0;    // 1-31
    Time time{};
};

// HATCH_CLOCK: "HH:MM:SS" starts the clock at that time of day when the
// program starts; "HH:MM:SSxN" makes it run N times faster. Pauses keep their
// real length; only the clock's reading moves faster.
struct ClockSetting {
    std::uint32_t start_of_day_ms = 0;
    std::uint32_t rate = 1;
};
// False (setting unchanged) when the text is not a valid setting.
bool ParseClockSetting(std::string_view text, ClockSetting& setting);
// A HATCH_CLOCK that is no setting is one the machine does not start with
// (an empty one means the host's clock).
SettingCheck CheckClockSetting();
// The reading of a set clock after elapsed_ns of real time; wraps at midnight.
Time ClockTimeAfter(const ClockSetting& setting, std::int64_t elapsed_ns);
// The real time at which a set clock that has run for elapsed_ns next comes
// to the time of day `time` (its hour, minute and second; at once when it
// reads that second's very first moment now): elapsed_ns and later.
std::int64_t ElapsedWhenClockReads(const ClockSetting& setting, std::int64_t elapsed_ns, const Time& time);

// The time of day: the host's local time at program start, moved on by the
// monotonic time since (no step of the host's clock moves it), or the set
// clock's while HATCH_CLOCK holds a valid setting (read at every call).
Time PcTime();
// Date and time of day from one reading. The date is the host's date at
// program start, moved on at every midnight the clock passes.
DateTime PcDateTime();
// The monotonic time at which the PC's clock next reads the time of day
// `time`, as the clock in force runs (a set clock at its rate); a held clock
// never moves, so it never gets there: kNever.
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
std::int64_t MonotonicWhenPcClockReads(const Time& time);

// Tests: the clock reads as a clock set by setting reads run_ms after the
// program's start, and stands still there (HATCH_CLOCK is not looked at)
// until ReleasePcClock, so no second ticks in the middle of a test.
void HoldPcClock(const ClockSetting& setting, std::int64_t run_ms);
void ReleasePcClock();

}  // namespace host_clock
