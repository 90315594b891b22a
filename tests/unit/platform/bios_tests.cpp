// The BIOS video model through int 10h and int 11h, as the console unit asks
// it, for every adapter; the screen segments and the keyboard buffer.
#include "platform/pc/bios.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "platform/pc/machine.h"
#include "unit/support/settings_environment.h"

namespace {

using bios::Adapter;

class BiosTest : public ::testing::Test {
protected:
    // Adapter, screen and key buffer are global and outlive a test, so each one starts from a
    // fresh adapter and no waiting keys. The adapter comes from HATCH_VIDEO, which means a value
    // left in the environment would change the tests that do not pick their own.
    void SetUp() override {
        bios::InitialiseAdapter();
        bios::ClearKeyboard();
    }
    void TearDown() override { bios::SetAdapter(Adapter::VgaColour); }

    // Runs one int 10h call and returns the registers as the BIOS left them. A register the call
    // does not answer in keeps the value passed in, which the tests use to detect an unsupported
    // function.
    static machine::Registers Video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                                    std::uint16_t dx = 0) {
        machine::Registers registers;
        registers.ax = ax;
        registers.bx = bx;
        registers.cx = cx;
        registers.dx = dx;
        machine::Intr(0x10, registers);
        return registers;
    }
};

// HATCH_VIDEO: each name its adapter; unset or empty is the VGA; any other
// name stops the machine, naming the variable and the names it takes.
TEST_F(BiosTest, HatchVideoNamesTheAdapterOrStopsTheMachine) {
    const std::pair<const char*, Adapter> names[] = {{"vga", Adapter::VgaColour}, {"vga-mono", Adapter::VgaMono},
                                                     {"ega", Adapter::EgaColour}, {"ega-mono", Adapter::EgaMono},
                                                     {"cga", Adapter::Cga},       {"mda", Adapter::Mda},
                                                     {"", Adapter::VgaColour}};
    for (const auto& [name, adapter] : names) {
        testsupport::SetSetting("HATCH_VIDEO", name);
        EXPECT_EQ(bios::InitialiseAdapter(), std::nullopt) << name;
        EXPECT_EQ(bios::CurrentAdapter(), adapter) << name;
    }
    for (const char* wrong : {"VGA", "xga", "vga "}) {
        testsupport::SetSetting("HATCH_VIDEO", wrong);
        const SettingCheck check = bios::InitialiseAdapter();
        ASSERT_TRUE(check.has_value()) << wrong;
        EXPECT_EQ(check->variable, "HATCH_VIDEO");
        EXPECT_EQ(check->value, wrong);
        EXPECT_EQ(check->reason, "no such adapter (vga, vga-mono, ega, ega-mono, cga, mda)");
    }
    testsupport::ClearSetting("HATCH_VIDEO");
}

struct AdapterCase {
    Adapter adapter;
    std::uint16_t ega_bx;       // BX after AH=12h BL=10h (0010h: no EGA BIOS)
    std::uint16_t font_cx;      // CX after AX=1130h in the 25-row mode (0: no answer)
    std::uint8_t equipment;     // bits 4-5 of the equipment list
    std::uint16_t segment;      // the segment the adapter decodes
    std::uint16_t start_mode;
    int rows_8x8;               // rows of CO80 + Font8x8
};

// The columns move together: monochrome adapters pair equipment value 3 with segment B000h and
// mode 7, colour ones 2 with B800h and mode 3. With 8-line characters the VGA's 400 scan lines
// give 50 rows and the EGA's 350 give 43, while CGA and MDA stay at 25.
const AdapterCase kAdapters[] = {
    {Adapter::VgaColour, 0x0003, 16, 2, 0xB800, 3, 50},
    {Adapter::VgaMono, 0x0103, 16, 3, 0xB000, 7, 50},
    {Adapter::EgaColour, 0x0003, 14, 2, 0xB800, 3, 43},
    {Adapter::EgaMono, 0x0103, 14, 3, 0xB000, 7, 43},
    {Adapter::Cga, 0x0010, 0, 2, 0xB800, 3, 25},
    {Adapter::Mda, 0x0010, 0, 3, 0xB000, 7, 25},
};

