// CHAIN.TXT: the seconds line with its dropped characters and rounding, the
// sysop's run-together name, the BBS and sysop lines, a short file and a file
// written by a WWIV board. What it shares with the other text readers (the
// ANSI and remote flags among it) is in text_readers_tests.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"
#include "reader_files.h"

namespace {

using droptest::ChainLines;
using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

// Replaces one line, counted from 1 to 23 as in the file. The other lines stay valid, so a changed
// result can be put down to that line alone.
std::vector<std::string> ChainLinesWith(std::size_t line_number, const std::string& text) {
    std::vector<std::string> lines = ChainLines();
    lines[line_number - 1] = text;
    return lines;
}

class ChainTxtTest : public DropFileTest {};

TEST_F(ChainTxtTest, ReadsEveryFactAndReplacesTheBoardAndSysopNames) {
    WriteLines("CHAIN.TXT", ChainLines());
    // Both presets differ from what the file says, so the remote call and port 2 below prove that
    // the reader overwrote them.
    Door.LocalMode = true;
    Door.ComPort = 4;
    ReadChainTxt();
    EXPECT_EQ(ConsoleRow(1), "Opening file \"Chain.txt\"");
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
    EXPECT_EQ(Door.CallerLastName, "SMITH");
    EXPECT_EQ(Door.AccessLevel, 50);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.BaudRate, 19200);
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BbsName, "The Board");
    EXPECT_EQ(Door.SysopFirstName, "ANNA");
    EXPECT_EQ(Door.SysopLastName, "MARIALEE");
}

struct SecondsLineCase {
    std::string label;
    std::string line;
    std::int16_t minutes;
};

class ChainSecondsTest : public DropFileTest, public ::testing::WithParamInterface<SecondsLineCase> {};

// The last character is kept and the three before it are removed, whatever they are. "3600.00"
// loses "0.0" and becomes 3600, which is 60 minutes. "3599.00" loses "9.0" and becomes 3590, or
// 59.83 minutes, which rounds to 60. With one decimal, "3600.0" loses "00." and leaves only 360.
TEST_P(ChainSecondsTest, DropsThreeCharactersBeforeTheLastAndRoundsToMinutes) {
    WriteLines("CHAIN.TXT", ChainLinesWith(16, GetParam().line));
    ReadChainTxt();
    EXPECT_EQ(Door.TimeLimit, GetParam().minutes);
}

INSTANTIATE_TEST_SUITE_P(
    SecondsLine, ChainSecondsTest,
    ::testing::Values(SecondsLineCase{"AnHour", "3600.00", 60},
                      SecondsLineCase{"AnHourAfterBlanks", "   3600.00", 60},
                      SecondsLineCase{"NinetySeconds", "90.00", 2},  // 90 s, 1.5 rounds up
                      SecondsLineCase{"JustUnderAnHour", "3599.00", 60},  // 3590 s
                      SecondsLineCase{"OneDecimal", "3600.0", 6},         // 360 s
                      SecondsLineCase{"NoDecimals", "3600", 0},           // 0 s
                      SecondsLineCase{"OneCharacter", "7", 0},            // the last character stays
                      SecondsLineCase{"OneCharacterAfterBlanks", "  7", 0},
                      SecondsLineCase{"HalfAMinuteLessOne", "29.00", 0},
                      SecondsLineCase{"HalfAMinute", "30.00", 1},
                      SecondsLineCase{"Negative", "-90.00", -2},  // halves away from zero
                      SecondsLineCase{"Empty", "", 0}, SecondsLineCase{"NoNumber", "abc.de", 0},
                      SecondsLineCase{"Largest16Bits", "32760007", 546},  // 32767 s
                      // Beyond 16 bits: held at the 16-bit ends rather than wrapped.
                      SecondsLineCase{"Past16Bits", "32760008", 546},
                      SecondsLineCase{"FarPast16Bits", "99999999.00", 546},
                      SecondsLineCase{"FarBelow16Bits", "-99999999.00", -546}),
    [](const ::testing::TestParamInfo<SecondsLineCase>& info) { return info.param.label; });

