// Turns the bytes a terminal sends for a key into the PC key the BIOS would
// hold: ALT-letter (ESC + letter), arrows, F1-F10, Home, End, PgUp, PgDn, Ins,
// Del as ASCII 0 + scan code; a lone ESC as 27; other bytes as themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/text_screen.h"

namespace terminal_keys {

struct Decoded {
    text_screen::Key key;
    std::size_t consumed = 0;  // bytes of the input used; 0: need more bytes
    bool dropped = false;      // the bytes were a sequence no PC key stands for
};

// Decodes the first key of bytes. With more_may_follow, an ESC that could
// start a sequence waits for more bytes (consumed 0); otherwise it is taken as
// a lone ESC.
Decoded DecodeKey(std::string_view bytes, bool more_may_follow);

}  // namespace terminal_keys
