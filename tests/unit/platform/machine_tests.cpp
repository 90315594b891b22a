// The machine core: the vector table and int n, the port bus with a small
// fake device, hardware interrupts delivered only at safe points with the
// flag set and never nested, the idle point's sleep, credit and wake-up, the
// key test's glance, and the power switch turning host signals into ends and
// hang-ups.
#include "platform/pc/machine.h"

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

#include "platform/pc/pc.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"
#include "unit/support/settings_environment.h"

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
    machine::NoteHostChange();
    machine::PortIn(0x300);
    EXPECT_EQ(first.pumps_, pumps_before + 1);  // every port access is a safe point
    machine::PortIn(0x300);
    EXPECT_EQ(first.pumps_, pumps_before + 1);  // with nothing new from the host, no pump
    machine::DetachDevice(&first);
    EXPECT_EQ(machine::PortIn(0x300), 0xFF);
    machine::PortOut(0x301, 0x77);
    EXPECT_EQ(machine::PortIn(0x301), 0x77);  // now the second device's latch
    machine::DetachDevice(&overlapping);
}

// ---- Hardware interrupts ------------------------------------------------------------------

// Raises its request as a device does: it tells the machine the line moved.
class FakeController : public machine::InterruptController {
public:
    void Raise(int irq) {
        pending_ = irq;
        machine::InterruptLinesMayHaveChanged();
    }
    int PendingIrq() override {
        ++asked_;
        return pending_;
    }
    void Acknowledge(int irq) override {
        acknowledged_.push_back(irq);
        if (!stuck_) pending_ = -1;
    }
    int pending_ = -1;
    int asked_ = 0;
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
    if (HandlerCalls == 1) Controller->Raise(4);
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
    controller_.Raise(4);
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
    controller_.Raise(4);
    machine::SafePoint();
    EXPECT_EQ(HandlerCalls, 2);
    controller_.Raise(4);
    machine::PortOut(0x20, 0x20);
    EXPECT_EQ(HandlerCalls, 3);
    EXPECT_EQ(DeepestNesting, 1);
}

TEST_F(InterruptTest, SafePointsAskTheControllerOnlyAfterALineMoved) {
    machine::SafePoint();
    const int asked = controller_.asked_;
    for (int i = 0; i < 10; ++i) machine::SafePoint();
    EXPECT_EQ(controller_.asked_, asked);
    controller_.Raise(4);
    machine::SafePoint();
    EXPECT_EQ(HandlerCalls, 2);
    EXPECT_GT(controller_.asked_, asked);
}

int SafePointHookCalls = 0;
void CountSafePointHook() { ++SafePointHookCalls; }

// A waiting door passes a thousand safe points a second: the hooks run only
// when a signal or a host change may have given them work.
TEST(SafePointHookTest, HooksRunAfterJoiningASignalOrAHostChangeOnly) {
    static bool hook_added = false;  // hooks stay for the process: add it once
    if (!hook_added) machine::AddSafePointHook(CountSafePointHook);
    hook_added = true;
    machine::NoteSignal();  // a turn of its own however the test started
    machine::SafePoint();
    SafePointHookCalls = 0;
    for (int i = 0; i < 10; ++i) machine::SafePoint();
    EXPECT_EQ(SafePointHookCalls, 0);
    machine::NoteSignal();
    machine::SafePoint();
    machine::SafePoint();
    EXPECT_EQ(SafePointHookCalls, 1);
    machine::NoteHostChange();
    machine::SafePoint();
    machine::SafePoint();
    EXPECT_EQ(SafePointHookCalls, 2);
}

TEST_F(InterruptTest, OnlyLinesZeroToSevenAreTakenAndAStuckLineCannotHoldTheCpu) {
    controller_.Raise(9);
    machine::SafePoint();
    EXPECT_TRUE(controller_.acknowledged_.empty());
    controller_.Raise(4);
    controller_.stuck_ = true;
    machine::SafePoint();  // returns although the line never drops
    EXPECT_GT(HandlerCalls, 1);
    EXPECT_LE(HandlerCalls, 64);
}

// ---- Idle point ----------------------------------------------------------------------------

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A part on the host as the tests need it: it may watch one descriptor, cut
// each wait short, or find something to do while the machine prepares.
class TestWaiter final : public machine::HostWaiter {
public:
    void PrepareWait(machine::WaitPlan& plan) override {
        ++waits;
        glanced = plan.Deadline_ns() <= NowNs();
        if (fd >= 0) watch_ = plan.Watch(fd, POLLIN);
        if (longest_wait_ms > 0) plan.EndBy(NowNs() + static_cast<std::int64_t>(longest_wait_ms) * 1000000);
        if (busy) machine::NoteActivity();
    }
    void FinishWait(const machine::WaitPlan& plan) override {
        last_answer = plan.Answer(watch_);
        watch_ = machine::WaitPlan::kNoWatch;
    }
    int fd = -1;
    int longest_wait_ms = 0;
    bool busy = false;
    int waits = 0;
    bool glanced = false;
    short last_answer = 0;

private:
    std::size_t watch_ = machine::WaitPlan::kNoWatch;
};

class IdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        waiter_.longest_wait_ms = 30;  // keeps every sleep short
        machine::AddHostWaiter(&waiter_);
        ClearCredit();
        waiter_.waits = 0;
    }
    void TearDown() override { machine::RemoveHostWaiter(&waiter_); }

    // Leaves the idle point with no credit: passes run until one really
    // waits, and that wait finds input ready, so it earns nothing.
    void ClearCredit() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(write(ready[1], "k", 1), 1);
        waiter_.fd = ready[0];
        const int before = waiter_.waits;
        for (int pass = 0; pass < 10000 && waiter_.waits == before; ++pass) machine::Idle();
        waiter_.fd = -1;
        close(ready[0]);
        close(ready[1]);
    }
    TestWaiter waiter_;
};

