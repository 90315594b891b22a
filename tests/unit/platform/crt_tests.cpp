// The runtime console: window, clearing, cursor, colours and teletype output
// as they land in screen memory; text modes per adapter; key reading.
#include "platform/rtl/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/bios.h"

namespace {

// Drives the crt calls and checks most results against the bytes in bios::ActiveVideoMemory(), so
// a test sees what landed on the screen as well as the cursor crt reports. The adapter, text mode,
// window, colours and key queue are shared by the whole process, so the fixture sets them afresh
// before each test. Tests address crt in window coordinates but read cells back in screen
// coordinates, both counted from 1. Keys are queued with bios::PushKey before a read, so no test
// has to wait for a typist.
class CrtTest : public ::testing::Test {
protected:
    // The adapter comes before TextMode because the rows a mode gives depend on it. TextMode then
    // blanks the screen and restores attribute 07h and the full window.
    void SetUp() override {
        bios::SetAdapter(bios::Adapter::VgaColour);
        bios::ClearKeyboard();
        crt::TextMode(crt::CO80);
    }

    // A cell is two bytes, character first, in rows of 80 cells: (10, 5) is byte (4 * 80 + 9) * 2
    // = 658.
    static char CharAt(int x, int y) {  // 1-based screen coordinates
        return static_cast<char>(bios::ActiveVideoMemory()[((y - 1) * 80 + (x - 1)) * 2]);
    }
    static std::uint8_t AttrAt(int x, int y) { return bios::ActiveVideoMemory()[((y - 1) * 80 + (x - 1)) * 2 + 1]; }
    static std::string RowText(int y, int from_x, int to_x) {
        std::string text;
        for (int x = from_x; x <= to_x; ++x) text.push_back(CharAt(x, y));
        return text;
    }
    // Row 1 gets A and row 25 gets Y. Only 79 letters are written, since an 80th on row 25 would
    // wrap and scroll the screen; column 80 stays blank. The full window is left set.
    static void FillScreenWithRowLetters() {
        for (int y = 1; y <= 25; ++y) {
            crt::Window(1, 1, 80, 25);
            crt::GotoXY(1, y);
            crt::Write(std::string(79, static_cast<char>('A' + y - 1)));
        }
    }
};

TEST_F(CrtTest, TextModeRowsPerAdapter) {
    const struct {
        bios::Adapter adapter;
        std::uint16_t start_mode;
        int rows_8x8;
    } cases[] = {
        {bios::Adapter::VgaColour, 3, 50}, {bios::Adapter::EgaColour, 3, 43}, {bios::Adapter::Cga, 3, 25},
        {bios::Adapter::Mda, 7, 25},       {bios::Adapter::VgaMono, 7, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        bios::SetAdapter(c.adapter);
        EXPECT_EQ(crt::LastMode(), c.start_mode);
        crt::TextMode(crt::CO80 + crt::Font8x8);
        EXPECT_EQ(crt::ScreenRows(), c.rows_8x8);
        // GotoXY ignores a place outside the window, so WhereY would stay at 1 if the window had
        // kept fewer rows than the screen.
        crt::GotoXY(1, c.rows_8x8);
        EXPECT_EQ(crt::WhereY(), c.rows_8x8);  // the window covers every row
        crt::TextMode(c.start_mode);
        EXPECT_EQ(crt::ScreenRows(), 25);
        EXPECT_EQ(crt::LastMode(), c.start_mode);
    }
}

TEST_F(CrtTest, TextModeClearsAndResetsColoursAndWindow) {
    crt::TextColor(14);
    crt::TextBackground(1);
    crt::Window(10, 5, 20, 8);
    crt::Write("xyz");
    crt::TextMode(crt::CO80);
    EXPECT_EQ(crt::TextAttr(), 0x07);
    EXPECT_EQ(CharAt(10, 5), ' ');
    EXPECT_EQ(crt::WhereX(), 1);
    // The old window was 11 by 4, so this move is accepted only if TextMode gave back the full
    // one.
    crt::GotoXY(80, 25);
    EXPECT_EQ(crt::WhereX(), 80);
    EXPECT_EQ(crt::WhereY(), 25);
}

// The background is the high nibble: 1 * 16 + 14 = 1Eh. Adding 128 to a colour sets the blink bit,
// 80h + 10h + 4 = 94h, and a later TextBackground(7) keeps that bit, giving F4h.
TEST_F(CrtTest, ColoursMakeTheAttribute) {
    crt::TextColor(14);
    crt::TextBackground(1);
    EXPECT_EQ(crt::TextAttr(), 0x1E);
    crt::TextColor(4 + 128);
    EXPECT_EQ(crt::TextAttr(), 0x94);
    crt::TextBackground(7);
    EXPECT_EQ(crt::TextAttr(), 0xF4);
    crt::Write("Q");
    EXPECT_EQ(AttrAt(1, 1), 0xF4);
}

TEST_F(CrtTest, WindowIsRelativeAndInvalidOnesAreIgnored) {
    crt::Window(11, 6, 30, 10);
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 1);
    crt::Write("hi");
    EXPECT_EQ(RowText(6, 11, 12), "hi");
    // Each entry breaks one rule: left below 1, right past 80, left after right, top after bottom,
    // bottom past 25. The old window is 20 by 5, so its corner must still be reachable.
    for (const auto& w : {std::array<int, 4>{0, 1, 80, 25}, {1, 1, 81, 25}, {5, 1, 4, 25}, {1, 9, 80, 8},
                          {1, 1, 80, 26}}) {
        crt::Window(w[0], w[1], w[2], w[3]);
        crt::GotoXY(20, 5);
        EXPECT_EQ(crt::WhereX(), 20) << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
        EXPECT_EQ(crt::WhereY(), 5);
        crt::GotoXY(21, 5);  // just outside the old window: still ignored
        EXPECT_EQ(crt::WhereX(), 20);
    }
}

TEST_F(CrtTest, GotoOutsideTheWindowIsIgnored) {
    // One row short of the screen, so that (1, 25) is a real screen cell yet outside the window.
    crt::Window(1, 1, 80, 24);
    crt::GotoXY(5, 7);
    for (const auto& p : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 25}, {-3, 4}}) {
        crt::GotoXY(p.first, p.second);
        EXPECT_EQ(crt::WhereX(), 5);
        EXPECT_EQ(crt::WhereY(), 7);
    }
    crt::GotoXY(80, 24);
    EXPECT_EQ(crt::WhereX(), 80);
    EXPECT_EQ(crt::WhereY(), 24);
}

