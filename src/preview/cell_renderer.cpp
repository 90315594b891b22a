// The choice of glyph and colours per cell. A candidate's cost has four
// parts, all in OKLab units summed over the cell's 32 samples:
// - what each sample shows against what it holds: the distance (not its
//   square, so a few samples far off, such as a thin stroke, weigh as much
//   as many a little off, and a glyph is not pushed to the cell's grey mean);
//   a shade shows the mix of its two colours in light, as the eye blends it;
// - the cell's contrast lost or added: the spread of lightness over the
//   samples against the spread the glyph shows. An edge through the cell
//   keeps a half block of its two sides' colours, a stroke stays dark, and
//   a flat or evenly mixed cell gets no half block it does not hold;
// - a shade's own dots, seen up close (see kPatternWeight);
// - a small charge for each colour code the door must send for the cell
//   after the colours the pen already holds, so where two looks are nearly
//   equal the one that needs no new code wins and busy pictures cost fewer
//   bytes.
// Spaces, full blocks and half blocks are weighed exactly for every colour;
// of the 384 shade mixes the one nearest to the cell's mean is weighed.
#include "preview/cell_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace preview {
namespace {

// The contrast term's weight against the samples' distances.
constexpr float kContrastWeight = 0.25f;
// How much of a shade's dot pattern the eye holds against it: the dots of a
// shade stray from their mean, on average, by 2 * lit * (1 - lit) times the
// distance of its two colours; at the caller's distance a fifth of that is
// still seen, so a flat area keeps a solid glyph unless a shade's mix comes
// clearly nearer.
constexpr float kPatternWeight = 0.2f;
// One colour code, against a sample's distance: about a tenth of the least
// difference of colour the eye notices (0.02 in OKLab) over a whole cell.
constexpr float kColourCodeCost = 0.06f;

constexpr int kNoColour = -1;

struct Candidate {
    float cost = std::numeric_limits<float>::infinity();
    std::uint8_t glyph = glyph::kSpace;
    int foreground = 0;
    int background = 0;
};

// ---- The palette and its shades --------------------------------------------------------

struct Palette {
    std::array<LabColour, kForegroundColours> lab;
};

const Palette& PaletteLab() {
    static const Palette palette = [] {
        Palette made{};
        for (int colour = 0; colour < kForegroundColours; ++colour) {
            made.lab[static_cast<std::size_t>(colour)] = PcColourLab(colour);
        }
        return made;
    }();
    return palette;
}

struct Shade {
    std::uint8_t glyph_code = glyph::kLightShade;
    float lit_fraction = 0.25f;
};
constexpr std::array<Shade, 3> kShades{Shade{glyph::kLightShade, 0.25f}, Shade{glyph::kMediumShade, 0.5f},
                                       Shade{glyph::kDarkShade, 0.75f}};

// What each shade shows for every foreground on every background, and what
// its dots cost over a cell.
struct ShadeLook {
    LabColour mix;
    float pattern_cost = 0;
};
using ShadeMixes = std::array<std::array<std::array<ShadeLook, kBackgroundColours>, kForegroundColours>, 3>;

const ShadeMixes& Mixes() {
    static const ShadeMixes mixes = [] {
        ShadeMixes made{};
        for (std::size_t shade = 0; shade < kShades.size(); ++shade) {
            const float lit = kShades[shade].lit_fraction;
            for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
                for (int background = 0; background < kBackgroundColours; ++background) {
                    ShadeLook& look =
                        made[shade][static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)];
                    look.mix = ToLab(Mix(PcColourLight(foreground), PcColourLight(background), lit));
                    look.pattern_cost = kCellSamples * kPatternWeight * 2 * lit * (1 - lit) *
                                        Distance(PcColourLab(foreground), PcColourLab(background));
                }
            }
        }
        return made;
    }();
    return mixes;
}

// ---- The colour codes --------------------------------------------------------------------

// A look's colours as the door draws them: a space shows only its
// background, a full block only its foreground. The door may draw a look
// with its colours swapped (a space as a full block, an upper half as a
// lower one) where the new background can be a background; the cheaper
// form counts.
struct Look {
    int foreground = kNoColour;
    int background = kNoColour;
};

int CodesFor(const Look& look, const Pen& pen) {
    return (look.foreground != kNoColour && look.foreground != pen.foreground ? 1 : 0) +
           (look.background != kNoColour && look.background != pen.background ? 1 : 0);
}

Look CheaperForm(const Look& look, bool swappable, const Pen& pen) {
    const Look swapped{look.background, look.foreground};
    const bool background_allowed = swapped.background < kBackgroundColours;  // kNoColour too
    if (swappable && background_allowed && CodesFor(swapped, pen) < CodesFor(look, pen)) return swapped;
    return look;
}

// The charge for each colour as a foreground and as a background after
// the pen, worked out once per cell: the candidates' loops only add.
struct CodeCosts {
    std::array<float, kForegroundColours> as_foreground{};
    std::array<float, kForegroundColours> as_background{};

