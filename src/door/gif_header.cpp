// Reading the GIF signature and logical screen descriptor out of the header
// buffer, one byte at a time.
#include "door/gif_header.h"

#include <string_view>

namespace {

constexpr std::string_view kSignature = "GIF87a";
constexpr std::string_view kSignature89a = "GIF89a";
// Signature 6, width 2, height 2, packed byte 1: what the reader takes.
constexpr std::size_t kHeaderBytesTaken = 11;
constexpr std::uint8_t kColourBitsMask = 7;

// Hands out the buffer one byte at a time; past its end it gives 0 (the
// header never asks for more than 11 bytes, so that is only a guard).
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t, kGifHeaderBufferBytes> buffer) : buffer_(buffer) {}

    std::uint8_t NextByte() {
        if (position_ >= buffer_.size()) return 0;
        return buffer_[position_++];
    }
    // Two bytes, the first one low.
    std::uint16_t NextWord() {
        const std::uint16_t low = NextByte();
        return static_cast<std::uint16_t>(low | (NextByte() << 8));
    }

private:
    std::span<const std::uint8_t, kGifHeaderBufferBytes> buffer_;
    std::uint16_t position_ = 0;
};

// Exact and case-sensitive: GIF89a only when taken, every other signature
// refused.
bool SignatureMatches(ByteReader& reader, SignaturesTaken taken) {
    bool same_as_87a = true;
    bool same_as_89a = taken == SignaturesTaken::Gif87aAndGif89a;
    for (std::size_t index = 0; index < kSignature.size(); ++index) {
        const std::uint8_t byte = reader.NextByte();
        if (byte != static_cast<std::uint8_t>(kSignature[index])) same_as_87a = false;
        if (byte != static_cast<std::uint8_t>(kSignature89a[index])) same_as_89a = false;
    }
    return same_as_87a || same_as_89a;
}

}  // namespace

GifHeader ReadGifHeader(std::span<const std::uint8_t, kGifHeaderBufferBytes> header_buffer,
                        std::size_t bytes_read, SignaturesTaken taken) {
    ByteReader reader(header_buffer);
    GifHeader header;
    // A file too short for the whole header would show what an earlier file
    // left in the buffer; it is refused like a wrong signature instead.
    if (bytes_read < kHeaderBytesTaken || !SignatureMatches(reader, taken)) return header;
    header.signature_taken = true;
    header.width = reader.NextWord();
    header.height = reader.NextWord();
    const std::uint8_t packed = reader.NextByte();
    // The low three bits give the size of the global colour table: 2^(n+1).
    header.colours = static_cast<std::uint16_t>(1u << ((packed & kColourBitsMask) + 1));
    return header;
}
