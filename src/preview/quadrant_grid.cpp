// The fit of a picture to the text area and the light summed per sample of each cell.
#include "preview/quadrant_grid.h"

#include <algorithm>
#include <cmath>

namespace preview {
namespace {

// Pixels across one cell are half the pixels down it.
constexpr double kCellHeightPerWidth = 2.0;

// The lower bound of 1 keeps a very long, thin picture from rounding away to no cells at all.
int RoundedCells(double cells, int most) {
    return std::clamp(static_cast<int>(std::lround(cells)), 1, most);
}

}  // namespace

CellFit FitPicture(std::uint32_t width_pixels, std::uint32_t height_pixels) {
    // A zero size counts as one pixel, which keeps the divisions below away from zero.
    const double width = std::max<std::uint32_t>(width_pixels, 1);
    const double height = std::max<std::uint32_t>(height_pixels, 1);
    // The tighter direction sets the scale. For 320x200, the width asks for 320 / 80 = 4 pixels a
    // column and the height for 200 / 46, about 4.35; the larger wins, giving 74 columns by 23
    // rows with left 3 and top 0.
    const double pixels_per_column = std::max(width / kAreaColumns, height / (kAreaRows * kCellHeightPerWidth));
    CellFit fit;
    fit.columns = RoundedCells(width / pixels_per_column, kAreaColumns);
    fit.rows = RoundedCells(height / (pixels_per_column * kCellHeightPerWidth), kAreaRows);
    fit.left = (kAreaColumns - fit.columns) / 2;
    fit.top = (kAreaRows - fit.rows) / 2;
    return fit;
}

std::vector<QuadrantGrid::Span> QuadrantGrid::Spans(std::uint32_t pixels, int samples) {
    std::vector<Span> spans(static_cast<std::size_t>(samples));
    const auto count = static_cast<std::uint64_t>(samples);
    for (std::uint64_t sample = 0; sample < count; ++sample) {
        Span& span = spans[sample];
        span.first = static_cast<std::uint32_t>(sample * pixels / count);
        // first < pixels, so first + 1 never passes the picture's edge.
        span.end = std::max(span.first + 1, static_cast<std::uint32_t>((sample + 1) * pixels / count));
    }
    return spans;
}

QuadrantGrid::QuadrantGrid(std::uint32_t width_pixels, std::uint32_t height_pixels, CellFit fit)
    : fit_(fit),
      column_spans_(Spans(width_pixels, fit.columns * kSamplesAcross)),
      row_spans_(Spans(height_pixels, fit.rows * kSamplesDown)),
      sums_(column_spans_.size() * row_spans_.size()) {}

void QuadrantGrid::AddRow(std::uint32_t y, std::uint32_t first_x, const std::uint8_t* indices, std::uint32_t count,
                          const std::array<LinearColour, 256>& light_of) {
    const std::uint32_t end_x = first_x + count;
    for (std::size_t row = 0; row < row_spans_.size(); ++row) {
        // The search goes on after a match, since in an enlarged picture one pixel row belongs to
        // several quarter rows. Adding the same row twice would count its light twice.
        if (y < row_spans_[row].first || y >= row_spans_[row].end) continue;
        Sum* sums = &sums_[row * column_spans_.size()];
        for (std::size_t column = 0; column < column_spans_.size(); ++column) {
            // Clipping to the part of the row supplied keeps x - first_x within indices; where the
            // two don't overlap, from is not below to and the loop does nothing.
            const std::uint32_t from = std::max(column_spans_[column].first, first_x);
            const std::uint32_t to = std::min(column_spans_[column].end, end_x);
            for (std::uint32_t x = from; x < to; ++x) {
                const LinearColour& pixel = light_of[indices[x - first_x]];
                sums[column].red += pixel.red;
                sums[column].green += pixel.green;
                sums[column].blue += pixel.blue;
            }
        }
    }
}

LinearColour QuadrantGrid::Mean(int sample_column, int sample_row) const {
    const Span& columns = column_spans_[static_cast<std::size_t>(sample_column)];
    const Span& rows = row_spans_[static_cast<std::size_t>(sample_row)];
    const auto area = static_cast<float>((columns.end - columns.first) * (rows.end - rows.first));
    const Sum& sum = sums_[static_cast<std::size_t>(sample_row) * column_spans_.size() +
                           static_cast<std::size_t>(sample_column)];
    return LinearColour{sum.red / area, sum.green / area, sum.blue / area};
}

}  // namespace preview
