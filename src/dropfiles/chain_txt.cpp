// CHAIN.TXT, the drop file of WWIV: one value per line. The only format that
// also names the BBS and its sysop, which then replace the configured ones.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"

namespace {

using dropfiles::DropFileLines;

constexpr std::string_view kFaultPlace = "ReadChainTxt";
constexpr std::string_view kShownName = "Chain.txt";
constexpr std::size_t kDroppedBeforeLast = 3;

// WWIV writes the seconds left with two decimals ("3600.00"). The door drops
// the three characters in front of the last one and keeps the last, which
// takes the decimals off a two-decimal value; other forms come out shortened.
std::string SecondsTextOf(std::string_view line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty()) return {};
    const std::size_t before_last = line.size() - 1;
    const std::size_t dropped = std::min(kDroppedBeforeLast, before_last);
    std::string text(line.substr(0, before_last - dropped));
    text += line.back();
    return text;
}

// A count beyond 16 bits is held at the nearest 16-bit value: wrapping would
// turn a long call into a negative time and end the door at once.
std::int16_t SecondsLeftOf(std::string_view line) {
    const std::int32_t seconds = dropfiles::NumberIn(SecondsTextOf(line));
    constexpr std::int32_t lowest = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(std::clamp(seconds, lowest, highest));
}

void StoreSysopName(std::string_view line) {
    const dropfiles::SplitName name = dropfiles::SplitRunTogether(line, dropfiles::NameBreak::Blank);
    Door.SysopFirstName = name.first;
    Door.SysopLastName = name.last;
}

void ReadDoorFacts(DropFileLines& lines) {
    lines.Skip(1);
    dropfiles::StoreCallerName(lines.Next());
    lines.Skip(8);
    Door.AccessLevel = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
    lines.Skip(2);
    Door.GraphicsLevel = lines.Next() == "0" ? 1 : 3;
    Door.LocalMode = lines.Next() == "0";
    Door.TimeLimit = dropfiles::Signed16(dropfiles::RoundedMinutes(SecondsLeftOf(lines.Next())));
    lines.Skip(3);
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberIn(lines.Next()));
    Door.ComPort = dropfiles::Low8(dropfiles::NumberIn(lines.Next()));
    Door.BbsName = lines.Next();
    StoreSysopName(lines.Next());
}

}  // namespace

void ReadChainTxt() { dropfiles::ReadAnnouncedFile("CHAIN.TXT", kShownName, kFaultPlace, ReadDoorFacts); }
