// Socket lines: the telnet line negotiates, decodes and escapes; a tcp:
// line connects out and carries bytes both ways.
#include "platform/socket_line.h"

#include <gtest/gtest.h>

#include "unit/platform/line_test_support.h"

namespace {

using namespace line_test;

TEST(TelnetLine, NegotiatesDecodesAndEscapes) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    host_line::TelnetLine line(fds[0]);
    EXPECT_EQ(ReadAvailable(fds[1]), telnet::OpeningNegotiation());
    WriteAll(fds[1], std::string("\xFF\xFD\x01\xFF\xFD\x18" "ab\r\n", 10));
    ServiceNow(line);
    EXPECT_EQ(TakeAll(line), "ab\r");
    line.PutByte(0xFF);
    line.Flush();
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{0xFF, 0xFC, 0x18, 0xFF, 0xFF}));  // WONT 24, then 255 escaped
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

TEST(TcpLine, RefusedConnectionNamesTheTargetAndTheReason) {
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::string problem;
    EXPECT_EQ(OpenWired("tcp:127.0.0.1:" + std::to_string(port), problem), nullptr);
    EXPECT_EQ(problem, "cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

}  // namespace
