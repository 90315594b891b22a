// The console's palettes: what a PC attribute byte is shown as (curses
// colours through the defined pairs, bold, blink, reverse, underline) on
// 16-colour, 8-colour and colourless terminals, and on a monochrome adapter.
#include "platform/terminal/console_palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using console_palette::ChooseColourSetup;
using console_palette::ColourSetup;
using console_palette::Display;
using console_palette::Palette;

// Pair 0: curses shows the terminal's own default colours.
constexpr short kTerminalDefault = -1;

// What the terminal is asked to show for one attribute: curses colours (ANSI
// numbering) and the text attributes, as words in a fixed order.
struct Shown {
    short foreground = 0;
    short background = 0;
    std::string attributes{};

    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "fg " << shown.foreground << " bg " << shown.background << " [" << shown.attributes << "]";
}

std::string AttributeWords(const console_palette::CellLook& look) {
    std::string words;
    const auto add = [&words](bool on, const char* word) {
        if (!on) return;
        if (!words.empty()) words += ' ';
        words += word;
    };
    add(look.bold, "bold");
    add(look.blink, "blink");
    add(look.reverse, "reverse");
    add(look.underline, "underline");
    add(look.hidden, "hidden");
    return words;
}

// Resolves the look's pair through the pairs the setup defines, as curses does.
Shown ShownFor(const ColourSetup& setup, Display display, std::uint8_t attribute) {
    const console_palette::CellLook look = console_palette::LookOf(setup, display, attribute);
    Shown shown{kTerminalDefault, kTerminalDefault, AttributeWords(look)};
    if (look.pair == 0) return shown;
    for (const console_palette::PairDefinition& definition : console_palette::PairDefinitions(setup)) {
        if (definition.pair != look.pair) continue;
        shown.foreground = definition.foreground;
        shown.background = definition.background;
        return shown;
    }
    ADD_FAILURE() << "pair " << look.pair << " is used but never defined";
    return shown;
}

std::string Hex(std::uint8_t attribute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", attribute);
    return text;
}

struct AttributeCase {
    std::uint8_t attribute = 0;
    Shown shown{};
};

void ExpectShown(const ColourSetup& setup, Display display, const std::vector<AttributeCase>& cases) {
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(ShownFor(setup, display, c.attribute), c.shown) << "attribute " << Hex(c.attribute);
    }
}

// What curses reports for xterm-256color, for a 16-colour terminal with no
// pair to spare, for xterm (8 colours, 64 pairs), for an 8-colour terminal
// with many pairs, and for a terminal without colour.
const ColourSetup kSixteenColours = ChooseColourSetup(256, 65536);
const ColourSetup kSixteenColoursTight = ChooseColourSetup(16, 128);
const ColourSetup kEightColours = ChooseColourSetup(8, 64);
const ColourSetup kEightColoursWide = ChooseColourSetup(8, 256);
const ColourSetup kNoColour = ChooseColourSetup(2, 0);

TEST(ConsolePalette, TheTerminalsCountsChooseThePalette) {
    struct SetupCase {
        int colours = 0;
        int pairs = 0;
        Palette palette = Palette::NoColour;
        bool grey_on_black_is_default_pair = false;
    };
    const SetupCase cases[] = {
        {256, 65536, Palette::SixteenColours, false}, {16, 256, Palette::SixteenColours, false},
        {16, 128, Palette::SixteenColours, true},     {16, 127, Palette::EightAndBold, false},
        {16, 64, Palette::EightAndBold, true},        {8, 64, Palette::EightAndBold, true},
        {8, 256, Palette::EightAndBold, false},       {8, 63, Palette::NoColour, false},
        {2, 0, Palette::NoColour, false},             {0, 0, Palette::NoColour, false},
    };
    for (const SetupCase& c : cases) {
        const ColourSetup setup = ChooseColourSetup(c.colours, c.pairs);
        SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.pairs) + " pairs");
        EXPECT_EQ(setup.palette, c.palette);
        EXPECT_EQ(setup.grey_on_black_is_default_pair, c.grey_on_black_is_default_pair);
    }
}

// Bits 0 and 2 change places; green (2), magenta (5) and the greys stay.
TEST(ConsolePalette, CursesColoursAreThePcColoursWithRedAndBlueSwapped) {
    const short expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc_colour = 0; pc_colour < 16; ++pc_colour) {
        EXPECT_EQ(console_palette::CursesColour(pc_colour), expected[pc_colour]) << "PC colour " << pc_colour;
    }
}

// Every colour combination has a pair of its own that fits the terminal's
// pair count; pair 0 is never redefined.
TEST(ConsolePalette, PairsAreDistinctAndFitTheTerminal) {
    struct PairCase {
        int colours = 0;
        int pairs = 0;
        std::size_t defined = 0;
    };
    const PairCase cases[] = {{256, 65536, 128}, {16, 128, 127}, {8, 64, 63}, {8, 256, 64}, {2, 0, 0}};
    for (const PairCase& c : cases) {
        const ColourSetup setup = ChooseColourSetup(c.colours, c.pairs);
        SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.pairs) + " pairs");
        std::set<short> numbers;
        for (const console_palette::PairDefinition& definition : console_palette::PairDefinitions(setup)) {
            EXPECT_GT(definition.pair, 0);
            EXPECT_LT(definition.pair, c.pairs);
            numbers.insert(definition.pair);
        }
        EXPECT_EQ(console_palette::PairDefinitions(setup).size(), c.defined);
        EXPECT_EQ(numbers.size(), c.defined) << "pair numbers repeat";
    }
}

