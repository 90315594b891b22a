// The configuration file: every setting it owns gets its default first, then
// each recognised line of the file is applied in file order, so a repeated
// key keeps its last value. A missing file or a bad BBSTYPE, STATUS or
// PREVIEW value ends the door before anything else has started.
#include "core/configuration.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/door_log_events.h"
#include "dropfiles/bbs_types.h"
#include "kit/door_state.h"
#include "kit/open_failure.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"
#include "platform/rtl/runtime.h"

namespace {

constexpr std::string_view kFaultPlace = "ReadConfiguration";
constexpr std::uint32_t kErrorPause_ms = 2000;
constexpr std::size_t kLongestLine = 255;
constexpr std::size_t kWordsTaken = 3;

struct Words {
    std::array<Text255, kWordsTaken> word{};
};

// The settings this file owns start from the values a freshly loaded door
// holds, so each default is written once, in DoorState.
void SetDefaults() {
    const DoorState fresh;
    Door.Quiet = fresh.Quiet;
    Door.ComPort = fresh.ComPort;
    Door.ColourDisplay = fresh.ColourDisplay;
    Door.SysopFirstName = fresh.SysopFirstName;
    Door.SysopLastName = fresh.SysopLastName;
    Door.BbsName = fresh.BbsName;
    Door.BbsType = fresh.BbsType;
    Door.StatusLineEnabled = fresh.StatusLineEnabled;
    Door.MaxTime = fresh.MaxTime;
    Door.SerialAccess = fresh.SerialAccess;
    Door.StatusForeground = fresh.StatusForeground;
    Door.StatusBackground = fresh.StatusBackground;
    Door.DefaultForeground = fresh.DefaultForeground;
    Door.DefaultBackground = fresh.DefaultBackground;
    Door.FilterAllowed = fresh.FilterAllowed;
    Door.DorinfoColor1 = fresh.DorinfoColor1;
    Door.Use43Lines = fresh.Use43Lines;
    Door.ColourRemap = fresh.ColourRemap;
    Door.Preview = fresh.Preview;
    Door.Gif89aAccepted = fresh.Gif89aAccepted;
    Door.SoundBlaster = fresh.SoundBlaster;
    Door.SbInterrupt = fresh.SbInterrupt;
    Door.SbAddress = fresh.SbAddress;
    Door.InputFieldForeground = fresh.InputFieldForeground;
    Door.InputFieldBackground = fresh.InputFieldBackground;
    Door.InputTextForeground = fresh.InputTextForeground;
}

// The BBS takes the caller back at once on exit code 0; the pause gives the
// sysop a moment to read why.
[[noreturn]] void PauseAndEnd() {
    runtime::Delay(kErrorPause_ms);
    runtime::Halt(0);
}

[[noreturn]] void ReportMissingFile(std::string_view file_name) {
    LogOpenFailure("configuration file", file_name);
    crt::WriteLn("\a\a\aConfiguration file, " + Text255(file_name) + ", is missing!\a\a\a");
    PauseAndEnd();
}

[[noreturn]] void ReportInvalidParameter(std::string_view line) {
    crt::WriteLn("\a\a\a\a\a");
    crt::WriteLn("Invalid Parameter, " + Text255(line));
    crt::WriteLn("\a\a\a\a\a");
    PauseAndEnd();
}

// A comment may start after one blank, so the second character counts too.
bool IsSkipped(std::string_view line) {
    if (line.find_first_not_of(' ') == std::string_view::npos) return true;
    return line[0] == ';' || (line.size() >= 2 && line[1] == ';');
}

// Only the space separates words; a tab belongs to the word it stands in.
Words SplitWords(std::string_view line) {
    Words words;
    std::size_t position = 0;
    for (std::size_t taken = 0; taken < kWordsTaken; ++taken) {
        position = line.find_first_not_of(' ', position);
        if (position == std::string_view::npos) break;
        std::size_t end = line.find(' ', position);
        if (end == std::string_view::npos) end = line.size();
        words.word[taken] = UpperCaseText(line.substr(position, end - position));
        position = end;
    }
    return words;
}

// An unreadable number counts as 0.
std::int32_t NumberOf(std::string_view word) { return TextToInt(word).value; }
std::uint8_t LowByteOf(std::string_view word) { return static_cast<std::uint8_t>(NumberOf(word)); }
std::uint16_t LowWordOf(std::string_view word) { return static_cast<std::uint16_t>(NumberOf(word)); }

void ApplyBbsType(std::string_view type_word, std::string_view line) {
    const BbsType* type = FindBbsTypeByWord(type_word);
    if (type == nullptr) ReportInvalidParameter(line);
    Door.BbsType = type->kind;
}

void ApplyStatus(std::string_view value, std::string_view line) {
    if (value == "OFF") {
        Door.StatusLineEnabled = false;
    } else if (value == "ON") {
        Door.StatusLineEnabled = true;
    } else {
        ReportInvalidParameter(line);
    }
}

// OFF is taken too, so a sample file can spell out the default as it does
// for every other key.
void ApplyPreview(std::string_view value, std::string_view line) {
    if (value == "ON") {
        Door.Preview = PreviewMode::On;
    } else if (value == "ASK") {
        Door.Preview = PreviewMode::Ask;
    } else if (value == "OFF") {
        Door.Preview = PreviewMode::Off;
    } else {
        ReportInvalidParameter(line);
    }
}

// The remap changes only when both colours are real colours of the table;
// false when it does not.
template <std::size_t Size>
bool ApplyRemap(std::array<std::uint8_t, Size>& table, std::string_view from, std::string_view to) {
    const std::int32_t colour = NumberOf(from);
    const std::int32_t new_colour = NumberOf(to);
    const auto size = static_cast<std::int32_t>(Size);
    if (colour < 0 || colour >= size || new_colour < 0 || new_colour >= size) return false;
    table[static_cast<std::size_t>(colour)] = static_cast<std::uint8_t>(new_colour);
    return true;
}

// Settings without an argument.
bool ApplySwitch(std::string_view key) {
    if (key == "QUIET") Door.Quiet = true;
    else if (key == "COLOR") Door.ColourDisplay = true;
    else if (key == "MONO") Door.ColourDisplay = false;
    else if (key == "INTERNAL") Door.SerialAccess = CommMode::Internal;
    else if (key == "FILTERALLOW") Door.FilterAllowed = true;
    else if (key == "COLOR1") Door.DorinfoColor1 = true;
    else if (key == "43LINE") Door.Use43Lines = true;
    else if (key == "SOUNDBLASTER") Door.SoundBlaster = true;
    else if (key == "GIF89A") Door.Gif89aAccepted = true;
    else return false;
    return true;
}

// Settings with one number or name.
bool ApplyValue(std::string_view key, std::string_view value) {
    if (key == "FORCECOM" || key == "COMPORT") Door.ComPort = LowByteOf(value);
    else if (key == "SYSOPFIRST") Door.SysopFirstName = value;
    else if (key == "SYSOPLAST") Door.SysopLastName = value;
    else if (key == "BBSNAME") Door.BbsName = value;
    else if (key == "MAXTIME") Door.MaxTime = LowWordOf(value);
    else if (key == "STARFORE") Door.StatusForeground = LowByteOf(value);
    else if (key == "STATBACK") Door.StatusBackground = LowByteOf(value);
    else if (key == "FOREGROUND") Door.DefaultForeground = LowByteOf(value);
    else if (key == "BACKGROUND") Door.DefaultBackground = LowByteOf(value);
    else if (key == "SBINT") Door.SbInterrupt = LowWordOf(value);
    else if (key == "SBADDR") Door.SbAddress = LowWordOf(value);
    else return false;
    return true;
}

// False when the line sets nothing: a key that matches nothing is ignored,
// as a remap outside the colours is; the console says nothing of either.
bool ApplyLine(std::string_view line) {
    const Words words = SplitWords(line);
    const std::string_view key = words.word[0];
    if (ApplySwitch(key) || ApplyValue(key, words.word[1])) return true;
    if (key == "BBSTYPE") ApplyBbsType(words.word[1], line);
    else if (key == "STATUS") ApplyStatus(words.word[1], line);
    else if (key == "PREVIEW") ApplyPreview(words.word[1], line);
    else if (key == "REMAPFORE") return ApplyRemap(Door.ColourRemap.Foreground, words.word[1], words.word[2]);
    else if (key == "REMAPBACK") return ApplyRemap(Door.ColourRemap.Background, words.word[1], words.word[2]);
    else return false;
    return true;
}

}  // namespace

void ReadConfiguration(std::string_view file_name) {
    SetDefaults();
    // One open answers whether the file is there: one that can't be opened
    // for reading is missing.
    dos::TextFile file;
    if (file.Open(file_name) != dos::Ok) ReportMissingFile(file_name);
    std::string line;
    int line_number = 0;
    while (!file.AtEnd()) {
        file.ReadLine(line, kLongestLine);
        ++line_number;
        if (file.ReadFailed()) runtime::RunError(runtime::ReadPastEnd, kFaultPlace);
        // The sysop finds a line that did nothing (a tab where a blank was
        // meant, a misspelt key) in the log.
        if (!IsSkipped(line) && !ApplyLine(line)) LogConfigurationLineUnused(file_name, line_number, line);
    }
    file.Close();
}
