// The caller on standard input and output, as a Linux BBS starts a native
// door on a pseudo-terminal, with the sysop's console on a terminal of its own
// (HATCH_CONSOLE): the caller sees the door, the console mirrors it, the
// line for whichever port serves the port the drop file names, and the
// sysop's shell runs on the sysop's terminal, never on the caller's line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "door_screen.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(StdioLineTest, CallerOnStandardStreamsAndTheSysopsShellOnTheConsole) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory.WriteFile("DORINFO1.DEF",
                        "BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJANE\r\nDOE\r\nTOWN\r\n2\r\n"
                        "50\r\n60\r\n");
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0xF3, 10699));
    // The shell prints a marker; where it lands shows whose terminal it had.
    directory.WriteFile("shell.sh", "#!/bin/sh\necho SHELL-MARKER\n");
    ASSERT_EQ(chmod((directory.Path() / "shell.sh").c_str(), 0755), 0);

    ConsoleTerminal console;
    ASSERT_FALSE(console.Name().empty());
    TerminalOptions options;
    options.working_directory = directory.Path();
    options.command = {"env",
                       "HATCH_COM1=stdio",
                       "HATCH_CONSOLE=" + console.Name(),
                       "COMSPEC=" + (directory.Path() / "shell.sh").string(),
                       "TERM=xterm-256color",
                       GifspectBinary(),
                       "1",
                       "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());

    const auto console_shows = [&](std::string_view text) {
        return caller.WaitUntil([&] {
            console.ReadAvailable();
            return console.Screen().Contains(text);
        });
    };
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().Contains("Enter next GIF to view or"); }))
        << caller.Describe();
    ASSERT_TRUE(console_shows("Enter next GIF to view or")) << console.Screen().Dump();
    EXPECT_TRUE(caller.Screen().Contains("FIRST.GIF")) << caller.Describe();

    console.SendKeys(kAltD);
    // The door redraws its screen when the shell ends, so the marker is looked
    // for in what the console terminal was sent.
    ASSERT_TRUE(caller.WaitUntil([&] {
        console.ReadAvailable();
        return console.Bytes().find("SHELL-MARKER") != std::string::npos;
    })) << Printable(console.Bytes());
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().Contains("Sysop dropping to Dos"); }))
        << caller.Describe();
    EXPECT_EQ(caller.Bytes().find("SHELL-MARKER"), std::string::npos) << Printable(caller.Bytes());
    // Keys typed while the shell runs are lost, as on a released port: the
    // answer waits for the door's screen back on the console, which comes
    // after the port is taken again.
    ASSERT_TRUE(caller.WaitUntil([&] {
        console.ReadAvailable();
        const std::string& bytes = console.Bytes();
        return bytes.find("Enter next GIF", bytes.find("SHELL-MARKER")) != std::string::npos;
    })) << Printable(console.Bytes());

    caller.SendKeys("\r");
    EXPECT_EQ(caller.WaitForExit(), 0) << caller.Describe();
}

// A board that hands its door the caller's terminal as every standard
// stream, standard error included, with no console: the console's own
// messages (the installation notice, the port report) would reach the
// caller there, so standard error gets none of them.
TEST(StdioLineTest, AHeadlessConsoleSendsNothingToAStandardErrorThatIsTheCallersLine) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory.WriteFile("DORINFO1.DEF", CallerDorinfo());
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0xF3, 10699));
    TerminalOptions options;
    options.working_directory = directory.Path();
    options.command = {"env", "HATCH_COM1=stdio", "HATCH_CONSOLE=none", GifspectBinary(), "1", "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().Contains("Enter next GIF to view or"); }))
        << caller.Describe();
    caller.SendKeys("\r");
    caller.WaitUntil([&] { return caller.ExitCode().has_value(); });
    for (const char* console_only : {"ANSI-BBS driver routines installed.", "Com port information", "Baud rate:",
                                     "De-initializing fossil."}) {
        EXPECT_EQ(caller.Bytes().find(console_only), std::string::npos) << console_only << "\n"
                                                                         << Printable(caller.Bytes());
    }
}

// A board that passes its stdio door's standard error on to the caller
// (Synchronet does), with no console: standard error is a pipe of its own,
// which gets none of the console's messages; the log has them.
TEST(StdioLineTest, NoConsoleTextReachesAStandardErrorOfItsOwn) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory.WriteFile("DORINFO1.DEF", CallerDorinfo());
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0xF3, 10699));
    const std::filesystem::path board_end = directory.Path() / "stderr.fifo";
    ASSERT_EQ(mkfifo(board_end.c_str(), 0600), 0);
    // Opened before the door opens its end, so that open does not wait.
    const int errors = open(board_end.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(errors, 0);
    const std::filesystem::path log = directory.Path() / "door.log";
    TerminalOptions options;
    options.working_directory = directory.Path();
    options.command = {"sh", "-c", "exec \"$0\" \"$@\" 2>" + board_end.string(), "env", "HATCH_COM1=stdio",
                       "HATCH_CONSOLE=none", "HATCH_LOG=" + log.string(), GifspectBinary(), "1", "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().Contains("Enter next GIF to view or"); }))
        << caller.Describe();
    caller.SendKeys("\r");
    EXPECT_EQ(caller.WaitForExit(), 0) << caller.Describe();
    std::string on_standard_error;
    char buffer[4096];
    for (ssize_t got = read(errors, buffer, sizeof buffer); got > 0; got = read(errors, buffer, sizeof buffer)) {
        on_standard_error.append(buffer, static_cast<std::size_t>(got));
    }
    close(errors);
    EXPECT_EQ(on_standard_error, "");
    std::ifstream log_file(log);
    std::ostringstream log_text;
    log_text << log_file.rdbuf();
    for (const char* console_only : {"console:  ANSI-BBS driver routines installed.", "console:  Hatch Pilot door core",
                                     "console: Com port information", "console: De-initializing fossil."}) {
        EXPECT_NE(log_text.str().find(console_only), std::string::npos) << console_only << "\n" << log_text.str();
    }
}

// HATCH_COM without a port number serves whichever port the drop file names:
// a DORINFO1.DEF naming COM2, the caller on the board's pseudo-terminal.
TEST(StdioLineTest, ALineForWhicheverPortServesTheCallerOnThePortTheDropFileNames) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory.WriteFile("DORINFO1.DEF",
                        "BOARD\r\nSYSOP\r\nNAME\r\nCOM2\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nDOE\r\nTOWN\r\n2\r\n"
                        "50\r\n60\r\n");
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0xF3, 10699));
    ConsoleTerminal console;
    ASSERT_FALSE(console.Name().empty());
    TerminalOptions options;
    options.working_directory = directory.Path();
    options.command = {"env", "HATCH_COM=stdio", "HATCH_CONSOLE=" + console.Name(), "TERM=xterm-256color",
                       GifspectBinary(), "1", "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());
    ASSERT_TRUE(caller.WaitUntil([&] {
        console.ReadAvailable();
        return PromptWaitsForAnswer(caller.Screen());
    })) << caller.Describe() << console.Screen().Dump();
    EXPECT_EQ(caller.Screen().RowText(4), ResultRow("FIRST.GIF", 16, 64, 48, 10699)) << caller.Describe();
    EXPECT_FALSE(console.Screen().EverShown("Fossil was not initialized")) << console.Screen().Dump();
    EXPECT_TRUE(console.Screen().EverShownRow("     Com Port: 2")) << console.Screen().Dump();
    caller.SendKeys("\r");
    EXPECT_EQ(caller.WaitForExit(), 0) << caller.Describe();
}

}  // namespace
}  // namespace e2e
