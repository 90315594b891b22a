// Door input through the local keyboard (the key watcher serves it in local
// mode): cursor-key sequences and the other sequences taken whole, the
// dropped control keys, the filter, and the
// line editor with its field, backspace, the length limits and type-ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/output.h"
#include "unit/core/sysop_fixture.h"

namespace {

// The length of the key list also sets how often DoorGetKey is called, so a list that is too long
// would leave the test waiting for a key.
struct KeyCase {
    std::string typed;
    std::vector<std::uint8_t> keys;
};

class InputTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        Door.StatusLineEnabled = false;
        Door.MorePauseEnabled = false;
        crt::TextColor(7);
        crt::TextBackground(0);
    }
    // Reads a line; the keyboard must hold everything the editor needs.
    Text255 ReadLine(std::uint16_t max_length, bool coloured = true) {
        Text255 text("stale");
        DoorReadLine(text, max_length, coloured);
        return text;
    }
    // Each case typed alone gives exactly its keys, and nothing is left.
    template <std::size_t Count>
    void ExpectKeys(const KeyCase (&cases)[Count]) {
        for (const KeyCase& c : cases) {
            bios::ClearKeyboard();
            PushTyped(c.typed);
            std::vector<std::uint8_t> keys;
            for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(DoorGetKey());
            EXPECT_EQ(keys, c.keys) << "typed " << testing::PrintToString(c.typed);
            EXPECT_FALSE(bios::KeyWaiting()) << "typed " << testing::PrintToString(c.typed);
        }
    }
};

TEST_F(InputTest, DoorGetKeyDecodesSequencesAndDropsControlKeys) {
    const KeyCase cases[] = {
        {"\x1b[A", {5}},
        {"\x1b[B", {24}},
        {"\x1b[C", {4}},
        {"\x1b[D", {19}},
        {"\x1b[1A", {5}},
        {"\x1b[2Jx", {'x'}},
        {"\x1b[Zy", {'y'}},
        {"\x1bq", {27, 'q'}},
        {"\x1b", {27}},
        {"\x01x", {'x'}},
        {"\x0ey", {'y'}},
        {"\x1b\x0e", {27, 14}},
        {"\x1b\x01z", {27, 'z'}},
        {"ab\r", {'a', 'b', 13}},
    };
    ExpectKeys(cases);
}

// Keys the door has no code for: the whole sequence is taken, up to its
// final byte, and types nothing; the final byte alone decides, so a cursor
// key with a modifier is still the cursor key. A byte that cannot stand in
// a sequence ends it unfinished and goes with it.
TEST_F(InputTest, OtherSequencesAreTakenWholeAndTypeNothing) {
    const KeyCase cases[] = {
        {"\x1b[11~x", {'x'}},       // F1 (SyncTERM, PuTTY)
        {"\x1b[3~x", {'x'}},        // Delete
        {"\x1b[24;2~x", {'x'}},     // shifted F12
        {"\x1b[?1;2cx", {'x'}},     // a terminal's answer to a query
        {"\x1b[1 @x", {'x'}},       // with an intermediate byte
        {"\x1b[1;5A", {5}},         // ctrl-cursor up
        {"\x1b[0D", {19}},
        {"\x1bOA", {5}},            // cursor keys in application mode
        {"\x1bOD", {19}},
        {"\x1bOPx", {'x'}},         // F1 (xterm, Linux telnet in xterm)
        {"\x1bO2Qx", {'x'}},        // shifted F2, older xterm
        {"\x1bO", {27, 'O'}},       // ESC and a letter with nothing behind it
        {"\x1b[1\rx", {'x'}},
        {"\x1b[2\x7fx", {'x'}},
    };
    ExpectKeys(cases);
}

TEST_F(InputTest, FilteredKeyShowsControlAndHighBytesAsDots) {
    struct FilterCase {
        std::uint8_t typed, given;
    };
    // Backspace, tab, return and 32 to 126 pass unchanged; the samples on both sides of these
    // limits, such as 31 and 127, turn into dots.
    const FilterCase cases[] = {{8, 8}, {9, 9}, {13, 13}, {32, 32}, {'A', 'A'}, {126, 126}, {2, '.'},
                                {7, '.'}, {10, '.'}, {12, '.'}, {31, '.'}, {127, '.'}, {200, '.'}, {255, '.'}};
    for (const FilterCase& c : cases) {
        bios::PushKey(bios::Key{c.typed, 0});
        EXPECT_EQ(DoorGetKeyFiltered(), c.given) << int(c.typed);
    }
    // The filter works on the decoded key: the three bytes become key 5, which is a control byte
    // and so gives one dot, not three.
    PushTyped("\x1b[A");
    EXPECT_EQ(DoorGetKeyFiltered(), '.');
}

