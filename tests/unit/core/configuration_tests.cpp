// The configuration reader over small files: each key's effect, the comment
// and word rules, numbers cut to their fields, and the two fatal messages
// with their exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/configuration.h"
#include "kit/door_state.h"
#include "platform/host/door_log.h"
#include "unit/core/sysop_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from a reset Door and an empty colour text screen, and works on files in a
// temporary directory that goes away with the test. The halt hook has to be in place before the
// first read, because some texts make the reader end the program, and that end must come back to
// the test instead of closing the process.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDoorState();
        runtime::SetHaltHook(ThrowOnHalt);
        runtime::SetExitProc(nullptr);
        bios::SetAdapter(bios::Adapter::VgaColour);
        crt::TextMode(crt::CO80);
        // The process number keeps test programs running side by side out of each other's files.
        // Tests within one process reuse the same name, which works because TearDown removes the
        // directory with all it holds.
        directory_ = fs::temp_directory_path() / ("gifspect-config-" + std::to_string(::getpid()));
        fs::create_directories(directory_);
        file_ = (directory_ / "gifspect.ctl").string();
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Binary mode hands the text over byte for byte, so a "\r\n" or a missing last line end
    // reaches the reader as the case wrote it. The stream is a temporary that is closed at the end
    // of its statement; a named stream still open here could leave the text unflushed when the
    // reader opens the file.
    void Read(const std::string& text) {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        ReadConfiguration(file_);
    }
    // For texts that must stop the reader. Door and the screen stay as they were at the halt, so a
    // test can look at both afterwards.
    int ReadExpectingEnd(const std::string& text) {
        return HaltCodeOf([&] { Read(text); });
    }

    fs::path directory_;
    // Kept as a string because the reader takes one and the log lines begin with this same path.
    std::string file_;
};

// The check takes no arguments and looks at the global Door, so it holds a meaning just between
// the read of its own text and the next reset.
struct KeyCase {
    const char* text;
    std::function<bool()> holds;
};

