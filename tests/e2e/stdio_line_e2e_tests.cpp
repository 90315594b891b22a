// The caller on standard input and output, as a Linux BBS starts a native
// door on a pseudo-terminal, with the sysop's console on a terminal of its own
// (HATCH_CONSOLE): the caller sees the door, the console mirrors it, and the
// sysop's shell runs on the sysop's terminal, never on the caller's line.
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

// A pseudo-terminal the test reads as the sysop's console.
class ConsoleTerminal {
public:
    ConsoleTerminal() : screen_(25, 80, ByteStream::Terminal) {
        char name[128] = {};
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master_, &slave_, name, nullptr, &size) == 0) name_ = name;
        if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~ConsoleTerminal() {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    const std::string& Name() const { return name_; }
    const VirtualScreen& Screen() const { return screen_; }
    const std::string& Bytes() const { return bytes_; }
    void SendKeys(std::string_view keys) const {
        if (write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "console write failed";
    }
    // Reads what the door drew so far into the screen.
    void ReadAvailable() {
        char buffer[8192];
        for (;;) {
            const ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0) return;
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            bytes_.append(bytes);
            screen_.Feed(bytes);
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal stays up between the door's opens
    std::string name_;
    std::string bytes_;
    VirtualScreen screen_;
};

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

    console.SendKeys("\x1b" "d");  // ALT-D
    // The door redraws its screen when the shell ends, so the marker is looked
    // for in what the console terminal was sent.
    ASSERT_TRUE(caller.WaitUntil([&] {
        console.ReadAvailable();
        return console.Bytes().find("SHELL-MARKER") != std::string::npos;
    })) << Printable(console.Bytes());
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Screen().Contains("Sysop dropping to Dos"); }))
        << caller.Describe();
    EXPECT_EQ(caller.Bytes().find("SHELL-MARKER"), std::string::npos) << Printable(caller.Bytes());

    caller.SendKeys("\r");
    // The terminal closes as the door ends, a moment before it can be reaped.
    caller.WaitUntil([&] { return caller.ExitCode().has_value(); });
    std::optional<int> code;
    for (int tries = 0; tries < 1000 && !(code = caller.ExitCode()); ++tries) usleep(10 * 1000);
    EXPECT_EQ(code, 0) << caller.Describe();
}

}  // namespace
}  // namespace e2e
