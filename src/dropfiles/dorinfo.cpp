// DORINFOn.DEF, the drop file of QuickBBS and RBBS-PC: one value per line, the
// node number taken from the door's first parameter.
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/messages.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/open_failure.h"
#include "kit/text_helpers.h"
#include "platform/rtl/dos.h"
#include "platform/rtl/runtime.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadDorinfo";
constexpr std::string_view kSpeedWord = "BAUD";
constexpr int kUnusedLinesAtTop = 3;

// Line 5 gives the speed as "2400 BAUD,N,8,1": the text up to two characters
// before "BAUD", less one leading blank. No "BAUD", a speed of 0 or the word
// LOCAL means the sysop runs the door at the console.
void ReadSpeedLine(std::string_view line) {
    const Text255 upper = UpperCaseText(line);
    const std::size_t found = upper.view().find(kSpeedWord);
    const long speed_length = found == std::string_view::npos ? -1 : static_cast<long>(found) - 1;
    std::string_view speed_text;
    if (speed_length >= 1) speed_text = upper.view().substr(0, static_cast<std::size_t>(speed_length));
    if (!speed_text.empty() && speed_text.front() == ' ') speed_text.remove_prefix(1);
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberIn(speed_text));
    if (speed_text == "LOCA" || speed_text == "LOCAL") Door.LocalMode = true;
    if (Door.BaudRate == 0) Door.LocalMode = true;
}

// Line 10 holds 0 for plain text and 2 for ANSI colour. Some boards write 1
// for colour; the sysop marks those with COLOR1, which adds one more level.
void ReadGraphicsLine(std::string_view line) {
    const std::int32_t value = dropfiles::NumberIn(dropfiles::TrimOneLeadingAllTrailing(line));
    const std::int32_t extra = Door.DorinfoColor1 ? 1 : 0;
    Door.GraphicsLevel = dropfiles::Signed16(value + 1 + extra);
}

void ReadDoorFacts(DropFileLines& lines) {
    Door.LocalMode = false;
    lines.Skip(kUnusedLinesAtTop);
    Door.ComPort = dropfiles::PortOfComLine(lines.Next());
    if (Door.ComPort == 0) Door.LocalMode = true;
    ReadSpeedLine(lines.Next());
    lines.Skip(1);
    Door.CallerFirstName = lines.Next();
    Door.CallerLastName = lines.Next();
    lines.Skip(1);
    ReadGraphicsLine(lines.Next());
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberIn(dropfiles::TrimOneLeadingAllTrailing(lines.Next())));
    Door.TimeLimit = dropfiles::Signed16(dropfiles::NumberIn(dropfiles::TrimOneLeadingAllTrailing(lines.Next())));
}

}  // namespace

void ReadDorinfo() {
    Door.AccessLevel = 0;
    const std::string node_text = runtime::ParamStr(1);
    Door.NodeNumber = dropfiles::Low8(dropfiles::NumberIn(node_text));
    Text255 file_name("DORINFO");
    file_name += node_text;
    file_name += ".DEF";
    DropFileLines lines(kFaultPlace);
    if (lines.Open(file_name) != dos::Ok) {
        LogOpenFailure("drop file", file_name);
        dropfiles::EndDoorWith(dropfiles::DorinfoOpenFailureMessage(node_text));
    }
    ReadDoorFacts(lines);
    lines.Close();
    Door.CallerFirstName = UpperCaseText(Door.CallerFirstName);
    Door.CallerLastName = UpperCaseText(Door.CallerLastName);
}
