// The caller's coding (see caller_coding.h): the CR LF rule, DEL as BS,
// UTF-8 out of CP437 glyphs, and UTF-8 in, folded back to CP437 or dropped.
#include "platform/host/caller_coding.h"

#include <iterator>

#include "platform/cp437.h"

namespace caller_coding {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kClearAndHome[] = {0x1B, '[', '2', 'J', 0x1B, '[', 'H'};
constexpr char32_t kHighestCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

void AppendUtf8(char32_t code_point, std::vector<std::uint8_t>& out) {
    if (code_point < 0x80) {
        out.push_back(static_cast<std::uint8_t>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code_point & 0x3F)));
    } else {
        // Every CP437 glyph lies in the Basic Multilingual Plane.
        out.push_back(static_cast<std::uint8_t>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<std::uint8_t>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code_point & 0x3F)));
    }
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void Encode(Charset charset, std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (charset == Charset::Cp437 || byte < 0x80) {
        out.push_back(byte);
        if (charset == Charset::Utf8 && byte == kFormFeed) {
            out.insert(out.end(), std::begin(kClearAndHome), std::end(kClearAndHome));
        }
        return;
    }
    AppendUtf8(cp437::ToUnicode(byte), out);
}

void InputDecoder::Feed(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < size; ++i) {
        if (charset_ == Charset::Utf8) {
            FeedUtf8(bytes[i], out);
        } else {
            Deliver(bytes[i], out);
        }
    }
}

// A terminal that sends CR LF for Enter would otherwise hand the LF to the
// next answer as its first character.
void InputDecoder::Deliver(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    const bool second_half_of_enter = after_carriage_return_ && byte == kLineFeed;
    after_carriage_return_ = byte == kCarriageReturn;
    if (second_half_of_enter) return;
    out.push_back(byte == kDelete && delete_key_ == DeleteKey::Backspace ? kBackspace : byte);
}

// A byte that cannot stand where it stands ends the sequence under way,
// which is dropped; a byte that can start one starts it afresh.
void InputDecoder::FeedUtf8(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (continuations_due_ > 0 && IsContinuation(byte)) {
        code_point_ = (code_point_ << 6) | (byte & 0x3F);
        if (--continuations_due_ > 0) return;
        const bool character = code_point_ >= least_code_point_ && code_point_ <= kHighestCodePoint &&
                               (code_point_ < kFirstSurrogate || code_point_ > kLastSurrogate);
        const std::uint8_t folded = character ? cp437::HighByteOf(code_point_) : 0;
        if (folded != 0) Deliver(folded, out);
        return;
    }
    continuations_due_ = 0;
    if (byte < 0x80) {
        Deliver(byte, out);
    } else if ((byte & 0xE0) == 0xC0) {
        code_point_ = byte & 0x1F;
        continuations_due_ = 1;
        least_code_point_ = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
        code_point_ = byte & 0x0F;
        continuations_due_ = 2;
        least_code_point_ = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
        code_point_ = byte & 0x07;
        continuations_due_ = 3;
        least_code_point_ = 0x10000;
    }
    // A stray continuation byte, or F8h-FFh, is no part of any character.
}

}  // namespace caller_coding
