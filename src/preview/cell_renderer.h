// One text cell for the light of its 4x8 samples: the CP437 block glyph and
// the pair of PC colours that show them best, with the foreground any of the
// 16 colours and the background one of the 8 dark ones (the PC's attribute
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

inline constexpr int kCellSamples = kSamplesAcross * kSamplesDown;
// Row by row from the top: sample (column, row) is at row * kSamplesAcross + column.
using CellSamples = std::array<LinearColour, kCellSamples>;

// The colours the door's pen holds after the cells rendered so far, in the
// order it draws them (row by row, left to right); -1 where none is known.
struct Pen {
    int foreground = -1;
    int background = -1;
};

// The glyph and colours of least cost, with the pen moved to them. The cost
// is what the eye sees wrong plus a little for each colour code the cell
// would need after the pen's colours. On a tie the earlier glyph of the
// order space, full, upper, lower, left, right, light, medium, dark shade and
// the lower colour numbers win, so equal input always gives equal cells.
RenderedCell RenderCell(const CellSamples& samples, Pen& pen);

// The cell at column, row of the grid's fit (from 0).
CellSamples SamplesOf(const QuadrantGrid& grid, int column, int row);

}  // namespace preview
