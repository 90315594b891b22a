// The VGA's sixteen text colours and the light and gamma conversions around
// them.
#include "preview/pc_palette.h"

#include <cmath>

namespace preview {
namespace {

// Converts between the gamma-encoded values a screen takes and linear light, using one 2.2 power
// curve in both directions. PC colour numbers and 8-bit pixel channels go in through that curve,
// blends are made on the light, and Shown brings a result back to be compared. The only state is a
// table built on first use.
constexpr float kGamma = 2.2f;
constexpr float kRedWeight = 3;
constexpr float kGreenWeight = 4;
constexpr float kBlueWeight = 2;

// The VGA's default text palette, in PC colour order (1 is blue, 4 is red).
constexpr std::array<std::uint32_t, kForegroundColours> kVgaColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

float ToLight(float shown) { return std::pow(shown / 255.0f, kGamma); }
float ToShown(float light) { return 255.0f * std::pow(light, 1.0f / kGamma); }

std::array<float, 256> MakeChannelTable() {
    std::array<float, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) table[value] = ToLight(static_cast<float>(value));
    return table;
}

}  // namespace

ShownColour PcColour(int pc_colour) {
    // The remainder keeps the index inside the table for any int: 16 gives black, and -1 wraps to
    // 15, white.
    const std::uint32_t rgb = kVgaColours[static_cast<std::size_t>(pc_colour) % kVgaColours.size()];
    return ShownColour{static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
                       static_cast<float>(rgb & 0xFF)};
}

LinearColour PcColourLight(int pc_colour) {
    const ShownColour shown = PcColour(pc_colour);
    return LinearColour{ToLight(shown.red), ToLight(shown.green), ToLight(shown.blue)};
}

float ChannelLight(std::uint8_t value) {
    // Built once, on the first call; with 256 entries a uint8_t index can't pass its end.
    static const std::array<float, 256> table = MakeChannelTable();
    return table[value];
}

ShownColour Shown(LinearColour light) {
    return ShownColour{ToShown(light.red), ToShown(light.green), ToShown(light.blue)};
}

// Half white and half black is light 0.5, which Shown turns into about 186, not 128.
LinearColour Mix(LinearColour a, LinearColour b, float fraction_of_a) {
    const float rest = 1.0f - fraction_of_a;
    return LinearColour{a.red * fraction_of_a + b.red * rest, a.green * fraction_of_a + b.green * rest,
                        a.blue * fraction_of_a + b.blue * rest};
}

float Distance(ShownColour a, ShownColour b) {
    const float red = a.red - b.red;
    const float green = a.green - b.green;
    const float blue = a.blue - b.blue;
    // No square root is taken, so results serve for ranking only: a difference of 10 costs 300 in
    // red, 400 in green, 200 in blue.
    return kRedWeight * red * red + kGreenWeight * green * green + kBlueWeight * blue * blue;
}

ShownColour Average(ShownColour a, ShownColour b) {
    return ShownColour{(a.red + b.red) / 2, (a.green + b.green) / 2, (a.blue + b.blue) / 2};
}

}  // namespace preview
