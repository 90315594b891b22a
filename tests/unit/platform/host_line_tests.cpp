// Host lines: the wiring plan, an fd: line over a socketpair, a telnet line,
// a tty line on a pseudo-terminal, and the bound on output a caller does
// not take.
#include "platform/host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/serial_ports.h"
#include "unit/platform/scripted_line.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void ServiceNow(host_line::HostLine& line) {
    std::vector<pollfd> ignored;
    line.CollectPollFds(ignored);
    line.Pump();
}

std::string TakeAll(host_line::HostLine& line) {
    std::string text;
    std::uint8_t byte = 0;
    while (line.TakeByte(byte)) text += static_cast<char>(byte);
    return text;
}

// What the far end has received, waiting briefly for the first bytes.
Bytes ReadAvailable(int fd, int first_wait_ms = 500) {
    Bytes got;
    pollfd entry{fd, POLLIN, 0};
    int wait_ms = first_wait_ms;
    while (poll(&entry, 1, wait_ms) > 0) {
        std::uint8_t buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        got.insert(got.end(), buffer, buffer + count);
        wait_ms = 20;
    }
    return got;
}

void WriteAll(int fd, const std::string& text) { ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

struct PlanCase {
    const char* name;
    std::array<const char*, 4> environment;
    bool stdin_is_terminal;
    std::array<std::string, 4> wiring;
};

TEST(WiringPlan, Table) {
    const PlanCase cases[] = {
        {"nothing wired, piped stdin: COM1 is stdio", {nullptr, nullptr, nullptr, nullptr}, false, {"stdio", "", "", ""}},
        {"nothing wired, terminal stdin: nothing", {nullptr, nullptr, nullptr, nullptr}, true, {"", "", "", ""}},
        {"explicit wiring wins over the default", {nullptr, "fd:3", nullptr, nullptr}, false, {"", "fd:3", "", ""}},
        {"empty text is no wiring", {"", nullptr, nullptr, "tcp:h:1"}, true, {"", "", "", "tcp:h:1"}},
    };
    for (const PlanCase& c : cases) {
        EXPECT_EQ(serial_ports::PlanWiring(c.environment, c.stdin_is_terminal), c.wiring) << c.name;
    }
}

TEST(OpenLine, RefusesWhatItCannotOpen) {
    for (const char* wiring : {"fd:abc", "fd:9999", "bogus", "tcp:nohostport", "listen:notaport", "/nonexistent/tty"}) {
        std::string problem;
        EXPECT_EQ(host_line::OpenLine(wiring, 1, problem), nullptr) << wiring;
        EXPECT_FALSE(problem.empty()) << wiring;
    }
}

class SocketPairTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override {
        if (fds[1] >= 0) close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(SocketPairTest, FdLineCarriesBytesBothWaysUntilEndOfFile) {
    std::string problem;
    auto line = host_line::OpenLine("fd:" + std::to_string(fds[0]), 1, problem);
    ASSERT_NE(line, nullptr) << problem;
    EXPECT_TRUE(line->Carrier());

    WriteAll(fds[1], "hello\xFF");
    ServiceNow(*line);
    EXPECT_EQ(TakeAll(*line), "hello\xFF");

    for (char c : std::string("abc")) line->PutByte(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(ReadAvailable(fds[1], 30).empty()) << "output waits for the idle point";
    ServiceNow(*line);
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{'a', 'b', 'c'}));

    close(fds[1]);
    fds[1] = -1;
    ServiceNow(*line);
    EXPECT_FALSE(line->Carrier());
    std::vector<pollfd> watched;
    line->CollectPollFds(watched);
    EXPECT_TRUE(watched.empty()) << "a line that is down must not wake the idle wait";
    line->Close();
}

TEST_F(SocketPairTest, TelnetLineNegotiatesDecodesAndEscapes) {
    host_line::TelnetLine line(fds[0]);
    EXPECT_EQ(ReadAvailable(fds[1]), telnet::OpeningNegotiation());
    WriteAll(fds[1], std::string("\xFF\xFD\x01\xFF\xFD\x18" "ab\r\n", 10));
    ServiceNow(line);
    EXPECT_EQ(TakeAll(line), "ab\r");
    line.PutByte(0xFF);
    line.Flush();
    EXPECT_EQ(ReadAvailable(fds[1]), (Bytes{0xFF, 0xFC, 0x18, 0xFF, 0xFF}));  // WONT 24, then 255 escaped
    line.Close();
}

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

TEST(TtyLine, PseudoTerminalHasCarrierWhileItsOtherSideIsOpen) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string problem;
    auto line = host_line::OpenLine(ptsname(master), 1, problem);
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

TEST(TtyLine, TakesItsSpeedFromTheUartAndClearsHupcl) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);
    std::string problem;
    std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
    lines[0] = host_line::OpenLine(path, 1, problem);
    ASSERT_NE(lines[0], nullptr) << problem;
    serial_ports::PowerOnWith(std::move(lines));
    uart8250::Uart8250& uart = *serial_ports::Uart(1);
    uart.WriteRegister(uart8250::LCR, uart8250::LCR_DLAB);
    uart.WriteRegister(uart8250::DLL, 12);  // 9600 (a pseudo-terminal starts at 38400)
    uart.WriteRegister(uart8250::DLM, 0);
    uart.WriteRegister(uart8250::LCR, 0x1A);  // 7 data bits, even parity, 1 stop bit
    const int probe = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(probe, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), B9600);
    // The format reaches the device too, but a pseudo-terminal always
    // reports 8 data bits without parity, so only a serial device shows it.
    EXPECT_FALSE(settings.c_cflag & HUPCL);
    EXPECT_FALSE(settings.c_lflag & ICANON);
    close(probe);
    serial_ports::PowerOff();
    close(master);
}

TEST(HostLineOutput, StalledCallerCostsAtMostTheBoundThenBytesAreDropped) {
    ScriptedLine line;
    line.Stall(true);
    const std::size_t extra = 100;
    for (std::size_t i = 0; i < host_line::kOutputLimitBytes + extra; ++i) {
        line.PutByte(static_cast<std::uint8_t>(i % 251));
    }
    EXPECT_EQ(line.PendingOutputBytes(), host_line::kOutputLimitBytes);
    line.Stall(false);
    const Bytes sent = line.Sent();
    ASSERT_EQ(sent.size(), host_line::kOutputLimitBytes);
    for (std::size_t i = 0; i < sent.size(); i += 4099) ASSERT_EQ(sent[i], i % 251) << i;
    EXPECT_EQ(sent.back(), (host_line::kOutputLimitBytes - 1) % 251);
}

TEST(HostLineOutput, BatchesUntilTheThresholdThenWritesAtOnce) {
    ScriptedLine line;
    for (std::size_t i = 0; i + 1 < host_line::kFlushThresholdBytes; ++i) line.PutByte('x');
    EXPECT_EQ(line.PendingOutputBytes(), host_line::kFlushThresholdBytes - 1);
    line.PutByte('y');
    EXPECT_EQ(line.PendingOutputBytes(), 0u);
}

}  // namespace
