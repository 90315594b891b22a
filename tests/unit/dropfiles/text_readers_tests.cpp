// What every line-per-value drop-file reader shares, checked once over a
// table of the readers: a missing file is reported and ends the door with
// code 0, the file is found whatever the letter case of its name and in the
// directory HATCH_DROPDIR names, the caller's name line is split at its first
// blank, and a Ctrl-Z ends the file where it stands. Then the lines several
// readers have, each reader with its own rule: the ANSI flag, the local or
// remote flag and the COMn line.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <stdlib.h>

#include <filesystem>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"
#include "reader_files.h"
#include "unit/support/settings_environment.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

struct TextReader {
    std::string label;
    void (*read)() = nullptr;
    std::vector<std::string> parameters;
    std::string file_name;       // as the board writes it
    std::string lower_case_name;  // the same name as a Linux board may write it
    std::vector<std::string> lines;  // a short file: the lines after these read as empty
    std::size_t name_line = 0;       // 1-based; the caller's full name, 0: none
    // 1-based; the caller's security level, 0: where a Ctrl-Z there would
    // cut the file short of what the reader needs.
    std::size_t access_line = 0;
    // What a missing file leaves: the console rows from row 1, and the
    // failure message with its bells, which leave no mark on the screen.
    std::vector<std::string> missing_rows;
    std::string failure_message;
    std::string failure_message_with_bells;
};

std::vector<TextReader> TextReaders() {
    return {
        {"Dorinfo", ReadDorinfo, {"3"}, "DORINFO3.DEF", "dorinfo3.def",
         {"BOARD", "SYSOP", "NAME", "COM1", "2400 BAUD", "0", "JOHN", "SMITH", "TOWN", "2", "10", "30"}, 0, 11,
         {"Can't open DORINFO3.DEF"}, dropfiles::DorinfoOpenFailureMessage("3"), "\a\aCan't open DORINFO3.DEF\a\a"},
        {"ChainTxt", ReadChainTxt, {}, "CHAIN.TXT", "chain.txt", {"x", "JOHN SMITH"}, 2, 11,
         {"Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\""}, dropfiles::OpenFailureMessage("Chain.txt"),
         "\a\aError in opening \"Chain.txt\""},
        {"CallinfoBbs", ReadCallinfoBbs, {}, "CALLINFO.BBS", "callinfo.bbs", {"JOHN SMITH", "", "", "10", "30"}, 1, 4,
         {"Opening file \"Callinfo.bbs\"", "Error in opening \"Callinfo.bbs\""},
         dropfiles::OpenFailureMessage("Callinfo.bbs"), "\a\aError in opening \"Callinfo.bbs\""},
        {"InfoBbs", ReadInfoBbs, {}, "INFO.BBS", "info.bbs", {"JOHN SMITH", "2400", "1", "10", "FALSE", "", "30"}, 1, 4,
         {"Opening file \"info.bbs\"", "Error in opening \"info.bbs\""}, dropfiles::OpenFailureMessage("info.bbs"),
         "\a\aError in opening \"info.bbs\""},
        {"Door32Sys", ReadDoor32Sys, {}, "DOOR32.SYS", "door32.sys",
         {"2", "5", "38400", "BOARD", "1", "JOHN SMITH", "", "10", "30"}, 6, 8,
         {"Opening file \"Door32.sys\"", "Error in opening \"Door32.sys\""},
         dropfiles::OpenFailureMessage("Door32.sys"), "\a\aError in opening \"Door32.sys\""},
        {"DoorSys", ReadDoorSys, {}, "DOOR.SYS", "door.sys",
         {"COM1:", "2400", "8", "1", "N", "Y", "Y", "Y", "Y", "JOHN SMITH", "", "", "", "", "10", "1", "", "1800", "30",
          "GR"},
         10, 0, {"Opening file \"Door.sys\"", "Error in opening \"Door.sys\""},
         dropfiles::OpenFailureMessage("Door.sys"), "\a\aError in opening \"Door.sys\""},
    };
}

std::string ReaderName(const ::testing::TestParamInfo<TextReader>& info) { return info.param.label; }

