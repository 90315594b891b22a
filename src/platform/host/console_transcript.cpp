// The headless console's transcript: one line held while it is written,
// handed to the door log and to standard error when it ends. An empty line
// says nothing and is left out.
#include "platform/host/console_transcript.h"

#include <string>
#include <string_view>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"

namespace console_transcript {
namespace {

struct Transcript {
    std::string line;  // console text since the last line end
    bool cut = false;
};

Transcript& Held() {
    static Transcript transcript;
    return transcript;
}

// The line's buffer is kept for the next one: a start-up of a dozen lines
// allocates it once.
void EndLine() {
    Transcript& held = Held();
    std::string_view text = held.line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!text.empty()) {
        door_log::WriteConsoleLine(text, held.cut ? door_log::LineEnd::Cut : door_log::LineEnd::Whole);
        host_stderr::ConsoleLine(text);
    }
    CursorPlaced();
}

// What fits of a piece without a line end; the rest cuts the line.
void Hold(std::string_view piece) {
    Transcript& held = Held();
    const std::size_t room = kLineBytes - held.line.size();
    if (piece.size() > room) {
        held.cut = true;
        piece = piece.substr(0, room);
    }
    held.line.append(piece);
}

}  // namespace

// A line feed ends the line (the carriage return before it is the line end
// too).
void Keep(std::string_view bytes) {
    std::size_t end = bytes.find('\n');
    while (end != std::string_view::npos) {
        Hold(bytes.substr(0, end));
        EndLine();
        bytes.remove_prefix(end + 1);
        end = bytes.find('\n');
    }
    Hold(bytes);
}

void CursorPlaced() {
    Held().line.clear();
    Held().cut = false;
}

void Flush() {
    if (!Held().line.empty()) EndLine();
}

}  // namespace console_transcript
