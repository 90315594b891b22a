// Wiring of the serial ports at power-on and their release at power-off.
#include "platform/serial_ports.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/fossil_driver.h"
#include "platform/host_stderr.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/renderer.h"
#include "platform/stream_line.h"

namespace serial_ports {
namespace {

constexpr std::uint8_t kIrqVectorBase = 0x08;

struct Hardware {
    pic8259::Pic8259 controller;
    std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines;
    std::array<std::unique_ptr<uart8250::Uart8250>, kPortCount> uarts;
};

std::array<PortPlan, kPortCount> planned_wiring;
std::unique_ptr<Hardware> hardware;
bool prepared = false;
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
    crt::WriteLn("COM" + std::to_string(com_number) + ": " + std::string(text));
}

// What a port's line tells while it opens goes to the console under the
// port's name; while it waits, the machine serves the host's signals.
class PortOpeningEvents final : public host_line::OpeningEvents {
public:
    explicit PortOpeningEvents(int com_number) : com_number_(com_number) {}
    void Waiting(std::string_view notice) override {
        ReportOnConsole(com_number_, notice);
        renderer::Refresh(true);
    }
    // SIGINT or SIGTERM ends the wait as it would end the door.
    void StillWaiting() override { machine::SafePoint(); }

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

}  // namespace

std::array<PortPlan, kPortCount> PlanWiring(const std::array<const char*, kPortCount>& environment,
                                            bool stdin_is_terminal) {
    std::array<PortPlan, kPortCount> plan;
    bool any = false;
    for (int i = 0; i < kPortCount; ++i) {
        if (environment[i] != nullptr && environment[i][0] != '\0') {
            plan[i] = host_line::ParseWiring(environment[i]);
            any = true;
        }
    }
    if (!any && !stdin_is_terminal) plan[0] = host_line::ParseWiring("stdio");
    return plan;
}

void Prepare() {
    if (prepared) return;
    prepared = true;
    std::array<const char*, kPortCount> environment{};
    for (int i = 0; i < kPortCount; ++i) environment[i] = std::getenv(("HATCH_COM" + std::to_string(i + 1)).c_str());
    planned_wiring = PlanWiring(environment, isatty(STDIN_FILENO) != 0);
    for (const PortPlan& plan : planned_wiring) KeepSysopOutputOffTheLine(plan);
    pc::AddPowerOnHook(PowerOn);
    pc::AddPowerOffHook(PowerOff);
    pc::AddHangUpHook(HangUp);
    pc::AddCrashHook(host_line::RestoreRawTerminalsAfterCrash);
}

void PowerOn() { pc::RefuseToStartWith(PowerOnPlanned(planned_wiring)); }

// The value the sysop gave, for the reason a port cannot be wired.
std::string WiringText(int com_number) {
    const char* text = std::getenv(("HATCH_COM" + std::to_string(com_number)).c_str());
    return text != nullptr ? text : "stdio";
}

SettingCheck PowerOnPlanned(const std::array<PortPlan, kPortCount>& planned) {
    std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines;
    for (int i = 0; i < kPortCount; ++i) {
        const PortPlan& plan = planned[i];
        if (!plan) continue;
        std::string problem = plan->wiring ? std::string() : plan->failure.reason;
        if (plan->wiring) {
            PortOpeningEvents events(i + 1);
            lines[i] = host_line::OpenLine(*plan->wiring, events, problem);
        }
        if (lines[i]) continue;
        // A port the sysop wired and the machine cannot: nothing runs, and
        // the lines opened so far are given back as they were found.
        for (auto& line : lines) {
            if (line) line->Close();
        }
        return SettingProblem{"HATCH_COM" + std::to_string(i + 1), WiringText(i + 1), problem};
    }
    PowerOnWith(std::move(lines));
    return std::nullopt;
}

void PowerOnWith(std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines) {
    static bool child_hooks_joined = false;
    if (!child_hooks_joined) dos::AddChildProgramHooks(BeforeChildProgram, AfterChildProgram);
    child_hooks_joined = true;
    PowerOff();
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
            // The BBS hands the port over with its modem lines up (DTR, RTS,
            // and OUT2 for its own interrupt driver), as a real PC has them
            // when the door starts.
            hardware->uarts[i]->WriteRegister(uart8250::MCR,
                                              uart8250::MCR_DTR | uart8250::MCR_RTS | uart8250::MCR_OUT2);
            wired[i] = hardware->uarts[i].get();
        }
    }
    ClaimUnhookedSerialVectors();
    fossil_driver::Install(wired);
}

void PowerOff() {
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
