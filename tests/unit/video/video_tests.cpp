// The local console unit against the emulated adapters: adapter kind, screen
// segment and cursor shape per adapter and font, and the one screen-save
// slot with the cursor position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc/bios.h"
#include "platform/rtl/crt.h"
#include "unit/support/screen_cells.h"
#include "video/video.h"

namespace {

using testsupport::CharAt;

struct AdapterCase {
    const char* label;
    bios::Adapter adapter = bios::Adapter::VgaColour;
    bool font8x8 = false;
    std::uint8_t kind = 0;
    std::uint16_t segment = 0;
    std::uint8_t cursor_start = 0;
    std::uint8_t cursor_end = 0;
};

class AdapterTest : public ::testing::TestWithParam<AdapterCase> {
protected:
    void SetUp() override {
        bios::InitialiseAdapter();
        bios::SetAdapter(GetParam().adapter);
        if (GetParam().font8x8) crt::TextMode(crt::CO80 + crt::Font8x8);
    }
    void TearDown() override { bios::SetAdapter(bios::Adapter::VgaColour); }
};

TEST_P(AdapterTest, KindSegmentAndUnderlineCursor) {
    const AdapterCase& c = GetParam();
    EXPECT_EQ(HasEgaBios(), c.kind >= 2);
    EXPECT_EQ(VideoAdapterKind(), c.kind);
    EXPECT_EQ(VideoSegment(), c.segment);
    HideCursor();
    EXPECT_TRUE(bios::Screen().cursor_hidden);
    ShowCursor();
    EXPECT_FALSE(bios::Screen().cursor_hidden);
    EXPECT_EQ(bios::Screen().cursor_start, c.cursor_start);
    EXPECT_EQ(bios::Screen().cursor_end, c.cursor_end);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterTest,
    ::testing::Values(AdapterCase{"Mda", bios::Adapter::Mda, false, 0, 0xB000, 12, 13},
                      AdapterCase{"Cga", bios::Adapter::Cga, false, 1, 0xB800, 6, 7},
                      AdapterCase{"EgaMono", bios::Adapter::EgaMono, false, 2, 0xB000, 12, 13},
                      AdapterCase{"VgaMono", bios::Adapter::VgaMono, false, 2, 0xB000, 14, 15},
                      AdapterCase{"EgaColour", bios::Adapter::EgaColour, false, 3, 0xB800, 12, 13},
                      AdapterCase{"VgaColour", bios::Adapter::VgaColour, false, 3, 0xB800, 14, 15},
                      AdapterCase{"EgaColourFont8x8", bios::Adapter::EgaColour, true, 3, 0xB800, 6, 7},
                      AdapterCase{"VgaColourFont8x8", bios::Adapter::VgaColour, true, 3, 0xB800, 6, 7}),
    [](const ::testing::TestParamInfo<AdapterCase>& info) { return std::string(info.param.label); });

class ScreenSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        bios::InitialiseAdapter();
        bios::SetAdapter(bios::Adapter::VgaColour);
        InitialiseVideoUnit();
        crt::TextMode(crt::CO80);
    }
};

TEST_F(ScreenSaveTest, RestoreBringsBackTheLastSaveAndItsCursor) {
    crt::GotoXY(1, 1);
    crt::Write("first");
    SaveScreen();
    crt::GotoXY(1, 1);
    crt::Write("second");
    crt::GotoXY(7, 3);
    SaveScreen();  // overwrites the first save
    crt::ClrScr();
    crt::Write("third");
    RestoreScreen();
    EXPECT_EQ(CharAt(1, 1), 's');
    EXPECT_EQ(CharAt(6, 1), 'd');
    EXPECT_EQ(crt::WhereX(), 7);
    EXPECT_EQ(crt::WhereY(), 3);
}

TEST_F(ScreenSaveTest, FiftyRowModeKeepsRowsBelowTheTwentyFifth) {
    crt::TextMode(crt::CO80 + crt::Font8x8);
    ASSERT_EQ(crt::ScreenRows(), 50);
    crt::GotoXY(1, 10);
    crt::Write("kept");
    SaveScreen();
    crt::ClrScr();
    crt::GotoXY(1, 30);
    crt::Write("later");
    RestoreScreen();
    EXPECT_EQ(CharAt(1, 10), 'k');
    EXPECT_EQ(CharAt(1, 30), 'l');
}

}  // namespace
