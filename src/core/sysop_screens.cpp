// The sysop's help and system information screens: drawn on the local
// console only over a saved screen, while the caller is told the sysop is
// busy; a local key puts the screen back.
#include <array>
#include <string_view>

#include "core/key_watcher.h"
#include "core/output.h"
#include "core/status_line.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "video/video.h"

namespace {

constexpr int kHelpPromptRow = 20;

void TellCallerSysopIsBusy() {
    DoorWriteLine("");
    DoorWriteLine("Sysop using system, please stand-by....");
}

// An extended key is one key: its scan code is taken too, so that it does
// not reach the door as a typed character after the screen is gone.
void WaitForLocalKey() {
    while (!crt::KeyPressed()) {
    }
    if (crt::ReadKey() == 0 && crt::KeyPressed()) crt::ReadKey();
}

void ShowOnCleanScreen() {
    SaveScreen();
    crt::ClrScr();
}

const std::array<std::string_view, 6> kHelpHeading{
    "                     - - - Hatch Pilot Help - - -",
    "",
    "             ALT-I  System info        ALT-C  Forced chat mode ",
    "             UP-ARR Time limit + 2     DN-ARR Time limit - 2   ",
    "             ALT-D  Drop to DOS        ALT-H  Help             ",
    "                        ALT-F  Toggle Filter                              ",
};

void WriteInfoLine(std::string_view label, std::string_view value) {
    crt::Write(label);
    crt::WriteLn(value);
}

}  // namespace

void ShowSysopHelp() {
    TellCallerSysopIsBusy();
    ShowOnCleanScreen();
    for (std::string_view line : kHelpHeading) crt::WriteLn(line);
    for (const auto& line : Door.SysopHelpLines) crt::WriteLn(line.view());
    crt::WriteLn("");
    crt::GotoXY(1, kHelpPromptRow);
    crt::Write("                       - Any key to continue -");
    WaitForLocalKey();
    RestoreScreen();
}

void ShowSystemInfo() {
    TellCallerSysopIsBusy();
    ShowOnCleanScreen();
    crt::WriteLn("");
    crt::WriteLn("- Current system information -");
    crt::WriteLn("");
    WriteInfoLine("    Baud rate: ", IntToText(static_cast<std::int16_t>(Door.BaudRate)));
    WriteInfoLine("        Local: ", Door.LocalMode ? "TRUE" : "FALSE");
    WriteInfoLine("     Graphics: ", IntToText(Door.GraphicsLevel));
    WriteInfoLine("    Time left: ", IntToText(Door.TimeLimit));
    WriteInfoLine("     Com Port: ", IntToText(Door.ComPort));
    WriteInfoLine("         User: ", Door.CallerFirstName + " " + Door.CallerLastName);
    WriteInfoLine(" Access level: ", IntToText(Door.AccessLevel));
    WriteInfoLine("  Time-credit: ", IntToText(Door.TimeCredit));
    WriteInfoLine("    Time-left: ", IntToText(MinutesLeft()));
    WriteInfoLine("  Node number: ", IntToText(Door.NodeNumber));
    crt::WriteLn("");
    crt::Write("  - - - Hit any key - - - ");
    WaitForLocalKey();
    RestoreScreen();
}
