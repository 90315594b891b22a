// End-to-end test of the mirror: a caller on the door's serial line sees the
// same rows 1-24, in the same colours, as the sysop's console.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace e2e {
namespace {

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        directory_.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
    }

    // Starts the call and waits until both sides show the prompt and the
    // door has gone quiet.
    void StartAtThePrompt() {
        DoorOptions options;
        // The first parameter is both the node (DORINFO1.DEF) and the directory list.
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.caller_line = true;
        door_ = std::make_unique<DoorProcess>(std::move(options));
        WaitForPromptOnBothSides();
    }

    void WaitForPromptOnBothSides() {
        ASSERT_TRUE(door_->WaitForBoth(PromptWaitsForAnswer)) << door_->Describe();
        door_->Settle();
    }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_F(MirrorTest, CallerSeesTheConsolesScreen) {
    ASSERT_NO_FATAL_FAILURE(StartAtThePrompt());
    DoorProcess& door = *door_;
    EXPECT_TRUE(SameScreens(door.Caller(), door.Console())) << door.Describe();
    // The comparison covers colours: the caller's terminal shows them too.
    EXPECT_EQ(door.Caller().ForegroundAt(4, 4), 11);
    EXPECT_EQ(door.Caller().BackgroundAt(1, 15), 1);
    EXPECT_EQ(door.Caller().BackgroundAt(kPromptRow, kFieldColumn), 7);
    EXPECT_EQ(door.Caller().CursorRow(), kPromptRow);
    EXPECT_EQ(door.Caller().CursorColumn(), kFieldColumn);

    door.SendAsCaller("SECOND.GIF\r");
    ASSERT_TRUE(door.WaitForCaller([](const VirtualScreen& screen) {
        return screen.RowText(5).rfind("   SECOND.GIF", 0) == 0;
    })) << door.Describe();
    ASSERT_NO_FATAL_FAILURE(WaitForPromptOnBothSides());
    EXPECT_TRUE(SameScreens(door.Caller(), door.Console())) << door.Describe();

    door.SendAsCaller("\r");
    EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
}

}  // namespace
}  // namespace e2e
