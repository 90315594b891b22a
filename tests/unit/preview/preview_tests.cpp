// The preview library on its own: the fit of a picture to the 80x23 area,
// the glyph and colours chosen for a cell, and whole GIF files written by
// giflib's encoder, good and bad, through the library's exported call.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/preview_abi.h"
#include "preview/cell_renderer.h"
#include "preview/gif_decoder.h"
#include "preview/quadrant_grid.h"
#include "unit/preview/gif_writer.h"

namespace {

using preview::CellFit;
using preview::LinearColour;
using preview::RenderedCell;
using testsupport::GifFrame;
using testsupport::GifPicture;
using testsupport::WriteGif;

namespace glyph = preview::glyph;

// The VGA colours by PC number.
constexpr std::array<std::uint32_t, 16> kVga{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

LinearColour Light(std::uint32_t rgb) {
    return LinearColour{preview::ChannelLight(static_cast<std::uint8_t>(rgb >> 16)),
                        preview::ChannelLight(static_cast<std::uint8_t>(rgb >> 8)),
                        preview::ChannelLight(static_cast<std::uint8_t>(rgb))};
}

// A cell's 4x8 samples drawn as text, one character a sample, row by row
// from the top: each character stands for the colour the legend gives it.
preview::CellSamples Samples(const char* rows, std::initializer_list<std::pair<char, std::uint32_t>> legend) {
    preview::CellSamples samples{};
    for (std::size_t index = 0; index < samples.size(); ++index) {
        for (const auto& [key, rgb] : legend) {
            if (rows[index] == key) samples[index] = Light(rgb);
        }
    }
    return samples;
}

preview::CellSamples Flat(std::uint32_t rgb) {
    preview::CellSamples samples{};
    samples.fill(Light(rgb));
    return samples;
}

RenderedCell RenderAlone(const preview::CellSamples& samples) {
    preview::Pen pen;
    return preview::RenderCell(samples, pen);
}

struct FitCase {
    std::uint32_t width;
    std::uint32_t height;
    CellFit fit;
};

TEST(PreviewFit, KeepsTheAspectWithCellsTwiceAsTallAsWide) {
    const FitCase cases[] = {
        {640, 480, {9, 0, 61, 23}},    // 4:3 fills the height
        {320, 200, {3, 0, 74, 23}},
        {2, 2, {17, 0, 46, 23}},       // small pictures are enlarged
        {1000, 10, {0, 11, 80, 1}},    // a strip keeps one row
        {1, 1000, {39, 0, 1, 23}},     // and one column
        {800, 100, {0, 9, 80, 5}},
    };
    for (const FitCase& c : cases) {
        const CellFit fit = preview::FitPicture(c.width, c.height);
        EXPECT_EQ(fit.left, c.fit.left) << c.width << "x" << c.height;
        EXPECT_EQ(fit.top, c.fit.top) << c.width << "x" << c.height;
        EXPECT_EQ(fit.columns, c.fit.columns) << c.width << "x" << c.height;
        EXPECT_EQ(fit.rows, c.fit.rows) << c.width << "x" << c.height;
    }
}

// A cell of one PC colour: a dark colour is a space on it (a background
// may be 0-7), a bright one a full block in it.
TEST(PreviewCell, EachPcColourIsShownByItself) {
    for (int colour = 0; colour < 16; ++colour) {
        const RenderedCell cell = RenderAlone(Flat(kVga[static_cast<std::size_t>(colour)]));
        if (colour < 8) {
            EXPECT_EQ(cell.glyph, glyph::kSpace) << colour;
            EXPECT_EQ(cell.background, colour);
        } else {
            EXPECT_EQ(cell.glyph, glyph::kFullBlock) << colour;
            EXPECT_EQ(cell.foreground, colour);
        }
    }
}

struct CellCase {
    const char* what;
    preview::CellSamples samples;
    std::uint8_t glyph;
    std::uint8_t foreground;
    std::uint8_t background;
    char plain;
};

class PreviewCellChoice : public ::testing::TestWithParam<CellCase> {};

std::string CellCaseName(const ::testing::TestParamInfo<CellCase>& info) { return info.param.what; }

TEST_P(PreviewCellChoice, GivesTheGlyphAndColoursTheEyeExpects) {
    const CellCase& c = GetParam();
    const RenderedCell cell = RenderAlone(c.samples);
    EXPECT_EQ(cell.glyph, c.glyph);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.background, c.background);
    EXPECT_EQ(cell.plain, c.plain);
}

// Legends: y yellow FFFF55, r red AA0000, b blue 0000AA, w white, k black,
// g green 00AA00, c cyan 00AAAA.
const std::initializer_list<std::pair<char, std::uint32_t>> kLegend{
    {'y', 0xFFFF55}, {'r', 0xAA0000}, {'b', 0x0000AA}, {'w', 0xFFFFFF},
    {'k', 0x000000}, {'g', 0x00AA00}, {'c', 0x00AAAA}};

// An edge through a cell is a half block of the colours on its two sides,
// also where it does not run along the middle; a stroke a quarter of the
// cell wide stays as dark as it is (a grey shade of its mean would lose
// it); pure saturated colours come out as the PC's bright ones, solid.
INSTANTIATE_TEST_SUITE_P(
    Edges, PreviewCellChoice,
    ::testing::Values(
        CellCase{"yellow_over_red",
                 Samples("yyyy" "yyyy" "yyyy" "yyyy" "rrrr" "rrrr" "rrrr" "rrrr", kLegend), glyph::kUpperHalf, 14, 4,
                 '+'},
        CellCase{"red_over_yellow",
                 Samples("rrrr" "rrrr" "rrrr" "rrrr" "yyyy" "yyyy" "yyyy" "yyyy", kLegend), glyph::kLowerHalf, 14, 4,
                 '+'},
        // White may not be a background: the lower half is drawn white on blue.
        CellCase{"blue_over_white",
                 Samples("bbbb" "bbbb" "bbbb" "bbbb" "wwww" "wwww" "wwww" "wwww", kLegend), glyph::kLowerHalf, 15, 1,
                 '+'},
        CellCase{"green_beside_cyan",
                 Samples("ggcc" "ggcc" "ggcc" "ggcc" "ggcc" "ggcc" "ggcc" "ggcc", kLegend), glyph::kLeftHalf, 2, 3,
                 '='},
        CellCase{"edge_three_eighths_down",
                 Samples("yyyy" "yyyy" "yyyy" "rrrr" "rrrr" "rrrr" "rrrr" "rrrr", kLegend), glyph::kUpperHalf, 14, 4,
                 '+'}),
    CellCaseName);

INSTANTIATE_TEST_SUITE_P(
    Strokes, PreviewCellChoice,
    ::testing::Values(
        CellCase{"thin_upright_stroke_on_white",
                 Samples("wkww" "wkww" "wkww" "wkww" "wkww" "wkww" "wkww" "wkww", kLegend), glyph::kRightHalf, 15, 0,
                 '%'},
        CellCase{"thin_level_stroke_on_white",
                 Samples("wwww" "wwww" "kkkk" "kkkk" "wwww" "wwww" "wwww" "wwww", kLegend), glyph::kLowerHalf, 15, 0,
                 '%'},
        // Three quarters white, a quarter blue: light cyan is that mix's
        // nearest colour, and the stroke stays bright against the blue.
        CellCase{"white_stroke_on_blue",
                 Samples("bbbb" "bbbb" "bbbb" "bbbb" "wwww" "wwww" "wwww" "bbbb", kLegend), glyph::kLowerHalf, 11, 1,
                 '='}),
    CellCaseName);

INSTANTIATE_TEST_SUITE_P(
    FlatColours, PreviewCellChoice,
    ::testing::Values(CellCase{"pure_red", Flat(0xFF0000), glyph::kFullBlock, 12, 0, ':'},
                      CellCase{"pure_green", Flat(0x00FF00), glyph::kFullBlock, 10, 0, '+'},
                      CellCase{"pure_yellow", Flat(0xFFFF00), glyph::kFullBlock, 14, 0, '%'},
                      // Blue at half its light: solid blue, no dots where the area is flat.
                      CellCase{"half_lit_blue", Flat(0x00007C), glyph::kSpace, 0, 1, ' '},
                      // Between the PC's two greys, nearer neither: their medium shade.
                      CellCase{"mid_grey", Flat(0x808080), glyph::kMediumShade, 8, 7, '+'}),
    CellCaseName);

// A flat picture is one glyph in every cell, whatever the colours the pen
// holds from the cell before; and pure saturated colours are a solid
// glyph after any pen, so a flat background never turns patchy where other
// colours left the pen elsewhere.
TEST(PreviewCell, FlatAreaIsOneGlyph) {
    for (const std::uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x2040C0u, 0x808080u, 0xC08040u}) {
        preview::Pen pen;
        const RenderedCell first = preview::RenderCell(Flat(rgb), pen);
        for (int cell = 0; cell < 5; ++cell) {
            const RenderedCell next = preview::RenderCell(Flat(rgb), pen);
            EXPECT_EQ(next.glyph, first.glyph) << std::hex << rgb;
            EXPECT_EQ(next.foreground, first.foreground) << std::hex << rgb;
            EXPECT_EQ(next.background, first.background) << std::hex << rgb;
        }
    }
    for (const std::uint32_t rgb : {0xFF0000u, 0x00FF00u, 0xFFFF00u, 0xFFFFFFu}) {
        for (int foreground = -1; foreground < 16; ++foreground) {
            for (int background = -1; background < 8; ++background) {
                preview::Pen pen{foreground, background};
                EXPECT_EQ(preview::RenderCell(Flat(rgb), pen).glyph, glyph::kFullBlock)
                    << std::hex << rgb << std::dec << " after " << foreground << "/" << background;
            }
        }
    }
}

