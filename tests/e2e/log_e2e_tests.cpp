// The door log (HATCH_LOG) end to end on the real binary: a headless call
// logs its start, one line per picture looked up, the console's own messages
// (and none of the screens the caller was shown) and its end with the exit
// code; the ways a door ends each give their reason; previews are logged
// with their outcome; and with a console the sysop's actions are logged, the
// console's messages are not.
#include "door_screen.h"
#include "harness.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

const std::string kConsolePrefix = "console: ";

const std::string kStartLine = "start, caller \"JOHN CALLER\", BBS type QUICK/RBBS (7), line COM1 FOSSIL 38400";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

enum class Console { Headless, OnTerminal };

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("NEWER.GIF", GifHeader(GifVersion::Gif89a, 64, 48, 0x83, 500));
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    }

    // The clock starts at noon and runs at the host's pace unless told.
    DoorProcess& Start(Console console, std::vector<std::pair<std::string, std::string>> environment = {},
                       const std::string& clock = "12:00:00") {
        DoorOptions options;
        // The first parameter is the directory list and names DORINFO1.DEF.
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.caller_line = true;
        options.environment = std::move(environment);
        options.environment.emplace_back("HATCH_LOG", LogPath().string());
        options.environment.emplace_back("HATCH_CLOCK", clock);
        if (console == Console::Headless) options.environment.emplace_back("HATCH_CONSOLE", "none");
        door_ = std::make_unique<DoorProcess>(std::move(options));
        return *door_;
    }

    // The caller's screen shows everything the door does; a headless console
    // shows nothing.
    void WaitForCallerPrompt() {
        ASSERT_TRUE(door_->WaitForCaller(PromptWaitsForAnswer)) << door_->Describe();
        door_->Settle();
    }
    void WaitForConsolePrompt() {
        ASSERT_TRUE(door_->WaitForBoth(PromptWaitsForAnswer)) << door_->Describe();
        door_->Settle();
    }
    void WaitForCallerRow(int row, const std::string& text) {
        ASSERT_TRUE(door_->WaitForCaller([&](const VirtualScreen& caller) {
            return caller.RowText(row) == text;
        })) << "row " << row << " never read |" << text << "|\n" << door_->Describe();
        door_->Settle();
    }
    void WaitForConsoleText(const std::string& text) {
        ASSERT_TRUE(door_->WaitForConsoleText(text)) << "never shown: " << text << "\n" << door_->Describe();
        door_->Settle();
    }

    void WaitForLogged(const std::string& event) {
        ASSERT_TRUE(door_->WaitUntil([&] { return Logged(event); })) << "never logged: " << event << "\n"
                                                                     << LogText() << door_->Describe();
    }

    std::filesystem::path LogPath() const { return directory_.Path() / "door.log"; }
    std::string LogText() const {
        std::ifstream file(LogPath(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream text(LogText());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    // The lines without their stamps.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : LogLines()) {
            const std::size_t end_of_stamp = line.find("] ");
            events.push_back(end_of_stamp == std::string::npos ? line : line.substr(end_of_stamp + 2));
        }
        return events;
    }
    std::vector<std::string> EventsOtherThanConsole() const {
        std::vector<std::string> events = Events();
        std::erase_if(events, [](const std::string& event) { return StartsWith(event, kConsolePrefix); });
        return events;
    }
    bool Logged(const std::string& event) const {
        const std::vector<std::string> events = Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_F(LogTest, AHeadlessCallIsLoggedFromStartToEnd) {
    // A tab where a blank was meant makes one word of the line: it sets nothing.
    directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n; a comment\nSTATUS\tOFF\n");
    Start(Console::Headless);
    WaitForCallerPrompt();
    door_->SendAsCaller("NEWER.GIF\r");
    WaitForCallerRow(kErrorRow, "         Not a GIF file, or header read error.     Press any key");
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    // A name with a quote, a tab and a backslash in it is written as data.
    door_->SendAsCaller("\"\t\\.GIF\r");
    ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& caller) {
        return caller.RowText(kErrorRow).find("Error opening file") != std::string::npos;
    })) << door_->Describe();
    door_->Settle();
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    door_->SendAsCaller("MISSING.GIF\r");
    WaitForCallerRow(kErrorRow, "              Error opening file MISSING.GIF. Press any key");
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    door_->SendAsCaller("FIRST.GIF\r");
    WaitForCallerPrompt();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();

    EXPECT_EQ(EventsOtherThanConsole(),
              (std::vector<std::string>{
                  "gifspect.ctl line 3 sets nothing: \"STATUS\\x09OFF\"",
                  kStartLine,
                  "picture \"FIRST.GIF\" shown",
                  "picture \"NEWER.GIF\" no GIF87a",
                  "picture \"\\x22\\x09\\\\.GIF\" failed to open: no plain file name",
                  "picture \"MISSING.GIF\" failed to open: not in the current directory nor along the directory list",
                  "picture \"FIRST.GIF\" shown",
                  "end, exit code 0, normal end",
              }))
        << LogText();
    // The speed as it is, where the console shows the signed 16-bit number.
    EXPECT_TRUE(Logged("console:     Baud rate: 38400")) << LogText();
    // What the console alone was told is there, in the order it was told.
    const std::vector<std::string> events = Events();
    const auto report = std::find(events.begin(), events.end(), "console: Com port information");
    const auto start = std::find(events.begin(), events.end(), kStartLine);
    const auto released = std::find(events.begin(), events.end(), "console: De-initializing fossil.");
    EXPECT_TRUE(report < start && start < released && released + 1 == events.end() - 1) << LogText();
    EXPECT_TRUE(Logged("console:          User: JOHN CALLER")) << LogText();
    // The screens the caller was shown reached the console as copies only.
    for (const std::string& event : events) {
        EXPECT_EQ(event.find("Colors:"), std::string::npos) << event;
        EXPECT_EQ(event.find("Enter next GIF"), std::string::npos) << event;
        EXPECT_NE(event, "console: by Henrik Saar & Mart Oja");
    }
    // Every line from the start on carries the node; nothing but plain text
    // reached the file.
    const std::vector<std::string> lines = LogLines();
    for (std::size_t i = static_cast<std::size_t>(start - events.begin()); i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(" node 1 ["), std::string::npos) << lines[i];
    }
    for (const char c : LogText()) EXPECT_TRUE((c >= 32 && c < 127) || c == '\n') << static_cast<int>(c);
}

