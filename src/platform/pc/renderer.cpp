// The console's picture on the sysop's terminal: screen memory drawn in
// frames of the terminal's own terminfo strings (CP437 glyphs, PC colours),
// the BIOS cursor, and the terminal's key bytes read raw and decoded into PC
// keys. Frames go out without waiting, one at a time, when the machine waits
// (and now and then while output flows without a wait), so a terminal that
// stops reading never stops the door. The terminal stays on its main screen,
// so the last picture remains readable after the program.
#include "platform/pc/renderer.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_clock.h"
#include "platform/host/host_stderr.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/terminal/console_frame.h"
#include "platform/terminal/console_palette.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_strings.h"

namespace renderer {
namespace {

// While output flows without a wait the screen is pushed at most this often;
// the clock is read once in kChangesPerClockRead screen changes, not per write.
constexpr std::int64_t kPushInterval_ms = 15;
constexpr int kChangesPerClockRead = 64;
// How long the rest of an escape sequence may take before ESC counts alone.
constexpr std::int64_t kEscapeWait_ms = 30;
constexpr std::size_t kMaxPendingBytes = 4096;
// How long the last frame may take to go out before a child program takes
// the terminal or the program ends; a terminal that reads nothing gets no
// more of the door's time than this.
constexpr std::int64_t kLeaveDrainLimit_ms = 250;

enum class Device : std::uint8_t {
    Headless,
    StandardStreams,
    OpenedDevice,
};

struct ConsoleTerminal {
    bool active = false;
    bool suspended = false;
    bool stdio_excluded = false;
    bool hooks_registered = false;
    bool utf8 = false;
    bool input_closed = false;
    bool started_without_terminal = false;
    Device device = Device::Headless;
    int input_fd = -1;
    int output_fd = -1;
    termios saved_modes{};
    bool modes_saved = false;
    terminal_strings::Strings strings{};
    console_palette::ColourSetup colours{};
    console_frame::WindowSize window{};
    // Made only when there is a terminal: a headless door keeps no pictures.
    std::unique_ptr<console_frame::Painter> painter{};
    terminal_output::TerminalOutput output{};
    std::string frame{};
    // A frame made while the door is still drawing: it goes out in one write
    // with the frame that follows.
    bool frame_held = false;

    bool redraw_all = true;
    std::uint64_t drawn_generation = 0;
    std::int64_t last_push_ms = 0;

    std::string pending_bytes{};
    std::int64_t last_byte_ms = 0;
    int changes_since_clock_read = 0;
    bool changed_since_push = false;
};

ConsoleTerminal& Console() {
    static ConsoleTerminal terminal;
    return terminal;
}

volatile std::sig_atomic_t g_terminal_resized = 0;
// Set while Stop runs: a crash inside it (the signal handler calls Stop again)
// only gives the terminal its modes back.
volatile std::sig_atomic_t g_stopping = 0;

// ---- Choosing the terminal ------------------------------------------------------

// /dev/tty is the controlling terminal; standard input is that same terminal
// when its session is ours.
bool StdinIsControllingTerminal() {
    if (!isatty(STDIN_FILENO)) return false;
    const pid_t session = tcgetsid(STDIN_FILENO);
    return session != -1 && session == getsid(0);
}

// The descriptor of the terminal at path, or -1 with the reason.
int OpenTerminalDevice(const char* path, std::string& reason) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (!isatty(fd)) {
        ::close(fd);
        reason = "not a terminal";
        return -1;
    }
    return fd;
}

void UseOpenedDevice(ConsoleTerminal& terminal, int fd) {
    terminal.device = Device::OpenedDevice;
    terminal.input_fd = fd;
    terminal.output_fd = fd;
}

// A console the sysop named and the machine can't use stops it: a door that
// ran without the console asked for would be one nobody watches.
SettingCheck ChooseDevice(ConsoleTerminal& terminal, const char* named) {
    terminal.device = Device::Headless;
    if (named != nullptr && std::string_view(named) == "none") return std::nullopt;
    if (named != nullptr && named[0] != '\0') {
        std::string reason;
        const int fd = OpenTerminalDevice(named, reason);
        if (fd < 0) return SettingProblem{"HATCH_CONSOLE", named, reason};
        UseOpenedDevice(terminal, fd);
        return std::nullopt;
    }
    if (!terminal.stdio_excluded && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        terminal.device = Device::StandardStreams;
        terminal.input_fd = STDIN_FILENO;
        terminal.output_fd = STDOUT_FILENO;
        return std::nullopt;
    }
    std::string no_terminal;
    const int fd = OpenTerminalDevice("/dev/tty", no_terminal);
    if (fd < 0) return std::nullopt;
    // The caller's line may be this very terminal: then nobody may draw on it.
    if (terminal.stdio_excluded && StdinIsControllingTerminal()) {
        ::close(fd);
        return std::nullopt;
    }
    UseOpenedDevice(terminal, fd);
    return std::nullopt;
}

void ReleaseDevice(ConsoleTerminal& terminal) {
    if (terminal.device == Device::OpenedDevice && terminal.input_fd >= 0) {
        ::close(terminal.input_fd);
    }
    terminal.device = Device::Headless;
    terminal.input_fd = -1;
    terminal.output_fd = -1;
}

// ---- Locale and signals ----------------------------------------------------

bool CodesetIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Glyphs go out in the locale's encoding: UTF-8, or "?" for what another
// encoding can't show. A program started without a locale (plain C) still
// faces a UTF-8 terminal almost always.
bool ChooseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    if (CodesetIsUtf8()) return true;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const bool plain = current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
    if (plain && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) return CodesetIsUtf8();
    return false;
}

