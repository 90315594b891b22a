// Stream lines: an fd: line over a socketpair, both ways until end of file.
#include "platform/stream_line.h"

#include <gtest/gtest.h>

#include "unit/platform/line_test_support.h"

namespace {

using namespace line_test;

class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override {
        if (fds[1] >= 0) close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(SocketPairTest, FdLineCarriesBytesBothWaysUntilEndOfFile) {
    std::string problem;
    auto line = OpenWired("fd:" + std::to_string(fds[0]), problem);
    ASSERT_NE(line, nullptr) << problem;
    EXPECT_TRUE(line->Carrier());

    WriteAll(fds[1], "hello\xFF");
    ServiceNow(*line);
    EXPECT_EQ(TakeAll(*line), "hello\xFF");

    for (char c : std::string("abc")) line->PutByte(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(ReadAvailable(fds[1], 30).empty()) << "output waits for the idle point";
    ServiceNow(*line);
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{'a', 'b', 'c'}));

    close(fds[1]);
    fds[1] = -1;
    ServiceNow(*line);
    EXPECT_FALSE(line->Carrier());
    std::vector<pollfd> watched;
    line->CollectPollFds(watched);
    EXPECT_TRUE(watched.empty()) << "a line that is down must not wake the idle wait";
    line->Close();
}

}  // namespace
