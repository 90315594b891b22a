// Door input: keys from the caller and the local keyboard (every wait goes
// through the key watcher), the caller's ANSI cursor keys turned into single
// control codes and every other key sequence taken whole, and the line
// editor with its coloured field and the type-ahead of several answers
// separated by ";".
#include "core/input.h"

#include "comm/front_end.h"
#include "core/key_watcher.h"
#include "core/output.h"
#include "kit/door_state.h"
#include "platform/pc/machine.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"

namespace {

constexpr std::uint8_t kNoKey = 0;
constexpr std::uint8_t kDroppedKey = 1;  // Ctrl-A never reaches the program
constexpr std::uint8_t kCtrlN = 14;      // taken as Ctrl-A, unless held back after ESC
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kShownInstead = '.';
constexpr char kAnswerSeparator = ';';
constexpr std::uint16_t kLongestKeptLine = 200;

// Gives the caller's terminal time to send the rest of a cursor sequence
// before the door decides that an ESC stands alone.
constexpr std::uint32_t kAfterKeyPause_ms = 20;

// The final byte of a caller's key sequence: the cursor keys, or no key.
std::uint8_t CursorKeyCode(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A': return 5;
    case 'B': return 24;
    case 'C': return 4;
    case 'D': return 19;
    default: return kNoKey;
    }
}

// The byte classes of a control sequence: parameter bytes (30h-3Fh) and
// intermediate bytes (20h-2Fh) run on, a final byte (40h-7Eh) ends it.
bool RunsOn(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool EndsSequence(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// A key sequence from its first byte after ESC "[" (or ESC "O") to its
// final byte, which alone decides: ESC "[" "1" ";" "5" "A" is cursor up as
// ESC "[" "A" is; F1's ESC "[" "1" "1" "~" is no key, and none of its bytes
// types anything. Each byte is waited for as the first one is, so a
// sequence the line split still ends whole. A byte that cannot stand in a
// sequence (a control byte, DEL, a high byte) ends it unfinished and goes
// with it.
std::uint8_t ReadSequenceEnd(std::uint8_t byte) {
    while (RunsOn(byte)) byte = WaitForKey();
    return EndsSequence(byte) ? CursorKeyCode(byte) : kNoKey;
}

// One attempt at a key; kNoKey when what came in makes no key.
std::uint8_t TryGetKey() {
    if (Door.PushedBackKey != kNoKey) {
        const std::uint8_t held = Door.PushedBackKey;
        Door.PushedBackKey = kNoKey;
        return held;
    }
    std::uint8_t key = WaitForKey();
    if (key == kCtrlN) key = kDroppedKey;
    runtime::Delay(kAfterKeyPause_ms);
    if (key != kEscape || !DoorKeyPressed()) return key;
    const std::uint8_t second = WaitForKey();
    if (second == '[') return ReadSequenceEnd(WaitForKey());
    // ESC "O" and a byte behind it: the cursor keys (and F1 to F4) of a
    // terminal in its application mode. ESC "O" alone is ESC and a letter.
    if (second == 'O' && DoorKeyPressed()) return ReadSequenceEnd(WaitForKey());
    Door.PushedBackKey = second;
    return kEscape;
}

bool IsFilteredOut(std::uint8_t key) {
    if (key == kBackspace || key == kTab || key == kCarriageReturn) return false;
    return key < 32 || key >= kDelete;
}

void WriteRepeated(char c, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) DoorWrite(std::string_view(&c, 1));
}

// The answer is cut from its end when it is longer than the field.
void CutTo(Text255& text, std::uint16_t max_length) {
    if (text.size() > max_length) text.resize(max_length);
}

// An answer typed ahead is shown in the answer colour and taken as it is.
// The saved colours are the ones shown, so they are set back unremapped.
bool AnswerFromTypeAhead(Text255& text, std::uint16_t max_length, std::uint8_t saved_foreground) {
    Text255 answer = TakeTypeAhead();
    if (answer.empty()) return false;
    DoorSetForeground(Door.InputTextForeground);
    CutTo(answer, max_length);
    DoorWrite(answer);
    DoorSetShownForeground(saved_foreground);
    text = answer;
    return true;
}

// Draws the empty field and gives the local column it starts at.
int DrawInputField(std::uint16_t max_length) {
    DoorSetForeground(Door.InputFieldForeground);
    DoorSetBackground(Door.InputFieldBackground);
    WriteRepeated(' ', max_length);
    WriteRepeated('\b', max_length);
    return crt::WhereX();
}

void EditLine(Text255& text, std::uint16_t max_length) {
    text.clear();
    std::uint8_t key = kNoKey;
    while (key != kCarriageReturn) {
        key = DoorGetKeyFiltered();
        const char typed = static_cast<char>(key);
        if (key != kBackspace && key != kCarriageReturn && text.size() < max_length) {
            text.append(typed);
            DoorWrite(std::string_view(&typed, 1));
        }
        if (text.size() > kLongestKeptLine) text.erase_front();
        if (key == kBackspace && !text.empty()) {
            text.pop_back();
            DoorWrite("\b \b");
        }
    }
}

// The answer is rewritten in the answer colour on the normal background and
// the rest of the field blanked. Neither loop writes more than the field is
// wide, so a field that runs past the right edge cannot keep them going.
void CloseInputField(const Text255& text, std::uint16_t max_length, int field_column,
                     std::uint8_t saved_background) {
    DoorSetForeground(Door.InputTextForeground);
    DoorSetShownBackground(saved_background);
    for (std::uint32_t written = 0; crt::WhereX() > field_column && written <= max_length; ++written) {
        DoorWrite("\b");
    }
    DoorWrite(text);
    for (std::uint32_t written = 0; crt::WhereX() < field_column + max_length && written <= max_length;
         ++written) {
        DoorWrite(" ");
    }
}

}  // namespace

