// Screen capture from the screen memory the adapter displays, and its replay
// through the door's output: colours sent only where they change, the
// combined operation when both change, empty cells skipped, row ends
// repositioned, the last cell of row 24 never written.
//
// Remap tables are set throughout: the captured colours are the ones shown,
// already remapped, so the replay must send and show them unchanged.
#include "core/screen_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "core/output.h"
#include "kit/door_state.h"
#include "sysop_fixture.h"

namespace {

std::string caller_bytes;
void KeepCallerByte(std::uint8_t byte) { caller_bytes += static_cast<char>(byte); }

std::size_t CountOf(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

int Offset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }

void PutCell(ScreenImage& image, int column, int row, char character, std::uint8_t attribute) {
    image[Offset(column, row)] = static_cast<std::uint8_t>(character);
    image[Offset(column, row) + 1] = attribute;
}

class ReplayTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        Door.ColourRemap.Foreground[7] = 14;
        Door.ColourRemap.Foreground[12] = 10;
        Door.ColourRemap.Background[0] = 1;
        Door.ColourRemap.Background[4] = 6;
        caller_bytes.clear();
        SetCallerByteObserver(KeepCallerByte);
    }
    void TearDown() override {
        SetCallerByteObserver(nullptr);
        SysopConsoleTest::TearDown();
    }
    // A screen the replay must paint over: white on red blanks.
    static void PaintBackdrop() {
        crt::SetTextAttr(0x4F);
        crt::ClrScr();
    }
};

TEST_F(ReplayTest, UniformScreenTakesOneCombinedColourChange) {
    Door.LocalMode = false;  // the caller's bytes are watched
    ScreenImage image{};
    CaptureScreen(1, 1, 80, 24, image);  // blanks, light grey on black
    PaintBackdrop();
    ReplayScreen(1, 1, 80, 24, image);
    const std::string colours = "\x1b[0;37;40m";
    EXPECT_EQ(caller_bytes.find(colours), std::string("\x1b[1;1f").size());
    EXPECT_EQ(CountOf(caller_bytes, "m"), 1u);
    EXPECT_EQ(CountOf(caller_bytes, " "), 80u * 24u - 1u);
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (column == 80 && row == 24) continue;
            ASSERT_EQ(AttributeAt(column, row), 0x07) << column << "," << row;
        }
    }
    EXPECT_EQ(Door.CurrentForeground, 7);
    EXPECT_EQ(Door.CurrentBackground, 0);
}

TEST_F(ReplayTest, SendsOnlyTheColourThatChanged) {
    struct Cell {
        char character;
        std::uint8_t captured;
        std::uint8_t shown;
    };
    const Cell cells[] = {
        {'A', 0x1E, 0x1E},  // first cell: both colours at once
        {'B', 0x1C, 0x1C},  // foreground alone: 12 stays 12 although 12 is remapped
        {'C', 0x4C, 0x4C},  // background alone: 4 stays 4 although 4 is remapped
        {'D', 0x27, 0x27},  // both change: one combined change
        {'E', 0x9E, 0x1E},  // blinking: shown without the blink
        {'F', 0x1E, 0x1E},  // the same colour without blink: nothing sent
    };
    ScreenImage image{};
    for (int i = 0; i < 6; ++i) PutCell(image, i + 1, 1, cells[i].character, cells[i].captured);
    PaintBackdrop();
    Door.LocalMode = false;
    ReplayScreen(1, 1, 6, 1, image);
    // The caller is sent the captured colours, with no second remap.
    EXPECT_EQ(caller_bytes, "\x1b[1;1f\x1b[1;33;44mA\x1b[1;31mB\x1b[41mC\x1b[0;37;42mD\x1b[1;33;44mEF");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CharAt(i + 1, 1), static_cast<std::uint8_t>(cells[i].character));
        EXPECT_EQ(AttributeAt(i + 1, 1), cells[i].shown) << cells[i].character;
    }
}

