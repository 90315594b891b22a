// The 8250 model at its registers: interrupt identification priorities, the
// THR-empty interrupt, OUT2 gating, the divisor latch and modem status deltas.
#include "platform/pc/uart8250.h"

#include <gtest/gtest.h>

#include "unit/platform/scripted_line.h"

namespace {

using namespace uart8250;

class UartModelTest : public ::testing::Test {
protected:
    // Lets the model take what the line has read.
    void Pump() {
        line.TakeFromHost();
        uart.Pump();
    }
    ScriptedLine line;
    Uart8250 uart{0x3F8, 4, &line};
};

TEST_F(UartModelTest, DecodesItsEightPortsOnly) {
    std::uint8_t value = 0;
    EXPECT_TRUE(uart.WritePort(0x3FF, 0x5A));
    EXPECT_TRUE(uart.ReadPort(0x3FF, value));
    EXPECT_EQ(value, 0x5A);  // scratch register
    EXPECT_FALSE(uart.ReadPort(0x400, value));
    EXPECT_FALSE(uart.ReadPort(0x3F7, value));
}

TEST_F(UartModelTest, NothingPendingReadsIirBitZeroAndNoFifo) {
    uart.WriteRegister(IER, IER_ERBFI | IER_ETBEI | IER_ELSI | IER_EDSSI);
    uart.ReadRegister(IIR);  // THR empty, acknowledged
    uart.ReadRegister(MSR);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
    uart.WriteRegister(FCR, 0xC7);  // a 16550 would enable its FIFO
    EXPECT_EQ(uart.ReadRegister(IIR) & 0xC0, 0);
}

TEST_F(UartModelTest, IirReportsCausesInPriorityOrder) {
    line.Send({'a'});
    uart.WriteRegister(MCR, MCR_LOOP);  // loopback: a THR write gives a byte and an overrun
    uart.WriteRegister(THR, 'x');
    uart.WriteRegister(THR, 'y');       // overruns 'x': line status error
    uart.WriteRegister(MCR, MCR_LOOP | MCR_RTS);  // CTS changes: modem status delta
    uart.WriteRegister(IER, IER_ERBFI | IER_ETBEI | IER_ELSI | IER_EDSSI);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_LINE_STATUS);
    EXPECT_TRUE(uart.ReadRegister(LSR) & LSR_OE);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_RECEIVED_DATA);
    EXPECT_EQ(uart.ReadRegister(RBR), 'y');
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_THR_EMPTY);  // reading it as the cause clears it
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_MODEM_STATUS);
    EXPECT_TRUE(uart.ReadRegister(MSR) & MSR_DCTS);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
}

TEST_F(UartModelTest, ThrEmptyInterruptWhenEtbeiIsSetOnAnEmptyThr) {
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
    uart.WriteRegister(IER, IER_ETBEI);
    EXPECT_EQ(uart.PendingIdentification(), IIR_THR_EMPTY);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_THR_EMPTY);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
    // Writing ETBEI again while set changes nothing; clearing and setting it
    // raises the interrupt again (the transmit kick).
    uart.WriteRegister(IER, IER_ETBEI);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
    uart.WriteRegister(IER, 0);
    uart.WriteRegister(IER, IER_ETBEI);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_THR_EMPTY);
}

TEST_F(UartModelTest, ThrWriteGoesToTheLineAndThrIsEmptyAgainAtOnce) {
    uart.WriteRegister(IER, IER_ETBEI);
    uart.ReadRegister(IIR);
    uart.WriteRegister(THR, 'Q');
    EXPECT_EQ(uart.ReadRegister(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_THR_EMPTY);
    EXPECT_EQ(line.Sent(), (std::vector<std::uint8_t>{'Q'}));
}

TEST_F(UartModelTest, Out2GatesTheInterruptLine) {
    uart.WriteRegister(IER, IER_ETBEI);
    EXPECT_FALSE(uart.IrqAsserted());
    uart.WriteRegister(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_TRUE(uart.IrqAsserted());
    uart.WriteRegister(MCR, MCR_DTR | MCR_RTS);
    EXPECT_FALSE(uart.IrqAsserted());
    EXPECT_EQ(uart.IrqLine(), 4);
}

TEST_F(UartModelTest, ReceiverTakesTheNextByteOnlyWhenRbrIsFree) {
    line.Send({'1', '2', '3'});
    Pump();
    Pump();  // a second turn must not overrun the unread byte
    EXPECT_EQ(uart.ReadRegister(LSR) & (LSR_DR | LSR_OE), LSR_DR);
    std::string got;
    while (uart.ReadRegister(LSR) & LSR_DR) got += static_cast<char>(uart.ReadRegister(RBR));
    EXPECT_EQ(got, "123");
}

TEST_F(UartModelTest, DivisorLatchSharesOffsetsZeroAndOne) {
    uart.WriteRegister(IER, IER_ERBFI);
    uart.WriteRegister(LCR, LCR_DLAB | 0x03);
    uart.WriteRegister(DLL, 0x80);
    uart.WriteRegister(DLM, 0x01);
    EXPECT_EQ(uart.ReadRegister(DLL), 0x80);
    EXPECT_EQ(uart.ReadRegister(DLM), 0x01);
    uart.WriteRegister(LCR, 0x03);
    EXPECT_EQ(uart.Divisor(), 0x180);  // 300 bits per second
    EXPECT_EQ(uart.ReadRegister(IER), IER_ERBFI);
    EXPECT_TRUE(line.Sent().empty());  // the divisor writes were no data
}

TEST_F(UartModelTest, CarrierLossSetsDeltaAndReadingMsrClearsIt) {
    uart.WriteRegister(IER, IER_EDSSI);
    EXPECT_EQ(uart.ReadRegister(MSR), MSR_DCD | MSR_DSR | MSR_CTS);  // line up, no change pending
    line.DropCarrier();
    uart.Pump();
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_MODEM_STATUS);
    EXPECT_EQ(uart.ReadRegister(MSR), MSR_DDCD | MSR_DDSR | MSR_DCTS);
    EXPECT_EQ(uart.ReadRegister(MSR), 0);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_NO_INTERRUPT);
}

TEST_F(UartModelTest, LoopbackWiresOutputsToInputsAndKeepsTheIrqOff) {
    uart.WriteRegister(IER, IER_ERBFI);
    uart.WriteRegister(MCR, MCR_LOOP | MCR_OUT2 | MCR_DTR);
    EXPECT_EQ(uart.ReadRegister(MSR) & 0xF0, MSR_DCD | MSR_DSR);
    uart.WriteRegister(THR, 0x42);
    EXPECT_EQ(uart.ReadRegister(IIR), IIR_RECEIVED_DATA);
    EXPECT_FALSE(uart.IrqAsserted());
    EXPECT_EQ(uart.ReadRegister(RBR), 0x42);
    EXPECT_TRUE(line.Sent().empty());
}

TEST(UartModelUnwired, HasNoCarrierAndSwallowsOutput) {
    Uart8250 uart{0x2E8, 3, nullptr};
    uart.Pump();
    EXPECT_EQ(uart.ReadRegister(MSR), 0);
    uart.WriteRegister(THR, 'x');
    EXPECT_EQ(uart.ReadRegister(LSR) & LSR_DR, 0);
}

}  // namespace
