// The preview step of the lookup loop. Everything goes through the door's
// output and input operations, so the sysop's console mirrors the caller's
// screen and the key wait keeps the carrier watch, the time limit and the
// sysop's keys alive. Colour codes are sent only where the next cell needs
// another colour, and of two looks of a cell that are the same to the eye
// (a space on a colour, a full block in it; an upper half block and the
// lower one with the colours swapped) the one that needs fewer codes is
// drawn.
#include "door/picture_preview.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/door_log_events.h"
#include "core/input.h"
#include "core/key_watcher.h"
#include "core/output.h"
#include "core/screen_capture.h"
#include "kit/door_state.h"
#include "platform/host/preview_library.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/picture_file.h"

namespace {

constexpr std::uint16_t kNoticeColumn = 10;
constexpr std::uint16_t kNoticeRow = 22;
constexpr std::uint16_t kKeyPromptColumn = 34;
constexpr std::uint16_t kKeyPromptRow = 24;  // the door's last row, below the picture
constexpr std::int16_t kSavedColumns = 80;
constexpr std::int16_t kSavedRows = 24;

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kFirstBrightColour = 8;

namespace cp437 {
constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kLeftHalf = 0xDD;
constexpr std::uint8_t kRightHalf = 0xDE;
}  // namespace cp437

// ---- Row 22 -------------------------------------------------------------------------

constexpr std::string_view kAskText = "Show a preview of this picture?";
constexpr std::string_view kAskPrompt = "  (Y/N) ";
constexpr std::string_view kNoPreviewText = "No preview: ";
constexpr std::string_view kPressAnyKey = "  Press any key ";

struct Reason {
    preview::Outcome outcome;
    std::string_view text;
};
constexpr std::array<Reason, 15> kReasons{{
    {preview::Outcome::LibraryMissing, "the picture library is not installed"},
    {preview::Outcome::Unreadable, "the file can't be read"},
    {preview::Outcome::NotAGif, "not a GIF file"},
    {preview::Outcome::NoSize, "the picture has no size"},
    {preview::Outcome::TooLarge, "the picture has over 16 million pixels"},
    {preview::Outcome::FrameOutside, "its image lies outside the picture"},
    {preview::Outcome::NoImage, "the file holds no image"},
    {preview::Outcome::NoColours, "the picture has no colour table"},
    {preview::Outcome::Damaged, "the picture's data is damaged"},
    {preview::Outcome::Truncated, "the file ends inside the picture"},
    {preview::Outcome::ChangedWhileRead, "the file changed while it was read"},
    {preview::Outcome::OutOfMemory, "not enough memory"},
    {preview::Outcome::TooMuchBeforeImage, "the file has over 4 MB before its image"},
    {preview::Outcome::TookTooLong, "the picture takes over 5 seconds to decode"},
    {preview::Outcome::Interrupted, "the preview was interrupted"},
}};

static_assert(preview::kMostBytesBeforeImage == 4u << 20 && preview::kLongestDecode_ms == 5000,
              "the notices name the bounds");

// Row 22 from column 10 holds 71 characters; a longer notice would wrap.
constexpr bool NoticesFitTheRow() {
    for (const Reason& reason : kReasons) {
        if (kNoPreviewText.size() + reason.text.size() + 1 + kPressAnyKey.size() > 71) return false;
    }
    return true;
}
static_assert(NoticesFitTheRow(), "a no-preview notice must fit row 22");

std::string_view ReasonText(preview::Outcome outcome) {
    for (const Reason& reason : kReasons) {
        if (reason.outcome == outcome) return reason.text;
    }
    return "the picture can't be shown";
}

// As the error rows have it: a yellow message, a white prompt, one key, and
// the row blanked again.
std::uint8_t AskOnNoticeRow(std::string_view message, std::string_view prompt) {
    DoorGotoXY(kNoticeColumn, kNoticeRow);
    DoorSetForeground(kYellow);
    DoorWrite(message);
    DoorSetForeground(kWhite);
    DoorWrite(prompt);
    const std::uint8_t key = DoorGetKey();
    DoorGotoXY(kNoticeColumn, kNoticeRow);
    DoorWrite(std::string(message.size() + prompt.size(), ' '));
    return key;
}

// ---- The picture ----------------------------------------------------------------------

constexpr int kUnseen = -1;  // a colour the cell does not show (or the pen does not know)

// A cell as it is drawn: its glyph and the colours it shows.
struct Look {
    std::uint8_t glyph = cp437::kSpace;
    int foreground = kUnseen;
    int background = kUnseen;
};

Look LookOf(const preview::Cell& cell) {
    Look look{cell.glyph, cell.attribute & 0x0F, (cell.attribute >> 4) & 0x07};
    if (look.glyph == cp437::kSpace) look.foreground = kUnseen;
    if (look.glyph == cp437::kFullBlock) look.background = kUnseen;
    return look;
}

bool IsBlack(const Look& look) {
    return (look.foreground == kBlack || look.foreground == kUnseen) &&
           (look.background == kBlack || look.background == kUnseen);
}

// The same picture with the colours the other way round, where the glyph
// set has the inverse glyph and the new background is one of the eight a
// background may be.
std::optional<Look> Swapped(const Look& look) {
    std::uint8_t inverse = 0;
    switch (look.glyph) {
        case cp437::kSpace: inverse = cp437::kFullBlock; break;
        case cp437::kFullBlock: inverse = cp437::kSpace; break;
        case cp437::kUpperHalf: inverse = cp437::kLowerHalf; break;
        case cp437::kLowerHalf: inverse = cp437::kUpperHalf; break;
        case cp437::kLeftHalf: inverse = cp437::kRightHalf; break;
        case cp437::kRightHalf: inverse = cp437::kLeftHalf; break;
        default: return std::nullopt;
    }
    if (look.foreground >= kFirstBrightColour) return std::nullopt;
    return Look{inverse, look.background, look.foreground};
}

// What both screens have now. A dark foreground reaches the caller with the
// reset code, which also drops the caller's background to black while the
// console keeps its own: the background is then unknown until set again.
struct Pen {
    int foreground = kUnseen;
    int background = kUnseen;
};

constexpr int kForegroundCodeBytes = 7;  // ESC [ 1 ; 3 3 m
constexpr int kBackgroundCodeBytes = 5;  // ESC [ 4 4 m

bool ResetsBackground(int foreground, const Pen& pen) {
    return foreground < kFirstBrightColour && pen.background != kBlack;
}

int CodeBytesFor(const Look& look, const Pen& pen) {
    int bytes = 0;
    bool background_lost = false;
    if (look.foreground != kUnseen && look.foreground != pen.foreground) {
        bytes += kForegroundCodeBytes;
        background_lost = ResetsBackground(look.foreground, pen);
    }
    if (look.background != kUnseen ? look.background != pen.background || background_lost
                                    : background_lost || pen.background == kUnseen) {
        bytes += kBackgroundCodeBytes;
    }
    return bytes;
}

Look CheaperLook(const Look& look, const Pen& pen) {
    const std::optional<Look> swapped = Swapped(look);
    if (swapped && CodeBytesFor(*swapped, pen) < CodeBytesFor(look, pen)) return *swapped;
    return look;
}

void SetPenFor(const Look& look, Pen& pen) {
    if (look.foreground != kUnseen && look.foreground != pen.foreground) {
        DoorSetForeground(static_cast<std::uint8_t>(look.foreground));
        if (Door.CurrentForeground < kFirstBrightColour && Door.CurrentBackground != kBlack) pen.background = kUnseen;
        pen.foreground = look.foreground;
    }
    // A full block hides the background, but both screens must still agree on it.
    int background = look.background;
    if (background == kUnseen) background = pen.background == kUnseen ? kBlack : pen.background;
    if (background != pen.background) {
        DoorSetBackground(static_cast<std::uint8_t>(background));
        pen.background = background;
    }
}

// Text collects until a colour change or a jump needs the line.
class RowWriter {
public:
    void Add(char character) { text_ += character; }
    void Flush() {
        if (text_.empty()) return;
        DoorWrite(text_);
        text_.clear();
    }

private:
    std::string text_;
};

// A gap of black cells longer than a cursor jump costs is jumped over.
constexpr int kLongestDrawnGap = 8;

bool CellIsBlank(const preview::Cell& cell, bool in_colour) {
    return in_colour ? IsBlack(LookOf(cell)) : cell.plain == ' ';
}

void DrawCell(const preview::Cell& cell, bool in_colour, Pen& pen, RowWriter& writer) {
    if (!in_colour) {
        writer.Add(cell.plain);
        return;
    }
    const Look look = CheaperLook(LookOf(cell), pen);
    if (CodeBytesFor(look, pen) > 0) {
        writer.Flush();
        SetPenFor(look, pen);
    }
    writer.Add(static_cast<char>(look.glyph));
}

void DrawRow(const preview::Picture& picture, int row, bool in_colour, Pen& pen) {
    const auto& cells = picture.cells[static_cast<std::size_t>(row)];
    const int end = picture.left + picture.columns;
    RowWriter writer;
    bool cursor_placed = false;
    for (int column = picture.left; column < end;) {
        int gap_end = column;
        while (gap_end < end && CellIsBlank(cells[static_cast<std::size_t>(gap_end)], in_colour)) ++gap_end;
        // The screen was cleared to black: leading, trailing and long gaps need nothing.
        if (gap_end > column && (!cursor_placed || gap_end == end || gap_end - column > kLongestDrawnGap)) {
            writer.Flush();
            cursor_placed = false;
            column = gap_end;
            continue;
        }
        if (!cursor_placed) {
            DoorGotoXY(static_cast<std::uint16_t>(column + 1), static_cast<std::uint16_t>(row + 1));
            cursor_placed = true;
        }
        DrawCell(cells[static_cast<std::size_t>(column)], in_colour, pen, writer);
        ++column;
    }
    writer.Flush();
}

// Without colour (a caller below graphics level 3) the colour operations do
// nothing on either side, and the plain characters stand in for the blocks.
void DrawPicture(const preview::Picture& picture) {
    DoorSetBackground(kBlack);
    DoorClearScreen();
    const bool in_colour = Door.GraphicsEnabled;
    Pen pen{kUnseen, kBlack};
    for (int row = picture.top; row < picture.top + picture.rows; ++row) DrawRow(picture, row, in_colour, pen);
    DoorGotoXY(kKeyPromptColumn, kKeyPromptRow);
    DoorSetForeground(kWhite);
    DoorSetBackground(kBlack);
    DoorWrite("Press any key ");
}

// The lookup screen as it stood comes back on both sides, with the cursor
// and the colours the loop goes on with.
void ShowPicture(const preview::Picture& picture, std::string_view name) {
    const int column = crt::WhereX();
    const int row = crt::WhereY();
    const std::uint8_t foreground = Door.CurrentForeground;
    const std::uint8_t background = Door.CurrentBackground;
    ScreenImage lookup_screen{};
    CaptureScreen(1, 1, kSavedColumns, kSavedRows, lookup_screen);
    DrawPicture(picture);
    LogPicturePreview(name, PreviewEvent::Drawn);
    DoorGetKey();
    ReplayScreen(1, 1, kSavedColumns, kSavedRows, lookup_screen);
    DoorGotoXY(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
    DoorSetColours(foreground, background);
}

bool CallerWantsPreview() {
    const std::uint8_t key = AskOnNoticeRow(kAskText, kAskPrompt);
    return key == 'Y' || key == 'y';
}

}  // namespace

void OfferPicturePreview(std::string_view file, std::string_view name) {
    if (Door.Preview == PreviewMode::Off) return;
    preview::Picture picture;
    const preview::Outcome outcome = picture_file::RenderPictureFile(file, picture);
    // Stopped for a hang-up: the door ends here, as at a key wait.
    if (outcome == preview::Outcome::Interrupted) WatchCarrier();
    if (outcome != preview::Outcome::Drawn) {
        const std::string_view reason = ReasonText(outcome);
        LogPicturePreview(name, PreviewEvent::NotDrawn, reason);
        AskOnNoticeRow(std::string(kNoPreviewText) + std::string(reason) + ".", kPressAnyKey);
        return;
    }
    if (Door.Preview == PreviewMode::Ask && !CallerWantsPreview()) {
        LogPicturePreview(name, PreviewEvent::Declined);
        return;
    }
    ShowPicture(picture, name);
}
