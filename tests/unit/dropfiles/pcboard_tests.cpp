// PCBOARD.SYS in both layouts: the PCBoard 14 speed field and its console
// lines, names, port, graphics letter and minutes; the PCBoard 12 speed
// letter, run-together names and minutes from three BASIC reals; files that
// cannot be opened, are read-only or too short; a case-blind name; and a
// file written by a present-day telnet BBS.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "drop_file_fixture.h"
#include "dropfiles/mbf_single.h"
#include "dropfiles/messages.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

// A 128-byte record of blanks with fields put in by offset.
class PcboardRecord {
public:
    // Overwrites as many bytes as the text has and leaves the rest of the field as it was, so a
    // shorter text does not clear a longer one. Offset plus length must stay within 128, or the
    // record grows.
    PcboardRecord& Put(std::size_t offset, std::string_view text) {
        bytes_.replace(offset, text.size(), text);
        return *this;
    }
    // Low byte first, as the reader expects: 60 is stored as 3C 00 and 0x1234 as 34 12.
    PcboardRecord& PutWord(std::size_t offset, std::uint16_t value) {
        bytes_[offset] = static_cast<char>(value & 0xFF);
        bytes_[offset + 1] = static_cast<char>(value >> 8);
        return *this;
    }
    // The value as a BASIC single: (1 + m / 2^23) * 2^(e - 129).
    PcboardRecord& PutMbf(std::size_t offset, double value) {
        // Zero needs no arithmetic: four zero bytes have exponent 0, which the decoder takes as
        // zero.
        std::array<std::uint8_t, 4> mbf{};
        if (value != 0.0) {
            int exponent = 0;
            // Doubling the fraction brings it to [1, 2), and taking off the leading 1 leaves the
            // part that is stored. 3600 is 0.87890625 * 2^12, so 0.7578125 * 2^23 gives the
            // mantissa 0x610000.
            const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
            const auto mantissa = static_cast<std::uint32_t>(std::lround((fraction * 2.0 - 1.0) * 8388608.0));
            // The mantissa goes low byte first, the sign takes the top bit of the third byte and
            // the exponent comes last. For 3600 that is 12 + 128 = 0x8C. The magnitude must stay
            // below 2^127, or the exponent no longer fits its byte.
            mbf = {static_cast<std::uint8_t>(mantissa & 0xFF), static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
                   static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0)),
                   static_cast<std::uint8_t>(exponent + 128)};
        }
        // The length is given because the bytes may hold zeros, which would end a plain C string
        // early.
        bytes_.replace(offset, 4, reinterpret_cast<const char*>(mbf.data()), 4);
        return *this;
    }
    // Gives a reference into the record. On a temporary, as in most tests here, it lasts to the
    // end of the full statement, long enough for WriteBytes.
    const std::string& Bytes() const { return bytes_; }

private:
    // Blanks rather than zero bytes, so that a field no test fills looks like padding.
    std::string bytes_ = std::string(128, ' ');
};

// A PCBoard 14 record of a remote call on COM1 at 2400 with graphics.
PcboardRecord Pcboard14Record() {
    // The full name at 84 has 25 bytes and so ends just before the minutes at 109; a longer text
    // would run into them. The other offsets hold the graphics letter (11), the five-character
    // speed (18), the first name (25) and the port digit (125).
    PcboardRecord record;
    record.Put(11, "Y").Put(18, "2400 ").Put(25, "John").Put(84, "John Doe").PutWord(109, 60).Put(125, "1");
    return record;
}

// A PCBoard 12 record at 2400 with ANSI and 60 minutes left.
PcboardRecord Pcboard12Record() {
    // The two clock readings at 72 and 80 are equal, so no time has passed and the 3600 seconds
    // allowed at 76 give the full 60 minutes.
    PcboardRecord record;
    record.Put(10, "2").Put(14, "MARY SMITH").Put(57, "1");
    record.PutMbf(72, 36000.0).PutMbf(76, 3600.0).PutMbf(80, 36000.0);
    return record;
}

class PcboardTest : public DropFileTest {};

// ---- The BASIC single -------------------------------------------------------------------

