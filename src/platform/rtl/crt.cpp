// The runtime's text console over the BIOS screen: a window inside the text
// screen, the current attribute, teletype output straight into screen memory
// (as the runtime's fast console writes do), and key input from the BIOS
// keyboard buffer. The cursor lives in the BIOS state so both stay in step.
// A headless console hands its own messages to its transcript (the door log
// and standard error).
#include "platform/rtl/crt.h"

#include <algorithm>
#include <cstring>

#include "platform/host/console_transcript.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/renderer.h"

namespace crt {
namespace {

constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kCarriageReturn = 13;

// Window corners, 0-based screen coordinates, inclusive.
struct Rectangle {
    int left = 0;
    int top = 0;
    int right = 79;
    int bottom = 24;
};

struct ConsoleState {
    Rectangle window{};
    std::uint8_t attribute = kDefaultAttribute;
    std::uint16_t last_mode = 3;
    // Screen geometry the window was last fitted to; a mode set behind the
    // console's back (through int 10h) resets the window to the whole screen.
    std::uint16_t fitted_mode = 0xFFFF;
    int fitted_rows = 0;
    int fitted_columns = 0;
    // The scan code still owed after ReadKey gave 0 for an extended key.
    std::uint8_t pending_scan = 0;
    bool scan_pending = false;
};

ConsoleState& Console() {
    static ConsoleState state;
    return state;
}

void FitWindowToScreen() {
    ConsoleState& console = Console();
    const bios::TextScreen& screen = bios::Screen();
    console.window = Rectangle{0, 0, screen.columns - 1, screen.rows - 1};
    console.last_mode = screen.mode;
    console.fitted_mode = screen.mode;
    console.fitted_rows = screen.rows;
    console.fitted_columns = screen.columns;
}

ConsoleState& Synced() {
    ConsoleState& console = Console();
    const bios::TextScreen& screen = bios::Screen();
    if (console.fitted_mode != screen.mode || console.fitted_rows != screen.rows ||
        console.fitted_columns != screen.columns) {
        FitWindowToScreen();
    }
    return console;
}

// The memory the adapter shows, looked up once per operation, not per cell.
struct Cells {
    std::uint8_t* memory = bios::ActiveVideoMemory();
    int columns = bios::Screen().columns;
    std::uint8_t* At(int x, int y) const { return memory + (y * columns + x) * 2; }
};

// One blank cell, then what is filled copied onto the rest, doubling each
// time: a handful of block copies rather than two stores a cell.
void FillCells(std::uint8_t* first, std::size_t count, std::uint8_t attribute) {
    if (count == 0) return;
    first[0] = ' ';
    first[1] = attribute;
    const std::size_t bytes = count * 2;
    for (std::size_t filled = 2; filled < bytes; filled *= 2) {
        std::memcpy(first + filled, first, std::min(filled, bytes - filled));
    }
}

void FillRow(const Cells& cells, int y, int from_x, int to_x, std::uint8_t attribute) {
    if (from_x <= to_x) FillCells(cells.At(from_x, y), static_cast<std::size_t>(to_x - from_x + 1), attribute);
}

// Moves the window's rows up by one; the new bottom row takes the attribute.
void ScrollWindowUp(const Cells& cells, const ConsoleState& console) {
    const Rectangle& w = console.window;
    const std::size_t row_bytes = static_cast<std::size_t>(w.right - w.left + 1) * 2;
    for (int y = w.top; y < w.bottom; ++y) std::memmove(cells.At(w.left, y), cells.At(w.left, y + 1), row_bytes);
    FillRow(cells, w.bottom, w.left, w.right, console.attribute);
}

void LineFeed(const Cells& cells, const ConsoleState& console, bios::TextScreen& screen) {
    if (screen.cursor_y < console.window.bottom) {
        ++screen.cursor_y;
    } else {
        ScrollWindowUp(cells, console);
    }
}

// The bytes teletype output acts on; every other byte is shown as its glyph.
bool IsTeletypeControl(char byte) {
    return byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kCarriageReturn;
}

// The glyphs at the front of the text that fit into the cursor's row, up to
// the window's right edge (one where the BIOS put the cursor past it), go in
// one pass, the cursor moved once for all of them: the text a door writes
// is mostly such runs. Gives how many it wrote.
std::size_t PutGlyphs(const Cells& cells, const ConsoleState& console, bios::TextScreen& screen,
                      std::string_view text) {
    const int right = console.window.right;
    const std::size_t room = screen.cursor_x < right ? static_cast<std::size_t>(right - screen.cursor_x + 1) : 1;
    const std::uint8_t attribute = console.attribute;
    std::uint8_t* cell = cells.At(screen.cursor_x, screen.cursor_y);
    std::size_t count = 0;
    while (count < room && count < text.size() && !IsTeletypeControl(text[count])) {
        cell[0] = static_cast<std::uint8_t>(text[count]);
        cell[1] = attribute;
        cell += 2;
        ++count;
    }
    if (count < room) {
        screen.cursor_x += static_cast<int>(count);
    } else {
        screen.cursor_x = console.window.left;
        LineFeed(cells, console, screen);
    }
    return count;
}

bool CursorOnScreen(const bios::TextScreen& screen) {
    return screen.cursor_x >= 0 && screen.cursor_x < screen.columns && screen.cursor_y >= 0 &&
           screen.cursor_y < screen.rows;
}

void ActOnControl(const Cells& cells, const ConsoleState& console, bios::TextScreen& screen, char byte) {
    switch (byte) {
        case kBell: renderer::Beep(); break;
        case kBackspace:
            if (screen.cursor_x > console.window.left) --screen.cursor_x;
            break;
        case kCarriageReturn: screen.cursor_x = console.window.left; break;
        case kLineFeed: LineFeed(cells, console, screen); break;
        default: break;
    }
}

void ScreenChanged() {
    bios::MarkScreenChanged();
    renderer::ScreenChanged();
}

void WriteTeletype(std::string_view text) {
    const ConsoleState& console = Synced();
    bios::TextScreen& screen = bios::Screen();
    const Cells cells;
    while (!text.empty()) {
        if (IsTeletypeControl(text[0])) {
            ActOnControl(cells, console, screen, text[0]);
            text.remove_prefix(1);
        } else if (CursorOnScreen(screen)) {
            text.remove_prefix(PutGlyphs(cells, console, screen, text));
        } else {
            // A cursor put off the screen through int 10h has nowhere to write.
            text.remove_prefix(1);
        }
    }
    ScreenChanged();
}

bool IsPrintable(char key) { return static_cast<std::uint8_t>(key) >= 32; }

}  // namespace

void TextMode(std::uint16_t mode) {
    console_transcript::CursorPlaced();
    bios::SetVideoMode(mode);
    FitWindowToScreen();
    Console().attribute = kDefaultAttribute;
    ScreenChanged();
}

std::uint16_t LastMode() { return Synced().last_mode; }

std::uint8_t ScreenRows() { return static_cast<std::uint8_t>(bios::Screen().rows); }

void Window(int x1, int y1, int x2, int y2) {
    ConsoleState& console = Synced();
    const bios::TextScreen& screen = bios::Screen();
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > screen.columns || y2 > screen.rows) return;
    console.window = Rectangle{x1 - 1, y1 - 1, x2 - 1, y2 - 1};
    GotoXY(1, 1);
}

