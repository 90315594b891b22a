// Console frames: the changed cells of screen memory as terminal bytes.
#include "platform/terminal/console_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace console_frame {
namespace {

int DisplayIndex(console_palette::Display display) { return display == console_palette::Display::Monochrome ? 1 : 0; }

// UTF-8 of a code point of the basic plane.
void Encode(char32_t code_point, std::array<char, 4>& bytes, std::uint8_t& size) {
    if (code_point < 0x80) {
        bytes[0] = static_cast<char>(code_point);
        size = 1;
    } else if (code_point < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
        bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        size = 2;
    } else {
        bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
        size = 3;
    }
}

}  // namespace

void Painter::Start(const terminal_strings::Strings& strings, const console_palette::ColourSetup& colours,
                    bool utf8) {
    strings_ = strings;
    colours_ = colours;
    pairs_.assign(1, console_palette::PairDefinition{});
    for (const console_palette::PairDefinition& definition : console_palette::PairDefinitions(colours)) {
        if (definition.pair >= static_cast<short>(pairs_.size())) pairs_.resize(static_cast<std::size_t>(definition.pair) + 1);
        pairs_[static_cast<std::size_t>(definition.pair)] = definition;
    }
    for (int character = 0; character < 256; ++character) {
        char32_t code_point = cp437::ToUnicode(static_cast<std::uint8_t>(character));
        if (code_point < 0x20) code_point = U' ';  // never a control byte on the terminal
        if (!utf8 && code_point > 0x7E) code_point = U'?';
        Glyph& glyph = glyphs_[static_cast<std::size_t>(character)];
        Encode(code_point, glyph.bytes, glyph.size);
    }
    for (auto& pens : pens_) pens.fill(Pen{});
    ForgetTerminal();
}

void Painter::ForgetTerminal() {
    clear_first_ = true;
    shown_.clear();
    painted_cells_.clear();
    pen_ = kNoAttribute;
    cursor_row_ = -1;
    cursor_column_ = -1;
    cursor_visible_ = -1;
}

Painter::Pen Painter::BuildPen(console_palette::Display display, std::uint8_t attribute) const {
    const console_palette::CellLook look = console_palette::LookOf(colours_, display, attribute);
    Pen pen;
    pen.built = true;
    pen.hidden = look.hidden;
    // A terminal erases in the background colour, without reverse video or
    // underline.
    pen.erases_alike = !look.reverse && !look.underline;
    pen.bytes = strings_.reset_attributes;
    if (look.bold) pen.bytes += strings_.bold;
    if (look.blink) pen.bytes += strings_.blink;
    if (look.reverse) pen.bytes += strings_.reverse;
    if (look.underline) pen.bytes += strings_.underline;
    if (look.pair > 0 && static_cast<std::size_t>(look.pair) < pairs_.size()) {
        const console_palette::PairDefinition& pair = pairs_[static_cast<std::size_t>(look.pair)];
        pen.bytes += terminal_strings::Foreground(pair.foreground);
        pen.bytes += terminal_strings::Background(pair.background);
    }
    return pen;
}

const Painter::Pen& Painter::PenFor(console_palette::Display display, std::uint8_t attribute) {
    Pen& pen = pens_[static_cast<std::size_t>(DisplayIndex(display))][attribute];
    if (!pen.built) pen = BuildPen(display, attribute);
    return pen;
}

void Painter::MoveTo(int row, int column, std::string& frame) {
    if (row == cursor_row_ && column == cursor_column_) return;
    frame += terminal_strings::CursorAddress(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
}

// What a cell shows: a blank shows only its background on a colour display,
// so a blank whose foreground changed need not be drawn again.
std::uint32_t Painter::ShownValue(std::uint8_t character, std::uint8_t attribute,
                                  console_palette::Display display) const {
    const bool blank = character == ' ' || character == 0 || character == 0xFF;
    if (blank && display == console_palette::Display::Colour) return ' ' | (static_cast<std::uint32_t>(attribute & 0x70) << 8);
    return character | (static_cast<std::uint32_t>(attribute) << 8);
}

void Painter::PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute,
                      console_palette::Display display, WindowSize window, std::string& frame) {
    MoveTo(row, column, frame);
    const Pen& pen = PenFor(display, attribute);
    const int pen_key = (DisplayIndex(display) << 8) | attribute;
    if (pen_ != pen_key) {
        frame += pen.bytes;
        pen_ = pen_key;
    }
    const Glyph& glyph = glyphs_[pen.hidden ? ' ' : character];
    frame.append(glyph.bytes.data(), glyph.size);
    // At the right edge the terminal may hold the cursor back or wrap: the
    // next cell is found by address.
    if (column + 1 >= window.columns) {
        cursor_row_ = -1;
    } else {
        ++cursor_column_;
    }
}