struct MbfCase {
    std::string label;
    std::array<std::uint8_t, 4> bytes;
    double value;
};

// Needs neither files nor door state, so it does without the drop-file fixture.
class MbfSingleTest : public ::testing::TestWithParam<MbfCase> {};

// Exact comparison is right here, since a 24-bit mantissa and its exponent fit a double without
// rounding.
TEST_P(MbfSingleTest, DecodesExponentSignAndMantissa) {
    EXPECT_EQ(dropfiles::DecodeMbfSingle(GetParam().bytes), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MbfSingleTest,
    ::testing::Values(MbfCase{"Sixty", {0x00, 0x00, 0x70, 0x86}, 60.0},
                      MbfCase{"One", {0x00, 0x00, 0x00, 0x81}, 1.0},
                      MbfCase{"MinusOne", {0x00, 0x00, 0x80, 0x81}, -1.0},
                      MbfCase{"OneHalf", {0x00, 0x00, 0x00, 0x80}, 0.5},
                      MbfCase{"AnHourOfSeconds", {0x00, 0x00, 0x61, 0x8C}, 3600.0},
                      MbfCase{"TenHoursOfSeconds", {0x00, 0xA0, 0x0C, 0x90}, 36000.0},
                      MbfCase{"LowestMantissaBit", {0x01, 0x00, 0x00, 0x81}, 1.0 + 1.0 / 8388608.0},
                      // Exponent 0 is zero whatever the other bytes hold.
                      MbfCase{"ExponentZero", {0xFF, 0xFF, 0xFF, 0x00}, 0.0}),
    [](const ::testing::TestParamInfo<MbfCase>& info) { return info.param.label; });

// ---- PCBoard 14 -----------------------------------------------------------------------

struct SpeedFieldCase {
    std::string label;
    // Five characters, so that the whole field of the base record is replaced. The last member is
    // the console line, which shows the first four characters, the number found and the place
    // where conversion stopped, 0 for none.
    std::string field;
    std::uint16_t baud_rate;
    std::uint8_t com_port;
    bool local;
    std::string baud_line;
};

class Pcboard14SpeedTest : public DropFileTest, public ::testing::WithParamInterface<SpeedFieldCase> {};

// The record names port 1 throughout. An expected port of 0 therefore comes from the speed field:
// when no speed is found, the reader drops the port and takes the call as local.
TEST_P(Pcboard14SpeedTest, ReadsTheSpeedFieldAndShowsWhatItFound) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(18, GetParam().field).Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.BaudRate, GetParam().baud_rate);
    EXPECT_EQ(Door.ComPort, GetParam().com_port);
    EXPECT_EQ(Door.LocalMode, GetParam().local);
    EXPECT_EQ(ConsoleRow(2), GetParam().baud_line);
}

INSTANTIATE_TEST_SUITE_P(
    SpeedField, Pcboard14SpeedTest,
    ::testing::Values(SpeedFieldCase{"FourDigits", "2400 ", 2400, 1, false, "      Baud:2400 - 2400 Err:0"},
                      SpeedFieldCase{"FiveDigits", "14400", 14400, 1, false, "      Baud:1440 - 14400 Err:0"},
                      // Taken as 16 bits and shown unsigned.
                      SpeedFieldCase{"Past15Bits", "38400", 38400, 1, false, "      Baud:3840 - 38400 Err:0"},
                      SpeedFieldCase{"Local", "Local", 0, 0, true, "      Baud:Loca - 0 Err:1"},
                      // The blanks fail before the fifth character: local.
                      SpeedFieldCase{"ThreeDigits", "300  ", 0, 0, true, "      Baud:300  - 0 Err:4"},
                      // Old boards wrote the speed in tens.
                      SpeedFieldCase{"TensOf1200", " 120 ", 1200, 1, false, "      Baud: 120 - 120 Err:0"},
                      SpeedFieldCase{"TensOf2400", " 240 ", 2400, 1, false, "      Baud: 240 - 240 Err:0"},
                      SpeedFieldCase{"Zero", "0    ", 0, 0, true, "      Baud:0    - 0 Err:2"}),
    [](const ::testing::TestParamInfo<SpeedFieldCase>& info) { return info.param.label; });

