// What the sysop is told, end to end on the real binary, wherever the sysop
// looks: the answers to --help and --version; a machine that cannot start
// (one line on standard error, its own exit code, nothing of the door run);
// the console's own messages on standard error when no terminal shows them,
// and in the log alone when the caller may be on the standard streams;
// terminals curses cannot draw on (TERM=dumb, an unknown type) and padding
// in a terminal's strings (TERM=vt100); and the last screen left in view on
// a terminal after the door has ended.
#include "door_screen.h"
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr int kCannotStartExitCode = 78;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Describe(const PlainRun& run) {
    return "exit code " + (run.exit_code ? std::to_string(*run.exit_code) : std::string("none")) +
           "\n--- stdout ---\n" + run.standard_output + "\n--- stderr ---\n" + run.standard_error;
}

// A call from a QuickBBS-style board: DORINFO1.DEF names the caller.
class SysopMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    }

    DoorOptions Options(std::vector<std::string> arguments,
                        std::vector<std::pair<std::string, std::string>> environment = {}) const {
        DoorOptions options;
        options.arguments = std::move(arguments);
        options.working_directory = directory_.Path();
        options.environment = std::move(environment);
        return options;
    }

    // The same with a log; with no terminal, standard input is not one, so
    // the caller's line is standard input and output unless one is wired.
    DoorOptions LoggedOptions(std::vector<std::string> arguments,
                              std::vector<std::pair<std::string, std::string>> environment = {}) const {
        environment.emplace_back("HATCH_LOG", LogPath().string());
        return Options(std::move(arguments), std::move(environment));
    }
    std::filesystem::path LogPath() const { return directory_.Path() / "door.log"; }
    std::string LogText() const {
        std::ifstream file(LogPath(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDirectory directory_;
};

// --- The host's own questions ------------------------------------------------------

TEST_F(SysopMessagesTest, HelpAloneAnswersOnStandardOutputWithCodeZero) {
    const PlainRun run = RunWithoutTerminal(Options({"--help"}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    for (const char* part : {"Usage: gifspect DIRLIST FIRST.GIF", "gifspect ? FIRST.GIF", "gifspect.ctl", "BBSTYPE",
                             "HATCH_COM1", "HATCH_CONSOLE", "HATCH_LOG", "Exit codes:", "  78 "}) {
        EXPECT_TRUE(Contains(run.standard_output, part)) << part << "\n" << Describe(run);
    }
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.processes_left, 0);
}

TEST_F(SysopMessagesTest, VersionAloneNamesTheProgramAndTheDoorCore) {
    const PlainRun run = RunWithoutTerminal(Options({"--version"}));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    const std::vector<std::string> lines = LinesOf(run.standard_output);
    ASSERT_EQ(lines.size(), 2u) << Describe(run);
    EXPECT_EQ(lines[0].rfind("gifspect 0.", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Hatch Pilot door core v", 0), 0u) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "by Henrik Saar & Mart Oja")) << lines[1];
    EXPECT_EQ(run.standard_error, "");
}

// Any other command line is the door's, with the door's codes; with no
// terminal the usage text reaches the sysop in the log: standard error may
// be the caller's, whose line is standard input and output then.
struct CommandLineCase {
    std::string label;
    std::vector<std::string> arguments;
    int exit_code;
    bool usage_shown;
};

class HostCommandLineTest : public SysopMessagesTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(HostCommandLineTest, KeepsTheDoorsRulesAndCodes) {
    const PlainRun run = RunWithoutTerminal(LoggedOptions(GetParam().arguments));
    ASSERT_EQ(run.exit_code, GetParam().exit_code) << Describe(run);
    EXPECT_EQ(Contains(LogText(), "] console:           Error in command line!  Program needs 2 parameters!\n"),
              GetParam().usage_shown)
        << LogText();
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.processes_left, 0);
}

INSTANTIATE_TEST_SUITE_P(
    NotAlone, HostCommandLineTest,
    ::testing::Values(CommandLineCase{"NoParameters", {}, 2, true},
                      CommandLineCase{"ShortHelp", {"-h"}, 2, true},
                      CommandLineCase{"HelpAndAName", {"--help", "PICTURE"}, 1, false},
                      CommandLineCase{"VersionAndTwoMore", {"--version", "A.GIF", "B"}, 2, true}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

// --- Start-up failures with no terminal ---------------------------------------------

// A machine that cannot start: one line on standard error naming the
// variable, its value and the reason, the same in the log, the machine's own
// exit code, and none of the door's output.
struct PowerOnCase {
    std::string label;
    std::string variable;
    std::string value;
    std::string reason;
};

class PowerOnFailureTest : public SysopMessagesTest, public ::testing::WithParamInterface<PowerOnCase> {};

// A listening socket on a loopback port of its own, held for the test.
class TakenPort {
public:
    TakenPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 1) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { close(fd_); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// "%PORT%" in a case's value or reason stands for a port some other program
// already listens on.
std::string WithPort(std::string text, int port) {
    const std::size_t at = text.find("%PORT%");
    if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
    return text;
}

TEST_P(PowerOnFailureTest, OneLineOnStandardErrorAndItsOwnExitCode) {
    const TakenPort taken;
    ASSERT_NE(taken.Port(), 0);
    PowerOnCase failure = GetParam();
    failure.value = WithPort(failure.value, taken.Port());
    failure.reason = WithPort(failure.reason, taken.Port());
    const PlainRun run = RunWithoutTerminal(LoggedOptions({"1", "FIRST.GIF"}, {{failure.variable, failure.value}}));
    ASSERT_EQ(run.exit_code, kCannotStartExitCode) << Describe(run);
    const std::vector<std::string> lines = LinesOf(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << Describe(run);
    const std::string setting = failure.variable + "=\"" + failure.value + "\"";
    EXPECT_TRUE(Contains(lines[0], setting)) << lines[0];
    EXPECT_TRUE(Contains(lines[0], failure.reason)) << lines[0];
    EXPECT_TRUE(Contains(LogText(), "] the machine cannot start: " + setting)) << LogText();
    EXPECT_TRUE(Contains(LogText(), failure.reason)) << LogText();
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.processes_left, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, PowerOnFailureTest,
    ::testing::Values(PowerOnCase{"ConsoleThatDoesNotExist", "HATCH_CONSOLE", "/dev/pts/9999",
                                  "No such file or directory"},
                      PowerOnCase{"ConsoleThatIsNoTerminal", "HATCH_CONSOLE", "/dev/null", "not a terminal"},
                      PowerOnCase{"UnknownAdapter", "HATCH_VIDEO", "xga", "vga, vga-mono, ega, ega-mono, cga, mda"},
                      PowerOnCase{"HeapThatIsNoSize", "HATCH_HEAP", "512KB", "expected a number of bytes"},
                      PowerOnCase{"ClockPastMidnight", "HATCH_CLOCK", "25:00:00", "expected HH:MM:SS"},
                      PowerOnCase{"WiringOfNoKind", "HATCH_COM1", "lisen:2340", "unknown kind \"lisen\""},
                      PowerOnCase{"WiringWithoutItsPort", "HATCH_COM1", "listen:", "listen: needs a port"},
                      PowerOnCase{"ListenPortInUse", "HATCH_COM1", "listen:%PORT%",
                                  "cannot listen on 127.0.0.1:%PORT%: Address already in use"},
                      PowerOnCase{"DescriptorNotOpen", "HATCH_COM1", "fd:57", "no open descriptor 57: Bad file descriptor"},
                      PowerOnCase{"NoSuchDevice", "HATCH_COM2", "/dev/ttyS-none",
                                  "cannot open /dev/ttyS-none: No such file or directory"},
                      PowerOnCase{"DeviceThatIsNoTerminal", "HATCH_COM1", "/dev/null", "is not a terminal device"}),
    [](const ::testing::TestParamInfo<PowerOnCase>& info) { return info.param.label; });

// The door's own start-up errors: with no terminal, the message the console
// would have shown reaches the sysop, and the door's code is kept. Where the
// caller's line is standard input and output (by default, with none wired)
// standard error may be passed on to the caller, so the message is in the
// log alone; with the caller on a socket it is on standard error too.
struct StartUpErrorCase {
    std::string label;
    std::string removed_file;
    std::string configuration;  // replaces the call's, when given
    std::string message;
    std::vector<std::pair<std::string, std::string>> added_files{};
};

class StartUpErrorTest : public SysopMessagesTest, public ::testing::WithParamInterface<StartUpErrorCase> {};

TEST_P(StartUpErrorTest, TheConsolesMessageReachesTheLogAndStandardErrorWhereNoCallerReadsIt) {
    const StartUpErrorCase& error = GetParam();
    if (!error.removed_file.empty()) std::filesystem::remove(directory_.Path() / error.removed_file);
    if (!error.configuration.empty()) directory_.WriteFile("gifspect.ctl", error.configuration);
    for (const auto& [name, bytes] : error.added_files) directory_.WriteFile(name, bytes);
    const PlainRun on_standard_streams = RunWithoutTerminal(LoggedOptions({"1", "FIRST.GIF"}));
    ASSERT_EQ(on_standard_streams.exit_code, 0) << Describe(on_standard_streams);
    EXPECT_EQ(on_standard_streams.standard_error, "");
    EXPECT_EQ(on_standard_streams.standard_output, "");
    EXPECT_TRUE(Contains(LogText(), "] console: ")) << LogText();
    EXPECT_TRUE(Contains(LogText(), error.message)) << LogText();

    const LoopbackListener board;
    const std::string socket_line = "tcp:127.0.0.1:" + std::to_string(board.Port());
    const PlainRun on_a_socket = RunWithoutTerminal(Options({"1", "FIRST.GIF"}, {{"HATCH_COM", socket_line}}));
    ASSERT_EQ(on_a_socket.exit_code, 0) << Describe(on_a_socket);
    const std::vector<std::string> lines = LinesOf(on_a_socket.standard_error);
    EXPECT_NE(std::find(lines.begin(), lines.end(), error.message), lines.end()) << Describe(on_a_socket);
    EXPECT_FALSE(Contains(on_a_socket.standard_error, "\a")) << "bells are for the screen";
    EXPECT_EQ(on_a_socket.standard_output, "");
    EXPECT_EQ(on_a_socket.processes_left, 0);
}

INSTANTIATE_TEST_SUITE_P(
    MissingFiles, StartUpErrorTest,
    ::testing::Values(StartUpErrorCase{"Configuration", "gifspect.ctl", "",
                                       "Configuration file, gifspect.ctl, is missing!"},
                      StartUpErrorCase{"DropFile", "DORINFO1.DEF", "", "Can't open DORINFO1.DEF"},
                      // The clip library is there (an index of empty clips), its driver is not.
                      StartUpErrorCase{"VoiceDriver", "", "BBSTYPE QUICK\nSOUNDBLASTER\n", "CT-VOICE.DRV not found.",
                                       {{"QUILLET.VOC", std::string(9945, '\0')}}}),
    [](const ::testing::TestParamInfo<StartUpErrorCase>& info) { return info.param.label; });

// --- The console's terminal ---------------------------------------------------------

// A terminal curses can't draw on: the console runs headless and says why on
// standard error (the same terminal here), and the door's messages follow as
// plain lines, without a single escape sequence.
class UndrawableTerminalTest : public SysopMessagesTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UndrawableTerminalTest, RunsHeadlessAndSaysWhyAndHowToChoose) {
    std::filesystem::remove(directory_.Path() / "DORINFO1.DEF");
    DoorOptions options = Options({"1", "FIRST.GIF"});
    options.terminal_type = GetParam();
    DoorProcess door(std::move(options));
    ASSERT_EQ(door.WaitForExit(), 0) << door.Describe();
    const std::string& bytes = door.ConsoleBytes();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << Printable(bytes);
    const std::vector<std::string> lines = LinesOf(bytes);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Contains(lines[0], "TERM \"" + GetParam() + "\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "HATCH_CONSOLE")) << lines[0];
    EXPECT_TRUE(Contains(bytes, "Can't open DORINFO1.DEF\r\n")) << Printable(bytes);
    EXPECT_TRUE(door.ConsoleInCookedMode());
}

INSTANTIATE_TEST_SUITE_P(Types, UndrawableTerminalTest, ::testing::Values("dumb", "no-such-terminal-type"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "dumb" ? std::string("Dumb") : std::string("Unknown");
                         });

// vt100's strings carry padding ("$<5>"), which only curses' output routine
// understands: none of it may reach the screen, at the end either.
TEST_F(SysopMessagesTest, PaddingOfAVt100NeverReachesTheScreen) {
    DoorOptions options = Options({"/S", "FIRST.GIF"});
    options.terminal_type = "vt100";
    DoorProcess door(std::move(options));
    ASSERT_TRUE(door.WaitForConsole(PromptWaitsWithEmptyField)) << door.Describe();
    door.Settle();
    door.SendKeys("\r");
    ASSERT_EQ(door.WaitForExit(), 0) << door.Describe();
    EXPECT_EQ(door.ConsoleBytes().find("$<"), std::string::npos) << Printable(door.ConsoleBytes());
    // The status line fills the last row, so the end scrolled the screen up one.
    EXPECT_EQ(door.Console().RowText(3), ResultRow("FIRST.GIF", 256, 320, 200, 1234)) << door.Describe();
    EXPECT_EQ(door.Console().CursorRow(), 25) << door.Describe();
}

// The door's last words stay in view: the cursor ends on the row after the
// last text, so the shell's prompt comes below them instead of the screen
// scrolling them away.
struct LastScreenCase {
    std::string label;
    std::vector<std::string> arguments;
    std::string removed_file;
    std::string last_words;
};

class LastScreenTest : public SysopMessagesTest, public ::testing::WithParamInterface<LastScreenCase> {};

TEST_P(LastScreenTest, StaysOnTheTerminalWithTheCursorBelowIt) {
    if (!GetParam().removed_file.empty()) std::filesystem::remove(directory_.Path() / GetParam().removed_file);
    DoorProcess door(Options(GetParam().arguments));
    ASSERT_EQ(door.WaitForExit(), 0) << door.Describe();
    const VirtualScreen& screen = door.Console();
    const int row = screen.FindRow(GetParam().last_words);
    ASSERT_NE(row, 0) << door.Describe();
    int last_text_row = 0;
    for (int r = 1; r <= screen.Rows(); ++r) {
        if (!screen.RowText(r).empty()) last_text_row = r;
    }
    EXPECT_EQ(screen.CursorRow(), last_text_row + 1) << door.Describe();
    EXPECT_EQ(screen.CursorColumn(), 1) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LastScreenTest,
    ::testing::Values(LastScreenCase{"DropFileError", {"1", "FIRST.GIF"}, "DORINFO1.DEF", "Can't open DORINFO1.DEF"},
                      LastScreenCase{"MissingConfiguration", {"1", "FIRST.GIF"}, "gifspect.ctl",
                                     "Configuration file, gifspect.ctl, is missing!"},
                      LastScreenCase{"HelpSwitch", {"?", "FIRST.GIF"}, "", "            /S - Sysop Fast-Logon"}),
    [](const ::testing::TestParamInfo<LastScreenCase>& info) { return info.param.label; });

}  // namespace
}  // namespace e2e
