// What the console's terminal understands, from its terminfo entry: the
// byte strings the renderer draws with (cursor moves, text attributes,
// colours, clearing, the cursor's visibility, the bell), ready to send with
// their padding as terminfo asks for it, and the terminal's size and colour
// counts. The renderer builds its own frames from these, as tmux does, so it
// decides when and how its bytes reach the terminal.
#pragma once

#include <string>

namespace terminal_strings {

struct Strings {
    std::string clear_screen;     // cursor home, screen cleared to the default colours
    std::string reset_attributes; // every attribute off, default colours
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string underline;
    std::string hide_cursor;
    std::string show_cursor;
    std::string clear_to_end_of_row;
    std::string bell;
    bool has_cursor_address = false;
    // Writing the last cell of the last row scrolls the screen unless the
    // terminal holds the cursor back there (xenl).
    bool last_cell_scrolls = false;
    // Erasing fills with the current background colour (bce).
    bool erase_keeps_background = false;
    int colours = 0;  // 0: none
    int pairs = 0;
    int lines = 0;    // from the entry; the window's own size wins
    int columns = 0;
};

// Reads the entry of TERM (vt100 without TERM) for the terminal on fd;
// false, with the reason, when there is none or it can't place the cursor.
bool Load(int fd, Strings& strings, std::string& problem);

// Parameterised strings, for the entry Load read last.
std::string CursorAddress(int row, int column);
// Colours in the ANSI numbering the terminal uses (1 red, 4 blue).
std::string Foreground(int colour);
std::string Background(int colour);

}  // namespace terminal_strings
