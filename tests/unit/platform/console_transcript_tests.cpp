// The headless console's transcript and the sysop's standard error: finished
// lines only, in the door log and as plain text on standard error; the
// console's copies of door output left out; nothing on a standard error that
// is a caller's line (the same file, the same device, the same terminal).
#include "platform/host/console_transcript.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/door_log.h"
#include "platform/host/host_stderr.h"
#include "platform/rtl/crt.h"

namespace {

namespace fs = std::filesystem;

// Reads the file as it stands, also while the log or the captured standard error is still open for
// writing. A file that can't be opened gives an empty string.
std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Standard error goes to a file (or a given descriptor) while a test runs.
class StderrCapture {
public:
    // saved_ is set before the body runs, so it holds the real standard error when dup2 replaces
    // it. The descriptor passed in stays the caller's to close.
    explicit StderrCapture(int descriptor) : saved_(dup(STDERR_FILENO)) { dup2(descriptor, STDERR_FILENO); }
    ~StderrCapture() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    int saved_ = -1;
};

class TranscriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/console_transcript_tests.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ASSERT_TRUE(door_log::OpenPath((directory_ / "door.log").c_str()));
        stderr_fd_ = open((directory_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(stderr_fd_, 0);
        capture_ = std::make_unique<StderrCapture>(stderr_fd_);
        // A test before this one in the same process may have left a caller
        // on the standard streams, which keeps the console's lines off stderr.
        host_stderr::ForgetCallerLines();
        crt::TextMode(crt::CO80);
    }
    void TearDown() override {
        capture_.reset();
        close(stderr_fd_);
        host_stderr::ForgetCallerLines();
        door_log::Close();
        fs::remove_all(directory_);
    }

    // Cuts each log line after its first "] ", leaving the event text without the prefix that
    // comes before it.
    std::vector<std::string> LogEvents() const {
        std::vector<std::string> events;
        std::istringstream text(FileText(directory_ / "door.log"));
        for (std::string line; std::getline(text, line);) events.push_back(line.substr(line.find("] ") + 2));
        return events;
    }
    std::string StderrText() const { return FileText(directory_ / "stderr"); }

    fs::path directory_{};
    int stderr_fd_ = -1;
    std::unique_ptr<StderrCapture> capture_;
};

TEST_F(TranscriptTest, FinishedLinesGoToTheLogAndToStandardError) {
    console_transcript::Keep("    Baud rate: ");
    console_transcript::Keep("2400\r\n");
    console_transcript::Keep("\r\n");  // an empty line says nothing
    console_transcript::Keep("\a\a\aConfiguration file, x.ctl, is missing!\a\a\a\r\n");
    console_transcript::Keep("9:59   ");  // a status-line field, then the cursor moves on
    console_transcript::CursorPlaced();
    console_transcript::Keep(std::string(300, 'z') + "\r\n");
    // Filled to the last byte by one piece, cut by the next.
    console_transcript::Keep(std::string(console_transcript::kLineBytes - 1, 'y'));
    console_transcript::Keep("yx\r\n");
    console_transcript::Keep("Caf\x82 \x7F\xC9\xCD\xBB\r\n");
    console_transcript::Keep("last words");
    console_transcript::Flush();
    const std::vector<std::string> events = LogEvents();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "console:     Baud rate: 2400");
    EXPECT_EQ(events[1], "console: \\x07\\x07\\x07Configuration file, x.ctl, is missing!\\x07\\x07\\x07");
    EXPECT_EQ(events[2].substr(0, 12), "console: zzz");
    EXPECT_EQ(events[2].substr(events[2].size() - 4), "z...");
    EXPECT_EQ(events[3].substr(events[3].size() - 4), "y...");
    EXPECT_EQ(events[4], "console: Caf\\x82 \\x7F\\xC9\\xCD\\xBB");
    EXPECT_EQ(events[5], "console: last words");
    EXPECT_EQ(StderrText(), "    Baud rate: 2400\nConfiguration file, x.ctl, is missing!\n" +
                                std::string(console_transcript::kLineBytes, 'z') + "\n" +
                                std::string(console_transcript::kLineBytes, 'y') +
                                "\nCaf\u00E9 \u2554\u2550\u2557\nlast words\n");
}

// The console (headless here) hands over its own messages; the copy of what
// went to a caller as well is left out, and breaks into a message under way.
TEST_F(TranscriptTest, TheHeadlessConsoleTranscribesItsOwnMessagesNotItsCopies) {
    // Write and WriteLn feed the transcript, the Copy calls do not. "half a message " is lost when
    // the copied "x" interrupts it, so only "and a whole one" is left of that line. GotoXY drops
    // "status" in the same way.
    crt::WriteLn("Carrier Dropped, returning to BBS.");
    crt::WriteCopy("the caller's screen ");
    crt::WriteLnCopy("goes to the caller");
    crt::Write("half a message ");
    crt::WriteCopy("x");
    crt::WriteLn("and a whole one");
    crt::Write("status");
    crt::GotoXY(1, 1);
    crt::WriteLn("after the move");
    EXPECT_EQ(LogEvents(), (std::vector<std::string>{"console: Carrier Dropped, returning to BBS.",
                                                     "console: and a whole one", "console: after the move"}));
    EXPECT_EQ(StderrText(), "Carrier Dropped, returning to BBS.\nand a whole one\nafter the move\n");
}

