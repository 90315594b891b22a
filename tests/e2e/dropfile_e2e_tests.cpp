// End-to-end tests of the drop files: for each BBS type the door is started
// in a directory holding that board's drop file (written here, or one of the
// real samples) and must report the call on the sysop's console, then serve
// the caller on the port the file names, or run locally when it says so.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// --- Drop-file fixtures ---------------------------------------------------------

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Puts text into a record at a 0-based offset.
void Put(std::string& record, std::size_t offset, std::string_view text) {
    record.replace(offset, text.size(), text);
}

// A PCBoard 14 record: graphics "Y", the given speed field and port digit,
// 60 minutes left.
std::string Pcboard14(std::string_view speed_field, char port_digit) {
    std::string record(128, ' ');
    Put(record, 11, "Y");
    Put(record, 18, speed_field);
    Put(record, 25, "Jane");
    Put(record, 84, "Jane Doe");
    Put(record, 109, std::string("\x3c\x00", 2));
    record[125] = port_digit;
    return record;
}

// Microsoft Binary Format, single precision: exponent byte last, sign in
// the top bit of the third byte.
std::string MbfSingle(double value) {
    if (value == 0) return std::string(4, '\0');
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    const auto mantissa = static_cast<std::uint32_t>(std::lround((fraction * 2 - 1) * (1u << 23)));
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(mantissa & 0xFF);
    bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
    bytes[2] = static_cast<char>(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
    bytes[3] = static_cast<char>(exponent + 128);
    return bytes;
}

// A PCBoard 12 record: 9600 bit/s, ANSI, and 3000 seconds (50 minutes) left.
std::string Pcboard12() {
    std::string record(128, ' ');
    Put(record, 10, "9");
    Put(record, 14, "Jane Doe");
    Put(record, 57, "1");
    Put(record, 72, MbfSingle(36000));
    Put(record, 76, MbfSingle(3600));
    Put(record, 80, MbfSingle(36600));
    return record;
}

std::string Dorinfo(const std::string& port, const std::string& speed, const std::string& first,
                    const std::string& last, const std::string& graphics, const std::string& minutes) {
    return Lines({"LANTERN BBS", "TARVO", "KELMI", port, speed, "0", first, last, "Tartu", graphics, "50", minutes});
}

std::string ChainTxt() {
    std::vector<std::string> lines(23, "0");
    lines[1] = "Jane Doe";
    lines[10] = "80";        // security level
    lines[13] = "1";         // ANSI
    lines[14] = "1";         // remote
    lines[15] = "3600.00";   // seconds left
    lines[19] = "19200";
    lines[20] = "1";
    lines[21] = "LANTERN BBS";
    lines[22] = "TARVO KELMI";
    return Lines(lines);
}

std::string CallinfoBbs() {
    std::vector<std::string> lines(31, "");
    lines[0] = "Jane Doe";
    lines[3] = "30";
    lines[4] = "60";
    lines[5] = "Color";
    lines[27] = "Remote";
    lines[28] = "COM2";
    lines[30] = "2400";
    return Lines(lines);
}

// DOOR.SYS and DOOR32.SYS as a board writes them that pads its numbers
// with blanks: they are read as the numbers they are.
std::string PaddedDoorSys() {
    std::vector<std::string> lines(20, "0 ");
    lines[0] = "COM2: ";
    lines[1] = "19200 ";
    lines[3] = "4 ";
    lines[9] = "Jane Doe";
    lines[14] = "30 ";
    lines[18] = "45 ";
    lines[19] = "GR";
    return Lines(lines);
}

std::string PaddedDoor32Sys() {
    return Lines({"2 ", "3 ", "38400 ", "Board 1.0", "1", "Jane Doe", "jane", "50 ", "60 ", "1 ", "3 "});
}

std::string InfoBbs() { return Lines({"Jane Doe", "2400", "1", "50", "False", "Tartu", "60", "TRUE", "0"}); }

// One of the real drop files kept with the project's shared samples. Read
// and written afresh: the samples are read-only, and PCBOARD.SYS must be
// writable to be opened at all.
std::string Sample(const std::string& name) {
    std::ifstream file(std::string(GIFSPECT_SHARED_DIR) + "/samples/dropfiles/" + name, std::ios::binary);
    if (!file) ADD_FAILURE() << "missing sample " << name;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// --- What the console must show --------------------------------------------------

struct Report {
    std::string baud_rate;
    bool local;
    int graphics;
    int minutes;
    int port;
    std::string user;
    int access;
    std::string io_type;
};

// The report's rows as the sysop reads them (trailing blanks trimmed).
std::vector<std::string> ReportRows(const Report& report) {
    auto trimmed = [](std::string text) {
        const auto last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
        return text;
    };
    return {"Com port information",
            "    Baud rate: " + report.baud_rate,
            "        Local: " + std::string(report.local ? "TRUE" : "FALSE"),
            "     Graphics: " + std::to_string(report.graphics),
            "    Time left: " + std::to_string(report.minutes),
            "     Com Port: " + std::to_string(report.port),
            trimmed("         User: " + report.user),
            " Access level: " + std::to_string(report.access),
            "",
            "      IO Type: " + report.io_type};
}

enum class Call { Remote, Local };

// The drop file of a case: written from bytes here, or one of the shared
// samples (read when the test runs); no name for a type that reads none.
struct DropFile {
    std::string name{};
    std::string bytes{};
    bool from_samples{false};
};

DropFile Written(const std::string& name, const std::string& bytes) { return {name, bytes, false}; }
DropFile Shared(const std::string& name) { return {name, "", true}; }
const DropFile kNoFile{};

struct DropFileCase {
    std::string label;
    std::string configuration;
    DropFile file;
    std::vector<std::string> arguments;
    // The COM port the caller's socket is wired to (for a local call: the
    // one a wrong door would talk on).
    int wired_port;
    std::vector<std::string> reader_lines;  // what the reader itself shows first
    Report report;
    Call call;
};

void PrintTo(const DropFileCase& test, std::ostream* out) { *out << test.label; }

class DropFileTest : public ::testing::TestWithParam<DropFileCase> {
protected:
    void Start() {
        const DropFileCase& test = GetParam();
        directory_.WriteFile("gifspect.ctl", test.configuration);
        if (!test.file.name.empty()) {
            directory_.WriteFile(test.file.name, test.file.from_samples ? Sample(test.file.name) : test.file.bytes);
        }
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        DoorOptions options;
        options.arguments = test.arguments;
        options.working_directory = directory_.Path();
        options.caller_line = true;
        options.caller_port = test.wired_port;
        door_ = std::make_unique<DoorProcess>(std::move(options));
    }

    // The report rows as they stand on the console during the pause after
    // the report, or nothing if it never showed in full.
    std::vector<std::string> ShownReport() {
        std::vector<std::string> rows;
        door_->WaitForConsole([&](const VirtualScreen& screen) {
            const int first = screen.FindRow("Com port information");
            if (first == 0 || screen.RowText(first + 9).rfind("      IO Type: ", 0) != 0) return false;
            rows.clear();
            for (int row = first; row <= first + 9; ++row) rows.push_back(screen.RowText(row));
            return true;
        });
        return rows;
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_P(DropFileTest, ReportsTheCallAndServesItOnItsPort) {
    Start();
    const DropFileCase& test = GetParam();
    EXPECT_EQ(ShownReport(), ReportRows(test.report)) << door_->Describe();
    for (const std::string& line : test.reader_lines) {
        EXPECT_TRUE(door_->Console().EverShownRow(line)) << "|" << line << "|\n" << door_->Describe();
    }
    ASSERT_TRUE(door_->WaitForConsole(PromptShown)) << door_->Describe();
    if (test.call == Call::Remote) {
        ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& screen) {
            return screen.RowText(1).find(kTitleStart) != std::string::npos && PromptShown(screen);
        })) << door_->Describe();
        door_->SendAsCaller("\r");
    } else {
        door_->Settle();
        EXPECT_EQ(door_->CallerBytes(), "") << "a local call sent to the line\n" << door_->Describe();
        door_->SendKeys("\r");
    }
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

const std::string kFossil = "FOSSIL";
const std::string kInternal = "INTERNAL";

std::vector<DropFileCase> Cases() {
    return {
        {"QuickDorinfo", "BBSTYPE QUICK\n", Written("DORINFO1.DEF",
         Dorinfo("COM1", "2400 BAUD,N,8,1", "Jane", "Doe", "2", "45")), {"1", "FIRST.GIF"}, 1, {},
         {"2400", false, 3, 45, 1, "JANE DOE", 50, kFossil}, Call::Remote},
        {"RbbsDorinfoOnCom2WithTheUartDriver", "BBSTYPE RBBS\nINTERNAL\n", Written("DORINFO1.DEF",
         Dorinfo("COM2", " 9600 BAUD,N,8,1", "Mary Ann", "Smith", "0", "30")), {"1", "FIRST.GIF"}, 2, {},
         {"9600", false, 1, 30, 2, "MARY ANN SMITH", 50, kInternal}, Call::Remote},
        {"QuickDorinfoLocal", "BBSTYPE QUICK\n", Written("DORINFO1.DEF",
         Dorinfo("COM0", "LOCAL", "Jane", "Doe", "2", "60")), {"1", "FIRST.GIF"}, 1, {},
         {"0", true, 3, 60, 0, "JANE DOE", 50, kFossil}, Call::Local},
        {"Pcb14", "BBSTYPE PCB14\n", Written("PCBOARD.SYS", Pcboard14("14400", '2')), {"1", "FIRST.GIF"}, 2,
         {"      Port:2 - 2", "      Baud:1440 - 14400 Err:0", "  Time Left:60"},
         {"14400", false, 3, 60, 2, "JANE DOE", 50, kFossil}, Call::Remote},
        {"Pcb12PortFromTheConfiguration", "BBSTYPE PCB12\nCOMPORT 2\n", Written("PCBOARD.SYS", Pcboard12()),
         {"1", "FIRST.GIF"}, 2, {}, {"9600", false, 3, 50, 2, "JANE DOE", 0, kFossil}, Call::Remote},
        {"WwivChainTxt", "BBSTYPE WWIV\n", Written("CHAIN.TXT", ChainTxt()), {"1", "FIRST.GIF"}, 1,
         {"Opening file \"Chain.txt\""}, {"19200", false, 3, 60, 1, "Jane Doe", 80, kFossil}, Call::Remote},
        {"WildcatCallinfoBbs", "BBSTYPE WILDCAT\n", Written("CALLINFO.BBS", CallinfoBbs()), {"1", "FIRST.GIF"}, 2,
         {"Opening file \"Callinfo.bbs\""}, {"2400", false, 3, 60, 2, "Jane Doe", 30, kFossil}, Call::Remote},
        {"PhoenixInfoBbsWithTheUartDriver", "BBSTYPE PHOENIX\nINTERNAL\n", Written("INFO.BBS", InfoBbs()),
         {"1", "FIRST.GIF"}, 1, {"Opening file \"info.bbs\""},
         {"2400", false, 3, 60, 1, "Jane Doe", 50, kInternal}, Call::Remote},
        // EDIT takes port, speed and minutes from parameters 1 to 3, but the
        // lookup takes exactly two: the directory list is the port, the GIF
        // name the speed (no number: 0), and the minutes are missing (0).
        {"EditPortFromTheDirectoryList", "BBSTYPE EDIT\n", kNoFile, {"1", "FIRST.GIF"}, 1, {},
         {"0", false, 3, 0, 1, "", 255, kFossil}, Call::Remote},
        {"EditCom2WithTheUartDriver", "BBSTYPE EDIT\nINTERNAL\n", kNoFile, {"2", "FIRST.GIF"}, 2, {},
         {"0", false, 3, 0, 2, "", 255, kInternal}, Call::Remote},
        {"EditDirectoryListNoNumberIsLocal", "BBSTYPE EDIT\n", kNoFile, {".", "FIRST.GIF"}, 1, {},
         {"0", true, 3, 0, 0, "", 255, kFossil}, Call::Local},
        {"DoorSysPaddedWithBlanks", "BBSTYPE DOORSYS\n", Written("DOOR.SYS", PaddedDoorSys()),
         {"1", "FIRST.GIF"}, 2, {"Opening file \"Door.sys\""},
         {"19200", false, 3, 45, 2, "Jane Doe", 30, kFossil}, Call::Remote},
        {"Door32SysPaddedWithBlanks", "BBSTYPE DOOR32\n", Written("DOOR32.SYS", PaddedDoor32Sys()),
         {"1", "FIRST.GIF"}, 1, {"Opening file \"Door32.sys\""},
         {"-27136", false, 3, 60, 1, "Jane Doe", 50, kFossil}, Call::Remote},
        // The real samples.
        {"SampleDorinfo1Def", "BBSTYPE QUICK\n", Shared("DORINFO1.DEF"), {"1", "FIRST.GIF"}, 2, {},
         {"-27136", false, 2, 60, 2, "JASON KESSLER", 10, kFossil}, Call::Remote},
        {"SampleChainTxt", "BBSTYPE WWIV\n", Shared("CHAIN.TXT"), {"1", "FIRST.GIF"}, 1,
         {"Opening file \"Chain.txt\""}, {"2400", false, 3, 38, 1, "ANTONIN ARTAUD", 90, kFossil}, Call::Remote},
        {"SampleCallinfoBbsIsLocal", "BBSTYPE WILDCAT\n", Shared("CALLINFO.BBS"),
         {"1", "FIRST.GIF"}, 1, {"Opening file \"Callinfo.bbs\""},
         {"-27136", true, 1, 120, 0, "Jim Harrer", 1000, kFossil}, Call::Local},
        // "Telne" in the speed field: a telnet board's call, taken as local.
        {"SamplePcboardSysTelnetIsLocal", "BBSTYPE PCB14\n", Shared("PCBOARD.SYS"),
         {"1", "FIRST.GIF"}, 1, {"      Port:1 - 0", "      Baud:Teln - 0 Err:1", "  Time Left:55"},
         {"0", true, 3, 55, 0, "JOHN DOE", 50, kFossil}, Call::Local},
    };
}

INSTANTIATE_TEST_SUITE_P(BbsTypes, DropFileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DropFileCase>& info) { return info.param.label; });

}  // namespace
}  // namespace e2e
