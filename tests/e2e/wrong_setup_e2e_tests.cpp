// A sysop's setup that does not fit the board, end to end on the real
// binary: every case ends with a message that names its cause. A DOOR32.SYS
// handle that is no connected socket stops the machine without touching the
// descriptor; a port the drop file names with nothing wired beside a wired
// one is named with what to set; a drop file that makes a stdio call local
// gets the advice that works there; an unknown HATCH_ variable is named and
// the door goes on.
#include "door_screen.h"
#include "harness.h"
#include "support/loopback_listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

constexpr int kCannotStartExitCode = 78;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Bytes waiting on a descriptor of the test's own, without waiting for more.
std::string Waiting(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string ReadWithoutWaiting(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got = read(fd, buffer, sizeof buffer); got > 0; got = read(fd, buffer, sizeof buffer)) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    fcntl(fd, F_SETFL, flags);
    return bytes;
}

class WrongSetupTest : public ::testing::Test {
protected:
    std::filesystem::path LogPath() const { return directory_.Path() / "door.log"; }
    std::string LogText() const { return FileText(LogPath()); }
    // The log's lines without their stamps.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : LinesOf(LogText())) {
            const std::size_t end_of_stamp = line.find("] ");
            events.push_back(end_of_stamp == std::string::npos ? line : line.substr(end_of_stamp + 2));
        }
        return events;
    }

    TempDirectory directory_;
};

// --- A DOOR32.SYS handle that is no connected socket -----------------------------------

// A telnet call on node 3 handing over this descriptor, with the blanks some
// boards leave after their numbers.
std::string Door32Sys(int handle) {
    return "2 \r\n" + std::to_string(handle) + " \r\n38400\r\nBoard 1.0\r\n1\r\nJane Doe\r\njane\r\n50\r\n60 \r\n1\r\n3 \r\n";
}

constexpr int kHandle = 7;

// What the door inherits as the handle, made by the test and kept open here
// so it can look afterwards at what the door did with it.
struct Inherited {
    int descriptor = -1;  // handed to the door as kHandle; -1: nothing there
    int far_end = -1;     // where bytes the door wrote would arrive; -1: none
    std::string before;   // what the descriptor held before the door ran
    std::filesystem::path file{};  // the file it is open on, if any
};

struct HandleCase {
    std::string label;
    std::function<Inherited(const TempDirectory&)> make;
    std::string kind;  // as the sysop is told: "a regular file"
};

void PrintTo(const HandleCase& test, std::ostream* out) { *out << test.label; }

class Door32HandleTest : public WrongSetupTest, public ::testing::WithParamInterface<HandleCase> {
protected:
    void TearDown() override {
        for (const int fd : {inherited_.descriptor, inherited_.far_end}) {
            if (fd >= 0) close(fd);
        }
    }
    Inherited inherited_;
};

TEST_P(Door32HandleTest, StopsTheMachineNamingTheHandleAndLeavesItAlone) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE DOOR32\n");
    directory_.WriteFile("DOOR32.SYS", Door32Sys(kHandle));
    directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    inherited_ = GetParam().make(directory_);
    DoorOptions options;
    options.arguments = {"GIFS", "FIRST.GIF"};
    options.working_directory = directory_.Path();
    options.environment = {{"HATCH_LOG", LogPath().string()}};
    options.handed_over_socket = inherited_.descriptor;
    options.caller_descriptor = kHandle;
    options.caller_wiring = CallerWiring::NotWired;
    DoorProcess door(std::move(options));
    ASSERT_EQ(door.WaitForExit(), kCannotStartExitCode) << door.Describe();

    const std::string reason = "DOOR32.SYS line 2=\"7\": descriptor 7 is " + GetParam().kind;
    // Standard error is the pseudo-terminal the harness gave the door.
    EXPECT_TRUE(Contains(door.ConsoleBytes(), "gifspect: " + reason)) << door.Describe();
    EXPECT_TRUE(Contains(LogText(), "] the machine cannot start: " + reason + "\n")) << LogText();
    // The node is the drop file's from the moment it is read.
    for (const std::string& line : LinesOf(LogText())) {
        if (Contains(line, "cannot start") || Contains(line, "end, exit code")) {
            EXPECT_TRUE(Contains(line, " node 3 [")) << line;
        }
    }
    if (inherited_.far_end >= 0) {
        EXPECT_EQ(ReadWithoutWaiting(inherited_.far_end), "") << "written to";
    }
    // Still there to read from where it was: nothing was taken from it.
    if (!inherited_.before.empty()) {
        EXPECT_EQ(ReadWithoutWaiting(inherited_.descriptor), inherited_.before) << "read from";
    }
    if (!inherited_.file.empty()) {
        EXPECT_EQ(FileText(inherited_.file), inherited_.before) << "written to";
    }
}