struct PenCase {
    const char* what;
    std::uint32_t rgb;
    preview::Pen pen;
    RenderedCell alone;
    RenderedCell after;
};

// Where two looks are the same or nearly so, the one in the pen's colours
// wins: a medium shade of cyan on brown is a medium shade of brown on cyan;
// a pink between the PC's reds and magentas is a medium shade of bright
// red on magenta, and after bright magenta on red nearly as well one of
// those.
TEST(PreviewCell, NearlyEqualLookInThePensColoursWins) {
    const PenCase cases[] = {
        {"olive grey", 0x828F5B, {6, 3}, {glyph::kMediumShade, 3, 6, ' '}, {glyph::kMediumShade, 6, 3, ' '}},
        {"pink", 0xF108A8, {13, 4}, {glyph::kMediumShade, 12, 5, ' '}, {glyph::kMediumShade, 13, 4, ' '}},
    };
    for (const PenCase& c : cases) {
        preview::Pen fresh;
        const RenderedCell alone = preview::RenderCell(Flat(c.rgb), fresh);
        EXPECT_EQ(alone.glyph, c.alone.glyph) << c.what;
        EXPECT_EQ(alone.foreground, c.alone.foreground) << c.what;
        EXPECT_EQ(alone.background, c.alone.background) << c.what;
        preview::Pen pen = c.pen;
        const RenderedCell after = preview::RenderCell(Flat(c.rgb), pen);
        EXPECT_EQ(after.glyph, c.after.glyph) << c.what;
        EXPECT_EQ(after.foreground, c.after.foreground) << c.what;
        EXPECT_EQ(after.background, c.after.background) << c.what;
        EXPECT_EQ(pen.foreground, c.after.foreground) << c.what;
        EXPECT_EQ(pen.background, c.after.background) << c.what;
    }
}