// A byte taken is something happening: the next key test looks again at
// once instead of idling, so bytes that make no key (a NUL) waiting one
// behind another cost a pass each, not a sleep.
bool ReceiveFromCaller(std::uint8_t& byte) {
    if (!CommCharWaiting()) return false;
    byte = CommReceiveChar();
    machine::NoteActivity();
    return true;
}

// The keyboard's test looks at the host when nothing was waiting, and takes
// in what the caller sent meanwhile: the line is asked again after it, so a
// byte that came in the last moments of the pause after an ESC still counts.
bool DoorKeyPressed() {
    const bool caller_line = !Door.LocalMode;
    if (caller_line && CommCharWaiting()) return true;
    if (crt::KeyPressed()) return true;
    return caller_line && CommCharWaiting();
}

// A pushed-back Ctrl-A is dropped like any other, so no call ever gives 1.
std::uint8_t DoorGetKey() {
    std::uint8_t key = kNoKey;
    while (key == kNoKey || key == kDroppedKey) key = TryGetKey();
    return key;
}

std::uint8_t DoorGetKeyFiltered() {
    const std::uint8_t key = DoorGetKey();
    return IsFilteredOut(key) ? kShownInstead : key;
}

Text255 TakeTypeAhead() {
    const std::string_view waiting = Door.TypeAheadText.view();
    const std::size_t separator = waiting.find(kAnswerSeparator);
    if (separator == std::string_view::npos) {
        Text255 answer(waiting);
        Door.TypeAheadText.clear();
        return answer;
    }
    Text255 answer(waiting.substr(0, separator));
    Door.TypeAheadText = Text255(waiting.substr(separator + 1));
    return answer;
}

void DoorReadLine(Text255& text, std::uint16_t max_length, bool coloured_field) {
    const std::uint8_t saved_foreground = Door.CurrentForeground;
    const std::uint8_t saved_background = Door.CurrentBackground;
    if (AnswerFromTypeAhead(text, max_length, saved_foreground)) return;
    const bool field_drawn = coloured_field && Door.GraphicsEnabled;
    const int field_column = field_drawn ? DrawInputField(max_length) : 0;
    EditLine(text, max_length);
    if (field_drawn) {
        CloseInputField(text, max_length, field_column, saved_background);
        DoorSetShownForeground(saved_foreground);
    }
    DoorWriteLine("");
    if (text.view().find(kAnswerSeparator) == std::string_view::npos) return;
    Door.TypeAheadText = text;
    text = TakeTypeAhead();
    CutTo(text, max_length);
}