Inherited RegularFile(const TempDirectory& directory) {
    const std::string contents(6000, 'r');
    directory.WriteFile("inherited.dat", contents);
    const std::filesystem::path file = directory.Path() / "inherited.dat";
    return {open(file.c_str(), O_RDWR | O_CLOEXEC), -1, contents, file};
}

// The read end, with bytes in it: a door that took it would read them as the
// caller's typing.
Inherited PipeEnd(const TempDirectory&) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    const std::string typed = "FIRST.GIF\r";
    if (write(ends[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return {};
    close(ends[1]);
    return {ends[0], -1, typed};
}

Inherited ListeningSocket(const TempDirectory&) {
    const test_support::LoopbackSocket listening = test_support::ListenOnLoopback();
    return {listening.fd, -1, ""};
}

Inherited DatagramSocket(const TempDirectory&) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
    return {ends[1], ends[0], ""};
}

Inherited Terminal(const TempDirectory&) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return {slave, master, ""};
}

Inherited NothingThere(const TempDirectory&) { return {}; }

INSTANTIATE_TEST_SUITE_P(
    Handles, Door32HandleTest,
    ::testing::Values(HandleCase{"NotOpen", NothingThere, "not open"},
                      HandleCase{"RegularFile", RegularFile, "a regular file, not a connected socket"},
                      HandleCase{"PipeEnd", PipeEnd, "a pipe, not a connected socket"},
                      HandleCase{"ListeningSocket", ListeningSocket, "a listening socket, not a connected socket"},
                      HandleCase{"DatagramSocket", DatagramSocket, "a datagram socket, not a connected socket"},
                      HandleCase{"Terminal", Terminal, "a terminal, not a connected socket"}),
    [](const ::testing::TestParamInfo<HandleCase>& info) { return info.param.label; });

// The handle that is one: the caller is served on it, blanks after the
// numbers and all.
TEST_F(WrongSetupTest, ADoor32SysHandleThatIsAConnectedSocketServesTheCaller) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE DOOR32\n");
    directory_.WriteFile("DOOR32.SYS", Door32Sys(kHandle));
    directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    DoorOptions options;
    options.arguments = {"GIFS", "FIRST.GIF"};
    options.working_directory = directory_.Path();
    options.caller_line = true;
    options.caller_descriptor = kHandle;
    options.caller_wiring = CallerWiring::NotWired;
    options.caller_stream = ByteStream::AnsiBbsOverTelnet;
    DoorProcess door(std::move(options));
    ASSERT_TRUE(door.WaitForCaller(PromptWaitsForAnswer)) << door.Describe();
    EXPECT_TRUE(door.Console().EverShownRow("    Time left: 60")) << door.Describe();
    door.SendAsCaller("\r");
    EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
}

// --- A named port with nothing wired, beside a wired one ----------------------------------

// HATCH_COM2 waits for a telnet caller, the drop file names COM1: the caller
// who came gets the opening negotiation and nothing else, and the line
// closes when the door ends; the console and the log say what is wired and
// what to set, before the FOSSIL's trouble.
TEST_F(WrongSetupTest, APortTheDropFileNamesWithNothingWiredIsNamedWithWhatToSet) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
    directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    const int port = LoopbackListener().Port();  // free once the probe is gone
    ASSERT_NE(port, 0);
    DoorOptions options;
    options.arguments = {"1", "FIRST.GIF"};
    options.working_directory = directory_.Path();
    options.environment = {{"HATCH_COM2", "listen:" + std::to_string(port)}, {"HATCH_LOG", LogPath().string()}};
    DoorProcess door(std::move(options));
    ASSERT_TRUE(door.WaitForConsoleText("COM2: waiting for a telnet caller")) << door.Describe();
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    std::string received;
    ASSERT_TRUE(door.WaitUntil([&] {
        received += Waiting(caller);
        return door.Exited();
    })) << door.Describe();
    EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
    received += Waiting(caller);
    char after_end = 0;
    EXPECT_EQ(recv(caller, &after_end, 1, MSG_DONTWAIT), 0) << "the line is still open";
    close(caller);

    // Telnet commands alone: IAC, then WILL, WONT, DO or DONT, then the option.
    ASSERT_EQ(received.size() % 3, 0u) << Printable(received);
    for (std::size_t i = 0; i < received.size(); i += 3) {
        EXPECT_EQ(static_cast<unsigned char>(received[i]), 255u) << Printable(received);
        EXPECT_GE(static_cast<unsigned char>(received[i + 1]), 251u) << Printable(received);
    }
    const std::string told = "COM1: nothing is wired here, only COM2 (HATCH_COM2=\"listen:" + std::to_string(port) +
                             "\"); set HATCH_COM or HATCH_COM1 to wire the port the door opens";
    const std::vector<std::string> events = Events();
    const auto note = std::find(events.begin(), events.end(), told);
    const auto fossil = std::find(events.begin(), events.end(),
                                  "console: Fossil was not initialized properly! You should change to INTERNAL");
    EXPECT_TRUE(note != events.end() && note < fossil) << LogText();
    EXPECT_TRUE(door.Console().EverShown(told.substr(0, 60))) << door.Describe();
}

