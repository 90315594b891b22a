// The example drop files shipped in examples/dropfiles read as the README
// describes them: one caller, JANE DOE, remote on COM1 at 2400.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "drop_file_fixture.h"
#include "kit/text_helpers.h"

namespace {

struct ExampleCase {
    std::string label;
    std::string example;  // below examples/dropfiles
    std::string file_name;
    BbsKind bbs_type;
    std::int16_t graphics_level;
    std::int16_t time_limit;
};

class ExampleDropFileTest : public droptest::DropFileTest, public ::testing::WithParamInterface<ExampleCase> {};

// The read goes through ReadDropFile, so the choice of reader by BbsType is tested along with the
// reader itself.
TEST_P(ExampleDropFileTest, ReadsTheExampleCall) {
    const std::filesystem::path example =
        std::filesystem::path(GIFSPECT_SOURCE_DIR) / "examples" / "dropfiles" / GetParam().example;
    // The copy throws if the target exists, so each case relies on the fixture's fresh directory.
    std::filesystem::copy_file(example, GetParam().file_name);
    // The leading 1 is what makes the DORINFO reader open DORINFO1.DEF.
    SetParameters({"1", "SUNSET.GIF"});
    Door.BbsType = GetParam().bbs_type;
    ReadDropFile();
    // Readers differ in letter case: DORINFO names are upper-cased, DOOR.SYS names are kept as
    // written. Both sides are therefore compared in capitals.
    EXPECT_EQ(UpperCaseText(Door.CallerFirstName), "JANE");
    EXPECT_EQ(UpperCaseText(Door.CallerLastName), "DOE");
    EXPECT_EQ(Door.ComPort, 1);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(Door.GraphicsLevel, GetParam().graphics_level);
    EXPECT_EQ(Door.TimeLimit, GetParam().time_limit);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDropFileTest,
                         ::testing::Values(
                             ExampleCase{"Dorinfo", "DORINFO1.DEF", "DORINFO1.DEF", BbsKind::Dorinfo, 3, 60},
                             ExampleCase{"Pcboard14", "PCBOARD.SYS", "PCBOARD.SYS", BbsKind::Pcboard14, 3, 60},
                             ExampleCase{"Pcboard12", "PCB12/PCBOARD.SYS", "PCBOARD.SYS", BbsKind::Pcboard12, 3, 50},
                             ExampleCase{"Wwiv", "CHAIN.TXT", "CHAIN.TXT", BbsKind::Wwiv, 3, 60},
                             ExampleCase{"Wildcat", "CALLINFO.BBS", "CALLINFO.BBS", BbsKind::Wildcat, 3, 60},
                             ExampleCase{"Phoenix", "INFO.BBS", "INFO.BBS", BbsKind::Phoenix, 3, 60},
                             ExampleCase{"Door32", "DOOR32.SYS", "DOOR32.SYS", BbsKind::Door32, 3, 60},
                             ExampleCase{"DoorSys", "DOOR.SYS", "DOOR.SYS", BbsKind::DoorSys, 3, 60}),
                         [](const ::testing::TestParamInfo<ExampleCase>& info) { return info.param.label; });

}  // namespace
