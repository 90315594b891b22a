// Wiring of the serial ports at power-on and when the door opens a port,
// the watch on the lines of a local call, and their release at power-off.
#include "platform/pc/serial_ports.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"
#include "platform/host/settings.h"
#include "platform/host/socket_line.h"
#include "platform/host/stream_line.h"
#include "platform/pc/caller_wait.h"
#include "platform/pc/fossil_driver.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/program.h"
#include "platform/pc/renderer.h"

namespace serial_ports {
namespace {

constexpr std::uint8_t kIrqVectorBase = 0x08;
// The lines of a local call end the program as any other end the door has
// not decided: the BBS takes the node back.
constexpr int kHangUpExitCode = 0;
constexpr char kAnyPortVariable[] = "HATCH_COM";

struct Hardware {
    pic8259::Pic8259 controller;
    std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines;
    std::array<std::unique_ptr<uart8250::Uart8250>, kPortCount> uarts;
    std::array<std::optional<host_line::WiringKind>, kPortCount> kinds;
};

WiringPlan planned_wiring;
// The line for whichever port the door opens, until a port has it.
PortPlan waiting_wiring;
bool waiting_wiring_given = false;
std::unique_ptr<Hardware> hardware;
// The lines power-on has opened while it goes on to the next port: an end
// during that port's wait for its caller (a signal, the sysop calling it
// off) closes them, as power-off closes the lines of the hardware.
std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines_powering_on;
bool prepared = false;
bool end_on_hang_up = false;
bool hang_up_watch_joined = false;
// The ports nothing served when a child program started.
std::array<bool, kPortCount> unserved_during_child{};

// Stands in for the BIOS's handler of an interrupt nobody has claimed: it
// ends the interrupt so the controller is not left with it in service.
void UnclaimedInterrupt(machine::Registers&) { machine::PortOut(pic8259::kCommandPort, pic8259::kNonSpecificEoi); }

void ClaimUnhookedSerialVectors() {
    for (const PortAddress& address : kAddresses) {
        const auto vector = static_cast<std::uint8_t>(kIrqVectorBase + address.irq);
        if (machine::GetIntVec(vector) == nullptr) machine::SetIntVec(vector, UnclaimedInterrupt);
    }
}

void ReportOnConsole(int com_number, std::string_view text) {
    program::ConsoleLine("COM" + std::to_string(com_number) + ": " + std::string(text));
}

// What a port's line tells while it opens goes to the console under the
// port's name; its wait is a wait of the machine's, which the sysop may
// call off.
class PortOpeningEvents final : public host_line::OpeningEvents {
public:
    explicit PortOpeningEvents(int com_number) : com_number_(com_number) {}
    void Waiting(std::string_view notice) override {
        ReportOnConsole(com_number_, notice);
        renderer::Refresh(true);
    }
    bool AwaitInput(int fd) override { return caller_wait::AwaitInput(com_number_, fd); }

private:
    int com_number_ = 0;
};

// The console may not draw on a caller's line, nor may the sysop's messages
// on standard error reach one.
void KeepSysopOutputOffTheLine(const PortPlan& plan) {
    if (!plan || !plan->wiring) return;
    const host_line::Wiring& wiring = *plan->wiring;
    switch (wiring.kind) {
        case host_line::WiringKind::Stdio:
            renderer::ExcludeStdio();
            host_stderr::CallerOnStandardStreams();
            host_stderr::AddCallerDescriptor(STDIN_FILENO);
            host_stderr::AddCallerDescriptor(STDOUT_FILENO);
            break;
        case host_line::WiringKind::Fd: host_stderr::AddCallerDescriptor(wiring.fd); break;
        case host_line::WiringKind::Tty: host_stderr::AddCallerDevice(wiring.target); break;
        case host_line::WiringKind::Tcp:
        case host_line::WiringKind::Listen: break;  // a socket of its own, made here
    }
}

// A port is served while a child program runs when a FOSSIL holds it, or
// when its received bytes raise an interrupt the 8259 lets through (the
// door's own driver has it open): on a PC their handlers go on buffering.
bool ServedDuringChild(int index) {
    if (fossil_driver::PortActive(index)) return true;
    const int irq = kAddresses[static_cast<std::size_t>(index)].irq;
    return hardware->uarts[index]->ReceiveInterruptArmed() && (hardware->controller.Mask() & (1u << irq)) == 0;
}

// What the door wrote reaches the caller before the machine stops for the
// child program (the sysop's shell: the caller is told to stand by).
void BeforeChildProgram() {
    if (!hardware) return;
    for (int i = 0; i < kPortCount; ++i) {
        unserved_during_child[i] = false;
        if (!hardware->lines[i]) continue;
        hardware->lines[i]->FlushWithin(host_line::kFinalFlushLimit_ms);
        unserved_during_child[i] = !ServedDuringChild(i);
    }
}

// On a port nothing served, what the caller sent meanwhile overran the UART
// and is gone: a released port receives nothing.
void AfterChildProgram() {
    if (!hardware) return;
    for (int i = 0; i < kPortCount; ++i) {
        if (unserved_during_child[i] && hardware->lines[i]) hardware->uarts[i]->LoseUnservedInput();
        unserved_during_child[i] = false;
    }
}

// The value the sysop gave, for the reason a port cannot be wired.
std::string WiringText(const std::string& variable) {
    const char* text = settings::Value(variable);
    return text != nullptr ? text : "stdio";
}

std::string NumberedVariable(int com_number) { return "HATCH_COM" + std::to_string(com_number); }

// The BBS hands the port over with its modem lines up (DTR, RTS, and OUT2
// for its own interrupt driver), as a real PC has them when the door starts.
void RaiseModemLines(uart8250::Uart8250& uart) {
    uart.WriteRegister(uart8250::MCR, uart8250::MCR_DTR | uart8250::MCR_RTS | uart8250::MCR_OUT2);
}

// A port that neither has a line nor a HATCH_COMn of its own.
bool Free(int index) { return !planned_wiring.ports[index] && !hardware->lines[index]; }

int FirstFreePort() {
    for (int i = 0; i < kPortCount; ++i) {
        if (Free(i)) return i;
    }
    return -1;
}

// Puts the line behind a port the door has not opened yet, as if it had
// been there at power-on: looked at once first, so a line already at its end
// (a standard input that is /dev/null) shows no carrier before the door writes.
void Attach(int index, std::unique_ptr<host_line::HostLine> line, host_line::WiringKind kind) {
    line->LookNow();
    hardware->lines[index] = std::move(line);
    hardware->kinds[index] = kind;
    uart8250::Uart8250& uart = *hardware->uarts[index];
    uart.AttachLine(hardware->lines[index].get());
    RaiseModemLines(uart);
    fossil_driver::AddPort(index, &uart);
}

// A descriptor handed over as the caller's socket that is none would take
// the door's screens (a file inherited under that number) or hold the node
// (a pipe nobody writes to): the machine stops before it touches it.
void RefuseAnyButAConnectedSocket(const HandedOverSocket& handed_over) {
    const std::string reason = host_line::NotAConnectedSocket(handed_over.fd);
    if (reason.empty()) return;
    pc::RefuseToStartWith(SettingProblem{handed_over.named_by, std::to_string(handed_over.fd), reason});
}

// Opens the waiting line, or the handed-over socket, for the port at index.
// The sysop's HATCH_COM that cannot be wired stops the machine, and so does
// a handed-over descriptor that is no connected socket.
bool WireFromChoices(int index, const HandedOverSocket& handed_over) {
    const bool handed_over_first = !waiting_wiring_given && handed_over.fd >= 0;
    const bool sysop_gave_it = !handed_over_first && waiting_wiring_given;
    PortPlan choice;
    if (handed_over_first) {
        RefuseAnyButAConnectedSocket(handed_over);
        // The board has negotiated telnet with its caller before.
        choice = host_line::ParseWiring("fd:" + std::to_string(handed_over.fd) + ",telnet");
    } else {
        choice = waiting_wiring;
        waiting_wiring.reset();
    }
    if (!choice) return false;
    std::string problem = choice->wiring ? std::string() : choice->failure.reason;
    std::unique_ptr<host_line::HostLine> line;
    if (choice->wiring) {
        KeepSysopOutputOffTheLine(choice);
        PortOpeningEvents events(index + 1);
        line = host_line::OpenLine(*choice->wiring, events, problem);
    }
    if (line) {
        Attach(index, std::move(line), choice->wiring->kind);
        return true;
    }
    if (sysop_gave_it) pc::RefuseToStartWith(SettingProblem{kAnyPortVariable, WiringText(kAnyPortVariable), problem});
    ReportOnConsole(index + 1, problem);
    return false;
}

void CloseLinesPoweringOn() {
    for (auto& line : lines_powering_on) {
        if (line) line->Close();
        line.reset();
    }
}

// "COM2 (HATCH_COM2="listen:2323")", or "COM2" for a line no variable of
// its own wired.
std::string WiredLineText(int index) {
    std::string text = "COM" + std::to_string(index + 1);
    if (!planned_wiring.ports[index]) return text;
    const std::string variable = NumberedVariable(index + 1);
    return text + " (" + variable + "=" + door_log::Quoted(WiringText(variable)) + ")";
}

// The door opens a port nothing is wired to while other ports have lines:
// their callers are not on the port the door talks on. The sysop is told
// before the FOSSIL's or the driver's own trouble shows.
void ReportNothingWired(int com_number) {
    std::string wired;
    for (int i = 0; i < kPortCount; ++i) {
        if (!hardware->lines[i]) continue;
        wired += (wired.empty() ? "" : ", ") + WiredLineText(i);
    }
    if (wired.empty()) return;
    const bool on_the_pc = com_number >= 1 && com_number <= kPortCount;
    const std::string text = "nothing is wired here, only " + wired + "; set " + kAnyPortVariable +
                             (on_the_pc ? " or " + NumberedVariable(com_number) : std::string()) +
                             " to wire the port the door opens";
    ReportOnConsole(com_number, text);
    door_log::Write("COM" + std::to_string(com_number) + ": " + text);
}

int FirstWiredPort() {
    if (!hardware) return 0;
    for (int i = 0; i < kPortCount; ++i) {
        if (hardware->lines[i]) return i + 1;
    }
    return 0;
}

// At every safe point of a local call: a line that went down ends the door.
void EndOnLostLine() {
    if (!end_on_hang_up || !hardware) return;
    for (int i = 0; i < kPortCount; ++i) {
        const host_line::HostLine* line = hardware->lines[i].get();
        if (line == nullptr || line->Up()) continue;
        end_on_hang_up = false;
        const std::string port = "COM" + std::to_string(i + 1);
        program::ConsoleLine(port + ": the caller hung up");
        door_log::SetEndReason("hang-up on " + port);
        program::Halt(kHangUpExitCode);
    }
}

}  // namespace

WiringPlan PlanWiring(const std::array<const char*, kPortCount>& numbered, const char* any_port,
                      bool stdin_is_terminal) {
    WiringPlan plan;
    bool any = false;
    for (int i = 0; i < kPortCount; ++i) {
        if (numbered[i] != nullptr && numbered[i][0] != '\0') {
            plan.ports[i] = host_line::ParseWiring(numbered[i]);
            any = true;
        }
    }
    if (any_port != nullptr && any_port[0] != '\0') {
        plan.any_port = host_line::ParseWiring(any_port);
        plan.any_port_given = true;
    } else if (!any && !stdin_is_terminal) {
        plan.any_port = host_line::ParseWiring("stdio");
    }
    return plan;
}

namespace {

// As the program loads: the power switch reads the wiring through here.
const bool g_joined_power_switch = [] {
    pc::SetWiringHook(Prepare);
    return true;
}();

}  // namespace

void Prepare() {
    if (prepared) return;
    prepared = true;
    std::array<const char*, kPortCount> numbered{};
    for (int i = 0; i < kPortCount; ++i) numbered[i] = settings::Value(NumberedVariable(i + 1));
    planned_wiring = PlanWiring(numbered, settings::Value(kAnyPortVariable), isatty(STDIN_FILENO) != 0);
    for (const PortPlan& plan : planned_wiring.ports) KeepSysopOutputOffTheLine(plan);
    KeepSysopOutputOffTheLine(planned_wiring.any_port);
    pc::AddPowerOnHook(PowerOn);
    pc::AddPowerOffHook(PowerOff);
    pc::AddHangUpHook(HangUp);
    pc::AddCrashHook(host_line::RestoreRawTerminalsAfterCrash);
}

void PowerOn() { pc::RefuseToStartWith(PowerOnPlanned(planned_wiring)); }

SettingCheck PowerOnPlanned(const WiringPlan& plan_given) {
    const WiringPlan planned = plan_given;  // may be the one kept here, which power-on resets
    if (planned.any_port_given && !planned.any_port->wiring) {
        return SettingProblem{kAnyPortVariable, WiringText(kAnyPortVariable), planned.any_port->failure.reason};
    }
    auto& lines = lines_powering_on;
    for (int i = 0; i < kPortCount; ++i) {
        const PortPlan& plan = planned.ports[i];
        if (!plan) continue;
        std::string problem = plan->wiring ? std::string() : plan->failure.reason;
        if (plan->wiring) {
            PortOpeningEvents events(i + 1);
            lines[i] = host_line::OpenLine(*plan->wiring, events, problem);
        }
        if (lines[i]) continue;
        // A port the sysop wired and the machine cannot: nothing runs, and
        // the lines opened so far are given back as they were found.
        CloseLinesPoweringOn();
        return SettingProblem{NumberedVariable(i + 1), WiringText(NumberedVariable(i + 1)), problem};
    }
    PowerOnWith(std::move(lines));
    for (int i = 0; i < kPortCount; ++i) {
        if (planned.ports[i]) hardware->kinds[i] = planned.ports[i]->wiring->kind;
    }
    planned_wiring = planned;
    waiting_wiring = planned.any_port;
    waiting_wiring_given = planned.any_port_given;
    return std::nullopt;
}

void PowerOnWith(std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines) {
    static bool child_hooks_joined = false;
    if (!child_hooks_joined) program::AddChildProgramHooks(BeforeChildProgram, AfterChildProgram);
    child_hooks_joined = true;
    PowerOff();
    planned_wiring = WiringPlan{};
    waiting_wiring.reset();
    waiting_wiring_given = false;
    hardware = std::make_unique<Hardware>();
    hardware->lines = std::move(lines);
    machine::AttachDevice(&hardware->controller);
    machine::SetInterruptController(&hardware->controller);
    std::array<uart8250::Uart8250*, kPortCount> wired{};
    for (int i = 0; i < kPortCount; ++i) {
        // Every PC here has all four UARTs; an unwired one has no line
        // behind it, as a port with no modem plugged in.
        hardware->uarts[i] = std::make_unique<uart8250::Uart8250>(kAddresses[i].io_base, kAddresses[i].irq,
                                                                  hardware->lines[i].get());
        machine::AttachDevice(hardware->uarts[i].get());
        hardware->controller.ConnectSource(hardware->uarts[i].get());
        if (hardware->lines[i]) {
            RaiseModemLines(*hardware->uarts[i]);
            wired[i] = hardware->uarts[i].get();
        }
    }
    ClaimUnhookedSerialVectors();
    fossil_driver::Install(wired);
}

void PowerOff() {
    end_on_hang_up = false;
    CloseLinesPoweringOn();
    if (!hardware) return;
    fossil_driver::Remove();
    // Releasing a port never closed its line; this is the one place that does.
    for (auto& line : hardware->lines) {
        if (line) line->Close();
    }
    for (auto& uart : hardware->uarts) machine::DetachDevice(uart.get());
    machine::DetachDevice(&hardware->controller);
    machine::SetInterruptController(nullptr);
    hardware.reset();
}

bool HangUp() {
    if (!hardware) return false;
    bool any_line = false;
    for (auto& line : hardware->lines) {
        if (!line) continue;
        line->DropCarrier();
        any_line = true;
    }
    return any_line;
}

void WireBeforeOpen(int com_number, const HandedOverSocket& handed_over) {
    if (!hardware) return;
    const bool on_the_pc = com_number >= 1 && com_number <= kPortCount;
    const int index = on_the_pc ? com_number - 1 : FirstFreePort();
    if (on_the_pc && !Free(index)) return;
    if (index >= 0 && WireFromChoices(index, handed_over)) {
        // The door counts from 1, the FOSSIL from 0, in 16 bits.
        if (!on_the_pc) fossil_driver::MapPort(static_cast<std::uint16_t>(com_number - 1), index);
        return;
    }
    ReportNothingWired(com_number);
}

std::optional<host_line::WiringKind> WiringKindOf(int com_number) {
    if (!hardware || com_number < 1 || com_number > kPortCount) return std::nullopt;
    return hardware->kinds[com_number - 1];
}

int WatchLinesOfLocalCall(int com_number) {
    if (!hardware) return 0;
    const bool waits_for_a_caller = waiting_wiring && waiting_wiring->wiring &&
                                    waiting_wiring->wiring->kind == host_line::WiringKind::Listen;
    if (waiting_wiring && waiting_wiring_given && !waits_for_a_caller) {
        const bool on_the_pc = com_number >= 1 && com_number <= kPortCount && Free(com_number - 1);
        const int index = on_the_pc ? com_number - 1 : FirstFreePort();
        if (index >= 0) WireFromChoices(index, {});
    }
    end_on_hang_up = true;
    if (!hang_up_watch_joined) {
        hang_up_watch_joined = true;
        machine::AddSafePointHook(EndOnLostLine);
    }
    return FirstWiredPort();
}

uart8250::Uart8250* Uart(int com_number) {
    if (!hardware || com_number < 1 || com_number > kPortCount) return nullptr;
    return hardware->uarts[com_number - 1].get();
}

host_line::HostLine* Line(int com_number) {
    if (!hardware || com_number < 1 || com_number > kPortCount) return nullptr;
    return hardware->lines[com_number - 1].get();
}

pic8259::Pic8259* Controller() { return hardware ? &hardware->controller : nullptr; }

}  // namespace serial_ports
