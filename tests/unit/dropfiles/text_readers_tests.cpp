// What every line-per-value drop-file reader shares, checked once over a
// table of the readers: a missing file is reported and ends the door with
// code 0, the file is found whatever the letter case of its name, and the
// caller's name line is split at its first blank.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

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
    // What a missing file leaves: the console rows from row 1, and the
    // failure message with its bells, which leave no mark on the screen.
    std::vector<std::string> missing_rows;
    std::string failure_message;
    std::string failure_message_with_bells;
};

std::vector<TextReader> TextReaders() {
    return {
        {"Dorinfo", ReadDorinfo, {"3"}, "DORINFO3.DEF", "dorinfo3.def",
         {"BOARD", "SYSOP", "NAME", "COM1", "2400 BAUD", "0", "JOHN", "SMITH"}, 0,
         {"Can't open DORINFO3.DEF"}, dropfiles::DorinfoOpenFailureMessage("3"), "\a\aCan't open DORINFO3.DEF\a\a"},
        {"ChainTxt", ReadChainTxt, {}, "CHAIN.TXT", "chain.txt", {"x", "JOHN SMITH"}, 2,
         {"Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\""}, dropfiles::OpenFailureMessage("Chain.txt"),
         "\a\aError in opening \"Chain.txt\""},
        {"CallinfoBbs", ReadCallinfoBbs, {}, "CALLINFO.BBS", "callinfo.bbs", {"JOHN SMITH"}, 1,
         {"Opening file \"Callinfo.bbs\"", "Error in opening \"Callinfo.bbs\""},
         dropfiles::OpenFailureMessage("Callinfo.bbs"), "\a\aError in opening \"Callinfo.bbs\""},
        {"InfoBbs", ReadInfoBbs, {}, "INFO.BBS", "info.bbs", {"JOHN SMITH"}, 1,
         {"Opening file \"info.bbs\"", "Error in opening \"info.bbs\""}, dropfiles::OpenFailureMessage("info.bbs"),
         "\a\aError in opening \"info.bbs\""},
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

INSTANTIATE_TEST_SUITE_P(Readers, TextReaderTest, ::testing::ValuesIn(TextReaders()), ReaderName);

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
