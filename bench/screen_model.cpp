// Bytes to cells to pixels, as a VGA text screen shows them.
#include "screen_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bench {
namespace {

constexpr std::array<std::uint32_t, 16> kVga{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// ANSI's colour order (red is 1, blue 4) in PC colour numbers (blue is 1, red 4).
constexpr std::array<int, 8> kPcOfAnsi{0, 4, 2, 6, 1, 5, 3, 7};

struct Known {
    char32_t code_point;
    std::uint8_t cp437;
};
constexpr std::array<Known, 9> kBlockCharacters{{{U'█', 0xDB},
                                                 {U'▀', 0xDF},
                                                 {U'▄', 0xDC},
                                                 {U'▌', 0xDD},
                                                 {U'▐', 0xDE},
                                                 {U'░', 0xB0},
                                                 {U'▒', 0xB1},
                                                 {U'▓', 0xB2},
                                                 {U' ', 0x20}}};

float Light(std::uint8_t value) {
    const float shown = static_cast<float>(value) / 255.0f;
    return shown <= 0.04045f ? shown / 12.92f : std::pow((shown + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t Shown(float light) {
    const float value = light <= 0.0031308f ? light * 12.92f : 1.055f * std::pow(light, 1 / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0f), 0L, 255L));
}

}  // namespace

std::uint32_t VgaColour(int pc_colour) { return kVga[static_cast<std::size_t>(pc_colour & 15)]; }

float Coverage(std::uint8_t glyph, int x, int y) {
    switch (glyph) {
        case 0x20: return 0;
        case 0xDB: return 1;
        case 0xDF: return y < kGlyphHeight / 2 ? 1 : 0;
        case 0xDC: return y >= kGlyphHeight / 2 ? 1 : 0;
        case 0xDD: return x < kGlyphWidth / 2 ? 1 : 0;
        case 0xDE: return x >= kGlyphWidth / 2 ? 1 : 0;
        // The VGA font's shades light 2, 4 and 6 of each 8 dots.
        case 0xB0: return 0.25f;
        case 0xB1: return 0.5f;
        case 0xB2: return 0.75f;
        default: return -1;
    }
}

std::string Utf8ToCp437(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t code_point = lead & (0x3F >> (length - 1));
        for (int follow = 1; follow < length && at + static_cast<std::size_t>(follow) < utf8.size(); ++follow) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(follow)]) & 0x3F);
        }
        at += static_cast<std::size_t>(length);
        char byte = '?';
        for (const Known& known : kBlockCharacters) {
            if (known.code_point == code_point) byte = static_cast<char>(known.cp437);
        }
        out += byte;
    }
    return out;
}

ScreenModel::ScreenModel() : cells_(static_cast<std::size_t>(kColumns * kRows)) {}

const ScreenModel::Cell& ScreenModel::At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * kColumns + column)];
}

void ScreenModel::Put(std::uint8_t glyph) {
    if (column_ >= kColumns) {
        column_ = 0;
        row_ = std::min(row_ + 1, kRows - 1);
    }
    int foreground = colour_ < 8 && bold_ ? colour_ + 8 : colour_;
    int background = background_;
    if (reverse_) std::swap(foreground, background);
    cells_[static_cast<std::size_t>(row_ * kColumns + column_)] = Cell{glyph, foreground, background & 7};
    if (Coverage(glyph, 0, 0) < 0) ++unknown_glyphs_;
    last_glyph_ = glyph;
    ++column_;
}

void ScreenModel::Clear(int from_row, int from_column, int to_row, int to_column) {
    for (int index = from_row * kColumns + from_column; index <= to_row * kColumns + to_column; ++index) {
        cells_[static_cast<std::size_t>(index)] = Cell{' ', 7, background_ & 7};
    }
}

