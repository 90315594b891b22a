// The door log: one line per event, appended to the file HATCH_LOG names,
// each stamped with the door's clock, the node and the process. Nothing in an
// event can steer the log (every byte that is not plain text is written as
// an escape), and nothing the log meets (a full disk, a FIFO, a path that
// won't open) can stop or hold up the door. With a headless console the log
// also keeps the console's own messages, which nobody would see otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door_log {

// Longest line written, newline not counted; a longer one is cut and ends
// with "...". Room for a full path and a caller's name, short enough to read.
inline constexpr std::size_t kLineBytes = 200;

// Opens the file HATCH_LOG names (the power switch calls it). Without the
// variable there is no log; a path that is no regular file, or that won't
// open for appending, gives no log either, and the door runs on.
void Open();
// Opens path as the log (Open with the variable's value); false when there
// is no log afterwards. The log open before is closed first.
bool OpenPath(const char* path);
void Close();
bool IsOpen();

// The node shown in every line from now on; 0 until it is known.
void SetNode(int node);

// Appends one line: the stamp, then event. Bytes below 32 and from 127 up are
// written as \xNN; the line is cut at kLineBytes. One write() per line, so
// doors on other nodes appending to the same file never split it. A line is
// whole in the file or not there: what a full disk (or a size limit) let
// through of a line is taken back, so the next line never runs on from it.
// A failing write is otherwise ignored.
void Write(std::string_view event);

// Data inside an event (a name, a path, a console message): control bytes
// and bytes from 127 up as \xNN and the backslash as "\\", so that nothing
// in the data reads as an escape of the log's own. Quoted also puts it in
// double quotes and writes a double quote inside as \x22, so the data can't
// pass for the event's own words.
std::string Escaped(std::string_view data);
std::string Quoted(std::string_view data);

// ---- The end ----------------------------------------------------------------
// Why the program is about to end, in a few words; set by whatever decides
// the end. The last reason set is the one written.
void SetEndReason(std::string_view reason);
// The last line: "end, exit code N" and the reason when one was set. The
// power switch writes it when the machine goes off, which every end passes.
void WriteEnd(int exit_code);

// ---- The console's own messages ----------------------------------------------
// A line the headless console showed, as "console: " and the line; a line
// the console's transcript had to cut ends with "...".
enum class LineEnd : std::uint8_t { Whole, Cut };
void WriteConsoleLine(std::string_view text, LineEnd end);

}  // namespace door_log