// --- A drop file that makes the call local beside a stdio line ---------------------------

// Envy runs its doors on a pseudo-terminal and writes DOOR32.SYS with comm
// type 0: the advice is what works on standard input, not a socket door
// setting that board does not have; every line from the report on carries
// the file's node, though the door ends before its start is through.
TEST_F(WrongSetupTest, ALocalDropFileBesideAStdioLineAdvisesAFileThatNamesThePort) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE DOOR32\n");
    directory_.WriteFile("DOOR32.SYS", FileText(std::filesystem::path(GIFSPECT_SHARED_DIR) / "samples" /
                                                "dropfiles" / "envy" / "door32.sys"));
    directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    TerminalOptions options;
    options.working_directory = directory_.Path();
    options.command = {"env", "HATCH_COM=stdio", "HATCH_CONSOLE=none", "HATCH_LOG=" + LogPath().string(),
                       GifspectBinary(), directory_.Path().string(), "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());
    EXPECT_EQ(caller.WaitForExit(), 0) << caller.Describe();
    const std::string advice = "COM1 is wired, but DOOR32.SYS line 1 (comm type 0) makes the call local: use the "
                               "board's DOOR.SYS or CHAIN.TXT (BBSTYPE DOORSYS or WWIV) with HATCH_COM=stdio";
    const std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), advice), events.end()) << LogText();
    EXPECT_FALSE(Contains(LogText(), "comm type 2")) << LogText();
    const std::string log = LogText();
    const std::size_t report = log.find("console: Com port information");
    ASSERT_NE(report, std::string::npos) << log;
    for (const std::string& line : LinesOf(log.substr(log.rfind('\n', report) + 1))) {
        EXPECT_TRUE(Contains(line, " node 1 [")) << line;
    }
}

// --- HATCH_ variables that are no setting ------------------------------------------------

// Each named once on standard error and in the log, with the settings there
// are, and the door goes on (here to its missing drop file). With the
// caller's line on standard input and output (by default) standard error
// may reach the caller: the log alone has them then.
struct UnknownCase {
    std::string label;
    std::vector<std::pair<std::string, std::string>> line;  // the wiring, or none for the stdio default
    bool on_standard_error;
};

void PrintTo(const UnknownCase& test, std::ostream* out) { *out << test.label; }

class UnknownSettingTest : public WrongSetupTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownSettingTest, IsNamedWithTheKnownOnesAndTheDoorGoesOn) {
    directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    const LoopbackListener board;
    DoorOptions options;
    options.arguments = {"1", "FIRST.GIF"};
    options.working_directory = directory_.Path();
    options.environment = {{"HATCH_DROP_DIR", "/srv/bbs/node1"}, {"HATCH_COM5", "stdio"}};
    for (auto [name, value] : GetParam().line) {
        if (value.empty()) value = "tcp:127.0.0.1:" + std::to_string(board.Port());
        options.environment.emplace_back(name, value);
    }
    options.environment.emplace_back("HATCH_LOG", LogPath().string());
    const PlainRun run = RunWithoutTerminal(options);
    ASSERT_EQ(run.exit_code, 0) << run.standard_error;
    const std::string known =
        "; known: HATCH_CLOCK, HATCH_COM, HATCH_COMn, HATCH_CONSOLE, HATCH_DROPDIR, HATCH_HEAP, HATCH_LOG, "
        "HATCH_VIDEO, HATCH_VOICE";
    const std::vector<std::string> told = {"unknown setting HATCH_DROP_DIR" + known,
                                           "unknown setting HATCH_COM5" + known};
    std::vector<std::string> logged;
    for (const std::string& event : Events()) {
        if (Contains(event, "unknown setting")) logged.push_back(event);
    }
    EXPECT_EQ(logged, told) << LogText();
    std::vector<std::string> on_standard_error;
    for (const std::string& line : LinesOf(run.standard_error)) {
        if (Contains(line, "unknown setting")) on_standard_error.push_back(line);
    }
    std::vector<std::string> expected_on_standard_error;
    if (GetParam().on_standard_error) {
        for (const std::string& line : told) expected_on_standard_error.push_back("gifspect: " + line);
    }
    EXPECT_EQ(on_standard_error, expected_on_standard_error) << run.standard_error;
    EXPECT_TRUE(Contains(LogText(), "Can't open DORINFO1.DEF")) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnknownSettingTest,
    ::testing::Values(UnknownCase{"CallerOnASocket", {{"HATCH_COM", ""}}, true},
                      UnknownCase{"CallerOnStandardStreams", {}, false}),
    [](const ::testing::TestParamInfo<UnknownCase>& info) { return info.param.label; });

}  // namespace
}  // namespace e2e