// Keys match in either case, and a name takes one word in capitals, so "My Board" gives "MY".
// Words are parted by blanks but not by tabs: "MAXTIME\t7" is one unknown word and the time stays
// at its default of 999. Where a case expects a default, it shows that the line had no effect.
TEST_F(ConfigurationTest, KeysAndWordRules) {
    // Numbers are cut to the width of their field: 300 becomes 300 - 256 = 44, 258 becomes 2, and
    // 70000 becomes 4464. "$" marks hexadecimal, so $3C is 60. A word that is not wholly a number
    // counts as 0: "2x" gives port 0, and "REMAPFORE x 9" changes entry 0. Remap values are not
    // cut but refused, from 16 up for the foreground and from 8 up for the background; cutting 8
    // to three bits would have changed background entry 0 to 1.
    const KeyCase cases[] = {
        {"BBSNAME My Board\n", [] { return Door.BbsName == "MY"; }},
        {"sysopfirst jane\n", [] { return Door.SysopFirstName == "JANE"; }},
        {"SYSOPLAST kask\n", [] { return Door.SysopLastName == "KASK"; }},
        {"FOREGROUND 300\n", [] { return Door.DefaultForeground == 44; }},
        {"BACKGROUND 1\n", [] { return Door.DefaultBackground == 1; }},
        {"MAXTIME $3C\n", [] { return Door.MaxTime == 60; }},
        {"MAXTIME 70000\n", [] { return Door.MaxTime == 70000 - 65536; }},
        {"COMPORT 2\n", [] { return Door.ComPort == 2; }},
        {"FORCECOM 258\n", [] { return Door.ComPort == 2; }},
        {"FORCECOM 2x\n", [] { return Door.ComPort == 0; }},
        {"STARFORE 12\nSTATBACK 1\n", [] { return Door.StatusForeground == 12 && Door.StatusBackground == 1; }},
        {"SBINT 5\nSBADDR $240\n", [] { return Door.SbInterrupt == 5 && Door.SbAddress == 0x240; }},
        {"QUIET\nFILTERALLOW\nCOLOR1\n43LINE\nSOUNDBLASTER\nINTERNAL\n",
         [] {
             // Six one-word keys in one text, joined so that a single key failing to set its field
             // fails the case.
             return Door.Quiet && Door.FilterAllowed && Door.DorinfoColor1 && Door.Use43Lines &&
                    Door.SoundBlaster && Door.SerialAccess == CommMode::Internal;
         }},
        {"MONO\n", [] { return !Door.ColourDisplay; }},
        {"MONO\nCOLOR\n", [] { return Door.ColourDisplay; }},
        {"REMAPFORE 14 12\n", [] { return Door.ColourRemap.Foreground[14] == 12; }},
        {"REMAPFORE 16 1\nREMAPFORE 3 16\n",
         [] { return Door.ColourRemap.Foreground == ColourRemapTable{}.Foreground; }},
        {"REMAPFORE x 9\n", [] { return Door.ColourRemap.Foreground[0] == 9; }},
        {"REMAPBACK 1 4\nREMAPBACK 8 1\n",
         [] { return Door.ColourRemap.Background[1] == 4 && Door.ColourRemap.Background[0] == 0; }},
        {"BBSTYPE edit\n", [] { return Door.BbsType == BbsKind::Edit; }},
        {"BBSTYPE PCB14\n", [] { return Door.BbsType == BbsKind::Pcboard14; }},
        {"BBSTYPE PCB12\n", [] { return Door.BbsType == BbsKind::Pcboard12; }},
        {"BBSTYPE WWIV\n", [] { return Door.BbsType == BbsKind::Wwiv; }},
        {"BBSTYPE QUICK\n", [] { return Door.BbsType == BbsKind::Dorinfo; }},
        {"BBSTYPE RBBS\n", [] { return Door.BbsType == BbsKind::Dorinfo; }},
        {"BBSTYPE PHOENIX\n", [] { return Door.BbsType == BbsKind::Phoenix; }},
        {"BBSTYPE WILDCAT\n", [] { return Door.BbsType == BbsKind::Wildcat; }},
        {"MAXTIME 5\n", [] { return Door.BbsType == BbsKind::NoDropFile; }},
        {"STATUS off\n", [] { return !Door.StatusLineEnabled; }},
        {"STATUS OFF\nSTATUS on\n", [] { return Door.StatusLineEnabled; }},
        {"PREVIEW on\n", [] { return Door.Preview == PreviewMode::On; }},
        {"PREVIEW ASK\n", [] { return Door.Preview == PreviewMode::Ask; }},
        {"PREVIEW ON\nPREVIEW off\n", [] { return Door.Preview == PreviewMode::Off; }},
        {"MAXTIME 5\n", [] { return Door.Preview == PreviewMode::Off && !Door.Gif89aAccepted; }},
        {"gif89a\n", [] { return Door.Gif89aAccepted; }},
        {"GIF89A ignored words\n", [] { return Door.Gif89aAccepted; }},
        {"MAXTIME 5\nMAXTIME 6\n", [] { return Door.MaxTime == 6; }},
        // Comments: ";" first or second; two blanks before it is no comment,
        // just a line whose first word is no key.
        {" ;MAXTIME 5\n", [] { return Door.MaxTime == 999; }},
        {"Q;UIET\n", [] { return !Door.Quiet; }},
        {";QUIET\n", [] { return !Door.Quiet; }},
        {"  ;x\nQUIET\n", [] { return Door.Quiet; }},
        {"   MAXTIME    7   extra words\n", [] { return Door.MaxTime == 7; }},
        {"MAXTIME\t7\n", [] { return Door.MaxTime == 999; }},
        {"\n   \r\nMAXTIME 8\r\n", [] { return Door.MaxTime == 8; }},
        {"MAXTIME 9", [] { return Door.MaxTime == 9; }},
        {"FROBNICATE 1\n", [] { return Door.MaxTime == 999 && Door.ComPort == 1; }},
    };
    for (const KeyCase& c : cases) {
        // Keeps the cases independent of the reader's own return to defaults, which has its own
        // test below.
        ResetDoorState();
        Read(c.text);
        EXPECT_TRUE(c.holds()) << c.text;
    }
}