// 0x1234 is 4660, and its two bytes differ, so swapped bytes would show as another number. The
// empty fourth row proves that nothing more is printed.
TEST_F(PcboardTest, Pcboard14ShowsPortSpeedAndTimeOnThreeLines) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(125, "2").PutWord(109, 0x1234).Bytes());
    ReadPcboard14();
    EXPECT_EQ(ConsoleRow(1), "      Port:2 - 2");
    EXPECT_EQ(ConsoleRow(2), "      Baud:2400 - 2400 Err:0");
    EXPECT_EQ(ConsoleRow(3), "  Time Left:4660");
    EXPECT_EQ(ConsoleRow(4), "");
}

// The first name comes from its own field, the last name from the full name after its first blank,
// with later blanks kept. The level is 50 although no field was set for it, and the 7 stored
// before is replaced.
TEST_F(PcboardTest, Pcboard14StoresTheCallersFacts) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(25, "mary").Put(84, "Mary Ann Smith").Bytes());
    Door.AccessLevel = 7;
    ReadPcboard14();
    EXPECT_EQ(Door.CallerFirstName, "MARY");
    EXPECT_EQ(Door.CallerLastName, "ANN SMITH");
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.AccessLevel, 50);
}

// The reverse of a bad speed: port 0 makes the call local, but the speed found is kept.
TEST_F(PcboardTest, Pcboard14PortZeroIsLocalEvenWithASpeed) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(125, "0").Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(ConsoleRow(1), "      Port:0 - 0");
}

TEST_F(PcboardTest, Pcboard14MinutesAreALittleEndianWord) {
    PcboardRecord record = Pcboard14Record();
    // The length of 2 is needed, because the second byte is zero and would otherwise end the text
    // after one.
    record.Put(109, std::string("\x3C\x00", 2));
    WriteBytes("PCBOARD.SYS", record.Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.TimeLimit, 60);

    WriteBytes("PCBOARD.SYS", Pcboard14Record().PutWord(109, 0xFFFF).Bytes());
    ReadPcboard14();
    // The same word is -1 as a signed time limit and 65535 on the console. Each read prints three
    // lines and the screen is not cleared in between, so the second time line lands on row 6.
    EXPECT_EQ(Door.TimeLimit, -1);
    EXPECT_EQ(ConsoleRow(6), "  Time Left:65535");
}

struct FullNameCase {
    std::string label;
    std::string full_name;  // 25 bytes
    std::string last_name;
};

class Pcboard14FullNameTest : public DropFileTest, public ::testing::WithParamInterface<FullNameCase> {};

// Writes only the full name anew; the first name has its own field at 25 and does not matter here.
TEST_P(Pcboard14FullNameTest, LastNameFollowsTheFirstBlankOfTheFullName) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(84, GetParam().full_name).Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.CallerLastName, GetParam().last_name);
}

INSTANTIATE_TEST_SUITE_P(
    FullName, Pcboard14FullNameTest,
    ::testing::Values(FullNameCase{"TwoWords", "John Doe                 ", "DOE"},
                      FullNameCase{"TwoBlanks", "John  Doe                ", "DOE"},
                      // No blank at all: the whole full name.
                      FullNameCase{"NulPadded", std::string("MADONNA") + std::string(18, '\0'), "MADONNA"},
                      FullNameCase{"FillsTheField", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
                      // Blank padding is a blank: what follows is padding only,
                      // and a name of padding keeps one blank.
                      FullNameCase{"BlankPadded", "MADONNA                  ", " "}),
    [](const ::testing::TestParamInfo<FullNameCase>& info) { return info.param.label; });

// Blanks and zero bytes are mixed at both ends, so taking off one kind and then the other once
// would not be enough. The 15 bytes cover John from the base record.
TEST_F(PcboardTest, Pcboard14TrimsBlanksAndNulsFromTheFirstName) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(25, std::string("\0 jo ann\0  \0\0\0\0\0\0", 15)).Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.CallerFirstName, "JO ANN");
}

struct GraphicsLetterCase {
    std::string label;
    char letter;
    std::int16_t graphics_level;
};

class Pcboard14GraphicsTest : public DropFileTest, public ::testing::WithParamInterface<GraphicsLetterCase> {};

