// DOOR32.SYS: every fact of the eleven lines, the comm type and handle, the
// emulation levels, the alias standing in for an empty real name. What it
// shares with the other text readers is in text_readers_tests.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drop_file_fixture.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;

// A telnet call handing over socket 7; line n is lines[n - 1].
std::vector<std::string> Door32Lines() {
    return {"2", "7", "38400", "Mystic 1.12 A48", "5", "John Smith", "jsmith", "100", "60", "1", "3"};
}

std::vector<std::string> Door32LinesWith(std::size_t line_number, const std::string& text) {
    std::vector<std::string> lines = Door32Lines();
    lines[line_number - 1] = text;
    return lines;
}

class Door32SysTest : public DropFileTest {};

TEST_F(Door32SysTest, ReadsEveryFact) {
    WriteLines("door32.sys", Door32Lines(), droptest::LineEnd::Lf);
    // Preset to the wrong answer, so the remote result has to come from comm type 2.
    Door.LocalMode = true;
    ReadDoor32Sys();
    EXPECT_EQ(ConsoleRow(1), "Opening file \"Door32.sys\"");
    EXPECT_EQ(ConsoleRow(2), "  Comm type:2 - handle 7");
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.HandedOver.Kind, HandedOverKind::TelnetSocket);
    EXPECT_EQ(Door.HandedOver.Handle, 7);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.CallerFirstName, "John");  // upper-cased later, by the start-up
    EXPECT_EQ(Door.CallerLastName, "Smith");
    EXPECT_EQ(Door.AccessLevel, 100);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.NodeNumber, 3);
    EXPECT_EQ(Door.ComPort, 1);  // the file names no port: COMPORT's stays
}

// Two separate results, because a call can be remote without handing over a socket, as comm type 1
// is.
struct CommCase {
    std::string comm_type;
    std::string handle;
    bool local;
    bool handed_over;
};

// Handle 0 is accepted, but -1, an empty line and "x5" are not. A refused handle does not turn the
// call local: only comm type 0 or an empty type does that.
TEST_F(Door32SysTest, OnlyATelnetCallHandsItsSocketOver) {
    const CommCase cases[] = {
        {"0", "0", true, false},   {"1", "4", false, false}, {"2", "4", false, true},  {"2", "0", false, true},
        {"2", "-1", false, false}, {"2", "", false, false},  {"2", "x5", false, false}, {"", "5", true, false},
    };
    for (const CommCase& c : cases) {
        // Each row starts from a fresh state; otherwise a socket taken in the "2", "0" row could
        // still be there when "-1" is tried.
        ResetDoorState();
        std::vector<std::string> lines = Door32LinesWith(1, c.comm_type);
        lines[1] = c.handle;
        WriteLines("DOOR32.SYS", lines);
        ReadDoor32Sys();
        EXPECT_EQ(Door.LocalMode, c.local) << c.comm_type << " " << c.handle;
        EXPECT_EQ(Door.HandedOver.Kind == HandedOverKind::TelnetSocket, c.handed_over) << c.comm_type << " " << c.handle;
    }
}

// A board that pads its fields leaves blanks after the numbers.
TEST_F(Door32SysTest, BlanksAfterTheNumbersAreNoPartOfThem) {
    std::vector<std::string> lines = Door32Lines();
    for (const std::size_t number_line : {1u, 2u, 3u, 8u, 9u, 10u, 11u}) lines[number_line - 1] += "  ";
    WriteLines("DOOR32.SYS", lines);
    ReadDoor32Sys();
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.HandedOver.Kind, HandedOverKind::TelnetSocket);
    EXPECT_EQ(Door.HandedOver.Handle, 7);
    EXPECT_EQ(Door.BaudRate, 38400);
    EXPECT_EQ(Door.AccessLevel, 100);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.NodeNumber, 3);
}

TEST_F(Door32SysTest, AnsiAndEveryEmulationAboveItDrawColour) {
    // The state is not reset between rows, so the final empty emulation must bring the level back
    // from 3 to 1.
    const std::pair<std::string, std::int16_t> cases[] = {{"0", 1}, {"1", 3}, {"2", 3}, {"3", 3}, {"4", 3}, {"", 1}};
    for (const auto& [emulation, level] : cases) {
        WriteLines("DOOR32.SYS", Door32LinesWith(10, emulation));
        ReadDoor32Sys();
        EXPECT_EQ(Door.GraphicsLevel, level) << emulation;
    }
}

TEST_F(Door32SysTest, TheAliasStandsInForAnEmptyRealName) {
    WriteLines("DOOR32.SYS", Door32LinesWith(6, ""));
    ReadDoor32Sys();
    EXPECT_EQ(Door.CallerFirstName, "jsmith");
    EXPECT_EQ(Door.CallerLastName, "");
}

TEST_F(Door32SysTest, TheMinutesAreHeldToMaxTime) {
    WriteLines("DOOR32.SYS", Door32LinesWith(9, "500"));
    Door.BbsType = BbsKind::Door32;
    // Both settings must be in place before ReadDropFile, which applies this limit: 500 minutes in
    // the file become 30.
    Door.MaxTime = 30;
    ReadDropFile();
    EXPECT_EQ(Door.TimeLimit, 30);
}

}  // namespace
