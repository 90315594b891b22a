// INFO.BBS, the drop file of Phoenix: one value per line, nine lines.
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadInfoBbs";
constexpr std::string_view kShownName = "info.bbs";

// The local flag is taken in any letter case, the ANSI flag only in
// capitals, as Phoenix writes them.
void ReadDoorFacts(DropFileLines& lines) {
    dropfiles::StoreCallerName(lines.Next());
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
    Door.ComPort = dropfiles::Low8(dropfiles::NumberIn(lines.Next()));
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
    Door.LocalMode = UpperCaseText(lines.Next()) == "TRUE";
    lines.Skip(1);
    Door.TimeLimit = dropfiles::Signed16(dropfiles::NumberIn(lines.Next()));
    Door.GraphicsLevel = lines.Next() == "TRUE" ? 3 : 1;
    lines.Skip(1);
}

}  // namespace

void ReadInfoBbs() { dropfiles::ReadAnnouncedFile("INFO.BBS", kShownName, kFaultPlace, ReadDoorFacts); }
