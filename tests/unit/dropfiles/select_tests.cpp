// The choice of the reader by BBS type, the cap of the drop file's minutes at
// MAXTIME, and the EDIT type's facts from the command line.
#include "dropfiles/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drop_file_fixture.h"
#include "dropfiles/messages.h"

namespace {

using droptest::ConsoleRow;
using droptest::DropFileTest;
using droptest::HaltCodeOf;

// With no drop file present each type's reader reports its own file, so the
// message names the reader that ran.
struct DispatchCase {
    std::string label;
    BbsKind bbs_type;
    std::string first_console_row;
};

class DispatchTest : public DropFileTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RunsTheReaderOfTheType) {
    Door.BbsType = GetParam().bbs_type;
    EXPECT_EQ(HaltCodeOf([] { ReadDropFile(); }), 0);
    EXPECT_EQ(ConsoleRow(1), GetParam().first_console_row);
}

INSTANTIATE_TEST_SUITE_P(
    BbsTypes, DispatchTest,
    ::testing::Values(DispatchCase{"Pcboard12", BbsKind::Pcboard12, "Can't read system file PCBOARD.SYS"},
                      DispatchCase{"Wwiv", BbsKind::Wwiv, "Opening file \"Chain.txt\""},
                      DispatchCase{"Dorinfo", BbsKind::Dorinfo, "Can't open DORINFO.DEF"},
                      DispatchCase{"Phoenix", BbsKind::Phoenix, "Opening file \"info.bbs\""},
                      DispatchCase{"Wildcat", BbsKind::Wildcat, "Opening file \"Callinfo.bbs\""},
                      DispatchCase{"Pcboard14", BbsKind::Pcboard14, "...Unable to open PCBoard.Sys file..."},
                      DispatchCase{"Door32", BbsKind::Door32, "Opening file \"Door32.sys\""},
                      DispatchCase{"DoorSys", BbsKind::DoorSys, "Opening file \"Door.sys\""}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.label; });

TEST_F(DropFileTest, TypeOneReadsNothingAndKeepsTheStartValues) {
    WriteLines("DORINFO.DEF", {"BBS", "A", "B", "COM2", "2400 BAUD", "", "ANN", "LEE", "", "2", "10", "45"});
    Door.ComPort = 3;
    ReadDropFile();
    EXPECT_EQ(Door.ComPort, 3);
    EXPECT_EQ(Door.BaudRate, 0);
    EXPECT_TRUE(Door.CallerFirstName.empty());
    EXPECT_EQ(Door.TimeLimit, 0);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_EQ(ConsoleRow(1), "");
}

// The EDIT type drives the cap: its third parameter is the drop file's time.
struct CapCase {
    const char* label;
    const char* minutes;
    std::uint16_t max_time;
    std::int16_t time_limit;
};

class TimeCapTest : public DropFileTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(TimeCapTest, HoldsTheTimeAtMaxTimeComparingSignedWithUnsigned) {
    Door.BbsType = BbsKind::Edit;
    Door.MaxTime = GetParam().max_time;
    SetParameters({"2", "2400", GetParam().minutes});
    ReadDropFile();
    EXPECT_EQ(Door.TimeLimit, GetParam().time_limit);
}

INSTANTIATE_TEST_SUITE_P(MaxTime, TimeCapTest,
                         ::testing::Values(CapCase{"UnderTheCap", "45", 999, 45}, CapCase{"OverTheCap", "45", 30, 30},
                                           CapCase{"AtTheCap", "30", 30, 30}, CapCase{"OverTheHighestCap", "1200", 999, 999},
                                           // A negative time is below every cap, even 0.
                                           CapCase{"Negative", "-5", 30, -5}, CapCase{"NegativeUnderZero", "-1", 0, -1},
                                           // A cap beyond the signed range holds nothing back.
                                           CapCase{"CapPast15Bits", "32767", 40000, 32767},
                                           CapCase{"LargestCap", "32767", 65535, 32767}),
                         [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.label); });

TEST_F(DropFileTest, EditTakesPortSpeedAndMinutesFromTheCommandLine) {
    SetParameters({"2", "2400", "60"});
    Door.CallerFirstName = "OLD";
    Door.CallerLastName = "NAME";
    ReadEditParameters();
    EXPECT_EQ(Door.ComPort, 2);
    EXPECT_EQ(Door.BaudRate, 2400);
    EXPECT_EQ(Door.TimeLimit, 60);
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_TRUE(Door.CallerFirstName.empty());
    EXPECT_TRUE(Door.CallerLastName.empty());
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_EQ(Door.AccessLevel, 255);
    EXPECT_EQ(Door.NodeNumber, 1);
}

struct EditPortCase {
    std::string label;
    std::vector<std::string> parameters;
    std::uint8_t com_port;
    std::uint16_t baud_rate;
    bool local;
};

class EditPortTest : public DropFileTest, public ::testing::WithParamInterface<EditPortCase> {};

TEST_P(EditPortTest, PortZeroOrNoNumberIsALocalCall) {
    SetParameters(GetParam().parameters);
    Door.LocalMode = !GetParam().local;
    ReadEditParameters();
    EXPECT_EQ(Door.ComPort, GetParam().com_port);
    EXPECT_EQ(Door.BaudRate, GetParam().baud_rate);
    EXPECT_EQ(Door.LocalMode, GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(Edit, EditPortTest,
                         ::testing::Values(EditPortCase{"PortZero", {"0", "2400", "60"}, 0, 2400, true},
                                           EditPortCase{"NoNumber", {"C:\\GIFS", "2400", "60"}, 0, 2400, true},
                                           EditPortCase{"NoParameters", {}, 0, 0, true},
                                           // Narrowed to the field: 257 keeps its low 8 bits.
                                           EditPortCase{"Past8Bits", {"257", "38400", "60"}, 1, 38400, false}),
                         [](const ::testing::TestParamInfo<EditPortCase>& info) { return info.param.label; });

}  // namespace