// A row's changed cells; a blank end of the row, when it changed, is one
// erase to the end of the row in its colour (where the terminal erases in
// the current background and the row is the window's whole width).
void Painter::PaintRow(int row, const text_screen::TextScreen& screen, const std::uint8_t* memory,
                       console_palette::Display display, int columns, WindowSize window, std::string& frame) {
    const std::size_t first = static_cast<std::size_t>(row * screen.columns);
    const std::uint8_t* cells = memory + first * 2;
    std::uint32_t* shown = shown_.data() + first;
    std::array<std::uint32_t, kMostColumns> values{};
    const int width = std::min(columns, kMostColumns);
    for (int column = 0; column < width; ++column) {
        values[static_cast<std::size_t>(column)] = ShownValue(cells[column * 2], cells[column * 2 + 1], display);
    }
    int blank_end = width;
    if (strings_.erase_keeps_background && width == window.columns && width > 0 &&
        (values[static_cast<std::size_t>(width - 1)] & 0xFF) == ' ' &&
        PenFor(display, cells[(width - 1) * 2 + 1]).erases_alike) {
        const std::uint32_t blank = values[static_cast<std::size_t>(width - 1)];
        bool changed = false;
        while (blank_end > 0 && values[static_cast<std::size_t>(blank_end - 1)] == blank) {
            --blank_end;
            changed = changed || shown[blank_end] != blank;
        }
        if (!changed || width - blank_end < kShortestErase) blank_end = width;
    }
    for (int column = 0; column < blank_end; ++column) {
        const std::uint32_t value = values[static_cast<std::size_t>(column)];
        if (shown[column] == value) continue;
        shown[column] = value;
        const bool last_cell = row == window.rows - 1 && column == window.columns - 1;
        if (last_cell && strings_.last_cell_scrolls) continue;  // it would scroll the whole window
        PutCell(row, column, cells[column * 2], cells[column * 2 + 1], display, window, frame);
    }
    if (blank_end == width) return;
    PutCell(row, blank_end, ' ', cells[blank_end * 2 + 1], display, window, frame);
    frame += strings_.clear_to_end_of_row;
    for (int column = blank_end; column < width; ++column) shown[column] = values[static_cast<std::size_t>(column)];
}

// A row whose memory is as the last frame painted it is as the terminal
// shows it: most frames change a few rows, and comparing bytes is far
// cheaper than working out what each cell shows.
void Painter::PaintCells(const text_screen::TextScreen& screen, const std::uint8_t* memory,
                         console_palette::Display display, int rows, int columns, WindowSize window,
                         std::string& frame) {
    const std::size_t row_bytes = static_cast<std::size_t>(screen.columns) * 2;
    const std::size_t screen_bytes = row_bytes * static_cast<std::size_t>(screen.rows);
    const bool comparable = painted_cells_.size() == screen_bytes && painted_display_ == DisplayIndex(display);
    for (int row = 0; row < rows; ++row) {
        const std::size_t offset = row_bytes * static_cast<std::size_t>(row);
        if (comparable && std::memcmp(memory + offset, painted_cells_.data() + offset, row_bytes) == 0) continue;
        PaintRow(row, screen, memory, display, columns, window, frame);
    }
    painted_cells_.assign(memory, memory + screen_bytes);
    painted_display_ = DisplayIndex(display);
}

void Painter::PaintNotice(const text_screen::TextScreen& screen, WindowSize window, std::string& frame) {
    const std::string notice =
        "terminal too small: " + std::to_string(screen.columns) + "x" + std::to_string(screen.rows) + " needed";
    MoveTo(window.rows - 1, 0, frame);
    frame += strings_.reset_attributes + strings_.clear_to_end_of_row + strings_.reverse;
    frame += notice.substr(0, static_cast<std::size_t>(std::max(0, window.columns - 1)));
    frame += strings_.reset_attributes;
    pen_ = kNoAttribute;
    cursor_row_ = -1;
}

void Painter::PlaceCursor(const text_screen::TextScreen& screen, int rows, int columns, std::string& frame) {
    const bool visible = !screen.cursor_hidden && screen.cursor_x >= 0 && screen.cursor_y >= 0 &&
                         screen.cursor_x < columns && screen.cursor_y < rows;
    if (visible) MoveTo(screen.cursor_y, screen.cursor_x, frame);
    const int visibility = visible ? 1 : 0;
    if (visibility == cursor_visible_) return;
    frame += visible ? strings_.show_cursor : strings_.hide_cursor;
    cursor_visible_ = visibility;
}

void Painter::Paint(const text_screen::TextScreen& screen, const std::uint8_t* memory, console_palette::Display display,
                    WindowSize window, std::string& frame) {
    if (screen.rows != shown_rows_ || screen.columns != shown_columns_ || window.rows != shown_window_.rows ||
        window.columns != shown_window_.columns) {
        ForgetTerminal();
    }
    const bool fits = window.rows >= screen.rows && window.columns >= screen.columns;
    const int rows = fits ? screen.rows : std::max(0, std::min(screen.rows, window.rows - 1));
    const int columns = std::min(screen.columns, window.columns);
    if (clear_first_) {
        frame += strings_.reset_attributes + strings_.clear_screen;
        shown_.assign(static_cast<std::size_t>(screen.rows * screen.columns), kUnknownCell);
        shown_rows_ = screen.rows;
        shown_columns_ = screen.columns;
        shown_window_ = window;
        pen_ = kNoAttribute;
        cursor_row_ = 0;
        cursor_column_ = 0;
    }
    PaintCells(screen, memory, display, rows, columns, window, frame);
    if (!fits && clear_first_) PaintNotice(screen, window, frame);
    clear_first_ = false;
    drawn_rows_ = rows;
    notice_shown_ = !fits;
    PlaceCursor(screen, rows, columns, frame);
}

std::string Painter::Leave() {
    pen_ = kNoAttribute;
    cursor_visible_ = -1;
    return strings_.reset_attributes + strings_.show_cursor;
}

}  // namespace console_frame
