// The emulated PC's core: the CPU interrupt flag, the interrupt vector table,
// software interrupts, the I/O port bus, and the safe points at which the
// emulated hardware runs.
//
// One thread: devices act only inside platform calls. SafePoint() moves bytes
// already read between host lines and devices, lets the 8259 decide, and runs
// a pending hardware interrupt's handler when the interrupt flag is set. Idle()
// is the CPU's hlt: each pass stands for about a millisecond spent in poll()
// on every host descriptor, so a waiting door costs almost no CPU and still
// wakes at once.
#pragma once

#include <cstdint>
#include <vector>

struct pollfd;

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

// A device on the bus. Devices register the port ranges they decode and the
// host descriptors they wait on.
class Device {
public:
    virtual ~Device() = default;
    // Decodes a port access; false when the port is not this device's.
    virtual bool ReadPort(std::uint16_t port, std::uint8_t& value) { (void)port; (void)value; return false; }
    virtual bool WritePort(std::uint16_t port, std::uint8_t value) { (void)port; (void)value; return false; }
    // Moves bytes between the host and the device; called at every safe point.
    virtual void Pump() {}
    // Host descriptors the idle point should wait on.
    virtual void CollectPollFds(std::vector<pollfd>& fds) { (void)fds; }
    // The level of the interrupt request line this device drives (-1: none).
    virtual int IrqLine() const { return -1; }
    virtual bool IrqAsserted() const { return false; }
};

void AttachDevice(Device* device);
void DetachDevice(Device* device);

// The 8259: evaluated at safe points; gives the highest-priority unmasked
// request line that is asserted and not in service, or -1.
// (Implemented by the interrupt controller model; the machine asks it.)
class InterruptController {
public:
    virtual ~InterruptController() = default;
    virtual int PendingIrq() = 0;
    virtual void Acknowledge(int irq) = 0;  // the CPU takes the interrupt
};
void SetInterruptController(InterruptController* controller);

// ---- Safe points and idling -------------------------------------------------------
void SafePoint();
// Releases the time slice: one pass of a wait loop costs about a millisecond
// of real time. The wait is taken in slices of up to kIdleWait_ms in poll() on
// the host descriptors (and the console's); a slice that waited T ms lets the
// next T-1 passes return at once after a safe point, so a waiting door wakes
// only a few dozen times a second. A ready descriptor ends the slice and
// cancels the credit, so no input waits. Every pass ends with a safe point.
constexpr int kIdleWait_ms = 25;
void Idle();
// A pause's wait: poll() on the same descriptors for at most timeout_ms (a
// ready descriptor ends it early), then a safe point. Never skips its wait.
void IdleFor(std::uint32_t timeout_ms);

// Extra descriptors the idle point waits on (the console's keyboard).
using PollContributor = void (*)(std::vector<pollfd>& fds);
void AddPollContributor(PollContributor contributor);
// Called at idle points before waiting (the renderer pushes screen changes).
using IdleHook = void (*)();
void AddIdleHook(IdleHook hook);
// Called at every safe point on the main line (never inside an interrupt
// handler): the power switch serves the signals it has noted there.
using SafePointHook = void (*)();
void AddSafePointHook(SafePointHook hook);

}  // namespace machine
