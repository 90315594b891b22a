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
// Fixtures. A GIF file: the 13-byte start of a GIF file (signature and
// logical screen descriptor), padded with zero bytes to total_size_bytes; a
// total below 13 cuts the header, for files too short to hold one.
enum class GifVersion { Gif87a, Gif89a };

std::string GifHeader(GifVersion version, std::uint16_t width, std::uint16_t height,
                      std::uint8_t packed, std::size_t total_size_bytes = 13);

// The row the lookup shows for one picture, as both sides read it.
std::string ResultRow(const std::string& name, int colours, int width, int height, long size_bytes);

// The DORINFO1.DEF of a call from a QuickBBS-style board: JOHN CALLER on
// COM1 at 38400 bit/s with ANSI colour (graphics value 2), security level
// 100 and 60 minutes left; the sysop is JANE DOE.
std::string CallerDorinfo();

// ---------------------------------------------------------------------------
// One terminal screen fed from a byte stream.
enum class ByteStream {
    // What a Linux terminal gets: UTF-8 text and xterm sequences.
    Terminal,
    // What a BBS caller's ANSI terminal gets: CP437 bytes, form feed clears
    // the screen and homes the cursor.
    AnsiBbs,
    // What a caller's UTF-8 terminal (ssh, a modern telnet client) gets:
    // the bytes as they come; form feed is a line feed there, as in xterm.
    Utf8Caller,
    // An ANSI-BBS terminal behind a telnet client: the client takes the
    // telnet commands out (IAC IAC is one 255) before the terminal sees it.
    AnsiBbsOverTelnet,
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
    // The terminal's window changes size; what it shows is kept where it fits.
    void Resize(int rows, int columns);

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
    std::string Translate(std::string_view bytes);
    std::string WithoutTelnetCommands(std::string_view bytes);
    // CP437 as UTF-8, form feed as a clear screen: an ANSI-BBS terminal.
    std::string TranslateCp437(std::string_view bytes) const;
    std::string GlyphsOfRow(int row) const;


    int rows_{0};
    int columns_{0};
    ByteStream stream_{ByteStream::Terminal};
    // Where a telnet command cut between two feeds stands.
    enum class TelnetState { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
    TelnetState telnet_state_{TelnetState::Data};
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
// How the door is told where the caller's descriptor is.
enum class CallerWiring {
    NumberedPort,  // HATCH_COMn=fd:N, n the caller_port
    AnyPort,       // HATCH_COM=fd:N, for whichever port the door opens
    NotWired,      // no HATCH_ variable: the drop file names the descriptor
};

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
    // The COM port the caller's socket is wired to: HATCH_COMn=fd:N.
    int caller_port{1};
    CallerWiring caller_wiring{CallerWiring::NumberedPort};
    // Options after the caller's fd:N (",telnet", ",utf8").
    std::string caller_wiring_options{};
    // What the caller's terminal takes the door's bytes as.
    ByteStream caller_stream{ByteStream::AnsiBbs};
    // A socket of the test's own (accepted from a real telnet client) given
    // to the door as caller_descriptor; the harness has no caller side then.
    int handed_over_socket{-1};
    int console_rows{25};
    int console_columns{80};
    // TERM of the console: what the console terminal is, for ncurses.
    std::string terminal_type{"xterm-256color"};
    // The caller's terminal shows as many rows as the door's window has.
    int caller_rows{24};
    int caller_columns{80};
    // Above 0: the socket buffers of the caller's line are made this small
    // (the kernel rounds up to its minimum), so a caller who stops reading
    // stalls the line after a few KiB.
    int caller_buffer_bytes{0};
};

class DoorProcess {
public:
    explicit DoorProcess(DoorOptions options);
    ~DoorProcess();  // kills the process group if it still runs
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }

    // Keys typed on the sysop's keyboard (terminal bytes: "\x1b" "c" is ALT-C).
    void SendKeys(std::string_view bytes);
    // Bytes typed by the caller.
    void SendAsCaller(std::string_view bytes);
    // The caller hangs up: our end of the socket is closed.
    void HangUpCaller();
    // Takes a connected socket as the caller's end of the line (a door that
    // connects out with tcp: to a server the test plays).
    void AttachCaller(int socket);

    // Reads both lines and feeds the screens until the condition holds;
    // false on timeout.
    bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout = kGenerousTimeout);
    bool WaitForConsole(const std::function<bool(const VirtualScreen&)>& condition,
                        Milliseconds timeout = kGenerousTimeout);
    bool WaitForCaller(const std::function<bool(const VirtualScreen&)>& condition,
                       Milliseconds timeout = kGenerousTimeout);
    // Until the console and the caller's screen both meet the condition.
    bool WaitForBoth(const std::function<bool(const VirtualScreen&)>& condition,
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

    // Faults from outside the door.
    // A signal to the door's process.
    void Signal(int signal_number);
    // The sysop's terminal window changes size: the kernel tells the
    // terminal's foreground process group with SIGWINCH.
    void ResizeConsole(int rows, int columns);
    // The caller's terminal stops taking bytes (the socket is no longer
    // read) or takes them again.
    void StopReadingCaller() { caller_reading_paused_ = true; }
    void ResumeReadingCaller() { caller_reading_paused_ = false; }
    // The door's end of the caller's line has been closed: end of file read.
    bool CallerLineClosed() const { return caller_closed_; }
    // Processes other than the door itself (a zombie until the destructor)
    // still alive in the door's process group.
    int OtherLiveProcessesInGroup() const;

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
    bool caller_reading_paused_{false};
    std::optional<int> exit_code_{};
};

