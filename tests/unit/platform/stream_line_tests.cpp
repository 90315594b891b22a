// Stream lines: an fd: line over a socketpair, both ways until end of file,
// and its end seen behind a backlog of input.
#include "platform/host/stream_line.h"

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
    idle_wait::WaitPlan plan;
    plan.Begin(0);
    line->PrepareWait(plan);
    EXPECT_TRUE(plan.Descriptors().empty()) << "a line that is down must not wake the idle wait";
    line->Close();
}

// The door takes a caller's key every 20 ms: a caller who pastes a page and
// hangs up must not keep the node until the page has been typed out.
TEST_F(SocketPairTest, AHangUpBehindABacklogIsCarrierLossAtOnce) {
    std::string problem;
    auto line = OpenWired("fd:" + std::to_string(fds[0]), problem);
    ASSERT_NE(line, nullptr) << problem;
    WriteAll(fds[1], std::string(3 * host_line::kReadChunkBytes, 'x'));
    ServiceNow(*line);
    ASSERT_TRUE(line->HasInput());
    ServiceNow(*line);  // the line holds what it reads on: no more is read
    EXPECT_TRUE(line->Carrier());
    close(fds[1]);
    fds[1] = -1;
    ServiceNow(*line);
    EXPECT_FALSE(line->Carrier()) << "the end must not wait behind the unread bytes";
    line->Close();
}

}  // namespace