TEST_F(CrtTest, ClrEolClearsToTheWindowEdgeInTheCurrentColour) {
    FillScreenWithRowLetters();
    crt::Window(1, 1, 40, 25);
    crt::GotoXY(10, 3);
    crt::TextBackground(4);
    crt::ClrEol();
    EXPECT_EQ(RowText(3, 1, 9), "CCCCCCCCC");
    // Columns 10 to 40 are 31 cells. They take background 4 with the default foreground 7, hence
    // 47h.
    EXPECT_EQ(RowText(3, 10, 40), std::string(31, ' '));
    EXPECT_EQ(AttrAt(10, 3), 0x47);
    EXPECT_EQ(AttrAt(40, 3), 0x47);
    EXPECT_EQ(CharAt(41, 3), 'C');
    EXPECT_EQ(crt::WhereX(), 10);
}

TEST_F(CrtTest, ClrScrClearsOnlyTheWindow) {
    FillScreenWithRowLetters();
    crt::Window(5, 2, 10, 4);
    crt::Write("zz");
    crt::ClrScr();
    EXPECT_EQ(RowText(2, 5, 10), "      ");
    EXPECT_EQ(RowText(4, 5, 10), "      ");
    EXPECT_EQ(RowText(2, 4, 4), "B");
    EXPECT_EQ(RowText(5, 5, 5), "E");
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 1);
}

