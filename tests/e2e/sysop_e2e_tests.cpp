// End-to-end tests of the sysop's side of a call: the status line on the
// console's last row, the time limit under a fast clock, the time credit of
// the arrow keys, the digit filter, the help and information screens, chat
// from both sides and the drop to a shell. The door runs a remote call (a
// caller with ANSI colour on a socket) so every test also sees what the
// caller is shown meanwhile.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr int kTitleColumn = 30;
constexpr int kFilterMarkColumn = 64;
constexpr int kTimeColumn = 70;
constexpr int kStatusForeground = 12;
constexpr int kStatusBackground = 1;

const std::string kBusyLine = "Sysop using system, please stand-by....";
const std::string kShellLine = "Sysop dropping to Dos, please stand-by....";

// A clock that starts at noon and runs at the host's pace: the time shown
// does not cross a minute while a test runs, whatever time of day it is.
const std::pair<std::string, std::string> kSteadyClock{"HATCH_CLOCK", "12:00:00"};

std::string Starred(std::string text) {
    for (char& c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) c = '*';
    }
    return text;
}

// The time field at column 70 of the status row, when it holds
// "minutes:seconds".
struct ShownTime {
    int minutes = 0;
    int seconds = 0;
};

std::optional<ShownTime> TimeField(const VirtualScreen& console) {
    const std::string field = console.TextAt(kStatusRow, kTimeColumn, 11);
    ShownTime time;
    std::size_t at = 0;
    const auto number = [&](int& value) {
        const std::size_t first = at;
        for (value = 0; at < field.size() && std::isdigit(static_cast<unsigned char>(field[at])) != 0; ++at) {
            value = value * 10 + (field[at] - '0');
        }
        return at > first;
    };
    if (!number(time.minutes) || at >= field.size() || field[at++] != ':' || !number(time.seconds)) {
        return std::nullopt;
    }
    return time;
}

std::optional<int> ShownMinutes(const VirtualScreen& console) {
    const std::optional<ShownTime> time = TimeField(console);
    if (!time) return std::nullopt;
    return time->minutes;
}

// The time left as the field shows it, in seconds.
std::optional<int> ShownSecondsLeft(const VirtualScreen& console) {
    const std::optional<ShownTime> time = TimeField(console);
    if (!time) return std::nullopt;
    return time->minutes * 60 + time->seconds;
}

// The caller's screen as it read once the bytes received so far were shown.
std::unique_ptr<VirtualScreen> CallerSnapshot(const DoorProcess& door) {
    auto snapshot = std::make_unique<VirtualScreen>(door.Caller().Rows(), door.Caller().Columns(),
                                                    ByteStream::AnsiBbs);
    snapshot->Feed(door.CallerBytes());
    return snapshot;
}

class SysopTest : public ::testing::Test {
protected:
    static constexpr int kSecondColours = 16;
    static constexpr int kSecondWidth = 64;
    static constexpr int kSecondHeight = 48;
    static constexpr long kSecondSize_bytes = 10699;