// A small y is not enough; the letter is compared as it stands.
TEST_P(Pcboard14GraphicsTest, OnlyYMeansGraphics) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(11, std::string(1, GetParam().letter)).Bytes());
    ReadPcboard14();
    EXPECT_EQ(Door.GraphicsLevel, GetParam().graphics_level);
}

INSTANTIATE_TEST_SUITE_P(GraphicsLetter, Pcboard14GraphicsTest,
                         ::testing::Values(GraphicsLetterCase{"Y", 'Y', 3}, GraphicsLetterCase{"N", 'N', 1},
                                           GraphicsLetterCase{"Digit", '7', 1},
                                           // Unknown letters are taken as no graphics.
                                           GraphicsLetterCase{"SmallY", 'y', 1}, GraphicsLetterCase{"X", 'X', 1},
                                           GraphicsLetterCase{"Blank", ' ', 1}),
                         [](const ::testing::TestParamInfo<GraphicsLetterCase>& info) { return info.param.label; });

// The speed field begins with Teln, which fails at its first character. So the speed is 0, port 1
// from the file is shown but 0 is stored, and the call is local. Names, graphics and minutes are
// read as usual.
TEST_F(PcboardTest, Pcboard14ReadsTheTelnetBoardSample) {
    CopySample("PCBOARD.SYS");
    ReadPcboard14();
    EXPECT_EQ(ConsoleRow(1), "      Port:1 - 0");
    EXPECT_EQ(ConsoleRow(2), "      Baud:Teln - 0 Err:1");
    EXPECT_EQ(ConsoleRow(3), "  Time Left:55");
    EXPECT_EQ(Door.CallerFirstName, "JOHN");
    EXPECT_EQ(Door.CallerLastName, "DOE");
    EXPECT_EQ(Door.ComPort, 0);
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.TimeLimit, 55);
    EXPECT_EQ(Door.AccessLevel, 50);
}

// ---- PCBoard 12 -----------------------------------------------------------------------

struct SpeedLetterCase {
    std::string label;
    char letter;
    std::uint16_t baud_rate;
    bool local;
};

class Pcboard12SpeedTest : public DropFileTest, public ::testing::WithParamInterface<SpeedLetterCase> {};

