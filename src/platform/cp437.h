// Code page 437 (the PC's character ROM) to Unicode: what each byte of text
// screen memory looks like, for drawing it on a UTF-8 terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cp437 {

// One code point per byte value; 00h maps to a blank.
extern const std::array<char32_t, 256> kUnicodeGlyphs;

char32_t ToUnicode(std::uint8_t byte);
// The glyph of a byte as UTF-8 text.
std::string ToUtf8(std::uint8_t byte);

}  // namespace cp437