TEST_F(BiosTest, EgaInformationFontHeightAndEquipmentPerAdapter) {
    for (const AdapterCase& c : kAdapters) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        bios::SetAdapter(c.adapter);
        // BL = 10h is the subfunction asked for. Without an EGA BIOS nobody answers, so BX comes
        // back as the 0010h that went in.
        EXPECT_EQ(Video(0x1200, 0x0010).bx, c.ega_bx);
        const machine::Registers font = Video(0x1130, 0x0000, 0x0000, 0x0000);
        EXPECT_EQ(font.cx, c.font_cx);
        if (c.font_cx != 0) {
            // DL holds the number of rows less one, hence 24 for 25 rows.
            EXPECT_EQ(font.dx & 0xFF, 24);
        }
        machine::Registers equipment;
        machine::Intr(0x11, equipment);
        // The shift and mask isolate bits 4 and 5, the initial video mode.
        EXPECT_EQ((equipment.ax >> 4) & 3, c.equipment);
        EXPECT_EQ(bios::ActiveVideoSegment(), c.segment);
        EXPECT_EQ(Video(0x0F00).al(), c.start_mode);
        EXPECT_EQ(Video(0x0F00).ah(), 80);
    }
}

TEST_F(BiosTest, EightPixelFontModeRowsAndFontHeight) {
    for (const AdapterCase& c : kAdapters) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        bios::SetAdapter(c.adapter);
        // Adding 256 to the mode number requests the 8x8 font. Adapters without a loadable font
        // ignore it and keep 25 rows.
        bios::SetVideoMode(3 + 256);
        EXPECT_EQ(bios::Screen().rows, c.rows_8x8);
        if (c.font_cx != 0) {
            const machine::Registers font = Video(0x1130);
            EXPECT_EQ(font.cx, c.rows_8x8 > 25 ? 8 : c.font_cx);
            EXPECT_EQ(font.dx & 0xFF, c.rows_8x8 - 1);
        }
        bios::SetVideoMode(c.start_mode);
        EXPECT_EQ(bios::Screen().rows, 25);
    }
}

TEST_F(BiosTest, CursorShapeWithTheInvisibleBit) {
    // CH carries the start line, and its bit 5 (20h) hides the cursor. The bit has to survive the
    // read back, so that a caller can save the shape and restore it later.
    Video(0x0100, 0, 0x2000);
    EXPECT_TRUE(bios::Screen().cursor_hidden);
    EXPECT_EQ(Video(0x0300).ch(), 0x20);

    Video(0x0100, 0, 0x0E0F);
    EXPECT_FALSE(bios::Screen().cursor_hidden);
    const machine::Registers shape = Video(0x0300);
    EXPECT_EQ(shape.cx, 0x0E0F);
}

TEST_F(BiosTest, CursorPositionSetAndRead) {
    // DH is the row and DL the column, both counted from 0: 0Ch = 12 and 27h = 39.
    Video(0x0200, 0, 0, 0x0C27);  // row 12, column 39
    EXPECT_EQ(bios::Screen().cursor_y, 12);
    EXPECT_EQ(bios::Screen().cursor_x, 39);
    EXPECT_EQ(Video(0x0300).dx, 0x0C27);
}

TEST_F(BiosTest, ModeSetClearsMemoryAndHomesTheCursor) {
    // 25 rows, and 50 rows with the 8x8 font: the last cell of each screen.
    for (const auto& [mode, last_cell] : {std::pair<std::uint16_t, std::size_t>{3, 3998}, {3 + 256, 7998}}) {
        std::uint8_t* memory = bios::ActiveVideoMemory();
        memory[0] = 'X';
        memory[1] = 0x1F;
        memory[last_cell] = 'Y';
        memory[last_cell + 1] = 0x4E;
        memory[20000] = 'Z';  // beyond every screen: no mode shows it, none keeps it
        Video(0x0200, 0, 0, 0x0505);
        bios::SetVideoMode(mode);
        EXPECT_EQ(memory[0], ' ') << mode;
        EXPECT_EQ(memory[1], 0x07) << mode;
        EXPECT_EQ(memory[last_cell], ' ') << mode;
        EXPECT_EQ(memory[last_cell + 1], 0x07) << mode;
        EXPECT_NE(memory[20000], 'Z') << mode;
        EXPECT_EQ(bios::Screen().cursor_x, 0) << mode;
        EXPECT_EQ(bios::Screen().cursor_y, 0) << mode;
        EXPECT_FALSE(bios::Screen().cursor_hidden) << mode;
    }
}

TEST_F(BiosTest, ModeSetGivesTheUnderlineCursorOfTheFont) {
    const struct {
        Adapter adapter;
        std::uint16_t mode;
        std::uint16_t shape;
    } cases[] = {
        {Adapter::VgaColour, 3, 0x0D0E}, {Adapter::VgaColour, 259, 0x0607}, {Adapter::EgaColour, 3, 0x0B0C},
        {Adapter::Mda, 7, 0x0B0C},       {Adapter::Cga, 3, 0x0607},
    };
    for (const auto& c : cases) {
        bios::SetAdapter(c.adapter);
        bios::SetVideoMode(c.mode);
        EXPECT_EQ(Video(0x0300).cx, c.shape) << static_cast<int>(c.adapter) << " mode " << c.mode;
    }
}