void ScreenModel::SelectGraphics(const std::vector<int>& parameters) {
    for (const int code : parameters.empty() ? std::vector<int>{0} : parameters) {
        if (code == 0) {
            colour_ = 7;
            background_ = 0;
            bold_ = false;
            reverse_ = false;
        } else if (code == 1) {
            bold_ = true;
        } else if (code == 22) {
            bold_ = false;
        } else if (code == 7) {
            reverse_ = true;
        } else if (code == 27) {
            reverse_ = false;
        } else if (code >= 30 && code <= 37) {
            colour_ = kPcOfAnsi[static_cast<std::size_t>(code - 30)];
        } else if (code == 39) {
            colour_ = 7;
        } else if (code >= 40 && code <= 47) {
            background_ = kPcOfAnsi[static_cast<std::size_t>(code - 40)];
        } else if (code == 49) {
            background_ = 0;
        } else if (code >= 90 && code <= 97) {
            colour_ = kPcOfAnsi[static_cast<std::size_t>(code - 90)] + 8;
        }
    }
}

void ScreenModel::Control(char final_byte, const std::vector<int>& parameters, bool is_private) {
    if (is_private) return;
    const auto parameter = [&](std::size_t index, int fallback) {
        return index < parameters.size() && parameters[index] > 0 ? parameters[index] : fallback;
    };
    switch (final_byte) {
        case 'm': SelectGraphics(parameters); break;
        case 'H':
        case 'f':
            row_ = std::clamp(parameter(0, 1) - 1, 0, kRows - 1);
            column_ = std::clamp(parameter(1, 1) - 1, 0, kColumns - 1);
            break;
        case 'A': row_ = std::max(0, row_ - parameter(0, 1)); break;
        case 'B': row_ = std::min(kRows - 1, row_ + parameter(0, 1)); break;
        case 'C': column_ = std::min(kColumns - 1, column_ + parameter(0, 1)); break;
        case 'D': column_ = std::max(0, column_ - parameter(0, 1)); break;
        case 'J':
            if (parameter(0, 0) == 2) Clear(0, 0, kRows - 1, kColumns - 1);
            else if (parameter(0, 0) == 0) Clear(row_, std::min(column_, kColumns - 1), kRows - 1, kColumns - 1);
            break;
        case 'K': Clear(row_, std::min(column_, kColumns - 1), row_, kColumns - 1); break;
        case 'b':
            for (int count = parameter(0, 1); count > 0; --count) Put(last_glyph_);
            break;
        default: break;
    }
}

void ScreenModel::Play(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            const bool is_private = at < bytes.size() && (bytes[at] == '?' || bytes[at] == '>' || bytes[at] == '=');
            if (is_private) ++at;
            std::vector<int> parameters;
            int value = -1;
            for (; at < bytes.size(); ++at) {
                const char c = bytes[at];
                if (c >= '0' && c <= '9') {
                    value = (value < 0 ? 0 : value * 10) + (c - '0');
                } else if (c == ';') {
                    parameters.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    if (value >= 0 || !parameters.empty()) parameters.push_back(value < 0 ? 0 : value);
                    Control(c, parameters, is_private);
                    break;
                }
            }
        } else if (byte == '\r') {
            column_ = 0;
        } else if (byte == '\n') {
            column_ = 0;
            row_ = std::min(row_ + 1, kRows - 1);
        } else if (byte == '\f') {
            Clear(0, 0, kRows - 1, kColumns - 1);
            row_ = 0;
            column_ = 0;
        } else if (byte >= 0x20 && byte != 0x7F) {
            Put(byte);
        }
    }
}

RgbImage ScreenModel::Render(int left, int top, int columns, int rows) const {
    RgbImage image{columns * kGlyphWidth, rows * kGlyphHeight, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height * 3));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Cell& cell = At(top + row, left + column);
            const std::uint32_t lit = VgaColour(cell.foreground);
            const std::uint32_t dark = VgaColour(cell.background);
            for (int y = 0; y < kGlyphHeight; ++y) {
                for (int x = 0; x < kGlyphWidth; ++x) {
                    float coverage = Coverage(cell.glyph, x, y);
                    if (coverage < 0) coverage = 0.5f;
                    std::uint8_t* pixel = &image.pixels[static_cast<std::size_t>(
                        ((row * kGlyphHeight + y) * image.width + column * kGlyphWidth + x) * 3)];
                    for (int channel = 0; channel < 3; ++channel) {
                        const int shift = 16 - 8 * channel;
                        const float light = coverage * Light(static_cast<std::uint8_t>(lit >> shift)) +
                                            (1 - coverage) * Light(static_cast<std::uint8_t>(dark >> shift));
                        pixel[channel] = Shown(light);
                    }
                }
            }
        }
    }
    return image;
}

}  // namespace bench