class TextReaderTest : public DropFileTest, public ::testing::WithParamInterface<TextReader> {
protected:
    void SetUp() override {
        DropFileTest::SetUp();
        SetParameters(GetParam().parameters);
    }
};

TEST_P(TextReaderTest, MissingFileIsReportedAndEndsWithCodeZero) {
    EXPECT_EQ(GetParam().failure_message, GetParam().failure_message_with_bells);
    EXPECT_EQ(HaltCodeOf(GetParam().read), 0);
    for (std::size_t row = 0; row < GetParam().missing_rows.size(); ++row) {
        EXPECT_EQ(ConsoleRow(static_cast<int>(row + 1)), GetParam().missing_rows[row]);
    }
    EXPECT_EQ(ConsoleRow(static_cast<int>(GetParam().missing_rows.size() + 1)), "");
}

TEST_P(TextReaderTest, FindsTheFileWhateverTheCaseOfItsName) {
    WriteLines(GetParam().lower_case_name, GetParam().lines);
    EXPECT_EQ(HaltCodeOf(GetParam().read), -1);
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
    EXPECT_EQ(Door.CallerLastName, "SMITH");
}

TEST_P(TextReaderTest, ReadsTheFileFromTheDropDirectory) {
    std::filesystem::create_directory("node7");
    std::filesystem::current_path("node7");
    WriteLines(GetParam().file_name, GetParam().lines);
    std::filesystem::current_path("..");
    ASSERT_EQ(testsupport::SetSetting("HATCH_DROPDIR", "node7"), 0);
    const int code = HaltCodeOf(GetParam().read);
    testsupport::ClearSetting("HATCH_DROPDIR");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
}

INSTANTIATE_TEST_SUITE_P(Readers, TextReaderTest, ::testing::ValuesIn(TextReaders()), ReaderName);

class CtrlZTest : public TextReaderTest {};

// A DOS program may end the last value it wrote with Ctrl-Z ("45^Z"): the
// value is whole, and nothing after the Ctrl-Z is read.
TEST_P(CtrlZTest, ACtrlZEndsTheValueAndTheFile) {
    std::vector<std::string> lines = GetParam().lines;
    lines.resize(std::max(lines.size(), GetParam().access_line));
    lines[GetParam().access_line - 1] = "45\x1A" "99";
    lines.insert(lines.end(), 40, "77");
    WriteLines(GetParam().file_name, lines);
    EXPECT_EQ(HaltCodeOf(GetParam().read), -1);
    EXPECT_EQ(Door.AccessLevel, 45);
}

std::vector<TextReader> ReadersWithAnAccessLine() {
    std::vector<TextReader> readers;
    for (const TextReader& reader : TextReaders()) {
        if (reader.access_line != 0) readers.push_back(reader);
    }
    return readers;
}

INSTANTIATE_TEST_SUITE_P(Readers, CtrlZTest, ::testing::ValuesIn(ReadersWithAnAccessLine()), ReaderName);

struct NameSplit {
    std::string label;
    std::string line;
    std::string first_name;
    std::string last_name;
};

class NameLineTest : public DropFileTest, public ::testing::WithParamInterface<std::tuple<TextReader, NameSplit>> {};

TEST_P(NameLineTest, SplitsTheCallerAtTheFirstBlank) {
    const auto& [reader, split] = GetParam();
    std::vector<std::string> lines = reader.lines;
    lines[reader.name_line - 1] = split.line;
    SetParameters(reader.parameters);
    WriteLines(reader.file_name, lines);
    reader.read();
    EXPECT_EQ(Door.CallerFirstName, split.first_name);
    EXPECT_EQ(Door.CallerLastName, split.last_name);
}

