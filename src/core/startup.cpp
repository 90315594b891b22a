// Door start-up and the door's exit procedure. Start-up reads the
// configuration, answers the help switch, chooses between a call from the
// BBS, local mode and maintenance mode, opens the caller's port and writes
// the credits; the exit procedure, run on every end of the program, gives the
// port back and puts the local screen as it was found.
#include "core/startup.h"

#include "core/version.h"

#include <array>
#include <optional>
#include <string>

#include "comm/front_end.h"
#include "comm/uart.h"
#include "core/configuration.h"
#include "core/door_log_events.h"
#include "core/output.h"
#include "dropfiles/bbs_types.h"
#include "dropfiles/drop_files.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"
#include "platform/host/host_stderr.h"
#include "platform/pc/serial_ports.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "video/video.h"
#include "voice/voice.h"

namespace {

constexpr std::uint32_t kReportPause_ms = 1000;
constexpr std::int16_t kLocalTimeLimit_minutes = 120;
constexpr std::int16_t kFullGraphicsLevel = 3;
constexpr std::uint16_t kSysopAccessLevel = 255;
constexpr std::int32_t kVoiceKeepFree_bytes = 0;
constexpr std::int32_t kVoiceBudget_bytes = 64000;

constexpr std::array<std::string_view, 12> kMaintenanceWords{
    "/M",    "/LIST", "/SCAN",    "/DUMP",    "/SIZEGRAPH", "/UTILGRAPH",
    "/POLL", "/SEND", "/GET",     "/REQLIST", "/ATTACHLIST", "/HELP",
};

// A missing parameter reads as empty text.
Text255 UpperParameter(int index) {
    if (index > runtime::ParamCount()) return Text255();
    return UpperCaseText(runtime::ParamStr(index));
}

bool IsMaintenanceWord(std::string_view word) {
    for (std::string_view maintenance : kMaintenanceWords) {
        if (word == maintenance) return true;
    }
    return false;
}

bool IsLocalSwitch(std::string_view word) { return word == "/L" || word == "/S"; }

const char* YesNo(bool flag) { return flag ? "TRUE" : "FALSE"; }

// The whole screen is cleared; the window then stops above the status line.
void ClearScreenAboveStatusLine() {
    crt::Window(1, 1, 80, Door.ScreenRows);
    crt::ClrScr();
    crt::Window(1, 1, 80, Door.ScreenRows - 1);
}

void ResetStartUpFields() {
    Door.ChatRestoresScreen = false;
    Door.PortOpened = false;
    Door.NodeNumber = 0;
    Door.PushedBackKey = 0;
    Door.TypeAheadText.clear();
}

void JoinExitChain() {
    Door.SavedExitProcedure = runtime::ExitProc();
    runtime::SetExitProc(DoorExitProcedure);
}

void ResetStatusLineFields() {
    Door.StatusTitle = "Hatch Pilot";
    Door.StatusNeedsFullRedraw = true;
    Door.FilterOn = false;
    Door.FilterMarkShown = false;
    for (auto& line : Door.SysopHelpLines) line.clear();
}

// 43 rows on EGA, 50 on VGA: the mode tells how many the screen has.
void ChooseScreenRows() {
    Door.ScreenRows = 25;
    if (!Door.Use43Lines) return;
    crt::TextMode(crt::CO80 + crt::Font8x8);
    Door.ScreenRows = crt::ScreenRows();
}

[[noreturn]] void ShowHelpAndEnd() {
    LogDoorEnd(DoorEnd::HelpShown);
    crt::ClrScr();
    crt::WriteLn("");
    crt::WriteLn("Hatch Pilot, the ANSI-BBS door support package for C++ door programs.");
    crt::WriteLn("Written by Henrik Saar and Mart Oja.");
    crt::WriteLn("");
    crt::WriteLn("");
    crt::WriteLn("   HatchPilot -=- Command Line options");
    crt::WriteLn("");
    crt::WriteLn("            /L - Local mode");
    crt::WriteLn("            /M - Maintenance (optional)");
    crt::WriteLn("            /S - Sysop Fast-Logon");
    crt::WriteLn("");
    runtime::Halt(0);
}

void ReadStartTime() {
    const runtime::Time now = runtime::GetTime();
    Door.StartTime = ClockReading{now.hour, now.minute, now.second, now.hundredths};
}

template <std::size_t Max>
void AskName(std::string_view question, ShortText<Max>& name) {
    crt::WriteLn(question);
    crt::Write(">");
    name = UpperCaseText(crt::ReadLn());
}

// How start-up came to its mode; only a drop file can make a call local
// against a wired line.
enum class StartKind : std::uint8_t { LocalSwitch, DropFile, Maintenance };

// The drop file's field that made the call local, or "" when no drop file
// did.
std::string_view LocalFieldOf(StartKind kind) {
    if (kind != StartKind::DropFile) return {};
    return FindBbsTypeByKind(Door.BbsType).local_field;
}

// What serves a board whose drop file made the call local, by how its
// caller reaches the door: on a socket, a drop file that hands it over; on
// standard input and output (a pseudo-terminal, a pipe), a drop file that
// names the port, with the line named too, since a terminal on standard
// input is no line by default.
std::string LocalAdvice(int wired_port) {
    const BbsType& type = FindBbsTypeByKind(Door.BbsType);
    const std::optional<host_line::WiringKind> kind = serial_ports::WiringKindOf(wired_port);
    if (kind == host_line::WiringKind::Stdio) return std::string(type.stream_advice) + " with HATCH_COM=stdio";
    if (kind == host_line::WiringKind::Tty) return std::string(type.stream_advice);
    return std::string(type.socket_advice);
}

// A local call opens no port and watches no carrier, yet a caller wired to
// the PC is on a line: the hang-up of any wired line ends the door, and a
// drop file that made the call local is named so the sysop can mend it.
// With nobody at the console either, nobody can use the door at all: it
// ends at once rather than hold the node until the time limit.
void WatchLocalCall(StartKind kind) {
    const int wired_port = serial_ports::WatchLinesOfLocalCall(Door.ComPort);
    const std::string_view local_field = LocalFieldOf(kind);
    if (wired_port != 0 && !local_field.empty()) {
        const std::string note = "COM" + std::to_string(wired_port) + " is wired, but " + std::string(local_field) +
                                 " makes the call local: " + LocalAdvice(wired_port);
        crt::WriteLn(note);
        LogStartNote(note);
    }
    if (crt::HasConsole()) return;
    std::string reason = "local call and no console: nobody can use the door";
    if (!local_field.empty()) reason += " (" + std::string(local_field) + " makes the call local)";
    host_stderr::Notice(reason);
    LogDoorEndBecause(reason);
    runtime::Halt(0);
}

// A node number may stand first when the switch stands second.
void LocalStart(std::string_view first_parameter) {
    const auto node = static_cast<std::uint8_t>(TextToInt(runtime::ParamStr(1)).value);
    if (node > 0) Door.NodeNumber = node;
    LogNodeKnown();
    Door.LocalMode = true;
    crt::ClrScr();
    crt::WriteLn("Local mode operation enabled.");
    crt::WriteLn("");
    WatchLocalCall(StartKind::LocalSwitch);
    if (first_parameter != "/S") {
        AskName("Please enter your first name:", Door.CallerFirstName);
        AskName("Please enter your last name:", Door.CallerLastName);
    } else {
        Door.CallerFirstName = Door.SysopFirstName;
        Door.CallerLastName = Door.SysopLastName;
        crt::WriteLn("Sysop Fast-Logon. Assuming user name of : " + Door.CallerFirstName + " " +
                     Door.CallerLastName);
    }
    Door.GraphicsLevel = kFullGraphicsLevel;
    Door.TimeLimit = kLocalTimeLimit_minutes;
    Door.AccessLevel = kSysopAccessLevel;
}

void WriteReportLine(std::string_view label, std::string_view value) {
    crt::WriteLn(Text255(label) + value);
}

// What the drop file said, for the sysop; the names as the reader left them.
void WritePortReport() {
    crt::WriteLn("");
    crt::WriteLn("Com port information");
    // The screen shows the speed as the signed 16-bit number it always has
    // (38400 reads -27136); the log and standard error get the real speed.
    crt::WriteLnWithTranscript(Text255("    Baud rate: ") + IntToText(static_cast<std::int16_t>(Door.BaudRate)),
                               "    Baud rate: " + std::to_string(Door.BaudRate));
    WriteReportLine("        Local: ", YesNo(Door.LocalMode));
    WriteReportLine("     Graphics: ", IntToText(Door.GraphicsLevel));
    WriteReportLine("    Time left: ", IntToText(Door.TimeLimit));
    WriteReportLine("     Com Port: ", IntToText(Door.ComPort));
    WriteReportLine("         User: ", Door.CallerFirstName + " " + Door.CallerLastName);
    WriteReportLine(" Access level: ", IntToText(Door.AccessLevel));
    crt::WriteLn("");
    WriteReportLine("      IO Type: ", Door.SerialAccess == CommMode::Fossil ? "FOSSIL" : "INTERNAL");
    crt::WriteLn("");
    runtime::Delay(kReportPause_ms);
}

void ApplySwitchesAndDropFile() {
    const Text255 first = UpperParameter(1);
    const Text255 second = UpperParameter(2);
    StartKind kind = StartKind::LocalSwitch;
    if (runtime::ParamCount() >= 1 && (IsLocalSwitch(first) || IsLocalSwitch(second))) {
        LocalStart(first);
    } else if (!IsMaintenanceWord(first)) {
        ReadDropFile();
        LogNodeKnown();
        WritePortReport();
        kind = StartKind::DropFile;
    }
    // Maintenance overrides a local start too.
    if (IsMaintenanceWord(first)) {
        Door.LocalMode = true;
        Door.CallerFirstName = "SYSTEM";
        Door.CallerLastName = "MAINT";
        Door.TimeLimit = kLocalTimeLimit_minutes;
        Door.GraphicsLevel = kFullGraphicsLevel;
        kind = StartKind::Maintenance;
    }
    if (Door.LocalMode && kind != StartKind::LocalSwitch) WatchLocalCall(kind);
}

// The socket a drop file hands over, and where the file names it.
serial_ports::HandedOverSocket HandedOverSocket() {
    if (Door.HandedOver.Kind != HandedOverKind::TelnetSocket) return {};
    return {Door.HandedOver.Handle, std::string(Door.HandedOver.NamedBy)};
}

// The port is wired before it opens when nothing was wired to it yet: a
// board names its port in the drop file, and may hand the line over there.
void OpenCallerPort() {
    if (Door.LocalMode) return;
    serial_ports::WireBeforeOpen(Door.ComPort, HandedOverSocket());
    if (Door.SerialAccess == CommMode::Fossil) CommUseFossil();
    else CommUseInternal();
    CommSelectPort(Door.ComPort);
    CommSetBaud(Door.BaudRate);
    Door.PortOpened = true;
}

// Start-up goes on: the door then works with whatever the port does.
void WarnAboutFossil() {
    if (Door.SerialAccess != CommMode::Fossil || Comm.PortReady || Door.LocalMode) return;
    crt::WriteLn("");
    crt::WriteLn("Fossil was not initialized properly! You should change to INTERNAL");
    crt::WriteLn("communications routines.");
    runtime::Delay(kReportPause_ms);
}

void SetDefaultColours() {
    Door.CurrentForeground = Door.DefaultForeground;
    Door.CurrentBackground = Door.DefaultBackground;
    DoorSetForeground(Door.DefaultForeground);
    DoorSetBackground(Door.DefaultBackground);
}

void WriteCredits() {
    DoorWriteLine("");
    DoorWriteLine(DOOR_CORE_VERSION_LINE);
    DoorWriteLine(DOOR_CORE_AUTHORS_LINE);
    DoorWriteLine("");
}

}  // namespace

