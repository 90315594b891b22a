// Faults from outside the door, end to end on the real binary: the caller
// hangs up (at the prompt, while the door writes, in chat, behind a pasted
// backlog), the caller stops reading while the door writes more than any
// buffer holds, the host's signals (also while the sysop's shell runs),
// steps of the host's clock, the sysop's terminal that stops reading, the
// picture directory taken away, names that are no regular files, a huge
// picture, a full directory list, a long name, a deep door directory, and
// the sysop's terminal resized under the door. Every end must be a documented one: exit code 0
// for the ends the door decides, the sysop's terminal back in cooked mode
// with its cursor shown, nothing left running, the caller's line closed.
#include "door_screen.h"
#include "harness.h"
#include "support/sanitizer_build.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A hang-up or a signal must end the door about at once; the bound leaves
// room for a loaded machine, not for a wait the door chose.
constexpr Milliseconds kPromptEnd{2000};

const std::string kSystemInformation = "- Current system information -";

std::string ReadExample(const std::string& relative_path) {
    std::ifstream file(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "examples" / relative_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The file's last line, without its line end.
std::string LastLine(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line, last;
    while (std::getline(file, line)) last = line;
    return last;
}

Milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

enum class CallKind { Remote, Local };

struct CallOptions {
    CallKind kind{CallKind::Remote};
    // First parameter: the directory list (a remote call's CHAIN.TXT does
    // not depend on it; a local call puts its switch here).
    std::string directory_list{"."};
    std::string first_picture{"FIRST.GIF"};
    std::string configuration{};  // added to the BBSTYPE line of a remote call
    std::vector<std::pair<std::string, std::string>> environment{};
    int caller_buffer_bytes{0};
    // The door runs here, below the test's directory; FIRST.GIF is copied in.
    std::filesystem::path working_subdirectory{};
};

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    }

    // A call from a WWIV board (CHAIN.TXT: JANE DOE on COM1 with ANSI
    // colour), or the sysop's fast logon in local mode.
    DoorProcess& Start(const CallOptions& call = {}) {
        DoorOptions options;
        options.working_directory = directory_.Path() / call.working_subdirectory;
        options.environment = call.environment;
        const std::filesystem::path& work = call.working_subdirectory;
        if (!work.empty()) {
            std::filesystem::create_directories(options.working_directory);
            std::filesystem::copy_file(directory_.Path() / "FIRST.GIF", options.working_directory / "FIRST.GIF");
        }
        if (call.kind == CallKind::Remote) {
            directory_.WriteFile(work / "gifspect.ctl", "BBSTYPE WWIV\n" + call.configuration);
            directory_.WriteFile(work / "CHAIN.TXT", ReadExample("dropfiles/CHAIN.TXT"));
            options.arguments = {call.directory_list, call.first_picture};
            options.caller_line = true;
            options.caller_buffer_bytes = call.caller_buffer_bytes;
        } else {
            directory_.WriteFile(work / "gifspect.ctl", call.configuration);
            options.arguments = {"/S", call.first_picture};
        }
        remote_ = call.kind == CallKind::Remote;
        door_ = std::make_unique<DoorProcess>(std::move(options));
        return *door_;
    }

    void WaitForPrompt() {
        ASSERT_TRUE(door_->WaitForConsole(PromptWaitsForAnswer)) << door_->Describe();
        door_->Settle();
    }

    void WaitForConsoleText(const std::string& text) {
        ASSERT_TRUE(door_->WaitForConsoleText(text)) << "never shown: " << text << "\n" << door_->Describe();
    }

    // The name's result stands on row 5 and the prompt waits again.
    void WaitForResultOnConsole(const std::string& name) {
        ASSERT_TRUE(door_->WaitForConsole([&](const VirtualScreen& screen) {
            return screen.RowText(5).rfind("   " + name, 0) == 0 && PromptWaitsForAnswer(screen);
        })) << door_->Describe();
    }

    void WaitForErrorRow(const std::string& text) {
        ASSERT_TRUE(door_->WaitForConsole([&](const VirtualScreen& screen) {
            return screen.RowText(kErrorRow) == text;
        })) << "row " << kErrorRow << " never read |" << text << "|\n" << door_->Describe();
        door_->Settle();
    }

    // The caller hangs up now; the door must end at once with the carrier
    // message, exit code 0, and a clean terminal.
    void HangUpAndExpectCarrierEnd() {
        const auto hung_up = Clock::now();
        door_->HangUpCaller();
        const auto code = door_->WaitForExit(kGenerousTimeout);
        const Milliseconds took = Since(hung_up);
        ASSERT_EQ(code, 0) << door_->Describe();
        EXPECT_LT(took, kPromptEnd) << "the door took " << took.count() << " ms to notice the hang-up";
        // The exit procedure resets the screen, so the message may be gone
        // from the final screen; the sysop has seen it.
        EXPECT_TRUE(door_->Console().EverShown(kCarrierDropped)) << door_->Describe();
        ExpectCleanEnd();
    }

    // What every end leaves behind, whatever ended the door.
    void ExpectCleanEnd() {
        ASSERT_TRUE(door_->Exited()) << door_->Describe();
        EXPECT_TRUE(door_->ConsoleInCookedMode()) << door_->Describe();
        EXPECT_TRUE(door_->Console().CursorVisible()) << door_->Describe();
        EXPECT_FALSE(door_->Console().OnAlternateScreen()) << door_->Describe();
        EXPECT_EQ(door_->OtherLiveProcessesInGroup(), 0);
        if (remote_) {
            EXPECT_TRUE(door_->CallerLineClosed()) << door_->Describe();
            EXPECT_TRUE(door_->Console().EverShown(kPortReleased)) << door_->Describe();
        } else {
            EXPECT_FALSE(door_->Console().EverShown(kPortReleased)) << door_->Describe();
        }
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
    bool remote_{true};
};

// --- The caller hangs up ---------------------------------------------------------

struct HangUpCase {
    std::string label;
    std::string configuration;  // FOSSIL by default; INTERNAL for the door's own driver
    // Brings the door to where the caller hangs up.
    std::function<void(DoorProcess&)> before_hang_up;
};

class HangUpTest : public FaultTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, EndsWithTheCarrierMessageAndCodeZero) {
    CallOptions call;
    call.configuration = GetParam().configuration;
    Start(call);
    WaitForPrompt();
    GetParam().before_hang_up(*door_);
    ASSERT_FALSE(door_->Exited()) << door_->Describe();
    HangUpAndExpectCarrierEnd();
}

