// One text cell for four quarters of light: the CP437 block glyph and the
// pair of PC colours that show them best, with the foreground any of the 16
// colours and the background one of the 8 dark ones (the PC's attribute
// keeps its top bit for blinking), and an ASCII character of the cell's
// brightness for a caller without colour.
#pragma once

#include <array>
#include <cstdint>

#include "preview/pc_palette.h"
#include "preview/quadrant_grid.h"

namespace preview {

namespace glyph {
inline constexpr std::uint8_t kSpace = 0x20;
inline constexpr std::uint8_t kFullBlock = 0xDB;
inline constexpr std::uint8_t kUpperHalf = 0xDF;
inline constexpr std::uint8_t kLowerHalf = 0xDC;
inline constexpr std::uint8_t kLeftHalf = 0xDD;
inline constexpr std::uint8_t kRightHalf = 0xDE;
inline constexpr std::uint8_t kLightShade = 0xB0;   // a quarter of its dots lit
inline constexpr std::uint8_t kMediumShade = 0xB1;  // half
inline constexpr std::uint8_t kDarkShade = 0xB2;    // three quarters
}  // namespace glyph

struct RenderedCell {
    std::uint8_t glyph = glyph::kSpace;
    std::uint8_t foreground = 0;  // 0-15
    std::uint8_t background = 0;  // 0-7
    char plain = ' ';
};

enum Quarter { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
using CellQuarters = std::array<LinearColour, 4>;

// The glyph and colours of least error; on a tie the earlier glyph of the
// order space, full, upper, lower, left, right, light, medium, dark shade and
// the lower colour numbers win, so equal input always gives equal cells.
RenderedCell RenderCell(const CellQuarters& quarters);

// The cell at column, row of the grid's fit (from 0).
CellQuarters QuartersOf(const QuadrantGrid& grid, int column, int row);

}  // namespace preview
