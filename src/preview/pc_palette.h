// The sixteen colours of the PC's text screen as a VGA shows them, and the
// colour arithmetic the cell renderer needs: light is mixed and averaged
// linearly (a shade glyph's dots blend on the eye as light does), colours are
// compared in OKLab, where equal distances look about equally different and
// lightness stands on its own axis.
#pragma once

#include <array>
#include <cstdint>

namespace preview {

// Light per channel, 0 (none) to 1 (full), in the sRGB primaries.
struct LinearColour {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// OKLab: lightness 0 (black) to 1 (white), a green to red, b blue to yellow.
struct LabColour {
    float lightness = 0;
    float a = 0;
    float b = 0;
};

inline constexpr int kForegroundColours = 16;  // PC colours 0-15
inline constexpr int kBackgroundColours = 8;   // PC colours 0-7 (bit 7 of the attribute is blink)

// PC colour number to its VGA value: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms.
std::uint32_t PcColourRgb(int pc_colour);
LinearColour PcColourLight(int pc_colour);
LabColour PcColourLab(int pc_colour);

// An 8-bit sRGB channel as light (a table: every pixel goes through it).
float ChannelLight(std::uint8_t value);
// Light back to an 8-bit-scale sRGB value, 0 to 255.
float ChannelShown(float light);
LabColour ToLab(LinearColour light);
// fraction of a, the rest b.
LinearColour Mix(LinearColour a, LinearColour b, float fraction_of_a);

float Distance(const LabColour& a, const LabColour& b);
float SquaredDistance(const LabColour& a, const LabColour& b);

}  // namespace preview
