// What every drop-file reader shares: numbers narrowed to the field that takes
// them, caller names split at the first blank, seconds turned into rounded
// minutes, the port digit of a "COMn" line, where the drop file is
// (HATCH_DROPDIR), and a text drop file read line by line where a Ctrl-Z ends
// the file, missing lines read as empty and a failed read ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/short_text.h"
#include "platform/rtl/dos.h"

namespace dropfiles {

// TextToInt's value, with its error position ignored: a text that is no
// number gives 0, which is what a missing or garbled line must mean.
std::int32_t NumberIn(std::string_view text);
// The number a line holds alone: blanks after it (a board that pads its
// fields, "60 ") are no part of it.
std::int32_t NumberOnLine(std::string_view line);

// The low 8 or 16 bits, as a field of that width keeps them.
std::uint8_t Low8(std::int32_t value);
std::uint16_t Low16(std::int32_t value);
std::int16_t Signed16(std::int32_t value);

// First name: the characters before the first blank; last name: everything
// after it, further blanks included. A name without any blank is taken as a
// first name alone, since a one-word caller name is a first name far more
// often than a surname.
struct SplitName {
    Text255 first;
    Text255 last;
};
SplitName SplitAtFirstBlank(std::string_view name);
// Stores a name line as the caller's names (each cut to 30).
void StoreCallerName(std::string_view name);

// The other way to split a name: the first break ends the first name, and
// every later character that is not a break joins the last name, so three
// words give the first and the other two run together.
enum class NameBreak : std::uint8_t { Blank, BlankOrNul };
SplitName SplitRunTogether(std::string_view name, NameBreak breaks);

// Whole minutes nearest to a number of seconds, halves away from zero.
std::int32_t RoundedMinutes(std::int32_t seconds);

// The port number of a "COMn" line: the 4th character alone as a number. A
// line too short to hold it names no port, which gives 0.
std::uint8_t PortOfComLine(std::string_view line);

// Removes every trailing blank.
std::string_view WithoutTrailingBlanks(std::string_view text);
// Removes one leading blank and every trailing blank.
std::string_view TrimOneLeadingAllTrailing(std::string_view text);

// Where a drop file of this name is read: in the directory HATCH_DROPDIR
// names (a board's node directory), else in the current directory.
std::string DropFilePath(std::string_view name);

// A text drop file read line by line, from where DropFilePath says.
class DropFileLines {
public:
    // place names the reader in the runtime error report of a failed read.
    explicit DropFileLines(std::string_view place) : place_(place) {}
    int Open(std::string_view name) { return file_.Open(DropFilePath(name)); }
    // The next line, at most 255 bytes; an empty one once the file has
    // ended. A DOS program ends a text file with Ctrl-Z, wherever it stands:
    // the line ends there, and so does the file.
    const std::string& Next();
    void Skip(int count);
    // Lines the file held, as far as they have been read.
    int LinesRead() const { return lines_read_; }
    void Close() { file_.Close(); }

private:
    dos::TextFile file_;
    std::string_view place_;
    std::string line_;
    bool ended_ = false;
    int lines_read_ = 0;
};

// Writes the line on the local console and ends the door with exit code 0,
// so that the BBS simply takes the caller back.
[[noreturn]] void EndDoorWith(std::string_view message);

// The line-per-value files that announce themselves: "Opening file ..." on
// the console, the door's end when the file does not open, then read_facts
// over its lines. shown_name is the name as the messages spell it.
void ReadAnnouncedFile(std::string_view file_name, std::string_view shown_name, std::string_view fault_place,
                       void (*read_facts)(DropFileLines& lines));

}  // namespace dropfiles
