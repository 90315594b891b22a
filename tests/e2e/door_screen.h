// What the end-to-end tests know of the door's screens: where the lookup
// prompt, its answer field, the error row and the status line stand, the
// door's own messages, the sysop's keys as a terminal sends them, and the
// tests' common questions to a screen (is the prompt up and waiting?).
#pragma once

#include <string>

#include "harness.h"

namespace e2e {

// The title's first word, on row 1.
inline const std::string kTitleStart = "GIFSPECT";

// The lookup prompt and its answer field.
inline const std::string kPrompt = "Enter next GIF to view or ENTER to exit:";
inline constexpr int kPromptRow = 20;
inline constexpr int kFieldColumn = 42;
inline constexpr int kFieldWidth = 12;
// Where the open and header errors stand.
inline constexpr int kErrorRow = 22;
// The sysop's status line, the console's last row.
inline constexpr int kStatusRow = 25;

// The door's messages.
inline const std::string kCarrierDropped = "Carrier Dropped, returning to BBS.";
inline const std::string kPortReleased = "De-initializing fossil.";
inline const std::string kChatBanner = "Chat mode enabled. ESC exits.";
inline const std::string kTimeLimitExceeded = "(*** Time limit exceeded ***)";

// Keys of the sysop's terminal.
inline const std::string kAltC = "\x1b" "c";
inline const std::string kAltD = "\x1b" "d";
inline const std::string kAltF = "\x1b" "f";
inline const std::string kAltH = "\x1b" "h";
inline const std::string kAltI = "\x1b" "i";
inline const std::string kUpArrow = "\x1b[A";

// The prompt's row reads the prompt.
inline bool PromptShown(const VirtualScreen& screen) { return screen.RowText(kPromptRow) == kPrompt; }

// The prompt with its answer field drawn (light grey): the door asks for a name.
inline bool PromptWaitsForAnswer(const VirtualScreen& screen) {
    return PromptShown(screen) && screen.BackgroundAt(kPromptRow, kFieldColumn) == 7;
}

// ... and nothing has been typed into the field yet.
inline bool PromptWaitsWithEmptyField(const VirtualScreen& screen) {
    return PromptWaitsForAnswer(screen) &&
           screen.TextAt(kPromptRow, kFieldColumn, kFieldWidth) == std::string(kFieldWidth, ' ');
}

// ... and the cursor stands at the start of the field.
inline bool PromptWaitsWithCursorInField(const VirtualScreen& screen) {
    return PromptWaitsForAnswer(screen) && screen.CursorRow() == kPromptRow &&
           screen.CursorColumn() == kFieldColumn;
}

}  // namespace e2e
