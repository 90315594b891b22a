// The VGA's sixteen text colours and the conversions between sRGB values,
// light and OKLab.
#include "preview/pc_palette.h"

#include <bit>
#include <cmath>

namespace preview {
namespace {

// The VGA's default text palette, in PC colour order (1 is blue, 4 is red).
constexpr std::array<std::uint32_t, kForegroundColours> kVgaColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The sRGB transfer curve: a straight piece near black, a 2.4 power above.
float ToLight(float shown) {
    const float value = shown / 255.0f;
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

std::array<float, 256> MakeChannelTable() {
    std::array<float, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) table[value] = ToLight(static_cast<float>(value));
    return table;
}

// The cube root of light 0 to 1 without the library's exactness: every
// sample of every cell goes through it three times. A first guess from the
// float's exponent bits, then two Newton steps, leave it within 1e-4 of
// the true root, far below a difference the eye could see.
float CubeRoot(float value) {
    if (value <= 0) return 0;
    float root = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) / 3 + 709921077u);
    root = (2 * root + value / (root * root)) / 3;
    root = (2 * root + value / (root * root)) / 3;
    return root;
}

}  // namespace

std::uint32_t PcColourRgb(int pc_colour) {
    return kVgaColours[static_cast<std::size_t>(pc_colour) % kVgaColours.size()];
}

LinearColour PcColourLight(int pc_colour) {
    const std::uint32_t rgb = PcColourRgb(pc_colour);
    return LinearColour{ChannelLight(static_cast<std::uint8_t>(rgb >> 16)),
                        ChannelLight(static_cast<std::uint8_t>(rgb >> 8)), ChannelLight(static_cast<std::uint8_t>(rgb))};
}

LabColour PcColourLab(int pc_colour) { return ToLab(PcColourLight(pc_colour)); }

float ChannelLight(std::uint8_t value) {
    // Built once, on the first call; with 256 entries a uint8_t index can't pass its end.
    static const std::array<float, 256> table = MakeChannelTable();
    return table[value];
}

float ChannelShown(float light) {
    const float value = light <= 0.0031308f ? light * 12.92f : 1.055f * std::pow(light, 1 / 2.4f) - 0.055f;
    return 255.0f * value;
}

// Björn Ottosson's OKLab: the cone responses of the light, their cube
// roots, then lightness and the two opponent axes.
LabColour ToLab(LinearColour light) {
    const float long_cone = CubeRoot(0.4122214708f * light.red + 0.5363325363f * light.green + 0.0514459929f * light.blue);
    const float middle_cone =
        CubeRoot(0.2119034982f * light.red + 0.6806995451f * light.green + 0.1073969566f * light.blue);
    const float short_cone =
        CubeRoot(0.0883024619f * light.red + 0.2817188376f * light.green + 0.6299787005f * light.blue);
    return LabColour{0.2104542553f * long_cone + 0.7936177850f * middle_cone - 0.0040720468f * short_cone,
                     1.9779984951f * long_cone - 2.4285922050f * middle_cone + 0.4505937099f * short_cone,
                     0.0259040371f * long_cone + 0.7827717662f * middle_cone - 0.8086757660f * short_cone};
}

// Half white and half black is light 0.5, which Shown turns into about 186, not 128.
LinearColour Mix(LinearColour a, LinearColour b, float fraction_of_a) {
    const float rest = 1.0f - fraction_of_a;
    return LinearColour{a.red * fraction_of_a + b.red * rest, a.green * fraction_of_a + b.green * rest,
                        a.blue * fraction_of_a + b.blue * rest};
}

float SquaredDistance(const LabColour& a, const LabColour& b) {
    const float lightness = a.lightness - b.lightness;
    const float green_red = a.a - b.a;
    const float blue_yellow = a.b - b.b;
    return lightness * lightness + green_red * green_red + blue_yellow * blue_yellow;
}

float Distance(const LabColour& a, const LabColour& b) { return std::sqrt(SquaredDistance(a, b)); }

}  // namespace preview
