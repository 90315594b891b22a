// The emulated PC's core: vector table, CPU interrupt flag, port bus, and the
// safe points where devices run and hardware interrupts are delivered. The
// idle point waits in poll() in slices and hands out the waited time as
// credit, so a door spinning in its key wait costs next to nothing.
#include "platform/machine.h"

#include <poll.h>

#include <algorithm>
#include <array>

#include "platform/host_clock.h"

namespace machine {
namespace {

// A safe point delivers at most this many interrupts, so a device that keeps
// its line asserted cannot hold the main line for ever.
constexpr int kMaxDeliveriesPerSafePoint = 16;
constexpr int kVectorBase = 8;  // IRQ 0-7 arrive on vectors 08h-0Fh

struct MachineState {
    std::array<InterruptHandler, 256> vectors{};
    bool interrupts_enabled = true;  // a DOS program starts with IF set
    bool in_safe_point = false;
    bool in_interrupt = false;
    std::vector<Device*> devices;
    InterruptController* controller = nullptr;
    std::vector<PollContributor> poll_contributors;
    std::vector<IdleHook> idle_hooks;
    std::vector<SafePointHook> safe_point_hooks;
    std::vector<pollfd> poll_fds;  // kept between waits: no allocation per pass
    int idle_credit = 0;
};

MachineState& State() {
    static MachineState state;
    return state;
}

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
    for (int delivered = 0; delivered < kMaxDeliveriesPerSafePoint; ++delivered) {
        if (!state.interrupts_enabled || state.controller == nullptr) return;
        const int irq = state.controller->PendingIrq();
        if (irq < 0 || irq > 7) return;
        state.controller->Acknowledge(irq);
        const InterruptHandler handler = state.vectors[static_cast<std::size_t>(irq + kVectorBase)];
        FlagScope running(state.in_interrupt);
        state.interrupts_enabled = false;
        Registers scratch;
        if (handler != nullptr) handler(scratch);
        state.interrupts_enabled = true;
    }
}

// Waits for at most timeout_ms; gives true when it timed out (nothing became
// ready) and the time it waited.
bool WaitOnDescriptors(int timeout_ms, std::int64_t& waited_ms) {
    MachineState& state = State();
    for (std::size_t i = 0; i < state.idle_hooks.size(); ++i) state.idle_hooks[i]();
    state.poll_fds.clear();
    for (std::size_t i = 0; i < state.devices.size(); ++i) state.devices[i]->CollectPollFds(state.poll_fds);
    for (std::size_t i = 0; i < state.poll_contributors.size(); ++i) state.poll_contributors[i](state.poll_fds);
    const std::int64_t start_ms = host_clock::Monotonic_ms();
    const int ready = poll(state.poll_fds.data(), state.poll_fds.size(), timeout_ms);
    waited_ms = host_clock::Monotonic_ms() - start_ms;
    return ready == 0;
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
    }
}

void DetachDevice(Device* device) { RemoveAll(State().devices, device); }

void SetInterruptController(InterruptController* controller) { State().controller = controller; }

// ---- Safe points and idling --------------------------------------------------------

// A handler's own port accesses are no safe points: the interrupt runs to
// completion with nothing delivered inside it, as with IF cleared.
void SafePoint() {
    MachineState& state = State();
    if (state.in_safe_point || state.in_interrupt) return;
    // Hooks run outside the guard: a hook that ends the program runs the exit
    // chain, whose port accesses must still move the devices.
    for (std::size_t i = 0; i < state.safe_point_hooks.size(); ++i) state.safe_point_hooks[i]();
    FlagScope guard(state.in_safe_point);
    PumpDevices(state);
    DeliverInterrupts(state);
}

void Idle() {
    MachineState& state = State();
    if (state.idle_credit > 0) {
        --state.idle_credit;
        SafePoint();
        return;
    }
    std::int64_t waited_ms = 0;
    const bool timed_out = WaitOnDescriptors(kIdleWait_ms, waited_ms);
    state.idle_credit = timed_out ? static_cast<int>(std::max<std::int64_t>(waited_ms - 1, 0)) : 0;
    SafePoint();
}

void IdleFor(std::uint32_t timeout_ms) {
    std::int64_t waited_ms = 0;
    if (!WaitOnDescriptors(static_cast<int>(std::min<std::uint32_t>(timeout_ms, 60000)), waited_ms)) {
        State().idle_credit = 0;
    }
    SafePoint();
}

void AddPollContributor(PollContributor contributor) { State().poll_contributors.push_back(contributor); }
void AddIdleHook(IdleHook hook) { State().idle_hooks.push_back(hook); }
void AddSafePointHook(SafePointHook hook) { State().safe_point_hooks.push_back(hook); }

}  // namespace machine
