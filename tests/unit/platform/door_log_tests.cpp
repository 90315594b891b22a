// The door log: the stamp of each line, data escaped so it can't pass for
// the log's own words, lines cut at their limit without splitting an escape,
// appending to what is there, refusing FIFOs and other non-files without
// waiting, ignoring paths and writes that fail, lines whole or not there on
// a full disk, the end line, and a runtime error as the reason of the end.
#include "platform/host/door_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"
#include "unit/support/settings_environment.h"

namespace {

namespace fs = std::filesystem;

class DoorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/door_log_tests.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ / "door.log";
        testsupport::SetSetting("HATCH_CLOCK", "10:20:30");
    }
    void TearDown() override {
        door_log::Close();
        host_clock::ReleasePcClock();
        testsupport::ClearSetting("HATCH_CLOCK");
        fs::remove_all(directory_);
    }

    void OpenLog() { ASSERT_TRUE(door_log::OpenPath(path_.c_str())); }

    std::string FileText() const {
        std::ifstream file(path_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream text(FileText());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    // A line without its stamp ("... node N [pid] ").
    static std::string EventOf(const std::string& line) {
        const std::size_t end_of_stamp = line.find("] ");
        return end_of_stamp == std::string::npos ? line : line.substr(end_of_stamp + 2);
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : Lines()) events.push_back(EventOf(line));
        return events;
    }

    fs::path directory_{};
    fs::path path_{};
};

TEST_F(DoorLogTest, DataIsEscapedSoNothingInItReadsAsTheLogsOwn) {
    const struct {
        std::string data;
        std::string escaped;
        std::string quoted;
    } cases[] = {
        {"JANE DOE", "JANE DOE", "\"JANE DOE\""},
        {"\a\aBell\a", "\\x07\\x07Bell\\x07", "\"\\x07\\x07Bell\\x07\""},
        {"a\r\nb\tc\x1b[2J", "a\\x0D\\x0Ab\\x09c\\x1B[2J", "\"a\\x0D\\x0Ab\\x09c\\x1B[2J\""},
        {"\x7f\x80\xff", "\\x7F\\x80\\xFF", "\"\\x7F\\x80\\xFF\""},
        {std::string("nul\0end", 7), "nul\\x00end", "\"nul\\x00end\""},
        // A typed "\x07" stays four characters, told apart from a real BEL.
        {"C:\\x07", "C:\\\\x07", "\"C:\\\\x07\""},
        {"say \"hi\", line local", "say \"hi\", line local", "\"say \\x22hi\\x22, line local\""},
        {"%s%n%d", "%s%n%d", "\"%s%n%d\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(door_log::Escaped(c.data), c.escaped);
        EXPECT_EQ(door_log::Quoted(c.data), c.quoted);
    }
}

std::string ClockText(const runtime::Time& time) {
    char text[32] = {};
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", time.hour, time.minute, time.second);
    return text;
}

// The time in a line is the door's clock (set by HATCH_CLOCK here), read
// when the line was written.
TEST_F(DoorLogTest, EachLineIsStampedWithTheDoorsClockTheNodeAndTheProcess) {
    OpenLog();
    const std::string before = ClockText(runtime::GetTime());
    door_log::Write("first");
    door_log::SetNode(3);
    door_log::Write("second");
    const std::string after = ClockText(runtime::GetTime());
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string pid = std::to_string(getpid());
    const std::regex first(R"(\d{4}-\d\d-\d\dT(\d\d:\d\d:\d\d) node - \[)" + pid + R"(\] first)");
    const std::regex second(R"(\d{4}-\d\d-\d\dT(\d\d:\d\d:\d\d) node 3 \[)" + pid + R"(\] second)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, first)) << lines[0];
    EXPECT_TRUE(match[1] == before || match[1] == after) << lines[0] << " between " << before << " and " << after;
    ASSERT_TRUE(std::regex_match(lines[1], match, second)) << lines[1];
}

// The set clock passes midnight (a second after the program's start): the
// date moves on with it.
TEST_F(DoorLogTest, TheDateFollowsTheDoorsClockPastMidnight) {
    host_clock::ClockSetting setting;
    ASSERT_TRUE(host_clock::ParseClockSetting("23:59:59", setting));
    host_clock::HoldPcClock(setting, 1000);
    ASSERT_EQ(runtime::GetTime().hour, 0);
    OpenLog();
    door_log::Write("after midnight");
    const std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
    std::tm local{};
    localtime_r(&tomorrow, &local);
    char date[16] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT00:", &local);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].substr(0, 14), date) << Lines()[0];
}

// The door's own words are plain already; a control byte that slipped into
// them is still written as an escape, never as itself.
TEST_F(DoorLogTest, ControlBytesInAnEventNeverReachTheFile) {
    OpenLog();
    door_log::Write("a\nforged line\x1b[31m\xff");
    const std::string text = FileText();
    EXPECT_EQ(Events(), std::vector<std::string>{"a\\x0Aforged line\\x1B[31m\\xFF"});
    for (const char c : text.substr(0, text.size() - 1)) {
        EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(static_cast<unsigned char>(c));
    }
}

TEST_F(DoorLogTest, LongLinesAreCutAtTheLimitWithoutSplittingAnEscape) {
    OpenLog();
    door_log::Write(std::string(500, 'x'));
    door_log::Write(door_log::Escaped(std::string(300, '\a')));
    door_log::Write(std::string(50, 'y'));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), door_log::kLineBytes);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), "xxx...");
    EXPECT_LE(lines[1].size(), door_log::kLineBytes);
    const std::string escapes = EventOf(lines[1]);
    ASSERT_GE(escapes.size(), 3u);
    EXPECT_EQ(escapes.substr(escapes.size() - 3), "...");
    EXPECT_EQ((escapes.size() - 3) % 4, 0u) << "an escape was cut: " << escapes;
    EXPECT_EQ(EventOf(lines[2]), std::string(50, 'y'));
}

