// DOS services over the Linux file system: files with DOS meaning (names are
// case-blind; the read-only attribute is "owner write bit clear" and refuses a
// read/write open even for root; only regular files open, and never block),
// text files read line by line, the directory search, path expansion, name
// splitting, the environment and running a child program.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// DOS error codes returned by the file calls (0 is success).
enum Error : int {
    Ok = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    InvalidHandle = 6,
};

enum class OpenMode : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

// Finds the host path of a DOS name: the exact name first, then a
// case-insensitive match in its directory. Returns the name unchanged when
// nothing matches.
std::string ResolveName(std::string_view name);

// The host's side of the last file open that failed, as DOS keeps its
// extended error: the host path tried (absolute) and the system's own
// reason ("No such file or directory", "not a regular file").
struct HostFailure {
    std::string path;
    std::string reason;
};
HostFailure LastHostFailure();

// A binary file opened with DOS meaning.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens the file; gives a DOS error code.
    int Open(std::string_view name, OpenMode mode);
    // Reads up to count bytes; gives the number read (0 at the end), or -1 on
    // an error.
    long Read(void* buffer, std::size_t count);
    // Length in bytes, or -1 when it can't be taken.
    std::int64_t Size() const;
    // When the file was last written, in nanoseconds since 1970, or -1 when
    // it can't be taken: with the size, it tells a file that changed while
    // it was being read.
    std::int64_t ModifiedTime_ns() const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A text file read line by line: lines end with CR LF or LF (or a lone CR),
// a last line without an end is still a line, and a line longer than the
// maximum keeps its first bytes (the rest is dropped). Reading past the end
// gives empty lines.
class TextFile {
public:
    int Open(std::string_view name);  // read-only; gives a DOS error code
    // Reads the next line into line (cut to max_bytes); false once the end of
    // the file had been reached before this call.
    bool ReadLine(std::string& line, std::size_t max_bytes = 255);
    bool AtEnd() const;
    bool ReadFailed() const { return failed_; }
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

private:
    bool Fill();
    File file_;
    char buffer_[4096];  // only the bytes before length_ are read, so none is cleared
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    bool end_ = false;
    bool failed_ = false;
};

// Searches name in the current directory, then in each directory of the ";"
// list in order; gives the path of the first match (as found), or "".
std::string FSearch(std::string_view name, std::string_view directory_list);
// Makes a path absolute; "" gives the current directory (with a final "/").
std::string FExpand(std::string_view path);
struct PathParts {
    std::string directory;  // with its final separator
    std::string name;
    std::string extension;  // with its dot
};
PathParts FSplit(std::string_view path);

// The environment. COMSPEC falls back to $SHELL, then /bin/sh.
std::string GetEnv(std::string_view name);
std::string CommandInterpreter();

// Runs a child program with the terminal handed over to it; gives its exit
// status, or -1 when it could not be started.
int Exec(std::string_view program, std::string_view command_line);
// The machine does not run while a child program does. Parts of it that must
// get ready for that (the serial ports: their lines' pending output goes out
// first) or catch up afterwards join here; before hooks run in the order
// added, after hooks last added first.
using ChildProgramHook = void (*)();
void AddChildProgramHooks(ChildProgramHook before, ChildProgramHook after);
// Swaps the vectors the runtime has taken over (its signal handling) with
// the ones saved at program start, around a child program: those of the
// terminal's keys (SIGINT, SIGQUIT, SIGTSTP), which are the child's while it
// runs. The door keeps its handling of SIGTERM, SIGHUP and SIGPIPE and acts on
// them when the child returns; the child itself gets every signal as the
// host gave it at start.
void SwapVectors();
// Notes the host's signal dispositions as the program found them: the
// machine tells each one it learns as it takes the signal over (the same
// call installs its own and gives the host's), then SaveVectors reads the
// rest, once at start.
void NoteHostVector(int signal_number, const struct sigaction& host);
void SaveVectors();

}  // namespace dos
