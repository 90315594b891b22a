// The serial ports as one piece: hang-up on every line, the modem lines a
// BBS leaves up, a planned port that cannot be wired, and the ports around a
// child program.
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "unit/platform/scripted_line.h"

namespace {

TEST(SerialPorts, HangUpDropsCarrierOnEveryLine) {
    std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
    lines[0] = std::make_unique<ScriptedLine>();
    lines[2] = std::make_unique<ScriptedLine>();
    serial_ports::PowerOnWith(std::move(lines));
    ASSERT_TRUE(serial_ports::Line(1)->Carrier());
    serial_ports::HangUp();
    EXPECT_FALSE(serial_ports::Line(1)->Carrier());
    EXPECT_FALSE(serial_ports::Line(3)->Carrier());
    EXPECT_EQ(serial_ports::Uart(1)->ReadRegister(uart8250::MSR) & uart8250::MSR_DCD, 0);
    serial_ports::PowerOff();
}

TEST(SerialPorts, WiredPortsStartWithTheModemLinesTheBbsLeftUp) {
    std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
    lines[1] = std::make_unique<ScriptedLine>();
    serial_ports::PowerOnWith(std::move(lines));
    EXPECT_EQ(serial_ports::Uart(2)->ReadRegister(uart8250::MCR), 0x0B);
    EXPECT_EQ(serial_ports::Uart(1)->ReadRegister(uart8250::MCR), 0x00);
    EXPECT_EQ(serial_ports::Controller()->Mask() & 0x18, 0x18);
    serial_ports::PowerOff();
    EXPECT_EQ(serial_ports::Uart(2), nullptr);
}

// A wiring that does not parse and a line that does not open both stop the
// machine: the first such port names its variable, its value and the reason,
// and nothing is left wired.
struct UnwirableCase {
    const char* wiring;
    const char* reason;
};

TEST(SerialPorts, APortThatCannotBeWiredStopsTheMachineWithTheReason) {
    const UnwirableCase cases[] = {
        {"lisen:2340", "unknown kind \"lisen\" (stdio, fd:, tcp:, listen: or a device path)"},
        {"fd:9999", "no open descriptor 9999: Bad file descriptor"},
        {"/nonexistent/ttyS7", "cannot open /nonexistent/ttyS7: No such file or directory"},
    };
    for (const UnwirableCase& c : cases) {
        setenv("HATCH_COM3", c.wiring, 1);
        std::array<serial_ports::PortPlan, 4> plan;
        plan[0] = host_line::ParseWiring("stdio");
        plan[2] = host_line::ParseWiring(c.wiring);
        EXPECT_EQ(serial_ports::PowerOnPlanned(plan), (SettingProblem{"HATCH_COM3", c.wiring, c.reason})) << c.wiring;
        EXPECT_EQ(serial_ports::Line(1), nullptr) << c.wiring;
        EXPECT_EQ(serial_ports::Uart(1), nullptr) << c.wiring;
    }
    unsetenv("HATCH_COM3");
}

// While a child program runs the machine does not: every line's pending
// output goes out before it starts, and a port nothing serves meanwhile
// loses what the caller sent (the byte in RBR and all behind it).
struct ChildProgramCase {
    const char* name;
    std::function<void()> arrange;
    bool input_kept;
};

TEST(SerialPorts, AChildProgramLosesWhatAPortNobodyServesReceived) {
    const ChildProgramCase cases[] = {
        {"nothing holds the port", [] {}, false},
        {"a FOSSIL holds it",
         [] {
             machine::Registers registers;
             registers.set_ah(0x04);
             registers.dx = 0;
             machine::Intr(0x14, registers);
         },
         true},
        {"the door's driver has it open",
         [] {
             serial_ports::Uart(1)->WriteRegister(uart8250::IER, uart8250::IER_ERBFI);
             machine::PortOut(0x21, static_cast<std::uint8_t>(serial_ports::Controller()->Mask() & ~0x10));
         },
         true},
        {"its interrupt is masked at the 8259",
         [] { serial_ports::Uart(1)->WriteRegister(uart8250::IER, uart8250::IER_ERBFI); }, false},
    };
    for (const ChildProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
        auto scripted = std::make_unique<ScriptedLine>();
        ScriptedLine& line = *scripted;
        lines[0] = std::move(scripted);
        serial_ports::PowerOnWith(std::move(lines));
        c.arrange();
        line.Send({'a', 'b'});
        DeliverFromHost(line);
        line.PutByte('z');
        ASSERT_EQ(line.PendingOutputBytes(), 1u);
        ASSERT_EQ(dos::Exec("true", ""), 0);
        EXPECT_EQ(line.PendingOutputBytes(), 0u);
        uart8250::Uart8250& uart = *serial_ports::Uart(1);
        DeliverFromHost(line);
        EXPECT_EQ((uart.ReadRegister(uart8250::LSR) & uart8250::LSR_DR) != 0, c.input_kept);
        if (c.input_kept) {
            EXPECT_EQ(uart.ReadRegister(uart8250::RBR), 'a');
            EXPECT_EQ(uart.ReadRegister(uart8250::RBR), 'b');
        }
        serial_ports::PowerOff();
    }
}

}  // namespace