TEST_F(InputTest, KeyPressedSeesTheKeyboardButNotAHeldBackKey) {
    EXPECT_FALSE(DoorKeyPressed());
    // A key held back is handed out ahead of the keyboard, but DoorKeyPressed does not report it.
    // Code that asks first and reads after would leave such a key waiting.
    Door.PushedBackKey = 'q';
    EXPECT_FALSE(DoorKeyPressed());
    PushTyped("w");
    EXPECT_TRUE(DoorKeyPressed());
    EXPECT_EQ(DoorGetKey(), 'q');
    EXPECT_EQ(DoorGetKey(), 'w');
}

TEST_F(InputTest, ReadLineKeepsToTheMaximumAndBackspacesWithinTheText) {
    struct LineCase {
        std::string typed;
        std::uint16_t max_length;
        std::string answer;
    };
    // The thirteenth letter is dropped, and backspaces on empty text do nothing. In the third case
    // the tab is kept, while 127 and the left arrow each become one dot. A line feed does not end
    // the line; it is a dot like other control bytes.
    const LineCase cases[] = {
        {"ABCDEFGHIJKLM\r", 12, "ABCDEFGHIJKL"},
        {"\b\bAB\bC\r", 12, "AC"},
        {"A\tB\x7f\x1b[D\r", 12, "A\tB.."},
        {"\r", 12, ""},
        {"\n\r", 12, "."},
    };
    for (const LineCase& c : cases) {
        bios::ClearKeyboard();
        PushTyped(c.typed);
        EXPECT_EQ(ReadLine(c.max_length), c.answer) << testing::PrintToString(c.typed);
    }
}

TEST_F(InputTest, LongLinesKeepTheirLastTwoHundredCharacters) {
    std::string typed;
    // Running letters make each position recognisable, so the comparison shows which end of the
    // text was lost.
    for (int i = 0; i < 203; ++i) typed += static_cast<char>('a' + i % 26);
    PushTyped(typed + "\r");
    // The maximum of 255 is not what limits this line: of 203 characters the first three fall off
    // and the last 200 stay.
    const Text255 answer = ReadLine(255, false);
    EXPECT_EQ(answer.size(), 200u);
    EXPECT_EQ(answer, typed.substr(3));
}

TEST_F(InputTest, BackspaceOnEmptyTextWritesNothing) {
    // Starting in the middle of the row leaves room for a wrong backspace to show on the left.
    crt::GotoXY(10, 5);
    PushTyped("\b\b\r");
    EXPECT_EQ(ReadLine(12, false), "");
    EXPECT_EQ(RowText(5, 1, 20), std::string(20, ' '));
}

TEST_F(InputTest, ColouredFieldEndsAsWhiteAnswerOnTheNormalBackground) {
    // With a maximum of 12 the field covers columns 42 to 53, so column 54 is the first that must
    // keep its colour.
    crt::GotoXY(42, 20);
    PushTyped("AB\r");
    EXPECT_EQ(ReadLine(12), "AB");
    EXPECT_EQ(RowText(20, 42, 53), "AB          ");
    // 0x0F is white on black, and it covers the unused blanks of the field as well as the two
    // typed letters.
    for (int column = 42; column <= 53; ++column) EXPECT_EQ(AttributeAt(column, 20), 0x0F) << column;
    EXPECT_EQ(AttributeAt(54, 20), 0x07);
    EXPECT_EQ(Door.CurrentForeground, 7);
    EXPECT_EQ(crt::WhereY(), 21);
}

