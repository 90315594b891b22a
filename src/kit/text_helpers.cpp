// The small helpers every door unit leans on: whether a file can be opened,
// upper-casing of a to z, and the conversions between numbers and text.
#include "kit/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/rtl/dos.h"

namespace {

constexpr char kBlank = ' ';
constexpr std::uint64_t kLargestPositive = 2147483647;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

char UpperCaseLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c) {
    if (IsDecimalDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int DigitValue(char c, bool hexadecimal) {
    if (hexadecimal) return HexDigitValue(c);
    return IsDecimalDigit(c) ? c - '0' : -1;
}

// A position past what 16 bits hold stays at the largest one: cut to 16
// bits it could come out as 0, which would read as success.
ConvertedNumber FailedAt(std::size_t index) {
    const std::size_t position = std::min<std::size_t>(index + 1, std::numeric_limits<std::uint16_t>::max());
    return ConvertedNumber{0, static_cast<std::uint16_t>(position)};
}

}  // namespace

bool FileExists(std::string_view name) {
    dos::File file;
    if (file.Open(name, dos::OpenMode::ReadOnly) != dos::Ok) return false;
    file.Close();
    return true;
}

std::string UpperCaseUncut(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = UpperCaseLetter(c);
    return result;
}

// Upper-cased where it stands: the text is cut first, as its copy is.
Text255 UpperCaseText(std::string_view text) {
    Text255 result(text);
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = UpperCaseLetter(result[i]);
    return result;
}

Text255 IntToText(std::int64_t number) {
    // The magnitude in unsigned arithmetic, so that the most negative number has one.
    const bool negative = number < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    // Written from the last digit back, then taken in one piece.
    char text[21];
    char* const end = text + sizeof text;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative) *--first = '-';
    return Text255(std::string_view(first, static_cast<std::size_t>(end - first)));
}

// Blanks here are spaces only. Every failure names the first character that
// does not belong to the number; running out of text names the position one
// past its end. The magnitude may reach 2^31 only for a negative number.
ConvertedNumber TextToInt(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size() && text[index] == kBlank) ++index;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    bool hexadecimal = false;
    if (index < text.size() && text[index] == '$') {
        hexadecimal = true;
        ++index;
    }
    if (index >= text.size()) return FailedAt(index);
    const std::uint64_t limit = kLargestPositive + (negative ? 1 : 0);
    const std::uint64_t base = hexadecimal ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; index < text.size(); ++index) {
        const int digit = DigitValue(text[index], hexadecimal);
        if (digit < 0) return FailedAt(index);
        magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return FailedAt(index);
    }
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
    return ConvertedNumber{static_cast<std::int32_t>(value), 0};
}
