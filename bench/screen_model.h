// The quality bench's own idea of a caller's screen: the bytes a preview
// sends (CP437 text, ANSI colour codes, cursor moves) played onto 80x25
// cells, and cells turned into the pixels a VGA shows, 8x16 to a cell. A
// block glyph covers exactly its part of the cell; a shade is the mix of
// its two colours in light, as its dots blend on the eye. The model knows
// nothing of the preview library, so the scores do not take the renderer's
// word for what it draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// 8-bit sRGB, three bytes a pixel, row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Each byte a CP437 character: UTF-8 text's characters are turned into
// their CP437 bytes (the block and shade characters; anything else is '?').
std::string Utf8ToCp437(std::string_view utf8);

class ScreenModel {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    struct Cell {
        std::uint8_t glyph = ' ';
        int foreground = 7;  // PC colour 0-15
        int background = 0;  // PC colour 0-7
    };

    ScreenModel();

    // Plays CP437 bytes: printable characters, CR, LF (as CR LF, as a
    // terminal turning newlines into both shows it), FF (clear and home),
    // and ESC [ sequences: colours (SGR 0, 1, 22, 7, 27, 30-37, 39, 40-47,
    // 49, 90-97), cursor position (H, f), moves (A, B, C, D), erasing (J,
    // K) and repeat (b); other sequences are passed over.
    void Play(std::string_view bytes);

    const Cell& At(int row, int column) const;  // from 0
    // Characters drawn whose coverage the model does not know (shown as a
    // half mix).
    int UnknownGlyphs() const { return unknown_glyphs_; }

    // Columns left to left+columns-1, rows top to top+rows-1 (from 0) as pixels.
    RgbImage Render(int left, int top, int columns, int rows) const;

private:
    void Put(std::uint8_t glyph);
    void Control(char final_byte, const std::vector<int>& parameters, bool is_private);
    void SelectGraphics(const std::vector<int>& parameters);
    void Clear(int from_row, int from_column, int to_row, int to_column);

    std::vector<Cell> cells_;
    int row_ = 0;
    int column_ = 0;
    int colour_ = 7;       // the foreground as set, 0-7 or 8-15 for the bright codes
    int background_ = 0;
    bool bold_ = false;
    bool reverse_ = false;
    std::uint8_t last_glyph_ = ' ';
    int unknown_glyphs_ = 0;
};

// The fraction of a glyph's pixel (x 0-7, y 0-15) lit in the foreground;
// -1 for a glyph the model does not know.
float Coverage(std::uint8_t glyph, int x, int y);
// A PC colour's VGA value as 0xRRGGBB.
std::uint32_t VgaColour(int pc_colour);

}  // namespace bench
