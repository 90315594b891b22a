// What every line-per-value drop-file reader shares, checked once over a
// table of the readers: a missing file is reported and ends the door with
// code 0, the file is found whatever the letter case of its name and in the
// directory HATCH_DROPDIR names, the caller's name line is split at its first
// blank, and a Ctrl-Z ends the file where it stands.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

#include <stdlib.h>

#include <filesystem>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"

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
    ASSERT_EQ(setenv("HATCH_DROPDIR", "node7", 1), 0);
    const int code = HaltCodeOf(GetParam().read);
    unsetenv("HATCH_DROPDIR");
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
                       ::testing::Values(NameSplit{"JOHN SMITH", "JOHN", "SMITH"},
                                         NameSplit{"MARY ANN SMITH", "MARY", "ANN SMITH"},
                                         NameSplit{"john  smith", "john", " smith"},
                                         NameSplit{"MADONNA", "MADONNA", ""}, NameSplit{"", "", ""})),
    [](const auto& info) { return std::get<0>(info.param).label + "_" + std::to_string(info.index); });

}  // namespace