void AtThePrompt(DoorProcess&) {}

// The caller types a name and hangs up while the door echoes it.
void WhileTheDoorWrites(DoorProcess& door) {
    door.SendAsCaller("FIRST.GIF\r");
    ASSERT_TRUE(door.WaitForCaller([](const VirtualScreen& screen) {
        return screen.TextAt(kPromptRow, kFieldColumn, 1) == "F";
    })) << door.Describe();
}

// The sysop has started a chat; the caller has typed into it.
void InChat(DoorProcess& door) {
    door.SendKeys(kAltC);
    ASSERT_TRUE(door.WaitForCallerText(kChatBanner)) << door.Describe();
    door.SendAsCaller("hi");
    ASSERT_TRUE(door.WaitForConsoleText("hi")) << door.Describe();
}

// The first name is missing: the door waits for "any key" under the error.
void AtTheOpenError(DoorProcess& door) {
    door.SendAsCaller("NOPE.GIF\r");
    ASSERT_TRUE(door.WaitForConsoleText("Error opening file NOPE.GIF. Press any key")) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HangUpTest,
    ::testing::Values(HangUpCase{"AtThePrompt", "", AtThePrompt},
                      HangUpCase{"AtThePromptWithTheOwnUartDriver", "INTERNAL\n", AtThePrompt},
                      HangUpCase{"WhileTheDoorWrites", "", WhileTheDoorWrites},
                      HangUpCase{"InChat", "", InChat},
                      HangUpCase{"InChatWithTheOwnUartDriver", "INTERNAL\n", InChat},
                      HangUpCase{"AtTheOpenError", "", AtTheOpenError}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return info.param.label; });

// --- Signals from the host ----------------------------------------------------------

enum class SignalMoment { AtThePrompt, InTheStartUpPause };

struct SignalCase {
    std::string label;
    int signal_number;
    SignalMoment moment;
    CallKind kind;
    // The reason the log's end line gives.
    std::string logged_reason;
};

