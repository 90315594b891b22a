// The decoder's bounds, through the library's exported call: the first
// image must begin within the bytes the host allows, the file is read in
// pieces however small giflib's own reads are, and the host's "stop" ends a
// decode at once, before the image and between its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/preview_abi.h"
#include "preview/gif_decoder.h"
#include "unit/preview/gif_writer.h"

namespace {

using testsupport::GifFrame;
using testsupport::GifPicture;
using testsupport::WriteGif;

const std::vector<std::uint32_t> kFourColours{0xFFFF55, 0x0000AA, 0xAA0000, 0xFFFFFF};
// In a file from WriteGif with a 4-colour global table, what follows the
// table (an extension or the image) starts here.
constexpr std::size_t kAfterColourTable = 25;

GifPicture Picture(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4);
    return GifPicture{width, height, kFourColours, {GifFrame{0, 0, width, height, false, {}, pixels}}};
}

// The smallest comment extensions, one data byte each, as a hostile file
// packs them: 5 bytes of records per byte of comment.
std::string WithCommentsBeforeImage(const std::string& gif, std::size_t comment_bytes) {
    std::string records;
    records.reserve(comment_bytes * 5);
    for (std::size_t i = 0; i < comment_bytes; ++i) records += std::string("\x21\xFE\x01x\x00", 5);
    return gif.substr(0, kAfterColourTable) + records + gif.substr(kAfterColourTable);
}

// The host's side of the call: the file in memory, its reads counted, and a
// "go on?" that says no at a given question.
struct Host {
    std::string bytes;
    std::size_t position = 0;
    int reads = 0;
    int questions = 0;
    int stop_at_question = 0;  // 0: never
};

long ReadBytes(void* context, std::uint8_t* buffer, std::size_t count) {
    auto& host = *static_cast<Host*>(context);
    ++host.reads;
    const std::size_t given = std::min(count, host.bytes.size() - host.position);
    std::memcpy(buffer, host.bytes.data() + host.position, given);
    host.position += given;
    return static_cast<long>(given);
}

int GoOn(void* context) {
    auto& host = *static_cast<Host*>(context);
    ++host.questions;
    return host.questions == host.stop_at_question ? 0 : 1;
}

int Render(Host& host, std::uint32_t most_bytes_before_image = 0) {
    const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, 16'777'216, ReadBytes, &host,
                                           most_bytes_before_image, GoOn, &host};
    static gifspect_preview_picture picture;
    return gifspect_preview_render(&request, &picture);
}

struct BoundCase {
    const char* what;
    std::size_t comment_bytes;
    // The bound, counted from where the image's separator stands.
    std::int64_t bound_past_separator;
    int result;
};

// The image's separator is the last byte that must lie within the bound;
// what the image itself holds beyond the bound does not count.
TEST(GifDecoderBound, TheFirstImageMustBeginWithinTheBound) {
    const BoundCase cases[] = {
        {"separator the bound's last byte", 20'000, 1, GIFSPECT_PREVIEW_DRAWN},
        {"separator one byte past the bound", 20'000, 0, GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE},
        {"bound inside the comments", 20'000, -50'000, GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE},
        {"bound inside the colour table", 0, -5, GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE},
        {"no comments, a large image", 0, 1, GIFSPECT_PREVIEW_DRAWN},
    };
    const std::string gif = WriteGif(Picture(200, 150));
    for (const BoundCase& c : cases) {
        Host host{WithCommentsBeforeImage(gif, c.comment_bytes)};
        const std::int64_t separator = static_cast<std::int64_t>(kAfterColourTable + c.comment_bytes * 5);
        ASSERT_EQ(host.bytes[static_cast<std::size_t>(separator)], ',') << c.what;
        const auto bound = static_cast<std::uint32_t>(separator + c.bound_past_separator);
        EXPECT_EQ(Render(host, bound), c.result) << c.what;
        if (c.result != GIFSPECT_PREVIEW_DRAWN) {
            EXPECT_LE(host.position, bound + preview::kReadAheadBytes) << c.what << ": read on past the bound";
        }
    }
    Host unbounded{WithCommentsBeforeImage(gif, 20'000)};
    EXPECT_EQ(Render(unbounded, 0), GIFSPECT_PREVIEW_DRAWN) << "0 sets no bound";
}

// giflib reads such records a byte or two at a time; the file is still read
// in pieces of kReadAheadBytes.
TEST(GifDecoderReads, SmallBlocksAreReadInPiecesNotByteByByte) {
    Host host{WithCommentsBeforeImage(WriteGif(Picture(16, 16)), 100'000)};
    ASSERT_EQ(Render(host), GIFSPECT_PREVIEW_DRAWN);
    EXPECT_LE(host.reads, static_cast<int>(host.bytes.size() / preview::kReadAheadBytes) + 2) << host.reads;
}

// The host is asked before every read and every row, and its first no ends
// the decode: nothing more is read and it is not asked again.
TEST(GifDecoderStop, TheHostsNoEndsTheDecodeAtOnce) {
    const int rows = 300;
    Host asked_throughout{WriteGif(Picture(8, rows))};
    ASSERT_EQ(Render(asked_throughout), GIFSPECT_PREVIEW_DRAWN);
    EXPECT_GE(asked_throughout.questions, rows);

    for (const int stop_at : {1, 2, 150}) {
        Host host{WithCommentsBeforeImage(WriteGif(Picture(8, rows)), 10'000)};
        host.stop_at_question = stop_at;
        EXPECT_EQ(Render(host), GIFSPECT_PREVIEW_STOPPED) << "stopped at question " << stop_at;
        EXPECT_EQ(host.questions, stop_at);
        EXPECT_LE(host.reads, stop_at) << "stopped at question " << stop_at;
    }
}

}  // namespace
