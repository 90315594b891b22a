// Decoding of Microsoft Binary Format single precision reals (see mbf_single.h).
#include "dropfiles/mbf_single.h"

#include <bit>
#include <cstdint>

namespace dropfiles {

namespace {
constexpr int kExponentBias = 129;
constexpr double kMantissaScale = 8388608.0;  // 2^23
constexpr std::uint8_t kSignBit = 0x80;
constexpr int kDoubleExponentBias = 1023;
constexpr int kDoubleMantissaBits = 52;

// 2 to the power, built as a double's bits: every power an MBF exponent gives
// (-128 to 126) is a normal double.
double PowerOfTwo(int power) {
    const auto biased = static_cast<std::uint64_t>(power + kDoubleExponentBias);
    return std::bit_cast<double>(biased << kDoubleMantissaBits);
}
}  // namespace

double DecodeMbfSingle(const std::array<std::uint8_t, 4>& bytes) {
    const int exponent = bytes[3];
    if (exponent == 0) return 0.0;
    const std::uint32_t mantissa = (static_cast<std::uint32_t>(bytes[2] & ~kSignBit & 0xFF) << 16) |
                                   (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
    const double magnitude = (1.0 + mantissa / kMantissaScale) * PowerOfTwo(exponent - kExponentBias);
    return (bytes[2] & kSignBit) != 0 ? -magnitude : magnitude;
}

}  // namespace dropfiles
