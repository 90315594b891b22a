// Where a picture goes on the 80x23 text area and what light falls into each
// of a cell's samples. A cell is about twice as tall as it is wide, so a
// cell of the fitted picture covers s pixels across and 2s down, sampled
// 4 across and 8 down (square samples): finer than the halves the block
// glyphs can show, so the renderer can tell an edge through a cell from a
// cell that is an even mix. The grid is filled one picture row at a time,
// in whatever order the rows arrive (an interlaced image sends them in four
// passes), so the picture itself is never held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "preview/pc_palette.h"

namespace preview {

inline constexpr int kAreaColumns = 80;
inline constexpr int kAreaRows = 23;
inline constexpr int kSamplesAcross = 4;  // per cell
inline constexpr int kSamplesDown = 8;

// The picture's rectangle of cells in the area, from 0, centred.
struct CellFit {
    int left = 0;
    int top = 0;
    int columns = 1;
    int rows = 1;
};

// Keeps the aspect ratio; a small picture is enlarged to fill the area too.
CellFit FitPicture(std::uint32_t width_pixels, std::uint32_t height_pixels);

class QuadrantGrid {
public:
    QuadrantGrid(std::uint32_t width_pixels, std::uint32_t height_pixels, CellFit fit);

    const CellFit& Fit() const { return fit_; }

    // One row of the picture from column first_x on: indices[i] is the
    // colour of pixel first_x + i, light_of gives each colour's light.
    // Pixels never added count as black.
    void AddRow(std::uint32_t y, std::uint32_t first_x, const std::uint8_t* indices, std::uint32_t count,
                const std::array<LinearColour, 256>& light_of);

    // The mean light of a sample: column 0 to kSamplesAcross*columns-1, row
    // 0 to kSamplesDown*rows-1.
    LinearColour Mean(int sample_column, int sample_row) const;

private:
    struct Span {
        std::uint32_t first = 0;
        std::uint32_t end = 0;  // one past the last pixel
    };
    // Floats keep the grid small (80x23 cells of 32 samples: 690 KiB); a
    // sample sums at most some thousands of pixels, and its float sum is off
    // by well under a thousandth.
    struct Sum {
        float red = 0;
        float green = 0;
        float blue = 0;
    };
    // Each sample covers at least one pixel: when the picture is enlarged,
    // neighbouring samples share a pixel.
    static std::vector<Span> Spans(std::uint32_t pixels, int samples);

    CellFit fit_;
    std::vector<Span> column_spans_;
    std::vector<Span> row_spans_;
    std::vector<Sum> sums_;
};

}  // namespace preview
