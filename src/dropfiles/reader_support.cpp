// The pieces the drop-file readers share (see reader_support.h).
#include "dropfiles/reader_support.h"

#include "dropfiles/messages.h"
#include "kit/door_state.h"
#include "kit/open_failure.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"

namespace dropfiles {

namespace {
constexpr char kBlank = ' ';
constexpr char kEndOfFile = 0x1A;  // Ctrl-Z
constexpr std::size_t kLongestLine = 255;
// A line is read this far before it is cut, so a Ctrl-Z past the kept part
// still ends the file.
constexpr std::size_t kScannedLineBytes = 64 * 1024;
constexpr std::size_t kPortCharacterIndex = 3;
constexpr std::int64_t kSecondsPerMinute = 60;
}  // namespace

std::int32_t NumberIn(std::string_view text) { return TextToInt(text).value; }

std::int32_t NumberOnLine(std::string_view line) { return NumberIn(WithoutTrailingBlanks(line)); }

// Masking keeps the low bits without any range check, so 256 becomes 0 and -1 becomes 255.
std::uint8_t Low8(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint16_t Low16(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
// Goes through the low 16 bits, so 40000 comes out as -25536.
std::int16_t Signed16(std::int32_t value) { return static_cast<std::int16_t>(Low16(value)); }

SplitName SplitAtFirstBlank(std::string_view name) {
    const std::size_t blank = name.find(kBlank);
    if (blank == std::string_view::npos) return SplitName{Text255(name), Text255()};
    // Only the first blank is dropped: "ANNA MARIA SMITH" gives "ANNA" and "MARIA SMITH", and a
    // leading blank leaves the first name empty.
    return SplitName{Text255(name.substr(0, blank)), Text255(name.substr(blank + 1))};
}

SplitName SplitRunTogether(std::string_view name, NameBreak breaks) {
    SplitName split;
    bool in_last_name = false;
    for (const char c : name) {
        // With NameBreak::Blank a NUL is an ordinary character and stays in the name.
        const bool is_break = c == kBlank || (breaks == NameBreak::BlankOrNul && c == '\0');
        if (is_break) {
            // Set once and never cleared, so repeated or trailing breaks add nothing, and a break
            // at the very start sends the whole name to the last name.
            in_last_name = true;
            continue;
        }
        (in_last_name ? split.last : split.first) += c;
    }
    return split;
}

void StoreCallerName(std::string_view name) {
    const SplitName split = SplitAtFirstBlank(name);
    Door.CallerFirstName = split.first;
    Door.CallerLastName = split.last;
}

// Worked in 64 bits so that the most negative count has a magnitude.
std::int32_t RoundedMinutes(std::int32_t seconds) {
    const std::int64_t wide = seconds;
    const std::int64_t half = kSecondsPerMinute / 2;
    // Half a minute is added before the division cuts: 89 gives 119 / 60 = 1, 90 gives 120 / 60 =
    // 2. Negative counts are negated first, so -90 gives -2.
    if (wide >= 0) return static_cast<std::int32_t>((wide + half) / kSecondsPerMinute);
    return static_cast<std::int32_t>(-((-wide + half) / kSecondsPerMinute));
}

std::uint8_t PortOfComLine(std::string_view line) {
    if (line.size() <= kPortCharacterIndex) return 0;
    // One character only, so "COM12" gives port 1.
    return Low8(NumberIn(line.substr(kPortCharacterIndex, 1)));
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == kBlank) text.remove_suffix(1);
    return text;
}

std::string_view TrimOneLeadingAllTrailing(std::string_view text) {
    if (!text.empty() && text.front() == kBlank) text.remove_prefix(1);
    return WithoutTrailingBlanks(text);
}

std::string DropFilePath(std::string_view name) {
    std::string path = dos::GetEnv("HATCH_DROPDIR");
    if (path.empty()) return std::string(name);
    // back() needs the non-empty path that the return above ensures.
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

const std::string& DropFileLines::Next() {
    // The returned reference is to this buffer, so the next call overwrites the text a caller has
    // not copied.
    line_.clear();
    if (ended_) return line_;
    const bool read = file_.ReadLine(line_, kScannedLineBytes);
    if (file_.ReadFailed()) runtime::RunError(runtime::ReadPastEnd, place_);
    // The search must come before the cut to 255 bytes, or a Ctrl-Z at byte 300 would be lost and
    // reading would go on past it.
    const std::size_t end_of_file = line_.find(kEndOfFile);
    if (end_of_file != std::string::npos) {
        line_.resize(end_of_file);
        ended_ = true;
    }
    // A lone Ctrl-Z is no line, but text before one counts, and so does an ordinary empty line.
    if (read && !(ended_ && line_.empty())) ++lines_read_;
    if (line_.size() > kLongestLine) line_.resize(kLongestLine);
    return line_;
}

void DropFileLines::Skip(int count) {
    // Running past the end is harmless, as Next then gives empty lines.
    for (int i = 0; i < count; ++i) Next();
}

void EndDoorWith(std::string_view message) {
    crt::WriteLn(message);
    runtime::Halt(0);
}

void ReadAnnouncedFile(std::string_view file_name, std::string_view shown_name, std::string_view fault_place,
                       void (*read_facts)(DropFileLines& lines)) {
    crt::WriteLn(OpeningFileMessage(shown_name));
    DropFileLines lines(fault_place);
    if (lines.Open(file_name) != dos::Ok) {
        // Logged first, because EndDoorWith does not return; the log text comes from the last
        // failed open, so no other open may come between.
        LogOpenFailure("drop file", file_name);
        EndDoorWith(OpenFailureMessage(shown_name));
    }
    read_facts(lines);
    lines.Close();
}

}  // namespace dropfiles
