// The console terminal's output on a pseudo-terminal the test reads or
// leaves unread: never waiting, bounded, in order, and the door's own
// descriptor left as it was.
#include "platform/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// The output under test writes to slave_, and the test plays the terminal by reading master_, or
// leaves it unread to make the terminal stuck.
class TerminalOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        // The slave side can be opened only after grantpt and unlockpt have succeeded.
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
    }
    void TearDown() override {
        // The output goes first, while the descriptor it was opened on is still valid.
        output_.Close();
        close(master_);
        close(slave_);
    }
    // The terminal reads again: everything it is sent, until the output is
    // all out and nothing more comes.
    std::string ReadAll() {
        std::string got;
        for (;;) {
            // Each read frees room in the pseudo-terminal, so every turn pushes out more of the
            // queue before polling.
            output_.WriteSome();
            pollfd entry{master_, POLLIN, 0};
            // While bytes are still queued a pause of up to a second is tolerated; once the queue
            // is empty, 100 ms of silence ends the reading.
            if (poll(&entry, 1, output_.Empty() ? 100 : 1000) <= 0) return got;
            char buffer[4096];
            const ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(count));
        }
    }
    int master_ = -1;
    int slave_ = -1;
    terminal_output::TerminalOutput output_;
};

// The repeating alphabet exposes lost or reordered bytes, as index 27 must hold b. It contains no
// newline, which a terminal's default output processing would turn into CR LF and so spoil the
// comparison.
std::string Pattern(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(TerminalOutputTest, AStuckTerminalNeverHoldsTheWriterAndGetsEverythingInOrderOnceItReads) {
    output_.Open(slave_);
    const std::string bytes = Pattern(96 * 1024);  // far more than a pseudo-terminal holds
    ASSERT_TRUE(output_.Queue(bytes));
    const auto start = std::chrono::steady_clock::now();
    output_.WriteSome();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the write waited";
    EXPECT_GT(output_.QueuedBytes(), 0u) << "the terminal took more than it can hold";
    // O_NONBLOCK belongs to the open file description, so setting it on slave_ would also affect
    // every duplicate of that descriptor.
    EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0) << "the given descriptor's flags were changed";
    EXPECT_EQ(ReadAll(), bytes);
    EXPECT_TRUE(output_.Empty());
}

TEST_F(TerminalOutputTest, MoreThanTheBoundIsRefusedWhole) {
    output_.Open(slave_);
    ASSERT_TRUE(output_.Queue(Pattern(terminal_output::kMostQueuedBytes - 10)));
    // With 10 bytes of room left, 20 are refused and none of them kept: the next 10 still fit and
    // bring the queue exactly to the bound, which is itself allowed.
    EXPECT_FALSE(output_.Queue(Pattern(20)));
    EXPECT_TRUE(output_.Queue("0123456789"));
    EXPECT_EQ(output_.QueuedBytes(), terminal_output::kMostQueuedBytes);
}

TEST_F(TerminalOutputTest, DrainGivesUpOnATerminalThatTakesNothing) {
    output_.Open(slave_);
    ASSERT_TRUE(output_.Queue(Pattern(96 * 1024)));
    const auto start = std::chrono::steady_clock::now();
    output_.Drain(50);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Nobody has read master_, so an empty queue here means that Drain discarded what it could not
    // write.
    EXPECT_TRUE(output_.Empty());
}

}  // namespace
