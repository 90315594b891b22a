// The door's clock (elapsed time, minutes left, one midnight) and the status
// line: layout on the last row, colours, filter mark, time field, and the end
// of the door when the time is used up.
#include "core/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "core/output.h"
#include "kit/door_state.h"
#include "platform/rtl/crt.h"
#include "sysop_fixture.h"

namespace {

struct ElapsedCase {
    const char* label;
    int hour, minute, second, start_hour, start_minute, start_second;
    std::uint16_t hours, minutes, seconds;
};

// No door fixture is needed, because ElapsedTime gets both clock readings as arguments.
class ElapsedTimeTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTimeTest, SplitsTheDifferenceIntoHoursMinutesSeconds) {
    const ElapsedCase& c = GetParam();
    const Elapsed e = ElapsedTime(c.hour, c.minute, c.second, c.start_hour, c.start_minute, c.start_second);
    EXPECT_EQ(e.hours, c.hours);
    EXPECT_EQ(e.minutes, c.minutes);
    EXPECT_EQ(e.seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ElapsedTimeTest,
    ::testing::Values(ElapsedCase{"None", 12, 0, 0, 12, 0, 0, 0, 0, 0},
                      ElapsedCase{"OneSecond", 12, 0, 1, 12, 0, 0, 0, 0, 1},
                      ElapsedCase{"OneMinute", 12, 1, 0, 12, 0, 0, 0, 1, 0},
                      ElapsedCase{"HoursMinutesSeconds", 13, 2, 3, 11, 0, 0, 2, 2, 3},
                      ElapsedCase{"SecondsCarryIntoTheMinute", 12, 0, 59, 11, 59, 0, 0, 1, 59},
                      // One midnight passed: the current hour counts 24 more.
                      ElapsedCase{"PastMidnight", 0, 5, 0, 23, 50, 0, 0, 15, 0},
                      ElapsedCase{"StartAnHourAhead", 1, 0, 0, 2, 0, 0, 23, 0, 0},
                      // A clock set back within the hour: the negative
                      // seconds come out truncated to 16 bits.
                      ElapsedCase{"ClockSetBack", 10, 0, 0, 10, 0, 30, 0, 0, 65506}),
    [](const ::testing::TestParamInfo<ElapsedCase>& info) { return std::string(info.param.label); });

struct MinutesLeftCase {
    const char* label;
    std::int16_t time_limit;
    std::int16_t time_credit;
    int elapsed_seconds;
    std::int16_t minutes_left;
};

class MinutesLeftTest : public SysopConsoleTest, public ::testing::WithParamInterface<MinutesLeftCase> {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the fixture's own
    // clock reading is held too. Without it a tick could turn the 59-second case into 60 and cost
    // a minute.
    const ClockHeldAtNoon held_clock_;
};

TEST_P(MinutesLeftTest, CountsOnlyWholeElapsedMinutes) {
    const MinutesLeftCase& c = GetParam();
    Door.TimeLimit = c.time_limit;
    Door.TimeCredit = c.time_credit;
    Door.StartTime = ClockSecondsAgo(c.elapsed_seconds);
    EXPECT_EQ(MinutesLeft(), c.minutes_left);
}

INSTANTIATE_TEST_SUITE_P(Clock, MinutesLeftTest,
                         ::testing::Values(MinutesLeftCase{"AtTheStart", 10, 0, 0, 10},
                                           MinutesLeftCase{"FiftyNineSeconds", 10, 0, 59, 10},
                                           MinutesLeftCase{"OneMinute", 10, 0, 60, 9},
                                           MinutesLeftCase{"WithCredit", 10, 6, 0, 16},
                                           MinutesLeftCase{"CreditTakenAway", 10, -10, 0, 0},
                                           MinutesLeftCase{"PastTheLimit", 10, 0, 900, -5},
                                           MinutesLeftCase{"AnHourPastTheLimit", 10, 0, 3600 + 120, -52},
                                           // Summed in 32 bits, then cut to 16.
                                           MinutesLeftCase{"SumPast16Bits", 32767, 32767, 0, -2}),
                         [](const ::testing::TestParamInfo<MinutesLeftCase>& info) {
                             return std::string(info.param.label);
                         });

// A start one hour ahead of the clock reads as one midnight ago.
TEST_F(SysopConsoleTest, MinutesLeftTakesAStartAheadOfTheClockAsBeforeMidnight) {
    // Noon also keeps now.hour + 1 at 13, a valid hour; late in the evening the sum would reach
    // 24.
    const ClockHeldAtNoon held_clock;
    const runtime::Time now = runtime::GetTime();
    Door.StartTime = ClockReading{static_cast<std::uint16_t>(now.hour + 1), now.minute, now.second, 0};
    EXPECT_EQ(MinutesLeft(), 10 - 23 * 60);  // 23 hours gone
}

class StatusLineTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        // The base SetUp resets the door record, so it must run before the fields below are set.
        SysopConsoleTest::SetUp();
        Door.CallerFirstName = "JOHN";
        Door.CallerLastName = "DOE";
        Door.NodeNumber = 1;
        Door.StatusForeground = 12;
        Door.StatusBackground = 1;
    }
    // Draws with the clock started elapsed_seconds ago.
    void DrawAfter(int elapsed_seconds) {
        // UpdateStatusLine ends the door once no minutes are left, so callers must keep the
        // elapsed time below limit plus credit.
        Door.StartTime = ClockSecondsAgo(elapsed_seconds);
        UpdateStatusLine();
    }
    // Background 1 is the high four bits and foreground 12 (0xC) the low four.
    static constexpr std::uint8_t kStatusAttribute = 0x1C;  // light red on blue
    const ClockHeldAtNoon held_clock_;
};

