// giflib's record-by-record reading (not DGifSlurp, which reads and keeps
// every frame). The sizes in the logical screen and image descriptors are
// checked before a pixel is decoded; the only memory taken besides giflib's
// own fixed tables is the read buffer (4 KiB), one row of the image (at most
// 64 KiB) and the grid (32 samples to a cell, at most 690 KiB for 80x23 cells).
#include "preview/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// What giflib reads from: the request's bytes through a buffer, since giflib
// takes a record a byte or two at a time and every read of the request may
// be a system call on the other side (a run of small extension blocks was
// one call per byte). giflib counts a short read as a failed one, so each
// call is filled as far as the file goes; why a read came up short is
// remembered, since giflib names running out, a stop and a malformed code
// size with the same error.
class ByteSource {
public:
    explicit ByteSource(const DecodeRequest& request) : request_(request), buffer_(kReadAheadBytes) {}

    int Read(GifByteType* out, int count) {
        if (BeyondBoundBeforeImage(count)) {
            past_bound_ = true;
            return 0;
        }
        int total = 0;
        while (total < count) {
            if (position_ == length_ && !Refill()) break;
            const std::size_t taken = std::min(static_cast<std::size_t>(count - total), length_ - position_);
            std::memcpy(out + total, buffer_.data() + position_, taken);
            position_ += taken;
            total += static_cast<int>(taken);
        }
        consumed_bytes_ += static_cast<std::uint64_t>(total);
        return total;
    }

    // Asks the host whether to go on; a no is final.
    bool GoOn() {
        if (!stopped_ && request_.go_on != nullptr && request_.go_on(request_.go_on_context) == 0) stopped_ = true;
        return !stopped_;
    }

    // The first image's descriptor is next: the bound on what comes before
    // it is met.
    void ImageReached() { image_reached_ = true; }

    gifspect_preview_result ResultOfError(int error) const {
        if (stopped_) return GIFSPECT_PREVIEW_STOPPED;
        if (past_bound_) return GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE;
        if (error == D_GIF_ERR_NOT_GIF_FILE) return GIFSPECT_PREVIEW_NOT_A_GIF;
        if (error == D_GIF_ERR_NOT_ENOUGH_MEM) return GIFSPECT_PREVIEW_OUT_OF_MEMORY;
        return ran_out_ ? GIFSPECT_PREVIEW_TRUNCATED : GIFSPECT_PREVIEW_DAMAGED;
    }

private:
    bool BeyondBoundBeforeImage(int count) const {
        const std::uint32_t bound = request_.most_bytes_before_image;
        if (past_bound_) return true;
        return !image_reached_ && bound != 0 && consumed_bytes_ + static_cast<std::uint64_t>(count) > bound;
    }

    bool Refill() {
        if (ran_out_ || !GoOn()) return false;
        const long got = request_.read(request_.read_context, buffer_.data(), buffer_.size());
        if (got <= 0) {
            ran_out_ = true;
            return false;
        }
        position_ = 0;
        length_ = static_cast<std::size_t>(got);
        return true;
    }

    const DecodeRequest& request_;
    std::vector<std::uint8_t> buffer_;  // on the heap: the library runs on the door's stack
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    std::uint64_t consumed_bytes_ = 0;
    bool image_reached_ = false;
    bool ran_out_ = false;
    bool stopped_ = false;
    bool past_bound_ = false;
};

int ReadForGiflib(GifFileType* gif, GifByteType* buffer, int count) {
    return static_cast<ByteSource*>(gif->UserData)->Read(buffer, count);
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

gifspect_preview_result DecodeRows(GifFileType* gif, ByteSource& source, int transparent_index,
                                   QuadrantGrid& grid) {
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (colours == nullptr) return GIFSPECT_PREVIEW_NO_COLOURS;
    const std::array<LinearColour, 256> light_of = LightOfColours(*colours, transparent_index);
    const auto width = static_cast<std::uint32_t>(image.Width);
    std::vector<GifPixelType> indices(width);
    const auto read_row = [&](std::uint32_t row) {
        if (!source.GoOn()) return false;
        if (DGifGetLine(gif, indices.data(), image.Width) != GIF_OK) return false;
        grid.AddRow(static_cast<std::uint32_t>(image.Top) + row, static_cast<std::uint32_t>(image.Left),
                    indices.data(), width, light_of);
        return true;
    };
    const auto height = static_cast<std::uint32_t>(image.Height);
    if (image.Interlace) {
        for (const InterlacePass& pass : kInterlacePasses) {
            for (std::uint32_t row = pass.first_row; row < height; row += pass.step) {
                if (!read_row(row)) return source.ResultOfError(gif->Error);
            }
        }
    } else {
        for (std::uint32_t row = 0; row < height; ++row) {
            if (!read_row(row)) return source.ResultOfError(gif->Error);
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
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return source.ResultOfError(gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kGraphicsControlBytes) {
        transparent_index = (block[1] & kTransparencyFlag) != 0 ? block[4] : NO_TRANSPARENT_COLOR;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return source.ResultOfError(gif->Error);
    }
    return GIFSPECT_PREVIEW_DRAWN;
}

}  // namespace

gifspect_preview_result DecodeFirstImage(const DecodeRequest& request, std::optional<QuadrantGrid>& grid) {
    int error = 0;
    ByteSource source(request);
    GifHandle gif(DGifOpen(&source, ReadForGiflib, &error));
    if (!gif) return source.ResultOfError(error);
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return GIFSPECT_PREVIEW_NO_SIZE;
    const auto screen_width = static_cast<std::uint64_t>(gif->SWidth);
    const auto screen_height = static_cast<std::uint64_t>(gif->SHeight);
    if (!FitsIn(screen_width, screen_height, request.most_pixels)) return GIFSPECT_PREVIEW_TOO_LARGE;
    int transparent_index = NO_TRANSPARENT_COLOR;
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return source.ResultOfError(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return GIFSPECT_PREVIEW_NO_IMAGE;
        if (record == EXTENSION_RECORD_TYPE) {
            const gifspect_preview_result result = ReadExtension(gif.get(), source, transparent_index);
            if (result != GIFSPECT_PREVIEW_DRAWN) return result;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return GIFSPECT_PREVIEW_DAMAGED;
        source.ImageReached();
        if (DGifGetImageDesc(gif.get()) != GIF_OK) return source.ResultOfError(gif->Error);
        const gifspect_preview_result fits = CheckImage(*gif, request.most_pixels);
        if (fits != GIFSPECT_PREVIEW_DRAWN) return fits;
        const auto width = static_cast<std::uint32_t>(gif->SWidth);
        const auto height = static_cast<std::uint32_t>(gif->SHeight);
        grid.emplace(width, height, FitPicture(width, height));
        return DecodeRows(gif.get(), source, transparent_index, *grid);
    }
}

}  // namespace preview
