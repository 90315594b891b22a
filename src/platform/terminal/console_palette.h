// How a PC text attribute byte looks on the sysop's terminal: which colour
// pairs the renderer defines for the colours the terminal has, and which pair
// and text attributes (bold, blink, reverse, underline) each attribute byte
// gets on a colour or a monochrome adapter. No terminal I/O: the renderer
// hands these to curses.
#pragma once

#include <cstdint>
#include <vector>

namespace console_palette {

enum class Palette : std::uint8_t {
    SixteenColours,  // foreground 0-15 as colours
    EightAndBold,    // foreground 0-7 as colours, the bright ones bold
    NoColour,        // text attributes only
};

// The palette for a terminal and how its pairs are numbered.
struct ColourSetup {
    Palette palette = Palette::NoColour;
    // With one pair too few, light grey on black takes pair 0, the terminal's
    // own default colours (8-colour terminals offer exactly 64 pairs).
    bool grey_on_black_is_default_pair = false;
};

// For a terminal that has started colour: its colour and pair counts as
// curses reports them (COLORS, COLOR_PAIRS).
ColourSetup ChooseColourSetup(int colour_count, int pair_count);

// Curses numbers colours the ANSI way (1 red, 4 blue), the PC the other way
// round (1 blue, 4 red): bits 0 and 2 change places, brightness (bit 3) stays.
short CursesColour(int pc_colour);

// The pair that shows a PC foreground (0-15) on a PC background (0-7).
short PairNumber(const ColourSetup& setup, int foreground, int background);

// One pair for curses' init_pair, colours in curses' numbering.
struct PairDefinition {
    short pair = 0;
    short foreground = 0;
    short background = 0;
};

// Every pair the setup uses except pair 0, which curses keeps for the
// terminal's default colours; none without colour.
std::vector<PairDefinition> PairDefinitions(const ColourSetup& setup);

enum class Display : std::uint8_t { Colour, Monochrome };

// How one cell is drawn.
struct CellLook {
    short pair = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool hidden = false;  // the adapter shows no glyph for this attribute

    bool operator==(const CellLook&) const = default;
};

CellLook LookOf(const ColourSetup& setup, Display display, std::uint8_t attribute);

}  // namespace console_palette
