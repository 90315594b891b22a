// INFO.BBS: the local flag in any letter case against the ANSI flag in
// capitals only in one file, port and speed, the cap of the minutes and a
// short file. What it shares with the other text readers (each flag line on
// its own among it) is in text_readers_tests.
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
using droptest::DropFileTest;
using droptest::HaltCodeOf;
using droptest::InfoLines;

// Counts lines from 1 as the file's description does, so line_number must lie between 1 and 9; 0
// would index before the first line.
std::vector<std::string> InfoLinesWith(std::size_t line_number, const std::string& text) {
    std::vector<std::string> lines = InfoLines();
    lines[line_number - 1] = text;
    return lines;
}

class InfoBbsTest : public DropFileTest {};

TEST_F(InfoBbsTest, ReadsEveryFact) {
    WriteLines("INFO.BBS", InfoLines());
    Door.LocalMode = true;
    ReadInfoBbs();
    EXPECT_EQ(ConsoleRow(1), "Opening file \"info.bbs\"");
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
    EXPECT_EQ(Door.CallerLastName, "SMITH");
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.AccessLevel, 20);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.TimeLimit, 45);
    EXPECT_EQ(Door.GraphicsLevel, 3);
}

// Both flags hold the same text in one file, which pins the difference in a single read.
TEST_F(InfoBbsTest, TrueInMixedCaseCountsOnLineFiveButNotOnLineEight) {
    std::vector<std::string> lines = InfoLines();
    lines[4] = "True";
    lines[7] = "True";
    WriteLines("INFO.BBS", lines);
    ReadInfoBbs();
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, 1);
}

TEST_F(InfoBbsTest, PortZeroIsNotByItselfALocalCall) {
    WriteLines("INFO.BBS", InfoLinesWith(3, "0"));
    ReadInfoBbs();
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_FALSE(Door.LocalMode);
}

// Calls ReadDropFile and not ReadInfoBbs, since the cap belongs to the selection step: 1200
// minutes come out as 999.
TEST_F(InfoBbsTest, MinutesBeyondMaxTimeAreCappedByTheSelection) {
    WriteLines("INFO.BBS", InfoLinesWith(7, "1200"));
    Door.BbsType = BbsKind::Phoenix;
    ReadDropFile();
    EXPECT_EQ(Door.TimeLimit, 999);
}

// The file exists with no bytes, so this is not an open failure. Each missing line counts as
// empty: numbers become 0, and both flags are not TRUE, which gives a remote call at level 1. The
// values set first show that old facts are overwritten.
TEST_F(InfoBbsTest, AnEmptyFileIsARemoteCallWithNothingElse) {
    WriteLines("INFO.BBS", {});
    Door.LocalMode = true;
    Door.ComPort = 3;
    ReadInfoBbs();
    EXPECT_TRUE(Door.CallerFirstName.empty());
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, 1);
    EXPECT_EQ(Door.TimeLimit, 0);
}

}  // namespace