class SignalTest : public FaultTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, RunsTheExitChainAndEndsWithCodeZero) {
    const SignalCase& fault = GetParam();
    CallOptions call;
    call.kind = fault.kind;
    const std::filesystem::path log = directory_.Path() / "door.log";
    call.environment.emplace_back("HATCH_LOG", log.string());
    Start(call);
    if (fault.moment == SignalMoment::AtThePrompt) {
        WaitForPrompt();
    } else {
        // A remote call's port report is followed by a pause of a second.
        WaitForConsoleText("      IO Type: FOSSIL");
    }
    ASSERT_FALSE(door_->Exited()) << door_->Describe();
    const auto signalled = Clock::now();
    door_->Signal(fault.signal_number);
    const auto code = door_->WaitForExit();
    const Milliseconds took = Since(signalled);
    ASSERT_EQ(code, 0) << door_->Describe();
    if (fault.signal_number == SIGHUP && fault.kind == CallKind::Remote) {
        // The board's hang-up: the line loses its carrier and the carrier
        // watch ends the door, after start-up has come to its first wait.
        EXPECT_TRUE(door_->Console().EverShown(kCarrierDropped)) << door_->Describe();
        EXPECT_LT(took, kPromptEnd + Milliseconds{1000});
    } else {
        EXPECT_FALSE(door_->Console().EverShown(kCarrierDropped)) << door_->Describe();
        EXPECT_LT(took, kPromptEnd);
    }
    EXPECT_EQ(LastLine(log).substr(LastLine(log).find("] ") + 2), "end, exit code 0, " + fault.logged_reason);
    if (fault.moment == SignalMoment::InTheStartUpPause && fault.signal_number != SIGHUP) {
        // The port is opened after the pause: nothing to release yet.
        EXPECT_FALSE(door_->Console().EverShown("Enter next GIF")) << door_->Describe();
        EXPECT_FALSE(door_->Console().EverShown(kPortReleased)) << door_->Describe();
        EXPECT_TRUE(door_->ConsoleInCookedMode()) << door_->Describe();
        EXPECT_TRUE(door_->Console().CursorVisible()) << door_->Describe();
        EXPECT_FALSE(door_->Console().OnAlternateScreen()) << door_->Describe();
        EXPECT_EQ(door_->OtherLiveProcessesInGroup(), 0);
        EXPECT_TRUE(door_->CallerLineClosed()) << door_->Describe();
        return;
    }
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SignalTest,
    ::testing::Values(
        SignalCase{"SigtermAtThePrompt", SIGTERM, SignalMoment::AtThePrompt, CallKind::Remote, "signal SIGTERM"},
        SignalCase{"SigintAtThePrompt", SIGINT, SignalMoment::AtThePrompt, CallKind::Remote, "signal SIGINT"},
        SignalCase{"SighupAtThePrompt", SIGHUP, SignalMoment::AtThePrompt, CallKind::Remote, "carrier dropped"},
        SignalCase{"SigtermInTheStartUpPause", SIGTERM, SignalMoment::InTheStartUpPause, CallKind::Remote,
                   "signal SIGTERM"},
        SignalCase{"SigintInTheStartUpPause", SIGINT, SignalMoment::InTheStartUpPause, CallKind::Remote,
                   "signal SIGINT"},
        SignalCase{"SighupInTheStartUpPause", SIGHUP, SignalMoment::InTheStartUpPause, CallKind::Remote,
                   "carrier dropped"},
        SignalCase{"SigtermAtTheLocalPrompt", SIGTERM, SignalMoment::AtThePrompt, CallKind::Local, "signal SIGTERM"},
        SignalCase{"SigintAtTheLocalPrompt", SIGINT, SignalMoment::AtThePrompt, CallKind::Local, "signal SIGINT"},
        // A local door has no line to lose its carrier: the hang-up ends it.
        SignalCase{"SighupAtTheLocalPrompt", SIGHUP, SignalMoment::AtThePrompt, CallKind::Local, "signal SIGHUP"},
        // Every other signal that would end the process ends the door the
        // same way: the terminal back in order, the line released, the end
        // in the log.
        SignalCase{"SigquitAtThePrompt", SIGQUIT, SignalMoment::AtThePrompt, CallKind::Remote, "signal SIGQUIT"},
        SignalCase{"Sigusr1AtThePrompt", SIGUSR1, SignalMoment::AtThePrompt, CallKind::Remote, "signal SIGUSR1"},
        SignalCase{"Sigusr2AtTheLocalPrompt", SIGUSR2, SignalMoment::AtThePrompt, CallKind::Local, "signal SIGUSR2"},
        SignalCase{"SigalrmAtThePrompt", SIGALRM, SignalMoment::AtThePrompt, CallKind::Remote, "signal SIGALRM"},
        SignalCase{"SigxcpuInTheStartUpPause", SIGXCPU, SignalMoment::InTheStartUpPause, CallKind::Remote,
                   "signal SIGXCPU"},
        SignalCase{"RealTimeSignalAtThePrompt", SIGRTMIN + 3, SignalMoment::AtThePrompt, CallKind::Remote,
                   "signal SIGRTMIN+3"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.label; });

// A signal the board started the door with ignored stays ignored: sent at
// the prompt it neither ends the door nor reaches a handler of its.
TEST_F(FaultTest, ASignalTheBoardIgnoredStaysIgnored) {
    const int ignored[] = {SIGUSR1, SIGRTMIN + 5};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved[2] {};
    for (int i = 0; i < 2; ++i) sigaction(ignored[i], &ignore, &saved[i]);
    Start();
    for (int i = 0; i < 2; ++i) sigaction(ignored[i], &saved[i], nullptr);
    WaitForPrompt();
    for (const int signal_number : ignored) door_->Signal(signal_number);
    door_->SendAsCaller("FIRST.GIF\r");
    ASSERT_NO_FATAL_FAILURE(WaitForResultOnConsole("FIRST.GIF"));
    EXPECT_FALSE(door_->Exited()) << door_->Describe();
}

// --- Signals while the sysop's shell runs -------------------------------------------------

// The signals a process's /proc status lists as ignored.
std::uint64_t IgnoredSignals(const std::string& status_text) {
    const std::size_t at = status_text.find("SigIgn:");
    if (at == std::string::npos) return ~std::uint64_t{0};
    return std::stoull(status_text.substr(at + 7), nullptr, 16);
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

enum class AfterTheShell { Ends, HangsUp, GoesOn };

struct ShellSignalCase {
    std::string label;
    int signal_number;
    AfterTheShell outcome;
};

class ShellSignalTest : public FaultTest, public ::testing::WithParamInterface<ShellSignalCase> {
protected:
    std::filesystem::path Dir() const { return directory_.Path(); }
};

// The door keeps its own handling of SIGTERM, SIGHUP and SIGPIPE while the
// sysop's shell runs: a signal then neither kills it outright nor is lost,
// it is acted on when the shell returns. The shell itself gets the
// signals as the door found them.
TEST_P(ShellSignalTest, IsActedOnWhenTheShellReturns) {
    const ShellSignalCase& fault = GetParam();
    const std::filesystem::path running = Dir() / "shell-running";
    const std::filesystem::path status = Dir() / "shell-status";
    const std::filesystem::path log = Dir() / "door.log";
    directory_.WriteFile("shell.sh", "#!/bin/sh\ncat /proc/$$/status > '" + status.string() + "'\necho running > '" +
                                         running.string() + "'\nwhile [ ! -e '" + (Dir() / "shell-release").string() +
                                         "' ]; do sleep 0.05; done\n");
    std::filesystem::permissions(Dir() / "shell.sh", std::filesystem::perms::owner_all);
    CallOptions call;
    call.environment = {{"COMSPEC", (Dir() / "shell.sh").string()}, {"HATCH_LOG", log.string()}};
    Start(call);
    WaitForPrompt();
    door_->SendKeys(kAltD);
    ASSERT_TRUE(door_->WaitUntil([&] { return std::filesystem::exists(running); })) << door_->Describe();
    door_->Signal(fault.signal_number);
    directory_.WriteFile("shell-release", "");

    const std::uint64_t watched = (1u << (SIGHUP - 1)) | (1u << (SIGINT - 1)) | (1u << (SIGQUIT - 1)) |
                                  (1u << (SIGPIPE - 1)) | (1u << (SIGTERM - 1));
    EXPECT_EQ(IgnoredSignals(ReadWhole(status)) & watched, IgnoredSignals(ReadWhole("/proc/self/status")) & watched)
        << ReadWhole(status);
    switch (fault.outcome) {
    case AfterTheShell::Ends:
        ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
        EXPECT_NE(ReadWhole(log).find("end, exit code 0, signal SIGTERM"), std::string::npos) << ReadWhole(log);
        break;
    case AfterTheShell::HangsUp:
        ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
        EXPECT_TRUE(door_->Console().EverShown(kCarrierDropped)) << door_->Describe();
        break;
    case AfterTheShell::GoesOn:
        ASSERT_TRUE(door_->WaitForCaller(PromptWaitsForAnswer)) << door_->Describe();
        door_->Settle();
        ASSERT_FALSE(door_->Exited()) << door_->Describe();
        door_->SendAsCaller("\r");
        ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
        break;
    }
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Faults, ShellSignalTest,
                         ::testing::Values(ShellSignalCase{"Sigterm", SIGTERM, AfterTheShell::Ends},
                                           ShellSignalCase{"Sighup", SIGHUP, AfterTheShell::HangsUp},
                                           ShellSignalCase{"Sigpipe", SIGPIPE, AfterTheShell::GoesOn}),
                         [](const ::testing::TestParamInfo<ShellSignalCase>& info) { return info.param.label; });

// --- The host's clock steps ------------------------------------------------------------

// libfaketime (Debian's libfaketime, which scripts/setup installs), preloaded
// into the door, moves the host's wall clock by what a file says, read anew
// at every reading; the monotonic clock stays the real one.
std::filesystem::path FakeTimeLibrary() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
        const std::filesystem::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
}

class ClockStepTest : public FaultTest, public ::testing::WithParamInterface<std::string> {};

// The end of summer time (an hour back) or a correction (minutes forward)
// while a caller waits at the prompt: the door's clock runs on from the
// time it read at start, so the call goes on with its minutes.
TEST_P(ClockStepTest, DoesNotMoveTheDoorsClock) {
    const std::filesystem::path library = FakeTimeLibrary();
    ASSERT_FALSE(library.empty()) << "libfaketime is not installed; scripts/setup installs it";
    const std::filesystem::path step = directory_.Path() / "clock-step";
    directory_.WriteFile("clock-step", "+0");
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    CallOptions call;
    call.environment = {{"LD_PRELOAD", library.string()},
                        {"FAKETIME_TIMESTAMP_FILE", step.string()},
                        {"FAKETIME_NO_CACHE", "1"},
                        {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                        // The sanitized door would refuse a library loaded before its runtime.
                        {"ASAN_OPTIONS", std::string(sanitizer_options == nullptr ? "" : sanitizer_options) +
                                             ":verify_asan_link_order=0"}};
    Start(call);
    WaitForPrompt();
    directory_.WriteFile("clock-step", GetParam());
    // Every key wait refreshes the status line and checks the time limit.
    door_->SendAsCaller("FIRST.GIF\r");
    ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& screen) {
        return screen.RowText(5).rfind("   FIRST.GIF", 0) == 0 && PromptWaitsForAnswer(screen);
    })) << door_->Describe();
    ASSERT_TRUE(door_->WaitForConsole([](const VirtualScreen& screen) {
        return screen.TextAt(kStatusRow, 70, 2) == "9:";
    })) << door_->Describe();
    EXPECT_FALSE(door_->Console().EverShown(kTimeLimitExceeded)) << door_->Describe();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_FALSE(door_->Caller().EverShown(kTimeLimitExceeded)) << door_->Describe();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Faults, ClockStepTest, ::testing::Values("-1h", "+11m"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::string(info.param == "-1h" ? "AnHourBack" : "ElevenMinutesForward");
                         });

