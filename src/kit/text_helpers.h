// Four small helpers used throughout the door: does a file open, upper-casing
// of a to z, number to text and text to number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/short_text.h"

// True when the file can be opened for reading (a directory, a missing path or
// a file without rights counts as missing).
bool FileExists(std::string_view name);

// a-z become A-Z; every other byte, those above 127 included, stays.
Text255 UpperCaseText(std::string_view text);
// The same for a text of any length, such as a host path: nothing is cut.
std::string UpperCaseUncut(std::string_view text);

// Decimal, minimum digits, "-" for negative numbers.
Text255 IntToText(std::int64_t number);

// Leading blanks skipped, optional sign, decimal digits or "$" and hex digits;
// the text must be used up. On error the value is 0 and error_position is
// the 1-based position of the first character that does not fit.
struct ConvertedNumber {
    std::int32_t value = 0;
    std::uint16_t error_position = 0;
};
ConvertedNumber TextToInt(std::string_view text);
