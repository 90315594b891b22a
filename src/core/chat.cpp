// Chat between sysop and caller: every key of both sides is echoed to both,
// in the typist's colour, with word wrap before the right edge. With
// ChatRestoresScreen the screen before chat is redrawn on both sides after it.
#include "core/key_watcher.h"

#include "core/input.h"
#include "core/output.h"
#include "core/screen_capture.h"
#include "kit/door_state.h"
#include "kit/short_text.h"
#include "platform/rtl/crt.h"

namespace {

constexpr std::uint8_t kBannerColour = 12;  // light red
constexpr std::uint8_t kSysopColour = 9;    // light blue
constexpr std::uint8_t kCallerColour = 14;  // yellow
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBlank = 32;
constexpr int kWrapAfterColumn = 75;
// The rows chat saves: the whole door window of the 25-row screen.
constexpr std::int16_t kSavedRows = 24;
constexpr std::int16_t kSavedColumns = 80;

struct ChatLine {
    bool last_from_caller = false;
    int wrap_column = 0;  // column just after the last blank on this line; 0: none yet
    Text255 word;         // typed since the last blank or line end
};

void ShowTypist(ChatLine& line) {
    if (Door.LastKeyFromCaller == line.last_from_caller) return;
    DoorSetForeground(Door.LastKeyFromCaller ? kCallerColour : kSysopColour);
    line.last_from_caller = Door.LastKeyFromCaller;
}

void EchoKey(ChatLine& line, std::uint8_t key) {
    DoorWrite(std::string_view(reinterpret_cast<const char*>(&key), 1));
    if (key == kBackspace) {
        DoorWrite(" \b");
        line.word.pop_back();
    }
    if (key == kCarriageReturn) {
        DoorWrite("\n");
        line.wrap_column = 0;
        line.word.clear();
    }
    if (key != kBlank && key != kBackspace && key != kCarriageReturn) line.word += static_cast<char>(key);
    if (key == kBlank) {
        line.wrap_column = crt::WhereX();
        line.word.clear();
    }
}

// Past the wrap column the line breaks: a word begun after a blank is
// erased and moved whole to the next line; a line without a blank just goes
// on on the next one. The new line has no blank yet, so a word that runs
// past its end too breaks there instead of being moved again.
void WrapLine(ChatLine& line) {
    if (crt::WhereX() <= kWrapAfterColumn) return;
    if (line.wrap_column == 0) {
        DoorWriteLine("");
        return;
    }
    while (crt::WhereX() > line.wrap_column) DoorWrite("\b \b");
    DoorWriteLine("");
    DoorWrite(line.word);
    line.wrap_column = 0;
}

void Converse() {
    DoorSetForeground(kBannerColour);
    DoorWriteLine("Chat mode enabled. ESC exits.");
    DoorSetForeground(kSysopColour);
    ChatLine line;
    std::uint8_t key = 0;
    while (key != kEscape) {
        key = DoorGetKey();
        ShowTypist(line);
        EchoKey(line, key);
        WrapLine(line);
    }
    DoorSetForeground(Door.DefaultForeground);
}

}  // namespace

// Chat starts on the default background: the sysop may call it while an
// input field's colour is in force.
void ChatMode() {
    DoorSetBackground(Door.DefaultBackground);
    DoorWriteLine("");
    if (!Door.ChatRestoresScreen) {
        Converse();
        return;
    }
    const int saved_column = crt::WhereX();
    const int saved_row = crt::WhereY();
    ScreenImage image{};
    CaptureScreen(1, 1, kSavedColumns, kSavedRows, image);
    crt::ClrScr();
    Converse();
    crt::ClrScr();
    ReplayScreen(1, 1, kSavedColumns, kSavedRows, image);
    DoorGotoXY(static_cast<std::uint16_t>(saved_column), static_cast<std::uint16_t>(saved_row));
}
