// The lookup program end to end inside the emulated PC: the command-line
// checks and their exit codes, then the loop in local mode with answers
// queued on the keyboard and GIF files in a scratch directory. The local
// screen is read from snapshots taken whenever the door pauses after a key,
// since the exit procedure resets the screen when the program ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/startup.h"
#include "door/lookup.h"
#include "kit/door_state.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/fresh_door.h"
#include "unit/support/halt_trap.h"

namespace {

namespace fs = std::filesystem;

using testsupport::HaltCalled;
// The door waited for a key that the test never queued.
struct Starved {};

using Screen = std::array<std::uint8_t, 4000>;
std::vector<Screen> Snapshots;
bool Recording = false;
int IdlesWithoutKeys = 0;
constexpr int kStarvedIdles = 200;  // about five seconds of waiting
// The BIOS buffer holds 15 keys; the rest wait here and are typed as the
// buffer empties.
std::deque<std::uint8_t> PendingKeys;
constexpr int kKeysTypedAtOnce = 10;

void TypePendingKeys() {
    if (bios::KeyWaiting()) return;
    for (int i = 0; i < kKeysTypedAtOnce && !PendingKeys.empty(); ++i) {
        bios::PushKey(bios::Key{PendingKeys.front(), 0});
        PendingKeys.pop_front();
    }
}

void SnapshotOnIdle() {
    if (!Recording) return;
    Screen screen{};
    std::memcpy(screen.data(), bios::ActiveVideoMemory(), screen.size());
    Snapshots.push_back(screen);
    TypePendingKeys();
    if (bios::KeyWaiting()) {
        IdlesWithoutKeys = 0;
    } else if (++IdlesWithoutKeys > kStarvedIdles) {
        Recording = false;
        throw Starved{};
    }
}

std::string RowOf(const Screen& screen, int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column) {
        text += static_cast<char>(screen[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2)]);
    }
    return text;
}
std::uint8_t AttributeOf(const Screen& screen, int column, int row) {
    return screen[static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2 + 1)];
}
std::string LiveRow(int row, int from = 1, int to = 80) {
    Screen screen{};
    std::memcpy(screen.data(), bios::ActiveVideoMemory(), screen.size());
    return RowOf(screen, row, from, to);
}