// --- The caller stops reading ----------------------------------------------------------

// Nested chats are the door's largest output per key: the sysop's ALT-C in
// chat starts a chat within the chat, and every chat's end redraws the
// whole saved screen on the caller's line. One round nests kChatDepth chats
// and lets the caller's ESCs end them. An ESC counts alone only when no byte
// follows it within the door's 20 ms look-ahead, so they go out spaced; an
// ESC the look-ahead took along with the next one is made up for by spare
// ones, which reach the prompt's field as dots once every chat has ended.
constexpr int kChatDepth = 100;
constexpr Milliseconds kEscapeSpacing{25};

void Pause(DoorProcess& door, Milliseconds duration) {
    door.WaitUntil([] { return false; }, duration);
}

bool ChatShown(const VirtualScreen& screen) { return screen.Contains(kChatBanner); }

// False when the door ended during the round.
bool ChatRound(DoorProcess& door) {
    std::string keys;
    for (int i = 0; i < kChatDepth; ++i) keys += kAltC;
    door.SendKeys(keys);
    // Every chat writes its banner, so a quiet door has taken every ALT-C.
    door.Settle(Milliseconds{300});
    for (int i = 0; i < kChatDepth && !door.Exited(); ++i) {
        door.SendAsCaller("\x1b");
        Pause(door, kEscapeSpacing);
    }
    for (int spare = 0; spare < kChatDepth && !door.Exited(); ++spare) {
        // Only the chats' screens show the banner.
        if (door.WaitForConsole([](const VirtualScreen& screen) { return !ChatShown(screen); }, Milliseconds{300})) {
            door.Settle();
            if (!ChatShown(door.Console())) break;
        }
        door.SendAsCaller("\x1b");
    }
    if (door.Exited()) return false;
    EXPECT_FALSE(ChatShown(door.Console())) << "the chats did not all end\n" << door.Describe();
    return true;
}

// Whether the text stands on the screen, read row after row as one text:
// a line the door writes at the end of a row goes on on the next.
bool ScreenHolds(const VirtualScreen& screen, const std::string& text) {
    std::string all;
    for (int row = 1; row <= screen.Rows(); ++row) all += screen.RowText(row, Trim::Keep);
    return all.find(text) != std::string::npos;
}

constexpr std::size_t kFloodBytes = 1280u * 1024u;  // past the door's 1 MiB output bound

class StalledCallerTest : public FaultTest {
protected:
    // The caller's socket buffers hold a few KiB, and nobody reads them.
    void StartStalledCall(std::vector<std::pair<std::string, std::string>> environment = {}) {
        CallOptions call;
        call.caller_buffer_bytes = 4096;
        call.environment = std::move(environment);
        Start(call);
        WaitForPrompt();
    }
};

TEST_F(StalledCallerTest, DoorGoesOnPastItsOutputBoundAndEndsOnHangUp) {
    StartStalledCall();
    // One round while the caller reads, to learn what a round writes.
    const std::size_t before = door_->CallerBytes().size();
    ASSERT_TRUE(ChatRound(*door_));
    ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& screen) { return !screen.Contains(kChatBanner); }))
        << door_->Describe();
    door_->Settle();
    const std::size_t round_bytes = door_->CallerBytes().size() - before;
    ASSERT_GT(round_bytes, 100u * 1024u) << "a round writes less than expected";

    door_->StopReadingCaller();
    const std::size_t before_flood = door_->CallerBytes().size();
    std::size_t written = 0;
    while (written < kFloodBytes) {
        ASSERT_TRUE(ChatRound(*door_)) << "the door ended\n" << door_->Describe();
        written += round_bytes;
    }
    // The door held what fits under its bound and dropped the rest, rather
    // than keeping it all until the caller reads again.
    door_->ResumeReadingCaller();
    door_->Settle(Milliseconds{500});
    const std::size_t received = door_->CallerBytes().size() - before_flood;
    EXPECT_LT(received, written) << "written " << written << ", received " << received;

    // Stalled again, past the socket's buffers.
    door_->StopReadingCaller();
    ASSERT_TRUE(ChatRound(*door_)) << "the door ended\n" << door_->Describe();
    // Still serving the sysop: the system information comes up and goes.
    door_->SendKeys(kAltI);
    ASSERT_TRUE(door_->WaitForConsoleText(kSystemInformation)) << door_->Describe();
    door_->SendKeys(" ");
    ASSERT_TRUE(door_->WaitForConsole([](const VirtualScreen& screen) {
        return !screen.Contains(kSystemInformation);
    })) << door_->Describe();
    HangUpAndExpectCarrierEnd();
}

