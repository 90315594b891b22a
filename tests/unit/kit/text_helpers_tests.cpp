// The small text, number and file helpers: the number reader's error
// positions, decimal output, upper-casing of a to z only, and which files
// count as openable.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kit/text_helpers.h"

namespace {

namespace fs = std::filesystem;

struct NumberCase {
    std::string label;
    std::string text;
    std::int32_t value = 0;
    // 0 means the whole text was converted. Otherwise it is the 1-based position of the first
    // character that does not fit, or one past the end when the text stops too early, and the
    // value is then 0.
    std::uint16_t error_position = 0;
};

class TextToIntTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToIntTest, GivesValueOrFirstMisfit) {
    const NumberCase& c = GetParam();
    const ConvertedNumber result = TextToInt(c.text);
    EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(result.error_position, c.error_position) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntTest,
    ::testing::Values(NumberCase{"HexInCapitals", "$3C", 60, 0}, NumberCase{"HexInSmallLetters", "$3c", 60, 0},
                      NumberCase{"TrailingBlank", "12 ", 0, 3}, NumberCase{"Empty", "", 0, 1},
                      NumberCase{"OnlyBlanks", "   ", 0, 4}, NumberCase{"Negative", "-5", -5, 0},
                      NumberCase{"PlusSign", "+7", 7, 0}, NumberCase{"LeadingBlank", " 42", 42, 0},
                      NumberCase{"LetterInside", "4x2", 0, 2}, NumberCase{"OnlyMinus", "-", 0, 2},
                      NumberCase{"OnlyDollar", "$", 0, 2}, NumberCase{"HexLetterPastF", "$G", 0, 2},
                      NumberCase{"BlankAfterMinus", "- 5", 0, 2}, NumberCase{"Zero", "0", 0, 0},
                      NumberCase{"ThreeDigits", "300", 300, 0},
                      NumberCase{"Largest", "2147483647", 2147483647, 0},
                      NumberCase{"Smallest", "-2147483648", INT32_MIN, 0},
                      NumberCase{"OnePastLargest", "2147483648", 0, 10},
                      NumberCase{"ElevenDigits", "99999999999", 0, 10},
                      NumberCase{"LargestInHex", "$7FFFFFFF", 2147483647, 0},
                      NumberCase{"HexPast32Bits", "$100000000", 0, 10}, NumberCase{"LeadingTab", "\t1", 0, 1},
                      // Past 16 bits the position stays at its largest: it must not wrap to 0.
                      NumberCase{"MisfitPast16Bits", std::string(65534, ' ') + "x", 0, 65535},
                      NumberCase{"BlanksPast16Bits", std::string(65535, ' '), 0, 65535},
                      NumberCase{"HexMisfitPast16Bits", std::string(65535, ' ') + "$7;F", 0, 65535}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.label; });

TEST(IntToText, MinimumDigitsAndSign) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-5), "-5");
    EXPECT_EQ(IntToText(-32768), "-32768");
    EXPECT_EQ(IntToText(65535), "65535");
    EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
    // File sizes past 2 GiB are numbers too.
    EXPECT_EQ(IntToText(3221225472LL), "3221225472");
    // This value has no positive counterpart in 64 bits, so code that negates first and then
    // writes the digits would overflow.
    EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

TEST(UpperCaseText, OnlyLettersAToZChange) {
    EXPECT_EQ(UpperCaseText("abc"), "ABC");
    // The braces follow directly after the letter z in ASCII, so a range check that is off by one
    // would show up here.
    EXPECT_EQ(UpperCaseText("x.gif;1 {z}"), "X.GIF;1 {Z}");
    const std::string high = "\x82\x84\xC4\xB3";  // accented letters, box drawing
    EXPECT_EQ(UpperCaseText(high), high);
}

// A host path may be longer than any counted text: nothing of it is cut.
TEST(UpperCaseUncut, KeepsTheWholeText) {
    const std::string long_path = "/" + std::string(300, 'd') + "/x.gif";
    EXPECT_EQ(UpperCaseUncut(long_path), "/" + std::string(300, 'D') + "/X.GIF");
    // The counted version stops at 255 characters: the slash and 254 of the 300 letters remain.
    // Inserting the slash makes 256 characters, which substr trims back to 255.
    EXPECT_EQ(UpperCaseText(long_path), std::string(255, 'D').insert(0, "/").substr(0, 255));
}

class FileExistsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory, which TearDown deletes with all its contents.
        directory_ = fs::temp_directory_path() / ("gifspect-exists-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }
    fs::path directory_;
};

TEST_F(FileExistsTest, OnlyAnOpenableFileCounts) {
    const fs::path file = directory_ / "PRESENT.TXT";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is looked up.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file.string()));
    EXPECT_FALSE(FileExists((directory_ / "ABSENT.TXT").string()));
    EXPECT_FALSE(FileExists((directory_ / "NODIR" / "PRESENT.TXT").string()));
    // A directory exists on disk but does not count, so a plain test for existence would not be
    // enough here.
    EXPECT_FALSE(FileExists(directory_.string()));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
