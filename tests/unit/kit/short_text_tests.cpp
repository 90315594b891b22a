// Counted text: every way in cuts at the maximum, and the bytes a shorter
// text leaves behind in the buffer never show again.
#include "kit/short_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct CutCase {
    const char* label;
    std::function<std::string()> made;
    std::string expected;
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, KeepsAtMostTheMaximum) { EXPECT_EQ(GetParam().made(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    WaysIn, CutTest,
    ::testing::Values(CutCase{"AssignedLonger", [] { return ShortText<5>("abcdefg").str(); }, "abcde"},
                      CutCase{"FromALongerText", [] { return ShortText<3>(ShortText<10>("abcdef")).str(); }, "abc"},
                      CutCase{"AppendedPastTheEnd", [] { return ShortText<5>("abc").append("defg").str(); }, "abcde"},
                      CutCase{"ByteAppendedToAFullText", [] { return ShortText<3>("abc").append('d').str(); }, "abc"},
                      CutCase{"ByteAppendedWithRoom", [] { return ShortText<3>("ab").append('c').str(); }, "abc"},
                      CutCase{"LineEndAfter254Bytes", [] { return (Text255(std::string(254, 'x')) + "\r\n").str(); },
                              std::string(254, 'x') + "\r"},
                      CutCase{"ResizedPastTheMaximum",
                              [] {
                                  ShortText<4> text("ab");
                                  text.resize(9, '.');
                                  return text.str();
                              },
                              "ab.."}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.label); });

// A text made shorter keeps its old bytes in the buffer; growing it again
// fills with what it is given, never with what stood there.
TEST(ShortText, OldBytesPastTheLengthNeverShow) {
    ShortText<10> text("abcdefghij");
    text = "xy";
    EXPECT_EQ(text, "xy");
    text.resize(5, '.');
    EXPECT_EQ(text, "xy...");
    text.pop_back();
    text.pop_back();
    text.append('z');
    EXPECT_EQ(text, "xy.z");
    text.erase_front(2);
    EXPECT_EQ(text, ".z");
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text + "q", "q");
}

}  // namespace
