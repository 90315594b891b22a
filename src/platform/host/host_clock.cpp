// The host's clocks: clock_gettime for monotonic time, the host's local date
// and time of day read once at program start, and the set clock HATCH_CLOCK
// starts then. A reading of the PC's clock is a (setting, run time) pair:
// the host's start time running at rate 1, or a set clock's; a held clock
// is such a pair that stands still.
#include "platform/host/host_clock.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host/settings.h"

namespace host_clock {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::uint32_t kMillisecondsPerDay = 24u * 60 * 60 * 1000;
// The settings table's reason for a HATCH_CLOCK it cannot read names this rate.
constexpr std::uint32_t kMaxClockRate = 100000;

std::int64_t Nanoseconds(const timespec& reading) {
    return static_cast<std::int64_t>(reading.tv_sec) * kNanosecondsPerSecond + reading.tv_nsec;
}


struct HeldClock {
    bool held = false;
    ClockSetting setting{};
    std::int64_t run_ms = 0;
};
HeldClock g_held_clock;

// A set clock and how long it has run.
struct SetClockReading {
    ClockSetting setting{};
    std::int64_t run_ns = 0;
};

// The host's wall clock, read once when the program starts. From then on
// the PC's clock runs on monotonic time, as a PC counts its clock ticks from
// the time it read at boot: no step of the host's clock (summer time ending,
// a correction of the time) moves it, and so none ends a call at once.
struct HostStart {
    std::int64_t monotonic_ns = 0;
    time_t wall_s = 0;
    ClockSetting time_of_day{};  // the host's local time of day then, at rate 1
};

HostStart ReadHostStart() {
    HostStart start;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    start.monotonic_ns = Monotonic_ns();
    start.wall_s = wall.tv_sec;
    tm local{};
    localtime_r(&wall.tv_sec, &local);
    const auto second_of_day = static_cast<std::uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 +
                                                          std::min(local.tm_sec, 59));  // a leap second reads 59
    start.time_of_day.start_of_day_ms =
        second_of_day * 1000 + static_cast<std::uint32_t>(wall.tv_nsec / kNanosecondsPerMillisecond);
    return start;
}

const HostStart kHostStart = ReadHostStart();

// The clock in force now: a held one, HATCH_CLOCK's, or the host's start
// time running on.
SetClockReading CurrentClock() {
    if (g_held_clock.held) {
        return SetClockReading{g_held_clock.setting, g_held_clock.run_ms * kNanosecondsPerMillisecond};
    }
    const std::int64_t run_ns = Monotonic_ns() - kHostStart.monotonic_ns;
    ClockSetting setting;
    const char* text = settings::Value("HATCH_CLOCK");
    if (text == nullptr || !ParseClockSetting(text, setting)) return SetClockReading{kHostStart.time_of_day, run_ns};
    return SetClockReading{setting, run_ns};
}

// Milliseconds from the set clock's midnight after elapsed_ns of real time
// (past one day once it has passed a midnight).
std::int64_t SetClock_ms(const ClockSetting& setting, std::int64_t elapsed_ns) {
    const std::int64_t elapsed_ms = std::max<std::int64_t>(elapsed_ns, 0) / kNanosecondsPerMillisecond;
    return static_cast<std::int64_t>(setting.start_of_day_ms) + elapsed_ms * static_cast<std::int64_t>(setting.rate);
}

void SetDate(DateTime& date_time, const tm& local) {
    date_time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date_time.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    date_time.day = static_cast<std::uint8_t>(local.tm_mday);
}

// The host's date at program start, days_later days on; noon keeps a change
// to or from summer time from moving the day.
void SetDateDaysAfterStart(DateTime& date_time, std::int64_t days_later) {
    tm local{};
    localtime_r(&kHostStart.wall_s, &local);
    local.tm_mday += static_cast<int>(days_later);
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    mktime(&local);
    SetDate(date_time, local);
}

// Reads a number of one or two digits up to max_value; advances text.
bool TakeClockField(std::string_view& text, std::uint32_t max_value, std::uint32_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
        ++digits;
    }
    text.remove_prefix(digits);
    return digits > 0 && value <= max_value;
}

bool TakeSeparator(std::string_view& text) {
    if (text.empty() || text.front() != ':') return false;
    text.remove_prefix(1);
    return true;
}