    explicit CodeCosts(const Pen& pen) {
        for (int colour = 0; colour < kForegroundColours; ++colour) {
            as_foreground[static_cast<std::size_t>(colour)] = colour == pen.foreground ? 0 : kColourCodeCost;
            as_background[static_cast<std::size_t>(colour)] = colour == pen.background ? 0 : kColourCodeCost;
        }
    }
    float Space(int background) const {
        return std::min(as_background[static_cast<std::size_t>(background)],
                        as_foreground[static_cast<std::size_t>(background)]);
    }
    float Full(int foreground) const {
        const float drawn = as_foreground[static_cast<std::size_t>(foreground)];
        return foreground < kBackgroundColours ? std::min(drawn, as_background[static_cast<std::size_t>(foreground)])
                                               : drawn;
    }
    float Shade(int foreground, int background) const {
        return as_foreground[static_cast<std::size_t>(foreground)] + as_background[static_cast<std::size_t>(background)];
    }
    float Half(int foreground, int background) const {
        const float drawn = Shade(foreground, background);
        return foreground < kBackgroundColours ? std::min(drawn, Shade(background, foreground)) : drawn;
    }
};

// ---- The cell ----------------------------------------------------------------------------

enum Region { Upper, Lower, Left, Right, kRegions };

// The cell in OKLab, and for every PC colour the summed distance from the
// samples of each half to it.
struct CellView {
    std::array<LabColour, kCellSamples> lab;
    LabColour mean;               // of the cell's light
    float lightness_spread = 0;   // standard deviation of the samples' lightness
    std::array<std::array<float, kRegions>, kForegroundColours> distance_to{};

    float Whole(int colour) const {
        const auto& regions = distance_to[static_cast<std::size_t>(colour)];
        return regions[Upper] + regions[Lower];
    }
};

CellView ViewOf(const CellSamples& samples) {
    CellView view;
    LinearColour sum;
    float lightness_sum = 0;
    float lightness_squares = 0;
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const LinearColour& sample = samples[index];
        view.lab[index] = ToLab(sample);
        sum = LinearColour{sum.red + sample.red, sum.green + sample.green, sum.blue + sample.blue};
        lightness_sum += view.lab[index].lightness;
        lightness_squares += view.lab[index].lightness * view.lab[index].lightness;
    }
    constexpr float kCount = kCellSamples;
    view.mean = ToLab(LinearColour{sum.red / kCount, sum.green / kCount, sum.blue / kCount});
    const float lightness_mean = lightness_sum / kCount;
    view.lightness_spread = std::sqrt(std::max(0.0f, lightness_squares / kCount - lightness_mean * lightness_mean));

    const Palette& palette = PaletteLab();
    for (int colour = 0; colour < kForegroundColours; ++colour) {
        const LabColour& pc = palette.lab[static_cast<std::size_t>(colour)];
        // Named sums, not an indexed array, so they stay in registers.
        static_assert(kSamplesAcross == 4, "a row of samples is a left pair and a right pair");
        float left = 0;
        float right = 0;
        std::array<float, 2> halves{};
        for (std::size_t half = 0; half < halves.size(); ++half) {
            float sum = 0;
            for (std::size_t index = half * kCellSamples / 2; index < (half + 1) * kCellSamples / 2;
                 index += kSamplesAcross) {
                const float left_pair = Distance(view.lab[index], pc) + Distance(view.lab[index + 1], pc);
                const float right_pair = Distance(view.lab[index + 2], pc) + Distance(view.lab[index + 3], pc);
                left += left_pair;
                right += right_pair;
                sum += left_pair + right_pair;
            }
            halves[half] = sum;
        }
        const std::array<float, kRegions> sums{halves[0], halves[1], left, right};
        view.distance_to[static_cast<std::size_t>(colour)] = sums;
    }
    return view;
}

float ContrastCost(const CellView& view, float shown_spread) {
    return kCellSamples * kContrastWeight * std::abs(view.lightness_spread - shown_spread);
}

void Consider(Candidate& best, float cost, std::uint8_t glyph_code, int foreground, int background) {
    if (cost < best.cost) best = Candidate{cost, glyph_code, foreground, background};
}

void ConsiderSolids(Candidate& best, const CellView& view, const CodeCosts& codes) {
    const float flat = ContrastCost(view, 0);
    for (int background = 0; background < kBackgroundColours; ++background) {
        Consider(best, view.Whole(background) + flat + codes.Space(background),
                 glyph::kSpace, 0, background);
    }
    for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
        Consider(best, view.Whole(foreground) + flat + codes.Full(foreground),
                 glyph::kFullBlock, foreground, 0);
    }
}

