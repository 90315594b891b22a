// End-to-end tests of the picture preview: with PREVIEW ON the caller's
// screen during the preview equals the console's cell by cell, and the
// lookup screen is back on both sides after the key; a tiny picture of four
// known colours gives exact cells on the caller's line; PREVIEW ASK with N
// and with Y; GIF89A takes an ImageMagick GIF89a and draws it; a caller
// without colour gets plain characters and no colour codes; a file cut short
// gives the one-line notice and the door goes on; the sysop's chat works
// while the picture waits, and a hang-up then ends the door. And a gifspect.ctl without the
// new keys gives the bytes and console rows the door gave before them. A
// picture with tens of MB before its image gives the notice of its bound,
// and a signal or a hang-up while a picture decodes ends the door at once.
#include "door_screen.h"
#include "harness.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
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

// ---- Bounds on a decode, and ends during one --------------------------------------------

// SUNSET.GIF with the smallest comment extensions (5 bytes for each byte of
// comment) between its 16-colour table and its image, as an uploader packs
// them to hold a door busy.
std::string SunsetWithCommentsBeforeImage(std::size_t bytes_of_records) {
    const std::string sunset = Example("SUNSET.GIF");
    const std::size_t after_table = 13 + 3 * 16;
    std::string records;
    records.reserve(bytes_of_records);
    while (records.size() + 5 <= bytes_of_records) records.append("\x21\xFE\x01x\x00", 5);
    return sunset.substr(0, after_table) + records + sunset.substr(after_table);
}

// A 16x16 image whose LZW data is nothing but clear codes (9 bits each, so
// eight of them fill 9 bytes): no pixel ever comes, and giflib takes about
// a quarter of a microsecond for each, so its decode lasts until the clock
// stops it.
std::string ImageOfClearCodes(std::size_t data_bytes) {
    std::string gif = "GIF87a";
    gif += std::string("\x10\x00\x10\x00\xF7\x00\x00", 7) + std::string(768, '\0');
    gif += std::string(",\0\0\0\0\x10\x00\x10\x00\x00\x08", 11);
    const std::string eight_clear_codes("\x00\x01\x02\x04\x08\x10\x20\x40\x80", 9);
    gif.reserve(gif.size() + data_bytes + data_bytes / 255 + 2);
    // The codes run on across the blocks of 255 bytes.
    for (std::size_t at = 0; at < data_bytes; at += 255) {
        gif += '\xFF';
        for (std::size_t i = 0; i < 255; ++i) gif += eight_clear_codes[(at + i) % 9];
    }
    return gif + std::string("\x00;", 2);
}

// 20 MB of extension blocks before the image are refused at the first 4 MiB
// with the notice, and the log says which bound.
TEST_F(PreviewTest, TensOfMegabytesBeforeTheImageGiveTheNoticeAndTheLogLine) {
    WriteCall("PREVIEW ON\n");
    const std::string flood = SunsetWithCommentsBeforeImage(20'000'000);
    directory_.WriteFile("FLOOD.GIF", flood);
    const std::filesystem::path log = directory_.Path() / "door.log";
    Start("FLOOD.GIF", {{"HATCH_LOG", log.string()}});
    const std::string notice = std::string(9, ' ') + "No preview: the file has over 4 MB before its image.  Press any key";
    WaitForBothSides([&](const VirtualScreen& s) { return s.RowText(kErrorRow) == notice; }, "the notice");
    EXPECT_EQ(door_->Caller().RowText(4), ResultRow("FLOOD.GIF", 16, 320, 200, static_cast<long>(flood.size())));
    door_->SendAsCaller("x");
    WaitForPrompt();
    door_->SendAsCaller("\r");
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    EXPECT_NE(ReadBytes(log).find("preview of \"FLOOD.GIF\" not drawn: the file has over 4 MB before its image"),
              std::string::npos)
        << ReadBytes(log);
}

enum class EndDuringDecode { Sigterm, Sighup, LineClosed };

struct DecodeEndCase {
    std::string label;
    EndDuringDecode end;
    std::string logged_end;
};
std::ostream& operator<<(std::ostream& out, const DecodeEndCase& c) { return out << c.label; }

class PreviewEndTest : public PreviewTest, public ::testing::WithParamInterface<DecodeEndCase> {};

// The end comes while the picture is still being decoded (it would take 5 s
// before the clock stops it): the door ends within a second, in the order of
// any other end, and nobody gets the notice the decode would have ended in.
// Before the decode asked the machine, the end waited for it.
TEST_P(PreviewEndTest, AnEndDuringTheDecodeIsActedOnAtOnce) {
    const DecodeEndCase& c = GetParam();
    WriteCall("PREVIEW ON\n");
    const std::string clear_codes = ImageOfClearCodes(30'000'000);
    directory_.WriteFile("CLEAR.GIF", clear_codes);
    const std::filesystem::path log = directory_.Path() / "door.log";
    Start("CLEAR.GIF", {{"HATCH_LOG", log.string()}});
    // The row reaches the caller at the decode's first look at the machine.
    const std::string row = ResultRow("CLEAR.GIF", 256, 16, 16, static_cast<long>(clear_codes.size()));
    ASSERT_TRUE(door_->WaitForCaller([&](const VirtualScreen& s) { return s.RowText(4) == row; }))
        << door_->Describe();
    const auto ended_at = std::chrono::steady_clock::now();
    switch (c.end) {
        case EndDuringDecode::Sigterm: door_->Signal(SIGTERM); break;
        case EndDuringDecode::Sighup: door_->Signal(SIGHUP); break;
        case EndDuringDecode::LineClosed: door_->HangUpCaller(); break;
    }
    EXPECT_EQ(door_->WaitForExit(), 0) << door_->Describe();
    // A second is the aim; the margin is for a loaded machine, and still
    // short of the clock's 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - ended_at, Milliseconds{3000}) << door_->Describe();
    EXPECT_FALSE(door_->Caller().EverShown("No preview")) << door_->Describe();
    EXPECT_FALSE(door_->Console().EverShown("No preview")) << door_->Describe();
    EXPECT_EQ(door_->Console().EverShown(kCarrierDropped), c.end != EndDuringDecode::Sigterm) << door_->Describe();
    EXPECT_TRUE(door_->Console().EverShown(kPortReleased)) << door_->Describe();
    EXPECT_TRUE(door_->ConsoleInCookedMode()) << door_->Describe();
    EXPECT_NE(ReadBytes(log).find("end, exit code 0, " + c.logged_end), std::string::npos) << ReadBytes(log);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewEndTest,
    ::testing::Values(DecodeEndCase{"Sigterm", EndDuringDecode::Sigterm, "signal SIGTERM"},
                      DecodeEndCase{"Sighup", EndDuringDecode::Sighup, "carrier dropped"},
                      DecodeEndCase{"CallerLineClosed", EndDuringDecode::LineClosed, "carrier dropped"}),
    [](const ::testing::TestParamInfo<DecodeEndCase>& info) { return info.param.label; });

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