// LocalMode starts as the opposite of the expected value, so every row proves that the reader sets
// it.
TEST_P(Pcboard12SpeedTest, TheLetterGivesTheSpeed) {
    WriteBytes("PCBOARD.SYS", Pcboard12Record().Put(10, std::string(1, GetParam().letter)).Bytes());
    Door.LocalMode = !GetParam().local;
    ReadPcboard12();
    EXPECT_EQ(Door.BaudRate, GetParam().baud_rate);
    EXPECT_EQ(Door.LocalMode, GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(SpeedLetter, Pcboard12SpeedTest,
                         ::testing::Values(SpeedLetterCase{"One", '1', 1200, false},
                                           SpeedLetterCase{"Two", '2', 2400, false},
                                           SpeedLetterCase{"Four", '4', 4800, false},
                                           SpeedLetterCase{"Nine", '9', 9600, false},
                                           SpeedLetterCase{"L", 'L', 300, true},
                                           SpeedLetterCase{"Five", '5', 300, false},
                                           SpeedLetterCase{"SmallL", 'l', 300, false},
                                           SpeedLetterCase{"Blank", ' ', 300, false}),
                         [](const ::testing::TestParamInfo<SpeedLetterCase>& info) { return info.param.label; });

struct SecondsCase {
    std::string label;
    double first_clock, allowed, second_clock;
    std::int16_t minutes;
};

class Pcboard12MinutesTest : public DropFileTest, public ::testing::WithParamInterface<SecondsCase> {};

// With clocks at 36000 and 36600, 600 of the 3600 seconds are gone; the 3000 left are 50 minutes.
TEST_P(Pcboard12MinutesTest, MinutesAreTheSecondsAllowedLessTheTimeBetweenTheClocks) {
    const SecondsCase& c = GetParam();
    WriteBytes("PCBOARD.SYS",
               Pcboard12Record().PutMbf(72, c.first_clock).PutMbf(76, c.allowed).PutMbf(80, c.second_clock).Bytes());
    ReadPcboard12();
    EXPECT_EQ(Door.TimeLimit, c.minutes);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Pcboard12MinutesTest,
    ::testing::Values(SecondsCase{"TenMinutesGone", 36000, 3600, 36600, 50},
                      SecondsCase{"AllGone", 36000, 3600, 40000, 0},
                      SecondsCase{"MoreThan255", 36000, 20000, 36000, 255},
                      SecondsCase{"NinetySeconds", 0, 90, 0, 2}, SecondsCase{"EightyNineSeconds", 0, 89, 0, 1},
                      SecondsCase{"HalfAMinute", 0, 30, 0, 1}, SecondsCase{"HalfAMinuteLessOne", 0, 29, 0, 0},
                      SecondsCase{"Exactly255", 0, 15300, 0, 255}, SecondsCase{"HalfPast255", 0, 15330, 0, 255},
                      SecondsCase{"JustUnderHalfPast254", 0, 15269, 0, 254},
                      // Each reading loses its fraction first, towards zero.
                      SecondsCase{"FractionOfTheSecondClock", 0, 30, 0.9, 1},
                      SecondsCase{"NegativeFractionOfTheSecondClock", 0, 29, -0.9, 0},
                      SecondsCase{"FractionOfTheAllowance", 0, 90.9, 0, 2},
                      // Far beyond 16 bits, both ways.
                      SecondsCase{"FarPast16Bits", 0, 1e30, 0, 255}, SecondsCase{"FarBelowZero", 0, -1e30, 0, 0},
                      // Readings far apart in size: 2^60 - 60 needs more than
                      // 53 bits, and the 60 seconds must not be rounded away.
                      SecondsCase{"HugeAllowance", 60, 0x1p60, 0x1p60, 1},
                      SecondsCase{"HugeClock", 0x1p60, -0x1p60, -60, 1},
                      // At the edge of what a single holds, every step in range or not.
                      SecondsCase{"LargestSingles", 0x1.fffffep126, 0x1.fffffep126, -0x1.fffffep126, 255},
                      SecondsCase{"SmallestSingles", -0x1.fffffep126, -0x1.fffffep126, 0x1.fffffep126, 0},
                      SecondsCase{"LargestClocksApart", 0x1.fffffep126, 30, 0x1.fffffep126, 1}),
    [](const ::testing::TestParamInfo<SecondsCase>& info) { return info.param.label; });

// This layout offers the reader no port, so the 3 set before must survive. Blanks inside the rest
// of the name are dropped, unlike PCBoard 14, and the level is set to 0, not 50. Nothing is
// printed.
TEST_F(PcboardTest, Pcboard12StoresTheCallersFactsAndKeepsThePort) {
    WriteBytes("PCBOARD.SYS", Pcboard12Record().Put(14, "mary ann smith").Bytes());
    Door.ComPort = 3;
    Door.AccessLevel = 7;
    ReadPcboard12();
    EXPECT_EQ(Door.CallerFirstName, "MARY");
    EXPECT_EQ(Door.CallerLastName, "ANNSMITH");
    EXPECT_EQ(Door.ComPort, 3);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_EQ(Door.AccessLevel, 0);
    EXPECT_EQ(ConsoleRow(1), "");
}

// The first zero byte ends the first name; zero bytes and blanks after it are left out, which
// joins LEE and X. The 11 bytes also cover all of MARY SMITH from the base record.
TEST_F(PcboardTest, Pcboard12NulSplitsTheNameLikeABlank) {
    WriteBytes("PCBOARD.SYS", Pcboard12Record().Put(14, std::string("ANN\0LEE\0\0 X", 11)).Bytes());
    ReadPcboard12();
    EXPECT_EQ(Door.CallerFirstName, "ANN");
    EXPECT_EQ(Door.CallerLastName, "LEEX");
}

// The test is for 0, not for 1: a blank counts as ANSI. PCBoard 14 leans the other way, where an
// unknown letter means plain text.
TEST_F(PcboardTest, Pcboard12AnsiLetterZeroMeansPlainText) {
    WriteBytes("PCBOARD.SYS", Pcboard12Record().Put(57, "0").Bytes());
    ReadPcboard12();
    EXPECT_EQ(Door.GraphicsLevel, 1);
    WriteBytes("PCBOARD.SYS", Pcboard12Record().Put(57, " ").Bytes());
    ReadPcboard12();
    EXPECT_EQ(Door.GraphicsLevel, 3);
}

// ---- Both layouts: open and read failures -------------------------------------------------

struct LayoutCase {
    // Held as a pointer so that one test body can run either reader, and compared where the
    // expected result depends on the layout.
    void (*reader)();
    std::string failure_message;  // bytes as written
    // Differs from the message where there are bells, as they sound but leave no character in the
    // row.
    std::string failure_row;      // as the screen shows it
    std::string fault_place;
};

class PcboardLayoutTest : public DropFileTest, public ::testing::WithParamInterface<LayoutCase> {};

// No file is written, so the open itself fails. The halt carries code 0, not an error code.
TEST_P(PcboardLayoutTest, MissingFileIsReportedAndEndsWithCodeZero) {
    EXPECT_EQ(HaltCodeOf(GetParam().reader), 0);
    EXPECT_EQ(ConsoleRow(1), GetParam().failure_row);
}

// Checks the text directly, since the console rows cannot show whether the bells are there.
TEST_P(PcboardLayoutTest, FailureMessageHasItsBells) {
    const std::string message = GetParam().reader == &ReadPcboard14 ? dropfiles::Pcboard14OpenFailureMessage()
                                                                    : dropfiles::Pcboard12OpenFailureMessage();
    EXPECT_EQ(message, GetParam().failure_message);
}

// Opened for writing too, so a read-only file is refused, even for root.
TEST_P(PcboardLayoutTest, ReadOnlyFileCountsAsNotOpenable) {
    // A complete record, so that the refusal can only come from the missing write permission.
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Bytes());
    MakeReadOnly("PCBOARD.SYS");
    EXPECT_EQ(HaltCodeOf(GetParam().reader), 0);
    EXPECT_EQ(ConsoleRow(1), GetParam().failure_row);
}

// One byte short of a record. The open succeeds and the read fails, so the code is 100 instead of
// 0, and the report names the reader at fault.
TEST_P(PcboardLayoutTest, FileShorterThanARecordGivesTheRuntimeErrorReport) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Bytes().substr(0, 127));
    EXPECT_EQ(HaltCodeOf(GetParam().reader), 100);
    EXPECT_EQ(ConsoleRow(1), "Runtime error 100 at " + GetParam().fault_place + ".");
}

