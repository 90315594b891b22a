// Fuzz target: TextToInt on any bytes, checked against a plain reading of
// its rules (blanks, optional sign, "$" for hexadecimal, the text used up,
// signed 32-bit range), and the round trip with IntToText. An input that
// starts with byte 0xFE stands behind 65,530 blanks, so texts longer than
// the 16-bit error position are tried too.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kit/text_helpers.h"

namespace {

constexpr std::uint8_t kLongTextMarker = 0xFE;
constexpr std::size_t kLongTextBlanks = 65530;
constexpr std::uint64_t kLargestPositive = 2147483647;

struct Expected {
    bool valid = false;
    std::int64_t value = 0;
};

bool IsCanonicalDecimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    return !(text.front() == '-' && digits == "0");
}

// What the rules give for text, worked out without a digit loop of its own.
Expected ReadByTheRules(std::string_view text) {
    std::size_t index = text.find_first_not_of(' ');
    if (index == std::string_view::npos) return {};
    bool negative = false;
    if (text[index] == '+' || text[index] == '-') negative = text[index++] == '-';
    int base = 10;
    if (index < text.size() && text[index] == '$') {
        base = 16;
        ++index;
    }
    const std::string_view digits = text.substr(index);
    if (digits.empty()) return {};
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc{} || end != digits.data() + digits.size()) return {};
    if (magnitude > kLargestPositive + (negative ? 1 : 0)) return {};
    const auto value = static_cast<std::int64_t>(magnitude);
    return Expected{true, negative ? -value : value};
}

void CheckConversion(std::string_view text) {
    const ConvertedNumber converted = TextToInt(text);
    const bool succeeded = converted.error_position == 0;
    FUZZ_CHECK(converted.error_position <= text.size() + 1);
    if (!succeeded) FUZZ_CHECK(converted.value == 0);

    const Expected expected = ReadByTheRules(text);
    FUZZ_CHECK(succeeded == expected.valid);
    if (succeeded) FUZZ_CHECK(converted.value == expected.value);
    if (IsCanonicalDecimal(text)) FUZZ_CHECK(succeeded == (IntToText(converted.value) == text));
}

void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
    const auto number = static_cast<std::int32_t>(bits);
    const ConvertedNumber back = TextToInt(IntToText(number));
    FUZZ_CHECK(back.error_position == 0 && back.value == number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] == kLongTextMarker) {
        CheckConversion(std::string(kLongTextBlanks, ' ') + std::string(input.substr(1)));
    } else {
        CheckConversion(input);
    }
    CheckRoundTrip(data, size);
    return 0;
}
