// CALLINFO.BBS: the screen kind and connection kind lines in any letter case,
// the COMn line, a six-line file and the example file of the Wildcat
// documentation. What it shares with the other text readers (the open
// failure, the name's letter case, the name split) is in text_readers_tests.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

// 31 lines of a remote colour call; line n is lines[n - 1].
std::vector<std::string> CallinfoLines() {
    std::vector<std::string> lines(31, "x");
    lines[0] = "John Smith";
    lines[3] = "100";
    lines[4] = "60";
    lines[5] = "COLOR";
    lines[27] = "REMOTE";
    lines[28] = "COM2";
    lines[30] = "2400";
    return lines;
}

// Takes the line number as the file counts it, from 1 to 31. Indexing is unchecked, so 0 or 32
// would write outside the vector.
std::vector<std::string> CallinfoLinesWith(std::size_t line_number, const std::string& text) {
    std::vector<std::string> lines = CallinfoLines();
    lines[line_number - 1] = text;
    return lines;
}

class CallinfoTest : public DropFileTest {};

TEST_F(CallinfoTest, ReadsEveryFact) {
    WriteLines("CALLINFO.BBS", CallinfoLines());
    // Starts at the opposite of the expected result, so the false below has to come from the
    // REMOTE line.
    Door.LocalMode = true;
    ReadCallinfoBbs();
    EXPECT_EQ(ConsoleRow(1), "Opening file \"Callinfo.bbs\"");
    EXPECT_EQ(Door.CallerFirstName, "John");  // upper-cased later, by the start-up
    EXPECT_EQ(Door.CallerLastName, "Smith");
    EXPECT_EQ(Door.AccessLevel, 100);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 2400);
}

struct WordLineCase {
    std::string line;
    bool matches;
};

class CallinfoScreenTest : public DropFileTest, public ::testing::WithParamInterface<WordLineCase> {};

// The whole line is compared and only letter case is forgiven. "COLOR " with its trailing blank
// and "COLOUR" both count as no match and give level 1, the same as "MONO" or an empty line.
TEST_P(CallinfoScreenTest, ColorInAnyCaseMeansAnsi) {
    WriteLines("CALLINFO.BBS", CallinfoLinesWith(6, GetParam().line));
    ReadCallinfoBbs();
    EXPECT_EQ(Door.GraphicsLevel, GetParam().matches ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(ScreenLine, CallinfoScreenTest,
                         ::testing::Values(WordLineCase{"COLOR", true}, WordLineCase{"Color", true},
                                           WordLineCase{"color", true}, WordLineCase{"MONO", false},
                                           WordLineCase{"", false}, WordLineCase{"COLOR ", false},
                                           WordLineCase{"COLOUR", false}));

class CallinfoConnectionTest : public DropFileTest, public ::testing::WithParamInterface<WordLineCase> {};

TEST_P(CallinfoConnectionTest, RemoteInAnyCaseMeansTheSerialLine) {
    WriteLines("CALLINFO.BBS", CallinfoLinesWith(28, GetParam().line));
    // Presets the flag to the wrong answer for each row: true before "REMOTE", false before
    // "LOCAL". The reader therefore has to write it in both directions, and leaving it alone fails
    // every row.
    Door.LocalMode = GetParam().matches;
    ReadCallinfoBbs();
    EXPECT_EQ(Door.LocalMode, !GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(ConnectionLine, CallinfoConnectionTest,
                         ::testing::Values(WordLineCase{"REMOTE", true}, WordLineCase{"Remote", true},
                                           WordLineCase{"LOCAL", false}, WordLineCase{"", false},
                                           WordLineCase{"REMOTE ", false}));

struct PortLineCase {
    std::string line;
    std::uint8_t com_port;
};

class CallinfoPortTest : public DropFileTest, public ::testing::WithParamInterface<PortLineCase> {};

TEST_P(CallinfoPortTest, TheFourthCharacterIsThePortAndDecidesNothingElse) {
    WriteLines("CALLINFO.BBS", CallinfoLinesWith(29, GetParam().line));
    ReadCallinfoBbs();
    EXPECT_EQ(Door.ComPort, GetParam().com_port);
    EXPECT_FALSE(Door.LocalMode);  // only the connection line says local
}

INSTANTIATE_TEST_SUITE_P(PortLine, CallinfoPortTest,
                         ::testing::Values(PortLineCase{"COM2", 2}, PortLineCase{"COM0", 0},
                                           // Too short to hold a port character: no port.
                                           PortLineCase{"COM", 0}, PortLineCase{"", 0}));

TEST_F(CallinfoTest, ASixLineFileIsALocalCallWithoutPortOrSpeed) {
    std::vector<std::string> lines = CallinfoLines();
    lines.resize(6);
    WriteLines("CALLINFO.BBS", lines, droptest::LineEnd::Lf, false);
    // A port left over from before must be overwritten with 0 when the file has no port line.
    Door.ComPort = 3;
    ReadCallinfoBbs();
    EXPECT_EQ(Door.CallerFirstName, "John");
    EXPECT_EQ(Door.AccessLevel, 100);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_EQ(Door.BaudRate, 0);
}

TEST_F(CallinfoTest, MinutesAreCappedByTheSelection) {
    WriteLines("CALLINFO.BBS", CallinfoLinesWith(5, "1200"));
    // The kind has to be set before ReadDropFile, which chooses the reader by it. The test goes
    // through that call because the limit of 999 minutes belongs to the selection, not to
    // ReadCallinfoBbs.
    Door.BbsType = BbsKind::Wildcat;
    ReadDropFile();
    EXPECT_EQ(Door.TimeLimit, 999);
}

TEST_F(CallinfoTest, ReadsTheWildcatDocumentationExample) {
    CopySample("CALLINFO.BBS");
    ReadCallinfoBbs();
    EXPECT_EQ(Door.CallerFirstName, "Jim");
    EXPECT_EQ(Door.CallerLastName, "Harrer");
    EXPECT_EQ(Door.AccessLevel, 1000);
    EXPECT_EQ(Door.TimeLimit, 120);
    EXPECT_EQ(Door.GraphicsLevel, 1);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.ComPort, 0);
    // A local call keeps the speed named in the file: the port is 0 here, but the speed is not
    // cleared with it.
    EXPECT_EQ(Door.BaudRate, 38400);
}

}  // namespace
