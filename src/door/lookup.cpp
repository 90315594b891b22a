// The GIF header lookup loop. For each file it reads the first 64 bytes,
// checks the GIF87a signature (or GIF89a, when the sysop takes it), and
// shows the name, colour count, width, height and size in one result row,
// and the picture itself when previews are on; then it asks the caller for
// the next name, looks it up along the directory list and starts over, until
// the caller answers with three characters or fewer.
#include "door/lookup.h"

#include <cstdint>
#include <span>
#include <string>

#include "core/door_log_events.h"
#include "core/input.h"
#include "core/output.h"
#include "core/startup.h"
#include "door/gif_header.h"
#include "door/picture_preview.h"
#include "kit/door_state.h"
#include "kit/open_failure.h"
#include "kit/short_text.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"
#include "platform/rtl/runtime.h"

namespace {

constexpr std::string_view kFaultPlace = "RunGifSpect";
constexpr std::string_view kConfigurationFile = "gifspect.ctl";
constexpr std::size_t kHeaderBytes = kGifHeaderBufferBytes;
constexpr std::uint16_t kLongestAnswer = 12;
constexpr std::size_t kShortestNameKeptGoing = 4;  // three characters or fewer end the loop
constexpr std::int16_t kResultRowsShown = 12;
constexpr std::int16_t kFirstResultRow = 4;
constexpr std::int16_t kLastResultRow = 15;
constexpr std::uint16_t kPromptRow = 20;
constexpr std::uint16_t kAnswerColumn = 42;
constexpr std::uint16_t kErrorRow = 22;
// The name shown in a result row ends in the column before "Colors:", so a
// long name from the command line never runs over the fields.
constexpr std::uint16_t kColoursColumn = 18;
constexpr std::size_t kNameIndent = 3;
constexpr std::size_t kLongestNameShown = kColoursColumn - 1 - kNameIndent;
constexpr std::int16_t kLookupTimeLimit_minutes = 10;

enum Colour : std::uint8_t {
    Black = 0,
    Blue = 1,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

constexpr std::string_view kBannerTop = " GIFSPECT 1.0 (c) 1994 Arvo Lindqvist, Lantern BBS ";
constexpr std::string_view kBannerBottom = "  FidoNet 2:222/100    Lantern BBS +372 6 123 4567 ";
static_assert(kBannerTop.size() == 51 && kBannerBottom.size() == 51, "the banner is 51 columns wide");

struct LookupState {
    // The header buffer, taken once at start; each file reads into it from
    // its first byte, over what the earlier file left there.
    std::uint8_t* header_buffer = nullptr;
    std::size_t header_bytes_read = 0;
    // The whole first parameter, however many directories it names: the
    // command line's own limit is its bound.
    std::string directory_list;
    // A whole host path: a DOS path fitted in 80 bytes, a Linux one below a
    // board's directory often does not fit any counted text.
    std::string current_file;
    // A name the caller typed that may not pick a path; it fails like a file
    // that does not open.
    bool current_file_refused = false;
    // The caller's name was found nowhere along the search.
    bool current_file_not_found = false;
    Text255 entered_name;
    // The name the current file was asked for: the command line's, then
    // what the caller typed; the door log names pictures by it.
    std::string requested_name;
    std::int16_t row_counter = 1;
};

[[noreturn]] void ReportInsufficientMemory() {
    LogDoorEnd(DoorEnd::InsufficientMemory);
    crt::TextMode(crt::CO80);
    crt::WriteLn("Insufficient memory available!");
    runtime::Halt(0);
}

[[noreturn]] void ReportCommandLineError() {
    LogDoorEnd(DoorEnd::CommandLineError);
    crt::WriteLn("");
    crt::WriteLn("          Error in command line!  Program needs 2 parameters!");
    crt::WriteLn("          Usage: GIFSPECT drive:\\dir\\;drive:\\dir\\ filename");
    crt::WriteLn("");
    runtime::Halt(2);
}

// No message: the BBS was set up wrongly, and the exit code tells it so.
[[noreturn]] void EndForNameWithoutGif() {
    LogDoorEnd(DoorEnd::NotAGifName);
    runtime::Halt(1);
}

std::uint8_t* TakeHeaderBuffer() {
    if (runtime::MaxAvail() < static_cast<std::int32_t>(kHeaderBytes)) ReportInsufficientMemory();
    return static_cast<std::uint8_t*>(runtime::GetMem(kHeaderBytes));
}

void WriteSpaces(std::size_t count) { DoorWrite(std::string(count, ' ')); }

// The lookup program keeps the caller to ten minutes and needs the screen
// back after chat; its result rows must never stop for "<More>".
void OverrideDoorSettings() {
    Door.TimeLimit = kLookupTimeLimit_minutes;
    Door.ChatRestoresScreen = true;
    Door.MorePauseEnabled = false;
    Door.StatusForeground = LightRed;
    Door.StatusBackground = Blue;
}

void DrawTitle() {
    DoorClearScreen();
    DoorSetBackground(Blue);
    DoorSetForeground(Yellow);
    DoorGotoXY(15, 1);
    DoorWriteLine(kBannerTop);
    DoorGotoXY(15, 2);
    DoorWriteLine(kBannerBottom);
    DoorSetBackground(Black);
}

// Reads what the file holds of the first 64 bytes; false when the file does
// not open or its size can't be taken. A short read is no error; a failing
// read of a file that opened is an unexpected fault.
bool ReadHeader(LookupState& state, std::int64_t& size_bytes) {
    if (state.current_file_refused) return false;
    dos::File file;
    if (file.Open(state.current_file, dos::OpenMode::ReadOnly) != dos::Ok) return false;
    size_bytes = file.Size();
    if (size_bytes < 0) return false;
    std::size_t total = 0;
    while (total < kHeaderBytes) {
        const long count = file.Read(state.header_buffer + total, kHeaderBytes - total);
        if (count < 0) runtime::RunError(runtime::ReadPastEnd, kFaultPlace);
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    file.Close();
    state.header_bytes_read = total;
    return true;
}

void WriteField(std::uint16_t column, std::uint16_t row, std::string_view label) {
    DoorSetForeground(Yellow);
    DoorGotoXY(column, row);
    DoorWrite(label);
    DoorSetForeground(LightMagenta);
}

void WriteResultRow(const LookupState& state, std::uint16_t colours, std::uint16_t width,
                    std::uint16_t height, std::int64_t size_bytes) {
    const auto row = static_cast<std::uint16_t>(state.row_counter + 3);
    const dos::PathParts parts = dos::FSplit(state.current_file);
    DoorGotoXY(1, row);
    DoorSetForeground(LightCyan);
    DoorWrite(std::string(kNameIndent, ' '));
    DoorWrite((parts.name + parts.extension).substr(0, kLongestNameShown));
    WriteField(kColoursColumn, row, "Colors: ");
    DoorWrite(IntToText(colours));
    WriteField(33, row, "Width : ");
    DoorWrite(IntToText(width));
    WriteField(49, row, "Height: ");
    DoorWriteLine(IntToText(height));
    WriteField(63, row, "Bytes: ");
    DoorWriteLine(IntToText(size_bytes));
}

void ShowOpenError(LookupState& state) {
    DoorGotoXY(15, kErrorRow);
    DoorSetForeground(Yellow);
    DoorWrite("Error opening file ");
    DoorSetForeground(White);
    DoorWrite(state.entered_name);
    DoorSetForeground(Yellow);
    DoorWriteLine(". Press any key ");
    DoorGetKey();
    DoorGotoXY(15, kErrorRow);
    WriteSpaces(61);
    --state.row_counter;  // the failed name does not use up a row
}

void ShowSignatureError() {
    DoorGotoXY(10, kErrorRow);
    DoorSetForeground(Yellow);
    DoorWrite("Not a GIF file, or header read error.");
    DoorSetForeground(White);
    DoorWrite("     Press any key ");
    DoorGetKey();
    DoorGotoXY(10, kErrorRow);
    WriteSpaces(63);
}

// Why the current file did not open, for the log.
std::string OpenFailureOf(const LookupState& state) {
    if (state.current_file_refused) return "no plain file name";
    if (state.current_file_not_found) return "not in the current directory nor along the directory list";
    return LastOpenFailureText();
}

void ShowCurrentFile(LookupState& state) {
    std::int64_t size_bytes = 0;
    if (!ReadHeader(state, size_bytes)) {
        LogPictureLookedUp(state.requested_name, PictureOutcome::FailedToOpen, OpenFailureOf(state));
        ShowOpenError(state);
        return;
    }
    const GifHeader header =
        ReadGifHeader(std::span<const std::uint8_t, kHeaderBytes>(state.header_buffer, kHeaderBytes),
                      state.header_bytes_read,
                      Door.Gif89aAccepted ? SignaturesTaken::Gif87aAndGif89a : SignaturesTaken::Gif87aOnly);
    if (!header.signature_taken) {
        LogPictureLookedUp(state.requested_name,
                           Door.Gif89aAccepted ? PictureOutcome::NotGif87aOrGif89a : PictureOutcome::NotGif87a);
        ShowSignatureError();
        return;
    }
    LogPictureLookedUp(state.requested_name, PictureOutcome::Shown);
    WriteResultRow(state, header.colours, header.width, header.height, size_bytes);
    OfferPicturePreview(state.current_file, state.requested_name);
}

void AskNextName(LookupState& state) {
    DoorSetForeground(LightGreen);
    DoorGotoXY(1, kPromptRow);
    DoorWrite("Enter next GIF to view or");
    DoorSetForeground(White);
    DoorWrite(" ENTER");
    DoorSetForeground(LightGreen);
    DoorWrite(" to exit: ");
    state.entered_name.clear();
    DoorGotoXY(kAnswerColumn, kPromptRow);
    WriteSpaces(kLongestAnswer);
    DoorGotoXY(kAnswerColumn, kPromptRow);
    DoorReadLine(state.entered_name, kLongestAnswer, true);
}

// The caller may name a file, not a place: no directory part, no drive, and
// neither "." nor "..". Only the current directory and the sysop's list are
// searched.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

// A name that is not found gives empty text, whose expansion is the current
// directory; that fails to open on the next pass.
void LookUpEnteredName(LookupState& state) {
    state.requested_name = state.entered_name.str();
    state.current_file_refused = !IsPlainFileName(state.entered_name);
    state.current_file_not_found = false;
    if (state.current_file_refused) {
        state.current_file.clear();
        return;
    }
    const std::string found = dos::FSearch(state.entered_name, state.directory_list);
    state.current_file_not_found = found.empty();
    state.current_file = dos::FExpand(found);
}

void BlankResultRows() {
    for (std::int16_t row = kFirstResultRow; row <= kLastResultRow; ++row) {
        DoorGotoXY(1, static_cast<std::uint16_t>(row));
        DoorWriteLine(std::string(row == 13 ? 75 : 76, ' '));
    }
}

bool AnswerKeepsGoing(const LookupState& state) {
    return state.entered_name.size() >= kShortestNameKeptGoing;
}

void RunLookupLoop(LookupState& state) {
    do {
        ShowCurrentFile(state);
        DoorWriteLine("");
        AskNextName(state);
        LookUpEnteredName(state);
        if (AnswerKeepsGoing(state)) ++state.row_counter;
        if (state.row_counter > kResultRowsShown) {
            BlankResultRows();
            state.row_counter = 1;
        }
    } while (AnswerKeepsGoing(state));
}

}  // namespace

void RunGifSpect() {
    LookupState state;
    state.header_buffer = TakeHeaderBuffer();
    state.row_counter = 1;
    if (runtime::ParamCount() != 2) ReportCommandLineError();
    state.current_file = UpperCaseUncut(runtime::ParamStr(2));
    if (state.current_file.find(".GIF") == std::string::npos) EndForNameWithoutGif();
    state.requested_name = state.current_file;
    state.directory_list = runtime::ParamStr(1);
    DoorStartUp(kConfigurationFile);
    OverrideDoorSettings();
    DrawTitle();
    RunLookupLoop(state);
    LogDoorEnd(DoorEnd::Normal);
    runtime::Halt(0);
}