// ---- Whole files ----------------------------------------------------------------------

struct MemoryFile {
    std::string bytes;
    std::size_t position = 0;
};

long ReadMemory(void* context, std::uint8_t* buffer, std::size_t count) {
    auto& file = *static_cast<MemoryFile*>(context);
    const std::size_t given = std::min(count, file.bytes.size() - file.position);
    std::memcpy(buffer, file.bytes.data() + file.position, given);
    file.position += given;
    return static_cast<long>(given);
}

struct Rendered {
    int result = -1;
    gifspect_preview_picture picture{};
    std::size_t bytes_read = 0;
};

Rendered Render(const std::string& bytes, std::uint32_t most_pixels = 16'777'216) {
    MemoryFile file{bytes};
    const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, most_pixels, ReadMemory, &file, 0, nullptr,
                                           nullptr};
    Rendered rendered;
    rendered.result = gifspect_preview_render(&request, &rendered.picture);
    rendered.bytes_read = file.position;
    return rendered;
}

// Four pixels, one of each colour of the palette given.
GifPicture TwoByTwo(std::vector<std::uint32_t> colours) {
    return GifPicture{2, 2, std::move(colours), {GifFrame{0, 0, 2, 2, false, {}, {0, 1, 2, 3}}}};
}
const std::vector<std::uint32_t> kFourColours{0xFFFF55, 0x0000AA, 0xAA0000, 0xFFFFFF};

