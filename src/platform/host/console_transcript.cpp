// The headless console's transcript: one line held while it is written,
// handed to the door log and to standard error when it ends. An empty line
// says nothing and is left out.
#include "platform/host/console_transcript.h"

#include <string>
#include <utility>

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

void EndLine() {
    Transcript& held = Held();
    std::string text = std::move(held.line);
    const bool cut = held.cut;
    CursorPlaced();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return;
    door_log::WriteConsoleLine(text, cut ? door_log::LineEnd::Cut : door_log::LineEnd::Whole);
    host_stderr::ConsoleLine(text);
}

}  // namespace

// A line feed ends the line (the carriage return before it is the line end
// too).
void Keep(std::string_view bytes) {
    Transcript& held = Held();
    for (const char c : bytes) {
        if (c == '\n') {
            EndLine();
        } else if (held.line.size() < kLineBytes) {
            held.line += c;
        } else {
            held.cut = true;
        }
    }
}

void CursorPlaced() {
    Held().line.clear();
    Held().cut = false;
}

void Flush() {
    if (!Held().line.empty()) EndLine();
}

}  // namespace console_transcript
