// End-to-end tests of the caller's line: a caller on a socket pair, on a real
// telnet client, and on a pty pair standing in for a modem line, with the
// FOSSIL calls and with the door's own UART driver; what the caller's screen
// shows, the exact bytes on the line, a caller on a UTF-8 terminal, the
// caller's Backspace and function keys, hang-ups (of a local call on a wired
// line too) and unwired ports.
#include "door_screen.h"
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/terminal_speed.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

enum class CommMode { Fossil, Internal };

std::string ModeName(CommMode mode) { return mode == CommMode::Fossil ? "Fossil" : "Internal"; }
void PrintTo(CommMode mode, std::ostream* out) { *out << ModeName(mode); }

// The configuration of a call from a QuickBBS-style board, in either mode.
std::string Configuration(CommMode mode) {
    return std::string("BBSTYPE QUICK\n") + (mode == CommMode::Internal ? "INTERNAL\n" : "");
}

// A remote caller with ANSI colour (graphics value 2) on the port given.
std::string Dorinfo(const std::string& port_line) {
    return "LANTERN BBS\r\nTARVO\r\nKELMI\r\n" + port_line +
           "\r\n2400 BAUD,N,8,1\r\n0\r\nJane\r\nDoe\r\nTartu\r\n2\r\n50\r\n60\r\n";
}

const std::string kFirstRow = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
const std::string kSecondRow = ResultRow("SECOND.GIF", 16, 64, 48, 99);
const std::string kMissingError = std::string(14, ' ') + "Error opening file NOPE.GIF. Press any key";

bool TitleShown(const VirtualScreen& screen) {
    return screen.RowText(1).find(kTitleStart) != std::string::npos && screen.RowText(2).size() > 14;
}

bool TitleAndPromptShown(const VirtualScreen& screen) {
    return TitleShown(screen) && PromptWaitsWithCursorInField(screen);
}

// Waits, with the door's lines and the caller's far end read all along,
// until the far end's screen meets the condition; then lets the door go
// quiet and reads what is left. A program between them (socat) is read too.
bool WaitForFarEnd(DoorProcess& door, ScreenedStream& far_end,
                   const std::function<bool(const VirtualScreen&)>& condition, ScreenedStream* between = nullptr) {
    const bool met = door.WaitUntil([&] {
        far_end.ReadAvailable();
        if (between != nullptr) between->ReadAvailable();
        return condition(far_end.Screen());
    });
    door.Settle();
    far_end.ReadAvailable();
    return met;
}

