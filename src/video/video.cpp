// The local console unit: the kind of video adapter (asked of the video BIOS
// and the equipment list every time, never cached), the text cursor's shape
// for the adapter's character cell, and one save slot for the text screen.
#include "video/video.h"

#include <cstring>

#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"

namespace {

constexpr std::uint8_t kVideoBios = 0x10;
constexpr std::uint8_t kEquipmentList = 0x11;
constexpr std::uint16_t kEgaInformationRequest = 0x1200;
constexpr std::uint16_t kEgaInformationSelector = 0x0010;
constexpr std::uint16_t kFontInformationRequest = 0x1130;
constexpr std::uint16_t kSetCursorShape = 0x0100;
constexpr std::uint8_t kInvisibleCursorLine = 0x20;
constexpr std::uint16_t kMonochromeSegment = 0xB000;
constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::uint8_t kInitialVideoMono80 = 3;

// One 80 x 25 text screen, character and attribute per cell.
constexpr std::size_t kScreenSaveBytes = 4000;

enum AdapterKind : std::uint8_t {
    Monochrome = 0,
    ColourGraphics = 1,
    EgaOnMonochrome = 2,
    EgaOnColour = 3,
};

std::uint8_t* ScreenSaveBuffer = nullptr;
int SavedCursorColumn = 1;
int SavedCursorRow = 1;

// The EGA request for configuration information; BH answers mono (1) or
// colour (0), BL the memory size. A BIOS without EGA leaves BX untouched.
machine::Registers AskEgaInformation() {
    machine::Registers registers;
    registers.ax = kEgaInformationRequest;
    registers.bx = kEgaInformationSelector;
    machine::Intr(kVideoBios, registers);
    return registers;
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
    machine::Registers registers;
    registers.ax = kSetCursorShape;
    registers.set_ch(start_line);
    registers.set_cl(end_line);
    machine::Intr(kVideoBios, registers);
}

// A unit test that skips the program's unit start still gets a slot.
std::uint8_t* SaveBuffer() {
    if (ScreenSaveBuffer == nullptr) InitialiseVideoUnit();
    return ScreenSaveBuffer;
}

}  // namespace

bool HasEgaBios() { return AskEgaInformation().bx != kEgaInformationSelector; }

std::uint8_t VideoAdapterKind() {
    if (HasEgaBios()) return AskEgaInformation().bh() != 0 ? EgaOnMonochrome : EgaOnColour;
    machine::Registers registers;
    machine::Intr(kEquipmentList, registers);
    const std::uint8_t initial_video = (registers.al() >> 4) & 0x03;
    return initial_video == kInitialVideoMono80 ? Monochrome : ColourGraphics;
}

std::uint16_t CharacterHeight() {
    switch (VideoAdapterKind()) {
    case ColourGraphics: return 8;
    case Monochrome: return 14;
    default: break;
    }
    machine::Registers registers;
    registers.ax = kFontInformationRequest;
    registers.set_bh(0);
    machine::Intr(kVideoBios, registers);
    return registers.cx;
}

std::uint16_t VideoSegment() {
    const std::uint8_t kind = VideoAdapterKind();
    return (kind == Monochrome || kind == EgaOnMonochrome) ? kMonochromeSegment : kColourSegment;
}

void HideCursor() { SetCursorShape(kInvisibleCursorLine, 0); }

// An underline on the cell's last two scan lines; the shape found before
// HideCursor is not remembered.
void ShowCursor() {
    const std::uint16_t height = CharacterHeight();
    SetCursorShape(static_cast<std::uint8_t>(height - 2), static_cast<std::uint8_t>(height - 1));
}

void SaveScreen() {
    std::memcpy(SaveBuffer(), bios::VideoMemory(VideoSegment()), kScreenSaveBytes);
    SavedCursorColumn = crt::WhereX();
    SavedCursorRow = crt::WhereY();
}

// Colours, window and cursor shape stay as they are now.
void RestoreScreen() {
    std::memcpy(bios::VideoMemory(VideoSegment()), SaveBuffer(), kScreenSaveBytes);
    bios::MarkScreenChanged();
    crt::GotoXY(SavedCursorColumn, SavedCursorRow);
}

void InitialiseVideoUnit() {
    ScreenSaveBuffer = static_cast<std::uint8_t*>(runtime::GetMem(kScreenSaveBytes));
}
