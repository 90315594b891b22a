// The GIF header reader on its own: which signatures are taken, the width
// and height words, the colour count from the packed byte, and what a short
// file shows of the buffer an earlier file filled.
#include "door/gif_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using Buffer = std::array<std::uint8_t, kGifHeaderBufferBytes>;

// The file's bytes at the start of a buffer that held filler before.
Buffer Filled(const std::string& file_bytes, std::uint8_t filler = 0) {
    Buffer buffer{};
    buffer.fill(filler);
    std::memcpy(buffer.data(), file_bytes.data(), file_bytes.size());
    return buffer;
}

struct HeaderCase {
    const char* what;
    std::string file_bytes;
    bool signature_taken = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t colours = 0;
    SignaturesTaken taken = SignaturesTaken::Gif87aOnly;
};

constexpr SignaturesTaken kBoth = SignaturesTaken::Gif87aAndGif89a;

TEST(GifHeader, SignatureDescriptorAndColourCount) {
    const HeaderCase cases[] = {
        {"320x200, 16 colours", std::string("GIF87a\x40\x01\xc8\x00\xf3", 11), true, 320, 200, 16},
        {"bits 0-2 = 0 give 2", std::string("GIF87a\x01\x00\x01\x00\xf8", 11), true, 1, 1, 2},
        {"bits 0-2 = 7 give 256", std::string("GIF87a\xff\xff\x00\x01\x07", 11), true, 65535, 256, 256},
        {"GIF89a is refused", std::string("GIF89a\x40\x01\xc8\x00\xf3", 11), false},
        {"lower case is refused", std::string("gif87a\x40\x01\xc8\x00\xf3", 11), false},
        {"NUL inside is refused", std::string("GIF8\0a\x40\x01\xc8\x00\xf3", 11), false},
        {"empty file", "", false},
        {"GIF89a when taken", std::string("GIF89a\x78\x00\x5a\x00\xf7", 11), true, 120, 90, 256, kBoth},
        {"GIF87a still taken with GIF89a", std::string("GIF87a\x40\x01\xc8\x00\xf3", 11), true, 320, 200, 16, kBoth},
        {"GIF89b is refused", std::string("GIF89b\x40\x01\xc8\x00\xf3", 11), false, 0, 0, 0, kBoth},
        {"gif89a is refused", std::string("gif89a\x40\x01\xc8\x00\xf3", 11), false, 0, 0, 0, kBoth},
        {"GIF88a is refused", std::string("GIF88a\x40\x01\xc8\x00\xf3", 11), false, 0, 0, 0, kBoth},
    };
    for (const HeaderCase& c : cases) {
        const GifHeader header = ReadGifHeader(Filled(c.file_bytes), c.file_bytes.size(), c.taken);
        EXPECT_EQ(header.signature_taken, c.signature_taken) << c.what;
        EXPECT_EQ(header.width, c.width) << c.what;
        EXPECT_EQ(header.height, c.height) << c.what;
        EXPECT_EQ(header.colours, c.colours) << c.what;
    }
}

// The buffer is not cleared between files: a file shorter than the eleven
// bytes the reader takes is refused, whatever the earlier file left there.
TEST(GifHeader, ShortFileOverWhatTheEarlierFileLeft) {
    const std::string earlier("GIF87a\x40\x01\xc8\x00\xf3", 11);
    const struct {
        std::size_t bytes_read;
        bool signature_taken;
    } cases[] = {{5, false}, {6, false}, {10, false}, {11, true}};
    for (const auto& c : cases) {
        Buffer buffer = Filled(earlier);
        buffer[10] = 0xF0;  // the current file's own packed byte, when it has one
        const GifHeader header = ReadGifHeader(buffer, c.bytes_read);
        EXPECT_EQ(header.signature_taken, c.signature_taken) << c.bytes_read;
        EXPECT_EQ(header.width, c.signature_taken ? 320 : 0) << c.bytes_read;
        EXPECT_EQ(header.colours, c.signature_taken ? 2 : 0) << c.bytes_read;
    }
}

}  // namespace
