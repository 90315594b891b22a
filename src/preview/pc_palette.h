// The sixteen colours of the PC's text screen as a VGA shows them, and the
// colour arithmetic the cell renderer needs: light is mixed linearly (a
// shade glyph's dots blend on the eye as light does), colours are compared
// in gamma-encoded values, where equal steps look about equal.
#pragma once

#include <array>
#include <cstdint>

namespace preview {

// Light per channel, 0 (none) to 1 (full).
struct LinearColour {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// Gamma-encoded, 0 to 255 per channel, as an sRGB screen takes it.
struct ShownColour {
    float red = 0;
    float green = 0;
    float blue = 0;
};

inline constexpr int kForegroundColours = 16;  // PC colours 0-15
inline constexpr int kBackgroundColours = 8;   // PC colours 0-7 (bit 7 of the attribute is blink)

// PC colour number to its VGA value: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms.
ShownColour PcColour(int pc_colour);
LinearColour PcColourLight(int pc_colour);

// An 8-bit sRGB channel as light (a table: every pixel goes through it).
float ChannelLight(std::uint8_t value);
ShownColour Shown(LinearColour light);
// fraction of a, the rest b.
LinearColour Mix(LinearColour a, LinearColour b, float fraction_of_a);

// Squared distance, green weighing most and blue least, as the eye does.
float Distance(ShownColour a, ShownColour b);
ShownColour Average(ShownColour a, ShownColour b);

}  // namespace preview
