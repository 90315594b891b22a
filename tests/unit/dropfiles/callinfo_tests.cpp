// CALLINFO.BBS: every fact, a six-line file and the example file of the
// Wildcat documentation. What it shares with the other text readers (the open
// failure, the name's letter case, the name split, the screen kind,
// connection kind and COMn lines) is in text_readers_tests.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"
#include "reader_files.h"

namespace {

using droptest::CallinfoLines;
using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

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