TEST(ConsolePalette, SixteenColoursShowEveryColourAsItsOwn) {
    ExpectShown(kSixteenColours, Display::Colour,
                {
                    {0x07, {7, 0, ""}},       // light grey on black
                    {0x00, {0, 0, ""}},       // black on black
                    {0x1E, {11, 4, ""}},      // yellow on blue
                    {0x4C, {9, 1, ""}},       // light red on red
                    {0x35, {5, 6, ""}},       // magenta on cyan
                    {0x2A, {10, 2, ""}},      // light green on green
                    {0x71, {4, 7, ""}},       // blue on light grey
                    {0x08, {8, 0, ""}},       // dark grey on black
                    {0x9F, {15, 4, "blink"}},  // blinking white on blue
                    {0xF6, {3, 7, "blink"}},   // blinking brown on light grey
                });
}

// With one pair too few, light grey on black is the terminal's default pair.
TEST(ConsolePalette, SixteenColoursWithoutASparePairLeaveGreyOnBlackToTheTerminal) {
    ExpectShown(kSixteenColoursTight, Display::Colour,
                {
                    {0x07, {kTerminalDefault, kTerminalDefault, ""}},
                    {0x0F, {15, 0, ""}},
                    {0x1E, {11, 4, ""}},
                    {0x70, {0, 7, ""}},
                    {0xC1, {4, 1, "blink"}},
                });
}

// Eight colours: a bright foreground is its dark twin in bold.
TEST(ConsolePalette, EightColoursShowBrightForegroundsBold) {
    ExpectShown(kEightColours, Display::Colour,
                {
                    {0x07, {kTerminalDefault, kTerminalDefault, ""}},
                    {0x0F, {kTerminalDefault, kTerminalDefault, "bold"}},
                    {0x08, {0, 0, "bold"}},
                    {0x00, {0, 0, ""}},
                    {0x1E, {3, 4, "bold"}},
                    {0x4C, {1, 1, "bold"}},
                    {0x71, {4, 7, ""}},
                    {0x9F, {7, 4, "bold blink"}},
                    {0xA5, {5, 2, "blink"}},
                });
    ExpectShown(kEightColoursWide, Display::Colour,
                {
                    {0x07, {7, 0, ""}},
                    {0x0F, {7, 0, "bold"}},
                    {0x1E, {3, 4, "bold"}},
                    {0xC9, {4, 1, "bold blink"}},
                });
}

// Without colour, any background is reverse video; brightness is bold.
TEST(ConsolePalette, NoColourShowsBackgroundsReversed) {
    ExpectShown(kNoColour, Display::Colour,
                {
                    {0x07, {kTerminalDefault, kTerminalDefault, ""}},
                    {0x04, {kTerminalDefault, kTerminalDefault, ""}},
                    {0x0F, {kTerminalDefault, kTerminalDefault, "bold"}},
                    {0x70, {kTerminalDefault, kTerminalDefault, "reverse"}},
                    {0x1E, {kTerminalDefault, kTerminalDefault, "bold reverse"}},
                    {0x87, {kTerminalDefault, kTerminalDefault, "blink"}},
                    {0x8F, {kTerminalDefault, kTerminalDefault, "bold blink"}},
                });
}

// A monochrome adapter: light grey on black with normal, bright, underline
// (foreground 1) and reverse video (background 7); 00h, 08h, 80h and 88h show
// nothing; other colours show as normal text.
std::vector<AttributeCase> MonochromeCases(short foreground, short background) {
    const auto shown = [&](const char* attributes) { return Shown{foreground, background, attributes}; };
    return {
        {0x07, shown("")},          {0x02, shown("")},          {0x1F, shown("bold")},
        {0x0F, shown("bold")},      {0x01, shown("underline")}, {0x09, shown("bold underline")},
        {0x70, shown("reverse")},   {0x71, shown("reverse underline")},
        {0xF0, shown("blink reverse")},                         {0x87, shown("blink")},
        {0x8F, shown("bold blink")},
        {0x00, shown("hidden")},    {0x08, shown("hidden")},    {0x80, shown("hidden")},
        {0x88, shown("hidden")},
    };
}

TEST(ConsolePalette, MonochromeShowsGreyWithTextAttributesOnEveryTerminal) {
    {
        SCOPED_TRACE("16 colours");
        ExpectShown(kSixteenColours, Display::Monochrome, MonochromeCases(7, 0));
    }
    {
        SCOPED_TRACE("8 colours");
        ExpectShown(kEightColours, Display::Monochrome, MonochromeCases(kTerminalDefault, kTerminalDefault));
    }
    {
        SCOPED_TRACE("8 colours, many pairs");
        ExpectShown(kEightColoursWide, Display::Monochrome, MonochromeCases(7, 0));
    }
    {
        SCOPED_TRACE("no colour");
        ExpectShown(kNoColour, Display::Monochrome, MonochromeCases(kTerminalDefault, kTerminalDefault));
    }
}

}  // namespace
