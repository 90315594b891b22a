// The emulated PC's core: vector table, CPU interrupt flag, port bus, and the
// safe points where devices run and hardware interrupts are delivered. The
// idle point sleeps in the host's idle wait until the next thing that must
// happen and hands out the slept time as credit, so a door spinning in its key wait
// wakes about once a second and costs next to nothing.
#include "platform/pc/machine.h"

// The plan it keeps holds the descriptors of a wait.
#include <poll.h>

#include <algorithm>
#include <array>

#include "platform/host/host_clock.h"

namespace machine {
namespace {

// A safe point delivers at most this many interrupts, so a device that keeps
// its line asserted cannot hold the main line for ever.
constexpr int kMaxDeliveriesPerSafePoint = 16;
constexpr int kVectorBase = 8;  // IRQ 0-7 arrive on vectors 08h-0Fh

struct MachineState {
    std::array<InterruptHandler, 256> vectors{};
    bool interrupts_enabled = true;  // a DOS program starts with IF set
    bool interrupt_check_due = true;  // a request may be waiting for delivery
    bool in_safe_point = false;
    bool in_interrupt = false;
    std::vector<Device*> devices;
    std::vector<HostWaiter*> waiters;  // besides the devices: the console
    InterruptController* controller = nullptr;
    std::vector<IdleHook> idle_hooks;
    std::vector<SafePointHook> safe_point_hooks;
    WaitPlan plan;
    int idle_credit = 0;
    std::uint64_t pumped_at_host_change = 0;
    std::uint64_t hooks_ran_at_host_change = 0;
    bool hooks_due = true;  // a hook joined: it has its first turn at once
    // The activity count at the last key test that found nothing.
    std::uint64_t activity_at_last_empty_key_test = 0;
    // The next empty key test need not glance (SpareNextGlance).
    bool glance_spared = false;
};

// Constant-initialised: ready before any other unit's start-up code runs,
// and no guard to test at every safe point.
constinit MachineState g_machine{};

MachineState& State() { return g_machine; }

// Restores a flag on every way out, a test's throwing halt hook included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

void PumpDevices(MachineState& state) {
    // By index: a device may detach itself while it pumps.
    for (std::size_t i = 0; i < state.devices.size(); ++i) state.devices[i]->Pump();
}

// The CPU takes the interrupt as hardware does: acknowledge, IF cleared for
// the handler, restored by its return.
void DeliverInterrupts(MachineState& state) {
    if (state.controller == nullptr) {
        state.interrupt_check_due = false;  // a controller set later is asked at once
        return;
    }
    for (int delivered = 0; delivered < kMaxDeliveriesPerSafePoint; ++delivered) {
        if (!state.interrupt_check_due || !state.interrupts_enabled) return;
        const int irq = state.controller->PendingIrq();
        if (irq < 0 || irq > 7) {
            // Nothing to take until a line or the controller moves again.
            state.interrupt_check_due = false;
            return;
        }
        state.controller->Acknowledge(irq);
        const InterruptHandler handler = state.vectors[static_cast<std::size_t>(irq + kVectorBase)];
        FlagScope running(state.in_interrupt);
        state.interrupts_enabled = false;
        Registers scratch;
        if (handler != nullptr) handler(scratch);
        state.interrupts_enabled = true;
    }
}

using WaitOutcome = idle_wait::Outcome;

template <typename Visit>
void ForEachWaiter(MachineState& state, Visit visit) {
    // By index: a part may leave while it is asked.
    for (std::size_t i = 0; i < state.devices.size(); ++i) visit(*state.devices[i]);
    for (std::size_t i = 0; i < state.waiters.size(); ++i) visit(*state.waiters[i]);
}

// One sleep on every host descriptor, ended by the first of: a descriptor
// ready, a part's deadline, deadline_ns. When anything happened while the
// parts prepared (a key fed in, input taken without a descriptor) there is
// something to do already and the machine only glances.
WaitOutcome Wait(std::int64_t deadline_ns) {
    MachineState& state = State();
    const std::uint64_t activity_before = activity_count;
    for (std::size_t i = 0; i < state.idle_hooks.size(); ++i) state.idle_hooks[i]();
    WaitPlan& plan = state.plan;
    plan.Begin(deadline_ns);
    ForEachWaiter(state, [&plan](HostWaiter& waiter) { waiter.PrepareWait(plan); });
    const WaitOutcome outcome = idle_wait::Sleep(plan, activity_count != activity_before);
    ForEachWaiter(state, [&plan](HostWaiter& waiter) { waiter.FinishWait(plan); });
    return outcome;
}

void AddCreditFor(const WaitOutcome& outcome) {
    MachineState& state = State();
    if (outcome.woken) {
        state.idle_credit = 0;
        return;
    }
    const std::int64_t waited_ms = outcome.waited_ns / host_clock::kNanosecondsPerMillisecond;
    state.idle_credit = static_cast<int>(std::max<std::int64_t>(waited_ms - 1, 0));
}

template <typename T>
void RemoveAll(std::vector<T>& items, T item) {
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

}  // namespace

// ---- Interrupt vector table -----------------------------------------------------

InterruptHandler GetIntVec(std::uint8_t vector) { return State().vectors[vector]; }
void SetIntVec(std::uint8_t vector, InterruptHandler handler) { State().vectors[vector] = handler; }

void Intr(std::uint8_t vector, Registers& registers) {
    const InterruptHandler handler = State().vectors[vector];
    if (handler != nullptr) handler(registers);
}

// ---- CPU interrupt flag ---------------------------------------------------------

void DisableInterrupts() { State().interrupts_enabled = false; }

void EnableInterrupts() {
    State().interrupts_enabled = true;
    InterruptLinesMayHaveChanged();
    SafePoint();
}

bool InterruptsEnabled() { return State().interrupts_enabled; }

// ---- I/O port bus ------------------------------------------------------------------

// The safe point comes first, so the read sees what the host has delivered.
std::uint8_t PortIn(std::uint16_t port) {
    SafePoint();
    MachineState& state = State();
    std::uint8_t value = 0xFF;  // open bus
    for (std::size_t i = 0; i < state.devices.size(); ++i) {
        if (state.devices[i]->ReadPort(port, value)) return value;
    }
    return 0xFF;
}

// The safe point comes after, so an interrupt the write raises (THRE on
// setting ETBEI, an unmask at 21h) is taken right behind the OUT.
void PortOut(std::uint16_t port, std::uint8_t value) {
    MachineState& state = State();
    for (std::size_t i = 0; i < state.devices.size(); ++i) {
        if (state.devices[i]->WritePort(port, value)) break;
    }
    SafePoint();
}

void AttachDevice(Device* device) {
    auto& devices = State().devices;
    if (device != nullptr && std::find(devices.begin(), devices.end(), device) == devices.end()) {
        devices.push_back(device);
        NoteHostChange();  // a new device takes what its host side holds at once
    }
}

void DetachDevice(Device* device) { RemoveAll(State().devices, device); }

void SetInterruptController(InterruptController* controller) {
    State().controller = controller;
    InterruptLinesMayHaveChanged();
}

void InterruptLinesMayHaveChanged() {
    State().interrupt_check_due = true;
    safe_point_work_noted = true;
}

// ---- Safe points and idling --------------------------------------------------------

namespace {

bool SafePointWorkLeft(const MachineState& state) {
    return state.hooks_due || state.hooks_ran_at_host_change != host_change_count ||
           state.pumped_at_host_change != host_change_count || state.interrupt_check_due;
}

// Says at every way out of a safe point, a test's throwing halt hook
// included, whether work is left for the next one.
class WorkLeftNote {
public:
    explicit WorkLeftNote(const MachineState& state) : state_(state) {}
    ~WorkLeftNote() { safe_point_work_noted = SafePointWorkLeft(state_); }
    WorkLeftNote(const WorkLeftNote&) = delete;
    WorkLeftNote& operator=(const WorkLeftNote&) = delete;

private:
    const MachineState& state_;
};

}  // namespace

// A handler's own port accesses are no safe points: the interrupt runs to
// completion with nothing delivered inside it, as with IF cleared.
void ServeSafePoint() {
    MachineState& state = State();
    if (state.in_safe_point || state.in_interrupt) return;
    const WorkLeftNote note(state);
    // Hooks run outside the guard: a hook that ends the program runs the exit
    // chain, whose port accesses must still move the devices. The note is
    // taken before they run, so a signal during them gives them another turn.
    if (signal_noted != 0 || state.hooks_due || state.hooks_ran_at_host_change != host_change_count) {
        signal_noted = 0;
        state.hooks_due = false;
        state.hooks_ran_at_host_change = host_change_count;
        for (std::size_t i = 0; i < state.safe_point_hooks.size(); ++i) state.safe_point_hooks[i]();
    }
    if (state.pumped_at_host_change == host_change_count && !state.interrupt_check_due) return;
    FlagScope guard(state.in_safe_point);
    if (state.pumped_at_host_change != host_change_count) {
        state.pumped_at_host_change = host_change_count;
        PumpDevices(state);
    }
    DeliverInterrupts(state);
}

void Idle() {
    MachineState& state = State();
    if (state.idle_credit > 0) {
        --state.idle_credit;
        SafePoint();
        return;
    }
    AddCreditFor(Wait(host_clock::Monotonic_ns() + kLongestIdle_ms * host_clock::kNanosecondsPerMillisecond));
    SafePoint();
}

void WaitUntil(std::int64_t deadline_ns) {
    if (Wait(deadline_ns).woken) State().idle_credit = 0;
    NoteActivity();
    SafePoint();
}

// The glance is a wait that ends at once: output goes out, whatever the host
// has is taken in.
void KeyTestFoundNothing() {
    MachineState& state = State();
    const bool glance_spared = state.glance_spared;
    state.glance_spared = false;
    if (activity_count == state.activity_at_last_empty_key_test) {
        Idle();
        return;
    }
    if (glance_spared && !safe_point_work_noted && signal_noted == 0) return;
    state.activity_at_last_empty_key_test = activity_count;
    if (Wait(0).woken) state.idle_credit = 0;
    SafePoint();
}

void SpareNextGlance() { State().glance_spared = true; }

void KeyWaitSawEverything() {
    if (safe_point_work_noted || signal_noted != 0) return;
    State().activity_at_last_empty_key_test = activity_count;
}

void Glance() {
    if (Wait(0).woken) State().idle_credit = 0;
}

int TakeQuietPasses(int most) {
    MachineState& state = State();
    if (most <= 0 || safe_point_work_noted || signal_noted != 0 ||
        activity_count != state.activity_at_last_empty_key_test) {
        return 0;
    }
    const int taken = std::min(most, state.idle_credit);
    state.idle_credit -= taken;
    return taken;
}

void AddIdleHook(IdleHook hook) { State().idle_hooks.push_back(hook); }
void AddHostWaiter(HostWaiter* waiter) {
    auto& waiters = State().waiters;
    if (waiter != nullptr && std::find(waiters.begin(), waiters.end(), waiter) == waiters.end()) {
        waiters.push_back(waiter);
    }
}
void RemoveHostWaiter(HostWaiter* waiter) { RemoveAll(State().waiters, waiter); }

void AddSafePointHook(SafePointHook hook) {
    State().safe_point_hooks.push_back(hook);
    State().hooks_due = true;
    safe_point_work_noted = true;
}

}  // namespace machine
