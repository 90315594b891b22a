// The door's UART driver at register level against the 8250 and 8259 models.
#include "comm/uart.h"

#include "unit/comm/comm_fixture.h"
#include "unit/support/halt_trap.h"

namespace {

// Tests the UART driver through its rings, its interrupt hook and the registers it leaves behind.
// Received bytes go from a scripted line through the UART model and the interrupt handler into the
// ring that UartGetChar empties; sent bytes take the way back. The tests compare the driver's
// state in UartPorts with the hardware's in Model, PicMask and the vectors. Ports 1 and 3 share
// IRQ 4 (vector 0x0C), while port 2 is on IRQ 3 (0x0B). MarkerVector stands for an earlier owner
// and must be set before UartOpen, which saves it.
void MarkerVector(machine::Registers&) {}

using UartDriverTest = CommFixture;

// A failed ASSERT here leaves this helper but not the test that called it.
void OpenAndSet(std::uint16_t port) {
    ASSERT_TRUE(UartOpen(port, 2048, 256));
    UartSetParams(port, 38400, 8, 'N', 1);
}

TEST_F(UartDriverTest, ReceiveRingKeepsTheFirst2048Of2049Bytes) {
    OpenAndSet(1);
    const std::vector<std::uint8_t> sent = Bytes(2049);
    lines[1]->Send(sent);
    DeliverFromHost(*lines[1]);
    // Both flags are masked in, so this wants RxFull set and RxEmpty clear together.
    EXPECT_EQ(UartPorts[1].PortStatus & (RxFull | RxEmpty), RxFull);
    EXPECT_EQ(serial_ports::Controller()->InService(), 0) << "the handler ends its interrupt";
    for (std::size_t i = 0; i < 2048; ++i) ASSERT_EQ(UartGetChar(1), sent[i]) << i;
    EXPECT_TRUE(UartPorts[1].PortStatus & RxEmpty);
    // A second delivery gives a byte held back in the UART or the line its chance to turn up.
    DeliverFromHost(*lines[1]);
    EXPECT_TRUE(UartPorts[1].PortStatus & RxEmpty) << "the 2049th byte is lost, not late";
}

TEST_F(UartDriverTest, GetCharOnAnEmptyRingGivesZeroAndChangesNothing) {
    OpenAndSet(1);
    const UartPortState before = UartPorts[1];
    EXPECT_EQ(UartGetChar(1), 0);
    EXPECT_EQ(UartPorts[1].RxTail, before.RxTail);
    EXPECT_EQ(UartPorts[1].PortStatus, before.PortStatus);
}

TEST_F(UartDriverTest, BytesGoOutInOrderAndWaitSentReturns) {
    OpenAndSet(2);
    // 600 is 256 + 256 + 88, so a full ring must neither drop nor reorder bytes.
    const std::vector<std::uint8_t> bytes = Bytes(600);  // more than the 256-byte ring
    for (std::uint8_t byte : bytes) UartPutChar(2, byte);
    UartWaitSent(2);
    EXPECT_EQ(lines[2]->Sent(), bytes);
    // With nothing left to send, the transmit interrupt must be off again.
    EXPECT_EQ(Model(2).ReadRegister(uart8250::IER) & uart8250::IER_ETBEI, 0);
}

TEST_F(UartDriverTest, PortsOnIrq4ShareOneHook) {
    machine::SetIntVec(0x0C, MarkerVector);
    ASSERT_TRUE(UartOpen(1, 2048, 256));
    ASSERT_TRUE(UartOpen(3, 2048, 256));
    EXPECT_EQ(machine::GetIntVec(0x0C), UartInterruptHandler);
    // SavedVector is indexed by IRQ. If the second open had saved again, it would hold the
    // driver's own handler, and the last close could not bring the marker back.
    EXPECT_EQ(SavedVector[4], MarkerVector);
    EXPECT_EQ(PicMask() & 0x10, 0);
    // Port 3 still needs the interrupt, so the hook and the open mask must outlive this close.
    UartClose(1);
    EXPECT_EQ(machine::GetIntVec(0x0C), UartInterruptHandler);
    EXPECT_EQ(PicMask() & 0x10, 0);
    UartClose(3);
    EXPECT_EQ(machine::GetIntVec(0x0C), MarkerVector);
    EXPECT_EQ(PicMask() & 0x10, 0x10);
}

TEST_F(UartDriverTest, SharedIrqServesBothPorts) {
    OpenAndSet(1);
    OpenAndSet(3);
    lines[1]->Send({'a'});
    lines[3]->Send({'b'});
    lines[3]->TakeFromHost();
    DeliverFromHost(*lines[1]);
    EXPECT_EQ(UartGetChar(1), 'a');
    EXPECT_EQ(UartGetChar(3), 'b');
}

TEST_F(UartDriverTest, CloseThenOpenHooksAgainKeepingTheRestoredVector) {
    machine::SetIntVec(0x0B, MarkerVector);
    OpenAndSet(2);
    UartClose(2);
    EXPECT_EQ(machine::GetIntVec(0x0B), MarkerVector);
    ASSERT_TRUE(UartOpen(2, 2048, 256));
    EXPECT_EQ(machine::GetIntVec(0x0B), UartInterruptHandler);
    EXPECT_EQ(SavedVector[3], MarkerVector);
    // Still at the old speed and format, and it works without a new UartSetParams.
    EXPECT_EQ(Model(2).Divisor(), 3);
    lines[2]->Send({'z'});
    DeliverFromHost(*lines[2]);
    EXPECT_EQ(UartGetChar(2), 'z');
    UartPutChar(2, 'y');
    EXPECT_EQ(lines[2]->Sent(), (std::vector<std::uint8_t>{'y'}));
}

TEST_F(UartDriverTest, SetParamsProgramsTheDivisor) {
    struct Case {
        std::int32_t rate;
        std::uint16_t divisor;
    };
    // The divisor is 115200 / rate, rounded to nearest: 76800 gives 1.5, so 2. Rates under 50,
    // zero and negative ones included, are held at 115200 / 50 = 2304, and 230400 still gives 1,
    // because a divisor of 0 is no speed.
    const Case cases[] = {{0, 2304},  {-9600, 2304}, {49, 2304},     {110, 1047},   {300, 384},
                          {1200, 96}, {2400, 48},    {9600, 12},     {19200, 6},    {38400, 3},
                          {57600, 2}, {76800, 2},    {115200, 1},    {230400, 1}};
    ASSERT_TRUE(UartOpen(1, 2048, 256));
    for (const Case& c : cases) {
        UartSetParams(1, c.rate, 8, 'N', 1);
        EXPECT_EQ(Model(1).Divisor(), c.divisor) << c.rate;
        // 0x03 is 8N1 with bit 7 clear. Were that bit left set, the data and interrupt enable
        // addresses would still reach the divisor.
        EXPECT_EQ(Model(1).ReadRegister(uart8250::LCR), 0x03) << c.rate;
    }
}

TEST(UartLineControl, Table) {
    struct Case {
        std::uint8_t data_bits;
        char parity;
        std::uint8_t stop_bits;
        std::uint8_t value;
    };
    // Bits 0-1 are the data bits less 5, bit 2 is two stop bits and bits 3-5 the parity: 8, 's', 2
    // gives 0x03 + 0x04 + 0x38 = 0x3F. Letters count in either case and an unknown one means no
    // parity; data bits outside 5 to 8 become 8, and stop bits other than 2 count as 1.
    const Case cases[] = {{8, 'N', 1, 0x03}, {8, 'e', 1, 0x1B}, {8, 'E', 1, 0x1B}, {7, 'O', 1, 0x0A},
                          {8, 'M', 1, 0x2B}, {8, 's', 2, 0x3F}, {5, 'X', 1, 0x00}, {9, 'N', 3, 0x03},
                          {6, 'N', 2, 0x05}, {4, 'N', 0, 0x03}};
    for (const Case& c : cases) {
        EXPECT_EQ(UartLineControl(c.data_bits, c.parity, c.stop_bits), c.value)
            << int(c.data_bits) << c.parity << int(c.stop_bits);
    }
}

TEST_F(UartDriverTest, EvenParityLetterReachesTheUart) {
    ASSERT_TRUE(UartOpen(1, 2048, 256));
    UartSetParams(1, 2400, 8, 'e', 1);
    EXPECT_EQ(Model(1).ReadRegister(uart8250::LCR), 0x18 | 0x03);
}

TEST_F(UartDriverTest, CloseLeavesDtrRaisedAndRestoresIer) {
    // 0x3F9 is port 1's interrupt enable register. A value written before the open gives the close
    // something to restore.
    machine::PortOut(0x3F9, 0x05);
    OpenAndSet(1);
    EXPECT_EQ(SavedInterruptEnable, 0x05);
    UartClose(1);
    EXPECT_EQ(Model(1).ReadRegister(uart8250::IER), 0x05);
    // 0x0B is DTR, RTS and OUT2 (1 + 2 + 8). With DTR still up, the modem has no cause to hang up.
    EXPECT_EQ(Model(1).ReadRegister(uart8250::MCR), 0x0B);
    EXPECT_EQ(Model(1).Divisor(), 3);
    EXPECT_TRUE(lines[1]->Carrier()) << "closing the port never closes its line";
}

TEST_F(UartDriverTest, SetParamsEmptiesBothRings) {
    OpenAndSet(1);
    lines[1]->Send(Bytes(10));
    DeliverFromHost(*lines[1]);
    machine::PortOut(0x21, PicMask() | 0x10);  // hold the handler off so bytes stay queued
    for (std::uint8_t byte : Bytes(5)) UartPutChar(1, byte);
    ASSERT_EQ(UartPorts[1].PortStatus & (RxEmpty | TxEmpty), 0);
    UartSetParams(1, 9600, 8, 'N', 1);
    // Of the low four status bits, just the two empty flags may be left.
    EXPECT_EQ(UartPorts[1].PortStatus & 0x0F, RxEmpty | TxEmpty);
    EXPECT_EQ(UartPorts[1].RxHead, 0);
    EXPECT_EQ(UartPorts[1].TxTail, 0);
    // Unmasking IRQ 4 would let queued bytes go out now, so an empty line proves they were dropped
    // and not merely delayed.
    machine::PortOut(0x21, PicMask() & ~0x10);
    EXPECT_TRUE(lines[1]->Sent().empty());
}

TEST_F(UartDriverTest, CarrierFollowsTheLineOpenOrNot) {
    // No UartOpen comes first: carrier is the state of the line, not of the driver.
    EXPECT_TRUE(UartCarrier(4));
    lines[4]->DropCarrier();
    EXPECT_FALSE(UartCarrier(4));
}

TEST_F(UartDriverTest, InvalidPortsAreRefused) {
    // Just below the range, just above it, and the largest 16-bit value. UartWaitSent must return
    // at once instead of waiting for a port that does not exist.
    for (std::uint16_t port : {0, 5, 0xFFFF}) {
        EXPECT_FALSE(UartOpen(port, 2048, 256)) << port;
        EXPECT_FALSE(UartCarrier(port)) << port;
        EXPECT_EQ(UartGetChar(port), 0) << port;
        UartPutChar(port, 'x');
        UartWaitSent(port);
        UartClose(port);
    }
    EXPECT_TRUE(UartOpen(1, 16, 16));
    EXPECT_FALSE(UartOpen(1, 16, 16)) << "already open";
}

// A heap too small for the rings ends the program with the heap error
// before the port is touched: the vector, the 8259's mask and the UART are
// as they were, so nothing of the driver outlives the program.
TEST_F(UartDriverTest, TooLittleHeapForTheRingsEndsBeforeTheHandlerIsHooked) {
    machine::SetIntVec(0x0C, MarkerVector);
    const std::uint8_t mask_before = PicMask();
    const std::uint8_t enable_before = Model(1).ReadRegister(uart8250::IER);
    // 1024 bytes cannot hold the 2048 + 256 = 2304 the rings need.
    runtime::ResetHeap(1024);
    testsupport::TrapHalts();
    EXPECT_EQ(testsupport::HaltCodeOf([] { UartOpen(1, 2048, 256); }), runtime::HeapOverflow);
    machine::EnableInterrupts();  // whatever the halt interrupted, for the tests that follow
    EXPECT_EQ(machine::GetIntVec(0x0C), MarkerVector);
    EXPECT_EQ(PicMask(), mask_before);
    EXPECT_EQ(Model(1).ReadRegister(uart8250::IER), enable_before);
    EXPECT_FALSE(UartPorts[1].PortOpen);
}

TEST_F(UartDriverTest, RingMemoryComesFromTheHeapAndGoesBack) {
    const std::int32_t free_before = runtime::MemAvail();
    ASSERT_TRUE(UartOpen(1, 2048, 256));
    // Not an exact figure, since the heap may take more than the rings' own size; after the close
    // the count must match exactly.
    EXPECT_LE(runtime::MemAvail(), free_before - 2048 - 256);
    UartClose(1);
    EXPECT_EQ(runtime::MemAvail(), free_before);
}

}  // namespace
