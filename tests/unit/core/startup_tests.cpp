// Door start-up in its three modes (local, sysop fast logon, maintenance), a
// call from the BBS with its port report and the FOSSIL warning, a socket
// handed over by the drop file, a local drop file beside a wired line, the
// help switch, the 43/50-row screen, the unit start notice, and the exit
// procedure's place in the exit chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "comm/front_end.h"
#include "core/startup.h"
#include "platform/pc/bios.h"
#include "platform/pc/serial_ports.h"
#include "unit/core/sysop_fixture.h"
#include "unit/platform/scripted_line.h"
#include "unit/support/fresh_door.h"
#include "video/video.h"

namespace {

namespace fs = std::filesystem;

bool EarlierExitRan = false;
void EarlierExitProcedure() { EarlierExitRan = true; }

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartFreshDoor();
        saved_directory_ = fs::current_path();
        directory_ = fs::temp_directory_path() / ("gifspect-startup-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        fs::current_path(directory_);
        EarlierExitRan = false;
    }
    void TearDown() override {
        if (runtime::ExitProc() == DoorExitProcedure) DoorExitProcedure();
        runtime::SetExitProc(nullptr);
        fs::current_path(saved_directory_);
        fs::remove_all(directory_);
        bios::ClearKeyboard();
        bios::SetAdapter(bios::Adapter::VgaColour);
    }
    void Configure(const std::string& text) { std::ofstream("gifspect.ctl") << text; }
    void Parameters(std::vector<const char*> parameters) {
        parameters_ = {"gifspect"};
        parameters_.insert(parameters_.end(), parameters.begin(), parameters.end());
        runtime::SetParameters(static_cast<int>(parameters_.size()), parameters_.data());
    }
    int StartExpectingEnd() {
        return HaltCodeOf([] { DoorStartUp("gifspect.ctl"); });
    }

    fs::path saved_directory_;
    fs::path directory_;
    std::vector<const char*> parameters_;
};

TEST_F(StartUpTest, LocalModeAsksTheNamesAndNeverOpensThePort) {
    Configure("STATUS OFF\n");
    Parameters({"/l", "X.GIF"});
    PushTyped("jane\rabcdefghijklmnopqrstuvwxyzabcdefgh\r");
    DoorStartUp("gifspect.ctl");
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(Door.CallerFirstName, "JANE");
    EXPECT_EQ(Door.CallerLastName, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
    EXPECT_EQ(Door.TimeLimit, 120);
    EXPECT_EQ(Door.GraphicsLevel, 3);
    EXPECT_TRUE(Door.GraphicsEnabled);
    EXPECT_EQ(Door.AccessLevel, 255);
    EXPECT_EQ(Door.NodeNumber, 1);
    EXPECT_FALSE(Door.PortOpened);
    EXPECT_TRUE(ScreenContains("Local mode operation enabled."));
    EXPECT_TRUE(ScreenContains("Please enter your last name:"));
    EXPECT_FALSE(ScreenContains("Com port information"));
    EXPECT_TRUE(Door.MorePauseEnabled);
    EXPECT_EQ(Door.LineCounter, 5);  // the four credit lines
    EXPECT_EQ(runtime::ExitProc(), DoorExitProcedure);
}

TEST_F(StartUpTest, SysopFastLogonTakesTheConfiguredSysop) {
    Configure("SYSOPFIRST ann\n");
    Parameters({"/S", "X.GIF"});
    DoorStartUp("gifspect.ctl");
    EXPECT_EQ(Door.CallerFirstName, "ANN");
    EXPECT_EQ(Door.CallerLastName, "KELMI");
    EXPECT_TRUE(ScreenContains("Sysop Fast-Logon. Assuming user name of : ANN KELMI"));
    EXPECT_FALSE(ScreenContains("Please enter"));
}

TEST_F(StartUpTest, NodeNumberMayStandBeforeTheSwitch) {
    Configure("\n");
    Parameters({"3", "/L"});
    PushTyped("a\rb\r");
    DoorStartUp("gifspect.ctl");
    EXPECT_EQ(Door.NodeNumber, 3);
    EXPECT_EQ(Door.CallerFirstName, "A");
}

// BBSTYPE WWIV with no CHAIN.TXT here: reading it would end the door.
TEST_F(StartUpTest, MaintenanceWordsReadNoDropFile) {
    for (const char* word : {"/M", "/scan", "/ATTACHLIST"}) {
        ResetDoorState();
        Configure("BBSTYPE WWIV\n");
        Parameters({word, "X.GIF"});
        DoorStartUp("gifspect.ctl");
        EXPECT_TRUE(Door.LocalMode) << word;
        EXPECT_EQ(Door.CallerFirstName, "SYSTEM") << word;
        EXPECT_EQ(Door.CallerLastName, "MAINT") << word;
        EXPECT_EQ(Door.TimeLimit, 120) << word;
        EXPECT_TRUE(Door.GraphicsEnabled) << word;
        EXPECT_FALSE(Door.PortOpened) << word;
        DoorExitProcedure();
    }
}

// The help ends the door before the clock, the switches and the drop file
// (a BBSTYPE with no drop file here would end it otherwise); the exit
// procedure resets the screen, so the text itself is not left to read.
TEST_F(StartUpTest, HelpSwitchEndsAfterTheConfiguration) {
    for (const char* help : {"?", "/?"}) {
        ResetDoorState();
        runtime::SetExitProc(nullptr);
        Door.StartTime.Hour = 99;
        Configure("BBSNAME HELPED\nBBSTYPE WWIV\n");
        Parameters({help, "X.GIF"});
        EXPECT_EQ(StartExpectingEnd(), 0) << help;
        EXPECT_EQ(Door.BbsName, "HELPED") << help;
        EXPECT_EQ(Door.StartTime.Hour, 99) << help;
        EXPECT_FALSE(Door.LocalMode) << help;
        EXPECT_EQ(runtime::ExitProc(), nullptr) << help;
    }
}

// Without a BBSTYPE no drop file is read, but the report is written and the
// port is opened with port 1 and speed 0.
TEST_F(StartUpTest, CallFromTheBbsReportsThePortAndOpensIt) {
    Configure("MAXTIME 30\n");
    Parameters({"C:\\GIFS\\", "X.GIF"});
    DoorStartUp("gifspect.ctl");
    EXPECT_FALSE(Door.LocalMode);
    EXPECT_TRUE(Door.PortOpened);
    EXPECT_FALSE(Door.GraphicsEnabled);
    EXPECT_TRUE(ScreenContains("Com port information"));
    EXPECT_TRUE(ScreenContains("    Baud rate: 0"));
    EXPECT_TRUE(ScreenContains("        Local: FALSE"));
    EXPECT_TRUE(ScreenContains("     Com Port: 1"));
    EXPECT_TRUE(ScreenContains("      IO Type: FOSSIL"));
    EXPECT_TRUE(ScreenContains("Fossil was not initialized properly! You should change to INTERNAL"));
    EXPECT_EQ(Door.NodeNumber, 1);
}

// The socket DOOR32.SYS hands over becomes the line of the configured port,
// and the FOSSIL answers for it.
TEST_F(StartUpTest, ADoor32SocketBecomesTheLineOfThePort) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    serial_ports::PowerOnPlanned(serial_ports::WiringPlan{});
    Configure("BBSTYPE DOOR32\nCOMPORT 2\n");
    std::ofstream("door32.sys") << "2\n" << ends[0] << "\n38400\nBOARD\n1\nJane Doe\nJD\n50\n60\n1\n1\n";
    Parameters({"GIFS", "X.GIF"});
    DoorStartUp("gifspect.ctl");
    EXPECT_NE(serial_ports::Line(2), nullptr);
    EXPECT_TRUE(Comm.PortReady);
    EXPECT_FALSE(ScreenContains("Fossil was not initialized properly! You should change to INTERNAL"));
    DoorExitProcedure();
    serial_ports::PowerOff();
    close(ends[1]);
}