TEST_F(StalledCallerTest, TimeLimitEndsTheDoorWhileTheCallerDoesNotRead) {
    // Ten minutes pass in ten seconds.
    StartStalledCall({{"HATCH_CLOCK", "12:00:00x60"}});
    door_->StopReadingCaller();
    const auto start = Clock::now();
    while (ChatRound(*door_)) {
        ASSERT_LT(Since(start), Milliseconds{30000}) << "no time limit\n" << door_->Describe();
    }
    // The last flush to a caller who does not read gives up after two seconds.
    door_->ResumeReadingCaller();
    ASSERT_EQ(door_->WaitForExit(Milliseconds{5000}), 0) << door_->Describe();
    // The message follows the time left on the status row and runs on.
    EXPECT_TRUE(ScreenHolds(door_->Console(), kTimeLimitExceeded)) << door_->Describe();
    ExpectCleanEnd();
}

// --- The caller hangs up behind a backlog ------------------------------------------------

// The door takes one key in 20 ms: a caller who pastes pages and hangs up
// must not hold the node until the pages have been typed out. Here the
// caller is a pipe on standard input that delivers 16 KiB and ends; the door
// must end as soon as it has started, not after the keys (or never).
TEST_F(FaultTest, HangUpBehindAPastedBacklogEndsTheDoorAtOnce) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE WWIV\n");
    directory_.WriteFile("CHAIN.TXT", ReadExample("dropfiles/CHAIN.TXT"));
    TerminalOptions options;
    options.working_directory = directory_.Path();
    options.stream = ByteStream::Terminal;
    options.command = {"sh", "-c",
                       "head -c 16384 /dev/zero | tr '\\000' x | HATCH_COM1=stdio HATCH_CONSOLE=none \"$0\" . FIRST.GIF "
                       ">/dev/null 2>&1; echo \"EXIT=$?\"",
                       GifspectBinary()};
    TerminalProcess shell(options);
    ASSERT_TRUE(shell.Started());
    // A second of the door's start-up pause, then the carrier watch.
    EXPECT_TRUE(shell.WaitUntil([&] { return shell.Screen().Contains("EXIT="); }, Milliseconds{8000}))
        << shell.Describe();
    EXPECT_TRUE(shell.Screen().Contains("EXIT=0")) << shell.Describe();
}

// --- The sysop's terminal stops reading -----------------------------------------------

// A console the door draws on but nobody reads (a frozen ssh session): a
// pseudo-terminal whose controlling side the test never reads. It holds
// about 20 KiB; the sysop's help screen and the door's screen it covers
// take turns on it, each drawn whole.
class FrozenConsole {
public:
    FrozenConsole() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
    }
    ~FrozenConsole() {
        if (master_ >= 0) close(master_);
    }
    FrozenConsole(const FrozenConsole&) = delete;
    FrozenConsole& operator=(const FrozenConsole&) = delete;

    const std::string& Path() const { return path_; }
    // The sysop types: keys reach the door though its drawing does not reach
    // the sysop.
    void Type(std::string_view keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The session thaws: what the terminal was sent is fed to a screen until
    // the screen shows what the test waits for, or the timeout.
    bool Thaw(VirtualScreen& screen, const std::function<bool()>& shown, Milliseconds timeout) const {
        const auto deadline = Clock::now() + timeout;
        while (!shown()) {
            const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
            pollfd entry{master_, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[65536];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            screen.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        return true;
    }
    // The door put the terminal back as it found it.
    bool InCookedMode() const {
        const int fd = open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios modes{};
        const bool cooked = fd >= 0 && tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
        if (fd >= 0) close(fd);
        return cooked;
    }

private:
    int master_ = -1;
    std::string path_{};
};

enum class FrozenEnd { Sigterm, Sighup, HangUp };

struct FrozenConsoleCase {
    std::string label;
    FrozenEnd end;
};

const std::string kSysopBusy = "Sysop using system, please stand-by....";

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class FrozenConsoleTest : public FaultTest, public ::testing::WithParamInterface<FrozenConsoleCase> {
protected:
    // The frozen sysop opens the help screen and closes it again, each time
    // after the door has had the time to draw it, until far more was drawn
    // than the terminal holds. The caller is told each time the sysop is busy.
    void DrawMoreThanTheConsoleHolds() {
        constexpr int kHelpScreens = 30;
        for (int shown = 0; shown < kHelpScreens; ++shown) {
            const std::size_t told = CountOf(door_->CallerBytes(), kSysopBusy);
            frozen_.Type(kAltH);
            ASSERT_TRUE(door_->WaitUntil([&] { return CountOf(door_->CallerBytes(), kSysopBusy) > told; }))
                << "help screen " << shown << "\n" << door_->Describe();
            Pause(*door_, Milliseconds{40});
            frozen_.Type(" ");
            Pause(*door_, Milliseconds{40});
        }
    }
    FrozenConsole frozen_;
};

TEST_P(FrozenConsoleTest, NeverStopsTheDoorAndGetsTheScreenWhenItThaws) {
    ASSERT_FALSE(frozen_.Path().empty());
    CallOptions call;
    call.environment = {{"HATCH_CONSOLE", frozen_.Path()}};
    Start(call);
    ASSERT_TRUE(door_->WaitForCaller(PromptWaitsForAnswer)) << door_->Describe();
    door_->Settle();
    ASSERT_NO_FATAL_FAILURE(DrawMoreThanTheConsoleHolds());
    // The caller is served as ever.
    door_->SendAsCaller("FIRST.GIF\r");
    ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& screen) {
        return screen.RowText(5).rfind("   FIRST.GIF", 0) == 0 && PromptWaitsForAnswer(screen);
    })) << door_->Describe();
    door_->Settle();
    // Once the terminal reads again, it shows what the caller sees.
    VirtualScreen thawed(25, 80, ByteStream::Terminal);
    EXPECT_TRUE(frozen_.Thaw(thawed, [&] { return static_cast<bool>(SameScreens(door_->Caller(), thawed)); },
                             kGenerousTimeout))
        << SameScreens(door_->Caller(), thawed).message() << thawed.Dump();

    // Frozen again, past what it holds; every end still ends the door.
    ASSERT_NO_FATAL_FAILURE(DrawMoreThanTheConsoleHolds());
    const auto ending = Clock::now();
    switch (GetParam().end) {
        case FrozenEnd::Sigterm: door_->Signal(SIGTERM); break;
        case FrozenEnd::Sighup: door_->Signal(SIGHUP); break;
        case FrozenEnd::HangUp: door_->HangUpCaller(); break;
    }
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    // The last frames may wait a moment for a terminal that takes nothing.
    EXPECT_LT(Since(ending), kPromptEnd + Milliseconds{1000});
    EXPECT_TRUE(door_->CallerLineClosed()) << door_->Describe();
    EXPECT_EQ(door_->OtherLiveProcessesInGroup(), 0);
    EXPECT_TRUE(frozen_.InCookedMode());
}