    void SetUp() override {
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, kSecondWidth, kSecondHeight, 0x83,
                                                     static_cast<std::size_t>(kSecondSize_bytes)));
    }

    // Starts the call and waits until both sides show the prompt and the
    // status line has been drawn.
    DoorProcess& Start(const std::string& configuration,
                       std::vector<std::pair<std::string, std::string>> environment = {kSteadyClock}) {
        directory_.WriteFile("gifspect.ctl", configuration);
        DoorOptions options;
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.caller_line = true;
        options.environment = std::move(environment);
        door_ = std::make_unique<DoorProcess>(std::move(options));
        EXPECT_TRUE(door_->WaitUntil([&] {
            return PromptWaitsForAnswer(door_->Console()) && PromptWaitsForAnswer(door_->Caller()) &&
                   ShownMinutes(door_->Console()).has_value();
        })) << door_->Describe();
        door_->Settle();
        return *door_;
    }

    void WaitForConsole(const std::string& what, const std::function<bool(const VirtualScreen&)>& condition) {
        ASSERT_TRUE(door_->WaitForConsole(condition)) << "console never showed " << what << "\n"
                                                      << door_->Describe();
    }
    void WaitForCaller(const std::string& what, const std::function<bool(const VirtualScreen&)>& condition) {
        ASSERT_TRUE(door_->WaitForCaller(condition)) << "caller never saw " << what << "\n" << door_->Describe();
    }
    void WaitForBoth(const std::string& what, const std::function<bool(const VirtualScreen&)>& condition) {
        ASSERT_TRUE(door_->WaitForBoth(condition)) << "both sides never showed " << what << "\n" << door_->Describe();
    }

    std::string SecondRow() const {
        return ResultRow("SECOND.GIF", kSecondColours, kSecondWidth, kSecondHeight, kSecondSize_bytes);
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

// --- Status line ------------------------------------------------------------------

struct StatusCase {
    std::string label;
    std::string configuration;
    std::string filter_mark;  // columns 64-68
};

void PrintTo(const StatusCase& status_case, std::ostream* out) { *out << status_case.label; }

class StatusLineTest : public SysopTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, NameTitleMarkAndTimeInTheLookupColours) {
    Start(GetParam().configuration);
    const VirtualScreen& console = door_->Console();
    const std::string title = "Hatch Pilot - Node 1";
    EXPECT_EQ(console.TextAt(kStatusRow, 1, 12), "JOHN CALLER ") << console.RowText(kStatusRow);
    EXPECT_EQ(console.TextAt(kStatusRow, kTitleColumn - 1, 22), " " + title + " ") << console.RowText(kStatusRow);
    EXPECT_EQ(console.TextAt(kStatusRow, kFilterMarkColumn, 5), GetParam().filter_mark)
        << console.RowText(kStatusRow);
    // Ten minutes granted, none of them gone: 9 and the seconds counting
    // down from 60.
    EXPECT_EQ(ShownMinutes(console), 9) << console.RowText(kStatusRow);
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(console.BackgroundAt(kStatusRow, column), kStatusBackground) << "column " << column;
        if (console.CellAt(kStatusRow, column).text != " ") {
            EXPECT_EQ(console.ForegroundAt(kStatusRow, column), kStatusForeground) << "column " << column;
        }
    }
    // The status line is the sysop's alone.
    EXPECT_FALSE(door_->Caller().EverShown("Node 1")) << door_->Describe();
    EXPECT_EQ(door_->CallerBytes().find("JOHN CALLER"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    FilterMark, StatusLineTest,
    ::testing::Values(StatusCase{"WithoutFilterAllow", "BBSTYPE QUICK\n", "     "},
                      StatusCase{"WithFilterAllow", "BBSTYPE QUICK\nFILTERALLOW\n", "F-OFF"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.label; });

TEST_F(SysopTest, TimeFieldCountsDownUnderAFastClock) {
    // Thirty door seconds to each real one: a door minute every two seconds.
    Start("BBSTYPE QUICK\n", {{"HATCH_CLOCK", "12:00:00x30"}});
    const std::optional<int> first = ShownMinutes(door_->Console());
    ASSERT_TRUE(first.has_value()) << door_->Describe();
    EXPECT_LE(*first, 9);
    WaitForConsole("the minutes dropping by two", [&](const VirtualScreen& console) {
        const std::optional<int> now = ShownMinutes(console);
        return now.has_value() && *now <= *first - 2;
    });
    // The rest of the line stays as drawn first.
    EXPECT_EQ(door_->Console().TextAt(kStatusRow, 1, 11), "JOHN CALLER");
    EXPECT_EQ(door_->Console().TextAt(kStatusRow, kTitleColumn, 20), "Hatch Pilot - Node 1");
}

// The sysop watches the seconds go: the door's waits keep to a second
// while its console is drawn, however far off the next whole minute is.
TEST_F(SysopTest, TimeFieldCountsTheSecondsDown) {
    Start("BBSTYPE QUICK\n");
    const std::optional<int> first = ShownSecondsLeft(door_->Console());
    ASSERT_TRUE(first.has_value()) << door_->Describe();
    WaitForConsole("three seconds counted", [&](const VirtualScreen& console) {
        const std::optional<int> now = ShownSecondsLeft(console);
        return now.has_value() && *now <= *first - 3;
    });
}

TEST_F(SysopTest, TimeLimitEndsTheCallOnBothSidesWithCodeZero) {
    // Two door minutes to each real second: the ten minutes last five.
    Start("BBSTYPE QUICK\n", {{"HATCH_CLOCK", "12:00:00x120"}});
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    // The caller's cursor was in the answer field: the message starts there.
    EXPECT_EQ(door_->Caller().RowText(kPromptRow), kPrompt + " " + kTimeLimitExceeded) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(kPromptRow + 1), "");
    EXPECT_EQ(door_->Caller().CursorRow(), kPromptRow + 2);  // the empty line after it
    // On the console the message follows the time on the last row, so it is
    // broken where that row ends, and the screen is cleared as the door
    // ends: the sysop must have been shown its second half at least once.
    EXPECT_TRUE(door_->Console().EverShown("Time limit exceeded ***)")) << door_->Describe();
}

TEST_F(SysopTest, ThreeUpArrowsAddSixMinutesAndTellTheCallerNothing) {
    Start("BBSTYPE QUICK\n");
    ASSERT_EQ(ShownMinutes(door_->Console()), 9) << door_->Describe();
    const std::size_t caller_bytes_before = door_->CallerBytes().size();
    door_->SendKeys(kUpArrow);
    door_->SendKeys(kUpArrow);
    door_->SendKeys(kUpArrow);
    WaitForConsole("15 minutes", [](const VirtualScreen& console) { return ShownMinutes(console) == 15; });
    door_->Settle();
    EXPECT_EQ(ShownMinutes(door_->Console()), 15) << door_->Describe();
    EXPECT_EQ(door_->CallerBytes().size(), caller_bytes_before) << door_->Describe();
    // The field still waits, empty.
    EXPECT_EQ(door_->Console().TextAt(kPromptRow, kFieldColumn, 12), std::string(12, ' '));
}

// --- Digit filter -------------------------------------------------------------------

TEST_F(SysopTest, AltFHidesDigitsLocallyAndTypesAnExclamationMark) {
    Start("BBSTYPE QUICK\nFILTERALLOW\n");
    door_->SendKeys(kAltF);
    WaitForBoth("the exclamation mark in the field",
                [](const VirtualScreen& screen) { return screen.TextAt(kPromptRow, kFieldColumn, 2) == "! "; });
    WaitForConsole("F-ON ", [](const VirtualScreen& console) {
        return console.TextAt(kStatusRow, kFilterMarkColumn, 5) == "F-ON ";
    });
    // The caller takes the mark back out and asks for a picture.
    door_->SendAsCaller("\bSECOND.GIF\r");
    WaitForCaller("the result row", [&](const VirtualScreen& caller) { return caller.RowText(5) == SecondRow(); });
    WaitForConsole("the starred result row",
                   [&](const VirtualScreen& console) { return console.RowText(5) == Starred(SecondRow()); });
    EXPECT_NE(door_->Caller().RowText(5).find("Bytes: 10699"), std::string::npos);
    EXPECT_NE(door_->Console().RowText(5).find("Bytes: *****"), std::string::npos);
    // Rows written before the toggle keep their digits, and the status line
    // is not door output: its time stays in figures.
    EXPECT_EQ(door_->Console().RowText(4), ResultRow("FIRST.GIF", 256, 320, 200, 1234));
    EXPECT_TRUE(ShownMinutes(door_->Console()).has_value()) << door_->Console().RowText(kStatusRow);

    door_->SendKeys(kAltF);
    WaitForConsole("F-OFF again", [](const VirtualScreen& console) {
        return console.TextAt(kStatusRow, kFilterMarkColumn, 5) == "F-OFF";
    });
}

// --- Help and system information ---------------------------------------------------

struct SysopScreenCase {
    std::string label;
    std::string key;
    std::vector<std::pair<int, std::string>> rows;  // row number, text with trailing blanks trimmed
};

void PrintTo(const SysopScreenCase& screen_case, std::ostream* out) { *out << screen_case.label; }

class SysopScreenTest : public SysopTest, public ::testing::WithParamInterface<SysopScreenCase> {};

TEST_P(SysopScreenTest, ShownOnTheConsoleWhileTheCallerWaitsAndAKeyBringsTheDoorBack) {
    Start("BBSTYPE QUICK\n");
    const std::size_t caller_bytes_before = door_->CallerBytes().size();
    door_->SendKeys(GetParam().key);
    const auto& expected = GetParam().rows;
    WaitForConsole("the sysop screen", [&](const VirtualScreen& console) {
        return console.RowText(expected.back().first) == expected.back().second;
    });
    door_->Settle();
    for (const auto& [row, text] : expected) {
        EXPECT_EQ(door_->Console().RowText(row), text) << "row " << row << "\n" << door_->Describe();
    }
    EXPECT_FALSE(door_->Console().Contains(kPrompt)) << door_->Describe();
    // The caller is told in one line and sees nothing of the screen.
    WaitForCaller("the stand-by line", [](const VirtualScreen& caller) { return caller.FindRow(kBusyLine) != 0; });
    const int busy_row = door_->Caller().FindRow(kBusyLine);
    EXPECT_EQ(door_->Caller().RowText(busy_row), kBusyLine);
    EXPECT_EQ(door_->CallerBytes().find(expected.back().second, caller_bytes_before), std::string::npos);
    EXPECT_TRUE(PromptWaitsForAnswer(door_->Caller())) << door_->Describe();

    door_->SendKeys("x");
    WaitForConsole("the door's screen again", PromptWaitsForAnswer);
    door_->Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Console().RowText(busy_row), kBusyLine);
    // The key went to the sysop screen, not into the caller's answer.
    EXPECT_EQ(door_->Console().RowText(busy_row + 1), "") << door_->Describe();
    EXPECT_EQ(door_->Console().TextAt(kStatusRow, 1, 11), "JOHN CALLER");
    // The door goes on: the caller's answer still works.
    door_->SendAsCaller("SECOND.GIF\r");
    WaitForBoth("the result row", [&](const VirtualScreen& screen) { return screen.RowText(5) == SecondRow(); });
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SysopScreenTest,
    ::testing::Values(
        SysopScreenCase{"Help",
                        kAltH,
                        {{1, "                     - - - Hatch Pilot Help - - -"},
                         {2, ""},
                         {3, "             ALT-I  System info        ALT-C  Forced chat mode"},
                         {4, "             UP-ARR Time limit + 2     DN-ARR Time limit - 2"},
                         {5, "             ALT-D  Drop to DOS        ALT-H  Help"},
                         {6, "                        ALT-F  Toggle Filter"},
                         {7, ""},
                         {19, ""},
                         {20, "                       - Any key to continue -"}}},
        SysopScreenCase{"SystemInformation",
                        kAltI,
                        {{1, ""},
                         {2, "- Current system information -"},
                         {3, ""},
                         // The speed is shown as a signed 16-bit figure.
                         {4, "    Baud rate: -27136"},
                         {5, "        Local: FALSE"},
                         {6, "     Graphics: 3"},
                         {7, "    Time left: 10"},
                         {8, "     Com Port: 1"},
                         {9, "         User: JOHN CALLER"},
                         {10, " Access level: 100"},
                         {11, "  Time-credit: 0"},
                         {12, "    Time-left: 10"},
                         {13, "  Node number: 1"},
                         {14, ""},
                         {15, "  - - - Hit any key - - -"}}}),
    [](const ::testing::TestParamInfo<SysopScreenCase>& info) { return info.param.label; });

