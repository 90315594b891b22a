// The 8259 model: mask, fixed priorities, in-service blocking and the EOI
// commands, through its ports.
#include "platform/pc/pic8259.h"

#include <gtest/gtest.h>

namespace {

class RequestLine final : public machine::Device {
public:
    explicit RequestLine(int irq) : irq_(irq) {}
    int IrqLine() const override { return irq_; }
    bool IrqAsserted() const override { return raised; }
    bool raised = false;

private:
    int irq_;
};

class PicTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (RequestLine* line : {&irq3, &irq4, &irq5}) pic.ConnectSource(line);
        pic.WritePort(pic8259::kDataPort, 0x00);  // everything unmasked
    }
    pic8259::Pic8259 pic;
    RequestLine irq3{3}, irq4{4}, irq5{5};
};

TEST_F(PicTest, StartsWithTheBiosMaskAndReadsItBack) {
    pic8259::Pic8259 fresh;
    std::uint8_t mask = 0;
    ASSERT_TRUE(fresh.ReadPort(0x21, mask));
    EXPECT_EQ(mask, 0xB8);  // IRQ 3 and 4 masked until a driver unmasks them
}

TEST_F(PicTest, MaskedRequestIsNotDelivered) {
    irq4.raised = true;
    pic.WritePort(0x21, 0x10);
    EXPECT_EQ(pic.PendingIrq(), -1);
    pic.WritePort(0x21, 0x00);
    EXPECT_EQ(pic.PendingIrq(), 4);
}

TEST_F(PicTest, LowerNumberHasPriority) {
    irq4.raised = true;
    irq3.raised = true;
    EXPECT_EQ(pic.PendingIrq(), 3);
}

TEST_F(PicTest, InServiceBlocksEqualAndLowerUntilEoi) {
    irq4.raised = true;
    ASSERT_EQ(pic.PendingIrq(), 4);
    pic.Acknowledge(4);
    EXPECT_EQ(pic.PendingIrq(), -1);  // IRQ 4 itself, still raised, waits
    irq5.raised = true;
    EXPECT_EQ(pic.PendingIrq(), -1);  // lower priority waits too
    irq3.raised = true;
    EXPECT_EQ(pic.PendingIrq(), 3);   // higher priority nests
    pic.WritePort(0x20, 0x20);        // non-specific EOI ends IRQ 4
    EXPECT_EQ(pic.InService(), 0);
    irq3.raised = false;
    EXPECT_EQ(pic.PendingIrq(), 4);
}

TEST_F(PicTest, NonSpecificEoiEndsTheHighestPriorityInService) {
    pic.Acknowledge(5);
    pic.Acknowledge(3);
    pic.WritePort(0x20, 0x20);
    EXPECT_EQ(pic.InService(), 1u << 5);
    pic.WritePort(0x20, 0x65);  // specific EOI for IRQ 5
    EXPECT_EQ(pic.InService(), 0);
}

TEST_F(PicTest, Ocw3SelectsInServiceOrRequestRegister) {
    irq5.raised = true;
    pic.Acknowledge(3);
    std::uint8_t value = 0;
    pic.ReadPort(0x20, value);
    EXPECT_EQ(value, 1u << 5);  // request register first
    pic.WritePort(0x20, 0x0B);
    pic.ReadPort(0x20, value);
    EXPECT_EQ(value, 1u << 3);
}

}  // namespace