std::vector<std::uint8_t> Gif(const char* signature, std::uint16_t width, std::uint16_t height,
                              std::uint8_t packed, std::size_t size_bytes = 40) {
    std::vector<std::uint8_t> bytes(signature, signature + 6);
    bytes.push_back(static_cast<std::uint8_t>(width & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(width >> 8));
    bytes.push_back(static_cast<std::uint8_t>(height & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(height >> 8));
    bytes.push_back(packed);
    bytes.resize(std::max(size_bytes, bytes.size()), 0);
    return bytes;
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool hooked = false;
        if (!hooked) machine::AddIdleHook(SnapshotOnIdle);
        hooked = true;
        testsupport::StartFreshDoor();
        Snapshots.clear();
        PendingKeys.clear();
        IdlesWithoutKeys = 0;
        saved_directory_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("gifspect-lookup-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "run");
        fs::current_path(root_ / "run");
        std::ofstream("gifspect.ctl") << "STATUS OFF\n";
        Write("first.gif", Gif("GIF87a", 320, 200, 0xF7, 100));
        Write("TWO.GIF", Gif("GIF87a", 16, 8, 0x80));
        Write("B.GIF", Gif("GIF87a", 1, 2, 0x01));
    }
    void TearDown() override {
        Recording = false;
        if (runtime::ExitProc() == DoorExitProcedure) DoorExitProcedure();
        runtime::SetExitProc(nullptr);
        fs::current_path(saved_directory_);
        fs::remove_all(root_);
        bios::ClearKeyboard();
    }
    static void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void Type(const std::string& keys) {
        for (char c : keys) PendingKeys.push_back(static_cast<std::uint8_t>(c));
    }
    // Runs the program with the parameters; gives its exit code.
    int Run(std::vector<const char*> parameters, bool record = true) {
        parameters.insert(parameters.begin(), "gifspect");
        runtime::SetParameters(static_cast<int>(parameters.size()), parameters.data());
        Recording = record;
        try {
            RunGifSpect();
        } catch (const HaltCalled& halt) {
            Recording = false;
            return halt.code;
        }
    }
    // The local console as it stood at the door's last pause.
    const Screen& Last() const {
        EXPECT_FALSE(Snapshots.empty());
        return Snapshots.back();
    }
    bool EverShown(int row, int column, const std::string& text) const {
        const int to = column + static_cast<int>(text.size()) - 1;
        for (const Screen& screen : Snapshots) {
            if (RowOf(screen, row, column, to) == text) return true;
        }
        return false;
    }

    fs::path saved_directory_;
    fs::path root_;
};

// "/S" stands first: the sysop's fast logon, and also the directory list.
TEST_F(LookupTest, FirstFileGivesItsRowUnderTheTitle) {
    Type("\r");
    EXPECT_EQ(Run({"/S", "first.gif"}), 0);
    const Screen& screen = Last();
    EXPECT_EQ(RowOf(screen, 1, 15, 65), " GIFSPECT 1.0 (c) 1994 Arvo Lindqvist, Lantern BBS ");
    EXPECT_EQ(AttributeOf(screen, 15, 1), 0x1E);
    EXPECT_EQ(RowOf(screen, 4, 1, 17), "   FIRST.GIF     ");
    EXPECT_EQ(RowOf(screen, 4, 18, 32), "Colors: 256    ");
    EXPECT_EQ(RowOf(screen, 4, 33, 48), "Width : 320     ");
    EXPECT_EQ(RowOf(screen, 4, 49, 62), "Height: 200   ");
    EXPECT_EQ(RowOf(screen, 4, 63, 80), "Bytes: 100        ");
    EXPECT_EQ(AttributeOf(screen, 4, 4), 0x0B);
    EXPECT_EQ(AttributeOf(screen, 18, 4), 0x0E);
    EXPECT_EQ(AttributeOf(screen, 26, 4), 0x0D);
    EXPECT_EQ(RowOf(screen, 20, 1, 41), "Enter next GIF to view or ENTER to exit: ");
    EXPECT_EQ(AttributeOf(screen, 1, 20), 0x0A);
    EXPECT_EQ(AttributeOf(screen, 27, 20), 0x0F);
    EXPECT_EQ(Door.TimeLimit, 10);
    EXPECT_FALSE(Door.MorePauseEnabled);
    EXPECT_TRUE(Door.ChatRestoresScreen);
    EXPECT_EQ(Door.StatusForeground, 12);
    EXPECT_EQ(Door.StatusBackground, 1);
}

TEST_F(LookupTest, RowsForResultsAndErrors) {
    Write("NOTAGIF.GIF", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't', '!', '!'});
    Write("LEAF.GIF", Gif("GIF89a", 5, 5, 0x07));
    Write("SHORT.GIF", std::vector<std::uint8_t>{'G', 'I', 'F'});
    // The signature and no descriptor: TWO.GIF's is still in the buffer.
    Write("SIX.GIF", std::vector<std::uint8_t>{'G', 'I', 'F', '8', '7', 'a'});
    Write("BIG.GIF", Gif("GIF87a", 640, 480, 0x03, 70000));
    Type("TWO.GIF\r"        // row 5
         "NOTAGIF.GIF\r "   // row 6 stays empty
         "MISSING.GIF\r "   // takes no row
         "LEAF.GIF\r "      // row 7 stays empty
         "SHORT.GIF\r "     // row 8 stays empty
         "SIX.GIF\r "       // row 9 stays empty
         "BIG.GIF\r"        // row 10
         "\r");
    EXPECT_EQ(Run({"/S", "FIRST.GIF"}), 0);
    const Screen& screen = Last();
    EXPECT_EQ(RowOf(screen, 4, 1, 12), "   FIRST.GIF");
    EXPECT_EQ(RowOf(screen, 5, 1, 48), "   TWO.GIF       Colors: 2      Width : 16      ");
    EXPECT_EQ(RowOf(screen, 5, 49, 75), "Height: 8     Bytes: 40    ");
    EXPECT_EQ(RowOf(screen, 6, 1, 80), std::string(80, ' '));
    EXPECT_EQ(RowOf(screen, 7, 1, 80), std::string(80, ' '));
    EXPECT_EQ(RowOf(screen, 8, 1, 80), std::string(80, ' '));
    EXPECT_EQ(RowOf(screen, 9, 1, 80), std::string(80, ' '));
    EXPECT_EQ(RowOf(screen, 10, 1, 11), "   BIG.GIF ");
    EXPECT_EQ(RowOf(screen, 10, 18, 32), "Colors: 16     ");
    EXPECT_EQ(RowOf(screen, 10, 63, 75), "Bytes: 70000 ");
    EXPECT_TRUE(EverShown(22, 10, "Not a GIF file, or header read error.     Press any key "));
    EXPECT_TRUE(EverShown(22, 15, "Error opening file MISSING.GIF. Press any key "));
    EXPECT_EQ(RowOf(screen, 22, 1, 80), std::string(80, ' '));  // blanked after the key
}

TEST_F(LookupTest, ThirteenthResultBlanksTheRowsAndLandsOnRowFour) {
    Write("SUN.GIF", Gif("GIF87a", 7, 7, 0x02));
    std::string answers;
    for (int i = 0; i < 11; ++i) answers += "B.GIF\r";  // rows 5 to 15
    Type(answers + "SUN.GIF\r\r");
    EXPECT_EQ(Run({"/S", "FIRST.GIF"}), 0);
    EXPECT_TRUE(EverShown(15, 1, "   B.GIF "));
    const Screen& screen = Last();
    EXPECT_EQ(RowOf(screen, 4, 1, 26), "   SUN.GIF       Colors: 8");
    for (int row = 5; row <= 15; ++row) EXPECT_EQ(RowOf(screen, row, 1, 80), std::string(80, ' ')) << row;
}

TEST_F(LookupTest, FailedFirstFileShowsNoNameAndTheNextResultTakesRowFour) {
    Type(" TWO.GIF\r\r");
    EXPECT_EQ(Run({"/S", "MISSING.GIF"}), 0);
    EXPECT_TRUE(EverShown(22, 15, "Error opening file . Press any key "));
    EXPECT_EQ(RowOf(Last(), 4, 1, 10), "   TWO.GIF");
}

// Only plain names are looked up: a directory part, a drive or a dot name
// fails like a missing file, even when the file is there; so does a
// directory of that name.
TEST_F(LookupTest, TypedNamesCannotPickAPath) {
    Write(root_ / "S.GIF", Gif("GIF87a", 9, 9, 0x00));
    fs::create_directory("DIR.GIF");
    Type("../S.GIF\r " "..\\S.GIF\r " "C:TWO.GIF\r " "DIR.GIF\r " "\r");
    EXPECT_EQ(Run({"/S", "FIRST.GIF"}), 0);
    EXPECT_TRUE(EverShown(22, 15, "Error opening file ../S.GIF. Press any key "));
    EXPECT_TRUE(EverShown(22, 15, "Error opening file ..\\S.GIF. Press any key "));
    EXPECT_TRUE(EverShown(22, 15, "Error opening file C:TWO.GIF. Press any key "));
    EXPECT_TRUE(EverShown(22, 15, "Error opening file DIR.GIF. Press any key "));
    for (const Screen& screen : Snapshots) ASSERT_EQ(RowOf(screen, 5, 1, 13), std::string(13, ' '));
}

// The size is the file's, however large: 3 GiB is no negative number.
TEST_F(LookupTest, SizePastTwoGibibytesShowsInFull) {
    Write("HUGE.GIF", Gif("GIF87a", 4096, 4096, 0x07));
    fs::resize_file("HUGE.GIF", 3ull << 30);  // sparse: nothing is written
    Type("HUGE.GIF\r\r");
    EXPECT_EQ(Run({"/S", "FIRST.GIF"}), 0);
    EXPECT_EQ(RowOf(Last(), 5, 63, 80), "Bytes: 3221225472 ");
}

// Every directory of the list is searched, however long the list is: a
// Linux command line passes 255 characters easily.
TEST_F(LookupTest, DirectoryListPastTwoHundredFiftyFiveCharactersIsSearchedToItsEnd) {
    std::string list;
    for (int number = 1; number <= 3; ++number) {
        const std::string name = std::string(100, 'D') + std::to_string(number);
        fs::create_directory(name);
        list += (list.empty() ? "" : ";") + name + "/";
    }
    ASSERT_GT(list.size(), 300u);
    Write(std::string(100, 'D') + "3/DEEP.GIF", Gif("GIF87a", 7, 9, 0x01, 77));
    // A local call from the board: the first parameter is free for the list.
    std::ofstream("gifspect.ctl", std::ios::trunc) << "STATUS OFF\nBBSTYPE WWIV\n";
    std::ofstream("CHAIN.TXT") << "7\nJANE DOE\nJane\n\n34\nF\n1200.00\n03/14/92\n80\n24\n50\n0\n0\n1\n0\n"
                                  "3600.00\nC:\\\nC:\\\nX.LOG\n0\n0\nLantern BBS\nTarvo Kelmi\n";
    Type("DEEP.GIF\r\r");
    EXPECT_EQ(Run({list.c_str(), "FIRST.GIF"}), 0);
    EXPECT_TRUE(Door.LocalMode);
    EXPECT_EQ(RowOf(Last(), 5, 1, 26), "   DEEP.GIF      Colors: 4");
}

TEST_F(LookupTest, AnswerOfThreeCharactersEnds) {
    Write("ABC", Gif("GIF87a", 3, 3, 0x00));
    Type("ABC\r");
    EXPECT_EQ(Run({"/S", "FIRST.GIF"}), 0);  // another pass would starve for keys
}

TEST_F(LookupTest, CommandLineChecks) {
    struct LineCase {
        std::vector<const char*> parameters;
        int code;
    };
    const LineCase cases[] = {
        {{}, 2},
        {{"/S"}, 2},
        {{"/S", "A.GIF", "B.GIF"}, 2},
        {{"/S", "PICTURE.TXT"}, 1},
        {{"/S", "GIF"}, 1},
        {{"?", "x.gif"}, 0},  // accepted: the door starts and shows its help
        {{"?", "PICTURE.GIFX"}, 0},
        {{"?", "A.GIF.BAK"}, 0},
    };
    for (const LineCase& c : cases) {
        runtime::SetExitProc(nullptr);
        crt::TextMode(crt::CO80);
        EXPECT_EQ(Run(c.parameters, false), c.code) << c.parameters.size();
    }
}

TEST_F(LookupTest, UsageMessageOnTheLocalConsole) {
    EXPECT_EQ(Run({"/S"}, false), 2);
    EXPECT_EQ(LiveRow(1), std::string(80, ' '));
    EXPECT_EQ(LiveRow(2, 1, 61), "          Error in command line!  Program needs 2 parameters!");
    EXPECT_EQ(LiveRow(3, 1, 58), "          Usage: GIFSPECT drive:\\dir\\;drive:\\dir\\ filename");
    EXPECT_EQ(crt::WhereY(), 5);
}

TEST_F(LookupTest, TooLittleMemoryEndsWithItsMessage) {
    runtime::ResetHeap(32);
    const int code = Run({"/S", "FIRST.GIF"}, false);
    runtime::ResetHeap(512 * 1024);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(LiveRow(1, 1, 30), "Insufficient memory available!");
}

}  // namespace
