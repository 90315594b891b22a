// End-to-end tests of the picture preview: with PREVIEW ON the caller's
// screen during the preview equals the console's cell by cell, and the
// lookup screen is back on both sides after the key; a tiny picture of four
// known colours gives exact cells on the caller's line; PREVIEW ASK with N
// and with Y; GIF89A takes an ImageMagick GIF89a and draws it; a caller
// without colour gets plain characters and no colour codes; a file cut short
// gives the one-line notice and the door goes on; the sysop's chat works
// while the picture waits, and a hang-up then ends the door. And a gifspect.ctl without the
// new keys gives the bytes and console rows the door gave before them.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace e2e {
namespace {

// The preview's question and notices stand on the error rows' row 22, its
// key prompt on the door's last row.
constexpr int kKeyRow = 24;
const std::string kPressAnyKey = std::string(33, ' ') + "Press any key";
const std::string kAskRow = std::string(9, ' ') + "Show a preview of this picture?  (Y/N)";

std::filesystem::path Fixture(const std::string& relative_path) {
    return std::filesystem::path(GIFSPECT_SOURCE_DIR) / "tests" / "fixtures" / relative_path;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Example(const std::string& name) {
    return ReadBytes(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "examples" / name);
}

// QUARTERS.GIF: 2x2 pixels written by ImageMagick, top left yellow
// (FFFF55, PC 14), top right blue (0000AA, PC 1), bottom left red (AA0000,
// PC 4), bottom right white (FFFFFF, PC 15).
std::string Quarters() { return ReadBytes(Fixture("pictures/QUARTERS.GIF")); }

// A remote caller on COM1; graphics value 2 is ANSI colour, 0 plain text.
std::string Dorinfo(int graphics_value) {
    return "LANTERN BBS\r\nTARVO\r\nKELMI\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJane\r\nDoe\r\nTartu\r\n" +
           std::to_string(graphics_value) + "\r\n50\r\n60\r\n";
}

// A call from the caller's socket, started in directory with its first picture.
DoorOptions CallOptions(const std::filesystem::path& directory, const std::string& first_file,
                        std::vector<std::pair<std::string, std::string>> environment = {}) {
    DoorOptions options;
    options.arguments = {"1", first_file};
    options.working_directory = directory;
    options.caller_line = true;
    options.environment = std::move(environment);
    return options;
}

// What a cell shows: the colour of its lit part and of its dark part, as
// the eye sees them (a blank shows only its background, a full block only
// its foreground).
struct Shown {
    std::string glyph;
    int lit = -1;
    int dark = -1;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "'" << shown.glyph << "' lit " << shown.lit << " dark " << shown.dark;
}
Shown ShownAt(const VirtualScreen& screen, int row, int column) {
    const Cell cell = screen.CellAt(row, column);
    // The caller's terminal shows a bright foreground as bold plus colour 0-7.
    const int foreground = cell.foreground + (cell.bold && cell.foreground < 8 ? 8 : 0);
    if (cell.text == " ") return Shown{" ", -1, cell.background};
    if (cell.text == "█") return Shown{"█", foreground, -1};
    return Shown{cell.text, foreground, cell.background};
}

class PreviewTest : public ::testing::Test {
protected:
    void WriteCall(const std::string& configuration_lines, int graphics_value = 2) {
        directory_.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n" + configuration_lines);
        directory_.WriteFile("DORINFO1.DEF", Dorinfo(graphics_value));
        directory_.WriteFile("QUARTERS.GIF", Quarters());
        directory_.WriteFile("SUNSET.GIF", Example("SUNSET.GIF"));
        directory_.WriteFile("LEAF89.GIF", Example("LEAF89.GIF"));
    }

    DoorProcess& Start(const std::string& first_file,
                       std::vector<std::pair<std::string, std::string>> environment = {}) {
        door_ = std::make_unique<DoorProcess>(CallOptions(directory_.Path(), first_file, std::move(environment)));
        return *door_;
    }

    void WaitForBothSides(const std::function<bool(const VirtualScreen&)>& condition, const std::string& what) {
        ASSERT_TRUE(door_->WaitUntil([&] { return condition(door_->Console()) && condition(door_->Caller()); }))
            << "never on both sides: " << what << "\n" << door_->Describe();
        door_->Settle();
    }
    void WaitForPicture() {
        WaitForBothSides([](const VirtualScreen& s) { return s.RowText(kKeyRow) == kPressAnyKey; }, "the picture");
    }
    void WaitForPrompt() { WaitForBothSides(PromptWaitsWithCursorInField, "the prompt"); }

    TempDirectory directory_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_F(PreviewTest, PictureOnBothScreensThenTheLookupScreenComesBack) {
    WriteCall("PREVIEW ON\n");
    Start("SUNSET.GIF");
    WaitForPicture();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Caller().FindRow(kPrompt), 0) << "the picture stands alone\n" << door_->Describe();

    door_->SendAsCaller("x");
    WaitForPrompt();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("SUNSET.GIF", 16, 320, 200, 10699)) << door_->Describe();

    // The lookup screen is the one a door without previews shows at this point.
    TempDirectory plain_directory;
    plain_directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\n");
    plain_directory.WriteFile("DORINFO1.DEF", Dorinfo(2));
    plain_directory.WriteFile("SUNSET.GIF", Example("SUNSET.GIF"));
    DoorProcess plain(CallOptions(plain_directory.Path(), "SUNSET.GIF"));
    ASSERT_TRUE(plain.WaitUntil([&] { return PromptWaitsWithCursorInField(plain.Caller()); })) << plain.Describe();
    plain.Settle();
    EXPECT_TRUE(SameScreens(door_->Caller(), plain.Caller())) << door_->Describe() << plain.Describe();

    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    plain.SendAsCaller("\r");
    EXPECT_EQ(plain.WaitForExit(), 0) << plain.Describe();
}

// 2x2 pixels fit as 46x23 cells, centred from column 18: each pixel is 23
// columns wide, and row 12 holds the line between the top and bottom pixels.
// The cells as the caller's terminal shows them, and the bytes that drew them.
TEST_F(PreviewTest, FourKnownColoursGiveExactCellsOnTheCallersLine) {
    WriteCall("PREVIEW ON\n");
    Start("QUARTERS.GIF");
    WaitForPicture();
    const VirtualScreen& caller = door_->Caller();
    struct Expected {
        int row;
        int column;
        Shown shown;
    };
    const Expected cases[] = {
        {1, 18, {"█", 14, -1}},  {1, 40, {"█", 14, -1}},  {1, 41, {" ", -1, 1}},  {1, 63, {" ", -1, 1}},
        {11, 18, {"█", 14, -1}}, {11, 63, {" ", -1, 1}},  {12, 18, {"▀", 14, 4}}, {12, 40, {"▀", 14, 4}},
        {12, 41, {"▄", 15, 1}},  {12, 63, {"▄", 15, 1}},  {13, 18, {" ", -1, 4}}, {23, 40, {" ", -1, 4}},
        {13, 41, {"█", 15, -1}}, {23, 63, {"█", 15, -1}}, {1, 17, {" ", -1, 0}},  {23, 64, {" ", -1, 0}},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(ShownAt(caller, c.row, c.column), c.shown) << "row " << c.row << " column " << c.column;
    }
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();

    // On the line: a colour code only where the next cell needs another
    // colour, six in all. A blue space and a blue full block look alike, and
    // so do a red one of each: the one the pen already draws is taken.
    const std::string esc = "\x1b";
    const auto at_column_18 = [&](int row) { return esc + "[" + std::to_string(row) + ";18f"; };
    const std::string full(23, '\xDB'), upper(23, '\xDF'), lower(23, '\xDC'), blanks(23, ' ');
    std::string expected = "\f" + at_column_18(1) + esc + "[1;33m" + full + esc + "[44m" + blanks;
    for (int row = 2; row <= 11; ++row) expected += at_column_18(row) + full + blanks;
    expected += at_column_18(12) + esc + "[41m" + upper + esc + "[1;37m" + esc + "[44m" + lower;
    expected += at_column_18(13) + esc + "[41m" + blanks + full;
    for (int row = 14; row <= 23; ++row) expected += at_column_18(row) + blanks + full;
    expected += esc + "[24;34f" + esc + "[1;37m" + esc + "[40m" + "Press any key ";
    const std::string& bytes = door_->CallerBytes();
    const std::size_t picture = bytes.rfind('\f');
    ASSERT_NE(picture, std::string::npos) << Printable(bytes);
    EXPECT_EQ(bytes.substr(picture, expected.size()), expected) << Printable(bytes.substr(picture));
    door_->SendAsCaller("x");
    WaitForPrompt();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

TEST_F(PreviewTest, AskedFirstNoGoesOnWithoutThePicture) {
    WriteCall("PREVIEW ASK\n");
    Start("SUNSET.GIF");
    WaitForBothSides([](const VirtualScreen& s) { return s.RowText(kErrorRow) == kAskRow; }, "the question");
    EXPECT_EQ(door_->Caller().ForegroundAt(kErrorRow, 10), 14);
    door_->SendAsCaller("n");
    WaitForPrompt();
    EXPECT_EQ(door_->Caller().RowText(kErrorRow), "");
    EXPECT_FALSE(door_->Caller().EverShown("Press any key")) << door_->Describe();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

TEST_F(PreviewTest, AskedFirstYesDrawsThePicture) {
    WriteCall("PREVIEW ASK\n");
    Start("SUNSET.GIF");
    WaitForBothSides([](const VirtualScreen& s) { return s.RowText(kErrorRow) == kAskRow; }, "the question");
    door_->SendAsCaller("Y");
    WaitForPicture();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller(" ");
    WaitForPrompt();
    EXPECT_EQ(door_->Caller().RowText(kErrorRow), "");
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// LEAF89.GIF was written by ImageMagick's GIF89a encoder.
TEST_F(PreviewTest, Gif89aTakenAndDrawn) {
    WriteCall("GIF89A\nPREVIEW ON\n");
    Start("LEAF89.GIF");
    WaitForPicture();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("x");
    WaitForPrompt();
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("LEAF89.GIF", 4, 120, 90, 1296)) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(kErrorRow), "");
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// Graphics value 0: the colour operations do nothing, so no colour code
// goes down the line; the picture is drawn in ASCII by brightness.
TEST_F(PreviewTest, CallerWithoutColourGetsPlainCharacters) {
    WriteCall("PREVIEW ON\n", 0);
    Start("QUARTERS.GIF");
    WaitForPicture();
    const std::string& bytes = door_->CallerBytes();
    const std::size_t picture_start = bytes.rfind('\f');
    ASSERT_NE(picture_start, std::string::npos) << Printable(bytes);
    EXPECT_EQ(bytes.find('m', picture_start), std::string::npos) << "a colour code\n" << Printable(bytes);
    for (unsigned char byte : bytes.substr(picture_start)) EXPECT_LT(byte, 0x80) << Printable(bytes);
    // Yellow and white are the brightest, dark red next to black, dark blue black.
    EXPECT_EQ(door_->Caller().CellAt(1, 18).text, "@");
    EXPECT_EQ(door_->Caller().CellAt(1, 41).text, " ");
    EXPECT_EQ(door_->Caller().CellAt(23, 18).text, ".");
    EXPECT_EQ(door_->Caller().CellAt(23, 63).text, "@");
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("x");
    // Without colour the answer field is not drawn.
    WaitForBothSides([](const VirtualScreen& screen) {
        return PromptShown(screen) && screen.CursorRow() == kPromptRow && screen.CursorColumn() == kFieldColumn;
    }, "the prompt");
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

TEST_F(PreviewTest, FileCutShortGivesTheNoticeAndTheDoorGoesOn) {
    WriteCall("PREVIEW ON\n");
    const std::string sunset = Example("SUNSET.GIF");
    directory_.WriteFile("CUT.GIF", sunset.substr(0, sunset.size() / 2));
    Start("CUT.GIF");
    const std::string notice = std::string(9, ' ') + "No preview: the file ends inside the picture.  Press any key";
    WaitForBothSides([&](const VirtualScreen& s) { return s.RowText(kErrorRow) == notice; }, "the notice");
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("CUT.GIF", 16, 320, 200, static_cast<long>(sunset.size() / 2)));
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("x");
    WaitForPrompt();
    EXPECT_EQ(door_->Caller().RowText(kErrorRow), "");

    door_->SendAsCaller("SUNSET.GIF\r");
    WaitForPicture();
    door_->SendAsCaller("x");
    WaitForPrompt();
    EXPECT_EQ(door_->Caller().RowText(5), ResultRow("SUNSET.GIF", 16, 320, 200, static_cast<long>(sunset.size())));
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// The sysop's chat key works while the picture waits: chat runs on both
// sides, gives the picture back after ESC, and the caller's next key brings
// the lookup screen back.
TEST_F(PreviewTest, SysopChatWhileThePictureWaits) {
    WriteCall("PREVIEW ON\n");
    Start("SUNSET.GIF");
    WaitForPicture();
    door_->SendKeys(kAltC);
    WaitForBothSides([&](const VirtualScreen& s) { return s.Contains(kChatBanner); }, "the chat banner");
    door_->SendAsCaller("\x1b");
    WaitForBothSides([&](const VirtualScreen& s) { return !s.Contains(kChatBanner) && s.Contains("Press any key"); },
                     "the picture again");
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    door_->SendAsCaller("x");
    WaitForPrompt();
    EXPECT_TRUE(SameScreens(door_->Caller(), door_->Console())) << door_->Describe();
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("SUNSET.GIF", 16, 320, 200, 10699)) << door_->Describe();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
}

// The picture's key wait watches the line and the clock as every key wait
// does: a hang-up ends the door, and so does the time limit (ten minutes in
// five seconds here).
TEST_F(PreviewTest, HangUpAndTimeLimitEndTheDoorWhileThePictureWaits) {
    struct EndCase {
        const char* what;
        const char* clock;
        bool hang_up;
        std::string console_text;
    };
    const EndCase cases[] = {
        {"hang-up", "12:00:00", true, kCarrierDropped},
        {"time limit", "12:00:00x120", false, "Time limit exceeded"},
    };
    for (const EndCase& c : cases) {
        WriteCall("PREVIEW ON\n");
        Start("SUNSET.GIF", {{"HATCH_CLOCK", c.clock}});
        WaitForPicture();
        if (c.hang_up) door_->HangUpCaller();
        EXPECT_EQ(door_->WaitForExit(Milliseconds{30000}), 0) << c.what << "\n" << door_->Describe();
        EXPECT_TRUE(door_->Console().EverShown(c.console_text) ||
                    door_->ConsoleBytes().find(c.console_text) != std::string::npos)
            << c.what << "\n" << door_->Describe();
    }
}

// The session of the recording: a GIF87a row, a GIF89a file refused, a name
// not found, the end. The recording holds every byte the caller was sent and
// the console's rows 1-24 at the last prompt, as the door gave them before
// PREVIEW and GIF89A were there; the status row (25) counts time and is left
// out.
TEST(UnchangedDoorTest, WithoutTheNewKeysTheCallerGetsTheSameBytesAndTheConsoleTheSameRows) {
    TempDirectory directory;
    directory.WriteFile("gifspect.ctl", "BBSTYPE QUICK\nSTATUS ON\n");
    directory.WriteFile("DORINFO1.DEF", Dorinfo(2));
    directory.WriteFile("FIRST.GIF", GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234));
    directory.WriteFile("LEAF89.GIF", Example("LEAF89.GIF"));
    DoorProcess door(CallOptions(directory.Path(), "FIRST.GIF"));
    const auto wait_for_prompt = [&] {
        ASSERT_TRUE(door.WaitUntil([&] {
            return PromptWaitsWithCursorInField(door.Console()) && PromptWaitsWithCursorInField(door.Caller());
        }))
            << door.Describe();
        door.Settle();
    };
    const auto wait_for_error_row = [&](const std::string& start) {
        ASSERT_TRUE(door.WaitUntil([&] { return door.Caller().RowText(kErrorRow).find(start) != std::string::npos; }))
            << door.Describe();
        door.Settle();
    };
    wait_for_prompt();
    door.SendAsCaller("LEAF89.GIF\r");
    wait_for_error_row("Not a GIF file");
    door.SendAsCaller("x");
    wait_for_prompt();
    door.SendAsCaller("NOPE.GIF\r");
    wait_for_error_row("Error opening file");
    door.SendAsCaller("x");
    wait_for_prompt();
    std::string console_rows;
    for (int row = 1; row <= 24; ++row) console_rows += door.Console().RowText(row) + "\n";
    door.SendAsCaller("\r");
    ASSERT_EQ(door.WaitForExit(), 0) << door.Describe();

    EXPECT_EQ(door.CallerBytes(), ReadBytes(Fixture("sessions/plain_session.caller")))
        << Printable(door.CallerBytes());
    EXPECT_EQ(console_rows, ReadBytes(Fixture("sessions/plain_session.console")));
}

}  // namespace
}  // namespace e2e
