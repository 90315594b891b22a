// The README's recipe for each board, end to end on the real binary, with a
// drop file in that board's own layout (tests/fixtures/boards): Synchronet's
// native socket door with DOOR32.SYS and its standard I/O door with
// CHAIN.TXT, Mystic's DOOR32.SYS, ENiGMA's loopback door server with tcp:,
// WWIV 5's CHAIN.TXT on an inherited socket, and a plain listen: with
// DOOR.SYS. Each serves a lookup session: the first picture, a second one
// asked for by name, the caller's screen the console's, a clean end.
#include "door_screen.h"
#include "harness.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace e2e {
namespace {

const std::string kFirstRow = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
const std::string kSecondRow = ResultRow("SECOND.GIF", 16, 64, 48, 99);

// What a real client sends after a board offered it character mode, and
// what it sends of its own: the door finds them in the caller's stream.
// Answers to WILL ECHO and WILL SUPPRESS-GO-AHEAD, then WILL NAWS with the
// window size and WILL TERMINAL-TYPE.
constexpr char kClientNegotiationBytes[] =
    "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFB\x18";
const std::string kClientNegotiation(kClientNegotiationBytes, sizeof kClientNegotiationBytes - 1);

std::string FixtureBytes(const std::filesystem::path& relative_path) {
    std::ifstream file(std::filesystem::path(GIFSPECT_SOURCE_DIR) / relative_path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class BoardTest : public ::testing::Test {
protected:
    // The door's own directory holds gifspect.ctl and the pictures; the
    // board writes its drop file into the node's directory, HATCH_DROPDIR.
    void SetUpNode(const std::string& configuration, const std::filesystem::path& drop_file) {
        directory_.WriteFile("gifspect.ctl", configuration);
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
        node_ = directory_.Path() / "node1";
        std::filesystem::create_directory(node_);
        std::ofstream(node_ / drop_file.filename(), std::ios::binary) << FixtureBytes(drop_file);
    }

    DoorOptions Options() const {
        DoorOptions options;
        options.working_directory = directory_.Path();
        options.arguments = {directory_.Path().string(), "FIRST.GIF"};
        options.environment = {{"HATCH_DROPDIR", node_.string()}};
        return options;
    }

    // A lookup session as the caller sees it: wait_for reads the caller's
    // screen until the condition holds, type sends the caller's keys.
    void ExpectALookupSession(const std::function<bool(const std::function<bool(const VirtualScreen&)>&)>& wait_for,
                              const std::function<void(const std::string&)>& type, const VirtualScreen& caller,
                              const std::string& enter) {
        ASSERT_TRUE(wait_for([](const VirtualScreen& screen) {
            return screen.RowText(4) == kFirstRow && PromptWaitsWithCursorInField(screen);
        })) << caller.Dump() << door_->Describe();
        type("SECOND.GIF" + enter);
        ASSERT_TRUE(wait_for([](const VirtualScreen& screen) {
            return screen.RowText(5) == kSecondRow && PromptWaitsWithCursorInField(screen);
        })) << caller.Dump() << door_->Describe();
        // What the Enter's second half and the negotiation left must not
        // reach the next answer.
        type("FIRST.GIF" + enter);
        ASSERT_TRUE(wait_for([](const VirtualScreen& screen) {
            return screen.RowText(6) == kFirstRow && PromptWaitsWithCursorInField(screen);
        })) << caller.Dump() << door_->Describe();
        door_->Settle();
        EXPECT_EQ(caller.RowText(kErrorRow), "") << caller.Dump();
        EXPECT_TRUE(SameScreens(caller, door_->Console())) << door_->Describe();
        EXPECT_FALSE(door_->Console().EverShown("Fossil was not initialized")) << door_->Describe();
    }

    // The door's own socket-pair caller behind a board that negotiated
    // telnet: the harness reads its screen. The door answers, and starts no
    // negotiation of its own (no WILL, no DO).
    void ExpectALookupSessionWithTheHarnessCaller(const std::string& enter) {
        ExpectALookupSession([&](const auto& condition) { return door_->WaitForCaller(condition); },
                             [&](const std::string& keys) { door_->SendAsCaller(keys); }, door_->Caller(), enter);
        EXPECT_NE(door_->CallerBytes().find("\xFF\xFE\x1F"), std::string::npos) << door_->Describe();
        EXPECT_EQ(door_->CallerBytes().find("\xFF\xFB"), std::string::npos) << door_->Describe();
        EXPECT_EQ(door_->CallerBytes().find("\xFF\xFD"), std::string::npos) << door_->Describe();
        door_->SendAsCaller(enter);
        EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    }

    // A real telnet client as the caller; it quits with its own command.
    void ExpectALookupSessionOnTelnet(TerminalProcess& telnet) {
        const auto wait_for = [&](const std::function<bool(const VirtualScreen&)>& condition) {
            return door_->WaitUntil([&] {
                telnet.ReadAvailable();
                return condition(telnet.Screen());
            });
        };
        ExpectALookupSession(wait_for, [&](const std::string& keys) { telnet.SendKeys(keys); }, telnet.Screen(), "\r");
        telnet.SendKeys("\x1d");
        ASSERT_TRUE(wait_for([](const VirtualScreen& screen) { return screen.Contains("telnet>"); }))
            << telnet.Describe();
        telnet.SendKeys("quit\r");
        EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
        EXPECT_TRUE(door_->Console().EverShown(kCarrierDropped)) << door_->Describe();
    }

    // A telnet client connected to a board the test plays, which has offered
    // it character mode as boards do before they hand the socket over: the
    // client's answers then reach the door.
    int TelnetCallerOfTheBoard(LoopbackListener& board, std::unique_ptr<TerminalProcess>& telnet) {
        TerminalOptions options;
        options.command = {"telnet", "127.0.0.1", std::to_string(board.Port())};
        telnet = std::make_unique<TerminalProcess>(std::move(options));
        const int caller = board.Accept([&](const std::function<bool()>& condition) {
            return telnet->WaitUntil(condition);
        });
        if (caller >= 0) {
            const std::string will_echo_and_suppress_go_ahead = "\xFF\xFB\x01\xFF\xFB\x03";
            EXPECT_EQ(send(caller, will_echo_and_suppress_go_ahead.data(), will_echo_and_suppress_go_ahead.size(), 0),
                      static_cast<ssize_t>(will_echo_and_suppress_go_ahead.size()));
        }
        return caller;
    }

    TempDirectory directory_;
    std::filesystem::path node_;
    std::unique_ptr<DoorProcess> door_;
};

// --- DOOR32.SYS with the caller's socket: Synchronet (native, socket I/O), Mystic

struct SocketBoard {
    std::string label;
    std::filesystem::path drop_file;  // names socket 5
};

void PrintTo(const SocketBoard& board, std::ostream* out) { *out << board.label; }

class Door32SocketTest : public BoardTest, public ::testing::WithParamInterface<SocketBoard> {};

// Nothing is wired: the drop file's socket is the caller's line.
TEST_P(Door32SocketTest, ServesTheCallerOnTheSocketTheDropFileHandsOver) {
    SetUpNode("BBSTYPE DOOR32\n", GetParam().drop_file);
    LoopbackListener board;
    std::unique_ptr<TerminalProcess> telnet;
    const int caller = TelnetCallerOfTheBoard(board, telnet);
    ASSERT_GE(caller, 0) << telnet->Describe();
    DoorOptions options = Options();
    options.handed_over_socket = caller;
    options.caller_descriptor = 5;
    options.caller_wiring = CallerWiring::NotWired;
    door_ = std::make_unique<DoorProcess>(std::move(options));
    close(caller);  // the board's copy; the door holds the call now
    ExpectALookupSessionOnTelnet(*telnet);
}

INSTANTIATE_TEST_SUITE_P(Boards, Door32SocketTest,
                         ::testing::Values(SocketBoard{"Synchronet", "tests/fixtures/boards/synchronet/DOOR32.SYS"},
                                           SocketBoard{"Mystic", "tests/fixtures/boards/mystic/door32.sys"}),
                         [](const ::testing::TestParamInfo<SocketBoard>& info) { return info.param.label; });

// --- Synchronet on standard I/O, with CHAIN.TXT --------------------------------------

// Its CHAIN.TXT names COM port 0 on a telnet node, which the FOSSIL answers
// for as well; the caller is on the board's pseudo-terminal.
TEST_F(BoardTest, SynchronetStandardIoWithChainTxt) {
    SetUpNode("BBSTYPE WWIV\n", "tests/fixtures/boards/synchronet/CHAIN.TXT");
    ConsoleTerminal console;
    ASSERT_FALSE(console.Name().empty());
    TerminalOptions options;
    options.working_directory = directory_.Path();
    options.command = {"env",           "HATCH_COM=stdio", "HATCH_CONSOLE=" + console.Name(),
                       "HATCH_DROPDIR=" + node_.string(), "TERM=xterm-256color", GifspectBinary(),
                       directory_.Path().string(),        "FIRST.GIF"};
    TerminalProcess caller(options);
    ASSERT_TRUE(caller.Started());
    const auto wait_for = [&](const std::function<bool(const VirtualScreen&)>& condition) {
        return caller.WaitUntil([&] {
            console.ReadAvailable();
            return condition(caller.Screen());
        });
    };
    ASSERT_TRUE(wait_for([](const VirtualScreen& screen) {
        return screen.RowText(4) == kFirstRow && PromptWaitsWithCursorInField(screen);
    })) << caller.Describe() << console.Screen().Dump();
    caller.SendKeys("SECOND.GIF\r");
    ASSERT_TRUE(wait_for([](const VirtualScreen& screen) { return screen.RowText(5) == kSecondRow; }))
        << caller.Describe();
    EXPECT_TRUE(console.Screen().EverShownRow("     Com Port: 0")) << console.Screen().Dump();
    EXPECT_FALSE(console.Screen().EverShown("Fossil was not initialized")) << console.Screen().Dump();
    caller.SendKeys("\r");
    EXPECT_EQ(caller.WaitForExit(), 0) << caller.Describe();
}

// --- ENiGMA: its loopback door server, reached with tcp: -------------------------------

// Its DOOR32.SYS hands over no descriptor (handle -1); the door connects to
// the server the board opened for it, which relays the caller's telnet.
TEST_F(BoardTest, EnigmaDoorServerReachedWithTcp) {
    SetUpNode("BBSTYPE DOOR32\n", "tests/fixtures/boards/enigma/DOOR32.SYS");
    LoopbackListener door_server;
    DoorOptions options = Options();
    options.environment.emplace_back("HATCH_COM", "tcp:127.0.0.1:" + std::to_string(door_server.Port()) + ",telnet");
    options.caller_stream = ByteStream::AnsiBbsOverTelnet;
    door_ = std::make_unique<DoorProcess>(std::move(options));
    const int caller = door_server.Accept([&](const std::function<bool()>& condition) {
        return door_->WaitUntil(condition);
    });
    ASSERT_GE(caller, 0) << door_->Describe();
    door_->AttachCaller(caller);
    door_->SendAsCaller(kClientNegotiation);
    ExpectALookupSessionWithTheHarnessCaller("\r\n");
}

// --- WWIV 5: CHAIN.TXT, the caller's socket inherited (%H) --------------------------------

TEST_F(BoardTest, Wwiv5ChainTxtOnAnInheritedSocket) {
    SetUpNode("BBSTYPE WWIV\n", "tests/fixtures/boards/wwiv5/chain.txt");
    DoorOptions options = Options();
    options.caller_line = true;
    options.caller_descriptor = 5;
    options.caller_wiring = CallerWiring::AnyPort;
    options.caller_wiring_options = ",telnet";
    options.caller_stream = ByteStream::AnsiBbsOverTelnet;
    door_ = std::make_unique<DoorProcess>(std::move(options));
    door_->SendAsCaller(kClientNegotiation);
    // A telnet client's Enter in character mode: CR NUL.
    ExpectALookupSessionWithTheHarnessCaller(std::string("\r\0", 2));
}

// --- A plain listen: for trying it out ---------------------------------------------------

// The line for whichever port waits for a telnet caller once the door opens
// the port its DOOR.SYS names.
TEST_F(BoardTest, PlainListenWithDoorSys) {
    SetUpNode("BBSTYPE DOORSYS\n", "examples/dropfiles/DOOR.SYS");
    const int port = LoopbackListener().Port();  // free now: the door listens there
    DoorOptions options = Options();
    options.environment.emplace_back("HATCH_COM", "listen:" + std::to_string(port));
    door_ = std::make_unique<DoorProcess>(std::move(options));
    ASSERT_TRUE(door_->WaitForConsoleText("COM1: waiting for a telnet caller on 127.0.0.1:" + std::to_string(port)))
        << door_->Describe();
    TerminalOptions telnet_options;
    telnet_options.command = {"telnet", "127.0.0.1", std::to_string(port)};
    TerminalProcess telnet(std::move(telnet_options));
    ASSERT_TRUE(telnet.Started());
    ExpectALookupSessionOnTelnet(telnet);
}

}  // namespace
}  // namespace e2e