std::vector<TextReader> ReadersWithANameLine() {
    std::vector<TextReader> readers;
    for (const TextReader& reader : TextReaders()) {
        if (reader.name_line != 0) readers.push_back(reader);
    }
    return readers;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, NameLineTest,
    ::testing::Combine(::testing::ValuesIn(ReadersWithANameLine()),
                       ::testing::Values(NameSplit{"TwoWords", "JOHN SMITH", "JOHN", "SMITH"},
                                         NameSplit{"ThreeWords", "MARY ANN SMITH", "MARY", "ANN SMITH"},
                                         NameSplit{"TwoBlanks", "john  smith", "john", " smith"},
                                         NameSplit{"OneWord", "MADONNA", "MADONNA", ""},
                                         NameSplit{"Empty", "", "", ""})),
    [](const auto& info) { return std::get<0>(info.param).label + "_" + std::get<1>(info.param).label; });

// One line of a reader's whole file, which a case fills with its text.
struct ReaderLine {
    std::string reader;
    void (*read)() = nullptr;
    std::vector<std::string> parameters;
    std::string file_name;
    std::vector<std::string> lines;
    std::size_t line_number = 0;  // 1-based
};

ReaderLine CallinfoLine(std::size_t line_number) {
    return {"Callinfo", ReadCallinfoBbs, {}, "CALLINFO.BBS", droptest::CallinfoLines(), line_number};
}
ReaderLine ChainLine(std::size_t line_number) {
    return {"Chain", ReadChainTxt, {}, "CHAIN.TXT", droptest::ChainLines(), line_number};
}
ReaderLine DorinfoLine(std::size_t line_number) {
    return {"Dorinfo", ReadDorinfo, {"1"}, "DORINFO1.DEF", droptest::DorinfoLines("COM1", "2400 BAUD,N,8,1"),
            line_number};
}
ReaderLine InfoLine(std::size_t line_number) {
    return {"Info", ReadInfoBbs, {}, "INFO.BBS", droptest::InfoLines(), line_number};
}

class ReaderLineTest : public DropFileTest {
protected:
    // Writes the reader's file with the line holding text, and reads it.
    static void ReadWith(const ReaderLine& line, const std::string& text) {
        std::vector<std::string> lines = line.lines;
        lines[line.line_number - 1] = text;
        SetParameters(line.parameters);
        WriteLines(line.file_name, lines);
        line.read();
    }
};

// A yes-or-no line: the text and whether the reader takes it as yes.
struct FlagLineCase {
    std::string label;
    ReaderLine line;
    std::string text;
    bool yes;
};

std::string FlagLineName(const ::testing::TestParamInfo<FlagLineCase>& info) {
    return info.param.line.reader + "_" + info.param.label;
}

class AnsiLineTest : public ReaderLineTest, public ::testing::WithParamInterface<FlagLineCase> {};