TEST_F(StatusLineTest, FirstDrawingLaysOutNameTitleAndTimeInStatusColours) {
    DrawAfter(0);
    EXPECT_EQ(RowText(25, 1, 9), "JOHN DOE ");
    EXPECT_EQ(RowText(25, 29, 50), " Hatch Pilot - Node 1 ");
    EXPECT_EQ(RowText(25, 64, 68), "     ");  // no filter mark without FILTERALLOW
    EXPECT_EQ(RowText(25, 69, 80), " 9:60       ");
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(AttributeAt(column, 25), kStatusAttribute) << "column " << column;
    }
    // The first drawing clears the flag, which is what makes later refreshes partial.
    EXPECT_FALSE(Door.StatusNeedsFullRedraw);
}

// Drawing on row 25 has to leave the 24-row door window, so the cursor, both colours and the
// window must all be restored afterwards.
TEST_F(StatusLineTest, PutsCursorWindowAndColoursBack) {
    SetLocalForeground(14);
    SetLocalBackground(0);
    crt::GotoXY(5, 3);
    DrawAfter(0);
    EXPECT_EQ(crt::WhereX(), 5);
    EXPECT_EQ(crt::WhereY(), 3);
    EXPECT_EQ(Door.LocalForeground, 14);
    EXPECT_EQ(Door.LocalBackground, 0);
    EXPECT_EQ(crt::TextAttr(), 0x0E);
    crt::GotoXY(1, 25);  // outside the door window again: ignored
    EXPECT_EQ(crt::WhereY(), 3);
}

// At 65 seconds one whole minute is gone, leaving 9: the field shows 9 - 1 = 8 and 60 - 5 = 55. At
// 595 seconds it shows 0:5, as the seconds get no leading zero.
TEST_F(StatusLineTest, TimeFieldShowsMinutesLessOneAndSecondsFromSixty) {
    struct Case {
        int elapsed_seconds;
        std::int16_t credit;
        const char* field;
    };
    for (const Case& c : {Case{0, 0, "9:60   "}, Case{1, 0, "9:59   "}, Case{60, 0, "8:60   "},
                          Case{65, 0, "8:55   "}, Case{0, 6, "15:60   "}, Case{595, 0, "0:5   "}}) {
        Door.TimeCredit = c.credit;
        DrawAfter(c.elapsed_seconds);
        // The trailing blanks in each expected text are compared too, so digits left over from the
        // wider 15:60 would fail the next case.
        const std::string field = c.field;
        EXPECT_EQ(RowText(25, 70, 69 + static_cast<int>(field.size())), field) << c.elapsed_seconds;
    }
}

