// The library's one exported call: the first image of a GIF file as the
// cells of the text area. Nothing may escape it but a result code: the door
// that loaded the library shares no C++ runtime with it.
#include <new>
#include <optional>

#include "platform/preview_abi.h"
#include "preview/cell_renderer.h"
#include "preview/gif_decoder.h"

namespace {

// Checks the caller's request, has the first image decoded into a grid of light, then turns each
// cell's four quarters into a glyph and an attribute byte. The picture is written only after
// decoding has succeeded, so on any other result it stays as the caller had it.
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr int kBackgroundShift = 4;

void FillPicture(const preview::QuadrantGrid& grid, gifspect_preview_picture& picture) {
    const preview::CellFit& fit = grid.Fit();
    picture.left = static_cast<std::uint16_t>(fit.left);
    picture.top = static_cast<std::uint16_t>(fit.top);
    picture.columns = static_cast<std::uint16_t>(fit.columns);
    picture.rows = static_cast<std::uint16_t>(fit.rows);
    // In the door's drawing order, so each cell knows the colours the one
    // before it leaves on the pen.
    preview::Pen pen;
    for (int row = 0; row < fit.rows; ++row) {
        for (int column = 0; column < fit.columns; ++column) {
            const preview::RenderedCell cell = preview::RenderCell(preview::SamplesOf(grid, column, row), pen);
            gifspect_preview_cell& out = picture.cells[fit.top + row][fit.left + column];
            out.glyph = cell.glyph;
            out.attribute = static_cast<std::uint8_t>((cell.foreground & kForegroundBits) |
                                                      (cell.background << kBackgroundShift));
            out.plain = static_cast<std::uint8_t>(cell.plain);
        }
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int gifspect_preview_render(
    const gifspect_preview_request* request, gifspect_preview_picture* picture) {
    if (request == nullptr || picture == nullptr || request->read == nullptr) return GIFSPECT_PREVIEW_WRONG_VERSION;
    if (request->abi_version != GIFSPECT_PREVIEW_ABI_VERSION) return GIFSPECT_PREVIEW_WRONG_VERSION;
    try {
        const preview::DecodeRequest decode{request->most_pixels, request->read, request->read_context,
                                            request->most_bytes_before_image, request->go_on,
                                            request->go_on_context};
        std::optional<preview::QuadrantGrid> grid;
        const gifspect_preview_result result = preview::DecodeFirstImage(decode, grid);
        if (result != GIFSPECT_PREVIEW_DRAWN) return result;
        FillPicture(*grid, *picture);
        return GIFSPECT_PREVIEW_DRAWN;
    } catch (const std::bad_alloc&) {
        return GIFSPECT_PREVIEW_OUT_OF_MEMORY;
    }
}