// Each line that sets nothing is logged once, by its number and its text as
// written; comments, empty lines and every line that sets something are not.
TEST_F(ConfigurationTest, LinesThatSetNothingAreLoggedByNumberAndText) {
    // Placed in the test's directory so that TearDown removes it too.
    const fs::path log = directory_ / "door.log";
    ASSERT_TRUE(door_log::OpenPath(log.c_str()));
    Read("; comment\n\nBBSTYPE\tQUICK\nMAXTIME 5\nREMAPFORE 16 1\nREMAPFORE 14 12\nremapback 2 9\nFrobnicate\n"
         "SYSOPFIRST\n");
    // Closed before the file is read back, so that no event is still on its way.
    door_log::Close();
    std::ifstream file(log);
    std::vector<std::string> events;
    // Drops the prefix up to "] ". In a line without that mark, npos + 2 wraps round to 1, so just
    // the first character is lost and the comparison below fails.
    for (std::string line; std::getline(file, line);) events.push_back(line.substr(line.find("] ") + 2));
    const std::string name = file_;
    // Comparing the whole list also catches an extra event or a wrong order. The tab must come out
    // as \x09, while letter case stays as typed.
    EXPECT_EQ(events, (std::vector<std::string>{name + " line 3 sets nothing: \"BBSTYPE\\x09QUICK\"",
                                                name + " line 5 sets nothing: \"REMAPFORE 16 1\"",
                                                name + " line 7 sets nothing: \"remapback 2 9\"",
                                                name + " line 8 sets nothing: \"Frobnicate\""}));
    // The good lines between the refused ones still take effect.
    EXPECT_EQ(Door.MaxTime, 5);
    EXPECT_EQ(Door.ColourRemap.Foreground[14], 12);
}

TEST_F(ConfigurationTest, EveryReadStartsFromTheDefaults) {
    Read("QUIET\nREMAPFORE 14 12\nBBSNAME X\nMAXTIME 1\nINTERNAL\nSTATUS OFF\nPREVIEW ASK\nGIF89A\n");
    // Set directly, not through the file, to show that a read resets the state beyond what the
    // first text changed.
    Door.InputTextForeground = 3;
    // An empty line sets nothing, so whatever the checks find comes from the reset alone.
    Read("\n");
    // Fields compared with this object follow the defaults wherever they go; the literal 999 and
    // 15 pin two of them to fixed values.
    const DoorState fresh;
    EXPECT_FALSE(Door.Quiet);
    EXPECT_EQ(Door.ColourRemap.Foreground, fresh.ColourRemap.Foreground);
    EXPECT_EQ(Door.BbsName, fresh.BbsName);
    EXPECT_EQ(Door.MaxTime, 999);
    EXPECT_EQ(Door.SerialAccess, CommMode::Fossil);
    EXPECT_TRUE(Door.StatusLineEnabled);
    EXPECT_EQ(Door.Preview, PreviewMode::Off);
    EXPECT_FALSE(Door.Gif89aAccepted);
    EXPECT_EQ(Door.InputTextForeground, 15);
}

// The sample file lists every key with the defaults active.
// The sample gives every setting its default, but for the BBS type: it reads
// the DORINFO1.DEF beside it.
TEST_F(ConfigurationTest, SampleFileGivesTheDefaultsAndReadsDorinfo) {
    // Values unlike the defaults, so that a read which left these fields alone could not pass.
    Door.MaxTime = 1;
    Door.ComPort = 9;
    Door.StatusLineEnabled = false;
    Door.Preview = PreviewMode::Ask;
    Door.Gif89aAccepted = true;
    // The directory is a string literal joined to the path at compile time, so the sample is found
    // from whatever directory the test runs in.
    ReadConfiguration(GIFSPECT_SOURCE_DIR "/examples/gifspect.ctl");
    const DoorState fresh;
    EXPECT_EQ(Door.MaxTime, fresh.MaxTime);
    EXPECT_EQ(Door.ComPort, fresh.ComPort);
    EXPECT_TRUE(Door.StatusLineEnabled);
    // A file with no BBSTYPE would leave NoDropFile, so this shows that the sample's own line was
    // read.
    EXPECT_EQ(Door.BbsType, BbsKind::Dorinfo);
    EXPECT_EQ(Door.SysopFirstName, fresh.SysopFirstName);
    EXPECT_EQ(Door.SysopLastName, fresh.SysopLastName);
    EXPECT_EQ(Door.BbsName, fresh.BbsName);
    EXPECT_EQ(Door.StatusForeground, fresh.StatusForeground);
    EXPECT_EQ(Door.StatusBackground, fresh.StatusBackground);
    EXPECT_EQ(Door.DefaultForeground, fresh.DefaultForeground);
    EXPECT_EQ(Door.DefaultBackground, fresh.DefaultBackground);
    EXPECT_EQ(Door.ColourRemap.Foreground, fresh.ColourRemap.Foreground);
    EXPECT_EQ(Door.ColourRemap.Background, fresh.ColourRemap.Background);
    EXPECT_EQ(Door.SerialAccess, fresh.SerialAccess);
    EXPECT_TRUE(Door.ColourDisplay);
    EXPECT_FALSE(Door.Quiet || Door.FilterAllowed || Door.DorinfoColor1 || Door.Use43Lines || Door.SoundBlaster);
    EXPECT_EQ(Door.SbInterrupt, fresh.SbInterrupt);
    EXPECT_EQ(Door.SbAddress, fresh.SbAddress);
    EXPECT_EQ(Door.Preview, PreviewMode::Off);
    EXPECT_FALSE(Door.Gif89aAccepted);
}

