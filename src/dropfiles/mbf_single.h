// Microsoft Binary Format single precision, the 4-byte real of the BASIC
// compilers that older BBS software was written in.
#pragma once

#include <array>
#include <cstdint>

namespace dropfiles {

// Byte 3 is the exponent (0 means the value 0), bit 7 of byte 2 the sign, the
// other 23 bits the mantissa below an implied leading 1, byte 0 lowest; the
// value is (1 + m / 2^23) * 2^(e - 129). Every pattern is a finite number.
double DecodeMbfSingle(const std::array<std::uint8_t, 4>& bytes);

}  // namespace dropfiles