// The colours saved before the answer are the ones shown, already remapped:
// with two colours swapped they must come back as they were, not be
// swapped back.
TEST_F(InputTest, RemappedColoursComeBackAsTheyWereShown) {
    Door.ColourRemap.Foreground[10] = 11;
    Door.ColourRemap.Foreground[11] = 10;
    Door.ColourRemap.Background[0] = 4;
    Door.ColourRemap.Background[4] = 0;
    // Asking for 10 shows 11, and asking for background 0 shows 4. Restoring those through the
    // remapping setters would turn 11 back into 10 and 4 into 0.
    DoorSetForeground(10);
    DoorSetBackground(0);
    crt::GotoXY(42, 20);
    PushTyped("AB\r");
    EXPECT_EQ(ReadLine(12), "AB");
    EXPECT_EQ(AttributeAt(42, 20), 0x4F);  // the white answer on the red it stood on
    EXPECT_EQ(Door.CurrentForeground, 11);
    EXPECT_EQ(Door.CurrentBackground, 4);

    // An answer from type-ahead takes another way through the editor, and it must restore the
    // colour too.
    Door.TypeAheadText = "C.GIF";
    EXPECT_EQ(ReadLine(12), "C.GIF");
    EXPECT_EQ(Door.CurrentForeground, 11);
}

TEST_F(InputTest, NoFieldWithoutGraphics) {
    Door.GraphicsEnabled = false;
    crt::GotoXY(42, 20);
    PushTyped("AB\r");
    EXPECT_EQ(ReadLine(12), "AB");
    // The first and last columns of the would-be field both keep the normal attribute.
    EXPECT_EQ(AttributeAt(42, 20), 0x07);
    EXPECT_EQ(AttributeAt(53, 20), 0x07);
}

TEST_F(InputTest, TypeAheadAnswersTheNextReadWithoutReading) {
    PushTyped("A.GIF;B.GIF\r");
    EXPECT_EQ(ReadLine(12), "A.GIF");
    EXPECT_EQ(Door.TypeAheadText, "B.GIF");
    PushTyped("Z\r");  // must stay unread
    // A fixed place to look for the echo of the stored answer.
    crt::GotoXY(1, 10);
    EXPECT_EQ(ReadLine(12), "B.GIF");
    EXPECT_EQ(RowText(10, 1, 6), "B.GIF ");
    EXPECT_EQ(AttributeAt(1, 10), 0x0F);
    EXPECT_EQ(crt::WhereY(), 10);  // no line end
    EXPECT_TRUE(bios::KeyWaiting());
    EXPECT_EQ(Door.TypeAheadText, "");
}

TEST_F(InputTest, LeadingSeparatorAndEmptyPieces) {
    // An empty first piece is still an answer when it was typed; the text behind the separator is
    // kept.
    PushTyped(";REST\r");
    EXPECT_EQ(ReadLine(12), "");
    EXPECT_EQ(Door.TypeAheadText, "REST");

    // Otherwise REST would answer the next read and the typed line would stay in the keyboard.
    Door.TypeAheadText.clear();
    PushTyped("A;;C\r");
    EXPECT_EQ(ReadLine(12), "A");
    // The second separator stays at the front. The next read takes the empty piece before it,
    // leaves "C", and turns to the keyboard for K.
    EXPECT_EQ(Door.TypeAheadText, ";C");
    PushTyped("K\r");  // the empty piece counts as none: the caller is read
    EXPECT_EQ(ReadLine(12), "K");
    EXPECT_EQ(Door.TypeAheadText, "C");
}

TEST_F(InputTest, TypeAheadAnswerIsCutToTheMaximum) {
    // The characters cut from the first piece are lost; they do not go back in front of "X".
    Door.TypeAheadText = "LONGERNAME.GIF;X";
    EXPECT_EQ(ReadLine(5), "LONGE");
    EXPECT_EQ(Door.TypeAheadText, "X");
}

TEST_F(InputTest, TakeTypeAheadSplitsAtTheFirstSeparatorOnly) {
    Door.TypeAheadText = "A;B;C";
    EXPECT_EQ(TakeTypeAhead(), "A");
    EXPECT_EQ(Door.TypeAheadText, "B;C");
    Door.TypeAheadText = "LAST";
    EXPECT_EQ(TakeTypeAhead(), "LAST");
    EXPECT_EQ(Door.TypeAheadText, "");
    // Taking from an empty store is allowed and gives an empty piece.
    EXPECT_EQ(TakeTypeAhead(), "");
}

}  // namespace
