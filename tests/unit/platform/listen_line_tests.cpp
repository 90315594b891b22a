// The listen: line: it tells its owner what it waits for, leaves the waiting
// to it, answers one caller with telnet, and lets no second caller queue.
#include "platform/host/listen_line.h"

#include <gtest/gtest.h>

#include "platform/host/telnet.h"
#include "unit/platform/line_test_support.h"

namespace {

using namespace line_test;

TEST(ListenLine, ReportsItsWaitThenAnswersOneTelnetCaller) {
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    RecordingEvents events;
    int caller = -1;
    int second_caller = -1;
    events.on_waiting = [&] { caller = ConnectToLoopback(port); };
    std::string problem;
    auto line = host_line::AnswerOneCaller("127.0.0.1", port, events, problem);
    ASSERT_NE(line, nullptr) << problem;
    ASSERT_GE(caller, 0);
    const std::string notice = "waiting for a telnet caller on 127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(events.notices, std::vector<std::string>{notice});
    EXPECT_GE(events.await_calls, 1);
    EXPECT_EQ(ReadAvailable(caller), telnet::OpeningNegotiation());

    second_caller = ConnectToLoopback(port);
    EXPECT_LT(second_caller, 0) << "the listening socket closes once the caller is in";
    if (second_caller >= 0) close(second_caller);
    line->Close();
    close(caller);
}

TEST(ListenLine, APortInUseIsAProblemAndNoWait) {
    // Holds the port open for the whole test, so binding it again fails before any notice is
    // given.
    LoopbackListener taken;
    ASSERT_NE(taken.port, 0);
    RecordingEvents events;
    std::string problem;
    EXPECT_EQ(host_line::AnswerOneCaller("127.0.0.1", taken.port, events, problem), nullptr);
    EXPECT_EQ(problem, "cannot listen on 127.0.0.1:" + std::to_string(taken.port) + ": Address already in use");
    EXPECT_TRUE(events.notices.empty());
}

}  // namespace
