// End-to-end tests of the door run locally: the real gifspect binary with its
// console on a pseudo-terminal, started with the local switches, and the
// command-line and configuration ends of the program.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Only the letters a to z are changed, by their distance from 'a', so digits, dots and bytes
// outside ASCII pass through as they are. It works on its own copy, which leaves the caller's
// string alone.
std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// GoogleTest builds a new fixture object for each test, so the directory and the door process are
// not shared between tests. A test writes its configuration and pictures first, then calls Start,
// and from there works through the waiting helpers, which dereference door_ and so need Start to
// have run.
class LocalDoorTest : public ::testing::Test {
protected:
    void WriteConfiguration(const std::string& text) { directory_.WriteFile("gifspect.ctl", text); }
    void WriteGif(const std::string& name, std::string bytes) { directory_.WriteFile(name, bytes); }

    DoorProcess& Start(std::vector<std::string> arguments) {
        DoorOptions options;
        options.arguments = std::move(arguments);
        options.working_directory = directory_.Path();
        door_ = std::make_unique<DoorProcess>(std::move(options));
        return *door_;
    }

    // The prompt with its empty field, and the door quiet: it waits for a
    // key (the console is redrawn in bursts, so a prompt can show a moment
    // before the door has finished drawing around it).
    void WaitForPrompt() { WaitForScreen(PromptWaitsWithEmptyField); }

    // Waits for the prompt, then types the answer and ENTER.
    void Answer(const std::string& name) {
        // Waiting first keeps the keys from reaching the door while it is still drawing or showing
        // something else. An empty name sends just the carriage return, which is how the tests
        // press ENTER alone.
        WaitForPrompt();
        door_->SendKeys(name + "\r");
    }

    // Waits for the console to show what the condition asks and then for
    // the door to go quiet, so the rest of the screen is drawn as well: the
    // console arrives in bursts and a row can match in the middle of one.
    void WaitForScreen(const std::function<bool(const VirtualScreen&)>& condition) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // to its next statement with the failure recorded.
        ASSERT_TRUE(door_->WaitForConsole(condition)) << door_->Describe();
        door_->Settle();
    }

    // The whole row must match, not a part of it. An empty text waits for the row to become blank,
    // which the tests use to see an error message cleared.
    void WaitForRow(int row, const std::string& text) {
        ASSERT_TRUE(door_->WaitForConsole(
            [&](const VirtualScreen& screen) { return screen.RowText(row) == text; }))
            << "row " << row << " never read |" << text << "|\n" << door_->Describe();
        door_->Settle();
    }

    // Members are destroyed in reverse order, so the door declared after the directory goes away
    // first, while its working directory still exists.
    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

// --- The sysop's fast logon and the lookup loop ------------------------------

class FastLogonTest : public LocalDoorTest {
protected:
    // Each test of this fixture begins with the door at its prompt and FIRST.GIF already looked up
    // from the command line, so row 4 is taken and the first typed name gets row 5. The sysop's
    // name is given in lower case on purpose: the status line test expects it in capitals.
    void SetUp() override {
        WriteConfiguration("SYSOPFIRST jane\nSYSOPLAST doe\n");
        WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
        WriteGif("SECOND.GIF", GifHeader(GifVersion::Gif87a, 640, 480, 0x80, 70000));
        WriteGif("NEW89.GIF", GifHeader(GifVersion::Gif89a, 16, 16, 0x00, 100));
        Start({"/S", "FIRST.GIF"});
        WaitForPrompt();
    }

    // The colour count follows from the low three bits of the header's flag byte, as 2 to the
    // power of their value plus one: 0xF7 has 7 there and gives 256, 0x80 has 0 and gives 2.
    const std::string first_row_ = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
    const std::string second_row_ = ResultRow("SECOND.GIF", 2, 640, 480, 70000);
};

