// Where a picture goes on the 80x23 text area and what light falls into each
// quarter of each cell. A cell is about twice as tall as it is wide, so a
// cell of the fitted picture covers s pixels across and 2s down; its four
// quarters (top left, top right, bottom left, bottom right) are what the
// block glyphs can tell apart. The grid is filled one picture row at a time,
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

    // The mean light of a quarter: column 0 to 2*columns-1, row 0 to 2*rows-1.
    LinearColour Mean(int quarter_column, int quarter_row) const;

private:
    struct Span {
        std::uint32_t first = 0;
        std::uint32_t end = 0;  // one past the last pixel
    };
    struct Sum {
        double red = 0;
        double green = 0;
        double blue = 0;
    };
    // Each quarter covers at least one pixel: when the picture is enlarged,
    // neighbouring quarters share a pixel.
    static std::vector<Span> Spans(std::uint32_t pixels, int quarters);

    CellFit fit_;
    std::vector<Span> column_spans_;
    std::vector<Span> row_spans_;
    std::vector<Sum> sums_;
};

}  // namespace preview
