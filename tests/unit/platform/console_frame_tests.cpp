// Console frames from screen memory, in the strings of real terminfo
// entries: the first frame clears and draws, later ones send what changed
// and nothing else, a run of changed cells costs one cursor move, a blank
// row end one erase, and the cell that would scroll a terminal stays unsent.
#include "platform/terminal/console_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/support/terminal_type.h"

namespace {

using console_palette::Display;

// Occurrences may overlap, as the search resumes one character after each hit: three blanks hold "
// " twice. An empty part counts as 0, since find would otherwise match it at every position.
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ConsoleFrameTest : public ::testing::Test {
protected:
    void Start(const char* terminal_type) {
        std::string problem;
        ASSERT_TRUE(term_.Load(terminal_type, strings_, problem)) << terminal_type << ": " << problem;
        // Load has to come first: it fills strings_, whose colour and pair counts choose the
        // palette here.
        painter_.Start(strings_, console_palette::ChooseColourSetup(strings_.colours, strings_.pairs), true);
        // Two bytes a cell, character then attribute, so 80 by 25 takes 4000 bytes. Every cell
        // starts as a light grey blank on black.
        memory_.assign(static_cast<std::size_t>(screen_.columns * screen_.rows * 2), 0);
        for (std::size_t i = 0; i < memory_.size(); i += 2) {
            memory_[i] = ' ';
            memory_[i + 1] = 0x07;
        }
    }
    // The column runs on without wrapping checks, so text must fit the screen. Row 3, column 10
    // starts at byte (3 * 80 + 10) * 2 = 500.
    void Put(int row, int column, std::string_view text, std::uint8_t attribute) {
        for (char c : text) {
            const std::size_t index = static_cast<std::size_t>((row * screen_.columns + column++) * 2);
            memory_[index] = static_cast<std::uint8_t>(c);
            memory_[index + 1] = attribute;
        }
    }
    std::string Frame(console_frame::WindowSize window = {25, 80}) {
        std::string frame;
        painter_.Paint(screen_, memory_.data(), Display::Colour, window, frame);
        return frame;
    }

    terminal_strings::Strings strings_{};
    console_frame::Painter painter_;
    text_screen::TextScreen screen_{};
    std::vector<std::uint8_t> memory_;
    testsupport::TerminalTypeScope term_;
};

TEST_F(ConsoleFrameTest, TheFirstFrameClearsAndTheNextSendsOnlyWhatChanged) {
    Start("xterm-256color");
    Put(0, 0, "TITLE", 0x1E);
    const std::string first = Frame();
    // Position 0 means the frame begins with the reset and the clear, before any cell is drawn.
    EXPECT_EQ(first.find(strings_.reset_attributes + strings_.clear_screen), 0u);
    EXPECT_NE(first.find("TITLE"), std::string::npos);
    EXPECT_EQ(Frame(), "") << "nothing changed, nothing sent";

    Put(3, 10, "A", 0x0F);
    const std::string change = Frame();
    EXPECT_EQ(change.find(terminal_strings::CursorAddress(3, 10)), 0u);
    EXPECT_EQ(CountOf(change, "A"), 1u);
    EXPECT_EQ(CountOf(change, "TITLE"), 0u);
    // The cursor goes back where the BIOS has it.
    EXPECT_TRUE(change.ends_with(terminal_strings::CursorAddress(0, 0)));
}

TEST_F(ConsoleFrameTest, ARunOfChangedCellsCostsOneCursorMoveAndItsColourOnce) {
    Start("xterm-256color");
    // This frame uses up the clear and the full draw, so the next one holds the change alone.
    Frame();
    Put(2, 5, "0123456789", 0x1E);
    const std::string frame = Frame();
    EXPECT_EQ(CountOf(frame, terminal_strings::CursorAddress(2, 5)), 1u);
    EXPECT_EQ(CountOf(frame, "0123456789"), 1u);
    EXPECT_EQ(CountOf(frame, strings_.reset_attributes), 1u) << "one pen for the run";
}

TEST_F(ConsoleFrameTest, ABlankWhoseForegroundAloneChangedIsNotSentAgain) {
    Start("xterm-256color");
    Frame();
    Put(6, 0, std::string(80, ' '), 0x0E);  // yellow blanks on black look as grey ones do
    EXPECT_EQ(Frame(), "");
    Put(6, 0, std::string(80, ' '), 0x17);  // a blue background shows
    EXPECT_NE(Frame(), "");
}

// The row is filled with x first, so that the 78 blanks from column 2 on are a real change. Two
// blanks in a row anywhere in the frame would mean they were written as text.
TEST_F(ConsoleFrameTest, ABlankRowEndIsOneEraseInItsColour) {
    Start("xterm-256color");
    // One erase can stand for blue blanks only on a terminal whose erase keeps the current
    // background.
    ASSERT_TRUE(strings_.erase_keeps_background);
    Put(4, 0, std::string(80, 'x'), 0x07);
    Frame();
    Put(4, 2, std::string(78, ' '), 0x17);
    const std::string frame = Frame();
    EXPECT_EQ(CountOf(frame, strings_.clear_to_end_of_row), 1u);
    EXPECT_EQ(CountOf(frame, "  "), 0u) << "the blanks were written one by one";
}

TEST_F(ConsoleFrameTest, TheCellThatWouldScrollTheTerminalIsNotSent) {
    struct Case {
        const char* terminal_type;
        bool sent;
    };
    // Start runs again for each terminal, giving the same painter new strings and a blank screen.
    // Row 24, column 79 is the last cell.
    for (const Case& c : {Case{"xterm-256color", true}, Case{"ansi", false}}) {
        SCOPED_TRACE(c.terminal_type);
        Start(c.terminal_type);
        Frame();
        Put(24, 79, "Z", 0x07);
        EXPECT_EQ(Frame().find('Z') != std::string::npos, c.sent);
    }
}

TEST_F(ConsoleFrameTest, AForgottenTerminalIsClearedAndDrawnWhole) {
    Start("xterm-256color");
    Put(10, 30, "KEPT", 0x07);
    Frame();
    // Screen memory has not changed, so without this call the next frame would be empty.
    painter_.ForgetTerminal();
    const std::string frame = Frame();
    EXPECT_EQ(frame.find(strings_.reset_attributes + strings_.clear_screen), 0u);
    EXPECT_NE(frame.find("KEPT"), std::string::npos);
}

TEST_F(ConsoleFrameTest, AWindowTooSmallForTheScreenSaysSoOnItsLastRow) {
    Start("xterm-256color");
    const std::string frame = Frame({20, 60});
    EXPECT_NE(frame.find("terminal too small: 80x25 needed"), std::string::npos);
    // The notice takes the last of the 20 rows, which leaves 19 for the screen.
    EXPECT_EQ(painter_.DrawnRows(), 19);
    EXPECT_TRUE(painter_.NoticeShown());
}

}  // namespace