TEST_F(FastLogonTest, TitleStandsYellowOnBlueFromColumn15) {
    const VirtualScreen& screen = door_->Console();
    for (int row = 1; row <= 2; ++row) {
        SCOPED_TRACE("title row " + std::to_string(row));
        EXPECT_EQ(screen.TextAt(row, 1, 14), std::string(14, ' '));
        // The title band is 51 columns wide, 15 to 65. Its wording is left open; it just must not
        // be blank.
        EXPECT_NE(screen.TextAt(row, 15, 51), std::string(51, ' '));
        EXPECT_LE(screen.RowText(row).size(), 65u) << screen.RowText(row);
        // Columns 14 and 66 are the neighbours of the band, so a band one column too wide on
        // either side fails here.
        EXPECT_EQ(screen.BackgroundAt(row, 14), 0);
        EXPECT_EQ(screen.BackgroundAt(row, 66), 0);
        for (int column = 15; column <= 65; ++column) {
            EXPECT_EQ(screen.BackgroundAt(row, column), 1) << "column " << column;
            // The foreground of a blank cell can't be seen, so it is not held to yellow.
            if (screen.CellAt(row, column).text != " ") {
                EXPECT_EQ(screen.ForegroundAt(row, column), 14) << "column " << column;
            }
        }
    }
    EXPECT_EQ(screen.RowText(3), "");
}

TEST_F(FastLogonTest, FirstResultRowShowsTheHeaderInItsColours) {
    const VirtualScreen& screen = door_->Console();
    ASSERT_EQ(screen.RowText(4), first_row_) << door_->Describe();
    EXPECT_EQ(screen.ForegroundAt(4, 4), 11);  // the name
    // FIRST.GIF has nine characters, so a name that starts in column 4 ends in column 12.
    EXPECT_EQ(screen.ForegroundAt(4, 12), 11);
    struct Field {
        int label_column;
        int value_column;
    };
    // Each label ends in a colon two columns before its value, with a blank between: for the first
    // pair the value is at 26, the colon at 24.
    for (const Field field : {Field{18, 26}, Field{33, 41}, Field{49, 57}, Field{63, 70}}) {
        SCOPED_TRACE("field at column " + std::to_string(field.label_column));
        EXPECT_EQ(screen.ForegroundAt(4, field.label_column), 14);
        EXPECT_EQ(screen.ForegroundAt(4, field.value_column - 2), 14);  // the ':' of the label
        EXPECT_EQ(screen.ForegroundAt(4, field.value_column), 13);
    }
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(screen.BackgroundAt(4, column), 0) << "column " << column;
    }
}

TEST_F(FastLogonTest, PromptOnRow20WithTheFieldAtColumn42) {
    const VirtualScreen& screen = door_->Console();
    // The prompt text is 40 characters long and fills columns 1 to 40. The blank after it takes
    // column 41, which puts the field at 42.
    EXPECT_EQ(screen.TextAt(kPromptRow, 1, 41), kPrompt + " ");
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 1), 10);   // "Enter next GIF to view or"
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 25), 10);
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 27), 15);  // "ENTER"
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 31), 15);
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 33), 10);  // "to exit:"
    EXPECT_EQ(screen.ForegroundAt(kPromptRow, 40), 10);
    // Both edges of the field are checked from inside and outside, so a field that is shifted, too
    // short or too long is caught.
    EXPECT_EQ(screen.BackgroundAt(kPromptRow, kFieldColumn - 1), 0);
    EXPECT_EQ(screen.BackgroundAt(kPromptRow, kFieldColumn), 7);
    EXPECT_EQ(screen.BackgroundAt(kPromptRow, kFieldColumn + kFieldWidth - 1), 7);
    EXPECT_EQ(screen.BackgroundAt(kPromptRow, kFieldColumn + kFieldWidth), 0);
    EXPECT_EQ(screen.CursorRow(), kPromptRow);
    EXPECT_EQ(screen.CursorColumn(), kFieldColumn);
}

TEST_F(FastLogonTest, StatusLineShowsTheSysopAsCallerAndTenMinutes) {
    const VirtualScreen& screen = door_->Console();
    const std::string title = "Hatch Pilot - Node 1";
    EXPECT_EQ(screen.TextAt(25, 1, 9), "JANE DOE ");
    // The title is centred around column 40: it has 20 characters, so it starts at 40 - 10 = 30
    // and ends at 49.
    EXPECT_EQ(screen.TextAt(25, 40 - static_cast<int>(title.size()) / 2, static_cast<int>(title.size())),
              title);
    // The ten minutes are already running down when the prompt stands, so the minutes read 9. The
    // seconds depend on how fast the door started and are not compared.
    EXPECT_EQ(screen.TextAt(25, 70, 2), "9:") << screen.RowText(25);
    EXPECT_EQ(screen.ForegroundAt(25, 1), 12);
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(screen.BackgroundAt(25, column), 1) << "column " << column;
    }
}

