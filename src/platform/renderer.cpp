// The console's picture on the sysop's terminal: screen memory drawn with
// ncursesw cell by cell (CP437 glyphs, PC colours), the BIOS cursor, and the
// terminal's key bytes read raw and decoded into PC keys. The terminal stays
// on its main screen, so the last picture remains readable after the program.
#include "platform/renderer.h"

#include <curses.h>
#include <dlfcn.h>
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
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/console_palette.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host_clock.h"
#include "platform/host_stderr.h"
#include "platform/machine.h"
#include "platform/terminal_keys.h"

namespace renderer {
namespace {

// While output flows without a wait the screen is pushed at most this often;
// the clock is read once in kChangesPerClockRead screen changes, not per write.
constexpr std::int64_t kPushInterval_ms = 15;
constexpr int kChangesPerClockRead = 64;
// How long the rest of an escape sequence may take before ESC counts alone.
constexpr std::int64_t kEscapeWait_ms = 30;
constexpr std::size_t kMaxPendingBytes = 4096;
// Sentinel for a shadow cell that must be drawn whatever memory holds.
constexpr std::uint32_t kUnknownCell = 0xFFFFFFFF;

enum class Device : std::uint8_t {
    Headless,
    StandardStreams,
    OpenedDevice,
};

struct ConsoleTerminal {
    bool active = false;
    bool started_without_terminal = false;
    bool suspended = false;
    bool stdio_excluded = false;
    bool hooks_registered = false;
    bool utf8 = false;
    bool input_closed = false;
    Device device = Device::Headless;
    int input_fd = -1;
    int output_fd = -1;
    SCREEN* screen = nullptr;
    termios saved_modes{};
    bool modes_saved = false;
    console_palette::ColourSetup colours{};

    // What the terminal shows, one entry per emulated cell: glyph | attribute << 8.
    std::vector<std::uint32_t> shadow;
    int shadow_columns = 0;
    int shadow_rows = 0;
    bool full_redraw = true;
    std::uint64_t drawn_generation = 0;
    std::int64_t last_push_ms = 0;
    int cursor_visibility = -1;
    int drawn_rows = 0;
    bool notice_shown = false;  // the last terminal row holds the too-small notice

    std::string pending_bytes;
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

void DisableAlternateScreen();
std::string CursorAddress(int row, int column);
std::string ClearToEndOfRow();
// Why curses can't draw on a terminal of this type; empty when it can.
std::string TerminalTypeProblem(const char* term_name, int fd);

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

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
    // The sysop's shell belongs on the sysop's terminal, never on standard
    // input and output, which may be the caller's line.
    dos::SetChildTerminal(fd);
}

// A console the sysop named and the machine can't use stops it: a door that
// ran without the console asked for would be one nobody watches.
SettingCheck ChooseDevice(ConsoleTerminal& terminal) {
    terminal.device = Device::Headless;
    const char* named = std::getenv("HATCH_CONSOLE");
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
        dos::SetChildTerminal(-1);
    }
    terminal.device = Device::Headless;
    terminal.input_fd = -1;
    terminal.output_fd = -1;
}

// ---- Locale, signals, colours ----------------------------------------------------

bool CodesetIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ncursesw writes wide characters in the locale's encoding. A program started
// without a locale (plain C) still faces a UTF-8 terminal almost always.
bool ChooseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    if (CodesetIsUtf8()) return true;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const bool plain = current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
    if (plain && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) return CodesetIsUtf8();
    return false;
}

void NoteResize(int) { g_terminal_resized = 1; }