void NoteResize(int) { g_terminal_resized = 1; }

// The resize happens at the next refresh, on the door's own thread; the
// signal ends a sleep of the machine, so that is at once.
void InstallResizeHandler() {
    struct sigaction action {};
    action.sa_handler = &NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

// ---- Terminal modes and size ----------------------------------------------------

// Keys as they are typed, none of them taken by the line discipline (Ctrl-C
// is a key of the sysop's), nothing echoed; output processing stays as the
// terminal had it.
void MakeRaw(const ConsoleTerminal& terminal) {
    if (!terminal.modes_saved) return;
    termios raw = terminal.saved_modes;
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP));
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ISIG | IEXTEN | ECHO | ECHONL));
    raw.c_cflag = static_cast<tcflag_t>((raw.c_cflag & ~CSIZE) | CS8);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal.input_fd, TCSANOW, &raw);
}

// Output already written was processed when it was written: the modes can
// go back at once, whether or not the terminal has taken it yet.
void RestoreModes(const ConsoleTerminal& terminal) {
    if (terminal.modes_saved) tcsetattr(terminal.input_fd, TCSANOW, &terminal.saved_modes);
}

int PositiveNumberFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::max(0, std::atoi(text)) : 0;
}

// As curses has it: LINES and COLUMNS when set, else the window's size,
// else the terminal's entry.
console_frame::WindowSize WindowSizeOf(const ConsoleTerminal& terminal) {
    console_frame::WindowSize size{terminal.strings.lines, terminal.strings.columns};
    winsize window{};
    if (ioctl(terminal.output_fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
        size = console_frame::WindowSize{window.ws_row, window.ws_col};
    }
    if (const int rows = PositiveNumberFromEnvironment("LINES")) size.rows = rows;
    if (const int columns = PositiveNumberFromEnvironment("COLUMNS")) size.columns = columns;
    if (size.rows <= 0) size.rows = 24;
    if (size.columns <= 0) size.columns = 80;
    return size;
}

void ApplyResize(ConsoleTerminal& terminal) {
    if (g_terminal_resized == 0) return;
    g_terminal_resized = 0;
    terminal.window = WindowSizeOf(terminal);
    terminal.redraw_all = true;
}

// ---- Frames --------------------------------------------------------------------------

void WriteQueued(ConsoleTerminal& terminal) {
    terminal.frame_held = false;
    terminal.output.WriteSome();
}

// A frame is made only once the last one is out: while the terminal is slow
// or stuck, the screen's changes wait in screen memory and the next frame
// carries them all. The first frame made while the door is at work
// (may_hold) waits for the next one, or for the door's next wait, so an
// update (a status line redrawn with the cursor hidden, a key's echo and
// the screen it brings) is one write; a second such frame sends both.
void Push(ConsoleTerminal& terminal, bool may_hold) {
    if (terminal.redraw_all) terminal.painter->ForgetTerminal();
    terminal.redraw_all = false;
    const console_palette::Display display =
        bios::AdapterIsMonochrome() ? console_palette::Display::Monochrome : console_palette::Display::Colour;
    terminal.frame.clear();
    terminal.painter->Paint(bios::Screen(), bios::ActiveVideoMemory(), display, terminal.window, terminal.frame);
    if (!terminal.output.Queue(terminal.frame)) terminal.redraw_all = true;
    if (may_hold && !terminal.frame_held && !terminal.output.Empty()) {
        terminal.frame_held = true;
        return;
    }
    WriteQueued(terminal);
}

void Send(ConsoleTerminal& terminal, std::string_view bytes) {
    if (!terminal.output.Queue(bytes)) terminal.redraw_all = true;
    WriteQueued(terminal);
}

// A blank, a NUL and FFh all show an empty cell.
bool ShowsAGlyph(std::uint8_t character) { return character != ' ' && character != 0x00 && character != 0xFF; }

// Rows from the top down to the last one drawn with a glyph in it.
int RowsHoldingText(const ConsoleTerminal& terminal) {
    const bios::TextScreen& screen = bios::Screen();
    const std::uint8_t* memory = bios::ActiveVideoMemory();
    const int columns = std::min(screen.columns, terminal.window.columns);
    for (int row = std::min(terminal.painter->DrawnRows(), screen.rows) - 1; row >= 0; --row) {
        for (int column = 0; column < columns; ++column) {
            if (ShowsAGlyph(memory[static_cast<std::size_t>(row * screen.columns + column) * 2])) return row + 1;
        }
    }
    return 0;
}

// Leaves the terminal's cursor at the start of the row under the last text
// on the screen, so whatever comes next (a shell prompt) neither overwrites
// it nor pushes it out of view: a message on the top row stays in sight. The
// terminal scrolls only when that text reaches its last row.
std::string CursorBelowScreen(const ConsoleTerminal& terminal) {
    std::string bytes;
    const int last_row = terminal.window.rows - 1;
    // The notice is no part of the screen; it goes with the door.
    if (terminal.painter->NoticeShown()) {
        bytes += terminal_strings::CursorAddress(last_row, 0) + terminal.strings.clear_to_end_of_row;
    }
    const int below = RowsHoldingText(terminal);
    if (below < terminal.window.rows) {
        bytes += terminal_strings::CursorAddress(below, 0);
    } else {
        bytes += terminal_strings::CursorAddress(last_row, 0) + "\n";
    }
    return bytes;
}

std::string CursorAtEmulatedCursor(const ConsoleTerminal& terminal) {
    const bios::TextScreen& screen = bios::Screen();
    if (screen.cursor_y >= 0 && screen.cursor_y < terminal.painter->DrawnRows() && screen.cursor_x >= 0 &&
        screen.cursor_x < terminal.window.columns) {
        return terminal_strings::CursorAddress(screen.cursor_y, screen.cursor_x);
    }
    return CursorBelowScreen(terminal);
}

// The last frame out, then the terminal as a program leaves it for the next:
// pen reset, cursor shown where next text belongs.
void HandOver(ConsoleTerminal& terminal, const std::string& cursor_place) {
    WriteQueued(terminal);
    terminal.output.Drain(kLeaveDrainLimit_ms);
    Push(terminal, false);
    Send(terminal, terminal.painter->Leave() + cursor_place);
    terminal.output.Drain(kLeaveDrainLimit_ms);
}

// ---- Keyboard -----------------------------------------------------------------------

// One read: the wait has just said the terminal has bytes.
void ReadAvailableBytes(ConsoleTerminal& terminal) {
    char buffer[256];
    const ssize_t got = ::read(terminal.input_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
        terminal.input_closed = true;  // hung up: stop waiting on it
        return;
    }
    terminal.pending_bytes.append(buffer, static_cast<std::size_t>(got));
    terminal.last_byte_ms = host_clock::Monotonic_ms();
}

bool MoreKeyBytesMayFollow(const ConsoleTerminal& terminal) {
    return !terminal.input_closed && host_clock::Monotonic_ms() - terminal.last_byte_ms < kEscapeWait_ms;
}

void DecodePendingBytes(ConsoleTerminal& terminal) {
    if (terminal.pending_bytes.empty()) return;
    const bool more_may_follow = MoreKeyBytesMayFollow(terminal);
    while (!terminal.pending_bytes.empty() && !bios::KeyboardFull()) {
        const terminal_keys::Decoded decoded = terminal_keys::DecodeKey(terminal.pending_bytes, more_may_follow);
        if (decoded.consumed == 0) return;
        if (!decoded.dropped) bios::PushKey(decoded.key);
        terminal.pending_bytes.erase(0, decoded.consumed);
    }
}

// ---- The console's part in the machine's waits ------------------------------------------

// Before the machine sleeps, the screen is brought up to date, and the wait
// watches the keyboard while there is room for its bytes and the terminal
// for room while a frame is not all out; a sequence begun (ESC alone so far)
// ends the wait when it must count as a key by itself.
class ConsoleWaiter final : public machine::HostWaiter {
public:
    void PrepareWait(machine::WaitPlan& plan) override {
        ConsoleTerminal& terminal = Console();
        keyboard_watch_ = machine::WaitPlan::kNoWatch;
        room_watch_ = machine::WaitPlan::kNoWatch;
        if (!terminal.active || terminal.suspended) return;
        DecodePendingBytes(terminal);
        Refresh(true);
        if (!terminal.output.Empty()) room_watch_ = plan.Watch(terminal.output.Fd(), POLLOUT);
        if (!terminal.input_closed && terminal.pending_bytes.size() < kMaxPendingBytes) {
            keyboard_watch_ = plan.Watch(terminal.input_fd, POLLIN);
        }
        if (!terminal.pending_bytes.empty() && !bios::KeyboardFull()) {
            plan.EndBy((terminal.last_byte_ms + kEscapeWait_ms) * host_clock::kNanosecondsPerMillisecond);
        }
    }
    void FinishWait(const machine::WaitPlan& plan) override {
        ConsoleTerminal& terminal = Console();
        if (!terminal.active || terminal.suspended) return;
        if (plan.Answer(room_watch_) != 0) WriteQueued(terminal);
        const short ready = plan.Answer(keyboard_watch_);
        if ((ready & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ready & POLLIN) == 0) terminal.input_closed = true;
        if ((ready & POLLIN) != 0) ReadAvailableBytes(terminal);
        DecodePendingBytes(terminal);
    }

private:
    std::size_t keyboard_watch_ = machine::WaitPlan::kNoWatch;
    std::size_t room_watch_ = machine::WaitPlan::kNoWatch;
};

ConsoleWaiter g_console_waiter;

void RefreshNow() { Refresh(true); }

void RegisterHooks(ConsoleTerminal& terminal) {
    if (terminal.hooks_registered) return;
    machine::AddHostWaiter(&g_console_waiter);
    bios::SetBeforeClearHook(RefreshNow);
    terminal.hooks_registered = true;
}

// The terminal's entry, its colours and a painter for it; the reason when
// the terminal's type can't be drawn on. The locale's tables are read only
// for a console that is drawn.
std::string PrepareDrawing(ConsoleTerminal& terminal) {
    std::string problem;
    if (!terminal_strings::Load(terminal.output_fd, terminal.strings, problem)) return problem;
    terminal.utf8 = ChooseUtf8Locale();
    terminal.colours = terminal.strings.colours > 0
                           ? console_palette::ChooseColourSetup(terminal.strings.colours, terminal.strings.pairs)
                           : console_palette::ColourSetup{};
    terminal.painter = std::make_unique<console_frame::Painter>();
    terminal.painter->Start(terminal.strings, terminal.colours, terminal.utf8);
    terminal.window = WindowSizeOf(terminal);
    return std::string();
}

}  // namespace

