// giflib's record-by-record reading (not DGifSlurp, which reads and keeps
// every frame). The sizes in the logical screen and image descriptors are
// checked before a pixel is decoded; the only memory taken besides giflib's
// own fixed tables is one row of the image (at most 64 KiB) and the grid (at
// most 160 x 46 quarters, about 180 KiB).
#include "preview/gif_decoder.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <vector>

namespace preview {
namespace {

constexpr int kGraphicsControlBytes = 4;
constexpr std::uint8_t kTransparencyFlag = 0x01;

// Rows of an interlaced image come in four passes: every 8th from row 0,
// every 8th from row 4, every 4th from row 2, every 2nd from row 1.
struct InterlacePass {
    std::uint32_t first_row = 0;
    std::uint32_t step = 1;
};
constexpr std::array<InterlacePass, 4> kInterlacePasses{
    InterlacePass{0, 8}, InterlacePass{4, 8}, InterlacePass{2, 4}, InterlacePass{1, 2}};

// What giflib reads from. It counts a short read as a failed one, so each
// call is filled as far as the file goes; running out is remembered, since
// giflib names that and a malformed code size with the same error.
struct ByteSource {
    const DecodeRequest* request = nullptr;
    bool ran_out = false;
};

int ReadForGiflib(GifFileType* gif, GifByteType* buffer, int count) {
    auto& source = *static_cast<ByteSource*>(gif->UserData);
    int total = 0;
    while (total < count) {
        const long got =
            source.request->read(source.request->read_context, buffer + total, static_cast<std::size_t>(count - total));
        if (got <= 0) {
            source.ran_out = true;
            break;
        }
        total += static_cast<int>(got);
    }
    return total;
}

gifspect_preview_result ResultOfError(int error, const ByteSource& source) {
    if (error == D_GIF_ERR_NOT_GIF_FILE) return GIFSPECT_PREVIEW_NOT_A_GIF;
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) return GIFSPECT_PREVIEW_OUT_OF_MEMORY;
    return source.ran_out ? GIFSPECT_PREVIEW_TRUNCATED : GIFSPECT_PREVIEW_DAMAGED;
}

// Closes the file on every way out.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

bool FitsIn(std::uint64_t width, std::uint64_t height, std::uint32_t most_pixels) {
    return width * height <= most_pixels;
}

// Transparent pixels (and any index past the table) are black.
std::array<LinearColour, 256> LightOfColours(const ColorMapObject& colours, int transparent_index) {
    std::array<LinearColour, 256> light{};
    for (int index = 0; index < colours.ColorCount && index < 256; ++index) {
        if (index == transparent_index) continue;
        const GifColorType& colour = colours.Colors[index];
        light[static_cast<std::size_t>(index)] =
            LinearColour{ChannelLight(colour.Red), ChannelLight(colour.Green), ChannelLight(colour.Blue)};
    }
    return light;
}

gifspect_preview_result DecodeRows(GifFileType* gif, const ByteSource& source, int transparent_index,
                                   QuadrantGrid& grid) {
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (colours == nullptr) return GIFSPECT_PREVIEW_NO_COLOURS;
    const std::array<LinearColour, 256> light_of = LightOfColours(*colours, transparent_index);
    const auto width = static_cast<std::uint32_t>(image.Width);
    std::vector<GifPixelType> indices(width);
    const auto read_row = [&](std::uint32_t row) {
        if (DGifGetLine(gif, indices.data(), image.Width) != GIF_OK) return false;
        grid.AddRow(static_cast<std::uint32_t>(image.Top) + row, static_cast<std::uint32_t>(image.Left),
                    indices.data(), width, light_of);
        return true;
    };
    const auto height = static_cast<std::uint32_t>(image.Height);
    if (image.Interlace) {
        for (const InterlacePass& pass : kInterlacePasses) {
            for (std::uint32_t row = pass.first_row; row < height; row += pass.step) {
                if (!read_row(row)) return ResultOfError(gif->Error, source);
            }
        }
    } else {
        for (std::uint32_t row = 0; row < height; ++row) {
            if (!read_row(row)) return ResultOfError(gif->Error, source);
        }
    }
    return GIFSPECT_PREVIEW_DRAWN;
}

gifspect_preview_result CheckImage(const GifFileType& gif, std::uint32_t most_pixels) {
    const GifImageDesc& image = gif.Image;
    if (image.Left < 0 || image.Top < 0 || image.Width <= 0 || image.Height <= 0) return GIFSPECT_PREVIEW_FRAME_OUTSIDE;
    if (!FitsIn(static_cast<std::uint64_t>(image.Width), static_cast<std::uint64_t>(image.Height), most_pixels)) {
        return GIFSPECT_PREVIEW_TOO_LARGE;
    }
    if (image.Left + image.Width > gif.SWidth || image.Top + image.Height > gif.SHeight) {
        return GIFSPECT_PREVIEW_FRAME_OUTSIDE;
    }
    return GIFSPECT_PREVIEW_DRAWN;
}

// Extensions are skipped, but for the graphics control block that says which
// colour of the coming image is transparent.
gifspect_preview_result ReadExtension(GifFileType* gif, const ByteSource& source, int& transparent_index) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return ResultOfError(gif->Error, source);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kGraphicsControlBytes) {
        transparent_index = (block[1] & kTransparencyFlag) != 0 ? block[4] : NO_TRANSPARENT_COLOR;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return ResultOfError(gif->Error, source);
    }
    return GIFSPECT_PREVIEW_DRAWN;
}

}  // namespace

gifspect_preview_result DecodeFirstImage(const DecodeRequest& request, std::optional<QuadrantGrid>& grid) {
    int error = 0;
    ByteSource source{&request, false};
    GifHandle gif(DGifOpen(&source, ReadForGiflib, &error));
    if (!gif) return ResultOfError(error, source);
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return GIFSPECT_PREVIEW_NO_SIZE;
    const auto screen_width = static_cast<std::uint64_t>(gif->SWidth);
    const auto screen_height = static_cast<std::uint64_t>(gif->SHeight);
    if (!FitsIn(screen_width, screen_height, request.most_pixels)) return GIFSPECT_PREVIEW_TOO_LARGE;
    int transparent_index = NO_TRANSPARENT_COLOR;
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return ResultOfError(gif->Error, source);
        if (record == TERMINATE_RECORD_TYPE) return GIFSPECT_PREVIEW_NO_IMAGE;
        if (record == EXTENSION_RECORD_TYPE) {
            const gifspect_preview_result result = ReadExtension(gif.get(), source, transparent_index);
            if (result != GIFSPECT_PREVIEW_DRAWN) return result;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return GIFSPECT_PREVIEW_DAMAGED;
        if (DGifGetImageDesc(gif.get()) != GIF_OK) return ResultOfError(gif->Error, source);
        const gifspect_preview_result fits = CheckImage(*gif, request.most_pixels);
        if (fits != GIFSPECT_PREVIEW_DRAWN) return fits;
        const auto width = static_cast<std::uint32_t>(gif->SWidth);
        const auto height = static_cast<std::uint32_t>(gif->SHeight);
        grid.emplace(width, height, FitPicture(width, height));
        return DecodeRows(gif.get(), source, transparent_index, *grid);
    }
}

}  // namespace preview
