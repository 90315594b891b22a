// The buffering every host line shares: the bound on output a caller does
// not take, batched writes up to the threshold, and input thrown away.
#include "platform/host/host_line.h"

#include <gtest/gtest.h>

#include "unit/platform/line_test_support.h"
#include "unit/platform/scripted_line.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using line_test::ServiceNow;
using line_test::TakeAll;

TEST(HostLineOutput, StalledCallerCostsAtMostTheBoundThenBytesAreDropped) {
    ScriptedLine line;
    line.Stall(true);
    const std::size_t extra = 100;
    for (std::size_t i = 0; i < host_line::kOutputLimitBytes + extra; ++i) {
        line.PutByte(static_cast<std::uint8_t>(i % 251));
    }
    EXPECT_EQ(line.PendingOutputBytes(), host_line::kOutputLimitBytes);
    line.Stall(false);
    const Bytes sent = line.Sent();
    ASSERT_EQ(sent.size(), host_line::kOutputLimitBytes);
    for (std::size_t i = 0; i < sent.size(); i += 4099) ASSERT_EQ(sent[i], i % 251) << i;
    EXPECT_EQ(sent.back(), (host_line::kOutputLimitBytes - 1) % 251);
}

TEST(HostLineOutput, BatchesUntilTheThresholdThenWritesAtOnce) {
    ScriptedLine line;
    for (std::size_t i = 0; i + 1 < host_line::kFlushThresholdBytes; ++i) line.PutByte('x');
    EXPECT_EQ(line.PendingOutputBytes(), host_line::kFlushThresholdBytes - 1);
    line.PutByte('y');
    EXPECT_EQ(line.PendingOutputBytes(), 0u);
}

TEST(HostLineInput, DiscardThrowsAwayWhatIsBufferedAndWhatTheHostHolds) {
    ScriptedLine line;
    line.Send({'a', 'b'});
    ServiceNow(line);
    line.Send(Bytes(3 * host_line::kReadChunkBytes, 'c'));
    line.DiscardInput();
    std::uint8_t byte = 0;
    EXPECT_FALSE(line.TakeByte(byte));
    ServiceNow(line);
    EXPECT_FALSE(line.TakeByte(byte));
    EXPECT_TRUE(line.Carrier());
    line.Send({'d'});
    ServiceNow(line);
    EXPECT_EQ(TakeAll(line), "d");
}

}  // namespace
