// The serial front end over both back ends, against the hardware models.
#include "comm/front_end.h"

#include "comm/fossil.h"
#include "unit/comm/comm_fixture.h"

namespace {

// Runs the Comm calls over the internal UART driver and over the FOSSIL. A test picks the mode,
// then selects a port, which opens it; the calls after that go to the back end of the current
// mode. Comm ports count from 1 and FOSSIL ports from 0. MarkerVector does nothing: its address is
// a vector the tests can recognise once it is restored.
void MarkerVector(machine::Registers&) {}

using FrontEndTest = CommFixture;

TEST_F(FrontEndTest, StartsWithItsDefaults) {
    EXPECT_EQ(Comm.ActiveCommMode, CommMode::Internal);
    EXPECT_EQ(Comm.SelectedPort, 1);
    EXPECT_FALSE(Comm.PortReady);
    EXPECT_EQ(Comm.ReceiveBufferSize, 2048);
    EXPECT_EQ(Comm.TransmitBufferSize, 256);
    EXPECT_EQ(FossilPortNumber, 0);
}

TEST_F(FrontEndTest, InternalModeCarriesBytesBothWays) {
    CommUseInternal();
    CommSelectPort(1);
    ASSERT_TRUE(Comm.PortReady);
    CommSetBaud(38400);
    EXPECT_EQ(Model(1).Divisor(), 3);
    // An empty buffer reads as 0, so only CommCharWaiting tells a received zero byte from no byte.
    EXPECT_EQ(CommReceiveChar(), 0);
    // 0xFF checks that a high byte arrives as 255 and is not taken for a negative value or an
    // error.
    lines[1]->Send({'y', 0xFF});
    DeliverFromHost(*lines[1]);
    ASSERT_TRUE(CommCharWaiting());
    EXPECT_EQ(CommReceiveChar(), 'y');
    EXPECT_EQ(CommReceiveChar(), 0xFF);
    EXPECT_FALSE(CommCharWaiting());
    for (char c : std::string("ok\r\n")) CommSendChar(static_cast<std::uint8_t>(c));
    CommFlushOutput();
    EXPECT_EQ(lines[1]->Sent(), (std::vector<std::uint8_t>{'o', 'k', '\r', '\n'}));
    EXPECT_TRUE(CommCarrierPresent());
    lines[1]->DropCarrier();
    EXPECT_FALSE(CommCarrierPresent());
}

TEST_F(FrontEndTest, CharWaitingReadsTheStatusByteItself) {
    CommUseInternal();
    CommSelectPort(2);
    // The flag is changed by hand with no byte in the ring, so the answer must come from
    // PortStatus and not from comparing head and tail.
    UartPorts[2].PortStatus &= static_cast<std::uint8_t>(~RxEmpty);
    EXPECT_TRUE(CommCharWaiting());
    UartPorts[2].PortStatus |= RxEmpty;
    EXPECT_FALSE(CommCharWaiting());
}

TEST_F(FrontEndTest, SelectingAnotherPortClosesTheOpenOneFirst) {
    // Put in place before the port opens, because the driver saves the vector it finds then. Port
    // 1 uses IRQ 4 (vector 0x0C) and port 2 IRQ 3, so moving to port 2 must give 0x0C back and
    // mask bit 4 (0x10) again.
    machine::SetIntVec(0x0C, MarkerVector);
    CommUseInternal();
    CommSelectPort(1);
    EXPECT_EQ(machine::GetIntVec(0x0C), UartInterruptHandler);
    CommSelectPort(2);
    EXPECT_FALSE(UartPorts[1].PortOpen);
    EXPECT_EQ(machine::GetIntVec(0x0C), MarkerVector);
    EXPECT_EQ(PicMask() & 0x10, 0x10);
    EXPECT_TRUE(UartPorts[2].PortOpen);
}

TEST_F(FrontEndTest, AfterCloseAndReselectTheOldSpeedStillWorks) {
    CommUseInternal();
    CommSelectPort(1);
    CommSetBaud(2400);
    CommClose();  // the DOS shell
    EXPECT_FALSE(UartPorts[1].PortOpen);
    CommSelectPort(1);
    // No CommSetBaud follows the second selection: 48 is 115200 / 2400, still set from before the
    // close.
    EXPECT_EQ(Model(1).Divisor(), 48);
    lines[1]->Send({'b'});
    DeliverFromHost(*lines[1]);
    EXPECT_EQ(CommReceiveChar(), 'b');
    CommSendChar('s');
    CommFlushOutput();
    EXPECT_EQ(lines[1]->Sent(), (std::vector<std::uint8_t>{'s'}));
}

TEST_F(FrontEndTest, InternalPortFiveFailsSilently) {
    CommUseInternal();
    CommSelectPort(5);
    EXPECT_FALSE(Comm.PortReady);
    CommSetBaud(2400);
    CommSendChar('x');
    CommFlushOutput();
    EXPECT_FALSE(CommCharWaiting());
    EXPECT_FALSE(CommCarrierPresent());
    EXPECT_EQ(CommReceiveChar(), 0);
    // All four lines are checked, so a port 5 that wrongly landed on a real port would show.
    for (int port = 1; port <= 4; ++port) EXPECT_TRUE(lines[port]->Sent().empty()) << port;
    CommClose();
}

TEST_F(FrontEndTest, FossilModeOverTheResidentDriver) {
    CommUseFossil();
    CommSelectPort(2);
    ASSERT_TRUE(Comm.PortReady);
    EXPECT_EQ(FossilPortNumber, 1);
    CommSetBaud(9600);
    EXPECT_EQ(Model(2).Divisor(), 12);
    EXPECT_EQ(CommReceiveChar(), 0);
    lines[2]->Send({'f'});
    DeliverFromHost(*lines[2]);
    ASSERT_TRUE(CommCharWaiting());
    EXPECT_EQ(CommReceiveChar(), 'f');
    CommSendChar('g');
    CommFlushOutput();
    EXPECT_EQ(lines[2]->Sent(), (std::vector<std::uint8_t>{'g'}));
    EXPECT_TRUE(CommCarrierPresent());
    CommClose();
    EXPECT_TRUE(lines[2]->Carrier()) << "releasing the port never closes its line";
}

TEST_F(FrontEndTest, FossilModeOnAnUnwiredPortIsNotReady) {
    std::array<std::unique_ptr<host_line::HostLine>, 4> only_com1;
    only_com1[0] = std::make_unique<ScriptedLine>();
    // This replaces the fixture's hardware with one that has a line on port 1 alone, so lines[] no
    // longer names the wired lines.
    serial_ports::PowerOnWith(std::move(only_com1));
    CommUseFossil();
    CommSelectPort(2);
    EXPECT_FALSE(Comm.PortReady);
    // The failed selection must not stand in the way of the next one.
    CommSelectPort(1);
    EXPECT_TRUE(Comm.PortReady);
}

TEST_F(FrontEndTest, ModeIsReadAnewOnEveryCall) {
    CommUseInternal();
    CommSelectPort(1);
    CommSetBaud(38400);
    CommUseFossil();
    CommSetBaud(300);  // the FOSSIL's speed code, not the UART driver's divisor
    // FossilPortNumber is still 0, which is the same UART as port 1, so the FOSSIL call shows up
    // here: 115200 / 300 = 384.
    EXPECT_EQ(Model(1).Divisor(), 384);
    // Back to internal mode first, since the close goes to the back end of the current mode and it
    // is the UART driver that has the port open.
    CommUseInternal();
    CommClose();
    EXPECT_FALSE(UartPorts[1].PortOpen);
}

}  // namespace
