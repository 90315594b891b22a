// Readers of the emulated console's screen memory for the unit tests: the
// cells of the page the adapter displays, 80 columns of character and
// attribute bytes, rows and columns counted from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/bios.h"

namespace testsupport {

inline constexpr int kScreenColumns = 80;

inline std::uint8_t CharAt(int column, int row) {
    return bios::ActiveVideoMemory()[((row - 1) * kScreenColumns + (column - 1)) * 2];
}
inline std::uint8_t AttributeAt(int column, int row) {
    return bios::ActiveVideoMemory()[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
}

// Characters of columns from..to of a row.
inline std::string RowText(int row, int from = 1, int to = kScreenColumns) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(CharAt(column, row));
    return text;
}

// A whole row with its trailing blanks taken off.
inline std::string TrimmedRow(int row) {
    std::string text = RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The rows read one after the other, so text that ran on past column 80 is
// found too.
inline bool ScreenContains(std::string_view text, int rows = 25) {
    std::string screen;
    for (int row = 1; row <= rows; ++row) screen += RowText(row);
    return screen.find(text) != std::string::npos;
}

}  // namespace testsupport
