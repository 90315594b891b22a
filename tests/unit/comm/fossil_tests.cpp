// The FOSSIL calls: the registers each loads, against a recording int 14h
// and against the resident FOSSIL over the UART model.
#include "comm/fossil.h"

#include <algorithm>
#include <vector>

#include "unit/comm/comm_fixture.h"

namespace {

// Checks the FOSSIL calls at two levels. FossilCallsTest puts RecordingFossil on int 14h, so a
// test scripts the status in status_answer, makes a call and reads the registers back from calls.
// FossilOverModelTest leaves the vector as the fixture set it and follows real bytes to and from a
// scripted line. FossilPortNumber counts from 0, so 0 goes with lines[1].
struct Call {
    std::uint8_t ah = 0;
    std::uint8_t al = 0;
    std::uint16_t bx = 0;
    std::uint16_t dx = 0;
};
std::vector<Call> calls;
std::uint16_t status_answer = 0;

// Records every call; answers status with status_answer and init with the signature.
void RecordingFossil(machine::Registers& r) {
    // The registers are copied before any answer overwrites ax, so ah and al are what the caller
    // passed.
    calls.push_back(Call{r.ah(), r.al(), r.bx, r.dx});
    if (r.ah() == 0x03) r.ax = status_answer;
    if (r.ah() == 0x04) r.ax = 0x1954;
    if (r.ah() == 0x02) r.ax = 'R';
}

class FossilCallsTest : public CommFixture {
protected:
    void SetUp() override {
        CommFixture::SetUp();
        // Set after the base SetUp, so the recorder replaces whatever that left on int 14h;
        // clearing calls afterwards drops anything recorded on the way.
        machine::SetIntVec(0x14, RecordingFossil);
        calls.clear();
        status_answer = 0;
    }
};

TEST(FossilLineByte, Table) {
    struct Case {
        std::uint16_t rate;
        std::uint8_t line_byte;
    };
    // The top three bits are the speed code and the low bits 03h mean 8N1: 2400 is code 5, so 0xA0
    // + 0x03 = 0xA3. The last four rates get the same byte as 19200.
    const Case cases[] = {{300, 0x43},  {1200, 0x83},  {2400, 0xA3},  {4800, 0xC3}, {9600, 0xE3},
                          {19200, 0x03}, {38400, 0x03}, {57600, 0x03}, {600, 0x03},  {0, 0x03}};
    for (const Case& c : cases) EXPECT_EQ(FossilLineByte(c.rate), c.line_byte) << c.rate;
}

TEST_F(FossilCallsTest, SetBaudSendsTheLineByteForThePort) {
    FossilPortNumber = 2;
    FossilSetBaud(38400);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah, 0x00);
    EXPECT_EQ(calls[0].al, 0x03);
    EXPECT_EQ(calls[0].dx, 2);
}

TEST_F(FossilCallsTest, ReceiveWithNothingWaitingMakesOneStatusCall) {
    // Starting from 0xAA shows that a failed receive still sets the byte to 0.
    std::uint8_t byte = 0xAA;
    EXPECT_FALSE(FossilReceive(byte));
    EXPECT_EQ(byte, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ah, 0x03);
}

TEST_F(FossilCallsTest, ReceiveWithAByteWaitingTakesIt) {
    // Bit 0 of ah says a byte is waiting; carrier is bit 7 of al, the 0x0080 used below.
    status_answer = 0x0100;
    std::uint8_t byte = 0;
    EXPECT_TRUE(FossilReceive(byte));
    EXPECT_EQ(byte, 'R');
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].ah, 0x02);
}

TEST_F(FossilCallsTest, StatusBitsGiveWaitingAndCarrier) {
    status_answer = 0x0080;  // carrier, nothing waiting
    EXPECT_FALSE(FossilCharWaiting());
    EXPECT_TRUE(FossilCarrier());
    status_answer = 0x0100;
    EXPECT_TRUE(FossilCharWaiting());
    EXPECT_FALSE(FossilCarrier());
}

TEST_F(FossilCallsTest, InitPassesNoBreakFlagAndWantsTheSignature) {
    FossilPortNumber = 1;
    EXPECT_TRUE(FossilInit());
    EXPECT_EQ(calls[0].ah, 0x04);
    EXPECT_EQ(calls[0].bx, 0);
    EXPECT_EQ(calls[0].dx, 1);
}

TEST_F(FossilCallsTest, FirstSelectionReleasesPortZeroFirst) {
    CommUseFossil();
    CommSelectPort(3);
    ASSERT_EQ(calls.size(), 2u);
    // The release goes out with the port number held so far, 0, and only then does port 3 become
    // FOSSIL port 2 for the init.
    EXPECT_EQ(calls[0].ah, 0x05);
    EXPECT_EQ(calls[0].dx, 0);
    EXPECT_EQ(calls[1].ah, 0x04);
    EXPECT_EQ(calls[1].dx, 2);
    EXPECT_TRUE(Comm.PortReady);
    EXPECT_EQ(FossilPortNumber, 2);
}

// A FOSSIL whose output buffer holds `room` bytes: function 19h takes what
// fits, function 01h waits until the buffer has room again. Everything it
// was handed, in order, is in `line`.
struct BufferedFossil {
    std::size_t room = 0;
    std::size_t refill = 0;  // the room again after a 01h has waited
    int block_calls = 0;
    std::vector<std::uint8_t> line;
};
BufferedFossil buffered;

