// The choice of glyph and colours per cell. A candidate's cost has five
// parts, all in squared OKLab distances summed over the cell's 32 samples:
// - what each sample shows against what it holds; a shade shows the mix of
//   its two colours in light, as the eye blends it. Over a group of samples
//   shown in one colour the sum splits into the group's own spread plus its
//   size times the distance of its mean to the colour, so every space, full
//   block, half block and shade is weighed exactly from four half means;
// - the cell's contrast lost or added: the spread of lightness over the
//   samples against the spread the glyph shows. An edge through the cell
//   keeps a half block of its two sides' colours, a thin stroke stays dark
//   where the nearest mean would turn it into a pale grey, and a flat or
//   evenly mixed cell gets no half block it does not hold;
// - colour shown where the picture is grey (see kGreyFringeWeight);
// - a shade's own dots, seen up close (see kPatternWeight);
// - a small charge for each colour code the door must send for the cell
//   after the colours the pen already holds, so where two looks are nearly
//   equal the one that needs no new code wins and busy pictures cost fewer
//   bytes.
#include "preview/cell_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace preview {
namespace {

// The contrast term's weight against the samples' distances: the square
// of the difference in lightness spread counts this many times per sample.
constexpr float kContrastWeight = 1.5f;
// How much of a shade's dot pattern the eye holds against it. Its dots
// stray from their mean by lit * (1 - lit) times the squared distance of
// its two colours; at the caller's distance about a quarter of that is
// still seen, so a flat area keeps a solid glyph unless a shade's mix comes
// clearly nearer (pure FF0000 stays a full block of bright red beside the
// dark shade of bright red on red); and a shade's coloured dots on a grey
// cell (cyan and brown for a mid grey) cost what colour on grey costs a
// half block, by the same fraction.
constexpr float kPatternWeight = 0.25f;
// Colour shown on grey, counted this many times on top of its distance: a
// grey stroke's anti-aliased edge drawn in brown or blue (the dark
// backgrounds nearest to a mid grey) is a fringe the eye sees at once.
constexpr float kGreyFringeWeight = 8.0f;
// One colour code: as much as every sample of the cell being 0.03 off in
// OKLab (about one and a half of the least differences the eye notices).
constexpr float kColourCodeCost = kCellSamples * 0.03f * 0.03f;

// The chroma (OKLab's a, b distance from grey) below which a cell or half
// counts as more or less grey.
constexpr float kNeutralChroma = 0.03f;

constexpr int kNoColour = -1;

struct Candidate {
    float cost = std::numeric_limits<float>::infinity();
    std::uint8_t glyph = glyph::kSpace;
    int foreground = 0;
    int background = 0;
};

// How much of a colour's chroma counts as colour added to a grey: all of
// it on a grey, falling to none at kNeutralChroma, where a cell has a hue
// of its own for the colour to stray along.
struct Greyness {
    float weight = 0;