// A window as wide as the screen is one run of memory, cleared whole.
TEST_F(CrtTest, ClrScrOfAFullWidthWindowClearsItsRowsWithTheAttribute) {
    FillScreenWithRowLetters();
    crt::Window(1, 2, 80, 4);
    crt::TextBackground(1);
    crt::ClrScr();
    for (const int row : {2, 3, 4}) EXPECT_EQ(RowText(row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(1, 2), 0x17);
    EXPECT_EQ(AttrAt(80, 4), 0x17);
    EXPECT_EQ(RowText(1, 1, 79), std::string(79, 'A'));
    EXPECT_EQ(RowText(5, 1, 79), std::string(79, 'E'));
}

TEST_F(CrtTest, TeletypeControls) {
    crt::Window(11, 1, 20, 25);
    // Backspace moves without erasing: from column 4 back to 2, where X replaces b and c stays.
    crt::Write("abc\b\bX");
    EXPECT_EQ(RowText(1, 11, 13), "aXc");
    crt::Write("\r");
    EXPECT_EQ(crt::WhereX(), 1);
    crt::Write("\b\b");  // not past the window's left edge
    EXPECT_EQ(crt::WhereX(), 1);
    crt::Write("\n");  // line feed keeps the column
    crt::GotoXY(4, 2);
    crt::Write("\n");
    EXPECT_EQ(crt::WhereX(), 4);
    EXPECT_EQ(crt::WhereY(), 3);
    crt::Write("\a");  // sounds, writes nothing
    EXPECT_EQ(CharAt(14, 3), ' ');
    EXPECT_EQ(crt::WhereX(), 4);
}

TEST_F(CrtTest, EveryOtherByteIsStoredAsItsGlyph) {
    // The length is given because the string starts with a NUL, at which a plain literal
    // conversion would stop.
    crt::Write(std::string("\x00\x01\x1b\x0c\xdb\xff\x7f", 7));
    const std::uint8_t expected[] = {0x00, 0x01, 0x1B, 0x0C, 0xDB, 0xFF, 0x7F};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<std::uint8_t>(CharAt(1 + i, 1)), expected[i]) << i;
    EXPECT_EQ(crt::WhereX(), 8);
}

TEST_F(CrtTest, WrapsAtTheWindowsRightEdge) {
    crt::Window(11, 1, 15, 25);
    crt::Write("12345678");
    EXPECT_EQ(RowText(1, 11, 15), "12345");
    EXPECT_EQ(RowText(2, 11, 13), "678");
    EXPECT_EQ(CharAt(16, 1), ' ');
    EXPECT_EQ(crt::WhereX(), 4);
    EXPECT_EQ(crt::WhereY(), 2);
}

TEST_F(CrtTest, LineFeedPastTheLastRowScrollsOnlyTheWindow) {
    FillScreenWithRowLetters();
    crt::Window(5, 3, 20, 6);  // rows C to F, columns 5 to 20
    crt::TextBackground(2);
    // Window row 4 is screen row 6, the window's last, so the line feed moves D to F up one row
    // and opens a new row in attribute 27h.
    crt::GotoXY(1, 4);
    crt::Write("\nnew");
    EXPECT_EQ(RowText(3, 5, 20), std::string(16, 'D'));
    EXPECT_EQ(RowText(5, 5, 20), std::string(16, 'F'));
    EXPECT_EQ(RowText(6, 5, 20), "new" + std::string(13, ' '));
    EXPECT_EQ(AttrAt(20, 6), 0x27);
    EXPECT_EQ(crt::WhereY(), 4);
    // Outside the window nothing moved.
    EXPECT_EQ(RowText(2, 1, 79), std::string(79, 'B'));
    EXPECT_EQ(RowText(7, 1, 79), std::string(79, 'G'));
    EXPECT_EQ(RowText(3, 1, 4), "CCCC");
    EXPECT_EQ(RowText(3, 21, 79), std::string(59, 'C'));
}

TEST_F(CrtTest, WritingTheLastCellOfTheWindowScrollsIt) {
    crt::Window(1, 1, 80, 25);
    crt::GotoXY(1, 25);
    crt::Write("bottom");
    crt::GotoXY(80, 25);
    // The wrap happens at once, not at the next character: Z is already on row 24 when it is
    // checked.
    crt::Write("Z");
    EXPECT_EQ(RowText(24, 1, 6), "bottom");
    EXPECT_EQ(CharAt(80, 24), 'Z');
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 25);
}