// ---------------------------------------------------------------------------
// The door run with no terminal anywhere, as a board without one starts it:
// a session of its own with no controlling terminal, standard input empty
// (/dev/null), standard output and standard error each on a pipe. The
// options' program, arguments, directory and environment are used.
struct PlainRun {
    std::optional<int> exit_code{};  // 128 + signal number for a signal; nothing on timeout
    std::string standard_output{};
    std::string standard_error{};
    int processes_left{0};  // live processes of the run's group once the door had ended
};
PlainRun RunWithoutTerminal(const DoorOptions& options, Milliseconds timeout = kGenerousTimeout);

// ---------------------------------------------------------------------------
// A byte stream the test reads the way a terminal would: every byte that
// arrives is fed to a screen. The base of a program run on its own
// pseudo-terminal and of a tty device the test opens as a caller's end.
class ScreenedStream {
public:
    ScreenedStream(int rows, int columns, ByteStream stream);
    virtual ~ScreenedStream();
    ScreenedStream(const ScreenedStream&) = delete;
    ScreenedStream& operator=(const ScreenedStream&) = delete;

    // Reads whatever has arrived, without waiting; true when something did.
    bool ReadAvailable();
    // Waits, reading, until the condition holds; false on timeout.
    bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout = kGenerousTimeout);
    void Send(std::string_view bytes);
    const VirtualScreen& Screen() const { return screen_; }
    // Every byte received so far.
    const std::string& Bytes() const { return bytes_; }
    // The other side has gone: end of file, or an error other than "try again".
    bool Closed() const { return closed_; }

protected:
    // Takes the descriptor over; it is made non-blocking and closed at the end.
    void Attach(int descriptor);
    int Descriptor() const { return descriptor_; }

private:
    VirtualScreen screen_;
    std::string bytes_{};
    int descriptor_{-1};
    bool closed_{true};
};

// Any program (telnet, socat) run on a pseudo-terminal of its own, as a
// user at a terminal would run it; its screen is read through libvterm.
struct TerminalOptions {
    std::vector<std::string> command{};  // command[0] is looked up on PATH
    std::filesystem::path working_directory{};
    int rows{24};
    int columns{80};
    // A BBS caller's telnet shows CP437 and takes form feed as a clear.
    ByteStream stream{ByteStream::AnsiBbs};
};

class TerminalProcess : public ScreenedStream {
public:
    explicit TerminalProcess(TerminalOptions options);
    ~TerminalProcess() override;  // kills the process group if it still runs

    bool Started() const { return pid_ > 0; }
    // Keys typed at the program's terminal.
    void SendKeys(std::string_view bytes) { Send(bytes); }
    // The exit code (128 + signal for a signal) once it has ended, without waiting.
    std::optional<int> ExitCode();
    // Reads its terminal until it has ended; the exit code, nothing on timeout.
    std::optional<int> WaitForExit(Milliseconds timeout = kGenerousTimeout);
    // Sends the program a signal (SIGTERM: asks it to end).
    void Signal(int signal_number);
    std::string Describe() const;

private:
    TerminalOptions options_;
    int pid_{-1};
    std::optional<int> exit_code_{};
};

// A pseudo-terminal the test reads as the sysop's console, named to the door
// by HATCH_CONSOLE.
class ConsoleTerminal : public ScreenedStream {
public:
    ConsoleTerminal();
    ~ConsoleTerminal() override;
    const std::string& Name() const { return name_; }
    void SendKeys(std::string_view keys) { Send(keys); }

private:
    int slave_{-1};  // kept open so the terminal stays up between the door's opens
    std::string name_{};
};

// A terminal device (the far end of a pty pair) opened raw, as the caller's
// modem line.
class TtyCaller : public ScreenedStream {
public:
    explicit TtyCaller(const std::filesystem::path& device, int rows = 24, int columns = 80);
    bool Opened() const { return Descriptor() >= 0; }
};

// A socket listening on a loopback port the kernel chose: a board the test
// plays (its door server, or the board that took a telnet caller), or a
// port free at the moment of asking.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    // The next connection, waited for in wait_until (which keeps the other
    // side moving meanwhile); -1 when none came.
    int Accept(const std::function<bool(const std::function<bool()>&)>& wait_until);

private:
    int fd_{-1};
    int port_{0};
};

// Bytes as readable text for failure messages: controls as \xNN, the last
// part of a long stream only.
std::string Printable(const std::string& bytes);

}  // namespace e2e
