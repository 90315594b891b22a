// Socket lines: the telnet line negotiates, decodes and escapes; a tcp:
// line connects out and carries bytes both ways; the options of an fd: or
// tcp: line (telnet, negotiate, utf8) as the far end sees them.
#include "platform/host/socket_line.h"

#include <gtest/gtest.h>

#include "unit/platform/line_test_support.h"

namespace {

using namespace line_test;

TEST(TelnetLine, NegotiatesDecodesAndEscapes) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    host_line::TelnetLine line(fds[0], host_line::Telnet::Negotiate);
    EXPECT_EQ(ReadAvailable(fds[1]), telnet::OpeningNegotiation());
    WriteAll(fds[1], std::string("\xFF\xFD\x01\xFF\xFD\x18" "ab\r\n", 10));
    ServiceNow(line);
    EXPECT_EQ(TakeAll(line), "ab\r");
    line.PutByte(0xFF);
    line.Flush();
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{0xFF, 0xFC, 0x18, 0xFF, 0xFF}));  // WONT 24, then 255 escaped
    const Bytes run = {'x', 0xFF, 'y'};
    line.PutBytes(run.data(), run.size());
    line.Flush();
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{'x', 0xFF, 0xFF, 'y'})) << "a run is escaped too";
    line.Close();
    close(fds[1]);
}

TEST(TcpLine, ConnectsOutAndCarriesBytesUntouched) {
    LoopbackListener server;
    ASSERT_NE(server.port, 0);
    std::string problem;
    auto line = OpenWired("tcp:127.0.0.1:" + std::to_string(server.port), problem);
    ASSERT_NE(line, nullptr) << problem;
    const int far_end = accept(server.fd, nullptr, nullptr);
    ASSERT_GE(far_end, 0);
    WriteAll(far_end, "\xFF\xFDz");
    ServiceNow(*line);
    EXPECT_EQ(TakeAll(*line), "\xFF\xFDz");  // no telnet decoding on tcp:
    line->PutByte(0xFF);
    line->Flush();
    EXPECT_EQ(ReadAvailable(far_end), (Bytes{0xFF}));
    line->Close();
    close(far_end);
}

// What the far end of a socket wired with options gets at the open and for
// the door's bytes, and what the door takes of the far end's bytes.
struct OptionCase {
    std::string options;  // after "fd:N"
    Bytes sent_at_open;
    std::string from_caller;
    std::string taken;
    Bytes from_door;
    Bytes sent;
};

TEST(SocketLine, OptionsShapeBothDirections) {
    using namespace std::string_literals;
    const Bytes none;
    const OptionCase cases[] = {
        // Raw: bytes as they come, but the LF of a CR LF Enter is dropped.
        {"", none, "\xFF\xFD\x01" "ab\r\nc\n"s, "\xFF\xFD\x01" "ab\rc\n"s, {0xFF, 0x90}, {0xFF, 0x90}},
        // A handed-over telnet socket: decoded and answered, nothing opened.
        {",telnet", none, "\xFF\xFD\x01\xFF\xFD\x18" "ab\r\0c"s, "ab\rc"s, {0xFF}, {0xFF, 0xFC, 0x18, 0xFF, 0xFF}},
        // A client that offers BINARY there gets it, either way, as on a
        // line the door negotiates itself.
        {",telnet", none, "\xFF\xFB\x00\xFF\xFD\x00\xB0"s, "\xB0"s, {0xDB},
         {0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00, 0xDB}},
        {",negotiate", telnet::OpeningNegotiation(), "a\xFF\xFF"s, "a\xFF"s, {0x41}, {0x41}},
        // UTF-8 both ways: E9 is CP437's e acute (82h), 2603 (a snowman) has
        // no CP437 form, form feed also clears a UTF-8 terminal.
        {",utf8", none, "\xC3\xA9\xE2\x98\x83x\r\n"s, "\x82x\r"s, {0x82, 0xDB, 0x0C},
         {0xC3, 0xA9, 0xE2, 0x96, 0x88, 0x0C, 0x1B, '[', '2', 'J', 0x1B, '[', 'H'}},
        {",telnet,utf8", none, "\xFF\xFB\x1F\xC3\xA9"s, "\x82"s, {0xFF}, {0xFF, 0xFE, 0x1F, 0xC2, 0xA0}},
    };
    for (const OptionCase& c : cases) {
        int fds[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::string problem;
        auto line = OpenWired("fd:" + std::to_string(fds[0]) + c.options, problem);
        ASSERT_NE(line, nullptr) << c.options << ": " << problem;
        EXPECT_EQ(ReadAvailable(fds[1], 50), c.sent_at_open) << c.options;
        WriteAll(fds[1], c.from_caller);
        ServiceNow(*line);
        EXPECT_EQ(TakeAll(*line), c.taken) << c.options;
        for (const std::uint8_t byte : c.from_door) line->PutByte(byte);
        line->Flush();
        EXPECT_EQ(ReadAvailable(fds[1]), c.sent) << c.options;
        line->Close();
        close(fds[1]);
    }
}

TEST(TcpLine, TelnetOptionDecodesWithoutNegotiatingFirst) {
    LoopbackListener server;
    ASSERT_NE(server.port, 0);
    std::string problem;
    auto line = OpenWired("tcp:127.0.0.1:" + std::to_string(server.port) + ",telnet", problem);
    ASSERT_NE(line, nullptr) << problem;
    const int far_end = accept(server.fd, nullptr, nullptr);
    ASSERT_GE(far_end, 0);
    EXPECT_EQ(ReadAvailable(far_end, 50), Bytes{});
    WriteAll(far_end, "\xFF\xF1z\r\n");  // NOP, then Enter as CR LF
    ServiceNow(*line);
    EXPECT_EQ(TakeAll(*line), "z\r");
    line->Close();
    close(far_end);
}

TEST(TcpLine, RefusedConnectionNamesTheTargetAndTheReason) {
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::string problem;
    EXPECT_EQ(OpenWired("tcp:127.0.0.1:" + std::to_string(port), problem), nullptr);
    EXPECT_EQ(problem, "cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

}  // namespace