std::uint8_t Attribute(int foreground, int background) {
    return static_cast<std::uint8_t>(foreground | (background << 4));
}

// The 2x2 picture at 46x23 from column 17: the top pixels over rows 0-10,
// the split in row 11, the bottom pixels below.
TEST(PreviewFile, TwoByTwoGivesItsFourColours) {
    const Rendered rendered = Render(WriteGif(TwoByTwo(kFourColours)));
    ASSERT_EQ(rendered.result, GIFSPECT_PREVIEW_DRAWN);
    const gifspect_preview_picture& picture = rendered.picture;
    EXPECT_EQ(picture.left, 17);
    EXPECT_EQ(picture.columns, 46);
    EXPECT_EQ(picture.top, 0);
    EXPECT_EQ(picture.rows, 23);
    EXPECT_EQ(picture.cells[0][17].glyph, glyph::kFullBlock);
    EXPECT_EQ(picture.cells[0][17].attribute, Attribute(14, 0));
    EXPECT_EQ(picture.cells[0][40].glyph, glyph::kSpace);
    EXPECT_EQ(picture.cells[0][40].attribute, Attribute(0, 1));
    EXPECT_EQ(picture.cells[11][17].glyph, glyph::kUpperHalf);
    EXPECT_EQ(picture.cells[11][17].attribute, Attribute(14, 4));
    EXPECT_EQ(picture.cells[11][62].glyph, glyph::kLowerHalf);
    EXPECT_EQ(picture.cells[11][62].attribute, Attribute(15, 1));
    EXPECT_EQ(picture.cells[22][17].attribute, Attribute(0, 4));
    EXPECT_EQ(picture.cells[22][62].attribute, Attribute(15, 0));
}

bool SameCells(const gifspect_preview_picture& a, const gifspect_preview_picture& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<std::uint8_t> Stripes(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x / 3 + y / 2) % 4);
        }
    }
    return pixels;
}

