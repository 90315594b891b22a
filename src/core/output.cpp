// Door output: every text goes to the caller unchanged (unless the door runs
// locally) and to the local console as its local copy (bells dropped when
// Quiet, digits hidden by the filter). Cursor moves and colours reach the
// caller as ANSI sequences and the local console as direct changes. The
// local copy goes through the console's copy entry: a headless console logs
// only what it alone was told, not every screen the caller saw.
#include "core/output.h"

#include <array>

#include "comm/front_end.h"
#include "core/input.h"
#include "kit/door_state.h"
#include "kit/short_text.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"

namespace {

constexpr char kBell = 7;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint16_t kLinesPerPage = 24;
constexpr std::uint8_t kBoldCodeOffset = 100;

// PC colour to ANSI code; above 100 means bold plus the code less 100.
constexpr std::array<std::uint8_t, 16> kForegroundCodes{30,  34,  32,  36,  31,  35,  33,  37,
                                                        130, 134, 132, 136, 131, 135, 133, 137};
constexpr std::array<std::uint8_t, 8> kBackgroundCodes{40, 44, 42, 46, 41, 45, 43, 47};

// A colour number past the tables keeps only the bits a PC attribute has for
// it (four for the foreground, three for the background): 16 is black again,
// and a blink bit is dropped, as no ANSI code here stands for it.
constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x07;

CallerByteObserver Observer = nullptr;

Text255 LocalCopy(std::string_view text) {
    const bool hide_digits = Door.FilterOn && Door.FilterAllowed;
    Text255 copy;
    for (char c : text) {
        if (Door.Quiet && c == kBell) continue;
        if (hide_digits && c >= '0' && c <= '9') c = '*';
        copy.append(c);
    }
    return copy;
}

bool LocalCopyChanges(std::string_view text) {
    const bool hide_digits = Door.FilterOn && Door.FilterAllowed;
    if (!Door.Quiet && !hide_digits) return false;
    for (const char c : text) {
        if ((Door.Quiet && c == kBell) || (hide_digits && c >= '0' && c <= '9')) return true;
    }
    return false;
}

// Most of the time nothing is hidden from the console: the text itself is
// its local copy, cut as the copy would be (counted text holds at most its
// capacity). Only otherwise is the copy made, into copy.
std::string_view LocalCopyOf(std::string_view text, Text255& copy) {
    if (!LocalCopyChanges(text)) return text.substr(0, Text255::capacity);
    copy = LocalCopy(text);
    return copy;
}

// ESC "[0;" code "m" for a dark colour, ESC "[1;" code "m" for a bright one.
Text255 ForegroundSequence(std::uint8_t colour) {
    const std::uint8_t code = kForegroundCodes[colour & kForegroundBits];
    if (code > kBoldCodeOffset) return Text255("\x1b[1;") + IntToText(code - kBoldCodeOffset);
    return Text255("\x1b[0;") + IntToText(code);
}

void SendUnlessLocal(std::string_view bytes) {
    if (!Door.LocalMode) SendTextToCaller(bytes);
}

// The key is waited for and thrown away. The caller's terminal gets only the
// backspaces, so the next text written overwrites the word there.
void MorePause() {
    DoorWrite("<More>");
    DoorGetKey();
    DoorWrite("\b\b\b\b\b\b");
    crt::WriteCopy("      \b\b\b\b\b\b");
}

}  // namespace

void SetCallerByteObserver(CallerByteObserver observer) { Observer = observer; }

void SendCharToCaller(std::uint8_t byte) {
    if (Observer != nullptr) Observer(byte);
    CommSendChar(byte);
}

// One block to the line: the FOSSIL takes a whole write in one call.
void SendTextToCaller(std::string_view text) {
    if (Observer != nullptr) {
        for (char c : text) Observer(static_cast<std::uint8_t>(c));
    }
    CommSendBlock(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void DoorWrite(std::string_view text) {
    SendUnlessLocal(text);
    Text255 copy;
    crt::WriteCopy(LocalCopyOf(text, copy));
}

// The line end is part of one counted text: of a 254-byte text only the CR
// fits, of a 255-byte text neither. The local console always ends the line.
void DoorWriteLine(std::string_view text) {
    SendUnlessLocal(Text255(text) + "\r\n");
    Text255 copy;
    crt::WriteLnCopy(LocalCopyOf(text, copy));
    ++Door.LineCounter;
    if (Door.LineCounter < kLinesPerPage) return;
    Door.LineCounter = 1;
    if (Door.MorePauseEnabled) MorePause();
}

// The form feed goes out whatever the caller's graphics level.
void DoorClearScreen() {
    if (!Door.LocalMode) SendCharToCaller(kFormFeed);
    crt::ClrScr();
    Door.LineCounter = 1;
}

void DoorGotoXY(std::uint16_t column, std::uint16_t row) {
    crt::GotoXY(column, row);
    SendUnlessLocal(Text255("\x1b[") + IntToText(row) + ";" + IntToText(column) + "f");
}

void DoorSetForeground(std::uint8_t colour) {
    DoorSetShownForeground(Door.ColourRemap.Foreground[colour & kForegroundBits]);
}

void DoorSetBackground(std::uint8_t colour) {
    DoorSetShownBackground(Door.ColourRemap.Background[colour & kBackgroundBits]);
}

void DoorSetShownForeground(std::uint8_t colour) {
    if (!Door.GraphicsEnabled) return;
    colour &= kForegroundBits;
    SetLocalForeground(colour);
    Door.CurrentForeground = colour;
    SendUnlessLocal(ForegroundSequence(colour) + "m");
}

void DoorSetShownBackground(std::uint8_t colour) {
    if (!Door.GraphicsEnabled) return;
    colour &= kBackgroundBits;
    SetLocalBackground(colour);
    Door.CurrentBackground = colour;
    SendUnlessLocal(Text255("\x1b[") + IntToText(kBackgroundCodes[colour]) + "m");
}

// Both colours in one sequence, as given: no remapping here.
void DoorSetColours(std::uint8_t foreground, std::uint8_t background) {
    if (!Door.GraphicsEnabled) return;
    foreground &= kForegroundBits;
    background &= kBackgroundBits;
    SetLocalForeground(foreground);
    Door.CurrentForeground = foreground;
    SetLocalBackground(background);
    Door.CurrentBackground = background;
    SendUnlessLocal(ForegroundSequence(foreground) + ";" + IntToText(kBackgroundCodes[background]) + "m");
}

// With MONO the local console keeps its colours, but the request is still
// remembered so the status line can put it back.
void SetLocalForeground(std::uint16_t colour) {
    if (Door.ColourDisplay) crt::TextColor(static_cast<std::uint8_t>(colour));
    Door.LocalForeground = colour;
}

void SetLocalBackground(std::uint16_t colour) {
    if (Door.ColourDisplay) crt::TextBackground(static_cast<std::uint8_t>(colour));
    Door.LocalBackground = colour;
}
