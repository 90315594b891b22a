// Tty lines on a pseudo-terminal: carrier while the other side is open, raw
// bytes both ways, the UART's speed taken over only when the wiring says so,
// HUPCL cleared.
#include "platform/host/tty_line.h"

#include <termios.h>

#include <gtest/gtest.h>

#include "platform/pc/serial_ports.h"
#include "support/terminal_speed.h"
#include "unit/platform/line_test_support.h"

namespace {

using namespace line_test;

TEST(TtyLine, PseudoTerminalHasCarrierWhileItsOtherSideIsOpen) {
    const int master = OpenPseudoTerminal();
    ASSERT_GE(master, 0);
    std::string problem;
    auto line = OpenWired(ptsname(master), problem);
    ASSERT_NE(line, nullptr) << problem;
    EXPECT_TRUE(line->Carrier());
    WriteAll(master, "hi\r");
    poll(nullptr, 0, 20);
    ServiceNow(*line);
    EXPECT_EQ(TakeAll(*line), "hi\r");  // raw: CR stays CR
    line->PutByte('\n');
    line->Flush();
    EXPECT_EQ(ReadAvailable(master), (Bytes{'\n'}));  // no output processing
    close(master);
    ServiceNow(*line);
    EXPECT_FALSE(line->Carrier());
    line->Close();
}

// The line keeps the speed it was wired with (57600 here) unless the wiring
// gives it to the door; the UART programs 9600 either way.
TEST(TtyLine, TakesItsSpeedFromTheUartOnlyWhenWiredSoAndClearsHupcl) {
    const struct {
        const char* options;
        speed_t speed;
    } cases[] = {{"", B57600}, {",setspeed", B9600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const int master = OpenPseudoTerminal();
        ASSERT_GE(master, 0);
        const std::string path = ptsname(master);
        const int probe = test_support::OpenAtSpeed(path.c_str(), B57600);
        ASSERT_GE(probe, 0);
        std::string problem;
        std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
        lines[0] = OpenWired(path + c.options, problem);
        ASSERT_NE(lines[0], nullptr) << problem;
        serial_ports::PowerOnWith(std::move(lines));
        uart8250::Uart8250& uart = *serial_ports::Uart(1);
        uart.WriteRegister(uart8250::LCR, uart8250::LCR_DLAB);
        uart.WriteRegister(uart8250::DLL, 12);  // 9600
        uart.WriteRegister(uart8250::DLM, 0);
        uart.WriteRegister(uart8250::LCR, 0x1A);  // 7 data bits, even parity, 1 stop bit
        termios settings{};
        ASSERT_EQ(tcgetattr(probe, &settings), 0);
        EXPECT_EQ(cfgetospeed(&settings), c.speed);
        // The format reaches the device too, but a pseudo-terminal always
        // reports 8 data bits without parity, so only a serial device shows it.
        EXPECT_FALSE(settings.c_cflag & HUPCL);
        EXPECT_FALSE(settings.c_lflag & ICANON);
        close(probe);
        serial_ports::PowerOff();
        close(master);
    }
}

TEST(TtyLine, RefusesWhatIsNoTerminal) {
    std::string problem;
    EXPECT_EQ(host_line::OpenTty("/dev/null", host_line::TtySpeed::AsWired, problem), nullptr);
    EXPECT_EQ(problem, "/dev/null is not a terminal device");
    EXPECT_EQ(host_line::OpenTty("/nonexistent/tty", host_line::TtySpeed::AsWired, problem), nullptr);
    EXPECT_EQ(problem, "cannot open /nonexistent/tty: No such file or directory");
}

}  // namespace