TEST(PreviewFile, InterlacedRowsLandWhereTheyBelong) {
    GifPicture plain{40, 30, kFourColours, {GifFrame{0, 0, 40, 30, false, {}, Stripes(40, 30)}}};
    GifPicture interlaced = plain;
    interlaced.frames[0].interlaced = true;
    const Rendered from_plain = Render(WriteGif(plain));
    const Rendered from_interlaced = Render(WriteGif(interlaced));
    ASSERT_EQ(from_plain.result, GIFSPECT_PREVIEW_DRAWN);
    ASSERT_EQ(from_interlaced.result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_TRUE(SameCells(from_plain.picture, from_interlaced.picture));
}

// The local table wins over the global one; the transparent colour is
// black; so is the screen the frame does not cover.
TEST(PreviewFile, LocalColoursTransparencyAndUncoveredScreen) {
    const std::vector<std::uint32_t> global{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    GifPicture local{2, 2, global, {GifFrame{0, 0, 2, 2, false, kFourColours, {0, 1, 2, 3}}}};
    const Rendered with_local = Render(WriteGif(local));
    ASSERT_EQ(with_local.result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_TRUE(SameCells(with_local.picture, Render(WriteGif(TwoByTwo(kFourColours))).picture));

    GifPicture transparent = TwoByTwo(kFourColours);
    transparent.frames[0].transparent_index = 0;  // the yellow pixel
    const Rendered shown = Render(WriteGif(transparent));
    ASSERT_EQ(shown.result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_EQ(shown.picture.cells[0][17].glyph, glyph::kSpace);
    EXPECT_EQ(shown.picture.cells[0][17].attribute, Attribute(0, 0));

    GifPicture half_covered{2, 2, kFourColours, {GifFrame{1, 0, 1, 2, false, {}, {3, 3}}}};
    const Rendered half = Render(WriteGif(half_covered));
    ASSERT_EQ(half.result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_EQ(half.picture.cells[5][17].attribute, Attribute(0, 0));
    EXPECT_EQ(half.picture.cells[5][62].attribute, Attribute(15, 0));
}

// Only the first image is read: of a thousand frames, the bytes read end
// with the first (and the one read ahead of it); and what follows it,
// damaged or not, is never looked at.
TEST(PreviewFile, OnlyTheFirstOfAThousandFramesIsRead) {
    GifPicture animation{16, 16, kFourColours, {}};
    for (int frame = 0; frame < 1000; ++frame) {
        animation.frames.push_back(GifFrame{0, 0, 16, 16, false, {}, Stripes(16, 16), frame % 4});
    }
    const std::string bytes = WriteGif(animation);
    const Rendered rendered = Render(bytes);
    const std::string one_frame = WriteGif(GifPicture{16, 16, kFourColours, {animation.frames[0]}});
    EXPECT_EQ(rendered.result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_LE(rendered.bytes_read, one_frame.size() + preview::kReadAheadBytes)
        << rendered.bytes_read << " of " << bytes.size();

    const std::string followed_by_rubbish = one_frame.substr(0, one_frame.size() - 1) + std::string(64, '\x99');
    EXPECT_EQ(Render(followed_by_rubbish).result, GIFSPECT_PREVIEW_DRAWN);
}

std::string WithWord(std::string bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return bytes;
}

// Offsets in a file from WriteGif: the logical screen's width at 6, height
// at 8; with a 4-colour global table (12 bytes from 13) the image
// descriptor's separator is at 25, its left at 26, top at 28, width at 30.
constexpr std::size_t kScreenWidth = 6;
constexpr std::size_t kScreenHeight = 8;
constexpr std::size_t kImageLeft = 26;
constexpr std::size_t kImageWidth = 30;
constexpr std::size_t kImageData = 35;  // the LZW minimum code size, then the first data block

struct BadCase {
    const char* what;
    std::string bytes;
    int result;
};

TEST(PreviewFile, BadInputIsRefusedWithItsReason) {
    const std::string good = WriteGif(TwoByTwo(kFourColours));
    ASSERT_EQ(good[25], ',');
    std::string bad_codes = good;
    bad_codes[kImageData] = 11;  // LZW code size past what 8-bit pixels allow
    std::string garbled =
        WriteGif(GifPicture{64, 64, kFourColours, {GifFrame{0, 0, 64, 64, false, {}, Stripes(64, 64)}}});
    for (std::size_t at = kImageData + 2; at < garbled.size() - 2; ++at) garbled[at] = '\xFF';
    // The global table's flag cleared and its 12 bytes taken out.
    const std::string no_colours = good.substr(0, 10) + static_cast<char>(good[10] & 0x7F) + good.substr(11, 2) +
                                   good.substr(25);
    const GifPicture no_image{2, 2, kFourColours, {}};
    const BadCase cases[] = {
        {"cut after the header", good.substr(0, 13), GIFSPECT_PREVIEW_TRUNCATED},
        {"cut inside the colour table", good.substr(0, 20), GIFSPECT_PREVIEW_TRUNCATED},
        {"cut inside the image data", good.substr(0, kImageData + 3), GIFSPECT_PREVIEW_TRUNCATED},
        {"bad LZW code size", bad_codes, GIFSPECT_PREVIEW_DAMAGED},
        {"LZW codes beyond the table", garbled, GIFSPECT_PREVIEW_DAMAGED},
        {"a 0x0 screen", WithWord(WithWord(good, kScreenWidth, 0), kScreenHeight, 0), GIFSPECT_PREVIEW_NO_SIZE},
        {"a screen 0 wide", WithWord(good, kScreenWidth, 0), GIFSPECT_PREVIEW_NO_SIZE},
        {"a 65535x65535 screen", WithWord(WithWord(good, kScreenWidth, 65535), kScreenHeight, 65535),
         GIFSPECT_PREVIEW_TOO_LARGE},
        {"a frame past the right edge", WithWord(good, kImageLeft, 1), GIFSPECT_PREVIEW_FRAME_OUTSIDE},
        {"a frame wider than the screen", WithWord(good, kImageWidth, 3), GIFSPECT_PREVIEW_FRAME_OUTSIDE},
        {"a frame 0 wide", WithWord(good, kImageWidth, 0), GIFSPECT_PREVIEW_FRAME_OUTSIDE},
        {"no colour table", no_colours, GIFSPECT_PREVIEW_NO_COLOURS},
        {"no image before the trailer", WriteGif(no_image), GIFSPECT_PREVIEW_NO_IMAGE},
        {"not a GIF", "\x89PNG\r\n\x1a\n" + std::string(32, '\0'), GIFSPECT_PREVIEW_NOT_A_GIF},
        {"an empty file", "", GIFSPECT_PREVIEW_TRUNCATED},
        {"an unknown record", good.substr(0, 25) + "x" + good.substr(26), GIFSPECT_PREVIEW_DAMAGED},
    };
    for (const BadCase& c : cases) EXPECT_EQ(Render(c.bytes).result, c.result) << c.what;
}

// The bound is checked on the descriptors, before any pixel: a picture one
// pixel over it is refused even when its data is cut short.
TEST(PreviewFile, PixelBoundComesBeforeDecoding) {
    const std::string good = WriteGif(TwoByTwo(kFourColours));
    EXPECT_EQ(Render(good, 4).result, GIFSPECT_PREVIEW_DRAWN);
    EXPECT_EQ(Render(good, 3).result, GIFSPECT_PREVIEW_TOO_LARGE);
    EXPECT_EQ(Render(good.substr(0, kImageData), 3).result, GIFSPECT_PREVIEW_TOO_LARGE);
}

TEST(PreviewFile, AnotherInterfaceVersionIsRefused) {
    MemoryFile file{WriteGif(TwoByTwo(kFourColours))};
    const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION + 1, 16, ReadMemory, &file, 0, nullptr, nullptr};
    gifspect_preview_picture picture{};
    EXPECT_EQ(gifspect_preview_render(&request, &picture), GIFSPECT_PREVIEW_WRONG_VERSION);
    EXPECT_EQ(file.position, 0u);
}

}  // namespace