// With previews asked for and GIF89a taken: each picture's preview drawn,
// declined or not drawn with the reason the caller was given, and a refused
// file named for both signatures.
TEST_F(LogTest, PreviewsAreLoggedWithTheirOutcome) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\nGIF89A\nPREVIEW ASK\n");
    std::ifstream quarters(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "tests" / "fixtures" / "pictures" /
                               "QUARTERS.GIF",
                           std::ios::binary);
    std::ostringstream quarters_bytes;
    quarters_bytes << quarters.rdbuf();
    directory_.WriteFile("QUARTERS.GIF", quarters_bytes.str());
    directory_.WriteFile("NOTAGIF.GIF", "plain text\r\n");
    Start(Console::Headless);
    const std::string question = "         Show a preview of this picture?  (Y/N)";
    // FIRST.GIF is a header and zeros: no picture in it.
    WaitForCallerRow(kErrorRow, "         No preview: the picture's data is damaged.  Press any key");
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    door_->SendAsCaller("QUARTERS.GIF\r");
    WaitForCallerRow(kErrorRow, question);
    door_->SendAsCaller("y");
    WaitForCallerRow(24, std::string(33, ' ') + "Press any key");
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    door_->SendAsCaller("QUARTERS.GIF\r");
    WaitForCallerRow(kErrorRow, question);
    door_->SendAsCaller("n");
    WaitForCallerPrompt();
    door_->SendAsCaller("NOTAGIF.GIF\r");
    WaitForCallerRow(kErrorRow, "         Not a GIF file, or header read error.     Press any key");
    door_->SendAsCaller(" ");
    WaitForCallerPrompt();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();

    EXPECT_EQ(EventsOtherThanConsole(), (std::vector<std::string>{
                                            kStartLine,
                                            "picture \"FIRST.GIF\" shown",
                                            "preview of \"FIRST.GIF\" not drawn: the picture's data is damaged",
                                            "picture \"QUARTERS.GIF\" shown",
                                            "preview of \"QUARTERS.GIF\" drawn",
                                            "picture \"QUARTERS.GIF\" shown",
                                            "preview of \"QUARTERS.GIF\" declined",
                                            "picture \"NOTAGIF.GIF\" no GIF87a or GIF89a",
                                            "end, exit code 0, normal end",
                                        }))
        << LogText();
}

struct EndCase {
    std::string label;
    std::function<void(DoorProcess&)> end;
    std::string end_line;
    std::string console_line;  // logged before the end, or empty
    std::string clock{"12:00:00"};
};

void PrintTo(const EndCase& end_case, std::ostream* out) { *out << end_case.label; }

