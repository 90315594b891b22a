// The quality bench's screen model and scores: the pixels a glyph in a
// colour gives, bytes with colour codes and cursor moves landing in the
// right cells, chafa's UTF-8 as CP437, and CIEDE2000 and SSIM on pairs
// whose answers are known.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "picture_scores.h"
#include "screen_model.h"

namespace {

using bench::RgbImage;
using bench::ScreenModel;

std::uint32_t PixelAt(const RgbImage& image, int x, int y) {
    const std::uint8_t* pixel = &image.pixels[static_cast<std::size_t>((y * image.width + x) * 3)];
    return static_cast<std::uint32_t>(pixel[0] << 16 | pixel[1] << 8 | pixel[2]);
}

struct GlyphCase {
    const char* what;
    std::string bytes;  // drawn at the top left of a cleared screen
    std::uint32_t top_left;
    std::uint32_t bottom_right;
};

class ScreenModelGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(ScreenModelGlyph, GivesItsPixels) {
    const GlyphCase& c = GetParam();
    ScreenModel screen;
    screen.Play("\f" + c.bytes);
    const RgbImage image = screen.Render(0, 0, 1, 1);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 16);
    EXPECT_EQ(PixelAt(image, 0, 0), c.top_left) << std::hex << PixelAt(image, 0, 0);
    EXPECT_EQ(PixelAt(image, 7, 15), c.bottom_right) << std::hex << PixelAt(image, 7, 15);
}

// A shade is its colours mixed in light: half of white's light on black is
// sRGB BC (188), not the 7F halfway between the codes.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, ScreenModelGlyph,
    ::testing::Values(GlyphCase{"full_block_in_12", "\x1b[1;31m\xDB", 0xFF5555, 0xFF5555},
                      GlyphCase{"space_on_blue", "\x1b[44m ", 0x0000AA, 0x0000AA},
                      GlyphCase{"upper_half_yellow_on_red", "\x1b[1;33;41m\xDF", 0xFFFF55, 0xAA0000},
                      GlyphCase{"lower_half_white_on_blue", "\x1b[1;37;44m\xDC", 0x0000AA, 0xFFFFFF},
                      GlyphCase{"left_half_green_on_cyan", "\x1b[32;46m\xDD", 0x00AA00, 0x00AAAA},
                      GlyphCase{"right_half_bright_code_90s", "\x1b[95;40m\xDE", 0x000000, 0xFF55FF},
                      GlyphCase{"medium_shade_white_on_black", "\x1b[1;37;40m\xB1", 0xBCBCBC, 0xBCBCBC},
                      GlyphCase{"light_shade_white_on_black", "\x1b[1;37;40m\xB0", 0x898989, 0x898989},
                      GlyphCase{"dark_shade_white_on_black", "\x1b[1;37;40m\xB2", 0xE1E1E1, 0xE1E1E1},
                      GlyphCase{"reset_drops_bold_and_background", "\x1b[1;33;44m\x1b[0;31m\xDF", 0xAA0000, 0x000000},
                      GlyphCase{"reverse_swaps", "\x1b[31;44;7m\xDF", 0x0000AA, 0xAA0000}),
    [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.what); });

// The door's way: a clear screen, cursor moves (row;column, from 1) and a
// colour code only where the colour changes; chafa's way: rows ended by
// newlines and repeats of the last character (ESC [ n b).
TEST(ScreenModel, BytesLandInTheirCells) {
    ScreenModel screen;
    screen.Play("\f\x1b[3;18f\x1b[1;33m\xDB\xDB\x1b[44m  \x1b[5;2H\xDC\x1b[2C\xDF");
    EXPECT_EQ(screen.At(2, 17).glyph, 0xDB);
    EXPECT_EQ(screen.At(2, 17).foreground, 14);
    EXPECT_EQ(screen.At(2, 18).glyph, 0xDB);
    EXPECT_EQ(screen.At(2, 19).glyph, ' ');
    EXPECT_EQ(screen.At(2, 20).background, 1);
    EXPECT_EQ(screen.At(2, 21).glyph, ' ');
    EXPECT_EQ(screen.At(2, 21).background, 0) << "past what was drawn";
    EXPECT_EQ(screen.At(4, 1).glyph, 0xDC);
    EXPECT_EQ(screen.At(4, 1).background, 1);
    EXPECT_EQ(screen.At(4, 4).glyph, 0xDF) << "two columns skipped";

    ScreenModel chafa;
    chafa.Play("\x1b[0m\x1b[31;42m\xB1\x1b[3b\x1b[0m\n\x1b[34m\xDB");
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(chafa.At(0, column).glyph, 0xB1) << column;
        EXPECT_EQ(chafa.At(0, column).foreground, 4) << column;
        EXPECT_EQ(chafa.At(0, column).background, 2) << column;
    }
    EXPECT_EQ(chafa.At(1, 0).glyph, 0xDB);
    EXPECT_EQ(chafa.At(1, 0).foreground, 1);
    EXPECT_EQ(chafa.UnknownGlyphs(), 0);
}

