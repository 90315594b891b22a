// End-to-end test of the mirror: a caller on the door's serial line sees the
// same rows 1-24, in the same colours, as the sysop's console.
#include "harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(MirrorTest, CallerSeesTheConsolesScreen) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    // Caller on COM1 with ANSI colour (graphics value 2).
    directory.WriteFile("DORINFO1.DEF",
                        "LANTERN\r\nJANE\r\nDOE\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nCALLER\r\n"
                        "TALLINN\r\n2\r\n100\r\n60\r\n");
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    directory.WriteFile("SECOND.GIF", GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99));
    DoorOptions options;
    // The first parameter is both the node (DORINFO1.DEF) and the directory list.
    options.arguments = {"1", "FIRST.GIF"};
    options.working_directory = directory.Path();
    options.caller_line = true;
    DoorProcess door(std::move(options));

    const auto prompt_ready = [](const VirtualScreen& screen) {
        return screen.RowText(20) == "Enter next GIF to view or ENTER to exit:" &&
               screen.BackgroundAt(20, 42) == 7;
    };
    ASSERT_TRUE(door.WaitUntil([&] { return prompt_ready(door.Console()) && prompt_ready(door.Caller()); }))
        << door.Describe();
    door.Settle();
    EXPECT_TRUE(SameScreens(door.Caller(), door.Console())) << door.Describe();
    // The comparison covers colours: the caller's terminal shows them too.
    EXPECT_EQ(door.Caller().ForegroundAt(4, 4), 11);
    EXPECT_EQ(door.Caller().BackgroundAt(1, 15), 1);
    EXPECT_EQ(door.Caller().BackgroundAt(20, 42), 7);
    EXPECT_EQ(door.Caller().CursorRow(), 20);
    EXPECT_EQ(door.Caller().CursorColumn(), 42);

    door.SendAsCaller("SECOND.GIF\r");
    ASSERT_TRUE(door.WaitForCaller([](const VirtualScreen& screen) {
        return screen.RowText(5).rfind("   SECOND.GIF", 0) == 0;
    })) << door.Describe();
    ASSERT_TRUE(door.WaitUntil([&] { return prompt_ready(door.Console()) && prompt_ready(door.Caller()); }))
        << door.Describe();
    door.Settle();
    EXPECT_TRUE(SameScreens(door.Caller(), door.Console())) << door.Describe();

    door.SendAsCaller("\r");
    EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
}

}  // namespace
}  // namespace e2e
