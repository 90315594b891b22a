// The resident FOSSIL on int 14h over the UART model: signature, status
// bits, speed codes, transmit and receive, and no driver behind an unwired
// port.
#include "platform/pc/fossil_driver.h"

#include <gtest/gtest.h>

#include "platform/pc/serial_ports.h"
#include "unit/platform/scripted_line.h"

namespace {

// Issues each driver request through interrupt 14h, as a resident program's client would, with a
// scripted line on the first port and the other three left unwired. Call puts the function in AH,
// the data in AL and the port in DX, then hands back the registers the handler left. Tests play
// the far end through the line and compare the driver's answers with the UART's own registers.
class FossilDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
        // The raw pointer is taken before the move, because ownership passes to the ports and the
        // tests still need to reach the line.
        auto com1 = std::make_unique<ScriptedLine>();
        line = com1.get();
        lines[0] = std::move(com1);
        serial_ports::PowerOnWith(std::move(lines));
    }
    void TearDown() override { serial_ports::PowerOff(); }

    machine::Registers Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t port = 0) {
        machine::Registers r;
        r.set_ah(function);
        r.set_al(al);
        r.dx = port;
        machine::Intr(0x14, r);
        return r;
    }

    ScriptedLine* line = nullptr;
};

TEST_F(FossilDriverTest, WiredPortAnswersWithTheSignatureOthersDoNot) {
    EXPECT_EQ(Call(0x04, 0, 0).ax, 0x1954);
    for (std::uint16_t port : {1, 2, 3, 4, 0xFF}) EXPECT_NE(Call(0x04, 0, port).ax, 0x1954) << port;
}

TEST_F(FossilDriverTest, StatusShowsDataReadyEmptyTransmitterAndCarrier) {
    Call(0x04);
    machine::Registers status = Call(0x03);
    EXPECT_EQ(status.ah() & 0x01, 0);
    EXPECT_EQ(status.ah() & 0x60, 0x60);
    EXPECT_EQ(status.al() & 0x80, 0x80);
    line->Send({'k'});
    DeliverFromHost(*line);
    EXPECT_EQ(Call(0x03).ah() & 0x01, 0x01);
    EXPECT_EQ(Call(0x02).al(), 'k');
    EXPECT_EQ(Call(0x03).ah() & 0x01, 0);
    line->DropCarrier();
    EXPECT_EQ(Call(0x03).al() & 0x80, 0);
}

TEST_F(FossilDriverTest, TransmitReachesTheLine) {
    Call(0x04);
    for (std::uint8_t byte : {std::uint8_t{'o'}, std::uint8_t{'k'}, std::uint8_t{0xFF}}) Call(0x01, byte);
    Call(0x08);
    EXPECT_EQ(line->Sent(), (std::vector<std::uint8_t>{'o', 'k', 0xFF}));
}

TEST_F(FossilDriverTest, SpeedCodeProgramsTheDivisor) {
    struct Case {
        std::uint8_t line_byte;
        std::uint16_t divisor;
    };
    // The top three bits pick the speed: 0x43 starts with 010 and gives divisor 384, or 115200 /
    // 384 = 300 baud, while 000 and 001 give 19200 and 38400. The low bits ask for 8N1, so LCR
    // must read 0x03, with the divisor latch bit clear again.
    for (const Case c : {Case{0x43, 384}, Case{0x83, 96}, Case{0xE3, 12}, Case{0x03, 6}, Case{0x23, 3}}) {
        Call(0x00, c.line_byte);
        EXPECT_EQ(serial_ports::Uart(1)->Divisor(), c.divisor) << int(c.line_byte);
        EXPECT_EQ(serial_ports::Uart(1)->ReadRegister(uart8250::LCR), 0x03);
    }
}

TEST_F(FossilDriverTest, ReleaseKeepsDtrAndTheLine) {
    Call(0x04);
    Call(0x05);
    EXPECT_TRUE(serial_ports::Uart(1)->ReadRegister(uart8250::MCR) & uart8250::MCR_DTR);
    EXPECT_TRUE(line->Carrier());
    EXPECT_EQ(Call(0x04).ax, 0x1954);
}

}  // namespace