TEST_F(FastLogonTest, TypedNamesAreShownOnTheFollowingRows) {
    // Names are case-blind; how the name found is spelt on the row is the
    // file system's business, so the row is compared case-blind.
    Answer("second.gif");
    WaitForScreen([&](const VirtualScreen& screen) {
        return UpperCase(screen.RowText(5)) == UpperCase(second_row_);
    });
    EXPECT_EQ(door_->Console().RowText(4), first_row_);
    // A name looked up before is not treated as a duplicate: it gets a row of its own again.
    Answer("FIRST.GIF");
    WaitForRow(6, first_row_);
    EXPECT_EQ(door_->Console().ForegroundAt(6, 4), 11);
    EXPECT_EQ(door_->Console().ForegroundAt(6, 26), 13);
}

TEST_F(FastLogonTest, MissingFileShowsTheOpenErrorAndKeepsItsRowForTheNext) {
    Answer("NOPE.GIF");
    const std::string error = "Error opening file NOPE.GIF. Press any key";
    WaitForScreen([&](const VirtualScreen& screen) {
        return screen.RowText(kErrorRow) == std::string(14, ' ') + error;
    });
    const VirtualScreen& screen = door_->Console();
    // The message starts in column 15 after 14 blanks. "Error opening file " is 19 characters long
    // and ends in column 33, so the eight characters of NOPE.GIF fill columns 34 to 41.
    EXPECT_EQ(screen.ForegroundAt(kErrorRow, 15), 14);  // "Error opening file "
    EXPECT_EQ(screen.ForegroundAt(kErrorRow, 34), 15);  // the name typed
    EXPECT_EQ(screen.ForegroundAt(kErrorRow, 41), 15);
    EXPECT_EQ(screen.ForegroundAt(kErrorRow, 44), 14);  // ". Press any key "

    door_->SendKeys("x");
    WaitForRow(kErrorRow, "");
    Answer("SECOND.GIF");
    // A file that could not be opened uses up no row, so the next picture still lands on row 5,
    // right below the first.
    WaitForRow(5, second_row_);
}

TEST_F(FastLogonTest, Gif89aFileIsRefusedAndItsRowStaysEmpty) {
    Answer("NEW89.GIF");
    const std::string error = "Not a GIF file, or header read error.     Press any key";
    WaitForScreen([&](const VirtualScreen& screen) {
        return screen.RowText(kErrorRow) == std::string(9, ' ') + error;
    });
    EXPECT_EQ(door_->Console().ForegroundAt(kErrorRow, 10), 14);
    // The message starts in column 10 and its first sentence is 37 characters long, ending in
    // column 46. Five blanks follow, so "Press any key" begins in column 52.
    EXPECT_EQ(door_->Console().ForegroundAt(kErrorRow, 52), 15);  // "Press any key"

    door_->SendKeys(" ");
    WaitForRow(kErrorRow, "");
    Answer("SECOND.GIF");
    // Unlike a missing file, a refused one does use up its row: row 5 stays blank and the next
    // picture goes to row 6.
    WaitForRow(6, second_row_);
    EXPECT_EQ(door_->Console().RowText(5), "");
}

TEST_F(FastLogonTest, EnterAloneEndsWithCodeZeroAndTheTerminalRestored) {
    Answer("");
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    // The sysop's shell takes the terminal over afterwards, so the door must have left the
    // alternate screen, shown the cursor again and gone back to line input.
    EXPECT_FALSE(door_->Console().OnAlternateScreen()) << door_->Describe();
    EXPECT_TRUE(door_->Console().CursorVisible()) << door_->Describe();
    EXPECT_TRUE(door_->ConsoleInCookedMode());
}

