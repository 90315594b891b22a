// The choice of glyph and colours per cell. The error of a candidate is the
// squared distance, summed over the four quarters, between what the quarter
// holds and what the glyph shows there. Over a group of quarters showing one
// colour that sum splits into the group's own spread plus the group's size
// times the distance of its mean to the colour, so each half block needs only
// the nearest colour to each half's mean, and each shade the nearest of its
// 128 mixes to the cell's mean. A shade also pays for its own dots: seen
// up close its pattern strays from its mean by lit * (1 - lit) times the
// distance of its two colours, so a flat area keeps a flat glyph unless a
// low-contrast shade comes clearly nearer.
#include "preview/cell_renderer.h"

#include <limits>
#include <string_view>

namespace preview {
namespace {

struct Candidate {
    float error = std::numeric_limits<float>::infinity();
    std::uint8_t glyph = glyph::kSpace;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
};

void Consider(Candidate& best, float error, std::uint8_t glyph_code, int foreground, int background) {
    if (error >= best.error) return;
    best = Candidate{error, glyph_code, static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
}

struct Nearest {
    int colour = 0;
    float distance = 0;
};

Nearest NearestOf(ShownColour wanted, int colours) {
    Nearest best{0, Distance(wanted, PcColour(0))};
    for (int colour = 1; colour < colours; ++colour) {
        const float distance = Distance(wanted, PcColour(colour));
        if (distance < best.distance) best = Nearest{colour, distance};
    }
    return best;
}

struct Shade {
    std::uint8_t glyph_code = glyph::kLightShade;
    float lit_fraction = 0.25f;
};
// How much of a shade's pattern the eye holds against it: half, since at
// the caller's distance the dots largely blend.
constexpr float kPatternWeight = 0.1f;
constexpr std::array<Shade, 3> kShades{Shade{glyph::kLightShade, 0.25f}, Shade{glyph::kMediumShade, 0.5f},
                                       Shade{glyph::kDarkShade, 0.75f}};

// What each shade shows for every foreground on every background, and what
// its pattern costs in a cell of four quarters.
struct ShadeLook {
    ShownColour mean;
    float pattern_error = 0;
};
using ShadeMixes = std::array<std::array<std::array<ShadeLook, kBackgroundColours>, kForegroundColours>, 3>;
ShadeMixes MakeShadeMixes() {
    ShadeMixes mixes{};
    for (std::size_t shade = 0; shade < kShades.size(); ++shade) {
        const float lit = kShades[shade].lit_fraction;
        for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
            for (int background = 0; background < kBackgroundColours; ++background) {
                ShadeLook& look =
                    mixes[shade][static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)];
                look.mean = Shown(Mix(PcColourLight(foreground), PcColourLight(background), lit));
                look.pattern_error =
                    4 * kPatternWeight * lit * (1 - lit) * Distance(PcColour(foreground), PcColour(background));
            }
        }
    }
    return mixes;
}

const ShadeMixes& Mixes() {
    static const ShadeMixes mixes = MakeShadeMixes();
    return mixes;
}

// Two quarters shown in one colour: their mean and their spread about it.
struct Pair {
    ShownColour mean;
    float spread = 0;
};
Pair PairOf(ShownColour a, ShownColour b) {
    const ShownColour mean = Average(a, b);
    return Pair{mean, Distance(a, mean) + Distance(b, mean)};
}

// A half block: fg_half in the foreground, the other half in the background.
void ConsiderHalves(Candidate& best, std::uint8_t glyph_code, const Pair& fg_half, const Pair& bg_half) {
    const Nearest foreground = NearestOf(fg_half.mean, kForegroundColours);
    const Nearest background = NearestOf(bg_half.mean, kBackgroundColours);
    Consider(best, fg_half.spread + bg_half.spread + 2 * (foreground.distance + background.distance), glyph_code,
             foreground.colour, background.colour);
}

void ConsiderShades(Candidate& best, ShownColour mean, float spread) {
    const ShadeMixes& mixes = Mixes();
    for (std::size_t shade = 0; shade < kShades.size(); ++shade) {
        for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
            for (int background = 0; background < kBackgroundColours; ++background) {
                const ShadeLook& look =
                    mixes[shade][static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)];
                Consider(best, spread + 4 * Distance(mean, look.mean) + look.pattern_error, kShades[shade].glyph_code,
                         foreground, background);
            }
        }
    }
}

char PlainCharacter(ShownColour mean) {
    constexpr std::string_view kRamp = " .:-=+*#%@";  // darkest to brightest
    const float brightness = 0.299f * mean.red + 0.587f * mean.green + 0.114f * mean.blue;
    const auto step = static_cast<std::size_t>(brightness * static_cast<float>(kRamp.size()) / 256.0f);
    return kRamp[step < kRamp.size() ? step : kRamp.size() - 1];
}

}  // namespace

RenderedCell RenderCell(const CellQuarters& quarters) {
    std::array<ShownColour, 4> shown{};
    for (std::size_t quarter = 0; quarter < shown.size(); ++quarter) shown[quarter] = Shown(quarters[quarter]);
    const Pair top = PairOf(shown[TopLeft], shown[TopRight]);
    const Pair bottom = PairOf(shown[BottomLeft], shown[BottomRight]);
    const Pair left = PairOf(shown[TopLeft], shown[BottomLeft]);
    const Pair right = PairOf(shown[TopRight], shown[BottomRight]);
    const ShownColour mean = Average(top.mean, bottom.mean);
    float spread = 0;
    for (const ShownColour& colour : shown) spread += Distance(colour, mean);

    Candidate best;
    const Nearest background = NearestOf(mean, kBackgroundColours);
    Consider(best, spread + 4 * background.distance, glyph::kSpace, 0, background.colour);
    const Nearest foreground = NearestOf(mean, kForegroundColours);
    Consider(best, spread + 4 * foreground.distance, glyph::kFullBlock, foreground.colour, 0);
    ConsiderHalves(best, glyph::kUpperHalf, top, bottom);
    ConsiderHalves(best, glyph::kLowerHalf, bottom, top);
    ConsiderHalves(best, glyph::kLeftHalf, left, right);
    ConsiderHalves(best, glyph::kRightHalf, right, left);
    ConsiderShades(best, mean, spread);
    return RenderedCell{best.glyph, best.foreground, best.background, PlainCharacter(mean)};
}

CellQuarters QuartersOf(const QuadrantGrid& grid, int column, int row) {
    const int x = column * 2;
    const int y = row * 2;
    return CellQuarters{grid.Mean(x, y), grid.Mean(x + 1, y), grid.Mean(x, y + 1), grid.Mean(x + 1, y + 1)};
}

}  // namespace preview
