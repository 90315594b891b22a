// The first image of a GIF file, read with giflib one record at a time and
// poured row by row into the grid of samples. Nothing after the first
// image is read (but for what the last read took ahead of it, at most
// kReadAheadBytes): a long animation costs what its first frame costs, and
// a damaged later frame does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/preview_abi.h"
#include "preview/quadrant_grid.h"

namespace preview {

// giflib asks for a record a byte or two at a time; the file is read in
// pieces of this size instead.
inline constexpr std::size_t kReadAheadBytes = 4096;

struct DecodeRequest {
    std::uint32_t most_pixels = 0;
    gifspect_preview_read_fn read = nullptr;
    void* read_context = nullptr;
    std::uint32_t most_bytes_before_image = 0;  // 0: no bound
    gifspect_preview_go_on_fn go_on = nullptr;  // asked before every read and every row
    void* go_on_context = nullptr;
};

// GIFSPECT_PREVIEW_DRAWN with the grid filled, or why not.
gifspect_preview_result DecodeFirstImage(const DecodeRequest& request, std::optional<QuadrantGrid>& grid);

}  // namespace preview
