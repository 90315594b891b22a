// Tests of the end-to-end harness itself, with small shell programs in place
// of the door: a fault here would make every door test lie.
#include "harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The script's own exit status is what WaitForExit reports, because /bin/sh runs it directly. A
// test can still change the returned options before it starts the process.
DoorOptions Shell(const std::string& script) {
    DoorOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    return options;
}

TEST(HarnessTest, ConsoleShowsTextAtThePositionsAndColoursWritten) {
    // ESC[44m blue background, ESC[93m bright yellow, ESC[1;36m bold cyan.
    DoorProcess program(Shell(R"(printf '\033[2;15H\033[44;93mTitle\033[0m\033[4;1H\033[1;36mName')"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    const VirtualScreen& screen = program.Console();
    EXPECT_EQ(screen.TextAt(2, 15, 5), "Title");
    // ANSI 93 is bright colour 3, which is PC colour 6 + 8 = 14; ANSI 44 is colour 4, PC colour 1.
    EXPECT_EQ(screen.ForegroundAt(2, 15), 14);
    EXPECT_EQ(screen.BackgroundAt(2, 15), 1);
    // "Title" fills columns 15 to 19, so column 20 is the first cell past it and must not take the
    // blue.
    EXPECT_EQ(screen.BackgroundAt(2, 20), 0);
    EXPECT_EQ(screen.RowText(4), "Name");
    EXPECT_EQ(screen.ForegroundAt(4, 1), 11);  // bold dark cyan shows light cyan
    EXPECT_EQ(screen.CursorRow(), 4);
    EXPECT_EQ(screen.CursorColumn(), 5);
}

TEST(HarnessTest, AnsiColoursMapToPcColourNumbers) {
    // Each digit d is written in ANSI colour d, then in its bright twin.
    DoorProcess program(Shell(
        R"(for i in 0 1 2 3 4 5 6 7; do printf "\033[3${i}m$i"; done;)"
        R"(printf '\r\n'; for i in 0 1 2 3 4 5 6 7; do printf "\033[9${i}m$i"; done)"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    // ANSI gives red the lowest bit and PC numbering gives it to blue, so 1 and 4 change places,
    // as do 3 and 6; black, green, magenta and white stay.
    const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int ansi = 0; ansi < 8; ++ansi) {
        EXPECT_EQ(program.Console().ForegroundAt(1, ansi + 1), pc_of_ansi[ansi]) << "ANSI " << ansi;
        EXPECT_EQ(program.Console().ForegroundAt(2, ansi + 1), pc_of_ansi[ansi] + 8) << "ANSI 9" << ansi;
    }
}

TEST(HarnessTest, RowTextKeepsOrTrimsTrailingBlanks) {
    DoorProcess program(Shell("printf 'ab   '"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_EQ(program.Console().RowText(1), "ab");
    // Three blanks were printed and 75 cells never written; Trim::Keep returns both alike, filling
    // the row to 80 columns.
    EXPECT_EQ(program.Console().RowText(1, Trim::Keep), "ab" + std::string(78, ' '));
}

TEST(HarnessTest, ProgramRunsInItsDirectoryWithTheGivenEnvironment) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE EDIT\n");
    // The raw string needs its sh delimiter because the script itself contains a parenthesis
    // followed by a quote. ${HATCH_CONSOLE-unset} prints "unset" only if the variable is absent,
    // so an empty value would fail the test too.
    DoorOptions options = Shell(
        R"sh(printf '%s|%s|%s|%s' "$(cat gifspect.ctl)" "$HATCH_NODE" "$TERM" "${HATCH_CONSOLE-unset}")sh");
    options.working_directory = directory.Path();
    options.environment = {{"HATCH_NODE", "7"}};
    setenv("HATCH_CONSOLE", "none", 1);  // a developer's setting must not leak into the door
    DoorProcess program(std::move(options));
    // The variable is needed only while the program starts; removing it here keeps it from later
    // tests in this process.
    unsetenv("HATCH_CONSOLE");
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_EQ(program.Console().RowText(1), "BBSTYPE EDIT|7|xterm-256color|unset");
}

TEST(HarnessTest, ConsoleIsTheControllingTerminalOfEightyByTwentyFive) {
    // Opening /dev/tty fails without a controlling terminal, so the redirection tests that as well
    // as the size. stty prints rows before columns.
    DoorProcess program(Shell("stty size < /dev/tty"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_EQ(program.Console().RowText(1), "25 80");
}

TEST(HarnessTest, KeysReachTheProgramAndExitCodeIsReported) {
    DoorProcess program(Shell("read answer; printf 'got %s' \"$answer\"; exit 5"));
    // The shell's read ends at a newline, so this also relies on the terminal turning the carriage
    // return into one.
    program.SendKeys("hello\r");
    ASSERT_EQ(program.WaitForExit(), 5) << program.Describe();
    // Contains is used rather than an exact row, since the terminal may echo the typed keys as
    // well.
    EXPECT_TRUE(program.Console().Contains("got hello")) << program.Describe();
}

TEST(HarnessTest, CallerLineIsDescriptorNamedInHatchCom1) {
    DoorOptions options = Shell(
        R"(printf 'wired %s' "$HATCH_COM1"; printf '\014\033[1;33mYellow\033[0;37m' >&3; )"
        R"(read -r answer <&3; printf ' %s' "$answer" >&3)");
    options.caller_line = true;
    DoorProcess program(std::move(options));
    ASSERT_TRUE(program.WaitForCallerText("Yellow")) << program.Describe();
    // Ends in the newline that read waits for, as the caller's line is not the console with its
    // key translation.
    program.SendAsCaller("typed\n");
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_EQ(program.Console().RowText(1), "wired fd:3");
    EXPECT_EQ(program.Caller().RowText(1), "Yellow typed");
    EXPECT_EQ(program.Caller().ForegroundAt(1, 1), 14);
    // "Yellow" takes columns 1 to 6 and a blank column 7, so column 8 is the first letter of the
    // answer, written after the colour went back to 37.
    EXPECT_EQ(program.Caller().ForegroundAt(1, 8), 7);
}

TEST(HarnessTest, FormFeedClearsTheCallersScreenAndHomesTheCursor) {
    DoorOptions options = Shell(R"(printf 'old text\r\nmore\014new' >&3)");
    options.caller_line = true;
    DoorProcess program(std::move(options));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    // "new" is shorter than "old text", so homing without clearing would leave "new text" here and
    // "more" on row 2.
    EXPECT_EQ(program.Caller().RowText(1), "new");
    EXPECT_EQ(program.Caller().RowText(2), "");
    EXPECT_EQ(program.Caller().CursorColumn(), 4);
}

TEST(HarnessTest, CallerBytesAreShownAsCodePage437) {
    DoorOptions options = Shell(R"(printf '\311\315\273\260' >&3)");
    options.caller_line = true;
    DoorProcess program(std::move(options));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    // Each byte fills one cell: octal 311 is C9h, shown as ╔. RowText gives the glyphs back in
    // UTF-8.
    EXPECT_EQ(program.Caller().RowText(1), "╔═╗░");
}

TEST(HarnessTest, SameScreensPassesForEqualScreensAndNamesTheDifferences) {
    DoorOptions options = Shell(
        R"(printf '\033[1;33mSame\033[0;37m\r\nleft' >&3; printf '\033[93mSame\033[0m\r\nright')");
    options.caller_line = true;
    DoorProcess program(std::move(options));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    // Bold 33 on one side and 93 on the other both show as colour 14, so the comparison must go by
    // the colour shown, not by the escape sequence sent.
    EXPECT_TRUE(SameScreens(program.Caller(), program.Console(), 1, 1));
    const auto result = SameScreens(program.Caller(), program.Console(), 1, 2);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("row 2"), std::string::npos) << result.message();
    EXPECT_NE(std::string(result.message()).find("|left|"), std::string::npos) << result.message();
}

TEST(HarnessTest, SameScreensComparesColours) {
    // Bold 31 and 91 both give foreground 12 and the letter is the same, which leaves the blue
    // background as the only difference to find.
    DoorOptions options = Shell(R"(printf '\033[1;31mX' >&3; printf '\033[91;44mX')");
    options.caller_line = true;
    DoorProcess program(std::move(options));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    const auto result = SameScreens(program.Caller(), program.Console(), 1, 1);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("column 1"), std::string::npos) << result.message();
}

TEST(HarnessTest, RowsShownAndClearedAgainAreRemembered) {
    DoorProcess program(Shell(R"(printf '  gone soon\r\nline\a\033[2J\033[Hfinal\a')"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    const VirtualScreen& screen = program.Console();
    EXPECT_EQ(screen.RowText(1), "final");
    EXPECT_FALSE(screen.Contains("gone soon"));
    EXPECT_TRUE(screen.EverShownRow("  gone soon"));
    EXPECT_FALSE(screen.EverShownRow("gone soon"));  // exact row, leading blanks count
    EXPECT_TRUE(screen.EverShown("gone"));
    EXPECT_FALSE(screen.EverShown("never written"));
    // One bell rings before the clear and one after it, so clearing must not reset the count.
    EXPECT_EQ(screen.BellCount(), 2);
}

TEST(HarnessTest, AlternateScreenAndCursorVisibilityAreTracked) {
    DoorProcess program(Shell(R"(printf 'main\033[?1049h\033[Halt\033[?25l')"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_TRUE(program.Console().OnAlternateScreen());
    EXPECT_FALSE(program.Console().CursorVisible());
    EXPECT_EQ(program.Console().RowText(1), "alt");

    // The home sequence puts "alt" on the row that holds "main", so reading "main" again proves
    // that the two screens keep separate contents.
    DoorProcess restored(Shell(R"(printf 'main\033[?1049h\033[Halt\033[?25l\033[?1049l\033[?25h')"));
    ASSERT_EQ(restored.WaitForExit(), 0) << restored.Describe();
    EXPECT_FALSE(restored.Console().OnAlternateScreen());
    EXPECT_TRUE(restored.Console().CursorVisible());
    EXPECT_EQ(restored.Console().RowText(1), "main");
}

TEST(HarnessTest, RowsScrolledOffTheTopAreRemembered) {
    // The 31 line feeds bring the cursor to row 25 after 24 and scroll seven times; the first
    // scroll already removes "first".
    DoorProcess program(Shell("printf 'first\r\n'; for i in $(seq 1 30); do printf 'x\r\n'; done"));
    ASSERT_EQ(program.WaitForExit(), 0) << program.Describe();
    EXPECT_FALSE(program.Console().Contains("first"));
    EXPECT_TRUE(program.Console().EverShownRow("first"));
}

TEST(HarnessTest, ProgramStillRunningIsKilledAtTheEndOfTheTest) {
    int pid = 0;
    {
        // exec keeps the shell's process number, so the number echoed is that of the sleep itself
        // and not of a parent.
        DoorProcess program(Shell("echo $$; exec sleep 60"));
        // Waiting for a non-empty row matters because std::stoi throws on an empty string.
        ASSERT_TRUE(program.WaitForConsole([](const VirtualScreen& screen) {
            return !screen.RowText(1).empty();
        })) << program.Describe();
        pid = std::stoi(program.Console().RowText(1));
        EXPECT_FALSE(program.WaitForExit(Milliseconds{100}).has_value());
    }
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // still counts as existing, so the destructor must reap it as well as kill it.
    EXPECT_NE(kill(pid, 0), 0) << "process " << pid << " outlived its test";
}

TEST(HarnessTest, ConsoleModeIsReadAfterTheProgramEnds) {
    DoorProcess raw(Shell("stty raw -echo < /dev/tty"));
    ASSERT_EQ(raw.WaitForExit(), 0) << raw.Describe();
    EXPECT_FALSE(raw.ConsoleInCookedMode());
    // Going raw first means that the cooked result comes from stty sane and not from the mode the
    // terminal began with.
    DoorProcess cooked(Shell("stty raw -echo < /dev/tty; stty sane < /dev/tty"));
    ASSERT_EQ(cooked.WaitForExit(), 0) << cooked.Describe();
    EXPECT_TRUE(cooked.ConsoleInCookedMode());
}

TEST(HarnessTest, GifHeaderHoldsSignatureDescriptorAndPadding) {
    const std::string header = GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 20);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header.substr(0, 6), "GIF87a");
    // Width and height are stored low byte first: 320 is 0140h, giving 40 01. The explicit length
    // 5 is needed because the zero byte would otherwise end the string early.
    EXPECT_EQ(header.substr(6, 5), std::string("\x40\x01\xC8\x00\xF7", 5));
    EXPECT_EQ(GifHeader(GifVersion::Gif89a, 1, 1, 0).substr(0, 6), "GIF89a");
    // A size below the full header cuts it short, which makes truncated files for tests.
    EXPECT_EQ(GifHeader(GifVersion::Gif87a, 1, 1, 0, 4), "GIF8");
}

}  // namespace
}  // namespace e2e