// --- Chat ---------------------------------------------------------------------------------

class ChatTest : public SysopTest {
protected:
    // Starts chat and waits for the banner on both sides; gives the row of
    // the banner on the caller's screen (the console shows it on row 1).
    int EnterChat() {
        door_->SendKeys(kAltC);
        int caller_row = 0;
        EXPECT_TRUE(door_->WaitUntil([&] {
            caller_row = door_->Caller().FindRow(kChatBanner);
            return door_->Console().RowText(1) == kChatBanner && caller_row != 0;
        })) << door_->Describe();
        door_->Settle();
        return caller_row;
    }
};

// Rows 1-24 of both screens are the same, except the cell at column 80 of
// row 24: the redraw after chat never writes it, so the caller keeps what it
// had there while the console shows it as the chat's clear left it.
::testing::AssertionResult SameButTheLastCell(const VirtualScreen& caller, const VirtualScreen& console) {
    ::testing::AssertionResult rows = SameScreens(caller, console, 1, 23);
    if (!rows) return rows;
    for (int column = 1; column < 80; ++column) {
        const Cell theirs = caller.CellAt(24, column);
        const Cell ours = console.CellAt(24, column);
        if (theirs.text != ours.text || theirs.background != ours.background ||
            (ours.text != " " && theirs.foreground != ours.foreground)) {
            return ::testing::AssertionFailure() << "row 24 differs at column " << column << ":\n  caller : |"
                                                 << caller.RowText(24) << "|\n  console: |" << console.RowText(24)
                                                 << "|";
        }
    }
    return ::testing::AssertionSuccess();
}

