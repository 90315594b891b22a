// DOOR.SYS in its 52-line form and the shorter forms boards write: every
// fact the door takes, the port line, the graphics letters, minutes from
// seconds, the alias, a file too short for the door, a Ctrl-Z ending it.
// What it shares with the other text readers is in text_readers_tests.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

// A 52-line DOOR.SYS of a remote colour call; line n is lines[n - 1].
std::vector<std::string> DoorSysLines(std::size_t count = 52) {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM2:";
    lines[1] = "19200";
    lines[3] = "4";
    lines[9] = "Rick Greer";
    lines[14] = "110";
    lines[17] = "7560";
    lines[18] = "126";
    lines[19] = "GR";
    lines[35] = "Stud";
    lines.resize(count);
    return lines;
}

std::vector<std::string> DoorSysLinesWith(std::size_t line_number, const std::string& text) {
    std::vector<std::string> lines = DoorSysLines();
    lines[line_number - 1] = text;
    return lines;
}

class DoorSysTest : public DropFileTest {};

// The 52-line form, the original 31 lines, and the least the door reads.
TEST_F(DoorSysTest, ReadsEveryFactOfEachForm) {
    for (const std::size_t count : {52u, 31u, 20u}) {
        ResetDoorState();
        WriteLines("DOOR.SYS", DoorSysLines(count), count == 31 ? droptest::LineEnd::Lf : droptest::LineEnd::CrLf);
        Door.LocalMode = true;
        EXPECT_EQ(HaltCodeOf([] { ReadDoorSys(); }), -1) << count;
        EXPECT_EQ(ConsoleRow(1), "Opening file \"Door.sys\"");
        EXPECT_EQ(Door.ComPort, 2) << count;
        EXPECT_FALSE(Door.LocalMode) << count;
        EXPECT_EQ(Door.BaudRate, 19200) << count;
        EXPECT_EQ(Door.NodeNumber, 4) << count;
        EXPECT_EQ(Door.CallerFirstName, "Rick") << count;
        EXPECT_EQ(Door.CallerLastName, "Greer") << count;
        EXPECT_EQ(Door.AccessLevel, 110) << count;
        EXPECT_EQ(Door.TimeLimit, 126) << count;
        EXPECT_EQ(Door.GraphicsLevel, 3) << count;
    }
}

// A board that pads its fields leaves blanks after the numbers.
TEST_F(DoorSysTest, BlanksAfterTheNumbersAreNoPartOfThem) {
    std::vector<std::string> lines = DoorSysLines();
    lines[0] = "COM2 ";
    for (const std::size_t number_line : {2u, 4u, 15u, 18u, 19u}) lines[number_line - 1] += "  ";
    WriteLines("DOOR.SYS", lines);
    ReadDoorSys();
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 19200);
    EXPECT_EQ(Door.NodeNumber, 4);
    EXPECT_EQ(Door.AccessLevel, 110);
    EXPECT_EQ(Door.TimeLimit, 126);
}

TEST_F(DoorSysTest, AFileShorterThanTheDoorReadsIsAnError) {
    WriteLines("DOOR.SYS", DoorSysLines(19));
    EXPECT_EQ(HaltCodeOf([] { ReadDoorSys(); }), 0);
    EXPECT_EQ(dropfiles::DoorSysTooShortMessage(19, 20), "\a\aDoor.sys holds 19 lines; the door needs 20");
    EXPECT_EQ(ConsoleRow(2), "Door.sys holds 19 lines; the door needs 20");
}

TEST_F(DoorSysTest, ThePortLineNamesThePortAndComZeroIsLocal) {
    const struct {
        std::string line;
        std::uint8_t port;
    } cases[] = {{"COM1:", 1}, {"COM0:", 0}, {"COM2", 2}, {"com3:", 3}, {"COM10:", 10}, {"", 0}, {"LOCAL", 0}};
    for (const auto& c : cases) {
        WriteLines("DOOR.SYS", DoorSysLinesWith(1, c.line));
        ReadDoorSys();
        EXPECT_EQ(Door.ComPort, c.port) << c.line;
        EXPECT_EQ(Door.LocalMode, c.port == 0) << c.line;
    }
}

TEST_F(DoorSysTest, OnlyGrDrawsColour) {
    const std::pair<std::string, std::int16_t> cases[] = {{"GR", 3}, {"gr", 3}, {"GR ", 3}, {"NG", 1}, {"7E", 1}, {"", 1}};
    for (const auto& [letters, level] : cases) {
        WriteLines("DOOR.SYS", DoorSysLinesWith(20, letters));
        ReadDoorSys();
        EXPECT_EQ(Door.GraphicsLevel, level) << letters;
    }
}

TEST_F(DoorSysTest, AnEmptyMinutesLineFallsBackToTheSecondsRounded) {
    std::vector<std::string> lines = DoorSysLinesWith(19, "");
    lines[17] = "90";
    WriteLines("DOOR.SYS", lines);
    ReadDoorSys();
    EXPECT_EQ(Door.TimeLimit, 2);
}

TEST_F(DoorSysTest, TheAliasStandsInForAnEmptyName) {
    WriteLines("DOOR.SYS", DoorSysLinesWith(10, ""));
    ReadDoorSys();
    EXPECT_EQ(Door.CallerFirstName, "Stud");
}

// A DOS board's file ends with Ctrl-Z; what follows it is not the file's.
TEST_F(DoorSysTest, ACtrlZEndsTheFile) {
    std::vector<std::string> lines = DoorSysLinesWith(10, "");
    lines[19] = "GR\x1A";
    WriteLines("DOOR.SYS", lines);
    ReadDoorSys();
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.CallerFirstName, "");  // line 36 lies past the end
}

}  // namespace