// The bells sound and take no column; the message rows sit between them.
TEST_F(ConfigurationTest, BadBbsTypeEndsWithTheLineBetweenBells) {
    // "pcb" alone is refused although PCB12 and PCB14 are known, so a type has to match in full.
    // The exit code is 0 even for this error.
    EXPECT_EQ(ReadExpectingEnd("MAXTIME 5\nBBSTYPE pcb  now\nMAXTIME 6\n"), 0);
    EXPECT_EQ(RowText(1, 1, 5), "     ");
    // The line is quoted as written, with its small letters and both blanks. The 19 characters of
    // "Invalid Parameter, " and the 14 of "BBSTYPE pcb  n" fill columns 1 to 33, and the rest
    // follows from column 34.
    EXPECT_EQ(RowText(2, 1, 33), "Invalid Parameter, BBSTYPE pcb  n");
    EXPECT_EQ(RowText(2, 34, 36), "ow ");
    EXPECT_EQ(crt::WhereY(), 4);
    EXPECT_EQ(Door.MaxTime, 5);  // earlier lines stay, later ones never come
}

TEST_F(ConfigurationTest, StatusAndPreviewTakeOnlyTheirWords) {
    // PREVIEW with no word is as fatal as a wrong one; it does not fall back to a default.
    for (const char* line : {"STATUS maybe", "PREVIEW maybe", "PREVIEW", "preview always"}) {
        // Clears the screen, so that the message of the previous line cannot satisfy the search
        // for this one.
        crt::TextMode(crt::CO80);
        EXPECT_EQ(ReadExpectingEnd(std::string(line) + "\n"), 0) << line;
        EXPECT_TRUE(ScreenContains("Invalid Parameter, " + std::string(line))) << line;
    }
}

TEST_F(ConfigurationTest, MissingFileEndsTheDoor) {
    // The directory exists but this file is never created in it.
    const std::string missing = (directory_ / "absent.ctl").string();
    EXPECT_EQ(HaltCodeOf([&] { ReadConfiguration(missing); }), 0);
    // The fixed text takes 20 characters before the path and 13 after it, hence 33. The message
    // must fit one 80-column row, so the path has to be shorter than 47 characters.
    EXPECT_EQ(RowText(1, 1, static_cast<int>(missing.size()) + 33),
              "Configuration file, " + missing + ", is missing!");
    // One line end and no rows for bells, unlike the bad BBS type, which leaves the cursor on row
    // 4.
    EXPECT_EQ(crt::WhereY(), 2);
}

// What can't be opened for reading is missing, not a fault of reading it.
TEST_F(ConfigurationTest, AFileThatCannotBeOpenedIsMissingToo) {
    const std::string folder = (directory_ / "folder.ctl").string();
    fs::create_directory(folder);
    EXPECT_EQ(HaltCodeOf([&] { ReadConfiguration(folder); }), 0);
    EXPECT_TRUE(ScreenContains("Configuration file, " + folder + ", is missing!"));
}

}  // namespace