// The rows from the chat banner down read as expected (the banner first).
bool ReadsFromTheBanner(const VirtualScreen& screen, const std::vector<std::string>& expected) {
    const int first = screen.FindRow(kChatBanner);
    if (first == 0 || first + static_cast<int>(expected.size()) - 1 > screen.Rows()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (screen.RowText(first + static_cast<int>(i)) != expected[i]) return false;
    }
    return true;
}

TEST_F(ChatTest, BothSidesTypeInTheirColoursAndTheCallersEscRestoresTheScreen) {
    Start("BBSTYPE QUICK\n");
    const std::unique_ptr<VirtualScreen> before = CallerSnapshot(*door_);
    const int banner_row = EnterChat();
    ASSERT_NE(banner_row, 0);
    EXPECT_EQ(door_->Caller().RowText(banner_row), kChatBanner);
    EXPECT_EQ(door_->Console().ForegroundAt(1, 1), 12);
    EXPECT_EQ(door_->Caller().ForegroundAt(banner_row, 1), 12);
    EXPECT_EQ(door_->Console().ForegroundAt(1, 29), 12);
    EXPECT_EQ(door_->Caller().ForegroundAt(banner_row, 29), 12);
    // The rest of the console is cleared; the caller's screen is not.
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(door_->Console().RowText(row), "") << "row " << row;
    EXPECT_EQ(door_->Caller().RowText(kPromptRow), kPrompt);

    // The first chat line: under the banner on each side.
    const auto chat_row = [&](const VirtualScreen& screen) {
        return &screen == &door_->Console() ? 2 : banner_row + 1;
    };
    door_->SendKeys("hi");
    WaitForBoth("the sysop's keys",
                [&](const VirtualScreen& screen) { return screen.RowText(chat_row(screen)) == "hi"; });
    door_->SendAsCaller("yo");
    WaitForBoth("the caller's keys",
                [&](const VirtualScreen& screen) { return screen.RowText(chat_row(screen)) == "hiyo"; });
    for (const VirtualScreen* screen : {&door_->Console(), &door_->Caller()}) {
        const int row = chat_row(*screen);
        SCOPED_TRACE(screen == &door_->Console() ? "console" : "caller");
        EXPECT_EQ(screen->ForegroundAt(row, 1), 9);   // the sysop's "h"
        EXPECT_EQ(screen->ForegroundAt(row, 2), 9);
        EXPECT_EQ(screen->ForegroundAt(row, 3), 14);  // the caller's "y"
        EXPECT_EQ(screen->ForegroundAt(row, 4), 14);
    }

    door_->SendAsCaller("\x1b");
    WaitForBoth("the door's screen after chat", PromptWaitsForAnswer);
    door_->Settle();
    EXPECT_FALSE(door_->Caller().Contains(kChatBanner)) << door_->Describe();
    EXPECT_TRUE(SameScreens(door_->Caller(), *before)) << "caller after chat vs before\n" << door_->Describe();
    EXPECT_TRUE(SameButTheLastCell(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Console().TextAt(kStatusRow, 1, 11), "JOHN CALLER");

    // The answer goes on where it was.
    door_->SendAsCaller("SECOND.GIF\r");
    WaitForBoth("the result row", [&](const VirtualScreen& screen) { return screen.RowText(5) == SecondRow(); });
}

TEST_F(ChatTest, LinesWrapBeforeColumn76WithAndWithoutABlank) {
    Start("BBSTYPE QUICK\n");
    const int banner_row = EnterChat();
    ASSERT_NE(banner_row, 0);
    // The sysop types 80 letters without a blank: the line breaks after
    // column 75 and the word goes on on the next line.
    std::string letters;
    for (int i = 0; i < 80; ++i) letters += static_cast<char>('a' + i % 26);
    door_->SendKeys(letters + "\r");
    WaitForBoth("the sysop's line", [&](const VirtualScreen& screen) {
        const int banner = screen.FindRow(kChatBanner);
        return banner != 0 && screen.RowText(banner + 2) == letters.substr(75) &&
               screen.CursorRow() == banner + 3 && screen.CursorColumn() == 1;
    });
    // The caller types a word after a blank across column 75, with a
    // mistake taken back inside it: the whole word moves to the next line.
    const std::string words = std::string(69, 'w') + " abcX\bdefgh";
    door_->SendAsCaller(words);
    const std::vector<std::string> expected = {kChatBanner, letters.substr(0, 75), letters.substr(75),
                                               std::string(69, 'w'), "abcdefgh"};
    // The caller's screen has scrolled by the time all this is written, so
    // each side is read from its banner down.
    const auto chat_reads = [&](const VirtualScreen& screen) { return ReadsFromTheBanner(screen, expected); };
    WaitForBoth("the wrapped chat lines", chat_reads);
    door_->Settle();
    EXPECT_TRUE(chat_reads(door_->Console())) << door_->Describe();
    EXPECT_TRUE(chat_reads(door_->Caller())) << door_->Describe();
    // The moved word is the caller's, in the caller's colour.
    const int caller_banner = door_->Caller().FindRow(kChatBanner);
    EXPECT_EQ(door_->Console().ForegroundAt(5, 1), 14);
    EXPECT_EQ(door_->Caller().ForegroundAt(caller_banner + 4, 1), 14);
    EXPECT_EQ(door_->Console().ForegroundAt(2, 1), 9);
    EXPECT_EQ(door_->Console().ForegroundAt(3, 1), 9);

    door_->SendKeys("\x1b");
    WaitForBoth("the door's screen after chat", PromptWaitsForAnswer);
}

// The moved word runs past the end of its new line too. That line has no
// blank, so it breaks there: the word is not erased and moved again.
TEST_F(ChatTest, AWordPastASecondWrapBreaksThereOnBothSides) {
    Start("BBSTYPE QUICK\n");
    ASSERT_NE(EnterChat(), 0);
    door_->SendAsCaller("hello " + std::string(140, 'b'));
    const std::vector<std::string> expected = {kChatBanner, "hello", std::string(75, 'b'), std::string(65, 'b')};
    const auto chat_reads = [&](const VirtualScreen& screen) { return ReadsFromTheBanner(screen, expected); };
    WaitForBoth("the word broken at the second line's end", chat_reads);
    door_->Settle();
    EXPECT_TRUE(chat_reads(door_->Console())) << door_->Describe();
    EXPECT_TRUE(chat_reads(door_->Caller())) << door_->Describe();
    door_->SendKeys("\x1b");
    WaitForBoth("the door's screen after chat", PromptWaitsForAnswer);
}

// The sysop calls chat while the prompt's light grey field is in force:
// chat is on the normal background on both sides all the same.
TEST_F(ChatTest, ChatFromThePromptIsOnTheDefaultBackground) {
    Start("BBSTYPE QUICK\n");
    const int banner_row = EnterChat();
    ASSERT_NE(banner_row, 0);
    door_->SendAsCaller("yo");
    WaitForBoth("the caller's keys", [&](const VirtualScreen& screen) {
        const int row = &screen == &door_->Console() ? 2 : banner_row + 1;
        return screen.RowText(row) == "yo";
    });
    for (const VirtualScreen* screen : {&door_->Console(), &door_->Caller()}) {
        SCOPED_TRACE(screen == &door_->Console() ? "console" : "caller");
        const int banner = screen == &door_->Console() ? 1 : banner_row;
        EXPECT_EQ(screen->BackgroundAt(banner, 1), 0);
        EXPECT_EQ(screen->BackgroundAt(banner + 1, 1), 0);
        EXPECT_EQ(screen->BackgroundAt(banner + 1, 2), 0);
    }
    // The console's window was cleared on that background too.
    EXPECT_EQ(door_->Console().BackgroundAt(10, 40), 0);
    door_->SendKeys("\x1b");
    WaitForBoth("the door's screen after chat", PromptWaitsForAnswer);
}

// Two colours swapped by the sysop's remap: the colours the door saves
// before an answer are the ones shown, so they come back as they were, not
// swapped back. The normal background here is red (0 shown as 4).
TEST_F(SysopTest, SwappedColoursComeBackAsShownAfterAnAnswer) {
    Start("BBSTYPE QUICK\nREMAPFORE 11 13\nREMAPFORE 13 11\nREMAPBACK 0 4\nREMAPBACK 4 0\n");
    door_->SendAsCaller("SECOND.GIF\r");
    WaitForBoth("the result row", [&](const VirtualScreen& screen) {
        return screen.RowText(5) == SecondRow() && PromptWaitsForAnswer(screen);
    });
    door_->Settle();
    for (const VirtualScreen* screen : {&door_->Console(), &door_->Caller()}) {
        SCOPED_TRACE(screen == &door_->Console() ? "console" : "caller");
        for (const int row : {4, 5}) {
            EXPECT_EQ(screen->ForegroundAt(row, 4), 13) << row;   // the name, asked in 11
            EXPECT_EQ(screen->BackgroundAt(row, 4), 4) << row;    // asked in 0
            EXPECT_EQ(screen->ForegroundAt(row, 26), 11) << row;  // the count, asked in 13
        }
    }
}

// The same swap and chat: the screen chat redraws holds the colours as they
// were shown, and they are sent as they are.
TEST_F(ChatTest, SwappedColoursComeBackAsShownAfterChat) {
    Start("BBSTYPE QUICK\nREMAPFORE 11 13\nREMAPFORE 13 11\n");
    EXPECT_EQ(door_->Caller().ForegroundAt(4, 4), 13);
    const std::unique_ptr<VirtualScreen> before = CallerSnapshot(*door_);
    ASSERT_NE(EnterChat(), 0);
    door_->SendAsCaller("\x1b");
    WaitForBoth("the door's screen after chat", PromptWaitsForAnswer);
    door_->Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), *before)) << "caller after chat vs before\n" << door_->Describe();
    EXPECT_TRUE(SameButTheLastCell(door_->Caller(), door_->Console())) << door_->Describe();
}

