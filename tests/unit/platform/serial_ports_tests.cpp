// The serial ports as one piece: hang-up on every line, the modem lines a
// BBS leaves up, a planned port that cannot be wired, the ports around a
// child program; the line a port gets when the door opens it, and the watch
// on a local call's lines.
#include "platform/pc/serial_ports.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/pc/bios.h"
#include "platform/pc/fossil_driver.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"
#include "unit/platform/line_test_support.h"
#include "unit/platform/scripted_line.h"
#include "unit/support/halt_trap.h"
#include "unit/support/screen_cells.h"
#include "unit/support/settings_environment.h"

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
        testsupport::SetSetting("HATCH_COM3", c.wiring);
        serial_ports::WiringPlan plan;
        plan.ports[0] = host_line::ParseWiring("stdio");
        plan.ports[2] = host_line::ParseWiring(c.wiring);
        EXPECT_EQ(serial_ports::PowerOnPlanned(plan), (SettingProblem{"HATCH_COM3", c.wiring, c.reason})) << c.wiring;
        EXPECT_EQ(serial_ports::Line(1), nullptr) << c.wiring;
        EXPECT_EQ(serial_ports::Uart(1), nullptr) << c.wiring;
    }
    testsupport::ClearSetting("HATCH_COM3");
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

// ---- Lines wired when the door opens its port ----------------------------------------

// Socket pairs whose door ends a plan names as fd:N; the far ends tell which
// line a port got.
class LateWiringTest : public ::testing::Test {
protected:
    static constexpr int kSockets = 3;
    void SetUp() override {
        testsupport::TrapHalts();
        bios::SetAdapter(bios::Adapter::VgaColour);
        crt::TextMode(crt::CO80);
        for (int i = 0; i < kSockets; ++i) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairs_[i]), 0);
    }
    void TearDown() override {
        serial_ports::PowerOff();
        for (auto& pair : pairs_) {
            // A line that took its door's end has closed it at power-off.
            if (fcntl(pair[0], F_GETFD) >= 0) close(pair[0]);
            close(pair[1]);
        }
    }
    std::string Wiring(int socket) const { return "fd:" + std::to_string(pairs_[socket][0]); }
    // Which socket's far end hears a byte the port sends; -1: none.
    int SocketBehind(int com_number) {
        host_line::HostLine* line = serial_ports::Line(com_number);
        if (line == nullptr) return -1;
        line->PutByte('x');
        line->Flush();
        for (int i = 0; i < kSockets; ++i) {
            if (!line_test::ReadAvailable(pairs_[i][1], 20).empty()) return i;
        }
        return -1;
    }

    int pairs_[kSockets][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

struct LateWiringCase {
    const char* label;
    int numbered_com2;    // socket wired as HATCH_COM2, -1: none
    int any_port;         // socket of the line for whichever port, -1: none
    bool any_port_given;  // HATCH_COM, or the stdio default standing in
    int offered;          // socket the door offers (a drop file's handle), -1: none
    int opened_com;       // the port the door opens
    int com1;             // socket behind COM1 afterwards, -1: none
    int com2;
};

TEST_F(LateWiringTest, ThePortTheDoorOpensGetsTheFirstChoiceThere) {
    const LateWiringCase cases[] = {
        {"HATCH_COM before the door's own offer", -1, 0, true, 1, 1, 0, -1},
        {"the offer before the default", -1, 0, false, 1, 1, 1, -1},
        {"the default when nothing is offered", -1, 0, false, -1, 2, -1, 0},
        {"a numbered wiring keeps its port", 2, 0, true, 1, 2, -1, 2},
        {"nothing to wire: nothing", -1, -1, false, -1, 1, -1, -1},
    };
    for (const LateWiringCase& c : cases) {
        serial_ports::WiringPlan plan;
        if (c.numbered_com2 >= 0) plan.ports[1] = host_line::ParseWiring(Wiring(c.numbered_com2));
        if (c.any_port >= 0) plan.any_port = host_line::ParseWiring(Wiring(c.any_port));
        plan.any_port_given = c.any_port_given;
        serial_ports::PowerOnPlanned(plan);
        serial_ports::WireBeforeOpen(c.opened_com, {c.offered >= 0 ? pairs_[c.offered][0] : -1, "DOOR32.SYS line 2"});
        EXPECT_EQ(SocketBehind(1), c.com1) << c.label;
        EXPECT_EQ(SocketBehind(2), c.com2) << c.label;
        serial_ports::PowerOff();
        TearDown();
        SetUp();
    }
}

// A port the PC has no UART for goes to the first free one, and the FOSSIL
// answers for it under the door's number (port 0 is FOSSIL port FFFFh).
TEST_F(LateWiringTest, APortBeyondThePcsFourIsServedThroughTheFossil) {
    serial_ports::WiringPlan plan;
    plan.ports[0] = host_line::ParseWiring(Wiring(0));
    plan.any_port = host_line::ParseWiring(Wiring(1));
    plan.any_port_given = true;
    serial_ports::PowerOnPlanned(plan);
    serial_ports::WireBeforeOpen(0, {});
    EXPECT_EQ(SocketBehind(2), 1);
    for (const std::uint16_t fossil_port : {std::uint16_t{0xFFFF}, std::uint16_t{1}}) {
        machine::Registers r;
        r.set_ah(0x04);
        r.dx = fossil_port;
        machine::Intr(fossil_driver::kVector, r);
        EXPECT_EQ(r.ax, fossil_driver::kSignature) << fossil_port;
    }
}

// A local call watches every wired line; the first to go down ends the door.
TEST_F(LateWiringTest, ALocalCallEndsWhenAWiredLineHangsUp) {
    serial_ports::WiringPlan plan;
    plan.any_port = host_line::ParseWiring(Wiring(0));
    plan.any_port_given = true;
    serial_ports::PowerOnPlanned(plan);
    EXPECT_EQ(serial_ports::WatchLinesOfLocalCall(0), 1);
    close(pairs_[0][1]);
    pairs_[0][1] = -1;
    const int code = testsupport::HaltCodeOf([] {
        for (int pass = 0; pass < 2000; ++pass) machine::Idle();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testsupport::TrimmedRow(1), "COM1: the caller hung up");
}

TEST_F(LateWiringTest, ALocalCallOpensNoListenerAndNoDefault) {
    for (const char* waiting : {"listen:2323", "stdio"}) {
        serial_ports::WiringPlan plan;
        plan.any_port = host_line::ParseWiring(waiting);
        ASSERT_TRUE(plan.any_port->wiring.has_value()) << waiting;
        plan.any_port_given = std::string_view(waiting) != "stdio";
        serial_ports::PowerOnPlanned(plan);
        EXPECT_EQ(serial_ports::WatchLinesOfLocalCall(1), 0) << waiting;
        EXPECT_EQ(serial_ports::Line(1), nullptr) << waiting;
        serial_ports::PowerOff();
    }
}

}  // namespace
