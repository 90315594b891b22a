// The buffering every host line shares: the bound on output a caller does
// not take, batched writes up to the threshold, and input thrown away.
#include "platform/host/host_line.h"

#include <gtest/gtest.h>

#include "platform/host/host_clock.h"
#include "unit/platform/line_test_support.h"
#include "unit/platform/scripted_line.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using line_test::ServiceNow;
using line_test::TakeAll;

// A stalled line keeps the oldest bytes and drops the newest: the last byte sent is the one at the
// limit minus one, and the 100 extra never appear. The pattern repeats every 251 bytes, so a block
// lost or shifted by a power of two would show up in the sampled positions.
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
    // Stops one byte short of the threshold, so the next PutByte alone must trigger the write,
    // with no service pass.
    for (std::size_t i = 0; i + 1 < host_line::kFlushThresholdBytes; ++i) line.PutByte('x');
    EXPECT_EQ(line.PendingOutputBytes(), host_line::kFlushThresholdBytes - 1);
    line.PutByte('y');
    EXPECT_EQ(line.PendingOutputBytes(), 0u);
}

struct RunCase {
    const char* name;
    std::size_t bytes;
    bool stalled;  // the caller takes nothing while the run is queued
    caller_coding::Charset charset;
};

class HostLineRunTest : public ::testing::TestWithParam<RunCase> {};

// A run handed over whole gives the caller the bytes that the same bytes
// handed over one at a time give, and a caller who takes nothing the same
// queue (a run past the threshold may go out in one write where the bytes
// leave their last few for the next wait).
TEST_P(HostLineRunTest, ARunQueuesWhatItsBytesOneAtATimeWould) {
    const RunCase& c = GetParam();
    Bytes bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 256);
    ScriptedLine by_byte;
    ScriptedLine by_run;
    for (ScriptedLine* line : {&by_byte, &by_run}) {
        line->SetCharset(c.charset);
        line->Stall(c.stalled);
    }
    for (const std::uint8_t byte : bytes) by_byte.PutByte(byte);
    by_run.PutBytes(bytes.data(), bytes.size());
    if (c.stalled) {
        EXPECT_EQ(by_run.PendingOutputBytes(), by_byte.PendingOutputBytes());
    }
    by_byte.Stall(false);
    by_run.Stall(false);
    const Bytes sent = by_byte.Sent();
    EXPECT_EQ(by_run.Sent(), sent);
    if (c.stalled) {
        EXPECT_EQ(sent.size(), host_line::kOutputLimitBytes) << "what the bound held, the rest dropped";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HostLineRunTest,
    ::testing::Values(RunCase{"Short", 100, false, caller_coding::Charset::Cp437},
                      RunCase{"PastTheThreshold", 3 * host_line::kFlushThresholdBytes + 5, false,
                              caller_coding::Charset::Cp437},
                      RunCase{"StalledPastTheBound", host_line::kOutputLimitBytes + 300, true,
                              caller_coding::Charset::Cp437},
                      RunCase{"CodedForAUtf8Caller", 600, false, caller_coding::Charset::Utf8}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(HostLineInput, DiscardThrowsAwayWhatIsBufferedAndWhatTheHostHolds) {
    ScriptedLine line;
    line.Send({'a', 'b'});
    ServiceNow(line);
    // Three read chunks stay with the host while 'a' and 'b' are already buffered, so the discard
    // has to empty both places; leftovers would surface after the next service.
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

// A line with modem lines, which no descriptor watches.
class ModemLine final : public host_line::HostLine {
public:
    explicit ModemLine(bool has_modem_lines) : has_modem_lines_(has_modem_lines) {}

protected:
    std::ptrdiff_t ReadHost(std::uint8_t*, std::size_t) override { return 0; }
    std::ptrdiff_t WriteHost(const std::uint8_t*, std::size_t size) override {
        return static_cast<std::ptrdiff_t>(size);
    }
    bool HasModemLines() const override { return has_modem_lines_; }

private:
    bool has_modem_lines_;
};

TEST(HostLineWait, ALineWithModemLinesEndsTheWaitWithinASecondToReadThem) {
    constexpr std::int64_t kMinute_ns = 60LL * 1000000000;
    for (const bool has_modem_lines : {true, false}) {
        ModemLine line(has_modem_lines);
        idle_wait::WaitPlan plan;
        const std::int64_t start_ns = host_clock::Monotonic_ns();
        plan.Begin(start_ns + kMinute_ns);
        line.PrepareWait(plan);
        if (has_modem_lines) {
            EXPECT_LE(plan.Deadline_ns() - start_ns, host_line::kModemLook_ms * 1000000 + 50000000);
        } else {
            EXPECT_EQ(plan.Deadline_ns(), start_ns + kMinute_ns) << "a line without modem lines cut the wait";
        }
    }
}

}  // namespace
