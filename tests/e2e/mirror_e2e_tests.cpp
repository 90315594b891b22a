// End-to-end tests of the mirror: a caller on the door's serial line sees the
// same rows 1-24, in the same colours, as the sysop's console; on a console
// terminal of eight colours the bright ones are drawn bold, and a monochrome
// adapter shows the same rows without colour.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    void StartAtThePrompt(const std::string& terminal_type = "xterm-256color",
                          std::vector<std::pair<std::string, std::string>> environment = {}) {
        DoorOptions options;
        // The first parameter is both the node (DORINFO1.DEF) and the directory list.
        options.arguments = {"1", "FIRST.GIF"};
        options.working_directory = directory_.Path();
        options.caller_line = true;
        options.terminal_type = terminal_type;
        options.environment = std::move(environment);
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

// xterm has eight colours: a bright colour is its dark twin in bold, which
// a terminal shows bright, so the screens still compare equal.
TEST_F(MirrorTest, EightColourConsoleDrawsBrightColoursBold) {
    ASSERT_NO_FATAL_FAILURE(StartAtThePrompt("xterm"));
    const VirtualScreen& console = door_->Console();
    EXPECT_TRUE(SameScreens(door_->Caller(), console)) << door_->Describe();
    struct BrightCell {
        int row = 0;
        int column = 0;
        int colour = 0;
    };
    // The title's yellow, the picture name's light cyan, the white "ENTER".
    for (const BrightCell cell : {BrightCell{1, 20, 14}, BrightCell{4, 4, 11}, BrightCell{kPromptRow, 27, 15}}) {
        SCOPED_TRACE("row " + std::to_string(cell.row) + ", column " + std::to_string(cell.column));
        EXPECT_TRUE(console.CellAt(cell.row, cell.column).bold) << door_->Describe();
        EXPECT_EQ(console.ForegroundAt(cell.row, cell.column), cell.colour);
    }
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

bool IsGrey(int pc_colour) { return pc_colour == 0 || pc_colour == 7 || pc_colour == 8 || pc_colour == 15; }

// The cells that show a colour other than a grey: as background, or as the
// foreground of a glyph.
std::vector<std::string> ColouredCells(const VirtualScreen& screen) {
    std::vector<std::string> cells;
    for (int row = 1; row <= screen.Rows(); ++row) {
        for (int column = 1; column <= screen.Columns(); ++column) {
            const Cell cell = screen.CellAt(row, column);
            if (IsGrey(cell.background) && (cell.text == " " || IsGrey(cell.foreground))) continue;
            cells.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": fg " +
                            std::to_string(cell.foreground) + " bg " + std::to_string(cell.background));
        }
    }
    return cells;
}

// A monochrome adapter knows no colours: the console shows the caller's rows
// in greys, bright text bold and the answer field in reverse video.
TEST_F(MirrorTest, MonochromeAdapterShowsTheScreenWithoutColours) {
    ASSERT_NO_FATAL_FAILURE(StartAtThePrompt("xterm-256color", {{"HATCH_VIDEO", "vga-mono"}}));
    const VirtualScreen& console = door_->Console();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(console.RowText(row), door_->Caller().RowText(row)) << "row " << row;
    }
    EXPECT_EQ(ColouredCells(console), std::vector<std::string>{}) << door_->Describe();
    // Yellow on blue on the caller's side; bright on black on the console.
    EXPECT_EQ(door_->Caller().BackgroundAt(1, 20), 1);
    EXPECT_EQ(console.BackgroundAt(1, 20), 0);
    EXPECT_TRUE(console.CellAt(1, 20).bold) << door_->Describe();
    EXPECT_EQ(console.ForegroundAt(1, 20), 15);
    // The answer field, grey on the caller's side, is reverse video.
    EXPECT_EQ(console.BackgroundAt(kPromptRow, kFieldColumn), 7);
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

}  // namespace
}  // namespace e2e