TEST_F(FastLogonTest, AnswerOfThreeCharactersEnds) {
    // The file does exist, so the door's ending can be put down to the length of the answer and
    // not to a failed lookup.
    WriteGif("ABC", GifHeader(GifVersion::Gif87a, 1, 1, 0));
    Answer("ABC");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// Rows 4 to 15 hold twelve results. The picture from the command line is the first, so the twelfth
// typed name is the thirteenth result and makes the list start over.
TEST_F(LocalDoorTest, ThirteenthResultBlanksRows4To15AndLandsOnRow4) {
    WriteConfiguration("");
    WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 100, 50, 0x00, 13));
    auto name = [](int number) { return std::string(number < 10 ? "A0" : "A") + std::to_string(number) + ".GIF"; };
    // The width differs for each number, so a result on the wrong row can't pass for its
    // neighbour: number 3 is A03.GIF at 103 by 50. Flag byte 0x01 gives 2 to the power of 2, hence
    // 4 colours.
    auto row_of = [&](int number) { return ResultRow(name(number), 4, 100 + number, 50, 13); };
    for (int number = 1; number <= 12; ++number) {
        WriteGif(name(number), GifHeader(GifVersion::Gif87a, static_cast<std::uint16_t>(100 + number), 50, 0x01, 13));
    }
    Start({"/S", "FIRST.GIF"});
    for (int number = 1; number <= 11; ++number) Answer(name(number));
    // Answer returns once the keys are sent, not when the result is drawn, so the last row has to
    // be waited for before the rows are compared.
    WaitForRow(15, row_of(11));
    for (int number = 1; number <= 11; ++number) {
        // Number 1 is the second result and stands on row 5, number 11 is the twelfth and stands
        // on row 15.
        EXPECT_EQ(door_->Console().RowText(4 + number), row_of(number)) << "result " << number + 1;
    }

    Answer(name(12));
    WaitForRow(4, row_of(12));
    for (int row = 5; row <= 15; ++row) EXPECT_EQ(door_->Console().RowText(row), "") << "row " << row;
    EXPECT_EQ(door_->Console().RowText(kPromptRow).substr(0, kPrompt.size()), kPrompt);
}

// --- Command line --------------------------------------------------------------

struct CommandLineCase {
    // It becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    std::string label;
    std::vector<std::string> arguments;
    // 2 stands for a wrong number of parameters and comes with the usage text; 1 stands for a
    // second parameter that is turned down, without that text.
    int exit_code;
};

class CommandLineTest : public LocalDoorTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, EndsWithItsCode) {
    // Even an empty configuration file has to be there, or the door could end over the missing
    // file and not over its parameters.
    WriteConfiguration("");
    Start(GetParam().arguments);
    ASSERT_EQ(door_->WaitForExit(), GetParam().exit_code) << door_->Describe();
    const VirtualScreen& screen = door_->Console();
    // FindRow gives 0 when no row holds the text; screen rows count from 1.
    const int error_row = screen.FindRow("Error in command line!");
    if (GetParam().exit_code == 2) {
        // Written before the door starts, so it stays for the sysop to read.
        ASSERT_NE(error_row, 0) << door_->Describe();
        EXPECT_EQ(screen.RowText(error_row - 1), "");
        EXPECT_EQ(screen.RowText(error_row), "          Error in command line!  Program needs 2 parameters!");
        EXPECT_EQ(screen.RowText(error_row + 1), "          Usage: GIFSPECT drive:\\dir\\;drive:\\dir\\ filename");
        EXPECT_EQ(screen.RowText(error_row + 2), "");
    } else {
        EXPECT_EQ(error_row, 0) << door_->Describe();
    }
    EXPECT_FALSE(screen.EverShown("Enter next GIF")) << door_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CommandLineTest,
    ::testing::Values(CommandLineCase{"NoParameters", {}, 2},
                      CommandLineCase{"OneParameter", {"FIRST.GIF"}, 2},
                      CommandLineCase{"ThreeParameters", {"/S", "FIRST.GIF", "MORE"}, 2},
                      CommandLineCase{"SecondWithoutDotGif", {"/S", "PICTURE.PNG"}, 1},
                      CommandLineCase{"DotGifOnlyInTheDirectory", {"C:\\GIF\\", "GIF"}, 1}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

TEST_F(LocalDoorTest, LowerCaseFirstNameIsAccepted) {
    WriteConfiguration("");
    WriteGif("x.gif", GifHeader(GifVersion::Gif87a, 8, 8, 0x02, 20));
    Start({"/S", "x.gif"});
    // The name given in lower case is shown in capitals. Flag byte 0x02 gives 2 to the power of 3,
    // which is 8 colours.
    WaitForRow(4, ResultRow("X.GIF", 8, 8, 8, 20));
}

TEST_F(LocalDoorTest, DotGifAnywhereInTheSecondParameterIsAccepted) {
    WriteConfiguration("");
    Start({"/S", "A.GIF.BAK"});
    // Nothing typed yet, so the error names no file.
    WaitForRow(kErrorRow, std::string(14, ' ') + "Error opening file . Press any key");
    // This key dismisses the error message; the empty answer after it is what ends the door.
    door_->SendKeys("\r");
    Answer("");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// --- Configuration ends ----------------------------------------------------------

TEST_F(LocalDoorTest, MissingConfigurationEndsWithCodeZeroAfterTwoSeconds) {
    WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 1, 1, 0));
    // The clock is read before the process is started, so the time measured includes the start and
    // can only come out longer than the door's own pause.
    const auto start = std::chrono::steady_clock::now();
    Start({"/S", "FIRST.GIF"});
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Just a lower limit is checked, 100 milliseconds under the two seconds, so a slow machine
    // does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    // The bells ring rather than show.
    EXPECT_TRUE(door_->Console().EverShownRow("Configuration file, gifspect.ctl, is missing!")) << door_->Describe();
    EXPECT_GE(door_->Console().BellCount(), 1);
    EXPECT_FALSE(door_->Console().EverShown("Enter next GIF"));
}

TEST_F(LocalDoorTest, BadBbsTypeEndsWithTheLineBetweenBellLines) {
    WriteConfiguration("SYSOPFIRST JANE\nBbsType Pcb\n");
    WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 1, 1, 0));
    Start({"/S", "FIRST.GIF"});
    // The line as written in the file, before upper-casing; the bell lines
    // around it show empty.
    WaitForScreen([](const VirtualScreen& screen) {
        const int row = screen.FindRow("Invalid Parameter, ");
        // The row must be past the first for the row above it to exist. This also rules out 0,
        // which means the text was not found.
        return row > 1 && screen.RowText(row) == "Invalid Parameter, BbsType Pcb" &&
               screen.RowText(row - 1).empty() && screen.RowText(row + 1).empty();
    });
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_GE(door_->Console().BellCount(), 1);
    EXPECT_FALSE(door_->Console().EverShown("Enter next GIF"));
}

