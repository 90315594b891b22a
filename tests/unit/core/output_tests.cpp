// Door output: the exact bytes the caller is sent (colour codes, cursor
// positions, form feed, the 254/255-byte line end), the local copy (bells
// and digits), remapping, the graphics switch, local mode and the "<More>"
// pause.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/output.h"
#include "unit/core/sysop_fixture.h"

namespace {

// The observer is a plain function with no state of its own, so the bytes are collected in a
// global that each test must empty.
std::string Sent;
void RecordCallerByte(std::uint8_t byte) { Sent += static_cast<char>(byte); }

// Local mode is off so that output goes the caller's way, where the observer records it; the
// screen still gets its copy. With the status line and the pause off, the recorded bytes come from
// the test's own calls.
class OutputTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        Door.LocalMode = false;
        Door.StatusLineEnabled = false;
        Door.MorePauseEnabled = false;
        crt::TextColor(7);
        crt::TextBackground(0);
        Sent.clear();
        SetCallerByteObserver(RecordCallerByte);
    }
    void TearDown() override {
        // Removed before the base class cleans up, so that nothing it writes is recorded.
        SetCallerByteObserver(nullptr);
        SysopConsoleTest::TearDown();
    }
};

struct SentCase {
    const char* what;
    std::function<void()> action;
    std::string bytes;
};

TEST_F(OutputTest, CallerReceivesExactBytes) {
    // These two lengths straddle the limit of 255 bytes for a line with its end: 254 leaves room
    // for the return but not for the line feed, and 255 leaves room for neither.
    const std::string text254(254, 'x');
    const std::string text255(255, 'y');
    // Colour numbers are translated to the terminal's order, so blue 1 is sent as 44 and red 4 as
    // 31. A foreground of 8 or more gets a leading 1 for bright, as 14 = 8 + 6 gives "1;33"; lower
    // ones get 0. Out of range values wrap: 30 - 16 = 14 for the foreground, 9 - 8 = 1 for the
    // background. A position is sent row first, although the call names the column first.
    const SentCase cases[] = {
        {"yellow", [] { DoorSetForeground(14); }, "\x1b[1;33m"},
        {"light grey", [] { DoorSetForeground(7); }, "\x1b[0;37m"},
        {"black", [] { DoorSetForeground(0); }, "\x1b[0;30m"},
        {"dark grey", [] { DoorSetForeground(8); }, "\x1b[1;30m"},
        {"white", [] { DoorSetForeground(15); }, "\x1b[1;37m"},
        {"background blue", [] { DoorSetBackground(1); }, "\x1b[44m"},
        {"background brown", [] { DoorSetBackground(6); }, "\x1b[43m"},
        {"white on blue", [] { DoorSetColours(15, 1); }, "\x1b[1;37;44m"},
        {"red on cyan", [] { DoorSetColours(4, 3); }, "\x1b[0;31;46m"},
        {"gotoxy", [] { DoorGotoXY(42, 20); }, "\x1b[20;42f"},
        {"clear", [] { DoorClearScreen(); }, "\x0c"},
        {"write", [] { DoorWrite("a\a1"); }, "a\a1"},
        {"line", [] { DoorWriteLine("ab"); }, "ab\r\n"},
        {"empty line", [] { DoorWriteLine(""); }, "\r\n"},
        {"254 line", [&] { DoorWriteLine(text254); }, text254 + "\r"},
        {"255 line", [&] { DoorWriteLine(text255); }, text255},
        {"out of range foreground", [] { DoorSetForeground(30); }, "\x1b[1;33m"},
        {"out of range background", [] { DoorSetBackground(9); }, "\x1b[44m"},
    };
    for (const SentCase& c : cases) {
        Sent.clear();
        c.action();
        EXPECT_EQ(Sent, c.bytes) << c.what;
    }
}

// The setters remap what they are asked (14 shows as 12, 1 as 4); a colour
// as shown is set again as it is, although 12 and 4 are remapped too.
TEST_F(OutputTest, RemapChangesWhatIsShownAndSent) {
    // The entries form chains, 14 to 12 to 9 and 1 to 4 to 2, so a setter that remapped twice, or
    // remapped a shown colour, would end on 9 and 2.
    Door.ColourRemap.Foreground[14] = 12;
    Door.ColourRemap.Background[1] = 4;
    Door.ColourRemap.Foreground[12] = 9;
    Door.ColourRemap.Background[4] = 2;
    const struct {
        const char* what;
        void (*set)();
    } ways[] = {
        {"remapped", [] { DoorSetForeground(14); DoorSetBackground(1); }},
        {"as shown", [] { DoorSetShownForeground(12); DoorSetShownBackground(4); }},
    };
    for (const auto& way : ways) {
        Sent.clear();
        way.set();
        // Both ways must send the same bytes: 12 is bright red, "1;31", and background 4 is "41".
        // On the screen they join as 0x4C.
        EXPECT_EQ(Sent, "\x1b[1;31m\x1b[41m") << way.what;
        EXPECT_EQ(Door.CurrentForeground, 12) << way.what;
        EXPECT_EQ(Door.CurrentBackground, 4) << way.what;
        EXPECT_EQ(crt::TextAttr(), 0x4C) << way.what;
    }
    Sent.clear();
    DoorSetColours(14, 1);  // no remapping for the pair
    EXPECT_EQ(Sent, "\x1b[1;33;44m");
    EXPECT_EQ(crt::TextAttr(), 0x1E);
}