TEST_F(IdleTest, ASleepNothingEndedLetsTheNextPassesReturnWithoutWaiting) {
    for (int pass = 0; pass < 100; ++pass) machine::Idle();
    // Each sleep lasts up to 30 ms here and pays for that many passes.
    EXPECT_GE(waiter_.waits, 2);
    EXPECT_LE(waiter_.waits, 100 / (30 - 1) + 2);
}

TEST_F(IdleTest, InputArrivingDuringTheSleepEndsItAndCancelsTheCredit) {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    ASSERT_GE(timer, 0);
    itimerspec arrival{};
    arrival.it_value.tv_nsec = 8 * 1000000;  // "a byte" 8 ms into the wait
    ASSERT_EQ(timerfd_settime(timer, 0, &arrival, nullptr), 0);
    waiter_.fd = timer;
    waiter_.longest_wait_ms = 5000;
    machine::Idle();
    EXPECT_EQ(waiter_.waits, 1);
    EXPECT_EQ(waiter_.last_answer & POLLIN, POLLIN);
    // Had the 8 ms waited earned credit, these passes would not wait at all.
    for (int pass = 0; pass < 5; ++pass) machine::Idle();
    EXPECT_EQ(waiter_.waits, 6);
    waiter_.fd = -1;
    close(timer);
}

TEST_F(IdleTest, SomethingToDoFoundWhilePreparingMeansNoSleep) {
    waiter_.longest_wait_ms = 20000;
    waiter_.busy = true;
    const std::int64_t start_ns = NowNs();
    machine::Idle();
    EXPECT_LT(NowNs() - start_ns, 10000 * 1000000LL) << "the machine slept with something to do";
    waiter_.busy = false;
}

TEST_F(IdleTest, TheFirstEmptyKeyTestAfterActivityOnlyGlancesAndTheNextOnesIdle) {
    machine::NoteActivity();
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 1);
    EXPECT_TRUE(waiter_.glanced);
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 2);
    EXPECT_FALSE(waiter_.glanced) << "a second test with nothing in between sleeps";
    machine::NoteActivity();
    machine::KeyTestFoundNothing();
    EXPECT_TRUE(waiter_.glanced);
}

TEST_F(IdleTest, AKeyWaitThatSawEverythingSleepsAtOnceUnlessASafePointHasWork) {
    machine::EnableInterrupts();  // with IF clear a safe point keeps the interrupt check as work
    machine::NoteActivity();
    machine::KeyWaitSawEverything();
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 1);
    EXPECT_FALSE(waiter_.glanced) << "what happened before was seen: the test sleeps";
    machine::NoteActivity();
    machine::NoteHostChange();
    machine::KeyWaitSawEverything();
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 2);
    EXPECT_TRUE(waiter_.glanced) << "input the UART has not taken yet is looked at before any sleep";
}

TEST_F(IdleTest, ASparedGlanceLeavesTheHostAloneOnceUnlessASafePointHasWork) {
    machine::EnableInterrupts();  // with IF clear a safe point keeps the interrupt check as work
    machine::NoteActivity();
    machine::SpareNextGlance();
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 0) << "the pass ends in a sleep that finds what a glance would";
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 1) << "spared once only: the next test after activity glances";
    EXPECT_TRUE(waiter_.glanced);
    machine::NoteActivity();
    machine::NoteHostChange();
    machine::SpareNextGlance();
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, 2) << "input the UART has not taken yet is looked at at once";
}

TEST_F(IdleTest, QuietPassesAreTakenFromTheCreditOnlyWhileNothingHappened) {
    machine::EnableInterrupts();  // with IF clear a safe point keeps the interrupt check as work
    machine::NoteActivity();
    machine::KeyTestFoundNothing();  // glances
    machine::KeyTestFoundNothing();  // sleeps up to 30 ms: about 29 passes of credit
    ASSERT_EQ(waiter_.waits, 2);
    EXPECT_EQ(machine::TakeQuietPasses(5), 5);
    machine::NoteActivity();
    EXPECT_EQ(machine::TakeQuietPasses(5), 0) << "a pass after activity glances: it is no quiet pass";
    machine::KeyTestFoundNothing();  // the glance
    machine::NoteHostChange();
    EXPECT_EQ(machine::TakeQuietPasses(5), 0) << "the next safe point has work";
    machine::SafePoint();
    const int rest = machine::TakeQuietPasses(1000);
    EXPECT_GT(rest, 0);
    EXPECT_EQ(machine::TakeQuietPasses(1000), 0) << "the credit is spent";
    const int before = waiter_.waits;
    machine::KeyTestFoundNothing();
    EXPECT_EQ(waiter_.waits, before + 1) << "with the credit taken the next empty key test sleeps";
}

TEST_F(IdleTest, APauseIsOneSleepToItsDeadline) {
    const std::int64_t deadline_ns = NowNs() + 15 * 1000000;
    waiter_.longest_wait_ms = 0;
    while (NowNs() < deadline_ns) machine::WaitUntil(deadline_ns);
    EXPECT_EQ(waiter_.waits, 1) << "one sleep to the deadline, not slices";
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
    testsupport::SetSetting("HATCH_COM1", ("fd:" + std::to_string(line[0])).c_str());
    pc::PowerOn(2, argv);
    testsupport::ClearSetting("HATCH_COM1");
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
    testsupport::SetSetting("HATCH_COM1", ("fd:" + std::to_string(line[0])).c_str());
    EXPECT_EXIT(
        {
            pc::PowerOn(1, argv);
            raise(SIGSEGV);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    testsupport::ClearSetting("HATCH_COM1");
    close(line[0]);
    close(line[1]);
}

}  // namespace
