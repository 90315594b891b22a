// The headless console's own messages as lines, for the people who would
// have read them on the screen: teletype text collects until a line feed
// ends it, and each finished line goes to the door log and, where it reaches
// the sysop, to standard error. Text left unfinished when the cursor is put
// somewhere else (a status-line field, a "press any key" prompt) is no
// message and is dropped.
#pragma once

#include <cstddef>
#include <string_view>

namespace console_transcript {

// The longest line kept; the rest of a longer one is dropped and the line
// marked as cut.
inline constexpr std::size_t kLineBytes = 200;

// Teletype output the console alone was given, handed over while it is
// headless.
void Keep(std::string_view bytes);
// The cursor was put somewhere else.
void CursorPlaced();
// An unfinished line still held is written (at the end).
void Flush();

}  // namespace console_transcript