// A monochrome adapter with COLOR (the default) configured: chat captures
// the screen the adapter shows, so its redraw gives both sides the screen
// back instead of the other adapter kind's empty memory.
TEST_F(ChatTest, MonochromeAdapterGetsItsScreenBackAfterChat) {
    Start("BBSTYPE QUICK\n", {kSteadyClock, {"HATCH_VIDEO", "mda"}});
    const std::unique_ptr<VirtualScreen> before = CallerSnapshot(*door_);
    ASSERT_NE(EnterChat(), 0);
    door_->SendAsCaller("\x1b");
    WaitForCaller("the door's screen after chat", PromptWaitsForAnswer);
    door_->Settle();
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("FIRST.GIF", 256, 320, 200, 1234)) << door_->Describe();
    EXPECT_EQ(door_->Console().RowText(4), ResultRow("FIRST.GIF", 256, 320, 200, 1234)) << door_->Describe();
    EXPECT_TRUE(SameScreens(door_->Caller(), *before)) << "caller after chat vs before\n" << door_->Describe();
}

// --- Drop to a shell ---------------------------------------------------------------

// The command interpreter is named by COMSPEC; without it, by SHELL as on
// any Linux host.
enum class ShellNamedBy { Comspec, Shell };

class DosShellTest : public SysopTest, public ::testing::WithParamInterface<ShellNamedBy> {};