void InitialiseDoorUnits() {
    InitialiseUartUnit();
    InitialiseCommUnit();
    InitialiseVideoUnit();
    crt::WriteLn(" ANSI-BBS driver routines installed.");
    crt::WriteLn(" Hatch Pilot door core v" GIFSPECT_VERSION ", (c) 1993 Henrik Saar & Mart Oja");
    crt::WriteLn(" Serial, FOSSIL and local console support for BBS doors.");
    InitialiseVoiceUnit();
}

void DoorStartUp(std::string_view configuration_file) {
    Door.SavedTextMode = crt::LastMode();
    Door.ScreenRows = 25;
    ClearScreenAboveStatusLine();
    ResetStartUpFields();
    LogDoorEnd(DoorEnd::StartUpError);
    JoinExitChain();
    ResetStatusLineFields();
    ReadConfiguration(configuration_file);
    ChooseScreenRows();
    ClearScreenAboveStatusLine();
    SetLocalForeground(Door.DefaultForeground);
    SetLocalBackground(Door.DefaultBackground);
    const Text255 first = UpperParameter(1);
    if (runtime::ParamCount() >= 1 && (first == "?" || first == "/?")) ShowHelpAndEnd();
    ReadStartTime();
    ApplySwitchesAndDropFile();
    Door.GraphicsEnabled = Door.GraphicsLevel >= kFullGraphicsLevel;
    OpenCallerPort();
    WarnAboutFossil();
    SetDefaultColours();
    Door.MorePauseEnabled = true;
    Door.LineCounter = 1;
    Door.TimeCredit = 0;
    WriteCredits();
    Door.CallerFirstName = UpperCaseText(Door.CallerFirstName);
    Door.CallerLastName = UpperCaseText(Door.CallerLastName);
    if (Door.NodeNumber == 0) Door.NodeNumber = 1;
    if (Door.SoundBlaster) StartVoiceClips(kVoiceKeepFree_bytes, kVoiceBudget_bytes);
    LogDoorStart();
}

// Runs once, first in the exit chain; the chain then goes on with whatever
// was installed before the door started.
// Puts the text mode found at start back. A mode switch clears the screen,
// which would wipe the last thing the door said (its help text, "Carrier
// Dropped", a drop-file error) before the sysop could read it; so when the
// door never left that mode, only the window and the colours are reset and
// the cursor stays below what was written.
void RestoreStartTextMode() {
    if (crt::LastMode() != Door.SavedTextMode) {
        crt::TextMode(Door.SavedTextMode);
        return;
    }
    // The door's windows all start at the top left corner of the screen, so
    // the cursor's window position is its screen position.
    const int column = crt::WhereX();
    const int row = crt::WhereY();
    crt::Window(1, 1, 80, crt::ScreenRows());
    crt::TextColor(7);
    crt::TextBackground(0);
    crt::GotoXY(column, row);
}

void DoorExitProcedure() {
    if (Door.PortOpened && !Door.LocalMode) {
        CommFlushOutput();
        crt::WriteLn("De-initializing fossil.");
        CommClose();
    }
    RestoreStartTextMode();
    ShowCursor();
    runtime::SetExitProc(Door.SavedExitProcedure);
}