// 99:60 fills columns 70 to 74 and 9:59 only 70 to 73, so column 74 must be blanked.
TEST_F(StatusLineTest, ShorterTimeWipesTheLongerOneBefore) {
    Door.TimeLimit = 100;
    DrawAfter(0);
    EXPECT_EQ(RowText(25, 70, 78), "99:60    ");
    Door.TimeLimit = 10;
    DrawAfter(1);
    EXPECT_EQ(RowText(25, 70, 78), "9:59     ");
}

TEST_F(StatusLineTest, LaterRefreshesLeaveNameAndTitleAlone) {
    DrawAfter(0);
    Door.CallerFirstName = "MARY";
    DrawAfter(0);
    EXPECT_EQ(RowText(25, 1, 4), "JOHN");
}

TEST_F(StatusLineTest, FilterMarkFollowsTheFilterOnlyWhenAllowed) {
    struct Step {
        bool allowed;
        bool filter_on;
        const char* mark;
    };
    // The steps share one door record, so order matters: off, on, an unchanged refresh, then off
    // again. The blank after F-ON covers the last letter of F-OFF.
    const Step allowed_steps[] = {{true, false, "F-OFF"}, {true, true, "F-ON "}, {true, true, "F-ON "},
                                  {true, false, "F-OFF"}};
    for (const Step& step : allowed_steps) {
        Door.FilterAllowed = step.allowed;
        Door.FilterOn = step.filter_on;
        DrawAfter(0);
        EXPECT_EQ(RowText(25, 64, 68), step.mark);
        EXPECT_EQ(Door.FilterMarkShown, step.filter_on);
    }
}

TEST_F(StatusLineTest, FilterOnAtTheFirstDrawingShowsOnAtOnce) {
    Door.FilterAllowed = true;
    Door.FilterOn = true;
    DrawAfter(0);
    EXPECT_EQ(RowText(25, 64, 68), "F-ON ");
}

TEST_F(StatusLineTest, NoMarkWithoutFilterAllowedWhateverTheFilter) {
    Door.FilterOn = true;
    DrawAfter(0);
    EXPECT_EQ(RowText(25, 64, 68), "     ");
    EXPECT_EQ(AttributeAt(66, 25), kStatusAttribute);
    // This field follows the mark on the screen, so it stays false here although FilterOn is true.
    EXPECT_FALSE(Door.FilterMarkShown);
}

// The start column is 40 less half the length, rounded down: 40 - 10 = 30 for 20 characters, 40 -
// 6 = 34 for 13.
TEST_F(StatusLineTest, LongerTitleIsCentredOnColumnForty) {
    Door.StatusTitle = "GIF Lookup";
    Door.NodeNumber = 12;
    DrawAfter(0);  // "GIF Lookup - Node 12": 20 characters from column 30
    EXPECT_EQ(RowText(25, 30, 49), "GIF Lookup - Node 12");
    // Without this flag the refresh would keep the old title. The blanks expected at columns 33
    // and 47 show that the longer one, which covered 30 to 49, was wiped.
    Door.StatusNeedsFullRedraw = true;
    Door.StatusTitle = "Door";
    Door.NodeNumber = 7;
    DrawAfter(0);  // "Door - Node 7": 13 characters from column 34
    EXPECT_EQ(RowText(25, 33, 47), " Door - Node 7 ");
}

TEST_F(StatusLineTest, OneMinuteLeftGoesOn) {
    Door.TimeLimit = 1;
    // The fixture's halt hook throws, so an ended door would show up here as an exception.
    EXPECT_NO_THROW(DrawAfter(0));
}

TEST_F(StatusLineTest, TimeUsedUpEndsTheDoorWithItsMessage) {
    Door.TimeLimit = 1;
    // Sixty seconds use up the single minute, leaving exactly 0, the first value that ends the
    // door.
    Door.StartTime = ClockSecondsAgo(60);
    EXPECT_EQ(HaltCodeOf([] { UpdateStatusLine(); }), 0) << "the door went on";
    EXPECT_TRUE(ScreenContains("(*** Time limit exceeded ***)"));
}

}  // namespace