// Installed before newterm, so ncurses keeps its hands off SIGWINCH and the
// resize happens at the next refresh, on the door's own thread.
void InstallResizeHandler() {
    struct sigaction action {};
    action.sa_handler = &NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

void SetUpColours(ConsoleTerminal& terminal) {
    terminal.colours = console_palette::ColourSetup{};
    if (!has_colors() || start_color() == ERR) return;
    // Every pair names both colours, so the terminal's defaults are never
    // shown; but with them known, endwin leaves the last row alone instead of
    // blanking it to reset the colours.
    use_default_colors();
    terminal.colours = console_palette::ChooseColourSetup(COLORS, COLOR_PAIRS);
    for (const console_palette::PairDefinition& definition : console_palette::PairDefinitions(terminal.colours)) {
        init_pair(definition.pair, definition.foreground, definition.background);
    }
}

// ---- Drawing ----------------------------------------------------------------------

attr_t CursesAttributes(const console_palette::CellLook& look) {
    attr_t attributes = A_NORMAL;
    if (look.bold) attributes |= A_BOLD;
    if (look.blink) attributes |= A_BLINK;
    if (look.reverse) attributes |= A_REVERSE;
    if (look.underline) attributes |= A_UNDERLINE;
    return attributes;
}

wchar_t Glyph(const ConsoleTerminal& terminal, std::uint8_t character) {
    const char32_t code_point = cp437::ToUnicode(character);
    if (!terminal.utf8 && code_point > 0x7E) return L'?';
    return static_cast<wchar_t>(code_point);
}

void DrawCell(const ConsoleTerminal& terminal, int row, int column, std::uint8_t character, std::uint8_t attribute) {
    const console_palette::Display display =
        bios::AdapterIsMonochrome() ? console_palette::Display::Monochrome : console_palette::Display::Colour;
    const console_palette::CellLook look = console_palette::LookOf(terminal.colours, display, attribute);
    const wchar_t text[2] = {look.hidden ? L' ' : Glyph(terminal, character), L'\0'};
    cchar_t cell{};
    setcchar(&cell, text, CursesAttributes(look), look.pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
}

struct Layout {
    int rows = 0;     // emulated rows drawn
    int columns = 0;  // emulated columns drawn
    bool fits = true;
};

Layout LayoutForTerminal(const bios::TextScreen& screen) {
    Layout layout;
    layout.fits = LINES >= screen.rows && COLS >= screen.columns;
    layout.rows = layout.fits ? screen.rows : std::max(0, std::min(screen.rows, LINES - 1));
    layout.columns = std::min(screen.columns, COLS);
    return layout;
}

void DrawTooSmallNotice(const bios::TextScreen& screen) {
    const std::string notice =
        "terminal too small: " + std::to_string(screen.columns) + "x" + std::to_string(screen.rows) + " needed";
    const int row = LINES - 1;
    wmove(stdscr, row, 0);
    wclrtoeol(stdscr);
    wattron(stdscr, A_REVERSE);
    mvwaddnstr(stdscr, row, 0, notice.c_str(), std::max(0, COLS - 1));
    wattroff(stdscr, A_REVERSE);
}

void ApplyResize(ConsoleTerminal& terminal) {
    if (g_terminal_resized == 0) return;
    g_terminal_resized = 0;
    winsize size{};
    if (ioctl(terminal.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    terminal.full_redraw = true;
}

void PrepareFullRedraw(ConsoleTerminal& terminal, const bios::TextScreen& screen) {
    terminal.shadow_columns = screen.columns;
    terminal.shadow_rows = screen.rows;
    terminal.shadow.assign(static_cast<std::size_t>(screen.columns * screen.rows), kUnknownCell);
    werase(stdscr);
    clearok(curscr, TRUE);
}

void DrawChangedCells(ConsoleTerminal& terminal, const bios::TextScreen& screen, const Layout& layout) {
    const std::uint8_t* memory = bios::ActiveVideoMemory();
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const std::size_t index = static_cast<std::size_t>(row * screen.columns + column);
            const std::uint8_t character = memory[index * 2];
            const std::uint8_t attribute = memory[index * 2 + 1];
            const std::uint32_t value = character | (static_cast<std::uint32_t>(attribute) << 8);
            if (terminal.shadow[index] == value) continue;
            terminal.shadow[index] = value;
            DrawCell(terminal, row, column, character, attribute);
        }
    }
}

void PlaceCursor(ConsoleTerminal& terminal, const bios::TextScreen& screen, const Layout& layout) {
    const bool visible = !screen.cursor_hidden && screen.cursor_x >= 0 && screen.cursor_y >= 0 &&
                         screen.cursor_x < layout.columns && screen.cursor_y < layout.rows;
    if (visible) wmove(stdscr, screen.cursor_y, screen.cursor_x);
    const int visibility = visible ? 1 : 0;
    if (visibility != terminal.cursor_visibility) {
        curs_set(visibility);
        terminal.cursor_visibility = visibility;
    }
}

void Push(ConsoleTerminal& terminal) {
    const bios::TextScreen& screen = bios::Screen();
    if (screen.columns != terminal.shadow_columns || screen.rows != terminal.shadow_rows) terminal.full_redraw = true;
    const Layout layout = LayoutForTerminal(screen);
    if (terminal.full_redraw) PrepareFullRedraw(terminal, screen);
    DrawChangedCells(terminal, screen, layout);
    if (!layout.fits && terminal.full_redraw) DrawTooSmallNotice(screen);
    terminal.full_redraw = false;
    terminal.drawn_rows = layout.rows;
    terminal.notice_shown = !layout.fits;
    PlaceCursor(terminal, screen, layout);
    wnoutrefresh(stdscr);
    doupdate();
}

// A blank, a NUL and FFh all show an empty cell.
bool ShowsAGlyph(std::uint8_t character) { return character != ' ' && character != 0x00 && character != 0xFF; }

// Rows from the top down to the last one drawn with a glyph in it.
int RowsHoldingText(const ConsoleTerminal& terminal) {
    const bios::TextScreen& screen = bios::Screen();
    const std::uint8_t* memory = bios::ActiveVideoMemory();
    const int columns = std::min(screen.columns, COLS);
    for (int row = std::min(terminal.drawn_rows, screen.rows) - 1; row >= 0; --row) {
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
void MoveCursorBelowScreen(const ConsoleTerminal& terminal) {
    std::string bytes;
    // The notice is no part of the screen; it goes with the door.
    if (terminal.notice_shown) bytes += CursorAddress(LINES - 1, 0) + ClearToEndOfRow();
    const int below = RowsHoldingText(terminal);
    if (below < LINES) {
        bytes += CursorAddress(below, 0);
    } else {
        bytes += CursorAddress(LINES - 1, 0) + "\n";
    }
    WriteAll(terminal.output_fd, bytes);
}

void MoveCursorToEmulatedCursor(const ConsoleTerminal& terminal) {
    const bios::TextScreen& screen = bios::Screen();
    if (screen.cursor_y >= 0 && screen.cursor_y < terminal.drawn_rows && screen.cursor_x >= 0 && screen.cursor_x < COLS) {
        WriteAll(terminal.output_fd, CursorAddress(screen.cursor_y, screen.cursor_x));
    } else {
        MoveCursorBelowScreen(terminal);
    }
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
// watches the keyboard while there is room for its bytes; a sequence begun
// (ESC alone so far) ends the wait when it must count as a key by itself.
class ConsoleWaiter final : public machine::HostWaiter {
public:
    void PrepareWait(machine::WaitPlan& plan) override {
        ConsoleTerminal& terminal = Console();
        keyboard_watch_ = machine::WaitPlan::kNoWatch;
        if (!terminal.active || terminal.suspended) return;
        DecodePendingBytes(terminal);
        Refresh(true);
        if (!terminal.input_closed && terminal.pending_bytes.size() < kMaxPendingBytes) {
            keyboard_watch_ = plan.Watch(terminal.input_fd, POLLIN);
        }
        if (!terminal.pending_bytes.empty() && !bios::KeyboardFull()) {
            plan.EndBy((terminal.last_byte_ms + kEscapeWait_ms) * 1000000);
        }
    }
    void FinishWait(const machine::WaitPlan& plan) override {
        ConsoleTerminal& terminal = Console();
        if (!terminal.active || terminal.suspended) return;
        const short ready = plan.Answer(keyboard_watch_);
        if ((ready & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ready & POLLIN) == 0) terminal.input_closed = true;
        if ((ready & POLLIN) != 0) ReadAvailableBytes(terminal);
        DecodePendingBytes(terminal);
    }

private:
    std::size_t keyboard_watch_ = machine::WaitPlan::kNoWatch;
};

ConsoleWaiter g_console_waiter;

void RegisterHooks(ConsoleTerminal& terminal) {
    if (terminal.hooks_registered) return;
    machine::AddHostWaiter(&g_console_waiter);
    terminal.hooks_registered = true;
}

// Without TERM the terminal is taken for the plainest one that can place
// the cursor.
const char* TerminalTypeName() {
    const char* term_name = std::getenv("TERM");
    return term_name != nullptr && term_name[0] != '\0' ? term_name : "vt100";
}

bool OpenCurses(ConsoleTerminal& terminal) {
    // Copies for the FILE streams ncurses keeps; a child program inherits none.
    const int output_copy = fcntl(terminal.output_fd, F_DUPFD_CLOEXEC, 0);
    const int input_copy = fcntl(terminal.input_fd, F_DUPFD_CLOEXEC, 0);
    FILE* output = output_copy >= 0 ? fdopen(output_copy, "w") : nullptr;
    FILE* input = input_copy >= 0 ? fdopen(input_copy, "r") : nullptr;
    if (output != nullptr && input != nullptr) terminal.screen = newterm(TerminalTypeName(), output, input);
    if (terminal.screen != nullptr) return true;
    if (output != nullptr) std::fclose(output);
    else if (output_copy >= 0) ::close(output_copy);
    if (input != nullptr) std::fclose(input);
    else if (input_copy >= 0) ::close(input_copy);
    return false;
}

void ConfigureCurses() {
    DisableAlternateScreen();
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // keys are decoded from the raw bytes
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);  // never cut a screen update short because a key came in
}

}  // namespace

SettingCheck Start() {
    ConsoleTerminal& terminal = Console();
    if (terminal.active) return std::nullopt;
    if (SettingCheck problem = ChooseDevice(terminal)) return problem;
    terminal.started_without_terminal = true;
    if (terminal.device == Device::Headless) return std::nullopt;
    const std::string problem = TerminalTypeProblem(TerminalTypeName(), terminal.output_fd);
    if (!problem.empty()) {
        // Drawn blindly, the screen would be garbage; headless, the console's
        // messages still reach the sysop as plain lines.
        host_stderr::Notice("the console is not drawn: " + problem +
                            "; set TERM to this terminal's type, or choose the console with HATCH_CONSOLE "
                            "(a terminal device, or none)");
        ReleaseDevice(terminal);
        return std::nullopt;
    }
    terminal.modes_saved = tcgetattr(terminal.input_fd, &terminal.saved_modes) == 0;
    terminal.utf8 = ChooseUtf8Locale();
    InstallResizeHandler();
    if (!OpenCurses(terminal)) {
        ReleaseDevice(terminal);
        return std::nullopt;
    }
    terminal.started_without_terminal = false;
    set_term(terminal.screen);
    ConfigureCurses();
    SetUpColours(terminal);
    terminal.active = true;
    terminal.suspended = false;
    terminal.input_closed = false;
    terminal.full_redraw = true;
    terminal.cursor_visibility = -1;
    RegisterHooks(terminal);
    Refresh(true);
    return std::nullopt;
}

void Stop() {
    ConsoleTerminal& terminal = Console();
    if (g_stopping != 0) {
        if (terminal.modes_saved) tcsetattr(terminal.input_fd, TCSANOW, &terminal.saved_modes);
        return;
    }
    if (!terminal.active) return;
    g_stopping = 1;
    if (!terminal.suspended) Refresh(true);
    terminal.active = false;  // first, so a signal arriving now finds nothing to do
    if (!terminal.suspended) {
        endwin();
        MoveCursorBelowScreen(terminal);
    }
    if (terminal.modes_saved) tcsetattr(terminal.input_fd, TCSADRAIN, &terminal.saved_modes);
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
    if (!terminal.full_redraw && generation == terminal.drawn_generation) return;
    const std::int64_t now_ms = host_clock::Monotonic_ms();
    if (!force && now_ms - terminal.last_push_ms < kPushInterval_ms) return;
    Push(terminal);
    terminal.drawn_generation = generation;
    terminal.last_push_ms = now_ms;
    terminal.changed_since_push = false;
}

void Beep() {
    const ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    beep();
}

void Suspend() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || terminal.suspended) return;
    Refresh(true);
    def_prog_mode();
    endwin();
    // The child carries on where the door's cursor stood, as on the PC.
    MoveCursorToEmulatedCursor(terminal);
    terminal.suspended = true;
}

void Resume() {
    ConsoleTerminal& terminal = Console();
    if (!terminal.active || !terminal.suspended) return;
    terminal.suspended = false;
    reset_prog_mode();
    g_terminal_resized = 1;  // the child may have seen the terminal change size
    terminal.full_redraw = true;
    terminal.cursor_visibility = -1;
    Refresh(true);
}

void ExcludeStdio() { Console().stdio_excluded = true; }

}  // namespace renderer

