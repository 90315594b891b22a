// Fuzz target: the input as the first bytes of a picture file, read by the
// lookup loop's GIF header reader. The rest of the 64-byte buffer holds what
// an earlier file left there, read once taking GIF87a only and once taking
// GIF89a too. Checks: only "GIF87a" (or "GIF89a" when taken) with the whole
// 11-byte header read is taken; the colour count is a power of two from 2 to
// 256; width and height are the little-endian words after the signature.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/gif_header.h"
#include "fuzz_check.h"

namespace {

constexpr std::uint8_t kLeftByEarlierFile = 0xA5;

bool IsPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

std::uint16_t WordAt(const std::array<std::uint8_t, kGifHeaderBufferBytes>& buffer, std::size_t index) {
    return static_cast<std::uint16_t>(buffer[index] | (buffer[index + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kGifHeaderBufferBytes> buffer{};
    buffer.fill(kLeftByEarlierFile);
    const std::size_t bytes_read = std::min(size, buffer.size());
    if (bytes_read > 0) std::memcpy(buffer.data(), data, bytes_read);

    const std::string_view signature(reinterpret_cast<const char*>(buffer.data()), 6);
    for (const SignaturesTaken taken : {SignaturesTaken::Gif87aOnly, SignaturesTaken::Gif87aAndGif89a}) {
        const GifHeader header = ReadGifHeader(buffer, bytes_read, taken);
        const bool expected = bytes_read >= 11 && (signature == "GIF87a" ||
                                                  (taken == SignaturesTaken::Gif87aAndGif89a && signature == "GIF89a"));
        FUZZ_CHECK(header.signature_taken == expected);
        if (!header.signature_taken) {
            FUZZ_CHECK(header.width == 0 && header.height == 0 && header.colours == 0);
            continue;
        }
        FUZZ_CHECK(IsPowerOfTwo(header.colours));
        FUZZ_CHECK(header.colours >= 2 && header.colours <= 256);
        FUZZ_CHECK(header.colours == (2u << (buffer[10] & 7)));
        FUZZ_CHECK(header.width == WordAt(buffer, 6));
        FUZZ_CHECK(header.height == WordAt(buffer, 8));
    }
    return 0;
}