TEST_P(DosShellTest, AltDRunsTheShellAndTheDoorComesBackWithItsScreenAndLine) {
    const std::filesystem::path marker = directory_.Path() / "shell-ran";
    const std::filesystem::path script = directory_.Path() / "shell.sh";
    directory_.WriteFile("shell.sh", "#!/bin/sh\necho 'SHELL OUTPUT HERE'\necho ran > '" + marker.string() +
                                         "'\nexit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (GetParam() == ShellNamedBy::Comspec) {
        Start("BBSTYPE QUICK\n", {kSteadyClock, {"COMSPEC", script.string()}, {"SHELL", "/bin/false"}});
    } else {
        Start("BBSTYPE QUICK\n", {kSteadyClock, {"COMSPEC", ""}, {"SHELL", script.string()}});
    }

    door_->SendKeys(kAltD);
    WaitForCaller("the shell line", [](const VirtualScreen& caller) { return caller.FindRow(kShellLine) != 0; });
    ASSERT_TRUE(door_->WaitUntil([&] { return std::filesystem::exists(marker); })) << door_->Describe();
    const int shell_row = door_->Caller().FindRow(kShellLine);
    EXPECT_EQ(door_->Caller().RowText(shell_row), kShellLine);
    EXPECT_TRUE(door_->Console().EverShown("SHELL OUTPUT HERE")) << door_->Describe();

    WaitForConsole("the door's screen after the shell", [&](const VirtualScreen& console) {
        return PromptWaitsForAnswer(console) && console.RowText(shell_row) == kShellLine &&
               !console.Contains("SHELL OUTPUT HERE");
    });
    door_->Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Console().TextAt(kStatusRow, 1, 11), "JOHN CALLER");
    EXPECT_EQ(door_->Console().RowText(4), ResultRow("FIRST.GIF", 256, 320, 200, 1234));

    // The line is the caller's again: an answer gets its row on both sides.
    door_->SendAsCaller("SECOND.GIF\r");
    WaitForBoth("the result row", [&](const VirtualScreen& screen) { return screen.RowText(5) == SecondRow(); });
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// A shell that says it runs and waits for the test to let it end, so the
// test sees what the caller has while it runs.
class HeldShellTest : public SysopTest, public ::testing::WithParamInterface<std::string> {
protected:
    void StartWithHeldShell() {
        directory_.WriteFile("shell.sh", "#!/bin/sh\necho running > '" + Running().string() + "'\nwhile [ ! -e '" +
                                             Release().string() + "' ]; do sleep 0.05; done\n");
        std::filesystem::permissions(directory_.Path() / "shell.sh", std::filesystem::perms::owner_all);
        Start("BBSTYPE QUICK\n" + GetParam(),
              {kSteadyClock, {"COMSPEC", (directory_.Path() / "shell.sh").string()}});
    }
    void DropToTheShell() {
        door_->SendKeys(kAltD);
        ASSERT_TRUE(door_->WaitUntil([&] { return std::filesystem::exists(Running()); })) << door_->Describe();
    }
    void EndTheShell() {
        directory_.WriteFile("shell-release", "");
        WaitForBoth("the door's screen after the shell", PromptWaitsForAnswer);
        door_->Settle();
    }
    std::filesystem::path Running() const { return directory_.Path() / "shell-running"; }
    std::filesystem::path Release() const { return directory_.Path() / "shell-release"; }
};