INSTANTIATE_TEST_SUITE_P(Faults, FrozenConsoleTest,
                         ::testing::Values(FrozenConsoleCase{"Sigterm", FrozenEnd::Sigterm},
                                           FrozenConsoleCase{"Sighup", FrozenEnd::Sighup},
                                           FrozenConsoleCase{"HangUp", FrozenEnd::HangUp}),
                         [](const ::testing::TestParamInfo<FrozenConsoleCase>& info) { return info.param.label; });

// --- Files and directories ------------------------------------------------------------

class FileFaultTest : public FaultTest {
protected:
    void StartLocal() {
        CallOptions call;
        call.kind = CallKind::Local;
        Start(call);
    }

    void Answer(const std::string& name) {
        WaitForPrompt();
        door_->SendKeys(name + "\r");
    }

    std::filesystem::path Dir() const { return directory_.Path(); }
};

std::string OpenErrorRow(const std::string& name) {
    return std::string(14, ' ') + "Error opening file " + name + ". Press any key";
}

TEST_F(FileFaultTest, PictureDirectoryRemovedWhileTheDoorRunsGivesTheOpenError) {
    const auto pictures = Dir() / "PICS";
    std::filesystem::create_directory(pictures);
    std::ofstream(pictures / "SECOND.GIF", std::ios::binary) << GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99);
    CallOptions call;
    call.directory_list = pictures.string() + "/";
    Start(call);
    WaitForPrompt();
    door_->SendAsCaller("SECOND.GIF\r");
    ASSERT_NO_FATAL_FAILURE(WaitForResultOnConsole("SECOND.GIF"));
    door_->Settle();

    std::filesystem::remove_all(pictures);
    door_->SendAsCaller("SECOND.GIF\r");
    WaitForErrorRow(OpenErrorRow("SECOND.GIF"));
    door_->SendAsCaller("x");
    ASSERT_TRUE(door_->WaitForConsole([](const VirtualScreen& screen) {
        return screen.RowText(kErrorRow).empty() && PromptWaitsForAnswer(screen);
    })) << door_->Describe();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    ExpectCleanEnd();
}

// Names that are no regular files: reading them would hang (a FIFO with no
// writer) or never end (a device). Even root, who reads any file, must get
// the open error at once. A file without read permission is refused only to
// others than root.
enum class Reader { Anyone, NotRoot };

struct SpecialFileCase {
    std::string label;
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    Reader reader{Reader::Anyone};
};

class SpecialFileTest : public FileFaultTest, public ::testing::WithParamInterface<SpecialFileCase> {};