struct NameLineCase {
    std::string label;
    std::string line;
    std::string first_name;
    std::string last_name;
};

class ChainSysopTest : public DropFileTest, public ::testing::WithParamInterface<NameLineCase> {};

// The first blank ends the first name, and later blanks are dropped rather than kept: "ANNA MARIA
// LEE" gives "MARIALEE". A leading blank therefore leaves the first name empty and puts "LEE" in
// the last name.
TEST_P(ChainSysopTest, RunsTheWordsAfterTheFirstTogether) {
    WriteLines("CHAIN.TXT", ChainLinesWith(23, GetParam().line));
    ReadChainTxt();
    EXPECT_EQ(Door.SysopFirstName, GetParam().first_name);
    EXPECT_EQ(Door.SysopLastName, GetParam().last_name);
}

INSTANTIATE_TEST_SUITE_P(SysopLine, ChainSysopTest,
                         ::testing::Values(NameLineCase{"ThreeWords", "ANNA MARIA LEE", "ANNA", "MARIALEE"},
                                           NameLineCase{"TwoWords", "The Doctor", "The", "Doctor"},
                                           NameLineCase{"OneWord", "SYSOP", "SYSOP", ""},
                                           NameLineCase{"LeadingBlank", " LEE", "", "LEE"},
                                           NameLineCase{"Empty", "", "", ""}),
                         [](const ::testing::TestParamInfo<NameLineCase>& info) { return info.param.label; });

TEST_F(ChainTxtTest, BbsNameIsCutTo70) {
    // The line is 72 characters long. The three different letters at its end show where the cut
    // falls: C is the 70th and stays, D and E go.
    WriteLines("CHAIN.TXT", ChainLinesWith(22, std::string(69, 'B') + "CDE"));
    ReadChainTxt();
    EXPECT_EQ(Door.BbsName, std::string(69, 'B') + "C");
}

TEST_F(ChainTxtTest, ATenLineFileLeavesEverythingAfterAtItsEmptyMeaning) {
    std::vector<std::string> lines = ChainLines();
    lines.resize(10);
    WriteLines("CHAIN.TXT", lines, droptest::LineEnd::Lf);
    // Stale values that the short file must replace: the port and speed drop to 0, and the local
    // flag turns false.
    Door.ComPort = 3;
    Door.BaudRate = 2400;
    Door.LocalMode = true;
    ReadChainTxt();
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
    EXPECT_EQ(Door.AccessLevel, 0);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLimit, 0);
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_TRUE(Door.BbsName.empty());
    EXPECT_TRUE(Door.SysopFirstName.empty());
    EXPECT_TRUE(Door.SysopLastName.empty());
}

TEST_F(ChainTxtTest, ReadsTheSampleFromAWwivBoard) {
    CopySample("CHAIN.TXT");
    ReadChainTxt();
    EXPECT_EQ(Door.CallerFirstName, "ANTONIN");
    EXPECT_EQ(Door.CallerLastName, "ARTAUD");
    EXPECT_EQ(Door.AccessLevel, 90);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_FALSE(Door.LocalMode);
    // Removing "9.5" leaves 2258 after the leading blanks, and 37.63 minutes rounds up to 38.
    EXPECT_EQ(Door.TimeLimit, 38);  // "   2259.58" reads as 2258 seconds
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_EQ(Door.ComPort, 1);
    // The doubled backslashes are C++ escapes; the name itself holds single ones, and the reader
    // passes them through unchanged.
    EXPECT_EQ(Door.BbsName, "//\\/\\aize BBS");
    EXPECT_EQ(Door.SysopFirstName, "The");
    EXPECT_EQ(Door.SysopLastName, "Doctor");
}

}  // namespace
