// The machine core: the vector table and int n, the port bus with a small
// fake device, hardware interrupts delivered only at safe points with the
// flag set and never nested, the idle point's credit and wake-up, and the
// power switch turning host signals into ends and hang-ups.
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "unit/support/halt_trap.h"

namespace {

// ---- Vector table ------------------------------------------------------------------------

void DoubleAx(machine::Registers& registers) { registers.ax = static_cast<std::uint16_t>(registers.ax * 2); }

TEST(VectorTableTest, IntrCallsTheHandlerInTheTableAndNothingWhenEmpty) {
    const machine::InterruptHandler saved = machine::GetIntVec(0x60);
    machine::SetIntVec(0x60, DoubleAx);
    EXPECT_EQ(machine::GetIntVec(0x60), &DoubleAx);
    machine::Registers registers;
    registers.ax = 21;
    machine::Intr(0x60, registers);
    EXPECT_EQ(registers.ax, 42);
    machine::SetIntVec(0x60, nullptr);
    machine::Intr(0x60, registers);
    EXPECT_EQ(registers.ax, 42);
    machine::SetIntVec(0x60, saved);
}

// ---- Port bus ------------------------------------------------------------------------------

// A latch decoding a small port range.
class LatchDevice : public machine::Device {
public:
    LatchDevice(std::uint16_t base, std::uint8_t tag) : base_(base), tag_(tag) {}
    bool ReadPort(std::uint16_t port, std::uint8_t& value) override {
        if (port < base_ || port > base_ + 1) return false;
        value = port == base_ ? latch_ : tag_;
        return true;
    }
    bool WritePort(std::uint16_t port, std::uint8_t value) override {
        if (port != base_) return false;
        latch_ = value;
        ++writes_;
        return true;
    }
    void Pump() override { ++pumps_; }
    int writes_ = 0;
    int pumps_ = 0;

private:
    std::uint16_t base_;
    std::uint8_t tag_;
    std::uint8_t latch_ = 0;
};

TEST(PortBusTest, DevicesAnswerTheirPortsInOrderAndUnclaimedPortsFloat) {
    LatchDevice first(0x300, 0xA1);
    LatchDevice overlapping(0x301, 0xB2);
    machine::AttachDevice(&first);
    machine::AttachDevice(&overlapping);
    machine::AttachDevice(&first);  // attaching twice changes nothing
    machine::PortOut(0x300, 0x5A);
    EXPECT_EQ(machine::PortIn(0x300), 0x5A);
    EXPECT_EQ(machine::PortIn(0x301), 0xA1);  // the first attached decodes it
    EXPECT_EQ(machine::PortIn(0x302), 0xB2);
    EXPECT_EQ(machine::PortIn(0x3F8), 0xFF);
    machine::PortOut(0x3F8, 1);
    EXPECT_EQ(first.writes_ + overlapping.writes_, 1);
    const int pumps_before = first.pumps_;
    machine::PortIn(0x300);
    EXPECT_EQ(first.pumps_, pumps_before + 1);  // every port access is a safe point
    machine::DetachDevice(&first);
    EXPECT_EQ(machine::PortIn(0x300), 0xFF);
    machine::PortOut(0x301, 0x77);
    EXPECT_EQ(machine::PortIn(0x301), 0x77);  // now the second device's latch
    machine::DetachDevice(&overlapping);
}

// ---- Hardware interrupts ------------------------------------------------------------------

class FakeController : public machine::InterruptController {
public:
    int PendingIrq() override { return pending_; }
    void Acknowledge(int irq) override {
        acknowledged_.push_back(irq);
        if (!stuck_) pending_ = -1;
    }
    int pending_ = -1;
    bool stuck_ = false;  // the line stays asserted whatever the CPU does
    std::vector<int> acknowledged_;
};

FakeController* Controller = nullptr;
int HandlerCalls = 0;
int HandlerDepth = 0;
int DeepestNesting = 0;
bool FlagSeenInHandler = true;

// Raises its own line again and touches ports and the flag, as a UART
// handler does; none of that may start a second delivery inside it.
void Irq4Handler(machine::Registers&) {
    ++HandlerCalls;
    ++HandlerDepth;
    DeepestNesting = std::max(DeepestNesting, HandlerDepth);
    FlagSeenInHandler = machine::InterruptsEnabled();
    if (HandlerCalls == 1) Controller->pending_ = 4;
    machine::PortIn(0x3FA);
    machine::SafePoint();
    machine::EnableInterrupts();
    --HandlerDepth;
}

class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Controller = &controller_;
        HandlerCalls = 0;
        HandlerDepth = 0;
        DeepestNesting = 0;
        FlagSeenInHandler = true;
        saved_vector_ = machine::GetIntVec(0x0C);
        machine::SetIntVec(0x0C, Irq4Handler);
        machine::SetInterruptController(&controller_);
    }
    void TearDown() override {
        machine::SetInterruptController(nullptr);
        machine::SetIntVec(0x0C, saved_vector_);
        machine::EnableInterrupts();
        Controller = nullptr;
    }
    FakeController controller_;
    machine::InterruptHandler saved_vector_ = nullptr;
};

TEST_F(InterruptTest, APendingInterruptWaitsForTheFlagAndRunsAtEnable) {
    machine::DisableInterrupts();
    controller_.pending_ = 4;
    machine::SafePoint();
    machine::PortIn(0x21);
    EXPECT_EQ(HandlerCalls, 0);
    machine::EnableInterrupts();
    EXPECT_EQ(HandlerCalls, 2);  // the handler re-raised its line: taken again after it returned
    EXPECT_EQ(controller_.acknowledged_, (std::vector<int>{4, 4}));
    EXPECT_EQ(DeepestNesting, 1);
    EXPECT_FALSE(FlagSeenInHandler);
    EXPECT_TRUE(machine::InterruptsEnabled());
}