TEST_F(BiosTest, TheSegmentNotDecodedReadsOpenBus) {
    for (const Adapter adapter : {Adapter::VgaColour, Adapter::Mda}) {
        bios::SetAdapter(adapter);
        const std::uint16_t other = bios::ActiveVideoSegment() == 0xB800 ? 0xB000 : 0xB800;
        std::uint8_t* floating = bios::VideoMemory(other);
        floating[0] = 'A';
        // The segment has to be requested again after the write: it is this second call that must
        // show FFh once more, with the 'A' lost. Index 32767 is the last byte of the 32 KiB
        // window.
        floating = bios::VideoMemory(other);
        EXPECT_EQ(floating[0], 0xFF);
        EXPECT_EQ(floating[32767], 0xFF);
        EXPECT_EQ(bios::VideoMemory(bios::ActiveVideoSegment())[0], ' ');
        EXPECT_EQ(bios::ActiveVideoMemory(), bios::VideoMemory(bios::ActiveVideoSegment()));
    }
}

// Past every screen too: what a program left in a segment is gone when an
// adapter decodes it again.
TEST_F(BiosTest, ASegmentDecodedAgainHoldsNothingOfBefore) {
    bios::SetAdapter(Adapter::Mda);
    bios::ActiveVideoMemory()[0] = 'X';
    bios::ActiveVideoMemory()[20000] = 'Z';
    bios::SetAdapter(Adapter::VgaColour);
    bios::SetAdapter(Adapter::Mda);
    EXPECT_EQ(bios::ActiveVideoMemory()[0], ' ');
    EXPECT_EQ(bios::ActiveVideoMemory()[20000], 0);
}

TEST_F(BiosTest, MonochromeAdapterStaysInTheMonoMode) {
    bios::SetAdapter(Adapter::EgaMono);
    // Asking for colour mode 3 on a monochrome adapter yields mode 7, and the segment stays at
    // B000h.
    bios::SetVideoMode(3);
    EXPECT_EQ(bios::Screen().mode, 7);
    EXPECT_EQ(bios::ActiveVideoSegment(), 0xB000);
}

TEST_F(BiosTest, ScreenGenerationMovesOnChanges) {
    const std::uint64_t before = bios::ScreenGeneration();
    Video(0x0200, 0, 0, 0x0101);
    // Only growth is promised, not a step of one, so callers should compare for change and not
    // count.
    EXPECT_GT(bios::ScreenGeneration(), before);
}

TEST_F(BiosTest, KeyboardBufferIsAFifoOfFifteenKeys) {
    EXPECT_FALSE(bios::KeyWaiting());
    // Five more keys than fit. The surplus is dropped at the new end, so the first fifteen, 'a' to
    // 'o', come out in order and none is overwritten.
    for (std::uint8_t i = 0; i < 20; ++i) bios::PushKey({static_cast<std::uint8_t>('a' + i), i});
    EXPECT_TRUE(bios::KeyboardFull());
    for (std::uint8_t i = 0; i < 15; ++i) {
        ASSERT_TRUE(bios::KeyWaiting());
        const bios::Key key = bios::PopKey();
        EXPECT_EQ(key.ascii, 'a' + i);
        EXPECT_EQ(key.scan, i);
    }
    EXPECT_FALSE(bios::KeyWaiting());
}

// Function 01h looks at the next key without removing it and function 00h takes it, so the second
// look finds nothing. The zero flag, 40h, is set when no key waits. AX holds the scan code in its
// high byte and the character in its low byte, here 72 and 0.
TEST_F(BiosTest, KeyboardInterruptReadsAndPeeks) {
    bios::PushKey({0, 72});
    machine::Registers peek;
    peek.ax = 0x0100;
    machine::Intr(0x16, peek);
    EXPECT_EQ(peek.ax, 72 << 8);
    EXPECT_EQ(peek.flags & 0x40, 0);
    machine::Registers read;
    read.ax = 0x0000;
    machine::Intr(0x16, read);
    EXPECT_EQ(read.ax, 72 << 8);
    machine::Registers empty;
    empty.ax = 0x0100;
    machine::Intr(0x16, empty);
    EXPECT_NE(empty.flags & 0x40, 0);
}

}  // namespace