// Two doors (two opens) add to what is there; nothing is overwritten.
TEST_F(DoorLogTest, OpeningAppendsToWhatTheFileHolds) {
    std::ofstream(path_) << "earlier line\n";
    OpenLog();
    door_log::Write("node one");
    ASSERT_TRUE(door_log::OpenPath(path_.c_str()));
    door_log::Write("node two");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_EQ(EventOf(lines[1]), "node one");
    EXPECT_EQ(EventOf(lines[2]), "node two");
}

TEST_F(DoorLogTest, TheVariableNamesTheLogAndItsAbsenceMeansNone) {
    testsupport::ClearSetting("HATCH_LOG");
    door_log::Open();
    EXPECT_FALSE(door_log::IsOpen());
    testsupport::SetSetting("HATCH_LOG", path_.c_str());
    door_log::Open();
    testsupport::ClearSetting("HATCH_LOG");
    EXPECT_TRUE(door_log::IsOpen());
    door_log::Write("opened by name");
    EXPECT_EQ(Events(), std::vector<std::string>{"opened by name"});
}

// A FIFO would hold the door at the open (no reader) or at a write (a reader
// that stops reading): it is refused at once either way.
TEST_F(DoorLogTest, AFifoIsRefusedWithoutWaiting) {
    const fs::path fifo = directory_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(door_log::OpenPath(fifo.c_str()));
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(door_log::OpenPath(fifo.c_str()));
    EXPECT_FALSE(door_log::IsOpen());
    door_log::Write("goes nowhere");
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST_F(DoorLogTest, PathsThatAreNoFileOrWontOpenGiveNoLog) {
    const fs::path symlink_to_fifo = directory_ / "link";
    ASSERT_EQ(mkfifo((directory_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(directory_ / "fifo", symlink_to_fifo);
    const fs::path paths[] = {directory_ / "missing" / "door.log", directory_, "/dev/null", symlink_to_fifo};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(door_log::OpenPath(path.c_str()));
        EXPECT_FALSE(door_log::IsOpen());
        door_log::Write("ignored");
        door_log::WriteEnd(0);
    }
    EXPECT_FALSE(fs::exists(directory_ / "missing"));
}

// The sysop's choice of a link to a file is followed.
TEST_F(DoorLogTest, ALinkToAFileIsFollowed) {
    const fs::path link = directory_ / "link.log";
    fs::create_symlink(path_, link);
    ASSERT_TRUE(door_log::OpenPath(link.c_str()));
    door_log::Write("through the link");
    EXPECT_EQ(Events(), std::vector<std::string>{"through the link"});
}

// Files may not grow past size_bytes while it stands (a full disk behaves
// alike): a write stops short at the limit, or fails, instead of SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size_bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_limit_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &saved_action_);
        rlimit small = saved_limit_;
        small.rlim_cur = size_bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_limit_);
        sigaction(SIGXFSZ, &saved_action_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_limit_{};
    struct sigaction saved_action_ {};
};

// The file may not grow: the writes fail, and the door goes on as if they
// had not.
TEST_F(DoorLogTest, AFailingWriteIsIgnored) {
    OpenLog();
    {
        const FileSizeLimit limit(100);
        for (int i = 0; i < 5; ++i) door_log::Write("a line that will not fit in a hundred bytes, not twice anyway");
    }
    EXPECT_LE(fs::file_size(path_), 100u);
    EXPECT_TRUE(door_log::IsOpen());
}

// A full disk lets part of a line through: the piece is taken back, so the
// file holds whole lines only and the line after the space came back starts
// on its own, not glued to a cut stamp.
TEST_F(DoorLogTest, ALineIsWholeInTheFileOrNotThere) {
    OpenLog();
    door_log::Write("first, fits");
    {
        const FileSizeLimit limit(static_cast<rlim_t>(fs::file_size(path_) + 20));
        door_log::Write("second, only its stamp's first bytes would fit");
    }
    door_log::Write("third, after the space came back");
    const std::string text = FileText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Events(), (std::vector<std::string>{"first, fits", "third, after the space came back"})) << text;
}

TEST_F(DoorLogTest, TheEndLineCarriesTheExitCodeAndTheLastReason) {
    OpenLog();
    door_log::WriteEnd(2);
    door_log::SetEndReason("time limit");
    door_log::SetEndReason("carrier dropped");
    door_log::WriteEnd(0);
    door_log::SetEndReason("runtime error 100 at RunGifSpect");
    door_log::WriteEnd(100);
    EXPECT_EQ(Events(), (std::vector<std::string>{"end, exit code 2", "end, exit code 0, carrier dropped",
                                                  "end, exit code 100, runtime error 100 at RunGifSpect"}));
}


// The report reaches the headless console after the exit chain; the end
// line names the error and its place.
TEST_F(DoorLogTest, ARuntimeErrorIsTheReasonOfTheEnd) {
    OpenLog();
    crt::TextMode(crt::CO80);
    testsupport::TrapHalts();
    door_log::SetEndReason("carrier dropped");
    const int code = testsupport::HaltCodeOf([] { runtime::RunError(runtime::ReadPastEnd, "ReadHeader"); });
    runtime::SetHaltHook(nullptr);
    EXPECT_EQ(code, 100);
    door_log::WriteEnd(runtime::ExitCode());
    EXPECT_EQ(Events(), (std::vector<std::string>{"console: Runtime error 100 at ReadHeader.",
                                                  "end, exit code 100, runtime error 100 at ReadHeader"}));
}

}  // namespace
