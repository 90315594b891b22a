// CALLINFO.BBS, the drop file of Wildcat!: one value per line, 31 of them
// used here.
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadCallinfoBbs";
constexpr std::string_view kShownName = "Callinfo.bbs";

void ReadDoorFacts(DropFileLines& lines) {
    dropfiles::StoreCallerName(lines.Next());
    lines.Skip(2);
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
    Door.TimeLimit = dropfiles::Signed16(dropfiles::NumberIn(lines.Next()));
    Door.GraphicsLevel = UpperCaseText(lines.Next()) == "COLOR" ? 3 : 1;
    lines.Skip(21);
    // Only a call that says REMOTE goes over the serial line.
    Door.LocalMode = UpperCaseText(lines.Next()) != "REMOTE";
    Door.ComPort = dropfiles::PortOfComLine(lines.Next());
    lines.Skip(1);
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
}

}  // namespace

void ReadCallinfoBbs() { dropfiles::ReadAnnouncedFile("CALLINFO.BBS", kShownName, kFaultPlace, ReadDoorFacts); }