TEST_P(AnsiLineTest, TheLineSaysWhetherTheCallerHasAnsi) {
    ReadWith(GetParam().line, GetParam().text);
    EXPECT_EQ(Door.GraphicsLevel, GetParam().yes ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, AnsiLineTest,
    ::testing::Values(
        // CALLINFO.BBS line 6: COLOR in any letter case.
        FlagLineCase{"Color", CallinfoLine(6), "COLOR", true},
        FlagLineCase{"ColorCapitalised", CallinfoLine(6), "Color", true},
        FlagLineCase{"ColorInSmallLetters", CallinfoLine(6), "color", true},
        FlagLineCase{"Mono", CallinfoLine(6), "MONO", false}, FlagLineCase{"Empty", CallinfoLine(6), "", false},
        FlagLineCase{"ColorWithTrailingBlank", CallinfoLine(6), "COLOR ", false},
        FlagLineCase{"Colour", CallinfoLine(6), "COLOUR", false},
        // CHAIN.TXT line 14: only exactly 0 means plain text.
        FlagLineCase{"Zero", ChainLine(14), "0", false}, FlagLineCase{"One", ChainLine(14), "1", true},
        FlagLineCase{"ZeroWithTrailingBlank", ChainLine(14), "0 ", true},
        FlagLineCase{"Empty", ChainLine(14), "", true},
        // INFO.BBS line 8: only TRUE in capitals.
        FlagLineCase{"True", InfoLine(8), "TRUE", true}, FlagLineCase{"TrueCapitalised", InfoLine(8), "True", false},
        FlagLineCase{"TrueInSmallLetters", InfoLine(8), "true", false},
        FlagLineCase{"False", InfoLine(8), "FALSE", false}, FlagLineCase{"Empty", InfoLine(8), "", false}),
    FlagLineName);

class LocalLineTest : public ReaderLineTest, public ::testing::WithParamInterface<FlagLineCase> {};

TEST_P(LocalLineTest, TheLineSaysWhetherTheCallIsLocal) {
    Door.LocalMode = !GetParam().yes;
    ReadWith(GetParam().line, GetParam().text);
    EXPECT_EQ(Door.LocalMode, GetParam().yes);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LocalLineTest,
    ::testing::Values(
        // CALLINFO.BBS line 28: REMOTE in any letter case means the serial line.
        FlagLineCase{"Remote", CallinfoLine(28), "REMOTE", false},
        FlagLineCase{"RemoteCapitalised", CallinfoLine(28), "Remote", false},
        FlagLineCase{"Local", CallinfoLine(28), "LOCAL", true}, FlagLineCase{"Empty", CallinfoLine(28), "", true},
        FlagLineCase{"RemoteWithTrailingBlank", CallinfoLine(28), "REMOTE ", true},
        // CHAIN.TXT line 15: only exactly 0 means a local call.
        FlagLineCase{"Zero", ChainLine(15), "0", true}, FlagLineCase{"One", ChainLine(15), "1", false},
        FlagLineCase{"ZeroWithLeadingBlank", ChainLine(15), " 0", false},
        FlagLineCase{"Empty", ChainLine(15), "", false},
        // INFO.BBS line 5: TRUE in any letter case means a local call.
        FlagLineCase{"True", InfoLine(5), "TRUE", true}, FlagLineCase{"TrueCapitalised", InfoLine(5), "True", true},
        FlagLineCase{"TrueInSmallLetters", InfoLine(5), "true", true},
        FlagLineCase{"False", InfoLine(5), "FALSE", false}, FlagLineCase{"Empty", InfoLine(5), "", false},
        FlagLineCase{"TrueWithTrailingBlank", InfoLine(5), "TRUE ", false}),
    FlagLineName);

// A COMn line: its fourth character is the port.
struct PortLineCase {
    std::string label;
    ReaderLine line;
    std::string text;
    std::uint8_t com_port;
    bool local;
};

class PortLineTest : public ReaderLineTest, public ::testing::WithParamInterface<PortLineCase> {};

TEST_P(PortLineTest, TheFourthCharacterIsThePort) {
    ReadWith(GetParam().line, GetParam().text);
    EXPECT_EQ(Door.ComPort, GetParam().com_port);
    EXPECT_EQ(Door.LocalMode, GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, PortLineTest,
    ::testing::Values(
        // CALLINFO.BBS line 29: the port decides nothing else; only the
        // connection line says local.
        PortLineCase{"Com2", CallinfoLine(29), "COM2", 2, false},
        PortLineCase{"Com0", CallinfoLine(29), "COM0", 0, false},
        // Too short to hold a port character: no port.
        PortLineCase{"NoPortCharacter", CallinfoLine(29), "COM", 0, false},
        PortLineCase{"Empty", CallinfoLine(29), "", 0, false},
        // DORINFOn.DEF line 4: port 0 is a local call.
        PortLineCase{"Com0", DorinfoLine(4), "COM0", 0, true}, PortLineCase{"Com1", DorinfoLine(4), "COM1", 1, false},
        PortLineCase{"Com4", DorinfoLine(4), "COM4", 4, false},
        PortLineCase{"Com12", DorinfoLine(4), "COM12", 1, false},
        // No fourth character: no port, so a local call.
        PortLineCase{"NoPortCharacter", DorinfoLine(4), "COM", 0, true},
        PortLineCase{"Empty", DorinfoLine(4), "", 0, true},
        PortLineCase{"LetterForPort", DorinfoLine(4), "COMX", 0, true}),
    [](const ::testing::TestParamInfo<PortLineCase>& info) { return info.param.line.reader + "_" + info.param.label; });

}  // namespace
