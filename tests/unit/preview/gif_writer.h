// GIF files for the preview library's tests, written by giflib's own
// encoder into memory: a logical screen with or without a global colour
// table, and frames with their place, an optional local table, interlacing
// and a transparent colour. Tests cut and patch the bytes for bad input.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    std::vector<std::uint32_t> local_colours{};  // 0xRRGGBB; none when empty
    std::vector<std::uint8_t> pixels{};          // width * height indices, row by row
    int transparent_index = NO_TRANSPARENT_COLOR;
};

struct GifPicture {
    int width = 1;
    int height = 1;
    std::vector<std::uint32_t> global_colours{};
    std::vector<GifFrame> frames{};
};

namespace detail {

inline int AppendToString(GifFileType* gif, const GifByteType* bytes, int count) {
    auto& out = *static_cast<std::string*>(gif->UserData);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

// giflib wants a power of two of colours.
inline ColorMapObject* MakeColourMap(const std::vector<std::uint32_t>& colours) {
    if (colours.empty()) return nullptr;
    int count = 2;
    while (count < static_cast<int>(colours.size())) count *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(count));
    for (std::size_t index = 0; index < colours.size(); ++index) {
        entries[index] = GifColorType{static_cast<GifByteType>(colours[index] >> 16),
                                      static_cast<GifByteType>(colours[index] >> 8),
                                      static_cast<GifByteType>(colours[index])};
    }
    return GifMakeMapObject(count, entries.data());
}

inline std::vector<int> RowOrder(const GifFrame& frame) {
    std::vector<int> rows;
    if (!frame.interlaced) {
        for (int row = 0; row < frame.height; ++row) rows.push_back(row);
        return rows;
    }
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto& pass : passes) {
        for (int row = pass[0]; row < frame.height; row += pass[1]) rows.push_back(row);
    }
    return rows;
}

}  // namespace detail

inline std::string WriteGif(const GifPicture& picture) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, detail::AppendToString, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = detail::MakeColourMap(picture.global_colours);
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, global);
    GifFreeMapObject(global);
    for (const GifFrame& frame : picture.frames) {
        if (frame.transparent_index != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, frame.transparent_index};
            GifByteType extension[4];
            const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, length, extension);
        }
        ColorMapObject* local = detail::MakeColourMap(frame.local_colours);
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
        GifFreeMapObject(local);
        std::vector<GifPixelType> row(static_cast<std::size_t>(frame.width));
        for (const int y : detail::RowOrder(frame)) {
            for (int x = 0; x < frame.width; ++x) {
                row[static_cast<std::size_t>(x)] = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
            }
            EGifPutLine(gif, row.data(), frame.width);
        }
    }
    EGifCloseFile(gif, &error);
    return bytes;
}

}  // namespace testsupport
