// What the sysop's terminal is handed and hands back, in the PC's terms: the
// state of a text screen (its size, mode and cursor) that a frame is drawn
// from, and a key as the BIOS keeps it. The BIOS owns both (bios::TextScreen,
// bios::Key); they are declared here so the terminal draws and decodes
// without knowing the BIOS.
#pragma once

#include <cstdint>

namespace text_screen {

// Text mode state the renderer and the console share.
struct TextScreen {
    int columns = 80;
    int rows = 25;
    int cursor_x = 0;  // 0-based, screen coordinates
    int cursor_y = 0;
    std::uint8_t cursor_start = 6;  // scan lines of the cursor shape
    std::uint8_t cursor_end = 7;
    bool cursor_hidden = false;     // bit 5 of the start line
    std::uint8_t font_height = 16;  // scan lines per character
    std::uint16_t mode = 3;
};

// A key as the BIOS keeps it: ASCII code and scan code (ASCII 0 for an
// extended key).
struct Key {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};

}  // namespace text_screen