TEST_F(InterruptTest, SafePointsDeliverWhenTheFlagIsSet) {
    controller_.pending_ = 4;
    machine::SafePoint();
    EXPECT_EQ(HandlerCalls, 2);
    controller_.pending_ = 4;
    machine::PortOut(0x20, 0x20);
    EXPECT_EQ(HandlerCalls, 3);
    EXPECT_EQ(DeepestNesting, 1);
}

TEST_F(InterruptTest, OnlyLinesZeroToSevenAreTakenAndAStuckLineCannotHoldTheCpu) {
    controller_.pending_ = 9;
    machine::SafePoint();
    EXPECT_TRUE(controller_.acknowledged_.empty());
    controller_.pending_ = 4;
    controller_.stuck_ = true;
    machine::SafePoint();  // returns although the line never drops
    EXPECT_GT(HandlerCalls, 1);
    EXPECT_LE(HandlerCalls, 64);
}

// ---- Idle point ----------------------------------------------------------------------------

int IdleHookRuns = 0;
int ContributedFd = -1;  // -1 once a test is done: later tests see no stray descriptor
void CountIdleHook() { ++IdleHookRuns; }
void ContributeTestFd(std::vector<pollfd>& fds) {
    if (ContributedFd >= 0) fds.push_back(pollfd{ContributedFd, POLLIN, 0});
}

class IdleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool added = false;  // hooks stay for the process: add them once
        if (added) return;
        added = true;
        machine::AddIdleHook(CountIdleHook);
        machine::AddPollContributor(ContributeTestFd);
    }
    void SetUp() override { IdleHookRuns = 0; }
    void TearDown() override { ContributedFd = -1; }
};

// Leaves the idle point with no credit: passes run until one really polls,
// and that poll finds input ready, so it earns nothing.
void ClearCredit() {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(write(ready[1], "k", 1), 1);
    ContributedFd = ready[0];
    const int before = IdleHookRuns;
    for (int pass = 0; pass < 10000 && IdleHookRuns == before; ++pass) machine::Idle();
    ContributedFd = -1;
    close(ready[0]);
    close(ready[1]);
}

TEST_F(IdleTest, AWaitThatTimedOutLetsTheNextPassesReturnWithoutWaiting) {
    ClearCredit();
    IdleHookRuns = 0;
    for (int pass = 0; pass < 50; ++pass) machine::Idle();
    // Each real wait lasts up to kIdleWait_ms and pays for that many passes.
    EXPECT_GE(IdleHookRuns, 1);
    EXPECT_LE(IdleHookRuns, 50 / (machine::kIdleWait_ms - 1) + 1);
}

TEST_F(IdleTest, InputArrivingDuringTheWaitEndsItAndCancelsTheCredit) {
    ClearCredit();
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    ASSERT_GE(timer, 0);
    itimerspec arrival{};
    arrival.it_value.tv_nsec = 8 * 1000000;  // "a byte" 8 ms into the wait
    ASSERT_EQ(timerfd_settime(timer, 0, &arrival, nullptr), 0);
    ContributedFd = timer;
    IdleHookRuns = 0;
    machine::Idle();
    EXPECT_EQ(IdleHookRuns, 1);
    // Had the 8 ms waited earned credit, these passes would not poll at all.
    for (int pass = 0; pass < 5; ++pass) machine::Idle();
    EXPECT_EQ(IdleHookRuns, 6);
    ContributedFd = -1;
    close(timer);
}

// ---- Power switch ----------------------------------------------------------------------------

int HangUpCalls = 0;
bool CountHangUp() {
    ++HangUpCalls;
    return true;
}

TEST(PowerSwitchTest, HostSignalsActAtTheNextSafePoint) {
    const char* const argv[] = {"gifspect", "first"};
    static bool hook_added = false;  // hooks stay for the process: add it once
    if (!hook_added) pc::AddHangUpHook(CountHangUp);
    hook_added = true;
    HangUpCalls = 0;
    // COM1 on a socket of the test's own, so the ports never touch the test
    // runner's standard input and output.
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    setenv("HATCH_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
    pc::PowerOn(2, argv);
    unsetenv("HATCH_COM1");
    testsupport::TrapHalts();

    raise(SIGHUP);
    EXPECT_EQ(HangUpCalls, 0);  // nothing runs inside the signal handler
    machine::SafePoint();
    EXPECT_EQ(HangUpCalls, 1);
    machine::SafePoint();
    EXPECT_EQ(HangUpCalls, 1);

    raise(SIGTERM);
    EXPECT_EQ(testsupport::HaltCodeOf([] { machine::SafePoint(); }), 0);
    machine::SafePoint();  // served once only
    runtime::SetHaltHook(nullptr);
    runtime::SetShutdownProcedure(nullptr);
    close(line[1]);
}

// The crash handler gives the terminal back and must still die of the
// crash, so the parent sees the real cause.
TEST(PowerSwitchDeathTest, ACrashStillEndsWithItsSignal) {
    const char* const argv[] = {"gifspect"};
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    setenv("HATCH_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
    EXPECT_EXIT(
        {
            pc::PowerOn(1, argv);
            raise(SIGSEGV);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    unsetenv("HATCH_COM1");
    close(line[0]);
    close(line[1]);
}

}  // namespace
