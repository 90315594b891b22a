// DORINFOn.DEF: the file named after the first parameter, the speed line with
// its ways of saying "local", graphics with and without COLOR1, names, short
// files, the open failure and a real file from a door game. The port line is
// in text_readers_tests, with the other readers' port lines.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"
#include "reader_files.h"

namespace {

using droptest::ConsoleRow;
using droptest::DorinfoLines;
using droptest::DropFileTest;
using droptest::HaltCodeOf;
using droptest::LineEnd;

// The tests with one fixed file; the tables below use classes of their own, because each TEST_P
// suite carries one parameter type.
class DorinfoTest : public DropFileTest {};

// LocalMode and AccessLevel start out wrong, so the checks on them pass only if the reader stores
// both. Graphics 2 in the file becomes level 3, since the level is the file's number plus one. The
// empty console row shows that a good read prints nothing.
TEST_F(DorinfoTest, ReadsEveryFactOfATwelveLineFile) {
    SetParameters({"1"});
    WriteLines("DORINFO1.DEF", DorinfoLines("COM2", "2400 BAUD,N,8,1"));
    Door.LocalMode = true;
    Door.AccessLevel = 7;
    ReadDorinfo();
    EXPECT_EQ(Door.NodeNumber, 1);
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.CallerFirstName, "ANN");
    EXPECT_EQ(Door.CallerLastName, "LEE");
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.AccessLevel, 20);
    EXPECT_EQ(Door.TimeLimit, 45);
    EXPECT_EQ(ConsoleRow(1), "");
}

// Line ends vary in the wild; the last line may lack one.
class DorinfoLineEndTest : public DropFileTest,
                           public ::testing::WithParamInterface<std::pair<LineEnd, bool>> {};

// The expected facts come from both ends of the file. A stray carriage return would spoil the
// surname, and a final line without its end must still give 45 minutes.
TEST_P(DorinfoLineEndTest, ReadsTheSameFactsWhateverTheLineEnds) {
    SetParameters({"1"});
    WriteLines("DORINFO1.DEF", DorinfoLines("COM2", "2400 BAUD,N,8,1"), GetParam().first, GetParam().second);
    ReadDorinfo();
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_EQ(Door.CallerLastName, "LEE");
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.TimeLimit, 45);
}

std::string LineEndsName(const ::testing::TestParamInfo<std::pair<LineEnd, bool>>& info) {
    const char* const names[] = {"CrLf", "Lf", "Mixed"};
    return std::string(names[static_cast<int>(info.param.first)]) + (info.param.second ? "" : "NoneAfterTheLastLine");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DorinfoLineEndTest,
                         ::testing::Values(std::pair{LineEnd::CrLf, true}, std::pair{LineEnd::Lf, true},
                                           std::pair{LineEnd::Mixed, true}, std::pair{LineEnd::CrLf, false},
                                           std::pair{LineEnd::Lf, false}),
                         LineEndsName);

struct SpeedCase {
    std::string label;
    std::string line;
    std::uint16_t baud_rate;
    bool local;
};

class DorinfoSpeedTest : public DropFileTest, public ::testing::WithParamInterface<SpeedCase> {};

