// Code page 437 (the PC's character ROM) to Unicode: what each byte of text
// screen memory looks like, for drawing it on a UTF-8 terminal; and back, for
// what a UTF-8 caller types.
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

// The byte 80h-FFh whose glyph is code_point; 0 when none of them shows it.
// The lower half is left out: there the glyphs stand for control bytes and
// ASCII, which a caller's terminal sends as themselves.
std::uint8_t HighByteOf(char32_t code_point);

}  // namespace cp437