SettingCheck Start(const char* console) {
    ConsoleTerminal& terminal = Console();
    if (terminal.active) return std::nullopt;
    if (SettingCheck problem = ChooseDevice(terminal, console)) return problem;
    terminal.started_without_terminal = true;
    if (terminal.device == Device::Headless) return std::nullopt;
    terminal.modes_saved = tcgetattr(terminal.input_fd, &terminal.saved_modes) == 0;
    const std::string problem = PrepareDrawing(terminal);
    if (!problem.empty()) {
        // Drawn blindly, the screen would be garbage; headless, the console's
        // messages still reach the sysop as plain lines.
        host_stderr::Notice("the console is not drawn: " + problem +
                            "; set TERM to this terminal's type, or choose the console with HATCH_CONSOLE "
                            "(a terminal device, or none)");
        ReleaseDevice(terminal);
        return std::nullopt;
    }
    InstallResizeHandler();
    terminal.output.Open(terminal.output_fd);
    MakeRaw(terminal);
    terminal.started_without_terminal = false;
    terminal.active = true;
    machine::SetScreenWatched(true);
    terminal.suspended = false;
    terminal.input_closed = false;
    terminal.redraw_all = true;
    RegisterHooks(terminal);
    Refresh(true);
    return std::nullopt;
}