    explicit Greyness(const LabColour& colour)
        : weight(std::max(0.0f, 1 - std::hypot(colour.a, colour.b) / kNeutralChroma)) {}
    float AddedSquared(const LabColour& shown) const {
        return weight * (shown.a * shown.a + shown.b * shown.b);
    }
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
// its dots cost over a cell, as plain arrays the compiler can run through
// several mixes at a time. Mix (shade * 16 + foreground) * 8 + background;
// a "shade" of one colour on itself is a solid, weighed already, and never
// wins here.
inline constexpr std::size_t kShadeMixes = 3 * kForegroundColours * kBackgroundColours;
struct ShadeMixes {
    std::array<float, kShadeMixes> lightness;
    std::array<float, kShadeMixes> a;
    std::array<float, kShadeMixes> b;
    std::array<float, kShadeMixes> pattern_cost;
    std::array<float, kShadeMixes> lit_fraction;
    // The a and b of its two colours.
    std::array<float, kShadeMixes> foreground_a;
    std::array<float, kShadeMixes> foreground_b;
    std::array<float, kShadeMixes> background_a;
    std::array<float, kShadeMixes> background_b;
};

const ShadeMixes& Mixes() {
    static const ShadeMixes mixes = [] {
        ShadeMixes made{};
        std::size_t index = 0;
        for (const Shade& shade : kShades) {
            const float lit = shade.lit_fraction;
            for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
                for (int background = 0; background < kBackgroundColours; ++background, ++index) {
                    const LabColour mix = ToLab(Mix(PcColourLight(foreground), PcColourLight(background), lit));
                    made.lightness[index] = mix.lightness;
                    made.a[index] = mix.a;
                    made.b[index] = mix.b;
                    made.lit_fraction[index] = lit;
                    made.foreground_a[index] = PcColourLab(foreground).a;
                    made.foreground_b[index] = PcColourLab(foreground).b;
                    made.background_a[index] = PcColourLab(background).a;
                    made.background_b[index] = PcColourLab(background).b;
                    made.pattern_cost[index] =
                        foreground == background
                            ? std::numeric_limits<float>::infinity()
                            : kCellSamples * kPatternWeight * lit * (1 - lit) *
                                  SquaredDistance(PcColourLab(foreground), PcColourLab(background));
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

// Samples shown in one colour: their count, mean and spread about it.
struct Group {
    float count = 0;
    LabColour sum;
    float squares = 0;

    void Add(const LabColour& sample) {
        count += 1;
        sum = LabColour{sum.lightness + sample.lightness, sum.a + sample.a, sum.b + sample.b};
        squares += sample.lightness * sample.lightness + sample.a * sample.a + sample.b * sample.b;
    }
    LabColour Mean() const { return LabColour{sum.lightness / count, sum.a / count, sum.b / count}; }
    float Spread() const {
        const LabColour mean = Mean();
        return std::max(0.0f, squares - count * SquaredDistance(mean, LabColour{}));
    }
};

// The cell in OKLab: for every PC colour what showing each half in it
// costs, and the cell's whole mean, spread and lightness spread.
struct CellView {
    LabColour mean;
    float spread = 0;
    float lightness_spread = 0;  // standard deviation of the samples' lightness
    std::array<std::array<float, kRegions>, kForegroundColours> cost_of{};

    float Whole(int colour) const {
        const auto& regions = cost_of[static_cast<std::size_t>(colour)];
        return regions[Upper] + regions[Lower];
    }
};

CellView ViewOf(const CellSamples& samples) {
    std::array<Group, kRegions> groups{};
    Group whole;
    float lightness_squares = 0;
    for (int row = 0; row < kSamplesDown; ++row) {
        for (int column = 0; column < kSamplesAcross; ++column) {
            const LabColour lab = ToLab(samples[static_cast<std::size_t>(row * kSamplesAcross + column)]);
            groups[row < kSamplesDown / 2 ? Upper : Lower].Add(lab);
            groups[column < kSamplesAcross / 2 ? Left : Right].Add(lab);
            whole.Add(lab);
            lightness_squares += lab.lightness * lab.lightness;
        }
    }
    CellView view;
    view.mean = whole.Mean();
    view.spread = whole.Spread();
    const float lightness_mean = view.mean.lightness;
    view.lightness_spread =
        std::sqrt(std::max(0.0f, lightness_squares / kCellSamples - lightness_mean * lightness_mean));

    const Palette& palette = PaletteLab();
    for (int region = 0; region < kRegions; ++region) {
        const Group& group = groups[static_cast<std::size_t>(region)];
        const LabColour mean = group.Mean();
        const float spread = group.Spread();
        const Greyness greyness(mean);
        for (int colour = 0; colour < kForegroundColours; ++colour) {
            const auto index = static_cast<std::size_t>(colour);
            const LabColour& pc = palette.lab[index];
            view.cost_of[index][static_cast<std::size_t>(region)] =
                spread + group.count * (SquaredDistance(mean, pc) + kGreyFringeWeight * greyness.AddedSquared(pc));
        }
    }
    return view;
}

float ContrastCost(const CellView& view, float shown_spread) {
    const float lost = view.lightness_spread - shown_spread;
    return kCellSamples * kContrastWeight * lost * lost;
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

// What a pair of colours costs a half block beyond its halves' distances:
// the contrast it shows against the cell's, and its codes. The same for
// all four half blocks, so worked out once.
using PairCosts = std::array<std::array<float, kBackgroundColours>, kForegroundColours>;

PairCosts HalfPairCosts(const CellView& view, const CodeCosts& codes) {
    const Palette& palette = PaletteLab();
    PairCosts costs{};
    for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
        const float lightness = palette.lab[static_cast<std::size_t>(foreground)].lightness;
        for (int background = 0; background < kBackgroundColours; ++background) {
            const float shown_spread =
                std::abs(lightness - palette.lab[static_cast<std::size_t>(background)].lightness) / 2;
            costs[static_cast<std::size_t>(foreground)][static_cast<std::size_t>(background)] =
                ContrastCost(view, shown_spread) + codes.Half(foreground, background);
        }
    }
    return costs;
}

// A half block: the foreground over one half, the background over the other.
void ConsiderHalves(Candidate& best, const CellView& view, const PairCosts& pair_costs, std::uint8_t glyph_code,
                    Region foreground_half, Region background_half) {
    for (int foreground = 0; foreground < kForegroundColours; ++foreground) {
        const float foreground_cost = view.cost_of[static_cast<std::size_t>(foreground)][foreground_half];
        const auto& pairs = pair_costs[static_cast<std::size_t>(foreground)];
        for (int background = 0; background < kBackgroundColours; ++background) {
            if (background == foreground) continue;  // a solid, weighed already
            Consider(best,
                     foreground_cost + view.cost_of[static_cast<std::size_t>(background)][background_half] +
                         pairs[static_cast<std::size_t>(background)],
                     glyph_code, foreground, background);
        }
    }
}

// A shade looks flat at the caller's distance, so it costs at least the
// cell's spread and its whole contrast: where that alone loses, no shade is
// weighed. The mixes are weighed without their codes first; only those
// within two codes of the nearest can still win with them.
void ConsiderShades(Candidate& best, const CellView& view, const CodeCosts& codes) {
    const float flat = view.spread + ContrastCost(view, 0);
    if (flat >= best.cost) return;
    const ShadeMixes& mixes = Mixes();
    const Greyness greyness(view.mean);
    constexpr float kDotsOnGrey = kCellSamples * kPatternWeight * kGreyFringeWeight;
    std::array<float, kShadeMixes> costs;
    for (std::size_t index = 0; index < kShadeMixes; ++index) {
        const float lightness = view.mean.lightness - mixes.lightness[index];
        const float a = view.mean.a - mixes.a[index];
        const float b = view.mean.b - mixes.b[index];
        const float lit = mixes.lit_fraction[index];
        costs[index] = kCellSamples * (lightness * lightness + a * a + b * b) + mixes.pattern_cost[index] +
                       kDotsOnGrey * greyness.weight *
                           (lit * (mixes.foreground_a[index] * mixes.foreground_a[index] +
                                   mixes.foreground_b[index] * mixes.foreground_b[index]) +
                            (1 - lit) * (mixes.background_a[index] * mixes.background_a[index] +
                                         mixes.background_b[index] * mixes.background_b[index]));
    }
    float nearest = std::numeric_limits<float>::infinity();
    for (const float cost : costs) nearest = std::min(nearest, cost);
    const float within = nearest + 2 * kColourCodeCost;
    for (std::size_t index = 0; index < kShadeMixes; ++index) {
        if (costs[index] > within) continue;
        const int background = static_cast<int>(index % kBackgroundColours);
        const int foreground = static_cast<int>(index / kBackgroundColours % kForegroundColours);
        Consider(best, flat + costs[index] + codes.Shade(foreground, background),
                 kShades[index / (kBackgroundColours * kForegroundColours)].glyph_code, foreground, background);
    }
}

// Brightness as a screen shows it, averaged over the cell's four quarters
// as it always was, so a caller without colour sees what he saw before.
char PlainCharacter(const CellSamples& samples) {
    constexpr std::string_view kRamp = " .:-=+*#%@";  // darkest to brightest
    constexpr int kQuarterAcross = kSamplesAcross / 2;
    constexpr int kQuarterDown = kSamplesDown / 2;
    float brightness = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        LinearColour sum;
        for (int row = 0; row < kQuarterDown; ++row) {
            for (int column = 0; column < kQuarterAcross; ++column) {
                const LinearColour& sample = samples[static_cast<std::size_t>(
                    ((quarter / 2) * kQuarterDown + row) * kSamplesAcross + (quarter % 2) * kQuarterAcross + column)];
                sum = LinearColour{sum.red + sample.red, sum.green + sample.green, sum.blue + sample.blue};
            }
        }
        constexpr float kCount = kQuarterAcross * kQuarterDown;
        brightness += 0.299f * ChannelShown(sum.red / kCount) + 0.587f * ChannelShown(sum.green / kCount) +
                      0.114f * ChannelShown(sum.blue / kCount);
    }
    brightness /= 4;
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
    const PairCosts pair_costs = HalfPairCosts(view, codes);
    ConsiderHalves(best, view, pair_costs, glyph::kUpperHalf, Upper, Lower);
    ConsiderHalves(best, view, pair_costs, glyph::kLowerHalf, Lower, Upper);
    ConsiderHalves(best, view, pair_costs, glyph::kLeftHalf, Left, Right);
    ConsiderHalves(best, view, pair_costs, glyph::kRightHalf, Right, Left);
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