// The port line stays COM1, so a local call can only come from the speed line. That happens when
// the speed works out as 0, be it written as 0, missing or not a number.
TEST_P(DorinfoSpeedTest, TakesTheSpeedBeforeBaudAndSeesLocalCalls) {
    SetParameters({"1"});
    WriteLines("DORINFO1.DEF", DorinfoLines("COM1", GetParam().line));
    ReadDorinfo();
    EXPECT_EQ(Door.BaudRate, GetParam().baud_rate);
    EXPECT_EQ(Door.LocalMode, GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    SpeedLine, DorinfoSpeedTest,
    ::testing::Values(SpeedCase{"WithLineSettings", "2400 BAUD,N,8,1", 2400, false},
                      SpeedCase{"Zero", "0 BAUD", 0, true},
                      SpeedCase{"Local", "LOCAL", 0, true},           // no BAUD: empty speed text
                      SpeedCase{"LocalBaud", "LOCAL BAUD", 0, true},  // speed text LOCAL
                      SpeedCase{"LocalBaudInSmallLetters", "local baud", 0, true},  // upper-cased first
                      SpeedCase{"LocalBaudRunTogether", "LOCALBAUD", 0, true},      // speed text LOCA
                      SpeedCase{"LeadingBlank", " 9600 BAUD", 9600, false},
                      SpeedCase{"Past16BitsSigned", "38400 BAUD,N,8,1", 38400, false},
                      SpeedCase{"BaudInSmallLetters", "19200 baud", 19200, false},
                      SpeedCase{"OneDigit", "9 BAUD", 9, false},  // one character before the blank
                      SpeedCase{"OnlyBaud", "BAUD", 0, true},     // nothing in front of it
                      SpeedCase{"NoBlankBeforeBaud", "2400BAUD", 240, false},  // two characters are always taken off
                      SpeedCase{"Empty", "", 0, true}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return info.param.label; });

struct GraphicsCase {
    std::string label;
    std::string line;
    bool color1;
    std::int16_t graphics_level;
};

class DorinfoGraphicsTest : public DropFileTest, public ::testing::WithParamInterface<GraphicsCase> {};

// COLOR1 has to be set before the read, as it goes into the sum: the file's number plus one, and
// one more with COLOR1. A file with 1 thus gives 2 without it and 3 with it.
TEST_P(DorinfoGraphicsTest, CountsTheLevelFromTheFileAndColor1) {
    SetParameters({"1"});
    Door.DorinfoColor1 = GetParam().color1;
    WriteLines("DORINFO1.DEF", DorinfoLines("COM1", "2400 BAUD", GetParam().line));
    ReadDorinfo();
    EXPECT_EQ(Door.GraphicsLevel, GetParam().graphics_level);
}

INSTANTIATE_TEST_SUITE_P(GraphicsLine, DorinfoGraphicsTest,
                         ::testing::Values(GraphicsCase{"Zero", "0", false, 1}, GraphicsCase{"One", "1", false, 2},
                                           GraphicsCase{"Two", "2", false, 3},
                                           GraphicsCase{"TwoWithTrailingBlanks", "2   ", false, 3},
                                           GraphicsCase{"OneWithLeadingBlank", " 1", false, 2},
                                           GraphicsCase{"ZeroWithColor1", "0", true, 2},
                                           GraphicsCase{"OneWithColor1", "1", true, 3},
                                           GraphicsCase{"Empty", "", false, 1},
                                           GraphicsCase{"EmptyWithColor1", "", true, 2}),
                         [](const ::testing::TestParamInfo<GraphicsCase>& info) { return info.param.label; });

// Both files exist and differ in port, so port 2 proves that the parameter chose the file; a
// reader fixed on DORINFO1.DEF would give 1.
TEST_F(DorinfoTest, FirstParameterNamesTheFileAndTheNode) {
    SetParameters({"2"});
    WriteLines("DORINFO1.DEF", DorinfoLines("COM1", "1200 BAUD"));
    WriteLines("DORINFO2.DEF", DorinfoLines("COM2", "2400 BAUD"));
    ReadDorinfo();
    EXPECT_EQ(Door.NodeNumber, 2);
    EXPECT_EQ(Door.ComPort, 2);
}

// The fixture has already set an empty parameter list. Node 5 is put in first to show that the
// reader overwrites it with 0 and does not leave an old node standing.
TEST_F(DorinfoTest, NoParameterReadsDorinfoDefWithNodeZero) {
    WriteLines("DORINFO.DEF", DorinfoLines("COM3", "2400 BAUD"));
    Door.NodeNumber = 5;
    ReadDorinfo();
    EXPECT_EQ(Door.NodeNumber, 0);
    EXPECT_EQ(Door.ComPort, 3);
}

// The text goes into the file name unchanged, while its value as a node number is 0.
TEST_F(DorinfoTest, AParameterThatIsNoNumberStandsInTheNameAsItIs) {
    SetParameters({"GIFS"});
    WriteLines("DORINFOGIFS.DEF", DorinfoLines("COM3", "2400 BAUD"));
    ReadDorinfo();
    EXPECT_EQ(Door.NodeNumber, 0);
    EXPECT_EQ(Door.ComPort, 3);
}

// The cut leaves 26 letters and the digits 0123, 30 characters in all. A second word on the
// first-name line stays there; it is not moved to the last name.
TEST_F(DorinfoTest, NamesAreUpperCasedAndCutTo30KeepingInnerBlanks) {
    SetParameters({"1"});
    std::vector<std::string> lines = DorinfoLines("COM1", "2400 BAUD");
    lines[6] = "mary ann";
    lines[7] = "abcdefghijklmnopqrstuvwxyz0123456789abcd";
    WriteLines("DORINFO1.DEF", lines);
    ReadDorinfo();
    EXPECT_EQ(Door.CallerFirstName, "MARY ANN");
    EXPECT_EQ(Door.CallerLastName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

// 65537 is 65536 + 1, so 16 bits keep 1. The minutes keep their sign, and the blanks behind -5 do
// not stop the conversion.
TEST_F(DorinfoTest, MinutesMayBeNegativeAndNumbersAreNarrowed) {
    SetParameters({"1"});
    std::vector<std::string> lines = DorinfoLines("COM1", "2400 BAUD");
    lines[10] = "65537";
    lines[11] = "-5  ";
    WriteLines("DORINFO1.DEF", lines);
    ReadDorinfo();
    EXPECT_EQ(Door.AccessLevel, 1);
    EXPECT_EQ(Door.TimeLimit, -5);
}

// The port is on the last line present, so it is still read. Lines past the end count as empty:
// the speed becomes 0, which makes the call local despite port 1, and graphics becomes 0 + 1. The
// nines put in first show that level and minutes are cleared, not kept.
TEST_F(DorinfoTest, AFourLineFileIsALocalCallWithNothingElse) {
    SetParameters({"1"});
    WriteLines("DORINFO1.DEF", {"THE BOARD", "SYSOP", "NAME", "COM1"});
    Door.AccessLevel = 9;
    Door.TimeLimit = 9;
    ReadDorinfo();
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_TRUE(Door.CallerFirstName.empty());
    EXPECT_TRUE(Door.CallerLastName.empty());
    EXPECT_EQ(Door.GraphicsLevel, 1);
    EXPECT_EQ(Door.AccessLevel, 0);
    EXPECT_EQ(Door.TimeLimit, 0);
}

// The missing graphics line counts as 0, and COLOR1 adds its one to that as well: 0 + 1 + 1.
TEST_F(DorinfoTest, FourLinesWithColor1GiveGraphicsTwo) {
    SetParameters({"1"});
    Door.DorinfoColor1 = true;
    WriteLines("DORINFO1.DEF", {"THE BOARD", "SYSOP", "NAME", "COM1"});
    ReadDorinfo();
    EXPECT_EQ(Door.GraphicsLevel, 2);
}

// The scratch directory is empty, so the open must fail. The bells are in the message but take no
// cell on the screen, hence the two texts. Node 3 is stored although nothing could be read.
TEST_F(DorinfoTest, MissingFileIsReportedWithBellsAndEndsWithCodeZero) {
    SetParameters({"3"});
    EXPECT_EQ(dropfiles::DorinfoOpenFailureMessage("3"), "\a\aCan't open DORINFO3.DEF\a\a");
    EXPECT_EQ(HaltCodeOf([] { ReadDorinfo(); }), 0);
    EXPECT_EQ(ConsoleRow(1), "Can't open DORINFO3.DEF");
    EXPECT_EQ(Door.NodeNumber, 3);
}

// The sample is copied into the scratch directory because the reader looks in the current
// directory.
TEST_F(DorinfoTest, ReadsTheSampleFromADoorGame) {
    SetParameters({"1"});
    CopySample("DORINFO1.DEF");
    ReadDorinfo();
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.CallerFirstName, "JASON");
    EXPECT_EQ(Door.CallerLastName, "KESSLER");
    EXPECT_EQ(Door.GraphicsLevel, 2);
    EXPECT_EQ(Door.AccessLevel, 10);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.NodeNumber, 1);
}

}  // namespace