TEST_P(SpecialFileTest, NamedAtThePromptGivesTheOpenErrorWithoutHanging) {
    if (GetParam().reader == Reader::NotRoot && geteuid() == 0) GTEST_SKIP() << "root reads any file";
    GetParam().make(Dir() / GetParam().name);
    StartLocal();
    Answer(GetParam().name);
    const auto typed = Clock::now();
    WaitForErrorRow(OpenErrorRow(GetParam().name));
    EXPECT_LT(Since(typed), kPromptEnd);
    door_->SendKeys("x");
    Answer("");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SpecialFileTest,
    ::testing::Values(
        SpecialFileCase{"Fifo", "PIPE.GIF",
                        [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        SpecialFileCase{"Device", "ZERO.GIF",
                        [](const std::filesystem::path& path) {
                            std::filesystem::create_symlink("/dev/zero", path);
                        }},
        SpecialFileCase{"Directory", "SUB.GIF",
                        [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
        SpecialFileCase{"NoReadPermission", "LOCKED.GIF",
                        [](const std::filesystem::path& path) {
                            std::ofstream(path, std::ios::binary) << GifHeader(GifVersion::Gif87a, 1, 1, 0);
                            std::filesystem::permissions(path, std::filesystem::perms::none);
                        },
                        Reader::NotRoot}),
    [](const ::testing::TestParamInfo<SpecialFileCase>& info) { return info.param.label; });

TEST_F(FileFaultTest, HundredMegabytePictureShowsItsFullSizeAtOnce) {
    constexpr std::uintmax_t kSize = 100u * 1024u * 1024u;
    directory_.WriteFile("HUGE.GIF", GifHeader(GifVersion::Gif87a, 4096, 4096, 0x07));
    std::filesystem::resize_file(Dir() / "HUGE.GIF", kSize);  // sparse: no 100 MB written
    StartLocal();
    Answer("HUGE.GIF");
    const auto typed = Clock::now();
    ASSERT_NO_FATAL_FAILURE(WaitForResultOnConsole("HUGE.GIF"));
    EXPECT_LT(Since(typed), kPromptEnd);
    EXPECT_EQ(door_->Console().TextAt(5, 63, 16), "Bytes: 104857600") << door_->Describe();
    EXPECT_EQ(door_->Console().TextAt(5, 18, 11), "Colors: 256");
    EXPECT_EQ(door_->Console().TextAt(5, 33, 12), "Width : 4096");
}

TEST_F(FileFaultTest, FullDirectoryListOfFortyDirectoriesFindsThePictureInTheLast) {
    // Thirty-nine short entries and a long last one fill the 255 characters
    // the list may hold; the picture lives only in the last directory.
    constexpr std::size_t kListLimit = 255;
    std::string list;
    for (int number = 1; number <= 39; ++number) {
        const std::string name = std::string(number < 10 ? "D0" : "D") + std::to_string(number);
        std::filesystem::create_directory(Dir() / name);
        list += name + "/;";
    }
    const std::string last(kListLimit - list.size() - 1, 'L');
    list += last + "/";
    ASSERT_EQ(list.size(), kListLimit);
    std::filesystem::create_directory(Dir() / last);
    std::ofstream(Dir() / last / "DEEP.GIF", std::ios::binary) << GifHeader(GifVersion::Gif87a, 7, 9, 0x01, 77);
    CallOptions call;
    call.directory_list = list;
    Start(call);
    WaitForPrompt();
    door_->SendAsCaller("DEEP.GIF\r");
    ASSERT_NO_FATAL_FAILURE(WaitForResultOnConsole("DEEP.GIF"));
    EXPECT_EQ(door_->Console().TextAt(5, 63, 9), "Bytes: 77");
}

// A name longer than its field, given on the command line, is cut in the
// column before "Colors:" on both sides, so no field is run over.
TEST_F(FileFaultTest, LongNameFromTheCommandLineEndsBeforeTheColours) {
    const std::string name = "SUNSET_OVER_THE_SEA_IN_WINTER.GIF";
    directory_.WriteFile(name, GifHeader(GifVersion::Gif87a, 640, 480, 0x03, 5000));
    CallOptions call;
    call.first_picture = name;
    Start(call);
    WaitForPrompt();
    const std::string row = ResultRow(name, 16, 640, 480, 5000);
    EXPECT_EQ(row.substr(0, 21), "   SUNSET_OVER_THColo");
    EXPECT_EQ(door_->Console().RowText(4), row) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(4), row) << door_->Describe();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// A board's directory deep in the host's tree: the full path of a name the
// caller types is longer than 255 bytes, and is still opened whole.
TEST_F(FileFaultTest, DoorDirectoryPastTwoHundredFiftyFiveBytesFindsTheCallersNames) {
    CallOptions call;
    call.working_subdirectory = std::filesystem::path(std::string(100, 'a')) / std::string(100, 'b') /
                                std::string(100, 'c');
    Start(call);
    WaitForPrompt();
    ASSERT_GT((Dir() / call.working_subdirectory / "FIRST.GIF").string().size(), 307u);
    door_->SendAsCaller("FIRST.GIF\r");
    const std::string row = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
    const auto shown = [&](const VirtualScreen& screen) {
        return screen.RowText(5) == row && PromptWaitsForAnswer(screen);
    };
    EXPECT_TRUE(door_->WaitUntil([&] { return shown(door_->Caller()) && shown(door_->Console()); }))
        << door_->Describe();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    ExpectCleanEnd();
}

// --- The sysop's terminal changes size --------------------------------------------------

TEST_F(FaultTest, ConsoleResizedTooSmallSaysSoAndComesBackWhenEnlarged) {
    Start();
    WaitForPrompt();
    door_->ResizeConsole(20, 60);
    ASSERT_TRUE(door_->WaitForConsole([](const VirtualScreen& screen) {
        return screen.RowText(20).rfind("terminal too small", 0) == 0;
    })) << door_->Describe();
    door_->Settle();
    // The door goes on: the caller's answer is served meanwhile.
    door_->SendAsCaller("FIRST.GIF\r");
    ASSERT_TRUE(door_->WaitForCaller([](const VirtualScreen& screen) {
        return screen.RowText(5).rfind("   FIRST.GIF", 0) == 0 && PromptWaitsForAnswer(screen);
    })) << door_->Describe();
    door_->Settle();
    for (int row = 1; row <= 19; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        std::string caller_row = door_->Caller().TextAt(row, 1, 60);
        caller_row.erase(caller_row.find_last_not_of(' ') + 1);
        EXPECT_EQ(door_->Console().RowText(row), caller_row);
    }

    door_->ResizeConsole(25, 80);
    ASSERT_TRUE(door_->WaitForConsole(PromptWaitsForAnswer)) << door_->Describe();
    door_->Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Console().TextAt(25, 1, 9), "JANE DOE ") << door_->Describe();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    ExpectCleanEnd();
}

// --- The host's memory runs out -------------------------------------------------------

// The door under an address-space limit of limit_kib (ulimit -v), started
// for a call whose drop file is missing: it reads the configuration, looks
// for the drop file and ends, having taken all it takes at start-up. The
// caller's line is a socket it never gets to open, so standard error is the
// sysop's and carries the console's messages.
PlainRun RunUnderAddressLimit(const TempDirectory& directory, long limit_kib, int board_port) {
    DoorOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -v " + std::to_string(limit_kib) + " && exec \"$0\" \"$@\"", GifspectBinary(),
                         "1", "FIRST.GIF"};
    options.working_directory = directory.Path();
    // The largest heap, so the arena takes a wide band of the limits.
    options.environment = {{"HATCH_LOG", (directory.Path() / "door.log").string()},
                           {"HATCH_HEAP", "960K"},
                           {"HATCH_COM", "tcp:127.0.0.1:" + std::to_string(board_port)}};
    std::filesystem::remove(directory.Path() / "door.log");
    return RunWithoutTerminal(options);
}

// Below some limit the program cannot even be loaded (the loader says so and
// ends with 127); that is not the door's to mend.
bool Loads(const PlainRun& run) { return run.exit_code && *run.exit_code != 127; }

// Every limit from the lowest the program loads under up past the door's
// needs: each allocation that fails (the heap arena's map, operator new)
// ends the door as the runtime reports a lack of memory, with the log's end
// line, never with a signal.
TEST(HostMemoryTest, EveryAllocationFailureEndsWithRuntimeError203AndTheLogsEndLine) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs address space a limit would take away";
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    const LoopbackListener board;
    long loads = 256 * 1024;
    long fails = 1024;
    ASSERT_TRUE(Loads(RunUnderAddressLimit(directory, loads, board.Port())));
    while (loads - fails > 16) {
        const long middle = (loads + fails) / 2;
        (Loads(RunUnderAddressLimit(directory, middle, board.Port())) ? loads : fails) = middle;
    }
    constexpr long kStep_kib = 16;
    constexpr long kBand_kib = 4096;
    int ran_out = 0;
    int ended_normally = 0;
    for (long limit = loads; limit <= loads + kBand_kib; limit += kStep_kib) {
        const PlainRun run = RunUnderAddressLimit(directory, limit, board.Port());
        const std::string at = "limit " + std::to_string(limit) + " KiB: stderr " + run.standard_error;
        ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 203)
            << at << " exit " << (run.exit_code ? std::to_string(*run.exit_code) : "none");
        EXPECT_EQ(run.processes_left, 0) << at;
        const std::string last_line = LastLine(directory.Path() / "door.log");
        if (run.exit_code == 203) {
            ++ran_out;
            EXPECT_NE(run.standard_error.find("Runtime error 203 at "), std::string::npos) << at;
            // The log opens early; a limit that leaves no room even for it
            // leaves no log at all.
            if (!last_line.empty()) {
                EXPECT_NE(last_line.find("] end, exit code 203, runtime error 203 at "), std::string::npos)
                    << at << "\nlog: " << last_line;
            }
        } else {
            ++ended_normally;
            EXPECT_NE(run.standard_error.find("Can't open DORINFO1.DEF"), std::string::npos) << at;
            EXPECT_NE(last_line.find("] end, exit code 0, start-up error"), std::string::npos) << at;
        }
    }
    EXPECT_GT(ran_out, 0) << "no limit made the door run out of memory";
    EXPECT_GT(ended_normally, 0) << "the band never reached the door's needs";
}

