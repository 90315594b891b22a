// The voice driver model: which far calls enter a driver image, what functions
// 2, 3, 5 and 9 answer and remember, and the initialisation answer HATCH_VOICE
// chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/voice_driver.h"
#include "platform/rtl/runtime.h"
#include "unit/support/settings_environment.h"

namespace {

class VoiceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ClearSetting("HATCH_VOICE");
        runtime::ResetHeap(1 << 16);
        voice_driver::Reset();
        image_ = runtime::ToFar(runtime::GetMem(64));
        if (image_.offset != 0) image_ = runtime::FarPointer{static_cast<std::uint16_t>(image_.segment + 1), 0};
    }
    void TearDown() override { testsupport::ClearSetting("HATCH_VOICE"); }

    // The registers are local, so a test sees only the returned value; what the driver was handed
    // has to be read back from Calls().
    std::uint16_t Call(std::uint16_t function, std::uint16_t ax = 0, std::uint16_t di = 0, std::uint16_t es = 0) {
        machine::Registers registers;
        registers.bx = function;
        registers.ax = ax;
        registers.di = di;
        registers.es = es;
        return voice_driver::FarCall(image_, registers);
    }

    runtime::FarPointer image_;
};

TEST_F(VoiceDriverTest, ServesTheFourFunctionsAndRecordsEachCall) {
    EXPECT_EQ(Call(voice_driver::SetInterrupt, 7), 0);
    EXPECT_EQ(voice_driver::InterruptNumber(), 7);
    EXPECT_EQ(Call(voice_driver::Initialise), 0);
    EXPECT_TRUE(voice_driver::Initialised());
    // The address travels as ES:DI, so 0x0BCD must come back as the segment and 0x1234 as the
    // offset.
    EXPECT_EQ(Call(voice_driver::SetStatusWord, 0, 0x1234, 0x0BCD), 0);
    EXPECT_EQ(voice_driver::StatusWordAddress().segment, 0x0BCD);
    EXPECT_EQ(voice_driver::StatusWordAddress().offset, 0x1234);
    EXPECT_EQ(Call(voice_driver::Terminate), 0);
    EXPECT_FALSE(voice_driver::Initialised());

    const auto& calls = voice_driver::Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].registers.bx, 2);
    EXPECT_EQ(calls[0].registers.ax, 7);  // as given, not as answered
    EXPECT_EQ(calls[2].registers.es, 0x0BCD);
    EXPECT_EQ(calls[3].registers.bx, 9);
    for (const auto& call : calls) {
        EXPECT_TRUE(call.entered);
        EXPECT_EQ(call.entry.segment, image_.segment);
    }
}

struct AnswerCase {
    const char* label;
    const char* text;  // nullptr: unset
    std::uint16_t answer;
};

class VoiceDriverAnswerTest : public VoiceDriverTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VoiceDriverAnswerTest, InitialiseAnswersWhatHatchVoiceSays) {
    if (GetParam().text != nullptr) testsupport::SetSetting("HATCH_VOICE", GetParam().text);
    EXPECT_EQ(Call(voice_driver::Initialise), GetParam().answer);
    EXPECT_EQ(voice_driver::Initialised(), GetParam().answer == 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, VoiceDriverAnswerTest,
                         ::testing::Values(AnswerCase{"Unset", nullptr, 0}, AnswerCase{"Empty", "", 0},
                                           AnswerCase{"Zero", "0", 0}, AnswerCase{"One", "1", 1},
                                           AnswerCase{"Three", "3", 3}, AnswerCase{"Past8Bits", "257", 257},
                                           AnswerCase{"Hexadecimal", "0x103", 0x103},
                                           AnswerCase{"NoNumber", "two", 0}, AnswerCase{"TrailingLetter", "2x", 0}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(VoiceDriverTest, CallOffTheImagesFirstByteDoesNothing) {
    machine::Registers registers;
    registers.bx = voice_driver::Initialise;
    registers.ax = 0x5555;
    testsupport::SetSetting("HATCH_VOICE", "2");
    const runtime::FarPointer inside{image_.segment, 4};
    EXPECT_EQ(voice_driver::FarCall(inside, registers), 0x5555);
    EXPECT_EQ(registers.ax, 0x5555);
    ASSERT_EQ(voice_driver::Calls().size(), 1u);
    EXPECT_FALSE(voice_driver::Calls()[0].entered);
    EXPECT_FALSE(voice_driver::Initialised());
}

// Unlike a call off the first byte, this one is recorded as entered; only the function number, 6,
// is not served.
TEST_F(VoiceDriverTest, UnknownFunctionLeavesTheRegisters) {
    EXPECT_EQ(Call(6, 0x4242), 0x4242);
    ASSERT_EQ(voice_driver::Calls().size(), 1u);
    EXPECT_TRUE(voice_driver::Calls()[0].entered);
}

TEST_F(VoiceDriverTest, ResetForgetsEverything) {
    Call(voice_driver::SetInterrupt, 5);
    Call(voice_driver::Initialise);
    voice_driver::Reset();
    EXPECT_TRUE(voice_driver::Calls().empty());
    EXPECT_EQ(voice_driver::InterruptNumber(), 0);
    EXPECT_FALSE(voice_driver::Initialised());
}

}  // namespace