// The two lines reach the caller before the shell starts, not when it ends.
TEST_P(HeldShellTest, TheCallerIsToldWhileTheShellRuns) {
    StartWithHeldShell();
    DropToTheShell();
    WaitForCaller("the shell line while the shell runs",
                  [](const VirtualScreen& caller) { return caller.FindRow(kShellLine) != 0; });
    EXPECT_FALSE(std::filesystem::exists(Release()));
    EndTheShell();
}

// The port is released while the shell runs: what the caller types then is
// not received, so it does not answer the prompt afterwards.
TEST_P(HeldShellTest, KeysTypedWhileTheShellRunsAreNotReceived) {
    StartWithHeldShell();
    DropToTheShell();
    door_->SendAsCaller("SECOND.GIF\r");
    EndTheShell();
    // A key typed now is the first the answer gets: it is echoed alone on
    // the row below the shell line, where the cursor was left.
    door_->SendAsCaller("X");
    WaitForBoth("the key typed after the shell", [](const VirtualScreen& screen) {
        const int shell_row = screen.FindRow(kShellLine);
        return shell_row != 0 && screen.RowText(shell_row + 1) == "X";
    });
    EXPECT_EQ(door_->Console().RowText(5), "") << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(5), "") << door_->Describe();
    door_->SendAsCaller("\bSECOND.GIF\r");
    WaitForBoth("the result row", [&](const VirtualScreen& screen) { return screen.RowText(5) == SecondRow(); });
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(SerialAccess, HeldShellTest, ::testing::Values("", "INTERNAL\n"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::string(info.param.empty() ? "Fossil" : "Internal");
                         });

INSTANTIATE_TEST_SUITE_P(Interpreter, DosShellTest, ::testing::Values(ShellNamedBy::Comspec, ShellNamedBy::Shell),
                         [](const ::testing::TestParamInfo<ShellNamedBy>& info) {
                             return std::string(info.param == ShellNamedBy::Comspec ? "Comspec" : "Shell");
                         });

}  // namespace
}  // namespace e2e
