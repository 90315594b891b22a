// Wiring of the serial ports at power-on and their release at power-off.
#include "platform/serial_ports.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/crt.h"
#include "platform/fossil_driver.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/renderer.h"

namespace serial_ports {
namespace {

constexpr std::uint8_t kIrqVectorBase = 0x08;

struct Hardware {
    pic8259::Pic8259 controller;
    std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines;
    std::array<std::unique_ptr<uart8250::Uart8250>, kPortCount> uarts;
};

std::array<std::string, kPortCount> planned_wiring;
std::unique_ptr<Hardware> hardware;
bool prepared = false;

// Stands in for the BIOS's handler of an interrupt nobody has claimed: it
// ends the interrupt so the controller is not left with it in service.
void UnclaimedInterrupt(machine::Registers&) { machine::PortOut(pic8259::kCommandPort, pic8259::kNonSpecificEoi); }

void ClaimUnhookedSerialVectors() {
    for (const PortAddress& address : kAddresses) {
        const auto vector = static_cast<std::uint8_t>(kIrqVectorBase + address.irq);
        if (machine::GetIntVec(vector) == nullptr) machine::SetIntVec(vector, UnclaimedInterrupt);
    }
}

}  // namespace

std::array<std::string, kPortCount> PlanWiring(const std::array<const char*, kPortCount>& environment,
                                               bool stdin_is_terminal) {
    std::array<std::string, kPortCount> wiring;
    bool any = false;
    for (int i = 0; i < kPortCount; ++i) {
        if (environment[i] != nullptr && environment[i][0] != '\0') {
            wiring[i] = environment[i];
            any = true;
        }
    }
    if (!any && !stdin_is_terminal) wiring[0] = "stdio";
    return wiring;
}

void Prepare() {
    if (prepared) return;
    prepared = true;
    std::array<const char*, kPortCount> environment{};
    for (int i = 0; i < kPortCount; ++i) environment[i] = std::getenv(("HATCH_COM" + std::to_string(i + 1)).c_str());
    planned_wiring = PlanWiring(environment, isatty(STDIN_FILENO) != 0);
    for (const std::string& wiring : planned_wiring) {
        if (wiring == "stdio") renderer::ExcludeStdio();
    }
    pc::AddPowerOnHook(PowerOn);
    pc::AddPowerOffHook(PowerOff);
    pc::AddHangUpHook(HangUp);
    pc::AddCrashHook(host_line::RestoreRawTerminalsAfterCrash);
}

void PowerOn() {
    std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines;
    for (int i = 0; i < kPortCount; ++i) {
        if (planned_wiring[i].empty()) continue;
        std::string problem;
        lines[i] = host_line::OpenLine(planned_wiring[i], i + 1, problem);
        if (!lines[i]) crt::WriteLn("COM" + std::to_string(i + 1) + ": " + problem);
    }
    PowerOnWith(std::move(lines));
}

void PowerOnWith(std::array<std::unique_ptr<host_line::HostLine>, kPortCount> lines) {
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
