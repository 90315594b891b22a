// DOOR32.SYS, the drop file of today's boards (Synchronet, Mystic, ENiGMA,
// WWIV 5 and others): eleven lines, the second of them the comm or socket
// handle the board leaves open for the door.
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/messages.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadDoor32Sys";
constexpr std::string_view kShownName = "Door32.sys";

// Any other number counts as a serial call, as 1 does.
enum class CommType : std::int32_t { Local = 0, Serial = 1, Telnet = 2 };
// Emulation 0 is plain ASCII; ANSI (1) and everything above it (Avatar,
// RIP, Max Graphics) draw ANSI colour.
constexpr std::int32_t kAnsiEmulation = 1;

// A telnet call hands its socket over. A handle that is no descriptor
// (boards write -1 when they share none) hands nothing over, and neither
// does a serial call: its handle is a Windows or OS/2 port handle, or 0,
// never a descriptor a Linux door may take; that port is wired as any other.
HandedOverLine HandedOverOf(CommType type, std::string_view handle_line) {
    const std::string_view handle_text = dropfiles::WithoutTrailingBlanks(handle_line);
    const ConvertedNumber handle = TextToInt(handle_text);
    if (type != CommType::Telnet || handle_text.empty() || handle.error_position != 0 || handle.value < 0) return {};
    return HandedOverLine{HandedOverKind::TelnetSocket, handle.value, "DOOR32.SYS line 2"};
}

// A real name left empty (a board with aliases only) gives way to the alias.
void StoreNames(const std::string& real_name, const std::string& alias) {
    dropfiles::StoreCallerName(real_name.empty() ? alias : real_name);
}

void ReadDoorFacts(DropFileLines& lines) {
    const std::string comm_type_text = lines.Next();
    const std::string handle_text = lines.Next();
    crt::WriteLn(dropfiles::Door32CommLine(comm_type_text, handle_text));
    const auto comm_type = static_cast<CommType>(dropfiles::NumberOnLine(comm_type_text));
    Door.LocalMode = comm_type == CommType::Local;
    Door.HandedOver = HandedOverOf(comm_type, handle_text);
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberOnLine(lines.Next()));
    lines.Skip(2);  // the board's software, the caller's record
    const std::string real_name = lines.Next();
    StoreNames(real_name, lines.Next());
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberOnLine(lines.Next()));
    Door.TimeLimit = dropfiles::Signed16(dropfiles::NumberOnLine(lines.Next()));
    Door.GraphicsLevel = dropfiles::NumberOnLine(lines.Next()) >= kAnsiEmulation ? 3 : 1;
    Door.NodeNumber = dropfiles::Low8(dropfiles::NumberOnLine(lines.Next()));
}

}  // namespace

// The port stays the configured one (COMPORT): the file names none.
void ReadDoor32Sys() { dropfiles::ReadAnnouncedFile("DOOR32.SYS", kShownName, kFaultPlace, ReadDoorFacts); }
