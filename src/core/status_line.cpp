// The status line on the last local row (caller, title, filter mark, time
// left) and the door's clock: elapsed time, minutes left and the end of the
// door when the caller's time is used up. Local console only; the caller
// never sees any of it.
#include "core/status_line.h"

#include "core/door_log_events.h"
#include "core/output.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "video/video.h"

namespace {

constexpr int kTitleCentreColumn = 40;
constexpr int kFilterMarkColumn = 64;
constexpr int kTimeColumn = 70;
constexpr int kLastColumn = 80;

Elapsed ElapsedSinceStart(const runtime::Time& now) {
    return ElapsedTime(now.hour, now.minute, now.second, Door.StartTime.Hour, Door.StartTime.Minute,
                       Door.StartTime.Second);
}

std::int32_t ElapsedWholeMinutes(const Elapsed& elapsed) {
    return static_cast<std::int32_t>(elapsed.hours) * 60 + elapsed.minutes;
}

std::int16_t MinutesLeftAt(const runtime::Time& now) {
    const std::int32_t left =
        static_cast<std::int32_t>(Door.TimeLimit) + Door.TimeCredit - ElapsedWholeMinutes(ElapsedSinceStart(now));
    return static_cast<std::int16_t>(left);
}

constexpr std::int32_t kSecondsPerDay = 24 * 3600;

std::int32_t SecondOfDay(std::int32_t hour, std::int32_t minute, std::int32_t second) {
    return (hour * 60 + minute) * 60 + second;
}

// The time of day at which the call's elapsed whole minutes next change: the
// start's second of the minute comes round again (a midnight between moves
// nothing, a day being whole minutes).
runtime::Time NextMinuteOfCall(const runtime::Time& now) {
    const std::int32_t now_s = SecondOfDay(now.hour, now.minute, now.second);
    const std::int32_t start_s = SecondOfDay(Door.StartTime.Hour, Door.StartTime.Minute, Door.StartTime.Second);
    const std::int32_t into_minute = ((now_s - start_s) % 60 + 60) % 60;
    const std::int32_t next_s = (now_s + 60 - into_minute) % kSecondsPerDay;
    runtime::Time next;
    next.hour = static_cast<std::uint16_t>(next_s / 3600);
    next.minute = static_cast<std::uint16_t>(next_s / 60 % 60);
    next.second = static_cast<std::uint16_t>(next_s % 60);
    return next;
}

void WriteAt(int column, std::string_view text) {
    crt::GotoXY(column, Door.ScreenRows);
    crt::Write(text);
}

// Name and title are drawn once; the row is cleared first so that it takes
// the status background from end to end.
void DrawFullLine() {
    crt::GotoXY(1, Door.ScreenRows);
    crt::ClrEol();
    crt::Write(Door.CallerFirstName + " " + Door.CallerLastName);
    const Text255 title = Door.StatusTitle + " - Node " + IntToText(Door.NodeNumber);
    WriteAt(kTitleCentreColumn - static_cast<int>(title.size() / 2), title);
    Door.StatusNeedsFullRedraw = false;
    if (Door.FilterAllowed) WriteAt(kFilterMarkColumn, "F-OFF");
}

// Rewrites the mark only when the filter state and the mark on screen differ.
void DrawFilterMark() {
    if (!Door.FilterAllowed) return;
    if (Door.FilterMarkShown && !Door.FilterOn) {
        WriteAt(kFilterMarkColumn, "F-OFF");
        Door.FilterMarkShown = false;
    }
    if (!Door.FilterMarkShown && Door.FilterOn) {
        WriteAt(kFilterMarkColumn, "F-ON ");
        Door.FilterMarkShown = true;
    }
}

// The figure shown is one minute less than MinutesLeft, with the seconds
// counting 60 down to 1 within that minute; the trailing blanks wipe what a
// longer earlier figure left behind.
void DrawTimeLeft() {
    const Elapsed elapsed = ElapsedSinceStart(runtime::GetTime());
    const auto minutes = static_cast<std::int16_t>(Door.TimeLimit - 1 + Door.TimeCredit -
                                                   ElapsedWholeMinutes(elapsed));
    const auto seconds = static_cast<std::int16_t>(60 - elapsed.seconds);
    WriteAt(kTimeColumn, IntToText(minutes) + ":" + IntToText(seconds) + "   ");
}

// Output is not restored first: the message follows the time on the last row.
[[noreturn]] void EndForTimeLimit() {
    ShowCursor();
    DoorWriteLine("(*** Time limit exceeded ***)");
    DoorWriteLine("");
    LogDoorEnd(DoorEnd::TimeLimit);
    runtime::Halt(0);
}

}  // namespace

Elapsed ElapsedTime(std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t start_hour,
                    std::int32_t start_minute, std::int32_t start_second) {
    // Only one midnight can be recognised: a call is far shorter than a day.
    if (hour < start_hour) hour += 24;
    std::int32_t difference =
        (hour * 3600 + minute * 60 + second) - (start_hour * 3600 + start_minute * 60 + start_second);
    Elapsed elapsed;
    elapsed.hours = static_cast<std::uint16_t>(difference >= 3600 ? difference / 3600 : 0);
    difference -= (difference / 3600) * 3600;
    elapsed.minutes = static_cast<std::uint16_t>(difference >= 60 ? difference / 60 : 0);
    difference -= (difference / 60) * 60;
    elapsed.seconds = static_cast<std::uint16_t>(difference);
    return elapsed;
}

std::int16_t MinutesLeft() { return MinutesLeftAt(runtime::GetTime()); }

void UpdateStatusLine() {
    const int saved_column = crt::WhereX();
    const int saved_row = crt::WhereY();
    HideCursor();
    crt::Window(1, 1, kLastColumn, Door.ScreenRows);
    const std::uint16_t saved_foreground = Door.LocalForeground;
    const std::uint16_t saved_background = Door.LocalBackground;
    SetLocalForeground(Door.StatusForeground);
    SetLocalBackground(Door.StatusBackground);

    if (Door.StatusNeedsFullRedraw) DrawFullLine();
    DrawFilterMark();
    DrawTimeLeft();

    const runtime::Time now = runtime::GetTime();
    if (MinutesLeftAt(now) < 1) EndForTimeLimit();

    SetLocalForeground(saved_foreground);
    SetLocalBackground(saved_background);
    crt::Window(1, 1, kLastColumn, Door.ScreenRows - 1);
    crt::GotoXY(saved_column, saved_row);
    ShowCursor();
    // Until the call's next whole minute the minutes left, and with them the
    // time limit, stay as this reading found them. Given last: the drawing
    // above would end it.
    runtime::HintIdleUntil(NextMinuteOfCall(now));
}
