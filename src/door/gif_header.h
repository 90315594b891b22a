// The GIF header as the lookup loop takes it from the first bytes of a file:
// the signature (GIF87a, and GIF89a when the sysop allows it), then width,
// height and colour count from the logical screen descriptor, which both
// versions lay out alike. Pure: no file, no screen, so it can be tested and
// fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The lookup loop reads this many bytes of each file into one buffer that
// lives for the whole program.
inline constexpr std::size_t kGifHeaderBufferBytes = 64;

enum class SignaturesTaken { Gif87aOnly, Gif87aAndGif89a };

struct GifHeader {
    bool signature_taken = false;
    // Only meaningful when signature_taken; 0 otherwise.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t colours = 0;  // 2, 4, 8, ... 256
};

// The byte reader's walk over the buffer: six signature bytes, width and
// height low byte first, the packed byte. bytes_read is how much of the
// buffer the current file filled. The buffer is not cleared between files,
// so a file shorter than those eleven bytes is no picture: it gets the
// signature error rather than the rest of an earlier file's header.
GifHeader ReadGifHeader(std::span<const std::uint8_t, kGifHeaderBufferBytes> header_buffer,
                        std::size_t bytes_read, SignaturesTaken taken = SignaturesTaken::Gif87aOnly);
