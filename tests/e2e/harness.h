// End-to-end harness: runs a program (normally the built gifspect) with its
// local console on a pseudo-terminal and, optionally, a caller on a socket,
// and keeps a libvterm screen of each side so tests can read rows, colours
// and the cursor the way the sysop and the caller would see them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded machine running the tests in parallel; a test
// that passes never waits this long.
inline constexpr Milliseconds kGenerousTimeout{10000};

// The path of the door under test.
std::string GifspectBinary();

// ---------------------------------------------------------------------------
// A fresh directory per test, removed with everything in it at the end.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes (or replaces) a file in the directory, bytes as given.
    void WriteFile(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_{};
};

// ---------------------------------------------------------------------------
// GIF fixtures: the 13-byte start of a GIF file (signature and logical screen
// descriptor), padded with zero bytes to total_size_bytes; a total below 13
// cuts the header, for files too short to hold one.
enum class GifVersion { Gif87a, Gif89a };

std::string GifHeader(GifVersion version, std::uint16_t width, std::uint16_t height,
                      std::uint8_t packed, std::size_t total_size_bytes = 13);

// ---------------------------------------------------------------------------
// One terminal screen fed from a byte stream.
enum class ByteStream {
    // What a Linux terminal gets: UTF-8 text and xterm sequences.
    Terminal,
    // What a BBS caller's ANSI terminal gets: CP437 bytes, form feed clears
    // the screen and homes the cursor.
    AnsiBbs,
};

enum class Trim { Keep, TrailingBlanks };

struct Cell {
    std::string text{};  // UTF-8; a blank cell is " "
    int foreground{7};   // PC colour 0-15
    int background{0};   // PC colour 0-7 (or up to 15 if the stream sets one)
    bool bold{false};
};

class VirtualScreen {
public:
    VirtualScreen(int rows, int columns, ByteStream stream);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Answers the terminal sends back (status reports) go here.
    void SetAnswerSink(std::function<void(std::string_view)> sink);
    void Feed(std::string_view bytes);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

    // Rows and columns are counted from 1, as on the PC screen.
    Cell CellAt(int row, int column) const;
    std::string RowText(int row, Trim trim = Trim::TrailingBlanks) const;
    // length cells of one row from a column, blanks kept.
    std::string TextAt(int row, int column, int length) const;
    int ForegroundAt(int row, int column) const { return CellAt(row, column).foreground; }
    int BackgroundAt(int row, int column) const { return CellAt(row, column).background; }
    // The first row (from 1) holding the text, or 0.
    int FindRow(std::string_view text) const;
    bool Contains(std::string_view text) const { return FindRow(text) != 0; }
    // Whether a row ever read exactly text (trailing blanks trimmed), now or
    // at any moment since the start, scrolled-off rows included: a program
    // may show a message and clear it again before it ends.
    bool EverShownRow(std::string_view text) const;
    // Whether any row ever held text.
    bool EverShown(std::string_view text) const;
    // BEL bytes the terminal has rung.
    int BellCount() const { return bell_count_; }
    // The terminal's modes as the program left them.
    bool CursorVisible() const { return cursor_visible_; }
    bool OnAlternateScreen() const { return alternate_screen_; }
    int CursorRow() const;
    int CursorColumn() const;
    // Every row, numbered, for failure messages.
    std::string Dump() const;

private:
    struct Callbacks;  // libvterm's calls into this screen
    std::string Translate(std::string_view bytes) const;
    std::string GlyphsOfRow(int row) const;


    int rows_{0};
    int columns_{0};
    ByteStream stream_{ByteStream::Terminal};
    VTerm* vterm_{nullptr};
    VTermScreen* screen_{nullptr};
    std::function<void(std::string_view)> answer_sink_{};
    std::set<std::string, std::less<>> shown_rows_{};
    int bell_count_{0};
    bool cursor_visible_{true};
    bool alternate_screen_{false};
};

// Compares rows first_row..last_row of two screens cell by cell: the text of
// every cell, the background of every cell and the foreground of every cell
// that shows a glyph (a blank shows no foreground, and terminals and curses
// leave whatever pen was current on erased cells).
::testing::AssertionResult SameScreens(const VirtualScreen& caller, const VirtualScreen& console,
                                       int first_row = 1, int last_row = 24);

// ---------------------------------------------------------------------------
struct DoorOptions {
    std::string program{GifspectBinary()};
    std::vector<std::string> arguments{};
    std::filesystem::path working_directory{};
    // Added to the environment (after every inherited HATCH_* is removed).
    std::vector<std::pair<std::string, std::string>> environment{};
    // With a caller line, the child gets one end of a socket pair as this
    // descriptor and HATCH_COM1=fd:N.
    bool caller_line{false};
    int caller_descriptor{3};
    int console_rows{25};
    int console_columns{80};
    // The caller's terminal shows as many rows as the door's window has.
    int caller_rows{24};
    int caller_columns{80};
};

class DoorProcess {
public:
    explicit DoorProcess(DoorOptions options);
    ~DoorProcess();  // kills the process group if it still runs
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // Keys typed on the sysop's keyboard (terminal bytes: "\x1b" "c" is ALT-C).
    void SendKeys(std::string_view bytes);
    // Bytes typed by the caller.
    void SendAsCaller(std::string_view bytes);
    // The caller hangs up: our end of the socket is closed.
    void HangUpCaller();

    // Reads both lines and feeds the screens until the condition holds;
    // false on timeout.
    bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout = kGenerousTimeout);
    bool WaitForConsole(const std::function<bool(const VirtualScreen&)>& condition,
                        Milliseconds timeout = kGenerousTimeout);
    bool WaitForCaller(const std::function<bool(const VirtualScreen&)>& condition,
                       Milliseconds timeout = kGenerousTimeout);
    bool WaitForConsoleText(std::string_view text, Milliseconds timeout = kGenerousTimeout);
    bool WaitForCallerText(std::string_view text, Milliseconds timeout = kGenerousTimeout);
    // Keeps reading until neither line has sent anything for quiet_ms.
    void Settle(Milliseconds quiet = Milliseconds{150}, Milliseconds timeout = kGenerousTimeout);

    // Waits for the program to end, reading its output to the last byte.
    // The exit code, 128 + signal number for a signal, nothing on timeout.
    std::optional<int> WaitForExit(Milliseconds timeout = kGenerousTimeout);
    bool Exited() const { return exit_code_.has_value(); }

    const VirtualScreen& Console() const { return console_; }
    const VirtualScreen& Caller() const { return caller_; }
    // Every byte each side has received so far.
    const std::string& ConsoleBytes() const { return console_bytes_; }
    const std::string& CallerBytes() const { return caller_bytes_; }
    // The console terminal's line discipline is in cooked mode (canonical
    // input with echo), as a shell expects to find it.
    bool ConsoleInCookedMode() const;

    // Console, caller bytes and exit state, for failure messages.
    std::string Describe() const;

private:
    void Launch();
    // Waits up to wait for input on either line, reads what came and reaps
    // the child; true when something was read.
    bool Pump(Milliseconds wait);
    bool ReadConsole();
    bool ReadCaller();
    void Reap(int wait_flags);
    void WriteAll(int descriptor, std::string_view bytes);

    DoorOptions options_;
    VirtualScreen console_;
    VirtualScreen caller_;
    std::string console_bytes_{};
    std::string caller_bytes_{};
    int pid_{-1};
    int console_master_{-1};
    int caller_socket_{-1};
    bool console_closed_{false};
    bool caller_closed_{false};
    std::optional<int> exit_code_{};
};

}  // namespace e2e