// Held, the lines wait for the machine's wait and go out whole and in
// order; a line of the machine's own comes after those said before it, and
// a screenful waiting goes out before more is held.
TEST_F(TranscriptTest, HeldLinesGoOutWholeAndInOrderAtTheWait) {
    host_stderr::HoldConsoleLines(true);
    console_transcript::Keep("first\r\nsecond\r\n");
    EXPECT_EQ(StderrText(), "") << "held until the wait";
    host_stderr::Notice("a notice");
    const std::string after_notice = StderrText();
    EXPECT_EQ(after_notice.substr(0, 13), "first\nsecond\n");
    EXPECT_EQ(after_notice.substr(after_notice.find(": ")), ": a notice\n");
    const std::string line(99, 'x');
    for (int i = 0; i < 50; ++i) console_transcript::Keep(line + "\r\n");
    const std::size_t written_early = StderrText().size() - after_notice.size();
    EXPECT_GT(written_early, 0u) << "more than a screenful is not held";
    EXPECT_EQ(written_early % (line.size() + 1), 0u) << "only whole lines go out";
    host_stderr::WriteHeldLines();
    std::string expected = after_notice;
    for (int i = 0; i < 50; ++i) expected += line + "\n";
    EXPECT_EQ(StderrText(), expected);
    console_transcript::Keep("last\r\n");
    host_stderr::HoldConsoleLines(false);
    EXPECT_EQ(StderrText(), expected + "last\n") << "letting go writes what was held";
}

TEST_F(TranscriptTest, NoticesNameTheProgram) {
    host_stderr::Notice("HATCH_VIDEO=\"xga\": no such adapter");
    const std::string text = StderrText();
    // The program's name depends on the test binary, so the comparison starts at the first ": ".
    // The message has a second one of its own, which is why the search runs from the front.
    EXPECT_EQ(text.substr(text.find(": ")), ": HATCH_VIDEO=\"xga\": no such adapter\n") << text;
}

// An exception nothing catches ends the program with its type and its text
// on standard error, as a notice.
TEST(UncaughtException, EndsTheProgramNamingItsTypeAndText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            try {
                throw std::length_error("basic_string::_M_create");
            } catch (...) {
                std::terminate();
            }
        },
        ": terminate called after throwing an instance of '[^']*length_error': basic_string::_M_create\n");
    EXPECT_DEATH(std::terminate(), ": terminate called without an active exception\n");
}

// The descriptor a caller's line uses, as the board may hand it over as
// standard error too.
enum class CallerLine { SameFile, OtherFile, SameTerminalOpenedAgain, SameTerminalByPath, OtherTerminal };

struct ReachCase {
    const char* label;
    CallerLine line;
    bool reaches_sysop;
};

class ReachTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachTest, StandardErrorThatIsACallersLineCarriesNothing) {
    int master = -1, slave = -1, other_master = -1, other_slave = -1;
    // Two terminal pairs: the first slave serves as standard error in the terminal cases, the
    // second is an unrelated terminal.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
    const std::string slave_path = ttyname(slave);
    const int file = open("/dev/null", O_WRONLY);
    const int other_file = open("/proc/self/exe", O_RDONLY);
    // A second open of the same terminal, not a dup, so the match has to come from the device.
    // O_NOCTTY keeps it from becoming the controlling terminal of the test process.
    const int same_terminal = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    const int same_file = dup(file);
    const bool on_terminal = GetParam().line != CallerLine::SameFile && GetParam().line != CallerLine::OtherFile;
    bool reaches = false;
    {
        // ReachesSysop has to be asked inside this block, while standard error is still replaced.
        // The block's end restores it before the descriptors are closed and the result is checked.
        StderrCapture capture(on_terminal ? slave : file);
        switch (GetParam().line) {
            case CallerLine::SameFile: host_stderr::AddCallerDescriptor(same_file); break;
            case CallerLine::OtherFile: host_stderr::AddCallerDescriptor(other_file); break;
            case CallerLine::SameTerminalOpenedAgain: host_stderr::AddCallerDescriptor(same_terminal); break;
            // The one case that names the line by its device path, with no descriptor handed over.
            case CallerLine::SameTerminalByPath: host_stderr::AddCallerDevice(slave_path); break;
            case CallerLine::OtherTerminal: host_stderr::AddCallerDescriptor(other_slave); break;
        }
        reaches = host_stderr::ReachesSysop();
    }
    host_stderr::ForgetCallerLines();
    for (const int fd : {master, slave, other_master, other_slave, file, other_file, same_terminal, same_file}) close(fd);
    EXPECT_EQ(reaches, GetParam().reaches_sysop);
}

INSTANTIATE_TEST_SUITE_P(CallerLines, ReachTest,
                         ::testing::Values(ReachCase{"SameFile", CallerLine::SameFile, false},
                                           ReachCase{"OtherFile", CallerLine::OtherFile, true},
                                           ReachCase{"SameTerminalOpenedAgain", CallerLine::SameTerminalOpenedAgain, false},
                                           ReachCase{"SameTerminalByPath", CallerLine::SameTerminalByPath, false},
                                           ReachCase{"OtherTerminal", CallerLine::OtherTerminal, true}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.label); });

// The answer is kept between lines; a caller's line added later must still
// take the sysop's lines off it.
TEST(ReachesSysop, IsAskedAgainWhenACallersLineIsAdded) {
    const int file = open("/dev/null", O_WRONLY);
    const int same_file = dup(file);
    {
        StderrCapture capture(file);
        host_stderr::ForgetCallerLines();
        EXPECT_TRUE(host_stderr::ReachesSysop());
        host_stderr::AddCallerDescriptor(same_file);
        EXPECT_FALSE(host_stderr::ReachesSysop());
    }
    host_stderr::ForgetCallerLines();
    close(file);
    close(same_file);
}

}  // namespace