TEST(ScreenModel, Utf8BlocksBecomeTheirCp437Bytes) {
    EXPECT_EQ(bench::Utf8ToCp437("\x1b[0m█▀▄▌▐░▒▓ x\n"), "\x1b[0m\xDB\xDF\xDC\xDD\xDE\xB0\xB1\xB2 x\n");
    EXPECT_EQ(bench::Utf8ToCp437("é"), "?");
}

// Published pairs of Sharma, Wu and Dalal's CIEDE2000 test data.
TEST(PictureScores, Ciede2000MatchesThePublishedPairs) {
    struct Pair {
        bench::Lab first;
        bench::Lab second;
        double difference;
    };
    const Pair pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NEAR(bench::Ciede2000(pair.first, pair.second), pair.difference, 1e-4);
        EXPECT_NEAR(bench::Ciede2000(pair.second, pair.first), pair.difference, 1e-4);
    }
    const bench::Lab white = bench::SrgbToLab(255, 255, 255);
    EXPECT_NEAR(white.lightness, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-3);
    EXPECT_NEAR(bench::SrgbToLab(255, 0, 0).lightness, 53.24, 0.01);
}

RgbImage Stripes(int width, int height, int period, std::uint8_t dark, std::uint8_t light) {
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t value = (x / period) % 2 == 0 ? dark : light;
            for (int channel = 0; channel < 3; ++channel) {
                image.pixels[static_cast<std::size_t>((y * width + x) * 3 + channel)] = value;
            }
        }
    }
    return image;
}

// Itself: 1. Its flat mean: the structure gone. Its inverse: below 0.
// Fainter stripes in the same places: between.
TEST(PictureScores, SsimRanksStructure) {
    const RgbImage stripes = Stripes(64, 32, 4, 0, 255);
    EXPECT_NEAR(bench::LightnessSsim(stripes, stripes), 1.0, 1e-9);
    const double flat = bench::LightnessSsim(Stripes(64, 32, 4, 188, 188), stripes);
    const double inverse = bench::LightnessSsim(Stripes(64, 32, 4, 255, 0), stripes);
    const double faint = bench::LightnessSsim(Stripes(64, 32, 4, 96, 160), stripes);
    EXPECT_LT(flat, 0.05);
    EXPECT_LT(inverse, 0);
    EXPECT_GT(faint, flat + 0.2);
    EXPECT_LT(faint, 0.99);
    EXPECT_EQ(bench::MedianColourError(stripes, stripes), 0);
}

// Two cells: an edge down the first a quarter of the way in, a dot
// pattern of white on black in the second. The edge is kept as the split
// down the middle (its left half the mix of black and white in light, BC;
// its right half white); the dots become their mix, flat; and a cell split
// where a half block splits it comes back as it is.
TEST(PictureScores, HalfBlockCeilingDrawsWhatHalfBlocksCan) {
    RgbImage picture{16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 0)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool lit = x < 8 ? x >= 2 : (x + y) % 2 == 0;
            std::fill_n(picture.pixels.begin() + (y * 16 + x) * 3, 3, lit ? 255 : 0);
        }
    }
    const RgbImage ceiling = bench::HalfBlockCeiling(picture);
    EXPECT_EQ(PixelAt(ceiling, 0, 0), 0xBCBCBCu);
    EXPECT_EQ(PixelAt(ceiling, 7, 15), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(ceiling, 8, 0), 0xBCBCBCu);
    EXPECT_EQ(PixelAt(ceiling, 15, 15), 0xBCBCBCu);
    const RgbImage halves = Stripes(8, 16, 4, 0, 255);
    EXPECT_EQ(bench::HalfBlockCeiling(halves).pixels, halves.pixels);
}

}  // namespace
