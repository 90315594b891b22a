// The bytes of one console frame: what brings the sysop's terminal from the
// picture it shows to the one in screen memory. Only the cells that changed
// are sent; a run of them costs one cursor move, an attribute costs its
// sequence only where it changes, and both come from the terminal's own
// terminfo strings. No terminal I/O here: the renderer sends the frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/console_palette.h"
#include "platform/terminal/terminal_strings.h"
#include "platform/terminal/text_screen.h"

namespace console_frame {

// The terminal's window, in its own rows and columns.
struct WindowSize {
    int rows = 0;
    int columns = 0;
};

class Painter {
public:
    // A terminal starts unknown: the first frame clears it and draws it all.
    void Start(const terminal_strings::Strings& strings, const console_palette::ColourSetup& colours, bool utf8);
    // The terminal may show anything now (a resize, a child program).
    void ForgetTerminal();

    // Appends the frame for screen (memory is its cells, character and
    // attribute) to frame.
    void Paint(const text_screen::TextScreen& screen, const std::uint8_t* memory, console_palette::Display display,
               WindowSize window, std::string& frame);

    // Rows of the screen the last frame drew, and whether the window was too
    // small and its last row holds the notice that says so.
    int DrawnRows() const { return drawn_rows_; }
    bool NoticeShown() const { return notice_shown_; }

    // The pen back to the terminal's defaults and the cursor shown, as a
    // terminal is left for whatever comes next.
    std::string Leave();

private:
    static constexpr std::uint32_t kUnknownCell = 0xFFFFFFFF;
    static constexpr int kNoAttribute = -1;
    // A blank end of a row shorter than this is cheaper written than erased.
    static constexpr int kShortestErase = 4;
    static constexpr int kMostColumns = 80;  // the widest text mode

    struct Glyph {
        std::array<char, 4> bytes{};
        std::uint8_t size = 0;
    };
    // How one attribute byte is drawn: its sequence, and whether the adapter
    // shows its glyph at all. Made the first time the attribute is met.
    struct Pen {
        std::string bytes{};
        bool hidden = false;
        bool erases_alike = false;  // an erase shows its blanks as they would be written
        bool built = false;
    };

    void PaintCells(const text_screen::TextScreen& screen, const std::uint8_t* memory, console_palette::Display display,
                    int rows, int columns, WindowSize window, std::string& frame);
    void PaintRow(int row, const text_screen::TextScreen& screen, const std::uint8_t* memory,
                  console_palette::Display display, int columns, WindowSize window, std::string& frame);
    void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute,
                 console_palette::Display display, WindowSize window, std::string& frame);
    std::uint32_t ShownValue(std::uint8_t character, std::uint8_t attribute, console_palette::Display display) const;
    void MoveTo(int row, int column, std::string& frame);
    const Pen& PenFor(console_palette::Display display, std::uint8_t attribute);
    Pen BuildPen(console_palette::Display display, std::uint8_t attribute) const;
    void PaintNotice(const text_screen::TextScreen& screen, WindowSize window, std::string& frame);
    void PlaceCursor(const text_screen::TextScreen& screen, int rows, int columns, std::string& frame);

    terminal_strings::Strings strings_{};
    console_palette::ColourSetup colours_{};
    // Colours of each pair, in the terminal's numbering; pair 0 is the
    // terminal's default colours.
    std::vector<console_palette::PairDefinition> pairs_{};
    std::array<Glyph, 256> glyphs_{};
    // The attributes met so far, per display kind (colour, monochrome).
    std::array<std::array<Pen, 256>, 2> pens_{};

    // What the terminal shows, one entry per emulated cell: glyph | attribute << 8.
    std::vector<std::uint32_t> shown_{};
    // Screen memory as the last frame painted it, and on which display.
    std::vector<std::uint8_t> painted_cells_{};
    int painted_display_ = -1;
    int shown_rows_ = 0;
    int shown_columns_ = 0;
    WindowSize shown_window_{};
    bool clear_first_ = true;
    int pen_ = kNoAttribute;  // display << 8 | attribute, as the terminal has it
    int cursor_row_ = -1;     // where the terminal's cursor is; -1: not known
    int cursor_column_ = -1;
    int cursor_visible_ = -1;  // -1: not known
    int drawn_rows_ = 0;
    bool notice_shown_ = false;
};

}  // namespace console_frame