void ClrScr() {
    console_transcript::CursorPlaced();
    const ConsoleState& console = Synced();
    const Cells cells;
    const Rectangle& w = console.window;
    if (w.left == 0 && w.right == cells.columns - 1) {
        // The window's rows follow each other in memory: one fill.
        FillCells(cells.At(0, w.top), static_cast<std::size_t>((w.bottom - w.top + 1) * cells.columns), console.attribute);
    } else {
        for (int y = w.top; y <= w.bottom; ++y) FillRow(cells, y, w.left, w.right, console.attribute);
    }
    bios::Screen().cursor_x = console.window.left;
    bios::Screen().cursor_y = console.window.top;
    ScreenChanged();
}

void ClrEol() {
    const ConsoleState& console = Synced();
    const bios::TextScreen& screen = bios::Screen();
    if (!CursorOnScreen(screen)) return;
    FillRow(Cells{}, screen.cursor_y, screen.cursor_x, console.window.right, console.attribute);
    ScreenChanged();
}

void GotoXY(int x, int y) {
    const ConsoleState& console = Synced();
    const int screen_x = console.window.left + x - 1;
    const int screen_y = console.window.top + y - 1;
    if (x < 1 || y < 1 || screen_x > console.window.right || screen_y > console.window.bottom) return;
    console_transcript::CursorPlaced();
    bios::Screen().cursor_x = screen_x;
    bios::Screen().cursor_y = screen_y;
    ScreenChanged();
}

int WhereX() { return bios::Screen().cursor_x - Synced().window.left + 1; }
int WhereY() { return bios::Screen().cursor_y - Synced().window.top + 1; }

void TextColor(std::uint8_t colour) {
    ConsoleState& console = Console();
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

void TextBackground(std::uint8_t colour) {
    ConsoleState& console = Console();
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x8F) | ((colour << 4) & 0x70));
}

std::uint8_t TextAttr() { return Console().attribute; }
void SetTextAttr(std::uint8_t attribute) { Console().attribute = attribute; }

void Write(std::string_view text) {
    WriteTeletype(text);
    if (renderer::Headless()) console_transcript::Keep(text);
}

void WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void WriteLnWithTranscript(std::string_view shown, std::string_view transcribed) {
    WriteTeletype(shown);
    WriteTeletype("\r\n");
    if (!renderer::Headless()) return;
    console_transcript::Keep(transcribed);
    console_transcript::Keep("\r\n");
}

// A copy breaks into any console message under way, as a cursor move does.
void WriteCopy(std::string_view text) {
    console_transcript::CursorPlaced();
    WriteTeletype(text);
}

void WriteLnCopy(std::string_view text) {
    WriteCopy(text);
    WriteCopy("\r\n");
}

bool HasConsole() { return !renderer::StartedWithoutTerminal(); }

// Keys reach the BIOS buffer whenever the machine waits or glances at the
// host, so the test itself makes no system call unless it finds nothing.
bool KeyPressed() {
    if (Console().scan_pending) return true;
    machine::SafePoint();
    if (bios::KeyWaiting()) return true;
    machine::KeyTestFoundNothing();
    return bios::KeyWaiting();
}

char ReadKey() {
    ConsoleState& console = Console();
    if (console.scan_pending) {
        console.scan_pending = false;
        return static_cast<char>(console.pending_scan);
    }
    while (!KeyPressed()) {
    }
    const bios::Key key = bios::PopKey();
    if (key.ascii == 0) {
        console.pending_scan = key.scan;
        console.scan_pending = true;
    }
    return static_cast<char>(key.ascii);
}

std::string ReadLn(std::size_t max_bytes) {
    std::string line;
    while (true) {
        const char key = ReadKey();
        if (key == 0) {
            ReadKey();  // an extended key has no place in a line
        } else if (key == kCarriageReturn) {
            break;
        } else if (key == kBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            Write("\b \b");
        } else if (IsPrintable(key) && line.size() < max_bytes) {
            line.push_back(key);
            Write(std::string_view(&key, 1));
        }
    }
    WriteLn();
    return line;
}

}  // namespace crt
