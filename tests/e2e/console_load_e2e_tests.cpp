// End-to-end tests of what the console costs: a door without a console maps
// neither the terminfo library nor the locale's tables (a door with one
// does, and draws as the mirror tests show), and a screen update reaches
// the console terminal in one write, the cursor's hiding and showing in it.
#include "door_screen.h"
#include "harness.h"
#include "support/sanitizer_build.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";  // xterm's civis and cnorm
constexpr std::string_view kShowCursor = "\x1b[?25h";

class ConsoleLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
        directory_.WriteFile("DORINFO1.DEF", CallerDorinfo());
        directory_.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    }

    DoorOptions Options(std::vector<std::pair<std::string, std::string>> environment) const {
        DoorOptions options;
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.caller_line = true;
        options.environment = std::move(environment);
        return options;
    }

    TempDirectory directory_;
};

std::string MapsOf(int pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST_F(ConsoleLoadTest, HeadlessDoorMapsNoTerminfoLibraryNorLocaleTables) {
    DoorProcess door(Options({{"HATCH_CONSOLE", "none"}}));
    ASSERT_TRUE(door.WaitForCaller(PromptWaitsForAnswer)) << door.Describe();
    const std::string maps = MapsOf(door.Pid());
    ASSERT_NE(maps.find("gifspect"), std::string::npos) << "the door's map was not read";
    EXPECT_EQ(maps.find("libtinfo"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/locale"), std::string::npos) << maps;
}

TEST_F(ConsoleLoadTest, DoorWithAConsoleLoadsTheTerminfoLibrary) {
    DoorProcess door(Options({}));
    ASSERT_TRUE(door.WaitForBoth(PromptWaitsForAnswer)) << door.Describe();
    EXPECT_NE(MapsOf(door.Pid()).find("libtinfo"), std::string::npos);
    EXPECT_TRUE(SameScreens(door.Caller(), door.Console())) << door.Describe();
}

// The writes recorded in the log, each whole.
std::vector<std::string> ReadWrites(const std::filesystem::path& log) {
    std::ifstream file(log, std::ios::binary);
    std::vector<std::string> writes;
    std::size_t size = 0;
    while (file >> size) {
        file.get();  // the blank
        std::string bytes(size, '\0');
        if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) break;
        file.get();  // the newline
        writes.push_back(std::move(bytes));
    }
    return writes;
}

// The status line's refresh, once a second at the prompt, hides the cursor
// while it draws: both the hiding and the showing go out with the new time.
TEST_F(ConsoleLoadTest, StatusLineRefreshIsOneConsoleWrite) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer must come first of the libraries";
    const std::filesystem::path log = directory_.Path() / "console-writes";
    DoorProcess door(Options({{"LD_PRELOAD", CONSOLE_WRITE_LOG_LIBRARY}, {"CONSOLE_WRITE_LOG", log.string()}}));
    ASSERT_TRUE(door.WaitForBoth(PromptWaitsForAnswer)) << door.Describe();
    door.Settle();
    const std::size_t at_prompt = ReadWrites(log).size();
    ASSERT_GT(at_prompt, 0u) << "no console write was recorded";
    std::vector<std::string> refreshes;
    ASSERT_TRUE(door.WaitUntil([&] {
        const std::vector<std::string> writes = ReadWrites(log);
        refreshes.assign(writes.begin() + static_cast<std::ptrdiff_t>(at_prompt), writes.end());
        return refreshes.size() >= 2;
    })) << door.Describe();
    for (const std::string& write : refreshes) {
        const std::size_t hidden = write.find(kHideCursor);
        ASSERT_NE(hidden, std::string::npos) << "a refresh without the cursor hidden: " << write.size() << " bytes";
        EXPECT_NE(write.find(kShowCursor, hidden), std::string::npos)
            << "the cursor is hidden in one write and shown in another";
        EXPECT_NE(write.find("\x1b[25;"), std::string::npos) << "the status line's new time is not in the write";
    }
}

}  // namespace
}  // namespace e2e
