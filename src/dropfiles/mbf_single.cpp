// Decoding of Microsoft Binary Format single precision reals (see mbf_single.h).
#include "dropfiles/mbf_single.h"

#include <cmath>

namespace dropfiles {

namespace {
constexpr int kExponentBias = 129;
constexpr double kMantissaScale = 8388608.0;  // 2^23
constexpr std::uint8_t kSignBit = 0x80;
}  // namespace

double DecodeMbfSingle(const std::array<std::uint8_t, 4>& bytes) {
    const int exponent = bytes[3];
    if (exponent == 0) return 0.0;
    const std::uint32_t mantissa = (static_cast<std::uint32_t>(bytes[2] & ~kSignBit & 0xFF) << 16) |
                                   (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
    const double magnitude = std::ldexp(1.0 + mantissa / kMantissaScale, exponent - kExponentBias);
    return (bytes[2] & kSignBit) != 0 ? -magnitude : magnitude;
}

}  // namespace dropfiles
