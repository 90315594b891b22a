// The first image of a GIF file, read with giflib one record at a time and
// poured row by row into the quarter-cell grid. Nothing after the first
// image is read: a long animation costs what its first frame costs, and a
// damaged later frame does not matter.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/preview_abi.h"
#include "preview/quadrant_grid.h"

namespace preview {

struct DecodeRequest {
    std::uint32_t most_pixels = 0;
    gifspect_preview_read_fn read = nullptr;
    void* read_context = nullptr;
};

// GIFSPECT_PREVIEW_DRAWN with the grid filled, or why not.
gifspect_preview_result DecodeFirstImage(const DecodeRequest& request, std::optional<QuadrantGrid>& grid);

}  // namespace preview