// The terminfo names below are macros that would clash with ordinary words
// (lines, columns), so term.h comes in only here, after everything else.
#include <term.h>

namespace renderer {
namespace {

bool IsCapability(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1) && capability[0] != '\0';
}

std::string* g_terminfo_bytes = nullptr;

int CollectTerminfoByte(int byte) {
    if (g_terminfo_bytes != nullptr) g_terminfo_bytes->push_back(static_cast<char>(byte));
    return byte;
}

// The bytes a terminfo string stands for, as curses' own output routine
// sends them: padding ("$<5>") becomes the wait or the pad bytes it asks
// for, never text on the screen.
std::string TerminfoBytes(const char* capability) {
    std::string bytes;
    if (!IsCapability(capability)) return bytes;
    g_terminfo_bytes = &bytes;
    tputs(capability, 1, CollectTerminfoByte);
    g_terminfo_bytes = nullptr;
    return bytes;
}

// Empties a capability in place, so every later use of it sends nothing. Only
// an entry read from the terminfo database lives in writable memory; one built
// into the library (dladdr finds it inside a loaded object) is left alone.
void BlankCapability(char* capability) {
    if (!IsCapability(capability)) return;
    Dl_info owner{};
    if (dladdr(capability, &owner) != 0) return;
    capability[0] = '\0';
}

// The PC has one screen: what the door drew last must still be there when it
// ends. newterm has already queued smcup: delay_output(0) sends ncurses'
// queue without adding to it, then rmcup goes out at once, before anything is
// drawn; then both are emptied so that neither endwin nor the refresh after a
// child program switches screens again.
void DisableAlternateScreen() {
    char* enter = tigetstr("smcup");
    char* leave = tigetstr("rmcup");
    delay_output(0);
    if (IsCapability(enter) && IsCapability(leave)) WriteAll(Console().output_fd, TerminfoBytes(leave));
    BlankCapability(enter);
    BlankCapability(leave);
}

std::string CursorAddress(int row, int column) { return TerminfoBytes(tiparm(cursor_address, row, column)); }

std::string ClearToEndOfRow() { return TerminfoBytes(clr_eol); }

// Looked up before curses takes the terminal, so a type it can't draw on
// never sees a byte. A type is of use when it can place the cursor.
std::string TerminalTypeProblem(const char* term_name, int fd) {
    const std::string quoted = std::string("TERM \"") + term_name + "\"";
    int status = 0;
    if (setupterm(term_name, fd, &status) != OK) {
        return status == -1 ? "no terminal database to look " + quoted + " up in"
                            : quoted + " is no terminal type this system knows";
    }
    const bool places_cursor = IsCapability(tigetstr("cup"));
    del_curterm(cur_term);
    return places_cursor ? std::string() : quoted + " cannot place the cursor";
}

}  // namespace
}  // namespace renderer
