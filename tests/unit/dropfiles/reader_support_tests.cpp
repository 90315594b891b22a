// The pieces the drop-file readers share, on their own: narrowing, the two
// name splits, rounding seconds to minutes, the port of a COMn line, the trim,
// and a text file read line by line.
#include "dropfiles/reader_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "drop_file_fixture.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

TEST(ReaderSupportTest, NarrowsToTheFieldsWidth) {
    // A single leading blank does not stop the number reader. Low8 and Low16 just drop the higher
    // bits: 0x1FF loses its ninth bit and leaves 0xFF.
    EXPECT_EQ(dropfiles::NumberIn(" 42"), 42);
    // A misfit anywhere voids the whole text, so the result is 0 and not the 42 read up to that
    // point.
    EXPECT_EQ(dropfiles::NumberIn("42x"), 0);  // no number at all
    EXPECT_EQ(dropfiles::Low8(0x1FF), 0xFF);
    EXPECT_EQ(dropfiles::Low16(0x12345), 0x2345);
    // Values above 32767 wrap into the negatives: 40000 - 65536 = -25536.
    EXPECT_EQ(dropfiles::Signed16(40000), -25536);
    EXPECT_EQ(dropfiles::Signed16(-1), -1);
}

struct SplitCase {
    std::string label;
    std::string name;
    std::string first;
    std::string last;
};

class FirstBlankSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FirstBlankSplitTest, KeepsEverythingAfterTheFirstBlank) {
    const dropfiles::SplitName split = dropfiles::SplitAtFirstBlank(GetParam().name);
    EXPECT_EQ(split.first, GetParam().first);
    EXPECT_EQ(split.last, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Names, FirstBlankSplitTest,
                         ::testing::Values(SplitCase{"TwoWords", "JOHN SMITH", "JOHN", "SMITH"},
                                           SplitCase{"ThreeWords", "MARY ANN SMITH", "MARY", "ANN SMITH"},
                                           SplitCase{"TwoBlanks", "john  smith", "john", " smith"},
                                           SplitCase{"LeadingBlank", " LEE", "", "LEE"},
                                           SplitCase{"OneWord", "MADONNA", "MADONNA", ""},
                                           SplitCase{"Empty", "", "", ""}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.label; });

struct RunTogetherCase {
    std::string label;
    std::string name;
    // Decides whether a NUL separates words as a blank does or is kept as an ordinary character.
    dropfiles::NameBreak breaks;
    std::string first;
    std::string last;
};

class RunTogetherSplitTest : public ::testing::TestWithParam<RunTogetherCase> {};

TEST_P(RunTogetherSplitTest, JoinsTheWordsAfterTheFirstBreak) {
    const dropfiles::SplitName split = dropfiles::SplitRunTogether(GetParam().name, GetParam().breaks);
    EXPECT_EQ(split.first, GetParam().first);
    EXPECT_EQ(split.last, GetParam().last);
}

using dropfiles::NameBreak;
INSTANTIATE_TEST_SUITE_P(
    Names, RunTogetherSplitTest,
    ::testing::Values(RunTogetherCase{"ThreeWords", "ANNA MARIA LEE", NameBreak::Blank, "ANNA", "MARIALEE"},
                      RunTogetherCase{"LeadingBlank", " LEE", NameBreak::Blank, "", "LEE"},
                      RunTogetherCase{"NulIsNoBlank", std::string("ANN\0LEE", 7), NameBreak::Blank,
                                      std::string("ANN\0LEE", 7), ""},
                      RunTogetherCase{"NulBreaks", std::string("ANN\0LEE", 7), NameBreak::BlankOrNul, "ANN", "LEE"},
                      RunTogetherCase{"NulsAndBlanks", std::string("A\0 B\0C", 6), NameBreak::BlankOrNul, "A", "BC"}),
    [](const ::testing::TestParamInfo<RunTogetherCase>& info) { return info.param.label; });

// Each half has 36 characters and keeps 26 letters plus 4 digits. The split has to come before the
// cut: the first 30 characters of the whole line hold no blank, so cutting first would lose the
// last name.
TEST_F(DropFileTest, StoredCallerNamesAreCutToThirtyEach) {
    dropfiles::StoreCallerName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(Door.CallerFirstName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(Door.CallerLastName, "abcdefghijklmnopqrstuvwxyz0123");
}

TEST(ReaderSupportTest, RoundsSecondsToTheNearestMinuteHalvesAwayFromZero) {
    EXPECT_EQ(dropfiles::RoundedMinutes(29), 0);
    EXPECT_EQ(dropfiles::RoundedMinutes(30), 1);
    EXPECT_EQ(dropfiles::RoundedMinutes(-30), -1);
    EXPECT_EQ(dropfiles::RoundedMinutes(-29), 0);
    // 2147483647 is 35791394 minutes and 7 seconds, so it rounds down. Adding the half minute in
    // 32 bits before dividing would overflow here.
    EXPECT_EQ(dropfiles::RoundedMinutes(INT32_MAX), 35791394);
    EXPECT_EQ(dropfiles::RoundedMinutes(INT32_MIN), -35791394);
}

TEST(ReaderSupportTest, ThePortIsTheFourthCharacterAlone) {
    EXPECT_EQ(dropfiles::PortOfComLine("COM2"), 2);
    // Two-digit ports are not understood: "COM12" is read as port 1. A missing fourth character or
    // one that is no digit gives 0.
    EXPECT_EQ(dropfiles::PortOfComLine("COM12"), 1);
    EXPECT_EQ(dropfiles::PortOfComLine("COM"), 0);
    EXPECT_EQ(dropfiles::PortOfComLine("COMx"), 0);
}

TEST(ReaderSupportTest, TrimsOneLeadingBlankAndAllTrailingOnes) {
    // Just one of the two leading blanks goes, while both trailing ones do.
    EXPECT_EQ(dropfiles::TrimOneLeadingAllTrailing("  NAME  "), " NAME");
    EXPECT_EQ(dropfiles::TrimOneLeadingAllTrailing("NAME"), "NAME");
    EXPECT_EQ(dropfiles::TrimOneLeadingAllTrailing("   "), "");
}

TEST_F(DropFileTest, LinesPastTheEndReadAsEmptyAndLongOnesAreCut) {
    // Mixes CR LF and bare LF endings, which must both end a line without leaving a CR in the
    // value.
    WriteBytes("LINES.TXT", "one\r\ntwo\n" + std::string(300, 'x') + "\r\n");
    dropfiles::DropFileLines lines("ReadTest");
    ASSERT_EQ(lines.Open("lines.txt"), dos::Ok);  // found whatever the case
    EXPECT_EQ(lines.Next(), "one");
    EXPECT_EQ(lines.Next(), "two");
    EXPECT_EQ(lines.Next(), std::string(255, 'x'));
    // Skipping beyond the last line is allowed, and the read after it still gives an empty line
    // instead of failing.
    lines.Skip(2);
    EXPECT_EQ(lines.Next(), "");
    lines.Close();
}

// The count covers lines the file really held. A Ctrl-Z straight after a line end adds no empty
// line, and one at the very start gives 0. In the 300-character case the 45 characters past the
// cut are discarded, not handed out as a second line.
TEST_F(DropFileTest, ACtrlZEndsTheFileAndTheLinesItHeldAreCounted) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;  // then empty ones
        int lines_read;
    } cases[] = {
        {"one\r\ntwo\x1A" "three\r\nfour\r\n", {"one", "two"}, 2},
        {"one\r\n\x1A", {"one"}, 1},
        {"one\ntwo\n", {"one", "two"}, 2},
        {"\x1A" "one\r\n", {}, 0},
        {std::string(300, 'x') + "\x1A" "\r\nnext", {std::string(255, 'x')}, 1},
    };
    for (const auto& c : cases) {
        WriteBytes("LINES.TXT", c.bytes);
        dropfiles::DropFileLines lines("ReadTest");
        ASSERT_EQ(lines.Open("LINES.TXT"), dos::Ok);
        for (const std::string& line : c.lines) EXPECT_EQ(lines.Next(), line);
        // Reads past the end can be repeated, and they must not raise the count checked next.
        EXPECT_EQ(lines.Next(), "");
        EXPECT_EQ(lines.Next(), "");
        EXPECT_EQ(lines.LinesRead(), c.lines_read);
        lines.Close();
    }
}

TEST_F(DropFileTest, EndingTheDoorShowsTheMessageAndExitsWithZero) {
    // HaltCodeOf gives -1 for code that returns without halting, so 0 shows that the door really
    // ended.
    EXPECT_EQ(HaltCodeOf([] { dropfiles::EndDoorWith("No drop file here"); }), 0);
    EXPECT_EQ(ConsoleRow(1), "No drop file here");
}

}  // namespace
