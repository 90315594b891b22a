// DoorState: the one record of door facts and settings that every door
// subsystem reads and writes. The values below are those a freshly loaded
// program holds; start-up and the configuration reader then set their own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/bbs_kind.h"
#include "kit/comm_mode.h"
#include "kit/preview_mode.h"
#include "kit/short_text.h"

struct ClockReading {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Hundredths = 0;
};

struct ColourRemapTable {
    std::array<std::uint8_t, 16> Foreground{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::array<std::uint8_t, 8> Background{0, 1, 2, 3, 4, 5, 6, 7};
};

using ExitProcedureRef = void (*)();

// A line the drop file hands the door (DOOR32.SYS's socket handle): a
// descriptor the board leaves open for the door.
enum class HandedOverKind : std::uint8_t { None, TelnetSocket };
struct HandedOverLine {
    HandedOverKind Kind = HandedOverKind::None;
    std::int32_t Handle = -1;
    std::string_view NamedBy;  // where the drop file names it, for the sysop
};

struct DoorState {
    // Caller and BBS facts.
    ShortText<30> CallerFirstName;
    ShortText<30> CallerLastName;
    ShortText<30> SysopFirstName{"TARVO"};
    ShortText<30> SysopLastName{"KELMI"};
    ShortText<70> BbsName{"The Not-Yet-Named bbs"};
    BbsKind BbsType = BbsKind::NoDropFile;
    std::uint8_t NodeNumber = 0;
    std::int16_t GraphicsLevel = 0;
    bool GraphicsEnabled = false;
    std::uint16_t AccessLevel = 0;
    bool LocalMode = false;

    // Time.
    std::int16_t TimeLimit = 0;
    std::int16_t TimeCredit = 0;
    std::uint16_t MaxTime = 999;
    ClockReading StartTime;

    // Serial line.
    std::uint8_t ComPort = 1;
    std::uint16_t BaudRate = 0;
    CommMode SerialAccess = CommMode::Fossil;
    bool PortOpened = false;
    HandedOverLine HandedOver;

    // Screen, colours and output.
    std::uint8_t ScreenRows = 25;
    std::uint16_t SavedTextMode = 3;
    bool Use43Lines = false;
    bool ColourDisplay = true;
    bool Quiet = false;
    bool FilterAllowed = false;
    bool FilterOn = false;
    bool FilterMarkShown = false;
    ColourRemapTable ColourRemap;
    std::uint8_t DefaultForeground = 7;
    std::uint8_t DefaultBackground = 0;
    std::uint8_t StatusForeground = 0;
    std::uint8_t StatusBackground = 7;
    bool StatusLineEnabled = true;
    ShortText<60> StatusTitle{"Hatch Pilot"};
    bool StatusNeedsFullRedraw = true;
    std::uint8_t CurrentForeground = 7;
    std::uint8_t CurrentBackground = 0;
    std::uint16_t LocalForeground = 7;
    std::uint16_t LocalBackground = 0;
    std::uint8_t InputFieldForeground = 0;
    std::uint8_t InputFieldBackground = 7;
    std::uint8_t InputTextForeground = 15;
    std::uint16_t LineCounter = 1;
    bool MorePauseEnabled = true;
    bool DorinfoColor1 = false;

    // Input, sysop features and voice.
    std::uint8_t PushedBackKey = 0;
    ShortText<255> TypeAheadText;
    bool LastKeyFromCaller = false;
    bool ChatRestoresScreen = false;
    std::array<ShortText<80>, 14> SysopHelpLines{};
    // Pictures: the preview after each result row, and GIF89a files taken
    // as well as GIF87a ones.
    PreviewMode Preview = PreviewMode::Off;
    bool Gif89aAccepted = false;
    bool SoundBlaster = false;
    std::uint16_t SbInterrupt = 7;
    std::uint16_t SbAddress = 220;
    ExitProcedureRef SavedExitProcedure = nullptr;
};

// The program-wide instance.
extern DoorState Door;

// Puts every field back to its load-time value (tests start from here).
void ResetDoorState();
