// DOS services on the host file system: case-blind names in every component,
// the read-only attribute even for root, FIFOs and directories refused
// without waiting, text lines with every ending, the directory search order,
// path expansion and name splitting, the environment, child programs and the
// signal vectors around them.
#include "platform/rtl/dos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory of its own, as the door runs in its
// BBS's door directory.
class DosTest : public ::testing::Test {
protected:
    // The tests use relative names, so the whole process moves into the new directory. mkdtemp
    // overwrites the X's in place, which is why the pattern is a writable string and holds the
    // real name afterwards.
    void SetUp() override {
        saved_directory_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "dos_tests_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        fs::current_path(directory_);
    }
    // The process leaves the directory before it is deleted; otherwise the next SetUp would ask
    // for a current directory that no longer exists.
    void TearDown() override {
        fs::current_path(saved_directory_);
        fs::remove_all(directory_);
    }
    // Takes the host's own spelling and forward slashes, as no DOS name handling is involved.
    // Missing parent directories are made first, a bare name has none to make, and an existing
    // file is replaced.
    static void WriteFile(const std::string& path, const std::string& content) {
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        std::ofstream(path, std::ios::binary) << content;
    }
    // Reads on from the file's current position until Read gives 0 or less, so a failed read (-1)
    // ends the text just as the end of the file does.
    static std::string ReadAll(dos::File& file) {
        std::string content;
        char buffer[64];
        long got = 0;
        while ((got = file.Read(buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
        return content;
    }
    // The marker text keeps a file that would not open apart from an empty one, which gives an
    // empty string.
    static std::string ContentOf(std::string_view name) {
        dos::File file;
        if (file.Open(name, dos::OpenMode::ReadOnly) != dos::Ok) return "<not opened>";
        return ReadAll(file);
    }
    fs::path saved_directory_;
    fs::path directory_;
};

// ---- Opening files -------------------------------------------------------------------

TEST_F(DosTest, NamesAreCaseBlindInEveryComponentWithDosSeparators) {
    WriteFile("pcboard.sys", "lower");
    WriteFile("Door/Nodes/Node1.Dat", "nested");
    EXPECT_EQ(ContentOf("PCBoard.Sys"), "lower");
    EXPECT_EQ(ContentOf("PCBOARD.SYS"), "lower");
    EXPECT_EQ(ContentOf("door\\NODES\\node1.dat"), "nested");
    // The drive letter is dropped and the rest is looked up from the current directory.
    EXPECT_EQ(ContentOf("C:DOOR/nodes/NODE1.DAT"), "nested");
    const std::string absolute = directory_.string() + "/DOOR/Nodes/NODE1.dat";
    EXPECT_EQ(ContentOf(absolute), "nested");
    // The result has the host's spelling and separators, and a relative name stays relative.
    EXPECT_EQ(dos::ResolveName("door\\nodes\\NODE1.DAT"), "Door/Nodes/Node1.Dat");
}

// Needs a host file system that tells case apart, since both names must exist side by side. Taking
// the first case-blind match would fail one of the two checks, whichever order the directory lists
// them in.
TEST_F(DosTest, AnExactNameWinsOverOtherSpellings) {
    WriteFile("DATA.TXT", "upper");
    WriteFile("Data.txt", "exact");
    EXPECT_EQ(ContentOf("Data.txt"), "exact");
    EXPECT_EQ(ContentOf("DATA.TXT"), "upper");
}

TEST_F(DosTest, ReadGivesCountsThenZeroAndSizeIsTheLength) {
    WriteFile("ten.bin", "0123456789");
    dos::File file;
    ASSERT_EQ(file.Open("ten.bin", dos::OpenMode::ReadOnly), dos::Ok);
    EXPECT_EQ(file.Size(), 10);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 8);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A closed file gives -1, so callers can tell it from the 0 that marks the end of an open one.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(file.Size(), -1);
}

// One attempt to open a file and the DOS error it must give. Rows that expect dos::Ok leave the
// host fields empty, as they are not compared.
struct OpenCase {
    const char* name;
    dos::OpenMode mode;
    int error;
    // The host's side of a failure: the path tried, below the test's
    // directory, and the system's reason.
    const char* host_path = "";
    const char* host_reason = "";
};

TEST_F(DosTest, OpenErrorsHaveTheirDosMeaning) {
    WriteFile("readonly.dat", "x");
    chmod("readonly.dat", 0444);  // refused for writing even when the tests run as root
    WriteFile("writable.dat", "x");
    fs::create_directory("Folder");
    ASSERT_EQ(mkfifo("pipe.gif", 0666), 0);
    fs::create_symlink("nowhere.dat", "dangling.dat");
    const OpenCase cases[] = {
        {"missing.dat", dos::OpenMode::ReadOnly, dos::FileNotFound, "missing.dat", "No such file or directory"},
        {"nodir\\missing.dat", dos::OpenMode::ReadOnly, dos::PathNotFound, "nodir/missing.dat",
         "No such file or directory"},
        {"readonly.dat", dos::OpenMode::ReadOnly, dos::Ok},
        {"READONLY.DAT", dos::OpenMode::ReadWrite, dos::AccessDenied, "readonly.dat",
         "read-only (the owner's write permission is off)"},
        {"readonly.dat", dos::OpenMode::WriteOnly, dos::AccessDenied, "readonly.dat",
         "read-only (the owner's write permission is off)"},
        {"writable.dat", dos::OpenMode::ReadWrite, dos::Ok},
        {"folder", dos::OpenMode::ReadOnly, dos::AccessDenied, "Folder", "not a regular file"},
        {"PIPE.GIF", dos::OpenMode::ReadOnly, dos::AccessDenied, "pipe.gif", "not a regular file"},  // no wait
        {"pipe.gif", dos::OpenMode::ReadWrite, dos::AccessDenied, "pipe.gif", "not a regular file"},
        {"", dos::OpenMode::ReadOnly, dos::FileNotFound, "", "no file name"},
        // The name is there, the file it points to is not: no other spelling is tried.
        {"dangling.dat", dos::OpenMode::ReadOnly, dos::FileNotFound, "dangling.dat", "No such file or directory"},
    };
    for (const OpenCase& c : cases) {
        dos::File file;
        EXPECT_EQ(file.Open(c.name, c.mode), c.error) << c.name << " mode " << static_cast<int>(c.mode);
        EXPECT_EQ(file.IsOpen(), c.error == dos::Ok) << c.name;
        if (c.error == dos::Ok) continue;
        const dos::HostFailure failure = dos::LastHostFailure();
        EXPECT_EQ(failure.path, dos::FExpand(c.host_path)) << c.name;
        EXPECT_EQ(failure.reason, c.host_reason) << c.name;
    }
}

TEST_F(DosTest, AMovedFileKeepsItsHandle) {
    WriteFile("moved.dat", "moved");
    dos::File first;
    ASSERT_EQ(first.Open("moved.dat", dos::OpenMode::ReadOnly), dos::Ok);
    dos::File second = std::move(first);
    // The moved-from object is looked at on purpose: it must have given up the handle, so that
    // only one of the two owns it.
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(ReadAll(second), "moved");
}

// ---- Text files ------------------------------------------------------------------------

struct TextCase {
    const char* label;
    std::string content;
    // The most bytes ReadLine may return for one line. The rest of a longer line is thrown away
    // and not returned as the next: 300 x's at a limit of 255 give 255, and then "next".
    std::size_t max_bytes;
    std::vector<std::string> lines;
};

TEST_F(DosTest, TextLinesEndWithEveryLineEndAndLongLinesAreCut) {
    const std::string near_edge(4095, 'y');  // its CR is the buffer's last byte, the LF the next buffer's first
    const TextCase cases[] = {
        {"CR LF", "one\r\ntwo\r\n", 255, {"one", "two"}},
        {"LF", "one\ntwo\n", 255, {"one", "two"}},
        {"mixed", "a\rb\r\nc\nd\n\re", 255, {"a", "b", "c", "d", "", "e"}},
        {"empty lines", "\r\n\n", 255, {"", ""}},
        {"no final end", "first\nlast", 255, {"first", "last"}},
        {"empty file", "", 255, {}},
        {"long line", std::string(300, 'x') + "\r\nnext", 255, {std::string(255, 'x'), "next"}},
        {"CR LF across the buffer edge", near_edge + "\r\nafter\r\n", 5000, {near_edge, "after"}},
        {"long line across the buffer edge", std::string(5000, 'z') + "\nend", 255, {std::string(255, 'z'), "end"}},
        {"line across the buffer edge", std::string(4090, 'p') + "\n" + std::string(20, 'q') + "\n", 5000,
         {std::string(4090, 'p'), std::string(20, 'q')}},
    };
    for (const TextCase& c : cases) {
        WriteFile("lines.txt", c.content);
        dos::TextFile text;
        ASSERT_EQ(text.Open("LINES.TXT"), dos::Ok) << c.label;
        std::vector<std::string> lines;
        std::string line;
        while (!text.AtEnd()) {
            ASSERT_TRUE(text.ReadLine(line, c.max_bytes)) << c.label;
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines) << c.label;
        for (int past_end = 0; past_end < 2; ++past_end) {
            line = "stale";
            EXPECT_FALSE(text.ReadLine(line, c.max_bytes)) << c.label;
            EXPECT_EQ(line, "") << c.label;
        }
        EXPECT_FALSE(text.ReadFailed()) << c.label;
        text.Close();
    }
}

TEST_F(DosTest, TextFileOpenGivesDosErrors) {
    dos::TextFile text;
    EXPECT_EQ(text.Open("absent.ctl"), dos::FileNotFound);
    std::string line;
    // Reading after a failed open is allowed and simply gives no line.
    EXPECT_FALSE(text.ReadLine(line));
}

// ---- Directory search --------------------------------------------------------------------

TEST_F(DosTest, SearchTriesTheCurrentDirectoryFirstThenTheListInOrder) {
    WriteFile("here.gif", "cwd");
    WriteFile("pics/here.gif", "list");
    WriteFile("first/shared.gif", "1");
    WriteFile("Second/shared.gif", "2");
    WriteFile("Second/only.gif", "2");
    // A directory and a FIFO that bear a wanted name must be passed over, so the search goes on to
    // the regular file in pics, or finds nothing when the list is empty.
    fs::create_directory("dir.gif");
    ASSERT_EQ(mkfifo("fifo.gif", 0666), 0);
    WriteFile("pics/fifo.gif", "regular");
    // A hit is returned as the caller spelled it, list entry and name joined, and not as the disk
    // spells it: "second" and ONLY.GIF give second/ONLY.GIF though the directory is Second. A
    // slash is added only where the entry has no separator at its end. Empty entries and
    // directories that don't exist are skipped.
    const struct {
        const char* name;
        const char* list;
        const char* found;
    } cases[] = {
        {"here.gif", "pics", "here.gif"},
        {"HERE.GIF", "pics", "HERE.GIF"},
        {"shared.gif", "first;second", "first/shared.gif"},
        {"shared.gif", "SECOND\\;first", "SECOND\\shared.gif"},
        {"ONLY.GIF", ";;nowhere;first;second", "second/ONLY.GIF"},
        {"only.gif", "C:second", "C:second/only.gif"},
        {"only.gif", "C:\\nowhere\\;second\\", "second\\only.gif"},
        {"missing.gif", "first;second", ""},
        {"dir.gif", "", ""},
        {"fifo.gif", "pics", "pics/fifo.gif"},
        {"fifo.gif", "", ""},
        {"", "first", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::FSearch(c.name, c.list), c.found) << c.name << " in " << c.list;
    }
}

TEST_F(DosTest, ExpandMakesAbsoluteNormalisedPaths) {
    const std::string cwd = fs::current_path().string();
    // The paths need not exist: sub is never created here, yet "sub\..\b.gif" loses it by text
    // alone. A final separator is kept, a drive letter is dropped, the case of names is left
    // alone, and ".." at the root stays at the root.
    const struct {
        const char* path;
        std::string expanded;
    } cases[] = {
        {"", cwd + "/"},
        {"a.gif", cwd + "/a.gif"},
        {"sub\\..\\b.gif", cwd + "/b.gif"},
        {"./x/./y", cwd + "/x/y"},
        {"sub/", cwd + "/sub/"},
        {"/abs/../root.txt", "/root.txt"},
        {"C:\\dos\\FILE.GIF", "/dos/FILE.GIF"},
        {"/..", "/"},
        {"//twice//slashed", "/twice/slashed"},
    };
    for (const auto& c : cases) EXPECT_EQ(dos::FExpand(c.path), c.expanded) << c.path;
}

TEST(FSplitTest, SplitsDirectoryNameAndExtension) {
    // Joining the three parts gives the path back unchanged. The directory ends after the last
    // separator or the drive's colon, and the extension starts at the last dot of the name, so the
    // dot in /a.dir/name starts none.
    const struct {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"C:\\GIFS\\PICTURE.GIF", "C:\\GIFS\\", "PICTURE", ".GIF"},
        {"/home/bbs/pic.tar.gz", "/home/bbs/", "pic.tar", ".gz"},
        {"/a.dir/name", "/a.dir/", "name", ""},
        {"C:FILE.X", "C:", "FILE", ".X"},
        {"plain", "", "plain", ""},
        {"dir/", "dir/", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const dos::PathParts parts = dos::FSplit(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

// ---- Environment ---------------------------------------------------------------------------

// Puts a variable back as it was when the test ends.
class SavedVariable {
public:
    // The value is copied because the pointer from getenv may no longer hold after a later setenv
    // or unsetenv.
    explicit SavedVariable(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        had_value_ = value != nullptr;
        if (had_value_) value_ = value;
    }
    ~SavedVariable() {
        // A variable that was not set is removed again, since setting it to an empty string would
        // leave it present.
        if (had_value_) setenv(name_, value_.c_str(), 1);
        else unsetenv(name_);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    std::string value_;
    bool had_value_ = false;
};

TEST(EnvironmentTest, NamesAreCaseBlindAndTheInterpreterFallsBack) {
    // Both are saved before anything is changed, and they are restored when the test leaves its
    // scope, also after a failed check.
    SavedVariable comspec("COMSPEC");
    SavedVariable shell("SHELL");
    setenv("GifSpect_Test_Name", "value", 1);
    EXPECT_EQ(dos::GetEnv("GIFSPECT_TEST_NAME"), "value");
    unsetenv("GifSpect_Test_Name");
    EXPECT_EQ(dos::GetEnv("GIFSPECT_TEST_NAME"), "");

    // COMSPEC wins over SHELL, and /bin/sh is the last resort. Removing them one at a time shows
    // each step of that order.
    setenv("COMSPEC", "/usr/bin/command", 1);
    setenv("SHELL", "/bin/bash", 1);
    EXPECT_EQ(dos::CommandInterpreter(), "/usr/bin/command");
    unsetenv("COMSPEC");
    EXPECT_EQ(dos::CommandInterpreter(), "/bin/bash");
    unsetenv("SHELL");
    EXPECT_EQ(dos::CommandInterpreter(), "/bin/sh");
}

// ---- Child programs ----------------------------------------------------------------------------

TEST_F(DosTest, ExecGivesTheChildsStatusOrMinusOne) {
    // The script ends with 9 unless its first argument is exactly "word". The two spaces in the
    // next call must therefore count as one gap: an empty argument between them would give 9
    // instead of 7.
    WriteFile("script.sh", "test \"$1\" = word || exit 9\nexit 7\n");
    EXPECT_EQ(dos::Exec("/bin/sh", "script.sh  word"), 7);
    EXPECT_EQ(dos::Exec("/bin/sh", "script.sh other"), 9);
    EXPECT_EQ(dos::Exec("true", ""), 0);  // found along PATH, no arguments
    // -1 means that no program was started, which no exit status of a child can be mistaken for,
    // as those run from 0 to 255.
    EXPECT_EQ(dos::Exec("/nonexistent/command.com", ""), -1);
    EXPECT_EQ(dos::Exec("", ""), -1);
}

int HangUps = 0;
// Serves as a handler whose address differs from SIG_DFL and SIG_IGN, so Disposition can show
// whether the door's own handler is in place.
void CountHangUp(int) { ++HangUps; }

// Returns the handler now set for a signal. With a null new action sigaction only reports, so
// asking changes nothing.
void (*Disposition(int signal_number))(int) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

// The signals a child reads from its /proc status as ignored.
std::uint64_t IgnoredByChild(const std::string& status_file) {
    std::ifstream in(status_file);
    std::string word;
    while (in >> word) {
        // The value after the label is a hexadecimal mask in which signal n is bit n - 1.
        if (word == "SigIgn:" && in >> word) return std::stoull(word, nullptr, 16);
    }
    // The failure is recorded here because the 0 returned next would pass the caller's check as
    // "nothing ignored".
    ADD_FAILURE() << "no SigIgn line in " << status_file;
    return 0;
}

// Around a child the terminal's keys (SIGINT here) are given back, while
// the door keeps its own handling of SIGHUP and SIGPIPE; the child gets
// every signal as the host gave it at start: SIGPIPE not ignored.
TEST_F(DosTest, TheTerminalsSignalsAreGivenBackAndTheChildGetsEveryOneAsFoundAtStart) {
    struct sigaction original_hang_up {}, original_interrupt {}, original_pipe {};
    // Signal handling belongs to the whole process, so what the test runner had is kept and put
    // back at the end.
    sigaction(SIGHUP, nullptr, &original_hang_up);
    sigaction(SIGINT, nullptr, &original_interrupt);
    sigaction(SIGPIPE, nullptr, &original_pipe);
    // These three stand for what the host gave the door at start. They must be set before
    // SaveVectors, which records them, and the door's own handling comes after it.
    signal(SIGHUP, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    dos::SaveVectors();
    signal(SIGHUP, CountHangUp);
    signal(SIGINT, CountHangUp);
    signal(SIGPIPE, SIG_IGN);

    // The first swap gives back SIGINT alone of the three; the second one, below, brings the
    // door's handler in again.
    dos::SwapVectors();
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(Disposition(SIGHUP), &CountHangUp);
    EXPECT_EQ(Disposition(SIGPIPE), SIG_IGN);
    // $$ is the shell's own process number, so cat reports on the shell that Exec started and not
    // on itself.
    WriteFile("signals.sh", "cat /proc/$$/status > status.txt\n");
    EXPECT_EQ(dos::Exec("/bin/sh", "signals.sh"), 0);
    // SIGPIPE is 13 on Linux, so this tests bit 12, 1000h. An ignored signal stays ignored across
    // exec, unlike a caught one, so the child gets the default only if Exec restores it for the
    // child, and the next check shows the door's own setting is untouched.
    EXPECT_EQ(IgnoredByChild("status.txt") & (1u << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(Disposition(SIGPIPE), SIG_IGN);
    dos::SwapVectors();
    EXPECT_EQ(Disposition(SIGINT), &CountHangUp);
    EXPECT_EQ(Disposition(SIGHUP), &CountHangUp);

    // The checks above are EXPECTs, which carry on after a failure, so these lines still run. An
    // ASSERT added above them would skip them and leave later tests with this test's handlers.
    sigaction(SIGHUP, &original_hang_up, nullptr);
    sigaction(SIGINT, &original_interrupt, nullptr);
    sigaction(SIGPIPE, &original_pipe, nullptr);
}

// The machine tells what it found as it took a signal over; that is what a
// child gets back, not what is there by the time the rest is read. Notes
// count for one start only.
TEST_F(DosTest, AVectorTheMachineNotedIsTheHostsAndTheRestAreRead) {
    struct sigaction original_interrupt {};
    sigaction(SIGINT, nullptr, &original_interrupt);
    struct sigaction host_default {};
    host_default.sa_handler = SIG_DFL;
    signal(SIGINT, CountHangUp);  // the machine's own, installed as it noted the host's
    dos::NoteHostVector(SIGINT, host_default);
    dos::SaveVectors();
    dos::SwapVectors();
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL) << "the noted disposition is given back";
    dos::SwapVectors();
    EXPECT_EQ(Disposition(SIGINT), &CountHangUp);
    dos::SaveVectors();  // nothing noted this time: read as it is
    dos::SwapVectors();
    EXPECT_EQ(Disposition(SIGINT), &CountHangUp);
    dos::SwapVectors();
    sigaction(SIGINT, &original_interrupt, nullptr);
}

}  // namespace