// --- The door's own switches -------------------------------------------------------

TEST_F(LocalDoorTest, LocalModeAsksTheCallersNames) {
    WriteConfiguration("");
    WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 2, 3, 0x07, 13));
    Start({"/L", "FIRST.GIF"});
    WaitForScreen([](const VirtualScreen& screen) {
        const int row = screen.FindRow("Please enter your first name:");
        // The check looks two rows up, so the question has to stand on row 3 or below.
        return row > 2 && screen.RowText(row + 1) == ">" &&
               screen.RowText(row - 2) == "Local mode operation enabled." && screen.RowText(row - 1).empty();
    });
    door_->SendKeys("jane\r");
    WaitForScreen([](const VirtualScreen& screen) {
        const int row = screen.FindRow("Please enter your last name:");
        return row != 0 && screen.RowText(row + 1) == ">";
    });
    door_->SendKeys("doe\r");
    WaitForPrompt();
    EXPECT_EQ(door_->Console().RowText(4), ResultRow("FIRST.GIF", 256, 2, 3, 13));
    EXPECT_EQ(door_->Console().TextAt(25, 1, 9), "JANE DOE ");  // stored upper-cased
    Answer("");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

TEST_F(LocalDoorTest, MaintenanceModeAsksNothing) {
    WriteConfiguration("");
    WriteGif("FIRST.GIF", GifHeader(GifVersion::Gif87a, 2, 3, 0x00, 13));
    Start({"/M", "FIRST.GIF"});
    WaitForPrompt();
    // EverShown covers what has been on the screen so far and not just what is there now, so a
    // question asked and then wiped would be noticed.
    EXPECT_FALSE(door_->Console().EverShown("Please enter your"));
    EXPECT_EQ(door_->Console().RowText(4), ResultRow("FIRST.GIF", 2, 2, 3, 13));
    EXPECT_EQ(door_->Console().TextAt(25, 1, 12), "SYSTEM MAINT");
    Answer("");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

TEST_F(LocalDoorTest, HelpSwitchShowsTheOptionsAndEndsWithCodeZero) {
    WriteConfiguration("");
    // The help switch takes the place of the first parameter, but a file name still has to follow:
    // a single parameter ends with code 2.
    Start({"?", "FIRST.GIF"});
    ASSERT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    const VirtualScreen& screen = door_->Console();
    EXPECT_TRUE(screen.EverShown(" -=- Command Line options")) << door_->Describe();
    for (const char* line : {"            /L - Local mode", "            /M - Maintenance (optional)",
                             "            /S - Sysop Fast-Logon"}) {
        EXPECT_TRUE(screen.EverShownRow(line)) << line << "\n" << door_->Describe();
    }
    EXPECT_FALSE(screen.EverShown("Enter next GIF"));
}

}  // namespace
}  // namespace e2e