// The BIOS knows no window: a cursor it put outside one writes where it
// stands, and the glyph there sends it to the window's left edge a row down
// (a row below the window stays, the window scrolls). Off the screen
// nothing is written and the cursor stays.
TEST_F(CrtTest, ACursorTheBiosPutOutsideTheWindowWritesWhereItStands) {
    crt::Window(11, 1, 15, 5);
    const auto place_bios_cursor = [](int x, int y) {  // 1-based screen coordinates
        bios::Screen().cursor_x = x - 1;
        bios::Screen().cursor_y = y - 1;
    };
    place_bios_cursor(21, 1);
    crt::Write("ab");
    EXPECT_EQ(CharAt(21, 1), 'a');
    EXPECT_EQ(CharAt(11, 2), 'b');
    EXPECT_EQ(crt::WhereX(), 2);
    EXPECT_EQ(crt::WhereY(), 2);
    place_bios_cursor(13, 10);
    crt::Write("abcd");
    EXPECT_EQ(RowText(10, 11, 15), "d abc");
    EXPECT_EQ(CharAt(11, 1), 'b') << "the window scrolled";
    EXPECT_EQ(CharAt(11, 2), ' ');
    EXPECT_EQ(CharAt(21, 1), 'a') << "outside the window nothing moved";
    EXPECT_EQ(bios::Screen().cursor_x, 11);
    EXPECT_EQ(bios::Screen().cursor_y, 9);
    place_bios_cursor(81, 3);
    crt::Write("zz");
    EXPECT_EQ(bios::Screen().cursor_x, 80);
    EXPECT_EQ(bios::Screen().cursor_y, 2);
    EXPECT_EQ(RowText(3, 1, 80), std::string(80, ' '));
    EXPECT_EQ(RowText(4, 1, 80), std::string(80, ' '));
}

TEST_F(CrtTest, TheBiosCursorFollows) {
    crt::Window(3, 4, 80, 25);
    crt::GotoXY(2, 3);
    // The BIOS cursor counts from 0 on the whole screen: column 3 + 2 - 1 = 4 becomes 3, row 4 + 3
    // - 1 = 6 becomes 5.
    EXPECT_EQ(bios::Screen().cursor_x, 3);
    EXPECT_EQ(bios::Screen().cursor_y, 5);
    const std::uint64_t before = bios::ScreenGeneration();
    crt::Write("ab");
    EXPECT_EQ(bios::Screen().cursor_x, 5);
    EXPECT_GT(bios::ScreenGeneration(), before);
}

TEST_F(CrtTest, ExtendedKeysReadAsZeroThenScanCode) {
    bios::PushKey({0, 46});
    bios::PushKey({'x', 45});
    ASSERT_TRUE(crt::KeyPressed());
    EXPECT_EQ(crt::ReadKey(), 0);
    // The scan code is still owed after the zero, so a key must be reported until it is read.
    EXPECT_TRUE(crt::KeyPressed());
    EXPECT_EQ(crt::ReadKey(), 46);
    EXPECT_EQ(crt::ReadKey(), 'x');
    EXPECT_FALSE(crt::KeyPressed());
}

TEST_F(CrtTest, ReadLnEchoesEditsAndEnds) {
    for (const char key : std::string("jx\bane\r")) bios::PushKey({static_cast<std::uint8_t>(key), 0});
    crt::GotoXY(1, 10);
    crt::Write(">");
    EXPECT_EQ(crt::ReadLn(30), "jane");
    EXPECT_EQ(RowText(10, 1, 6), ">jane ");
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 11);
}

TEST_F(CrtTest, ReadLnKeepsAtMostMaxBytesAndSkipsExtendedKeys) {
    bios::PushKey({'a', 0});
    // The character is 0, so the whole key is dropped; its 72 must not slip in as the letter H.
    // The d typed later is the fourth byte and is dropped too.
    bios::PushKey({0, 72});
    for (const char key : std::string("bcd\r")) bios::PushKey({static_cast<std::uint8_t>(key), 0});
    EXPECT_EQ(crt::ReadLn(3), "abc");
}

}  // namespace