void Stop() {
    ConsoleTerminal& terminal = Console();
    if (g_stopping != 0) {
        RestoreModes(terminal);
        return;
    }
    if (!terminal.active) return;
    g_stopping = 1;
    if (!terminal.suspended) HandOver(terminal, CursorBelowScreen(terminal));
    terminal.active = false;  // first, so a signal arriving now finds nothing to do
    machine::SetScreenWatched(false);
    RestoreModes(terminal);
    terminal.output.Close();
    ReleaseDevice(terminal);
    g_stopping = 0;
}

bool Headless() { return !Console().active; }

bool StartedWithoutTerminal() { return Console().started_without_terminal; }

// The first change after a quiet spell is shown at once, as a PC's screen
// shows it (a message may be cleared again right after); after that the
// clock is asked once in kChangesPerClockRead changes whether a push is due.
void ScreenChanged() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active) return;
    if (terminal.changed_since_push && ++terminal.changes_since_clock_read < kChangesPerClockRead) return;
    terminal.changed_since_push = true;
    terminal.changes_since_clock_read = 0;
    Refresh(false);
}

void Refresh(bool force) {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    ApplyResize(terminal);
    const std::uint64_t generation = bios::ScreenGeneration();
    if (!terminal.redraw_all && generation == terminal.drawn_generation) {
        if (force && terminal.frame_held) WriteQueued(terminal);
        return;
    }
    if (!terminal.output.Empty() && !terminal.frame_held) return;  // the last frame is not out yet
    const std::int64_t now_ms = host_clock::Monotonic_ms();
    if (!force && now_ms - terminal.last_push_ms < kPushInterval_ms) return;
    Push(terminal, !force);
    terminal.drawn_generation = generation;
    terminal.last_push_ms = now_ms;
    terminal.changed_since_push = false;
}

void Beep() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    Send(terminal, terminal.strings.bell);
}

void DropTypedKeys() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    tcflush(terminal.input_fd, TCIFLUSH);
    terminal.pending_bytes.clear();
}

void Suspend() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    // The child carries on where the door's cursor stood, as on the PC.
    HandOver(terminal, CursorAtEmulatedCursor(terminal));
    RestoreModes(terminal);
    terminal.suspended = true;
}

void Resume() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || !terminal.suspended) return;
    terminal.suspended = false;
    MakeRaw(terminal);
    g_terminal_resized = 1;  // the child may have seen the terminal change size
    terminal.redraw_all = true;
    Refresh(true);
}

void ExcludeStdio() { Console().stdio_excluded = true; }

// The sysop's shell belongs on the sysop's terminal, never on standard input
// and output, which may be the caller's line: a device the console opened
// for itself is the one.
int ChildTerminal() {
    const ConsoleTerminal& terminal = Console();
    return terminal.device == Device::OpenedDevice ? terminal.input_fd : -1;
}

}  // namespace renderer