// --- Faults the door once copied, mended --------------------------------------------

// A terminal that sends CR LF for Enter on a raw line: the LF must not be
// the next answer's first character, or no name after the first is found.
TEST_F(FaultTest, CrLfEnterOnARawLineFindsEveryName) {
    directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
    Start();
    WaitForPrompt();
    door_->SendAsCaller("SECOND.GIF\r\n");
    ASSERT_NO_FATAL_FAILURE(WaitForResultOnConsole("SECOND.GIF"));
    door_->SendAsCaller("FIRST.GIF\r\n");
    ASSERT_TRUE(door_->WaitForBoth([](const VirtualScreen& screen) {
        return screen.RowText(6) == ResultRow("FIRST.GIF", 256, 320, 200, 1234) && PromptWaitsForAnswer(screen);
    })) << door_->Describe();
    EXPECT_EQ(door_->Console().RowText(kErrorRow), "") << door_->Describe();
    door_->SendAsCaller("\r\n");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    ExpectCleanEnd();
}

// The caller's socket, handed in as fd:3, is no descriptor of the sysop's
// shell: the shell could hold the call open, or write to the caller.
TEST_F(FaultTest, TheSysopsShellHoldsNoDescriptorOfTheCallersLine) {
    const std::filesystem::path shell = directory_.Path() / "shell.sh";
    const std::filesystem::path report = directory_.Path() / "fd3.txt";
    directory_.WriteFile("shell.sh", "#!/bin/sh\n{ readlink /proc/$$/fd/3; echo done; } > '" + report.string() + "'\n");
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    CallOptions call;
    call.environment = {{"COMSPEC", shell.string()}};
    Start(call);
    WaitForPrompt();
    door_->SendKeys(kAltD);
    const auto read_report = [&] {
        std::ifstream file(report);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    ASSERT_TRUE(door_->WaitUntil([&] { return read_report().find("done") != std::string::npos; }))
        << door_->Describe();
    EXPECT_EQ(read_report().find("socket:"), std::string::npos) << read_report();
    door_->SendAsCaller("\r");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// A local call with no console and no caller's line: nobody can type, so the
// door ends at once and says why on stderr (the board's log) and in its own.
struct NobodyCase {
    std::string label;
    std::vector<std::string> arguments;
    std::string configuration;
    std::string drop_file;  // a sample of the shared set, or ""
    std::string reason;
};

void PrintTo(const NobodyCase& test, std::ostream* out) { *out << test.label; }

class NobodyThereTest : public FaultTest, public ::testing::WithParamInterface<NobodyCase> {};

TEST_P(NobodyThereTest, ALocalCallWithNoConsoleEndsAtOnceSayingWhy) {
    const std::filesystem::path log = directory_.Path() / "door.log";
    directory_.WriteFile("gifspect.ctl", GetParam().configuration);
    if (!GetParam().drop_file.empty()) {
        std::ifstream sample(std::filesystem::path(GIFSPECT_SHARED_DIR) / "samples" / "dropfiles" /
                                 GetParam().drop_file,
                             std::ios::binary);
        std::ostringstream bytes;
        bytes << sample.rdbuf();
        directory_.WriteFile(GetParam().drop_file, bytes.str());
    }
    DoorOptions options;
    options.working_directory = directory_.Path();
    options.arguments = GetParam().arguments;
    options.environment = {{"HATCH_CONSOLE", "none"}, {"HATCH_LOG", log.string()}};
    const auto started = Clock::now();
    door_ = std::make_unique<DoorProcess>(std::move(options));
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_LT(Since(started), kPromptEnd) << door_->Describe();
    // Standard error is the pseudo-terminal the harness gave the door.
    EXPECT_NE(door_->ConsoleBytes().find("gifspect: " + GetParam().reason), std::string::npos) << door_->Describe();
    std::ifstream log_file(log);
    std::ostringstream log_text;
    log_text << log_file.rdbuf();
    EXPECT_NE(log_text.str().find("end, exit code 0, " + GetParam().reason), std::string::npos) << log_text.str();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NobodyThereTest,
    ::testing::Values(NobodyCase{"SysopFastLogon", {"/S", "FIRST.GIF"}, "", "",
                                 "local call and no console: nobody can use the door"},
                      NobodyCase{"TelnetBoardsPcboardSys", {"GIFS", "FIRST.GIF"}, "BBSTYPE PCB14\n", "PCBOARD.SYS",
                                 "local call and no console: nobody can use the door (PCBOARD.SYS's connect speed "
                                 "(a word such as Telne) or port 0 makes the call local)"}),
    [](const ::testing::TestParamInfo<NobodyCase>& info) { return info.param.label; });

}  // namespace
}  // namespace e2e
