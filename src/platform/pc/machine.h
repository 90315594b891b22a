// The emulated PC's core: the CPU interrupt flag, the interrupt vector table,
// software interrupts, the I/O port bus, and the safe points at which the
// emulated hardware runs.
//
// One thread: devices act only inside platform calls. SafePoint() moves bytes
// already read between host lines and devices, lets the 8259 decide, and runs
// a pending hardware interrupt's handler when the interrupt flag is set.
// Idle() is the CPU's hlt: the machine sleeps in one ppoll() on every host
// descriptor until the next thing that must happen (input, room for output,
// a part's own deadline, or at most about a second), and the passes of the
// wait loop that the sleep stands for, one a millisecond, then run without a
// system call. So a waiting door wakes about once a second and still answers
// a byte at once.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/idle_wait.h"

namespace machine {

// 8086 registers as software interrupts and far calls see them.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint16_t si = 0, di = 0, ds = 0, es = 0;
    std::uint16_t flags = 0;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx & 0xFF); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
    void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
    void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
};

// Segment:offset, as the CPU addresses memory: the runtime's far pointers,
// the target of a far call.
struct FarPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// An interrupt service routine. Hardware interrupts pass scratch registers.
using InterruptHandler = void (*)(Registers& registers);

// ---- Interrupt vector table ---------------------------------------------------
InterruptHandler GetIntVec(std::uint8_t vector);
void SetIntVec(std::uint8_t vector, InterruptHandler handler);
// Executes "int n": calls the handler in the vector table (nothing when empty).
void Intr(std::uint8_t vector, Registers& registers);

// ---- CPU interrupt flag ---------------------------------------------------------
void DisableInterrupts();  // cli
void EnableInterrupts();   // sti; a pending hardware interrupt runs here
bool InterruptsEnabled();

// ---- I/O port bus ---------------------------------------------------------------
std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// ---- Waiting on the host ------------------------------------------------------------
// The wait itself, its plan and the parts that join it are the host's
// (host/idle_wait); the machine runs it at its idle points.
using WaitPlan = idle_wait::WaitPlan;
using HostWaiter = idle_wait::HostWaiter;
void AddHostWaiter(HostWaiter* waiter);
void RemoveHostWaiter(HostWaiter* waiter);

// A device on the bus. Devices register the port ranges they decode; a
// device with a host side takes part in the machine's waits.
class Device : public HostWaiter {
public:
    ~Device() override = default;
    // Decodes a port access; false when the port is not this device's.
    virtual bool ReadPort(std::uint16_t port, std::uint8_t& value) { (void)port; (void)value; return false; }
    virtual bool WritePort(std::uint16_t port, std::uint8_t value) { (void)port; (void)value; return false; }
    // Moves what the host side already holds into the device; called at the
    // safe points after NoteHostChange.
    virtual void Pump() {}
    // The level of the interrupt request line this device drives (-1: none).
    virtual int IrqLine() const { return -1; }
    virtual bool IrqAsserted() const { return false; }
};

void AttachDevice(Device* device);
void DetachDevice(Device* device);

// The 8259: evaluated at safe points; gives the highest-priority unmasked
// request line that is asserted and not in service, or -1.
// (Implemented by the interrupt controller model; the machine asks it.) The
// machine asks only after InterruptLinesMayHaveChanged: a device calls it
// when its request line moves, the controller when it is programmed (mask,
// end of interrupt), so a safe point with nothing new costs a flag test.
class InterruptController {
public:
    virtual ~InterruptController() = default;
    virtual int PendingIrq() = 0;
    virtual void Acknowledge(int irq) = 0;  // the CPU takes the interrupt
};
void SetInterruptController(InterruptController* controller);
void InterruptLinesMayHaveChanged();

// ---- Safe points and idling -------------------------------------------------------
// Whether a safe point may have work besides a noted signal (kept with the
// idle wait, where the host's parts note their changes).
using idle_wait::safe_point_work_noted;
// A signal handler's note that the safe-point hooks have work: a store only,
// safe in a handler.
inline volatile std::sig_atomic_t signal_noted = 0;
inline void NoteSignal() { signal_noted = 1; }
void ServeSafePoint();
inline void SafePoint() {
    if (safe_point_work_noted || signal_noted != 0) ServeSafePoint();
}
// The CPU's hlt, one pass of a wait loop: about a millisecond of real time.
// With no credit the machine sleeps until something happens or at most
// kLongestIdle_ms; a sleep of T ms that nothing ended lets the next T-1
// passes return at once after a safe point. A ready descriptor ends the
// sleep and cancels the credit, so no input waits. Every pass ends with a
// safe point.
constexpr int kLongestIdle_ms = 1000;
void Idle();
// A pause's wait: sleeps until deadline_ns (monotonic) unless a descriptor
// becomes ready first, then a safe point. Never skips its wait.
void WaitUntil(std::int64_t deadline_ns);
// The key test found no key. A program that tests again and again with
// nothing happening in between is idle: every test after the first idles.
// The first test after anything happened (input, output, a key, a pause)
// only glances at the host without sleeping, so a program that asks once
// gets its answer at once.
void KeyTestFoundNothing();
// A wait loop that has looked at its caller's line and found nothing says
// so: what happened before (an echo, a status line drawn) is seen, and its
// next empty key test sleeps at once. A glance first would find only what
// the sleep finds at once too, since the sleep writes what is pending and
// ends when anything is ready. Work a safe point still has to do (input
// not yet in the UART) or a signal keeps the glance.
void KeyWaitSawEverything();
// A wait loop whose pass ends in KeyWaitSawEverything says so before its key
// test: that test then skips the glance it would make after activity (the
// next pass's sleep finds what it would find), unless a safe point has work
// or a signal is noted. A test that would idle idles as before.
void SpareNextGlance();
// A wait that ends at once and runs no safe point: output goes out, what the
// host has comes in, a line at its end goes down. For long work in code an
// exit must not cross (the preview library's frames): it glances now and
// then and, when an end may be due (EndMayBeDue), stops and returns to a
// safe point, where the end is acted on.
void Glance();
// The host's count of lines gone down for good (idle_wait::NoteLineDown),
// so such work can tell one came without a safe point.
using idle_wait::lines_down_count;
// A signal waits for its safe point, or a line went down since the count
// given was read.
inline bool EndMayBeDue(std::uint64_t lines_down_before) {
    return signal_noted != 0 || lines_down_count != lines_down_before;
}
// The passes a wait loop may count at once instead of running them: each
// would be a key test that idles on the last sleep's credit and a safe point
// with nothing to do, so it would find nothing again. None while anything
// happened since the last empty key test or a safe point has work. Takes up
// to `most` passes from the credit and gives how many it took.
int TakeQuietPasses(int most);
// Something happened that a program may react to, and a host side has
// something new for its device: noted with the idle wait (see there).
using idle_wait::activity_count;
using idle_wait::host_change_count;
using idle_wait::NoteActivity;
using idle_wait::NoteHostChange;

// Called before every wait (tests feed keys and take pictures here).
using IdleHook = void (*)();
void AddIdleHook(IdleHook hook);
// Called at the safe points on the main line (never inside an interrupt
// handler) that follow a signal or a host change: the power switch serves
// the signals it has noted, the serial ports end a local call whose line
// went down. A wait loop's safe points with nothing new skip them.
using SafePointHook = void (*)();
void AddSafePointHook(SafePointHook hook);

}  // namespace machine