TEST_F(ReplayTest, EmptyCellsAreSkippedAndRowEndsRepositioned) {
    crt::GotoXY(1, 2);
    crt::Write(".....");
    crt::GotoXY(1, 3);
    crt::Write(".....");
    ScreenImage image{};
    PutCell(image, 3, 2, 'a', 0x07);
    PutCell(image, 5, 2, 'c', 0x07);  // (4,2) holds nothing
    PutCell(image, 3, 3, 'd', 0x07);
    PutCell(image, 4, 3, 'e', 0x07);
    PutCell(image, 5, 3, 'f', 0x07);
    ReplayScreen(3, 2, 5, 3, image);
    EXPECT_EQ(RowText(2, 1, 5), "..ac.");
    EXPECT_EQ(RowText(3, 1, 5), "..def");
}

TEST_F(ReplayTest, LastCellOfRow24IsNeverWritten) {
    ScreenImage image{};
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) PutCell(image, column, row, 'X', 0x07);
    }
    ReplayScreen(1, 1, 80, 24, image);
    EXPECT_EQ(RowText(1), std::string(80, 'X'));
    EXPECT_EQ(RowText(24, 1, 79), std::string(79, 'X'));
    EXPECT_EQ(CharAt(80, 24), ' ');
    EXPECT_EQ(RowText(25), std::string(80, ' '));
}

// Nothing repositions the cursor below the rectangle's first row here, so
// the whole screen is one stretch of one colour: longer than any one text
// the door writes, and both sides still get every cell.
TEST_F(ReplayTest, AStretchLongerThanOneTextReachesBothSidesWhole) {
    ScreenImage image{};
    std::string expected_cells;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const char character = static_cast<char>('a' + (row * 80 + column) % 26);
            PutCell(image, column, row, character, 0x07);
            if (column != 80 || row != 24) expected_cells += character;
        }
    }
    PaintBackdrop();
    Door.LocalMode = false;
    ReplayScreen(1, 1, 80, 1, image);
    EXPECT_EQ(caller_bytes, "\x1b[1;1f\x1b[0;37;40m" + expected_cells);
    std::string shown;
    for (int row = 1; row <= 24; ++row) shown += RowText(row);
    EXPECT_EQ(shown.substr(0, expected_cells.size()), expected_cells);
}

struct CaptureCase {
    const char* name;
    bios::Adapter adapter;
    bool colour_display;
    std::uint16_t segment_read;
    std::uint8_t expected_character;
};

class CaptureTest : public SysopConsoleTest, public ::testing::WithParamInterface<CaptureCase> {};

// Each segment gets its own pattern, so the image tells which memory was
// read: the adapter's, whether COLOR or MONO is configured.
TEST_P(CaptureTest, ReadsTheDisplayedMemoryInsideTheRectangleOnly) {
    const CaptureCase& c = GetParam();
    bios::InitialiseAdapter();  // the BIOS answers which adapter it is
    bios::SetAdapter(c.adapter);
    Door.ColourDisplay = c.colour_display;
    for (std::uint16_t segment : {std::uint16_t{0xB000}, std::uint16_t{0xB800}}) {
        std::uint8_t* memory = bios::VideoMemory(segment);
        for (int offset = 0; offset < 4000; offset += 2) {
            memory[offset] = segment == 0xB000 ? 'M' : 'C';
            memory[offset + 1] = static_cast<std::uint8_t>(offset / 2 % 128);
        }
    }
    ScreenImage image{};
    image.fill(0x55);
    CaptureScreen(2, 3, 4, 5, image);
    const std::uint8_t* source = bios::VideoMemory(c.segment_read);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const int offset = Offset(column, row);
            const bool inside = column >= 2 && column <= 4 && row >= 3 && row <= 5;
            ASSERT_EQ(image[offset], inside ? source[offset] : 0) << column << "," << row;
            ASSERT_EQ(image[offset + 1], inside ? source[offset + 1] : 0) << column << "," << row;
        }
    }
    EXPECT_EQ(image[Offset(2, 3)], c.expected_character);
}

INSTANTIATE_TEST_SUITE_P(
    Memory, CaptureTest,
    ::testing::Values(CaptureCase{"ColourOnColour", bios::Adapter::VgaColour, true, 0xB800, 'C'},
                      CaptureCase{"MonoOnMono", bios::Adapter::Mda, false, 0xB000, 'M'},
                      CaptureCase{"MonoConfiguredOnColour", bios::Adapter::VgaColour, false, 0xB800, 'C'},
                      CaptureCase{"ColourConfiguredOnMono", bios::Adapter::Mda, true, 0xB000, 'M'}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

}  // namespace
