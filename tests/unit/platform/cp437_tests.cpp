// The CP437 glyph table: spot checks of each range the screen uses.
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

struct GlyphCase {
    std::uint8_t byte;
    char32_t unicode;
};

TEST(Cp437, GlyphsOfEachRange) {
    const GlyphCase cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x0D, U'♪'}, {0x10, U'►'}, {0x1A, U'→'}, {0x1F, U'▼'},
        {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},
        {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(cp437::ToUnicode(c.byte), c.unicode) << "byte " << int(c.byte);
    }
}

// One, two and three bytes of UTF-8, as a UTF-8 terminal reads them.
TEST(Cp437, GlyphsAsUtf8) {
    EXPECT_EQ(cp437::ToUtf8('A'), "A");
    EXPECT_EQ(cp437::ToUtf8(0x80), "\u00C7");
    EXPECT_EQ(cp437::ToUtf8(0xC9), "\u2554");
    EXPECT_EQ(cp437::ToUtf8(0xFF), "\u00A0");
}

TEST(Cp437, PrintableAsciiIsItself) {
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        EXPECT_EQ(cp437::ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte));
    }
}

TEST(Cp437, HighBytesComeBackFromTheirGlyphsAndNothingElseDoes) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(cp437::HighByteOf(cp437::ToUnicode(static_cast<std::uint8_t>(byte))), byte) << byte;
    }
    // The lower half's glyphs (a smiley is 01h) and what CP437 lacks.
    for (const char32_t code_point : {char32_t{0x263A}, char32_t{'A'}, char32_t{0x2603}, char32_t{0x20AC}}) {
        EXPECT_EQ(cp437::HighByteOf(code_point), 0) << static_cast<int>(code_point);
    }
}

TEST(Cp437, EveryNonBlankGlyphIsDistinct) {
    // A copy-paste slip in the table shows up as a duplicate.
    for (int a = 1; a < 256; ++a) {
        for (int b = a + 1; b < 256; ++b) {
            if (a == 0x20 || b == 0x20) continue;
            EXPECT_NE(cp437::kUnicodeGlyphs[a], cp437::kUnicodeGlyphs[b]) << a << " and " << b;
        }
    }
}

}  // namespace
