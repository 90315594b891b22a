// PCBOARD.SYS, PCBoard's drop file: one 128-byte record, in the layout of
// PCBoard 14 or the older one of PCBoard 12 (whose times are BASIC reals).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/mbf_single.h"
#include "dropfiles/messages.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/open_failure.h"
#include "kit/text_helpers.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"
#include "platform/rtl/runtime.h"

namespace {

using dropfiles::Low16;
using dropfiles::Low8;

constexpr std::size_t kRecordBytes = 128;
using Record = std::array<std::uint8_t, kRecordBytes>;

// Newer layout (PCBoard 14).
constexpr std::size_t kGraphicsLetterAt = 11;
constexpr std::size_t kConnectSpeedAt = 18;
constexpr std::size_t kConnectSpeedWidth = 5;
constexpr std::size_t kFirstNameAt = 25;
constexpr std::size_t kFirstNameWidth = 15;
constexpr std::size_t kFullNameAt = 84;
constexpr std::size_t kFullNameWidth = 25;
constexpr std::size_t kMinutesLeftAt = 109;
constexpr std::size_t kPortDigitAt = 125;
constexpr std::uint16_t kAccessLevelGiven = 50;

// Older layout (PCBoard 12).
constexpr std::size_t kSpeedLetterAt = 10;
constexpr std::size_t kCallerNameAt = 14;
constexpr std::size_t kCallerNameWidth = 25;
constexpr std::size_t kAnsiLetterAt = 57;
constexpr std::size_t kFirstClockAt = 72;
constexpr std::size_t kSecondsAllowedAt = 76;
constexpr std::size_t kSecondClockAt = 80;
constexpr std::int16_t kMostMinutes = 255;
constexpr int kSecondsPerMinute = 60;

std::string_view Field(const Record& record, std::size_t offset, std::size_t width) {
    return std::string_view(reinterpret_cast<const char*>(record.data()) + offset, width);
}

// Opens for reading and writing, as PCBoard's own doors do, so a read-only
// PCBOARD.SYS counts as not openable. False when it cannot be opened; a file
// shorter than one record ends the program with the runtime error report.
bool ReadFirstRecord(std::string_view name, std::string_view fault_place, Record& record) {
    dos::File file;
    const std::string path = dropfiles::DropFilePath(name);
    if (file.Open(path, dos::OpenMode::ReadWrite) != dos::Ok) {
        LogOpenFailure("drop file", path);
        return false;
    }
    std::size_t filled = 0;
    while (filled < record.size()) {
        const long got = file.Read(record.data() + filled, record.size() - filled);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    file.Close();
    if (filled < record.size()) runtime::RunError(runtime::ReadPastEnd, fault_place);
    return true;
}

// ---- PCBoard 14 ----------------------------------------------------------------------

// The last name is what follows the first blank of the full name; a full
// name without a blank is taken whole.
std::string_view LastNameOfFullName(std::string_view full_name) {
    const std::size_t blank = full_name.find(' ');
    return blank == std::string_view::npos ? full_name : full_name.substr(blank + 1);
}

bool IsPadding(char c) { return c == ' ' || c == '\0'; }

// Padding (blanks and NULs) comes off both ends, but a name never becomes
// empty: one of blanks only keeps a single blank.
Text255 TrimmedName(std::string_view name) {
    while (name.size() > 1 && IsPadding(name.front())) name.remove_prefix(1);
    while (name.size() > 1 && IsPadding(name.back())) name.remove_suffix(1);
    return Text255(name);
}

// "Y" means graphics. "N" and "7" (seven-bit plain text) mean none, and so
// does any other letter: colour codes sent to a terminal that cannot show
// them turn the screen into noise, plain text on a colour terminal is only
// plain.
std::int16_t GraphicsLevelOfLetter(std::uint8_t letter) { return letter == 'Y' ? 3 : 1; }

struct ConnectSpeed {
    std::uint16_t speed = 0;
    std::uint16_t error_position = 0;
};

// "2400 " fails on its fifth character only, so four characters are tried
// then; any other text that is no number names a local call.
ConnectSpeed ConnectSpeedOf(std::string_view field) {
    ConvertedNumber number = TextToInt(field);
    if (number.error_position == kConnectSpeedWidth) number = TextToInt(field.substr(0, kConnectSpeedWidth - 1));
    return ConnectSpeed{Low16(number.value), number.error_position};
}

struct LineFacts {
    std::int32_t port = 0;
    std::uint16_t speed = 0;
};

// Port and speed as the record gives them, shown on the console as found. A
// speed that is no number names a local call, whatever the port digit says.
LineFacts LineFactsOf(const Record& record) {
    const char port_digit = static_cast<char>(record[kPortDigitAt]);
    std::int32_t port = dropfiles::NumberIn(std::string_view(&port_digit, 1));
    const std::string_view speed_field = Field(record, kConnectSpeedAt, kConnectSpeedWidth);
    const ConnectSpeed connect = ConnectSpeedOf(speed_field);
    if (connect.error_position != 0) port = 0;
    crt::WriteLn(dropfiles::Pcboard14PortLine(port_digit, Low16(port)));
    crt::WriteLn(dropfiles::Pcboard14BaudLine(speed_field.substr(0, kConnectSpeedWidth - 1), connect.speed,
                                              connect.error_position));
    return LineFacts{port, connect.speed};
}

std::uint16_t FullSpeedOf(std::uint16_t speed) {
    if (speed == 120) return 1200;
    if (speed == 240) return 2400;
    return speed;
}

// ---- PCBoard 12 ----------------------------------------------------------------------

// "L" is a local call, which keeps the 300 that stands for any other letter.
void StoreSpeedOfLetter(std::uint8_t letter) {
    Door.BaudRate = 300;
    switch (letter) {
        case '1': Door.BaudRate = 1200; break;
        case '2': Door.BaudRate = 2400; break;
        case '4': Door.BaudRate = 4800; break;
        case '9': Door.BaudRate = 9600; break;
        case 'L': Door.LocalMode = true; break;
        default: break;
    }
}

// Every whole value a BASIC single carries (below 2^127 in magnitude) is a
// whole number of this type, exactly.
using WholeSeconds = __int128;

WholeSeconds WholeSecondsAt(const Record& record, std::size_t offset) {
    std::array<std::uint8_t, 4> bytes{};
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
    return static_cast<WholeSeconds>(std::trunc(dropfiles::DecodeMbfSingle(bytes)));
}

// Minutes of s seconds rounded half away from zero, held to 0..255.
std::int16_t HeldMinutesOf(WholeSeconds seconds) {
    if (seconds <= 0) return 0;
    const WholeSeconds minutes = (seconds + kSecondsPerMinute / 2) / kSecondsPerMinute;
    return minutes >= kMostMinutes ? kMostMinutes : static_cast<std::int16_t>(minutes);
}

// The seconds allowed less the time between the two clock readings,
// B - C + A, in whole numbers, so no reading is rounded away however far
// apart their sizes are. A step that leaves the type's range can only end
// far outside 0..255 minutes, on the side it left by.
std::int16_t MinutesLeftOf(const Record& record) {
    const WholeSeconds first_clock = WholeSecondsAt(record, kFirstClockAt);
    const WholeSeconds allowed = WholeSecondsAt(record, kSecondsAllowedAt);
    const WholeSeconds second_clock = WholeSecondsAt(record, kSecondClockAt);
    WholeSeconds seconds = 0;
    if (__builtin_sub_overflow(allowed, second_clock, &seconds)) return allowed > second_clock ? kMostMinutes : 0;
    if (__builtin_add_overflow(seconds, first_clock, &seconds)) return first_clock > 0 ? kMostMinutes : 0;
    return HeldMinutesOf(seconds);
}

}  // namespace

void ReadPcboard14() {
    Record record{};
    if (!ReadFirstRecord("PCBoard.Sys", "ReadPcboard14", record)) {
        dropfiles::EndDoorWith(dropfiles::Pcboard14OpenFailureMessage());
    }
    const Text255 first_name = TrimmedName(Field(record, kFirstNameAt, kFirstNameWidth));
    const Text255 last_name = TrimmedName(LastNameOfFullName(Field(record, kFullNameAt, kFullNameWidth)));

    const LineFacts line = LineFactsOf(record);
    const auto minutes = static_cast<std::uint16_t>(record[kMinutesLeftAt] | (record[kMinutesLeftAt + 1] << 8));
    crt::WriteLn(dropfiles::Pcboard14TimeLine(minutes));

    Door.CallerFirstName = UpperCaseText(first_name);
    Door.CallerLastName = UpperCaseText(last_name);
    Door.ComPort = Low8(line.port);
    Door.BaudRate = FullSpeedOf(line.speed);
    Door.GraphicsLevel = GraphicsLevelOfLetter(record[kGraphicsLetterAt]);
    Door.TimeLimit = static_cast<std::int16_t>(minutes);
    Door.AccessLevel = kAccessLevelGiven;
    Door.LocalMode = Door.BaudRate == 0 || Door.ComPort == 0;
}


void ReadPcboard12() {
    Door.AccessLevel = 0;
    Door.LocalMode = false;
    Record record{};
    if (!ReadFirstRecord("PCBOARD.SYS", "ReadPcboard12", record)) {
        dropfiles::EndDoorWith(dropfiles::Pcboard12OpenFailureMessage());
    }
    const dropfiles::SplitName name = dropfiles::SplitRunTogether(Field(record, kCallerNameAt, kCallerNameWidth),
                                                                  dropfiles::NameBreak::BlankOrNul);
    StoreSpeedOfLetter(record[kSpeedLetterAt]);
    Door.GraphicsLevel = record[kAnsiLetterAt] == '0' ? 1 : 3;
    Door.TimeLimit = MinutesLeftOf(record);
    Door.CallerFirstName = UpperCaseText(name.first);
    Door.CallerLastName = UpperCaseText(name.last);
}
