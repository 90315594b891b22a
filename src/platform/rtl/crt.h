// The runtime's text console: text modes, a window of rows and columns,
// clearing, cursor positioning, colours, teletype output, and the keyboard.
// Everything it writes lands in the emulated text screen memory, which the
// renderer shows on the sysop's terminal (or nobody, headless).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crt {

// Text mode numbers.
enum Mode : std::uint16_t {
    BW40 = 0,
    CO40 = 1,
    BW80 = 2,
    CO80 = 3,
    Mono = 7,
    Font8x8 = 256,  // added to CO80: the 8-pixel font, 43 rows on EGA, 50 on VGA
};

// Switches the text mode (clears the screen, resets the window to the whole
// screen and the colours to light grey on black).
void TextMode(std::uint16_t mode);
// The mode in effect now (at start: the mode found at program start).
std::uint16_t LastMode();
// Rows of the current mode (25, 43 or 50).
std::uint8_t ScreenRows();

// Window, 1-based inclusive screen coordinates. Invalid windows are ignored.
void Window(int x1, int y1, int x2, int y2);
void ClrScr();  // clears the window, cursor to its top left
void ClrEol();  // clears from the cursor to the window's right edge
// Cursor inside the window, 1-based; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Colours: foreground 0-15 (+128 blink), background 0-7.
void TextColor(std::uint8_t colour);
void TextBackground(std::uint8_t colour);
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attribute);

// Teletype output at the cursor: BEL sounds, BS moves left, CR and LF move the
// cursor, every other byte is shown as its glyph; the window scrolls.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
// The same teletype output for text that went out elsewhere as well (the
// local copy of what a program sends down a line). With no screen to show
// them, the console's own messages go to its transcript (the door log and
// standard error); its copies of output recorded elsewhere do not, or the
// log would hold every screen.
void WriteCopy(std::string_view text);
// A line of the console's own whose screen form would mislead a reader of
// the transcript: the screen shows `shown`, the transcript gets `transcribed`.
void WriteLnWithTranscript(std::string_view shown, std::string_view transcribed);
void WriteLnCopy(std::string_view text = {});

// Whether anybody can be at the console: false when the PC came up with no
// terminal for it (HATCH_CONSOLE=none, or none found), so no key will come.
bool HasConsole();

// Keyboard: a key is waiting; read one (extended keys give 0, then the scan
// code). KeyPressed with nothing waiting releases the time slice.
bool KeyPressed();
char ReadKey();
// Line input from the keyboard with echo and backspace; at most max_bytes.
std::string ReadLn(std::size_t max_bytes = 255);

}  // namespace crt