// Whether a program of that name is on PATH: the real peers (telnet, socat)
// are installed by the project's setup script.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path == nullptr ? "" : path);
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (!directory.empty() && access((std::filesystem::path(directory) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

class LineTest : public ::testing::Test {
protected:
    void WriteCall(CommMode mode, const std::string& port_line = "COM1") {
        directory_.WriteFile("gifspect.ctl", Configuration(mode));
        directory_.WriteFile("DORINFO1.DEF", Dorinfo(port_line));
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
    }

    DoorOptions CallOptions() const {
        DoorOptions options;
        // The first parameter is both the node (DORINFO1.DEF) and the directory list.
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        return options;
    }

    DoorProcess& StartWithCallerSocket() {
        DoorOptions options = CallOptions();
        options.caller_line = true;
        door_ = std::make_unique<DoorProcess>(std::move(options));
        return *door_;
    }

    // Both sides show the prompt and the door has gone quiet.
    void WaitForPromptOnBothSides() {
        ASSERT_TRUE(door_->WaitForBoth(PromptWaitsWithCursorInField)) << door_->Describe();
        door_->Settle();
    }

    void WaitForRowOnBothSides(int row, const std::string& text) {
        ASSERT_TRUE(door_->WaitForBoth([&](const VirtualScreen& screen) { return screen.RowText(row) == text; }))
            << "row " << row << " never read |" << text << "| on both sides\n" << door_->Describe();
        door_->Settle();
    }

    // The carrier-loss message reached the console, although the exit's
    // screen reset may have wiped it again.
    bool CarrierDroppedShown() const {
        return door_->Console().EverShownRow(kCarrierDropped) ||
               door_->ConsoleBytes().find(kCarrierDropped) != std::string::npos;
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

// --- A caller on a socket pair, in both modes ----------------------------------

class SocketCallerTest : public LineTest, public ::testing::WithParamInterface<CommMode> {};

TEST_P(SocketCallerTest, CallersScreenEqualsTheConsoleThroughALookupSession) {
    WriteCall(GetParam());
    StartWithCallerSocket();
    WaitForPromptOnBothSides();
    const std::string io_type = GetParam() == CommMode::Fossil ? "FOSSIL" : "INTERNAL";
    EXPECT_TRUE(door_->Console().EverShownRow("      IO Type: " + io_type)) << door_->Describe();
    EXPECT_TRUE(TitleShown(door_->Caller())) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(4), kFirstRow);
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    door_->SendAsCaller("SECOND.GIF\r");
    WaitForRowOnBothSides(5, kSecondRow);
    WaitForPromptOnBothSides();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    door_->SendAsCaller("NOPE.GIF\r");
    WaitForRowOnBothSides(kErrorRow, kMissingError);
    EXPECT_EQ(door_->Caller().ForegroundAt(kErrorRow, 15), 14);
    EXPECT_EQ(door_->Caller().ForegroundAt(kErrorRow, 34), 15);
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    door_->SendAsCaller("x");
    WaitForRowOnBothSides(kErrorRow, "");
    WaitForPromptOnBothSides();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_TRUE(door_->Console().EverShownRow(kPortReleased) ||
                door_->ConsoleBytes().find(kPortReleased) != std::string::npos)
        << door_->Describe();
}

TEST_P(SocketCallerTest, HangUpAtThePromptEndsTheDoorWithinTwoSeconds) {
    WriteCall(GetParam());
    StartWithCallerSocket();
    WaitForPromptOnBothSides();
    const auto hung_up = Clock::now();
    door_->HangUpCaller();
    const auto code = door_->WaitForExit(std::chrono::milliseconds(2000));
    const auto elapsed = Clock::now() - hung_up;
    ASSERT_EQ(code, 0) << door_->Describe();
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
    EXPECT_TRUE(CarrierDroppedShown()) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(Modes, SocketCallerTest, ::testing::Values(CommMode::Fossil, CommMode::Internal),
                         [](const ::testing::TestParamInfo<CommMode>& info) { return ModeName(info.param); });

// --- The bytes on the line ---------------------------------------------------------

// What the door sends for its colours, positions and clear screen, byte for
// byte: ESC "[1;33m" yellow, ESC "[20;42f" the answer field, form feed for
// the clear screen.
TEST_P(SocketCallerTest, LineCarriesTheDoorsOwnBytes) {
    WriteCall(GetParam());
    StartWithCallerSocket();
    WaitForPromptOnBothSides();
    const std::string& bytes = door_->CallerBytes();
    const std::string esc = "\x1b";

    // Start-up sets the default colours, then the credits begin with an empty line.
    EXPECT_EQ(bytes.substr(0, 14), esc + "[0;37m" + esc + "[40m" + "\r\n") << Printable(bytes);

    // The title: the clear screen is the form feed alone, then blue, yellow
    // and the title's first position.
    const auto title = bytes.find('\f');
    ASSERT_NE(title, std::string::npos) << Printable(bytes);
    EXPECT_EQ(bytes.find('\f', title + 1), std::string::npos) << "a second clear\n" << Printable(bytes);
    const std::string title_start = "\f" + esc + "[44m" + esc + "[1;33m" + esc + "[1;15f";
    EXPECT_EQ(bytes.substr(title, title_start.size()), title_start) << Printable(bytes);
    EXPECT_NE(bytes.find(esc + "[2;15f", title), std::string::npos) << Printable(bytes);
    // Black again after the title.
    EXPECT_NE(bytes.find(esc + "[40m", title), std::string::npos) << Printable(bytes);

    const std::string first_row = esc + "[4;1f" + esc + "[1;36m" + "   FIRST.GIF" +
                                  esc + "[1;33m" + esc + "[4;18f" + "Colors: " + esc + "[1;35m" + "256" +
                                  esc + "[1;33m" + esc + "[4;33f" + "Width : " + esc + "[1;35m" + "320" +
                                  esc + "[1;33m" + esc + "[4;49f" + "Height: " + esc + "[1;35m" + "200\r\n" +
                                  esc + "[1;33m" + esc + "[4;63f" + "Bytes: " + esc + "[1;35m" + "1234\r\n" +
                                  "\r\n";
    EXPECT_NE(bytes.find(first_row, title), std::string::npos) << Printable(bytes);

    const std::string prompt = esc + "[1;32m" + esc + "[20;1f" + "Enter next GIF to view or" + esc + "[1;37m" +
                               " ENTER" + esc + "[1;32m" + " to exit: " + esc + "[20;42f" +
                               std::string(12, ' ') + esc + "[20;42f";
    const auto prompt_at = bytes.find(prompt, title);
    EXPECT_NE(prompt_at, std::string::npos) << Printable(bytes);
    EXPECT_LT(bytes.find(first_row, title), prompt_at);

    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// --- A real telnet client on a listen: line -----------------------------------------

class TelnetCallerTest : public LineTest, public ::testing::WithParamInterface<CommMode> {};

TEST_P(TelnetCallerTest, UsesTheDoorOnAListeningLine) {
    ASSERT_TRUE(OnPath("telnet")) << "telnet is not installed; scripts/setup installs it";
    WriteCall(GetParam());
    const int port = LoopbackListener().Port();  // free once the probe is gone
    ASSERT_NE(port, 0);
    DoorOptions options = CallOptions();
    options.environment = {{"HATCH_COM1", "listen:" + std::to_string(port)}};
    door_ = std::make_unique<DoorProcess>(std::move(options));
    const std::string notice = "COM1: waiting for a telnet caller on 127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(door_->WaitForConsoleText(notice)) << door_->Describe();

    TerminalOptions telnet_options;
    telnet_options.command = {"telnet", "127.0.0.1", std::to_string(port)};
    TerminalProcess telnet(std::move(telnet_options));
    ASSERT_TRUE(telnet.Started());
    const auto on_telnet = [&](const std::function<bool(const VirtualScreen&)>& condition) {
        return WaitForFarEnd(*door_, telnet, condition);
    };

    ASSERT_TRUE(on_telnet(TitleAndPromptShown))
        << telnet.Describe() << door_->Describe();
    EXPECT_EQ(telnet.Screen().RowText(4), kFirstRow) << telnet.Describe();
    EXPECT_EQ(telnet.Screen().ForegroundAt(1, 20), 14) << telnet.Describe();
    EXPECT_EQ(telnet.Screen().BackgroundAt(1, 20), 1) << telnet.Describe();

    // Enter at telnet arrives as CR NUL or CR LF; only the CR may count.
    telnet.SendKeys("SECOND.GIF\r");
    ASSERT_TRUE(on_telnet([](const VirtualScreen& screen) { return screen.RowText(5) == kSecondRow; }))
        << telnet.Describe() << door_->Describe();
    ASSERT_TRUE(on_telnet(PromptWaitsWithCursorInField)) << telnet.Describe() << door_->Describe();
    // What followed the CR did not leak into the next answer.
    telnet.SendKeys("FIRST.GIF\r");
    ASSERT_TRUE(on_telnet([](const VirtualScreen& screen) { return screen.RowText(6) == kFirstRow; }))
        << telnet.Describe() << door_->Describe();
    EXPECT_EQ(telnet.Screen().RowText(kErrorRow), "") << telnet.Describe();
    EXPECT_TRUE(SameScreens(telnet.Screen(), door_->Console())) << telnet.Describe() << door_->Describe();

    // telnet's escape character, then its own command to leave.
    telnet.SendKeys("\x1d");
    ASSERT_TRUE(on_telnet([](const VirtualScreen& screen) { return screen.Contains("telnet>"); }))
        << telnet.Describe();
    telnet.SendKeys("quit\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_TRUE(CarrierDroppedShown()) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(Modes, TelnetCallerTest, ::testing::Values(CommMode::Fossil, CommMode::Internal),
                         [](const ::testing::TestParamInfo<CommMode>& info) { return ModeName(info.param); });

// --- A pty pair from socat as a tty line, with the door's own UART driver -------------

// A pty pair from socat: the door's end and the caller's end, linked under
// these names in the directory.
std::unique_ptr<TerminalProcess> StartPtyPair(const std::filesystem::path& door_end,
                                              const std::filesystem::path& caller_end) {
    EXPECT_TRUE(OnPath("socat")) << "socat is not installed; scripts/setup installs it";
    TerminalOptions socat_options;
    socat_options.command = {"socat", "-d", "-d", "pty,raw,echo=0,link=" + door_end.string(),
                             "pty,raw,echo=0,link=" + caller_end.string()};
    socat_options.stream = ByteStream::Terminal;
    auto socat = std::make_unique<TerminalProcess>(std::move(socat_options));
    EXPECT_TRUE(socat->Started());
    EXPECT_TRUE(socat->WaitUntil([&] {
        return socat->Screen().EverShown("starting data transfer loop") && std::filesystem::exists(door_end) &&
               std::filesystem::exists(caller_end);
    })) << socat->Describe();
    return socat;
}

TEST_F(LineTest, PtyPairFromSocatServesACallerWithTheInternalDriver) {
    WriteCall(CommMode::Internal);
    const auto door_end = directory_.Path() / "ttyA";
    const auto caller_end = directory_.Path() / "ttyB";
    const std::unique_ptr<TerminalProcess> socat_pair = StartPtyPair(door_end, caller_end);
    ASSERT_FALSE(HasFailure());
    TerminalProcess& socat = *socat_pair;

    TtyCaller caller(caller_end);
    ASSERT_TRUE(caller.Opened());
    DoorOptions options = CallOptions();
    options.environment = {{"HATCH_COM1", door_end.string()}};
    door_ = std::make_unique<DoorProcess>(std::move(options));
    const auto on_caller = [&](const std::function<bool(const VirtualScreen&)>& condition) {
        return WaitForFarEnd(*door_, caller, condition, &socat);
    };

    ASSERT_TRUE(on_caller(TitleAndPromptShown))
        << "caller's screen:\n" << caller.Screen().Dump() << Printable(caller.Bytes()) << "\n"
        << socat.Describe() << door_->Describe();
    EXPECT_TRUE(door_->Console().EverShownRow("      IO Type: INTERNAL")) << door_->Describe();
    EXPECT_EQ(caller.Screen().RowText(4), kFirstRow);
    EXPECT_TRUE(SameScreens(caller.Screen(), door_->Console())) << door_->Describe();

    caller.Send("SECOND.GIF\r");
    ASSERT_TRUE(on_caller([](const VirtualScreen& screen) { return screen.RowText(5) == kSecondRow; }))
        << "caller's screen:\n" << caller.Screen().Dump() << door_->Describe();
    ASSERT_TRUE(on_caller(PromptWaitsWithCursorInField)) << caller.Screen().Dump() << door_->Describe();

    // A pty has no modem lines: the door's carrier is the line itself, and
    // it goes when socat, the line, goes.
    const auto line_gone = Clock::now();
    socat.Signal(SIGTERM);
    ASSERT_EQ(door_->WaitForExit(std::chrono::milliseconds(2000)), 0) << socat.Describe() << door_->Describe();
    EXPECT_LT(Clock::now() - line_gone, std::chrono::milliseconds(2000));
    EXPECT_TRUE(CarrierDroppedShown()) << door_->Describe();
}

// A tty line keeps the speed it was wired with (57600 here, as a board locks
// its port) whatever the door would set: 38400 through the FOSSIL's codes
// is 19200, and no speed at all would be 50. With ",setspeed" the wiring
// gives the speed to the door.
struct TtySpeedCase {
    std::string label;
    std::string configuration;
    std::string wiring_options;
    speed_t speed;
};
void PrintTo(const TtySpeedCase& c, std::ostream* out) { *out << c.label; }

class TtySpeedTest : public LineTest, public ::testing::WithParamInterface<TtySpeedCase> {};

TEST_P(TtySpeedTest, TheLineKeepsItsWiredSpeedUnlessTheWiringGivesItToTheDoor) {
    WriteCall(CommMode::Fossil);
    std::string dorinfo = Dorinfo("COM1");
    dorinfo.replace(dorinfo.find("2400"), 4, "38400");
    directory_.WriteFile("DORINFO1.DEF", dorinfo);
    directory_.WriteFile("gifspect.ctl", GetParam().configuration);
    const auto door_end = directory_.Path() / "ttyA";
    const auto caller_end = directory_.Path() / "ttyB";
    const std::unique_ptr<TerminalProcess> socat = StartPtyPair(door_end, caller_end);
    ASSERT_FALSE(HasFailure());
    const int probe = test_support::OpenAtSpeed(door_end.c_str(), B57600);
    ASSERT_GE(probe, 0);

    TtyCaller caller(caller_end);
    ASSERT_TRUE(caller.Opened());
    DoorOptions options = CallOptions();
    options.environment = {{"HATCH_COM1", door_end.string() + GetParam().wiring_options}};
    door_ = std::make_unique<DoorProcess>(std::move(options));
    ASSERT_TRUE(WaitForFarEnd(*door_, caller, [](const VirtualScreen& screen) {
        return TitleShown(screen) && PromptShown(screen);
    }, socat.get())) << Printable(caller.Bytes()) << socat->Describe() << door_->Describe();
    termios settings{};
    ASSERT_EQ(tcgetattr(probe, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), GetParam().speed);
    close(probe);
    caller.Send("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, TtySpeedTest,
    ::testing::Values(TtySpeedCase{"FossilAt38400", "BBSTYPE QUICK\n", "", B57600},
                      TtySpeedCase{"InternalWithNoSpeed", "INTERNAL\n", "", B57600},
                      TtySpeedCase{"InternalAt38400WithSetspeed", "BBSTYPE QUICK\nINTERNAL\n", ",setspeed", B38400},
                      TtySpeedCase{"FossilAt38400WithSetspeed", "BBSTYPE QUICK\n", ",setspeed", B19200}),
    [](const ::testing::TestParamInfo<TtySpeedCase>& info) { return info.param.label; });

// --- A caller on a UTF-8 terminal -------------------------------------------------------

// The door's CP437 reaches a UTF-8 terminal as the same glyphs, its form
// feed clears that terminal too, and what the caller types in UTF-8 comes
// back as CP437: the caller's screen is the console's, cell by cell. The
// first picture's name holds CP437's e acute (82h); in chat the caller types
// an e acute and a full block (DBh).
TEST_F(LineTest, Utf8CallersScreenEqualsTheConsolesCellByCell) {
    WriteCall(CommMode::Fossil);
    const std::string cp437_name = "\x82T\x82.GIF";
    const std::string utf8_name = "\xC3\xA9T\xC3\xA9.GIF";
    directory_.WriteFile(cp437_name, GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    DoorOptions options = CallOptions();
    options.arguments = {"1", cp437_name};
    options.caller_line = true;
    options.caller_wiring_options = ",utf8";
    options.caller_stream = ByteStream::Utf8Caller;
    door_ = std::make_unique<DoorProcess>(std::move(options));
    WaitForPromptOnBothSides();
    EXPECT_TRUE(TitleShown(door_->Caller())) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(4).substr(0, 3 + utf8_name.size()), "   " + utf8_name) << door_->Describe();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    door_->SendKeys(kAltC);
    ASSERT_TRUE(door_->WaitForCallerText(kChatBanner)) << door_->Describe();
    // Chat clears the console's window only; both echo the two glyphs.
    door_->SendAsCaller("\xC3\xA9\xE2\x96\x88");
    ASSERT_TRUE(door_->WaitForBoth([](const VirtualScreen& screen) { return screen.Contains("\xC3\xA9\xE2\x96\x88"); }))
        << door_->Describe();
    door_->Settle();

    // The end of chat redraws the screen on both sides, all but row 24,
    // whose last cell the redraw never writes.
    door_->SendAsCaller("\x1b");
    ASSERT_TRUE(door_->WaitForBoth([](const VirtualScreen& screen) {
        return PromptShown(screen) && !screen.Contains(kChatBanner);
    })) << door_->Describe();
    door_->Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console(), 1, 23)) << door_->Describe();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// --- Keys from the caller's terminal ---------------------------------------------------------

// Linux's telnet and PuTTY send DEL for Backspace: on a telnet line, a UTF-8
// line and a line wired with ,del it erases in the line editor and in chat
// as BS does; on a raw line it stays a key of its own, "." in the editor
// (and a DEL echoed, which the caller's terminal does not show, in chat).
struct DeleteKeyCase {
    std::string label;
    std::string wiring_options;
    ByteStream stream;
    std::string field;      // after "AB", DEL, "C"
    std::string chat_line;  // after "xy", DEL, "z"
};
void PrintTo(const DeleteKeyCase& c, std::ostream* out) { *out << c.label; }

class DeleteKeyTest : public LineTest, public ::testing::WithParamInterface<DeleteKeyCase> {};

TEST_P(DeleteKeyTest, ErasesInTheEditorAndInChatWhereTheLineSaysSo) {
    WriteCall(CommMode::Fossil);
    DoorOptions options = CallOptions();
    options.caller_line = true;
    options.caller_wiring_options = GetParam().wiring_options;
    options.caller_stream = GetParam().stream;
    door_ = std::make_unique<DoorProcess>(std::move(options));
    WaitForPromptOnBothSides();

    const std::string field = GetParam().field + std::string(kFieldWidth - GetParam().field.size(), ' ');
    door_->SendAsCaller("AB\x7f" "C");
    ASSERT_TRUE(door_->WaitForBoth([&](const VirtualScreen& screen) {
        return screen.TextAt(kPromptRow, kFieldColumn, kFieldWidth) == field;
    })) << door_->Describe();

    door_->SendKeys(kAltC);
    ASSERT_TRUE(door_->WaitForCallerText(kChatBanner)) << door_->Describe();
    door_->SendAsCaller("xy\x7f" "z");
    ASSERT_TRUE(door_->WaitForCaller([&](const VirtualScreen& screen) {
        return screen.RowText(screen.FindRow(kChatBanner) + 1) == GetParam().chat_line;
    })) << door_->Describe();

    // The end of chat redraws the prompt with the answer so far.
    door_->SendAsCaller("\x1b");
    ASSERT_TRUE(door_->WaitForBoth([&](const VirtualScreen& screen) {
        return screen.RowText(kPromptRow) == kPrompt + " " + GetParam().field && !screen.Contains(kChatBanner);
    })) << door_->Describe();
    door_->SendAsCaller("\b\b\b\b\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, DeleteKeyTest,
    ::testing::Values(DeleteKeyCase{"Telnet", ",telnet", ByteStream::AnsiBbsOverTelnet, "AC", "xz"},
                      DeleteKeyCase{"Utf8", ",utf8", ByteStream::Utf8Caller, "AC", "xz"},
                      DeleteKeyCase{"Del", ",del", ByteStream::AnsiBbs, "AC", "xz"},
                      DeleteKeyCase{"Raw", "", ByteStream::AnsiBbs, "AB.C", "xyz"}),
    [](const ::testing::TestParamInfo<DeleteKeyCase>& info) { return info.param.label; });

// SyncTERM's and PuTTY's F1 is ESC "[" "1" "1" "~": none of it reaches the
// answer, even when the line splits it, while a cursor key is still one
// key (which the editor shows as ".").
TEST_F(LineTest, FunctionKeysTypeNothingAndCursorKeysStayOneKey) {
    WriteCall(CommMode::Fossil);
    StartWithCallerSocket();
    WaitForPromptOnBothSides();
    door_->SendAsCaller("A\x1b[1");
    door_->Settle();
    door_->SendAsCaller("1~B\x1b[A\x1bOPC");
    const std::string field = "AB.C" + std::string(kFieldWidth - 4, ' ');
    ASSERT_TRUE(door_->WaitForBoth([&](const VirtualScreen& screen) {
        return screen.TextAt(kPromptRow, kFieldColumn, kFieldWidth) == field;
    })) << door_->Describe();
    door_->Settle();
    EXPECT_EQ(door_->Caller().TextAt(kPromptRow, kFieldColumn, kFieldWidth), field) << door_->Describe();
    door_->SendAsCaller("\b\b\b\b\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// --- A local call on a wired line ---------------------------------------------------------

// The drop file says local (COM0), a caller's line is wired all the same: the
// console says which field made the call local, nothing goes down the line,
// and the caller's hang-up (or the board's SIGHUP) ends the door at once,
// through the exit chain, with the hang-up in the log.
struct LocalHangUpCase {
    std::string label;
    std::function<void(DoorProcess&)> hang_up;
};

void PrintTo(const LocalHangUpCase& test, std::ostream* out) { *out << test.label; }

class LocalCallOnAWiredLineTest : public LineTest, public ::testing::WithParamInterface<LocalHangUpCase> {};

TEST_P(LocalCallOnAWiredLineTest, EndsWithinASecondOfTheHangUp) {
    WriteCall(CommMode::Fossil, "COM0");
    const std::filesystem::path log = directory_.Path() / "door.log";
    DoorOptions options = CallOptions();
    options.caller_line = true;
    options.environment = {{"HATCH_LOG", log.string()}};
    door_ = std::make_unique<DoorProcess>(std::move(options));
    const std::string note = "COM1 is wired, but DORINFOn.DEF line 4 (COM0) or 5 (0 BAUD, LOCAL) makes the call local";
    // The note is longer than a row: its start stands on one.
    ASSERT_TRUE(door_->WaitForConsole([&](const VirtualScreen& screen) {
        return screen.EverShown(note.substr(0, 60)) && PromptWaitsWithCursorInField(screen);
    })) << door_->Describe();
    door_->Settle();
    EXPECT_EQ(door_->CallerBytes(), "") << door_->Describe();

    const auto hung_up = Clock::now();
    GetParam().hang_up(*door_);
    ASSERT_EQ(door_->WaitForExit(std::chrono::milliseconds(3000)), 0) << door_->Describe();
    EXPECT_LT(Clock::now() - hung_up, std::chrono::milliseconds(1000)) << door_->Describe();
    EXPECT_TRUE(door_->ConsoleInCookedMode()) << door_->Describe();
    EXPECT_TRUE(door_->CallerLineClosed()) << door_->Describe();
    std::ifstream log_file(log);
    std::ostringstream log_text;
    log_text << log_file.rdbuf();
    EXPECT_NE(log_text.str().find(note), std::string::npos) << log_text.str();
    EXPECT_NE(log_text.str().find("end, exit code 0, hang-up on COM1"), std::string::npos) << log_text.str();
}

INSTANTIATE_TEST_SUITE_P(
    HangUps, LocalCallOnAWiredLineTest,
    ::testing::Values(LocalHangUpCase{"LineCloses", [](DoorProcess& door) { door.HangUpCaller(); }},
                      LocalHangUpCase{"Sighup", [](DoorProcess& door) { door.Signal(SIGHUP); }}),
    [](const ::testing::TestParamInfo<LocalHangUpCase>& info) { return info.param.label; });

// --- Ports with no wiring behind them -------------------------------------------------

struct UnwiredCase {
    std::string label;
    CommMode mode;
    std::string port_line;  // DORINFO line 4; only COM1 is wired
    bool fossil_warning;
    std::string told;  // on the console, before the FOSSIL's warning
};

void PrintTo(const UnwiredCase& test, std::ostream* out) { *out << test.label; }

class UnwiredPortTest : public LineTest, public ::testing::WithParamInterface<UnwiredCase> {};

TEST_P(UnwiredPortTest, NoCarrierEndsTheDoorAtItsFirstKeyWait) {
    WriteCall(GetParam().mode, GetParam().port_line);
    StartWithCallerSocket();
    const std::string warning = "Fossil was not initialized properly! You should change to INTERNAL";
    // The note is longer than a row: its start stands on one.
    ASSERT_TRUE(door_->WaitForConsole([&](const VirtualScreen& screen) {
        return screen.EverShown(GetParam().told.substr(0, 70));
    })) << door_->Describe();
    if (GetParam().fossil_warning) {
        ASSERT_TRUE(door_->WaitForConsole([&](const VirtualScreen& screen) {
            const int row = screen.FindRow(warning);
            return row > 1 && screen.RowText(row) == warning && screen.RowText(row - 1).empty() &&
                   screen.RowText(row + 1) == "communications routines.";
        })) << door_->Describe();
    }
    const auto warned = Clock::now();
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    if (GetParam().fossil_warning) {
        // The warning stands for its second, then start-up goes on.
        EXPECT_GE(Clock::now() - warned, std::chrono::milliseconds(800)) << door_->Describe();
    } else {
        EXPECT_FALSE(door_->Console().EverShown("Fossil was not initialized")) << door_->Describe();
    }
    // Only the key wait ends the door so, after start-up has run to its end.
    EXPECT_TRUE(CarrierDroppedShown()) << door_->Describe();
    // The door spoke on the port the drop file named, never on COM1.
    EXPECT_EQ(door_->CallerBytes(), "") << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Ports, UnwiredPortTest,
    ::testing::Values(UnwiredCase{"FossilCom2", CommMode::Fossil, "COM2", true,
                                  "COM2: nothing is wired here, only COM1 (HATCH_COM1=\"fd:3\"); set HATCH_COM or "
                                  "HATCH_COM2"},
                      UnwiredCase{"InternalCom2", CommMode::Internal, "COM2", false,
                                  "COM2: nothing is wired here, only COM1 (HATCH_COM1=\"fd:3\"); set HATCH_COM or "
                                  "HATCH_COM2"},
                      UnwiredCase{"InternalCom5", CommMode::Internal, "COM5", false,
                                  "COM5: nothing is wired here, only COM1 (HATCH_COM1=\"fd:3\"); set HATCH_COM to "
                                  "wire"}),
    [](const ::testing::TestParamInfo<UnwiredCase>& info) { return info.param.label; });

}  // namespace
}  // namespace e2e