// A half block: the foreground over one half, the background over the other.
void ConsiderHalves(Candidate& best, const CellView& view, const CodeCosts& codes, std::uint8_t glyph_code,
                    Region foreground_half, Region background_half) {
    const Palette& palette = PaletteLab();
    for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
        const float foreground_cost = view.distance_to[static_cast<std::size_t>(foreground)][foreground_half];
        const float foreground_lightness = palette.lab[static_cast<std::size_t>(foreground)].lightness;
        for (int background = 0; background < kBackgroundColours; ++background) {
            if (background == foreground) continue;  // a solid, weighed already
            const float shown_spread =
                std::abs(foreground_lightness - palette.lab[static_cast<std::size_t>(background)].lightness) / 2;
            const float cost = foreground_cost +
                               view.distance_to[static_cast<std::size_t>(background)][background_half] +
                               ContrastCost(view, shown_spread) + codes.Half(foreground, background);
            Consider(best, cost, glyph_code, foreground, background);
        }
    }
}

// A shade looks flat at the caller's distance, so it costs at least the
// cell's whole contrast: where that alone loses, no shade is weighed.
void ConsiderShades(Candidate& best, const CellView& view, const CodeCosts& codes) {
    const float flat = ContrastCost(view, 0);
    if (flat >= best.cost) return;
    const ShadeMixes& mixes = Mixes();
    float nearest_cost = std::numeric_limits<float>::infinity();
    std::size_t nearest_shade = 0;
    int nearest_foreground = 0;
    int nearest_background = 0;
    for (std::size_t shade = 0; shade < kShades.size(); ++shade) {
        for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
            for (int background = 0; background < kBackgroundColours; ++background) {
                if (background == foreground) continue;
                const ShadeLook& look =
                    mixes[shade][static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)];
                // The distance's square first: most mixes are too far off to need its root.
                const float squared = SquaredDistance(view.mean, look.mix);
                if (kCellSamples * kCellSamples * squared >= nearest_cost * nearest_cost) continue;
                const float cost = kCellSamples * std::sqrt(squared) + look.pattern_cost +
                                   codes.Shade(foreground, background);
                if (cost < nearest_cost) {
                    nearest_cost = cost;
                    nearest_shade = shade;
                    nearest_foreground = foreground;
                    nearest_background = background;
                }
            }
        }
    }
    const ShadeLook& look = mixes[nearest_shade][static_cast<std::size_t>(nearest_foreground)]
                                 [static_cast<std::size_t>(nearest_background)];
    float shown = 0;
    for (const LabColour& sample : view.lab) shown += Distance(sample, look.mix);
    Consider(best, shown + flat + look.pattern_cost + codes.Shade(nearest_foreground, nearest_background),
             kShades[nearest_shade].glyph_code, nearest_foreground, nearest_background);
}

// Brightness as a screen shows it, averaged over the samples as the old
// quarter cells were, so a caller without colour sees what he saw before.
char PlainCharacter(const CellSamples& samples) {
    constexpr std::string_view kRamp = " .:-=+*#%@";  // darkest to brightest
    float brightness = 0;
    for (const LinearColour& sample : samples) {
        brightness += 0.299f * ChannelShown(sample.red) + 0.587f * ChannelShown(sample.green) +
                      0.114f * ChannelShown(sample.blue);
    }
    brightness /= kCellSamples;
    const auto step = static_cast<std::size_t>(brightness * static_cast<float>(kRamp.size()) / 256.0f);
    return kRamp[step < kRamp.size() ? step : kRamp.size() - 1];
}

void MovePen(Pen& pen, const Candidate& chosen) {
    Look look{chosen.foreground, chosen.background};
    bool swappable = true;
    if (chosen.glyph == glyph::kSpace) look.foreground = kNoColour;
    if (chosen.glyph == glyph::kFullBlock) look.background = kNoColour;
    for (const Shade& shade : kShades) swappable = swappable && chosen.glyph != shade.glyph_code;
    const Look drawn = CheaperForm(look, swappable, pen);
    if (drawn.foreground != kNoColour) pen.foreground = drawn.foreground;
    if (drawn.background != kNoColour) pen.background = drawn.background;
}

}  // namespace

RenderedCell RenderCell(const CellSamples& samples, Pen& pen) {
    const CellView view = ViewOf(samples);
    const CodeCosts codes(pen);
    Candidate best;
    ConsiderSolids(best, view, codes);
    ConsiderHalves(best, view, codes, glyph::kUpperHalf, Upper, Lower);
    ConsiderHalves(best, view, codes, glyph::kLowerHalf, Lower, Upper);
    ConsiderHalves(best, view, codes, glyph::kLeftHalf, Left, Right);
    ConsiderHalves(best, view, codes, glyph::kRightHalf, Right, Left);
    ConsiderShades(best, view, codes);
    MovePen(pen, best);
    return RenderedCell{best.glyph, static_cast<std::uint8_t>(best.foreground),
                        static_cast<std::uint8_t>(best.background), PlainCharacter(samples)};
}

CellSamples SamplesOf(const QuadrantGrid& grid, int column, int row) {
    CellSamples samples;
    for (int y = 0; y < kSamplesDown; ++y) {
        for (int x = 0; x < kSamplesAcross; ++x) {
            samples[static_cast<std::size_t>(y * kSamplesAcross + x)] =
                grid.Mean(column * kSamplesAcross + x, row * kSamplesDown + y);
        }
    }
    return samples;
}

}  // namespace preview