void BufferedFossilService(machine::Registers& r) {
    if (r.ah() == 0x19) {
        ++buffered.block_calls;
        const auto* bytes = static_cast<const std::uint8_t*>(runtime::FromFar(machine::FarPointer{r.es, r.di}));
        const std::size_t taken = bytes == nullptr ? 0 : std::min<std::size_t>(r.cx, buffered.room);
        buffered.line.insert(buffered.line.end(), bytes, bytes + taken);
        buffered.room -= taken;
        r.ax = static_cast<std::uint16_t>(taken);
    } else if (r.ah() == 0x01) {
        if (buffered.room == 0) buffered.room = buffered.refill;
        buffered.line.push_back(r.al());
        if (buffered.room > 0) --buffered.room;
    }
}

struct BlockCase {
    const char* name;
    std::size_t bytes;
    std::size_t room;
    std::size_t refill;
};

class FossilBlockTest : public CommFixture, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(FossilBlockTest, WhatTheBufferDoesNotTakeGoesByteByByteInOrder) {
    machine::SetIntVec(0x14, BufferedFossilService);
    buffered = BufferedFossil{GetParam().room, GetParam().refill, 0, {}};
    const std::vector<std::uint8_t> bytes = Bytes(GetParam().bytes);
    FossilSendBlock(bytes.data(), bytes.size());
    EXPECT_EQ(buffered.line, bytes);
    EXPECT_EQ(buffered.block_calls, static_cast<int>((bytes.size() + 255) / 256));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FossilBlockTest,
    ::testing::Values(BlockCase{"AllFits", 200, 1000, 1000}, BlockCase{"BufferFull", 200, 0, 0},
                      BlockCase{"FillsMidBlock", 200, 50, 10}, BlockCase{"SeveralBlocksRoomComesBack", 700, 100, 300},
                      BlockCase{"Empty", 0, 0, 0}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

using FossilOverModelTest = CommFixture;

TEST_F(FossilOverModelTest, BlockWriteGivesTheBytesOfTheBytePath) {
    // Past the line's flush threshold and several block buffers long, once
    // with the host taking everything and once with it stalled.
    for (const bool stalled : {false, true}) {
        FossilPortNumber = 0;
        ASSERT_TRUE(FossilInit());
        FossilPortNumber = 1;
        ASSERT_TRUE(FossilInit());
        lines[1]->Stall(stalled);
        lines[2]->Stall(stalled);
        const std::vector<std::uint8_t> bytes = Bytes(5000);
        FossilPortNumber = 0;
        for (const std::uint8_t byte : bytes) FossilSend(byte);
        FossilPortNumber = 1;
        FossilSendBlock(bytes.data(), bytes.size());
        lines[1]->Stall(false);
        lines[2]->Stall(false);
        EXPECT_EQ(lines[2]->Sent(), lines[1]->Sent()) << stalled;
        EXPECT_EQ(lines[2]->Sent().size(), (stalled ? 2 : 1) * bytes.size()) << stalled;
    }
}

TEST_F(FossilOverModelTest, WriteBlockAnswersTheCountItTook) {
    auto* buffer = static_cast<std::uint8_t*>(runtime::TakeDataSegmentBytes(4));
    ASSERT_NE(buffer, nullptr);
    std::copy_n("abcd", 4, buffer);
    const machine::FarPointer far = runtime::ToFar(buffer);
    struct Case {
        const char* what;
        machine::FarPointer at;
        std::uint16_t count;
        std::uint16_t taken;
        std::vector<std::uint8_t> sent;
    };
    const Case cases[] = {
        {"the block", far, 4, 4, {'a', 'b', 'c', 'd'}},
        {"no bytes", far, 0, 0, {}},
        {"outside the program's memory", machine::FarPointer{0xB800, 0}, 4, 0, {}},
        {"running off the data segment", far, static_cast<std::uint16_t>(runtime::kDataSegmentBytes - far.offset + 1), 0, {}},
    };
    machine::Registers init;
    init.set_ah(0x04);
    machine::Intr(0x14, init);
    EXPECT_EQ(init.bl(), 0x19) << "the highest function";
    for (const Case& c : cases) {
        const std::size_t before = lines[1]->Sent().size();
        machine::Registers r;
        r.set_ah(0x19);
        r.cx = c.count;
        r.es = c.at.segment;
        r.di = c.at.offset;
        machine::Intr(0x14, r);
        EXPECT_EQ(r.ax, c.taken) << c.what;
        const std::vector<std::uint8_t> sent = lines[1]->Sent();
        EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.sent)
            << c.what;
    }
}

TEST_F(FossilOverModelTest, SendReceiveAndCarrierThroughTheResidentDriver) {
    FossilPortNumber = 0;
    ASSERT_TRUE(FossilInit());
    FossilSetBaud(2400);
    // 115200 / 2400 = 48.
    EXPECT_EQ(Model(1).Divisor(), 48);
    FossilSend('h');
    FossilSend('i');
    FossilFlushOutput();
    EXPECT_EQ(lines[1]->Sent(), (std::vector<std::uint8_t>{'h', 'i'}));
    lines[1]->Send({'!'});
    DeliverFromHost(*lines[1]);
    EXPECT_TRUE(FossilCharWaiting());
    std::uint8_t byte = 0;
    EXPECT_TRUE(FossilReceive(byte));
    EXPECT_EQ(byte, '!');
    EXPECT_TRUE(FossilCarrier());
    lines[1]->DropCarrier();
    EXPECT_FALSE(FossilCarrier());
    FossilDeinit();
}

}  // namespace