TEST_F(OutputTest, GraphicsOffChangesNoColourButStillPositions) {
    // Turned off after the fixture has set light grey on black, so that is the colour which must
    // survive the three setters.
    Door.GraphicsEnabled = false;
    DoorSetForeground(14);
    DoorSetBackground(1);
    DoorSetColours(15, 1);
    EXPECT_EQ(crt::TextAttr(), 0x07);
    EXPECT_EQ(Door.CurrentForeground, 7);
    DoorGotoXY(3, 2);
    DoorClearScreen();
    // The cursor position and the form feed still reach the caller, with no colour code between
    // them.
    EXPECT_EQ(Sent, "\x1b[2;3f\x0c");
}

TEST_F(OutputTest, LocalModeSendsNothingAndShowsEverything) {
    Door.LocalMode = true;
    DoorClearScreen();
    DoorSetForeground(14);
    DoorGotoXY(5, 3);
    DoorWriteLine("local");
    // The same calls would send bytes to a remote caller; here their whole effect is on the
    // screen.
    EXPECT_EQ(Sent, "");
    EXPECT_EQ(RowText(3, 5, 9), "local");
    EXPECT_EQ(AttributeAt(5, 3), 0x0E);
    EXPECT_EQ(crt::WhereY(), 4);
}

TEST_F(OutputTest, LocalCopyDropsBellsWhenQuietAndHidesDigitsWhenFiltered) {
    struct LocalCase {
        bool quiet, allowed, on;
        const char* shown;
    };
    const LocalCase cases[] = {
        {false, false, false, "a1b2"}, {true, false, false, "a1b2"},
        {false, true, false, "a1b2"},  {false, false, true, "a1b2"},
        {false, true, true, "a*b*"},   {true, true, true, "a*b*"},
    };
    for (const bool whole_line : {false, true}) {
        for (const LocalCase& c : cases) {
            Door.Quiet = c.quiet;
            Door.FilterAllowed = c.allowed;
            Door.FilterOn = c.on;
            crt::ClrScr();
            Sent.clear();
            if (whole_line) DoorWriteLine("a1\ab2");
            else DoorWrite("a1\ab2");
            EXPECT_EQ(Sent, whole_line ? "a1\ab2\r\n" : "a1\ab2");
            EXPECT_EQ(RowText(1, 1, 4), c.shown) << (whole_line ? "line" : "text");
            EXPECT_EQ(crt::WhereY(), whole_line ? 2 : 1);
        }
    }
}

TEST_F(OutputTest, MonoKeepsLocalColoursButRemembersThem) {
    Door.ColourDisplay = false;
    SetLocalForeground(14);
    SetLocalBackground(1);
    // The screen keeps 0x07, while the two fields below take the colours that were asked for.
    EXPECT_EQ(crt::TextAttr(), 0x07);
    EXPECT_EQ(Door.LocalForeground, 14);
    EXPECT_EQ(Door.LocalBackground, 1);
}

// The pause needs a key; the local keyboard gives it in local mode.
TEST_F(OutputTest, MorePauseAfterTwentyThreeLines) {
    Door.LocalMode = true;
    Door.MorePauseEnabled = true;
    // Row 25 stays outside the window, so the pause is expected on row 24.
    crt::Window(1, 1, 80, 24);
    DoorClearScreen();
    // The count is 1 after the clear, so 22 lines bring it to 23, one short of the pause. No key
    // has been typed yet, and a pause that came early would find none.
    for (int line = 0; line < 22; ++line) DoorWriteLine("line");
    EXPECT_EQ(Door.LineCounter, 23);
    // Typed before the line that triggers the pause, because that call does not return until it
    // has a key.
    PushTyped("k");
    DoorWriteLine("last");
    EXPECT_FALSE(bios::KeyWaiting());  // the pause took the key
    EXPECT_EQ(Door.LineCounter, 1);
    // The six columns of "<More>" are blank again, and the cursor is back at the start of the row
    // for the next line.
    EXPECT_EQ(RowText(24, 1, 6), "      ");
    EXPECT_EQ(crt::WhereX(), 1);
}

TEST_F(OutputTest, ClearScreenRestartsTheLineCount) {
    Door.LocalMode = true;
    Door.MorePauseEnabled = true;
    // Without the restart these 20 lines and the 22 below would pass the pause, which would wait
    // for a key that nobody types.
    for (int line = 0; line < 20; ++line) DoorWriteLine("x");
    DoorClearScreen();
    for (int line = 0; line < 22; ++line) DoorWriteLine("y");
    EXPECT_EQ(Door.LineCounter, 23);
}

}  // namespace
