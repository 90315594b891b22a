// Capture of a rectangle of the local text screen (character and attribute
// of each cell) and its replay through the door's output, so that both the
// caller and the local console get the picture back. Colours are sent only
// where they change from one written cell to the next.
#include "core/screen_capture.h"

#include <string_view>

#include "core/output.h"
#include "kit/short_text.h"
#include "platform/pc/bios.h"
#include "video/video.h"

namespace {

constexpr int kBytesPerRow = 160;
constexpr int kReplayRows = 24;
constexpr int kReplayColumns = 80;
constexpr std::uint8_t kFirstBrightColour = 8;
constexpr std::uint8_t kBlack = 0;

int CellOffset(int column, int row) { return (row - 1) * kBytesPerRow + (column - 1) * 2; }

// Colours of one attribute byte. The blink bit is dropped: the door's colour
// operations take foregrounds 0-15 only, and the door itself never sets it.
struct CellColours {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
};
CellColours SplitAttribute(std::uint8_t attribute) {
    return CellColours{static_cast<std::uint8_t>(attribute & 0x0F),
                       static_cast<std::uint8_t>((attribute >> 4) & 0x07)};
}

// What the caller's terminal was last told; nothing at the start, so the
// first cell written always sends both colours in one sequence. The cells
// hold the colours as shown, already remapped: they are sent as they are.
struct ColoursSent {
    int foreground = -1;
    int background = -1;
};

bool ColoursChange(const ColoursSent& sent, CellColours wanted) {
    return sent.foreground != wanted.foreground || sent.background != wanted.background;
}

void SendChangedColours(ColoursSent& sent, CellColours wanted) {
    if (sent.foreground != wanted.foreground) {
        if (sent.background != wanted.background) {
            DoorSetColours(wanted.foreground, wanted.background);
            sent.background = wanted.background;
        } else {
            DoorSetShownForeground(wanted.foreground);
            // A dark foreground goes out with the reset code, which also
            // drops the caller's background to black: it must go again.
            if (wanted.foreground < kFirstBrightColour && wanted.background != kBlack) sent.background = -1;
        }
        sent.foreground = wanted.foreground;
    }
    if (sent.background != wanted.background) {
        DoorSetShownBackground(wanted.background);
        sent.background = wanted.background;
    }
}

// The cells written between two colour changes or cursor moves, sent as one
// text: the same bytes on both sides as one write a cell, at the cost of one.
class CellRun {
public:
    void Add(char character) {
        if (text_.size() == Text255::capacity) Send();
        text_.append(character);
    }
    void Send() {
        if (text_.empty()) return;
        DoorWrite(text_.view());
        text_.clear();
    }

private:
    Text255 text_;
};

}  // namespace

// The memory the adapter displays, whatever COLOR or MONO says of the
// colours: the other adapter kind's segment holds no screen to redraw.
void CaptureScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, ScreenImage& image) {
    image.fill(0);
    const std::uint8_t* screen = bios::VideoMemory(VideoSegment());
    for (int row = y1; row <= y2; ++row) {
        for (int column = x1; column <= x2; ++column) {
            const int offset = CellOffset(column, row);
            image[offset] = screen[offset];
            image[offset + 1] = screen[offset + 1];
        }
    }
}

// Empty cells (character 0) are skipped without moving the cursor, so each
// row end puts the cursor back at the rectangle's left edge. The last cell of
// row 24 is never written: on the caller's terminal it would scroll the
// screen.
void ReplayScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, const ScreenImage& image) {
    DoorGotoXY(static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1));
    ColoursSent sent;
    CellRun run;
    for (int row = 1; row <= kReplayRows; ++row) {
        for (int column = 1; column <= kReplayColumns; ++column) {
            const int offset = CellOffset(column, row);
            const char character = static_cast<char>(image[offset]);
            if (character != 0) {
                const CellColours wanted = SplitAttribute(image[offset + 1]);
                if (ColoursChange(sent, wanted)) {
                    run.Send();
                    SendChangedColours(sent, wanted);
                }
                if (column == kReplayColumns && row == kReplayRows) break;
                run.Add(character);
            }
            if (column == x2 && row >= y1 && row < y2) {
                run.Send();
                DoorGotoXY(static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(row + 1));
            }
        }
    }
    run.Send();
}
