// DOOR.SYS, the drop file of GAP and of most boards since: one value per
// line, 52 lines in its full form, 31 in the original one, and shorter forms
// that stop after the fields their board knew. The door reads up to line 20
// and, when it is there, the alias on line 36.
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_files.h"
#include "dropfiles/messages.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadDoorSys";
constexpr std::string_view kShownName = "Door.sys";
constexpr std::string_view kComPrefix = "COM";

// Line numbers, from 1.
enum DoorSysLine : int {
    PortLine = 1,
    SpeedLine = 2,
    NodeLine = 4,
    NameLine = 10,
    SecurityLine = 15,
    SecondsLine = 18,
    MinutesLine = 19,
    GraphicsLine = 20,
    AliasLine = 36,
};
// A file that ends before this line lacks facts the door needs.
constexpr int kLinesNeeded = GraphicsLine;

// "COM1:" (WWIV leaves the colon off); "COM0:" is a call at the console.
std::uint8_t PortOf(std::string_view line) {
    const Text255 upper = UpperCaseText(line);
    if (upper.view().substr(0, kComPrefix.size()) != kComPrefix) return 0;
    std::string_view number = upper.view().substr(kComPrefix.size());
    number = number.substr(0, number.find(':'));
    return dropfiles::Low8(dropfiles::NumberOnLine(number));
}

// The minutes line, or the seconds rounded when a board left it empty.
std::int16_t MinutesOf(std::string_view seconds_line, std::string_view minutes_line) {
    const std::string_view minutes = dropfiles::TrimOneLeadingAllTrailing(minutes_line);
    if (!minutes.empty()) return dropfiles::Signed16(dropfiles::NumberIn(minutes));
    const std::int32_t seconds = dropfiles::NumberIn(dropfiles::TrimOneLeadingAllTrailing(seconds_line));
    return dropfiles::Signed16(dropfiles::RoundedMinutes(seconds));
}

// GR is ANSI graphics; NG (none) and 7E (a 7-bit caller) are plain text.
std::int16_t GraphicsLevelOf(std::string_view line) {
    return UpperCaseText(dropfiles::TrimOneLeadingAllTrailing(line)) == "GR" ? 3 : 1;
}

void ReadDoorFacts(DropFileLines& lines) {
    std::vector<std::string> line(AliasLine + 1);
    for (int number = 1; number <= AliasLine; ++number) line[number] = lines.Next();
    // Line 1 of an empty file is not there either.
    const int lines_in_file = lines.LinesRead();
    if (lines_in_file < kLinesNeeded) {
        dropfiles::EndDoorWith(dropfiles::DoorSysTooShortMessage(lines_in_file, kLinesNeeded));
    }
    Door.ComPort = PortOf(line[PortLine]);
    Door.LocalMode = Door.ComPort == 0;
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberOnLine(line[SpeedLine]));
    Door.NodeNumber = dropfiles::Low8(dropfiles::NumberOnLine(line[NodeLine]));
    dropfiles::StoreCallerName(line[NameLine].empty() ? line[AliasLine] : line[NameLine]);
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberOnLine(line[SecurityLine]));
    Door.TimeLimit = MinutesOf(line[SecondsLine], line[MinutesLine]);
    Door.GraphicsLevel = GraphicsLevelOf(line[GraphicsLine]);
}

}  // namespace

void ReadDoorSys() { dropfiles::ReadAnnouncedFile("DOOR.SYS", kShownName, kFaultPlace, ReadDoorFacts); }