// A drop file that makes the call local while a caller's line is wired is
// named on the console, with what to use instead.
TEST_F(StartUpTest, ALocalDropFileBesideAWiredLineIsNamed) {
    std::array<std::unique_ptr<host_line::HostLine>, 4> lines;
    lines[0] = std::make_unique<ScriptedLine>();
    serial_ports::PowerOnWith(std::move(lines));
    Configure("BBSTYPE QUICK\n");
    std::ofstream("DORINFO1.DEF") << "BBS\r\nA\r\nB\r\nCOM0\r\n0 BAUD\r\n0\r\nANN\r\nLEE\r\nX\r\n2\r\n10\r\n45\r\n";
    Parameters({"1", "X.GIF"});
    DoorStartUp("gifspect.ctl");
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_TRUE(ScreenContains("COM1 is wired, but DORINFOn.DEF line 4 (COM0) or 5 (0 BAUD, LOCAL) makes the call "));
    EXPECT_TRUE(ScreenContains("local: use BBSTYPE DOOR32 or DOORSYS"));
    DoorExitProcedure();
    serial_ports::PowerOff();
}

TEST_F(StartUpTest, FortyThreeRowsOnEgaAndTheExitPutsTheModeBack) {
    bios::SetAdapter(bios::Adapter::EgaColour);
    Configure("43LINE\n");
    Parameters({"/S", "X.GIF"});
    runtime::SetExitProc(EarlierExitProcedure);
    DoorStartUp("gifspect.ctl");
    EXPECT_EQ(Door.ScreenRows, 43);
    crt::GotoXY(1, 43);  // the status row is outside the window
    EXPECT_NE(crt::WhereY(), 43);
    crt::GotoXY(1, 42);
    EXPECT_EQ(crt::WhereY(), 42);
    HideCursor();
    EXPECT_EQ(HaltCodeOf([] { runtime::Halt(0); }), 0);
    EXPECT_TRUE(EarlierExitRan);  // the chain went on after the door's procedure
    EXPECT_EQ(crt::ScreenRows(), 25);
    EXPECT_FALSE(bios::Screen().cursor_hidden);
}

TEST_F(StartUpTest, UnitStartWritesTheNotice) {
    InitialiseDoorUnits();
    EXPECT_EQ(RowText(1, 1, 36), " ANSI-BBS driver routines installed.");
    EXPECT_NE(RowText(2), std::string(80, ' '));
    EXPECT_NE(RowText(3), std::string(80, ' '));
    EXPECT_EQ(crt::WhereY(), 4);
}

}  // namespace