bool TakeRate(std::string_view text, std::uint32_t& rate) {
    if (text.empty()) {
        rate = 1;
        return true;
    }
    if (text.front() != 'x' && text.front() != 'X') return false;
    text.remove_prefix(1);
    if (text.empty() || text.size() > 6) return false;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value < 1 || value > kMaxClockRate) return false;
    rate = value;
    return true;
}

}  // namespace

// ---- Monotonic time ------------------------------------------------------------

std::int64_t Monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

std::int64_t Monotonic_ms() { return Monotonic_ns() / kNanosecondsPerMillisecond; }

std::int64_t CoarseMonotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return Nanoseconds(now) / kNanosecondsPerMillisecond;
}

// ---- The PC's clock ---------------------------------------------------------------

SettingCheck CheckClockSetting() {
    const char* text = settings::Value("HATCH_CLOCK");
    ClockSetting setting;
    if (text == nullptr || *text == '\0' || ParseClockSetting(text, setting)) return std::nullopt;
    return SettingProblem{"HATCH_CLOCK", text, std::string(settings::Row("HATCH_CLOCK").problem)};
}

bool ParseClockSetting(std::string_view text, ClockSetting& setting) {
    std::uint32_t hour = 0, minute = 0, second = 0, rate = 1;
    if (!TakeClockField(text, 23, hour) || !TakeSeparator(text) || !TakeClockField(text, 59, minute) ||
        !TakeSeparator(text) || !TakeClockField(text, 59, second) || !TakeRate(text, rate)) {
        return false;
    }
    setting.start_of_day_ms = ((hour * 60 + minute) * 60 + second) * 1000;
    setting.rate = rate;
    return true;
}

Time ClockTimeAfter(const ClockSetting& setting, std::int64_t elapsed_ns) {
    const auto of_day_ms = static_cast<std::uint32_t>(SetClock_ms(setting, elapsed_ns) % kMillisecondsPerDay);
    Time time;
    time.hour = static_cast<std::uint16_t>(of_day_ms / 3600000);
    time.minute = static_cast<std::uint16_t>(of_day_ms / 60000 % 60);
    time.second = static_cast<std::uint16_t>(of_day_ms / 1000 % 60);
    time.hundredths = static_cast<std::uint16_t>(of_day_ms / 10 % 100);
    return time;
}

std::int64_t ElapsedWhenClockReads(const ClockSetting& setting, std::int64_t elapsed_ns, const Time& time) {
    const std::int64_t now_ms = SetClock_ms(setting, elapsed_ns);
    const std::int64_t target_of_day_ms = ((time.hour * 60 + time.minute) * 60 + time.second) * 1000;
    const std::int64_t ahead_ms =
        ((target_of_day_ms - now_ms) % kMillisecondsPerDay + kMillisecondsPerDay) % kMillisecondsPerDay;
    // The clock moves rate milliseconds with each real one: the first real
    // millisecond at which it has come that far.
    const std::int64_t rate = setting.rate;
    const std::int64_t target_run_ms = (now_ms + ahead_ms - setting.start_of_day_ms + rate - 1) / rate;
    return std::max(target_run_ms * kNanosecondsPerMillisecond, elapsed_ns);
}

Time PcTime() {
    const SetClockReading clock = CurrentClock();
    return ClockTimeAfter(clock.setting, clock.run_ns);
}

// Date and time from one reading, so a midnight between them cannot show.
DateTime PcDateTime() {
    const SetClockReading clock = CurrentClock();
    DateTime date_time;
    SetDateDaysAfterStart(date_time, SetClock_ms(clock.setting, clock.run_ns) / kMillisecondsPerDay);
    date_time.time = ClockTimeAfter(clock.setting, clock.run_ns);
    return date_time;
}

std::int64_t MonotonicWhenPcClockReads(const Time& time) {
    if (g_held_clock.held) return kNever;
    const SetClockReading clock = CurrentClock();
    return kHostStart.monotonic_ns + ElapsedWhenClockReads(clock.setting, clock.run_ns, time);
}

void HoldPcClock(const ClockSetting& setting, std::int64_t run_ms) { g_held_clock = HeldClock{true, setting, run_ms}; }

void ReleasePcClock() { g_held_clock = HeldClock{}; }

}  // namespace host_clock
