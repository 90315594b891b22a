// PC text attributes to the terminal's colour pairs and text attributes, for
// the colour adapters and the monochrome ones.
#include "platform/terminal/console_palette.h"

namespace console_palette {
namespace {

constexpr int kBackgroundCount = 8;  // bit 7 of the attribute is blink, not colour

int ForegroundCount(Palette palette) { return palette == Palette::SixteenColours ? 16 : 8; }

// A monochrome display knows normal, bright, underline and reverse video;
// 00h (and 08h, 80h, 88h) shows nothing.
CellLook MonochromeLook(const ColourSetup& setup, std::uint8_t attribute) {
    CellLook look;
    if (setup.palette != Palette::NoColour) look.pair = PairNumber(setup, 7, 0);
    if ((attribute & 0x77) == 0x00) {
        look.hidden = true;
        return look;
    }
    look.reverse = (attribute & 0x70) == 0x70;
    look.underline = (attribute & 0x07) == 0x01;
    look.bold = (attribute & 0x08) != 0;
    look.blink = (attribute & 0x80) != 0;
    return look;
}

CellLook ColourLook(const ColourSetup& setup, std::uint8_t attribute) {
    CellLook look;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool bright = (foreground & 8) != 0;
    look.blink = (attribute & 0x80) != 0;
    switch (setup.palette) {
        case Palette::SixteenColours:
            look.pair = PairNumber(setup, foreground, background);
            break;
        case Palette::EightAndBold:
            look.pair = PairNumber(setup, foreground, background);
            look.bold = bright;
            break;
        case Palette::NoColour:
            look.reverse = background != 0;
            look.bold = bright;
            break;
    }
    return look;
}

}  // namespace

ColourSetup ChooseColourSetup(int colour_count, int pair_count) {
    ColourSetup setup;
    if (colour_count >= 16 && pair_count >= 128) {
        setup.palette = Palette::SixteenColours;
    } else if (colour_count >= 8 && pair_count >= 64) {
        setup.palette = Palette::EightAndBold;
    } else {
        return setup;
    }
    setup.grey_on_black_is_default_pair = pair_count <= ForegroundCount(setup.palette) * kBackgroundCount;
    return setup;
}

short CursesColour(int pc_colour) {
    const int low = pc_colour & 7;
    const int swapped = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
    return static_cast<short>((pc_colour & 8) | swapped);
}

short PairNumber(const ColourSetup& setup, int foreground, int background) {
    const int foregrounds = ForegroundCount(setup.palette);
    const int used_foreground = setup.palette == Palette::SixteenColours ? foreground : foreground & 7;
    if (setup.grey_on_black_is_default_pair) {
        return static_cast<short>(background * foregrounds + (used_foreground ^ 7));
    }
    return static_cast<short>(1 + background * foregrounds + used_foreground);
}

std::vector<PairDefinition> PairDefinitions(const ColourSetup& setup) {
    std::vector<PairDefinition> definitions;
    if (setup.palette == Palette::NoColour) return definitions;
    const int foregrounds = ForegroundCount(setup.palette);
    for (int background = 0; background < kBackgroundCount; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            const short pair = PairNumber(setup, foreground, background);
            if (pair != 0) definitions.push_back({pair, CursesColour(foreground), CursesColour(background)});
        }
    }
    return definitions;
}

CellLook LookOf(const ColourSetup& setup, Display display, std::uint8_t attribute) {
    return display == Display::Monochrome ? MonochromeLook(setup, attribute) : ColourLook(setup, attribute);
}

}  // namespace console_palette