class LogEndTest : public LogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LogEndTest, TheEndIsLoggedWithItsReasonAndExitCode) {
    Start(Console::Headless, {}, GetParam().clock);
    WaitForCallerPrompt();
    GetParam().end(*door_);
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    const std::vector<std::string> events = EventsOtherThanConsole();
    ASSERT_FALSE(events.empty()) << LogText();
    EXPECT_EQ(events.front(), kStartLine) << LogText();
    EXPECT_EQ(events.back(), GetParam().end_line) << LogText();
    if (!GetParam().console_line.empty()) {
        EXPECT_TRUE(Logged(GetParam().console_line)) << LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LogEndTest,
    ::testing::Values(EndCase{"HangUp", [](DoorProcess& door) { door.HangUpCaller(); },
                              "end, exit code 0, carrier dropped", "console: Carrier Dropped, returning to BBS."},
                      EndCase{"Sigterm", [](DoorProcess& door) { door.Signal(SIGTERM); },
                              "end, exit code 0, signal SIGTERM", ""},
                      // Two door minutes to each real second: the ten minutes last five.
                      EndCase{"TimeLimit", [](DoorProcess&) {}, "end, exit code 0, time limit", "",
                              "12:00:00x120"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.label; });

// The time of day of a line's stamp ("2026-12-22T21:05:09 node ..."), in
// seconds.
int StampSecondOfDay(const std::string& line) {
    return std::stoi(line.substr(11, 2)) * 3600 + std::stoi(line.substr(14, 2)) * 60 + std::stoi(line.substr(17, 2));
}

// The door's clock stamps the log. Nobody watches a headless door's status
// line, so it wakes only as its time limit needs (here every other second),
// and still ends when its looks of a second each would have ended it: the
// first past the tenth minute.
TEST_F(LogTest, AHeadlessDoorEndsWhenItsTimeIsUp) {
    // Thirty door seconds to each real one: the ten minutes last twenty.
    Start(Console::Headless, {}, "12:00:00x30");
    ASSERT_EQ(door_->WaitForExit(Milliseconds{30000}), 0) << door_->Describe();
    // The first line is the port's report as the door starts, before the
    // pause that follows it.
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u) << LogText();
    ASSERT_NE(lines.back().find("] end, exit code 0, time limit"), std::string::npos) << LogText();
    const int lasted_s = StampSecondOfDay(lines.back()) - StampSecondOfDay(lines.front());
    // The report and the door's start time are a moment apart.
    EXPECT_GE(lasted_s, 10 * 60 - 5) << LogText();
    // A real second is half a door minute: the end comes within one of them,
    // and another is allowed for a loaded machine.
    EXPECT_LE(lasted_s, 10 * 60 + 60) << LogText();
}

// Each missing file: the console's message as the sysop would have seen it,
// and a line of the log's own with the path tried and the system's reason.
struct StartUpErrorCase {
    std::string label;
    std::string removed_file;
    std::string what;
    std::string console_line;
};

void PrintTo(const StartUpErrorCase& error, std::ostream* out) { *out << error.label; }

class LogStartUpErrorTest : public LogTest, public ::testing::WithParamInterface<StartUpErrorCase> {};

TEST_P(LogStartUpErrorTest, IsLoggedWithThePathAndTheReasonAndTheMessageTheSysopWouldHaveSeen) {
    const StartUpErrorCase& error = GetParam();
    std::filesystem::remove(directory_.Path() / error.removed_file);
    Start(Console::Headless);
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    const std::string path = (directory_.Path() / error.removed_file).string();
    EXPECT_EQ(EventsOtherThanConsole(),
              (std::vector<std::string>{error.what + " \"" + error.removed_file + "\" not opened: \"" + path +
                                            "\": No such file or directory",
                                        "end, exit code 0, start-up error"}))
        << LogText();
    EXPECT_TRUE(Logged(error.console_line)) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    MissingFiles, LogStartUpErrorTest,
    ::testing::Values(StartUpErrorCase{"Configuration", "gifspect.ctl", "configuration file",
                                       "console: \\x07\\x07\\x07Configuration file, gifspect.ctl, is "
                                       "missing!\\x07\\x07\\x07"},
                      StartUpErrorCase{"DropFile", "DORINFO1.DEF", "drop file",
                                       "console: \\x07\\x07Can't open DORINFO1.DEF\\x07\\x07"}),
    [](const ::testing::TestParamInfo<StartUpErrorCase>& info) { return info.param.label; });

// With a console the sysop reads the messages there; the log keeps the events.
TEST_F(LogTest, TheSysopsActionsAreLogged) {
    const std::filesystem::path script = directory_.Path() / "shell.sh";
    directory_.WriteFile("shell.sh", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Start(Console::OnTerminal, {{"COMSPEC", script.string()}});
    WaitForConsolePrompt();
    // Chat and the sysop's screens move the door's rows; the log tells when
    // each action has been served.
    door_->SendKeys(kUpArrow);
    door_->SendKeys(kAltH);
    WaitForConsoleText("- Any key to continue -");
    door_->SendKeys("x");
    door_->SendKeys(kAltI);
    WaitForConsoleText("- - - Hit any key - - -");
    door_->SendKeys("x");
    door_->SendKeys(kAltC);
    WaitForConsoleText(kChatBanner);
    door_->SendKeys("\x1b");
    WaitForLogged("sysop: chat ended");
    door_->SendKeys(kAltD);
    WaitForLogged("sysop: shell ended");
    door_->SendKeys(kAltF);
    WaitForLogged("sysop: filter on");
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();

    EXPECT_EQ(Events(), (std::vector<std::string>{
                            kStartLine,
                            "picture \"FIRST.GIF\" shown",
                            "sysop: time credit 2 minutes",
                            "sysop: help",
                            "sysop: system info",
                            "sysop: chat started",
                            "sysop: chat ended",
                            "sysop: shell started",
                            "sysop: shell ended",
                            "sysop: filter on",
                            "end, exit code 0, normal end",
                        }))
        << LogText();
}

}  // namespace
}  // namespace e2e