TEST_P(PcboardLayoutTest, FindsTheFileWhateverTheCaseOfItsName) {
    // One record serves both layouts: PCBoard 14 takes John at 25, PCBoard 12 takes its speed
    // letter at 10 and ANN LEE at 14.
    WriteBytes("pcboard.sys", Pcboard14Record().Put(10, "9").Put(14, "ANN LEE").Bytes());
    EXPECT_EQ(HaltCodeOf(GetParam().reader), -1);
    EXPECT_EQ(Door.CallerFirstName, GetParam().reader == &ReadPcboard14 ? "JOHN" : "ANN");
}

// Only the first record counts; more bytes after it are left alone.
TEST_P(PcboardLayoutTest, ReadsOnlyTheFirstRecordOfALongerFile) {
    WriteBytes("PCBOARD.SYS", Pcboard14Record().Put(14, "ANN LEE").Bytes() + std::string(16, 'Z'));
    EXPECT_EQ(HaltCodeOf(GetParam().reader), -1);
    EXPECT_FALSE(Door.CallerFirstName.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PcboardLayoutTest,
    ::testing::Values(LayoutCase{&ReadPcboard14, "...Unable to open PCBoard.Sys file...",
                                 "...Unable to open PCBoard.Sys file...", "ReadPcboard14"},
                      LayoutCase{&ReadPcboard12, "\a\a\aCan't read system file PCBOARD.SYS\a\a\a",
                                 "Can't read system file PCBOARD.SYS", "ReadPcboard12"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.fault_place; });

}  // namespace
