// End-to-end tests of a listen: line's wait for its caller: the sysop calls
// it off from the console (ESC, Ctrl-C; at power-on and when the door opens
// the port; on a console of its own too), keys typed meanwhile never reach
// the call, a SIGTERM during the wait gives back the line opened before it,
// and a client's offer of BINARY is agreed both ways.
#include "door_screen.h"
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

using namespace std::string_literals;

const std::string kFirstRow = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
const std::string kCancelled = "COM1: the sysop cancelled the wait for a caller";
const std::string kCancelledEnd = "end, exit code 0, the sysop cancelled the wait for a caller on COM1";
// WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD: what the door
// opens a listen: line with.
const std::string kOpeningNegotiation = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";

std::string WaitingNotice(const std::string& port_name, int port) {
    return port_name + ": waiting for a telnet caller on 127.0.0.1:" + std::to_string(port);
}

// A caller of the test's own on the door's listening port; -1 when nobody
// listens there.
int ConnectToDoor(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

class ListenWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
        port_ = LoopbackListener().Port();  // free once the probe is gone
        ASSERT_NE(port_, 0);
    }

    DoorOptions Options(std::vector<std::pair<std::string, std::string>> environment) const {
        DoorOptions options;
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.environment = std::move(environment);
        options.environment.emplace_back("HATCH_LOG", LogPath().string());
        options.caller_stream = ByteStream::AnsiBbsOverTelnet;
        return options;
    }

    std::filesystem::path LogPath() const { return directory_.Path() / "door.log"; }
    std::string Log() const {
        std::ifstream file(LogPath(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string LastLogLine() const {
        std::string last;
        std::stringstream lines(Log());
        for (std::string line; std::getline(lines, line);) last = line;
        return last;
    }

    TempDirectory directory_;
    int port_ = 0;
    std::unique_ptr<DoorProcess> door_;
};

// --- The sysop calls the wait off -------------------------------------------------------

enum class WaitsAt { PowerOn, PortOpen };
enum class ConsoleOn { DoorsTerminal, TerminalOfItsOwn };

struct CancelCase {
    std::string label;
    std::string key;
    WaitsAt waits_at;
    ConsoleOn console_on;
};

void PrintTo(const CancelCase& cancel, std::ostream* out) { *out << cancel.label; }

class CancelTest : public ListenWaitTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsTheDoorInOrderWithExitCodeZero) {
    const CancelCase& cancel = GetParam();
    const std::string variable = cancel.waits_at == WaitsAt::PowerOn ? "HATCH_COM1" : "HATCH_COM";
    std::vector<std::pair<std::string, std::string>> environment = {{variable, "listen:" + std::to_string(port_)}};
    ConsoleTerminal own_console;
    if (cancel.console_on == ConsoleOn::TerminalOfItsOwn) environment.emplace_back("HATCH_CONSOLE", own_console.Name());
    door_ = std::make_unique<DoorProcess>(Options(std::move(environment)));
    const auto console_shows = [&](const std::string& text) {
        return door_->WaitUntil([&] {
            own_console.ReadAvailable();
            const VirtualScreen& console =
                cancel.console_on == ConsoleOn::DoorsTerminal ? door_->Console() : own_console.Screen();
            return console.EverShownRow(text);
        });
    };
    ASSERT_TRUE(console_shows(WaitingNotice("COM1", port_))) << door_->Describe() << own_console.Screen().Dump();

    if (cancel.console_on == ConsoleOn::DoorsTerminal) door_->SendKeys(cancel.key);
    else own_console.SendKeys(cancel.key);
    ASSERT_TRUE(console_shows(kCancelled)) << door_->Describe() << own_console.Screen().Dump();
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    if (cancel.console_on == ConsoleOn::DoorsTerminal) {
        EXPECT_TRUE(door_->ConsoleInCookedMode());
    }
    EXPECT_EQ(LastLogLine().substr(LastLogLine().find("end, ")), kCancelledEnd) << Log();
    const std::string all_console = door_->ConsoleBytes() + own_console.Bytes();
    EXPECT_EQ(all_console.find(kCarrierDropped), std::string::npos) << Printable(all_console);
    EXPECT_EQ(all_console.find(kPortReleased), std::string::npos) << Printable(all_console);
    const int late_caller = ConnectToDoor(port_);
    EXPECT_LT(late_caller, 0) << "nobody listens once the door has ended";
    if (late_caller >= 0) close(late_caller);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CancelTest,
    ::testing::Values(CancelCase{"EscapeAtPowerOn", "\x1b", WaitsAt::PowerOn, ConsoleOn::DoorsTerminal},
                      CancelCase{"ControlCWhenTheDoorOpensThePort", "\x03", WaitsAt::PortOpen,
                                 ConsoleOn::DoorsTerminal},
                      CancelCase{"EscapeOnAConsoleOfItsOwn", "\x1b", WaitsAt::PowerOn, ConsoleOn::TerminalOfItsOwn}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.label; });

// --- Keys typed during the wait ------------------------------------------------------------

// Today's ALT-D would open the sysop's shell the moment the caller came in,
// and the text would be the caller's first answer.
TEST_F(ListenWaitTest, KeysTypedMeanwhileNeverReachTheCall) {
    directory_.WriteFile("shell.sh", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(directory_.Path() / "shell.sh", std::filesystem::perms::owner_all);
    door_ = std::make_unique<DoorProcess>(Options(
        {{"HATCH_COM1", "listen:" + std::to_string(port_)}, {"COMSPEC", (directory_.Path() / "shell.sh").string()}}));
    ASSERT_TRUE(door_->WaitForConsoleText(WaitingNotice("COM1", port_))) << door_->Describe();
    door_->SendKeys("SECOND.GIF\r");
    door_->SendKeys(kAltD);
    door_->Settle(Milliseconds{300});

    const int caller = ConnectToDoor(port_);
    ASSERT_GE(caller, 0);
    door_->AttachCaller(caller);
    ASSERT_TRUE(door_->WaitForBoth(PromptWaitsWithEmptyField)) << door_->Describe();
    door_->Settle(Milliseconds{500});
    EXPECT_EQ(door_->Caller().RowText(4), kFirstRow) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(5), "") << "an answer nobody gave\n" << door_->Describe();
    EXPECT_TRUE(PromptWaitsWithEmptyField(door_->Caller())) << door_->Describe();
    EXPECT_FALSE(door_->Caller().EverShown("Sysop dropping to Dos")) << door_->Describe();
    EXPECT_FALSE(door_->Console().EverShown("Sysop dropping to Dos")) << door_->Describe();

    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// --- A signal during the wait -----------------------------------------------------------------

// COM1 is the door's own terminal (standard input, made raw for the caller);
// COM2 waits. The console has no terminal left, so its lines go to the log.
TEST_F(ListenWaitTest, SigtermGivesBackTheLineOpenedBefore) {
    door_ = std::make_unique<DoorProcess>(
        Options({{"HATCH_COM1", "stdio"}, {"HATCH_COM2", "listen:" + std::to_string(port_)}}));
    ASSERT_TRUE(door_->WaitUntil([&] { return Log().find(WaitingNotice("COM2", port_)) != std::string::npos; }))
        << Log() << door_->Describe();
    ASSERT_FALSE(door_->ConsoleInCookedMode()) << "COM1's line is raw while the door has it";
    door_->Signal(SIGTERM);
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_TRUE(door_->ConsoleInCookedMode()) << "COM1's terminal was left raw";
    EXPECT_NE(LastLogLine().find("end, exit code 0, signal SIGTERM"), std::string::npos) << Log();
}

// --- BINARY -----------------------------------------------------------------------------------

// The door sends 8-bit CP437: a client that offers BINARY both ways (as
// SyncTERM does) gets it, and its Enter, one CR in binary mode, still ends
// the answer. The door's own opening stays as it was.
TEST_F(ListenWaitTest, BinaryOfferedByTheClientIsAgreedBothWays) {
    door_ = std::make_unique<DoorProcess>(Options({{"HATCH_COM1", "listen:" + std::to_string(port_)}}));
    ASSERT_TRUE(door_->WaitForConsoleText(WaitingNotice("COM1", port_))) << door_->Describe();
    const int caller = ConnectToDoor(port_);
    ASSERT_GE(caller, 0);
    door_->AttachCaller(caller);
    door_->SendAsCaller("\xFF\xFB\x00\xFF\xFD\x00"s);
    ASSERT_TRUE(door_->WaitForCaller(PromptWaitsWithEmptyField)) << door_->Describe();
    const std::string& bytes = door_->CallerBytes();
    EXPECT_EQ(bytes.substr(0, kOpeningNegotiation.size()), kOpeningNegotiation) << Printable(bytes);
    EXPECT_NE(bytes.find("\xFF\xFD\x00\xFF\xFB\x00"s), std::string::npos) << Printable(bytes);
    EXPECT_EQ(bytes.find("\xFF\xFC\x00"s), std::string::npos) << "WONT BINARY\n" << Printable(bytes);
    EXPECT_EQ(bytes.find("\xFF\xFE\x00"s), std::string::npos) << "DONT BINARY\n" << Printable(bytes);
    EXPECT_EQ(door_->Caller().RowText(4), kFirstRow) << door_->Describe();

    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

}  // namespace
}  // namespace e2e
