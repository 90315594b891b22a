// End-to-end harness: child process on a pseudo-terminal and a socket pair,
// libvterm screens for both sides, screen comparison, GIF and drop-file fixtures.
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/loopback_listener.h"

// The C library's null-terminated list of "NAME=value" strings. ChildEnvironment and the
// TerminalProcess constructor copy from it before they fork.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The clamp matters because the result is passed to poll, where a negative timeout means wait for
// ever: a deadline 5 ms in the past gives 0. The cast drops fractions, so 0.4 ms left also gives 0
// and a caller's loop simply polls without waiting until the deadline passes.
Milliseconds Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : Milliseconds{0};
}

// ReadAvailableInto reads until EAGAIN, so it would hang on a blocking descriptor. Close-on-exec
// keeps the harness's ends out of later children: a copy held by one of them would keep a line
// open after the harness closed its own. Reading the flags first keeps those already set.
void SetNonBlockingAndCloseOnExec(int descriptor) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

// Splits the code point into groups of six bits, lowest group last, with the lead byte telling the
// length. For 0x2588 the three-byte branch gives 0xE2 (top bits 2), 0x96 (middle bits 0x16) and
// 0x88 (low bits 0x08).
void AppendUtf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The upper half of code page 437, the character set of a BBS caller's
// terminal: byte 128 + i shows kCp437High[i].
constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The 16 PC text colours as a VGA shows them, for terminals that send
// colours outside the 16 indexed ones.
constexpr std::array<std::array<int, 3>, 16> kVgaPalette = {{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};

// Picks the smallest squared distance in RGB space; on a tie the lower colour number stays, as the
// comparison is strict. For (200, 0, 0), colour 4 is 30*30 = 900 away and colour 12 is 55*55 +
// 85*85 + 85*85 = 17475 away, so the answer is 4.
int NearestPcColour(int red, int green, int blue) {
    int best = 0;
    // A negative value marks "nothing compared yet", which a real squared distance cannot be.
    long best_distance = -1;
    for (int colour = 0; colour < 16; ++colour) {
        const auto& rgb = kVgaPalette[static_cast<std::size_t>(colour)];
        const long distance = (red - rgb[0]) * (red - rgb[0]) + (green - rgb[1]) * (green - rgb[1]) +
                              (blue - rgb[2]) * (blue - rgb[2]);
        if (best_distance < 0 || distance < best_distance) {
            best = colour;
            best_distance = distance;
        }
    }
    return best;
}

// Terminals number colours the ANSI way (1 red, 4 blue), the PC the other
// way (1 blue, 4 red): bits 0 and 2 trade places, brightness (bit 3) stays.
int AnsiIndexToPc(int index) {
    // ANSI 9, bright red, is 1001 in binary: the mask keeps 1000, bit 0 moves up to 100, bit 2 is
    // clear, and the sum is 1100, PC colour 12.
    return (index & 0b1010) | ((index & 1) << 2) | ((index >> 2) & 1);
}

enum class Layer { Foreground, Background };

// Reduces the colour forms libvterm knows to a PC colour number from 0 to 15, so that an ANSI-BBS
// screen and a modern terminal's screen can be compared cell by cell. The defaults come first and
// count as light grey (7) on black (0); the layer is needed because default foreground and default
// background are separate flags.
int PcColour(const VTermScreen* screen, VTermColor colour, Layer layer) {
    if (layer == Layer::Foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (layer == Layer::Background && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    // Indexes from 16 up belong to the 256-colour palette and have no direct PC number, so they
    // take the RGB route below, as true colours do.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        return AnsiIndexToPc(colour.indexed.idx);
    }
    // The conversion rewrites the colour in place, which is why the parameter is a copy.
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return NearestPcColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

std::string DescribeCell(const Cell& cell) {
    std::ostringstream out;
    out << "'" << cell.text << "' fg " << cell.foreground << " bg " << cell.background;
    return out.str();
}

// The right half of a double-width glyph has empty text, not a blank, and so does not count as
// blank here.
bool IsBlank(const Cell& cell) { return cell.text == " "; }

// Both flags can be set by one call: the last output of a program and the end of file may be
// picked up together.
struct ReadResult {
    bool got_bytes = false;
    // End of file, or an error other than "try again": EIO from a pty master
    // means every copy of the terminal's other side is closed, the program
    // and anything it started have ended.
    bool closed = false;
};

// Reads whatever a non-blocking descriptor holds, keeping every byte and
// feeding it to the screen.
ReadResult ReadAvailableInto(int descriptor, std::string& bytes, VirtualScreen& screen) {
    ReadResult result;
    // The buffer is local on purpose of nesting: feeding the screen can trigger an answer, and
    // writing that answer can pump and read again before this call returns.
    std::array<char, 4096> buffer{};
    // One call drains the descriptor completely. Poll callers rely on that: after a wake-up
    // nothing that had already arrived is left behind unless the line is still being filled.
    for (;;) {
        const ssize_t count = read(descriptor, buffer.data(), buffer.size());
        if (count > 0) {
            const std::string_view arrived(buffer.data(), static_cast<std::size_t>(count));
            // The raw bytes are stored before the screen translates them, so a failure report can
            // show what really came over the line.
            bytes += arrived;
            screen.Feed(arrived);
            result.got_bytes = true;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // Here count is 0 or negative. Zero is end of file and is tested first, because errno has
        // a meaning only after a failed read. EAGAIN means the line is drained but still open.
        result.closed = count == 0 || errno != EAGAIN;
        return result;
    }
}

// A pseudo-terminal of rows x columns; the slave end is closed on exec (a
// child takes it over with login_tty). False, with a test failure, if none.
bool OpenTerminalPair(int rows, int columns, int& master, int& slave) {
    // The size is given when the pair is made, so a program that asks for it as its first act
    // already gets the right answer.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
        return false;
    }
    // login_tty duplicates the slave onto descriptors 0 to 2, and duplicates do not inherit this
    // flag. The child keeps its terminal through exec, while the original slave descriptor
    // vanishes.
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return true;
}

// The exit code of a child that has ended (128 + the signal's number for a
// signal), nothing while it runs. WNOWAIT leaves the zombie: until it is
// reaped, the child's process group id stays ours to signal.
std::optional<int> EndedChildCode(int pid, int wait_flags) {
    // The zeroed structure is needed with WNOHANG: waitid then returns 0 even if the child is
    // still running, and si_pid staying 0 is how the check below tells the two cases apart.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | wait_flags) != 0) return std::nullopt;
    if (info.si_pid != pid) return std::nullopt;
    // A normal exit passes its status on. For a signal si_status holds the signal number, so
    // SIGKILL (9) gives 137 and SIGTERM (15) gives 143, as in a shell.
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Kills the child and everything it started in its process group, then
// reaps it.
void KillChildAndItsGroup(int pid) {
    // A negative pid addresses the process group, which exists once the child has run login_tty or
    // setsid. If the child has not got that far, the group signal finds nothing and the direct one
    // below still ends it. Callers must check that pid is above 0, since 0 and -1 address quite
    // different sets of processes.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // A blocking wait is acceptable because SIGKILL cannot be caught or ignored. After this the
    // pid may be reused, so it must not be signalled again.
    waitpid(pid, nullptr, 0);
}

// Live processes of the group leader's group, the leader not counted.
int LiveProcessesInGroup(int leader) {
    // Walks /proc once, so the count is a snapshot: a process may start or end during the walk.
    int live = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process directories are the ones with purely numeric names; the rest of /proc is
        // skipped, and so is the leader.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(leader)) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        // pid (comm) state ppid pgrp ...: the name may hold blanks, so read after its ')'.
        const auto after_name = stat.rfind(')');
        // A process that ended between the listing and the open leaves an empty line without a
        // parenthesis, and is passed over.
        if (after_name == std::string::npos) continue;
        std::istringstream fields(stat.substr(after_name + 1));
        char state = 0;
        long parent = 0;
        long group = 0;
        // For the line "12 (a b) S 1 900 ..." the text after the last parenthesis yields state S,
        // parent 1 and group 900.
        fields >> state >> parent >> group;
        // A zombie has already ended and waits to be reaped, so it does not count as live.
        if (group == leader && state != 'Z') ++live;
    }
    return live;
}

}  // namespace

std::string GifspectBinary() { return GIFSPECT_BINARY; }

// ---------------------------------------------------------------------------
TempDirectory::TempDirectory() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and
    // afterwards the same string holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "gifspect-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
        // path_ stays empty on failure, which tells the destructor that there is nothing to
        // remove.
        return;
    }
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The overload with an error code does not report failures by throwing, which matters in a
    // destructor. A file that cannot be removed is left behind without failing the test.
    std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::WriteFile(const std::string& name, std::string_view bytes) const {
    // An existing file of the same name is replaced, not appended to, and binary mode keeps the
    // fixture's bytes unchanged.
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state too, so this one test covers both
    // opening and writing.
    if (!file) ADD_FAILURE() << "could not write " << (path_ / name);
}

// ---------------------------------------------------------------------------
std::string GifHeader(GifVersion version, std::uint16_t width, std::uint16_t height,
                      std::uint8_t packed, std::size_t total_size_bytes) {
    // Builds the 6-byte signature and the 7-byte logical screen descriptor, 13 bytes together,
    // then brings the result to the requested size.
    std::string bytes = version == GifVersion::Gif87a ? "GIF87a" : "GIF89a";
    // GIF stores 16-bit numbers low byte first: a width of 320 (0x0140) becomes 0x40 0x01.
    bytes += static_cast<char>(width & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(packed);
    bytes += '\0';  // background colour index
    bytes += '\0';  // pixel aspect ratio
    // This pads with zero bytes or cuts. A total of 13 leaves the bare header, and a total of 10
    // ends right after the height, which gives a test a truncated file.
    bytes.resize(total_size_bytes, '\0');
    return bytes;
}

// Lays the fields out at fixed screen columns, counted from 1, to match a row read from a
// VirtualScreen. There are no trailing blanks, the same form that the trimmed row functions
// return.
std::string ResultRow(const std::string& name, int colours, int width, int height, long size_bytes) {
    std::string row = "   " + name;
    const auto put = [&row](std::size_t column, const std::string& text) {
        // Resizing to one less than the column makes the text start exactly there: put(18, ...)
        // leaves 17 characters in front. It also cuts what is too long, so after the three leading
        // blanks 14 characters of the name survive.
        row.resize(column - 1, ' ');
        row += text;
    };
    put(18, "Colors: " + std::to_string(colours));
    put(33, "Width : " + std::to_string(width));
    put(49, "Height: " + std::to_string(height));
    put(63, "Bytes: " + std::to_string(size_bytes));
    return row;
}

std::string CallerDorinfo() {
    // The lines carry no labels, so their order is the format: adding or removing one shifts the
    // meaning of those after it. Each of the twelve ends in CR LF, as DOS programs write them.
    return "LANTERN\r\nJANE\r\nDOE\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nCALLER\r\nTALLINN\r\n2\r\n100\r\n60\r\n";
}

// ---------------------------------------------------------------------------
struct VirtualScreen::Callbacks {
    // libvterm calls this with what the terminal itself has to say, such as the reply to a cursor
    // position request. Without a sink the reply is dropped.
    static void Answer(const char* bytes, std::size_t length, void* self) {
        auto* screen = static_cast<VirtualScreen*>(self);
        if (screen->answer_sink_) screen->answer_sink_(std::string_view(bytes, length));
    }
    // Every change of a cell: remember how its row reads now.
    static int Damage(VTermRect rect, void* self) {
        // The rectangle counts from 0 and excludes its end, while GlyphsOfRow counts from 1: start
        // 2 and end 4 record rows 3 and 4. Half-drawn states are recorded too, so a row written
        // letter by letter leaves its prefixes in shown_rows_.
        auto* screen = static_cast<VirtualScreen*>(self);
        for (int row = rect.start_row; row < rect.end_row; ++row) {
            screen->shown_rows_.insert(screen->GlyphsOfRow(row + 1));
        }
        return 1;
    }
    // Receives a line that scrolls off the top. It is trimmed to the same form as GlyphsOfRow
    // returns, so that EverShownRow can match either source.
    static int PushLine(int columns, const VTermScreenCell* cells, void* self) {
        std::string text;
        for (int column = 0; column < columns; ++column) {
            const std::uint32_t glyph = cells[column].chars[0];
            // A value of -1 marks the right half of a double-width glyph, whose left half has just
            // been added.
            if (glyph == static_cast<std::uint32_t>(-1)) continue;
            AppendUtf8(text, glyph == 0 ? ' ' : glyph);
        }
        const auto last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
        static_cast<VirtualScreen*>(self)->shown_rows_.insert(text);
        return 1;
    }
    // Keeps the latest state of cursor visibility and of the alternate screen; other properties
    // are accepted and ignored.
    static int SetTerminalProperty(VTermProp property, VTermValue* value, void* self) {
        auto* screen = static_cast<VirtualScreen*>(self);
        if (property == VTERM_PROP_CURSORVISIBLE) screen->cursor_visible_ = value->boolean != 0;
        if (property == VTERM_PROP_ALTSCREEN) screen->alternate_screen_ = value->boolean != 0;
        return 1;
    }
    static int Bell(void* self) {
        ++static_cast<VirtualScreen*>(self)->bell_count_;
        return 1;
    }
    // libvterm keeps a pointer to this table, so it has to be static and outlive the screens. With
    // no moverect entry, libvterm reports moved areas as damage, and rows shifted by scrolling
    // reach Damage as well.
    static constexpr VTermScreenCallbacks kTable = {
        .damage = &Damage,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &SetTerminalProperty,
        .bell = &Bell,
        .resize = nullptr,
        .sb_pushline = &PushLine,
        .sb_popline = nullptr,
    };
};

VirtualScreen::VirtualScreen(int rows, int columns, ByteStream stream)
    : rows_(rows), columns_(columns), stream_(stream) {
    vterm_ = vterm_new(rows, columns);
    // Translate hands over UTF-8 for the code page 437 streams, so the parser has to decode UTF-8
    // whichever stream was chosen.
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // libvterm stores this object's address and passes it back as self, so the object must stay
    // where it is for as long as vterm_ lives.
    vterm_screen_set_callbacks(screen_, &Callbacks::kTable, this);
    // Like xterm: what a program draws on the alternate screen is gone when
    // it switches back.
    vterm_screen_enable_altscreen(screen_, 1);
    // A screen has to be reset before its first use. The callbacks are registered by now, so the
    // properties that the reset sets reach SetTerminalProperty.
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vterm_, &Callbacks::Answer, this);
}

// Frees the screen as well, which belongs to vterm_; screen_ must not be released separately.
VirtualScreen::~VirtualScreen() { vterm_free(vterm_); }

void VirtualScreen::Resize(int rows, int columns) {
    // The fields change first because vterm_set_size can call Damage, and that reads columns_
    // through GlyphsOfRow.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
}

// The sink is called from within Feed, in the middle of parsing, and whatever it captures must
// live as long as the screen is fed.
void VirtualScreen::SetAnswerSink(std::function<void(std::string_view)> sink) {
    answer_sink_ = std::move(sink);
}

// Removes Telnet commands with a small state machine. The state is a member because a command may
// be split between two reads. The bytes 255 251 1 65 go through Command and Option back to Data
// and leave just the letter "A".
std::string VirtualScreen::WithoutTelnetCommands(std::string_view bytes) {
    constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251;
    std::string data;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        switch (telnet_state_) {
        case TelnetState::Data:
            if (value == kIac) telnet_state_ = TelnetState::Command;
            else data += byte;
            break;
        case TelnetState::Command:
            // A doubled 255 is Telnet's way to send one data byte of 255.
            if (value == kIac) data += byte;
            // 251 to 254 (WILL, WONT, DO, DONT) are followed by one option byte, which the Option
            // state swallows. 250 opens a subnegotiation, and the other commands stand alone, so
            // the next byte is data again.
            telnet_state_ = value == kSb ? TelnetState::Subnegotiation
                            : value >= kWill && value != kIac ? TelnetState::Option
                                                              : TelnetState::Data;
            break;
        case TelnetState::Option: telnet_state_ = TelnetState::Data; break;
        // A subnegotiation is dropped up to 255 240. A 255 followed by something else, such as a
        // doubled 255 inside the block, does not end it.
        case TelnetState::Subnegotiation:
            if (value == kIac) telnet_state_ = TelnetState::SubnegotiationCommand;
            break;
        case TelnetState::SubnegotiationCommand:
            telnet_state_ = value == kSe ? TelnetState::Data : TelnetState::Subnegotiation;
            break;
        }
    }
    return data;
}

std::string VirtualScreen::Translate(std::string_view bytes) {
    if (stream_ == ByteStream::AnsiBbsOverTelnet) {
        // Telnet commands have to go before the character set is applied: byte 255 is also a code
        // page 437 character (a no-break space), and once translated it could no longer be told
        // from a command.
        const std::string data = WithoutTelnetCommands(bytes);
        return TranslateCp437(data);
    }
    if (stream_ != ByteStream::AnsiBbs) return std::string(bytes);
    return TranslateCp437(bytes);
}

// Needs no state between calls, as each byte stands for one character. Bytes below 0x80, escape
// sequences included, pass through unchanged apart from form feed.
std::string VirtualScreen::TranslateCp437(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 12) {
            // libvterm takes form feed as a line feed; an ANSI-BBS terminal clears.
            out += "\x1b[2J\x1b[H";
        } else if (value >= 0x80) {
            // Byte 0xDB gives index 91, where the table holds 0x2588, the full block.
            AppendUtf8(out, kCp437High[value - 0x80]);
        } else {
            out += byte;
        }
    }
    return out;
}

// Chunks may be cut anywhere, since libvterm remembers an unfinished escape sequence or UTF-8
// character until the next call. The callbacks, and through them the answer sink, run before this
// returns.
void VirtualScreen::Feed(std::string_view bytes) {
    const std::string translated = Translate(bytes);
    vterm_input_write(vterm_, translated.data(), translated.size());
}

// Rows and columns count from 1, as in terminal escape sequences, and libvterm's from 0. A
// position outside the screen gives a default Cell and no failure.
Cell VirtualScreen::CellAt(int row, int column) const {
    Cell result;
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return result;
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
        // The right half of a double-width glyph: the left half holds it.
    } else if (cell.chars[0] == 0) {
        // A cell that holds no character looks the same as one holding a space, so both read as a
        // space.
        result.text = " ";
    } else {
        // A cell may hold a base character followed by combining marks; together they form its
        // text.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            AppendUtf8(result.text, cell.chars[i]);
        }
    }
    result.bold = cell.attrs.bold != 0;
    result.foreground = PcColour(screen_, cell.fg, Layer::Foreground);
    result.background = PcColour(screen_, cell.bg, Layer::Background);
    // ESC[1;3Xm: a bold dark colour is shown as its bright twin.
    if (result.bold && result.foreground < 8) result.foreground += 8;
    // The swap comes after the brightening, so the bright colour moves with the text: bold
    // reversed red on black becomes foreground 0 on background 12.
    if (cell.attrs.reverse) std::swap(result.foreground, result.background);
    return result;
}

// The length counts screen columns, not bytes. A box-drawing character takes three bytes for one
// column, and the right half of a wide glyph adds nothing.
std::string VirtualScreen::TextAt(int row, int column, int length) const {
    std::string text;
    for (int offset = 0; offset < length; ++offset) text += CellAt(row, column + offset).text;
    return text;
}

std::string VirtualScreen::RowText(int row, Trim trim) const {
    std::string text = TextAt(row, 1, columns_);
    if (trim == Trim::TrailingBlanks) {
        const auto last = text.find_last_not_of(' ');
        // "ab" followed by blanks has its last glyph at 1 and is cut at 2; a row of blanks has
        // none and becomes empty.
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
}

// Gives the text of a trimmed RowText without working out colours, which counts because Damage
// calls it for each changed row.
std::string VirtualScreen::GlyphsOfRow(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            AppendUtf8(text, cell.chars[i]);
        }
        if (cell.chars[0] == 0) text += ' ';
    }
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// Compares with complete remembered rows: leading blanks count, and a text with trailing blanks
// cannot match because the rows were trimmed.
bool VirtualScreen::EverShownRow(std::string_view text) const {
    return shown_rows_.find(text) != shown_rows_.end();
}

// Unlike EverShownRow, this accepts part of a row. The current screen is asked first, then the
// rows kept by Damage and PushLine, so text that has been overwritten or scrolled away is still
// found.
bool VirtualScreen::EverShown(std::string_view text) const {
    if (Contains(text)) return true;
    for (const auto& row : shown_rows_) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

int VirtualScreen::FindRow(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row) {
        // Trailing blanks are kept so that a search text ending in blanks can match. The result is
        // 0 if nothing matches, which cannot be confused with a row, as those start at 1.
        if (RowText(row, Trim::Keep).find(text) != std::string::npos) return row;
    }
    return 0;
}

int VirtualScreen::CursorRow() const {
    VTermPos position{};
    // The position is asked from libvterm's state layer each time; no movecursor callback is
    // registered that could keep a copy.
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.row + 1;
}

int VirtualScreen::CursorColumn() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.col + 1;
}

std::string VirtualScreen::Dump() const {
    std::ostringstream out;
    for (int row = 1; row <= rows_; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << RowText(row) << "\n";
    }
    out << "cursor at row " << CursorRow() << ", column " << CursorColumn() << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------
::testing::AssertionResult SameScreens(const VirtualScreen& caller, const VirtualScreen& console,
                                       int first_row, int last_row) {
    constexpr int kDifferencesShownPerRow = 4;
    std::ostringstream differences;
    bool same = true;
    // Both ends of the range are included, so a test can leave out rows that are meant to differ,
    // such as a local status line.
    for (int row = first_row; row <= last_row; ++row) {
        int shown = 0;
        std::ostringstream row_differences;
        for (int column = 1; column <= console.Columns(); ++column) {
            const Cell theirs = caller.CellAt(row, column);
            const Cell ours = console.CellAt(row, column);
            // The foreground of a blank cannot be seen, so it is not compared. Looking at one side
            // is enough, because this part is reached only if both texts are equal.
            const bool differ = theirs.text != ours.text || theirs.background != ours.background ||
                                (!IsBlank(ours) && theirs.foreground != ours.foreground);
            if (!differ) continue;
            // The counter goes on past the limit; the limit cuts just the listing, and a count
            // above zero marks the row as different.
            if (shown++ < kDifferencesShownPerRow) {
                row_differences << "    column " << column << ": caller " << DescribeCell(theirs)
                                << ", console " << DescribeCell(ours) << "\n";
            }
        }
        if (shown == 0) continue;
        same = false;
        differences << "row " << row << ":\n  caller : |" << caller.RowText(row) << "|\n"
                    << "  console: |" << console.RowText(row) << "|\n"
                    << row_differences.str();
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caller's screen differs from the console:\n"
                                         << differences.str();
}

// ---------------------------------------------------------------------------
DoorProcess::DoorProcess(DoorOptions options)
    : options_(std::move(options)),
      console_(options_.console_rows, options_.console_columns, ByteStream::Terminal),
      caller_(options_.caller_rows, options_.caller_columns, options_.caller_stream) {
    // The sinks are set before Launch, so a program that queries its terminal at once gets its
    // reply. The reply is written to the master side, where the program reads it like typed keys.
    console_.SetAnswerSink([this](std::string_view bytes) {
        if (!console_closed_) WriteAll(console_master_, bytes);
    });
    caller_.SetAnswerSink([this](std::string_view bytes) {
        if (caller_socket_ >= 0) WriteAll(caller_socket_, bytes);
    });
    Launch();
}

DoorProcess::~DoorProcess() {
    // The child stays a zombie until here, so its process group id is
    // still ours to signal: nothing it started outlives the test.
    if (pid_ > 0) KillChildAndItsGroup(pid_);
    if (console_master_ >= 0) close(console_master_);
    if (caller_socket_ >= 0) close(caller_socket_);
}

namespace {

// Tells which inherited variables to leave out, so the developer's own shell does not influence a
// test. Searching backwards from position 0 is a prefix test, and the "=" in the names keeps TERM
// from matching TERMINFO. LINES and COLUMNS go because programs may trust them over the terminal's
// real size.
bool Overridden(const std::string& entry, const DoorOptions& options) {
    if (entry.rfind("HATCH_", 0) == 0) return true;
    for (const char* name : {"TERM=", "LINES=", "COLUMNS="}) {
        if (entry.rfind(name, 0) == 0) return true;
    }
    for (const auto& [name, value] : options.environment) {
        if (entry.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

std::vector<std::string> ChildEnvironment(const DoorOptions& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!Overridden(*entry, options)) environment.emplace_back(*entry);
    }
    environment.push_back("TERM=" + options.terminal_type);
    // The line may be the harness's own socket pair or a socket supplied by the test; the wiring
    // is announced the same way for both.
    const bool has_caller = options.caller_line || options.handed_over_socket >= 0;
    if (has_caller && options.caller_wiring != CallerWiring::NotWired) {
        // With descriptor 5, AnyPort gives HATCH_COM=fd:5, and otherwise port 2 gives
        // HATCH_COM2=fd:5; the wiring options follow directly, without a separator.
        const std::string variable = options.caller_wiring == CallerWiring::AnyPort
                                         ? "HATCH_COM"
                                         : "HATCH_COM" + std::to_string(options.caller_port);
        environment.push_back(variable + "=fd:" + std::to_string(options.caller_descriptor) +
                              options.caller_wiring_options);
    }
    for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
    return environment;
}

// What a child is started with: the program and its arguments, the
// environment, the directory.
struct ChildCommand {
    // The program is both the file to run and argument 0. Launch and RunWithoutTerminal use
    // execve, which does not search PATH, so it has to be a path.
    explicit ChildCommand(const DoorOptions& options)
        : environment(ChildEnvironment(options)), directory(options.working_directory.string()) {
        arguments.push_back(options.program);
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    }
    std::vector<std::string> arguments{};
    std::vector<std::string> environment{};
    std::string directory{};
};

// The pointers lead into the given strings, so the vector must outlive the exec call and must not
// change after this. The closing null is how exec finds the end of the list.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Makes the terminal pair and, if wanted, the caller's socket pair, then forks. The child turns
// its ends into standard streams and the caller descriptor; the parent closes its copies of them.
// On failure a test failure is recorded and the object remains usable for cleanup.
void DoorProcess::Launch() {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    ChildCommand command(options_);
    std::vector<char*> argv = NullTerminated(command.arguments);
    std::vector<char*> envp = NullTerminated(command.environment);
    const std::string& directory = command.directory;

    int slave = -1;
    if (!OpenTerminalPair(options_.console_rows, options_.console_columns, console_master_, slave)) {
        console_closed_ = true;
        return;
    }
    SetNonBlockingAndCloseOnExec(console_master_);

    int child_end = -1;
    if (options_.caller_line) {
        int ends[2] = {-1, -1};
        // Both ends close on exec; the child's end is then passed on deliberately after the fork.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "socketpair failed: " << std::strerror(errno);
        } else {
            caller_socket_ = ends[0];
            child_end = ends[1];
            SetNonBlockingAndCloseOnExec(caller_socket_);
            // Small buffers let a test fill the line with little output. Just the direction from
            // the door to the caller is set: the child's send buffer and the harness's receive
            // buffer.
            if (options_.caller_buffer_bytes > 0) {
                const int size = options_.caller_buffer_bytes;
                setsockopt(child_end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
                setsockopt(caller_socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            }
        }
    }
    if (options_.handed_over_socket >= 0) child_end = options_.handed_over_socket;
    // Without a socket of its own the harness has nothing to read on this side, so Pump leaves it
    // out and the waits treat it as drained.
    caller_closed_ = caller_socket_ < 0;

    pid_ = fork();
    if (pid_ == 0) {
        // login_tty: new session, the pty as controlling terminal and as
        // standard input, output and error.
        if (login_tty(slave) != 0) _exit(126);
        if (child_end >= 0) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so that
            // flag is cleared by hand. In the other case the duplicate starts without it.
            if (child_end == options_.caller_descriptor) {
                fcntl(child_end, F_SETFD, 0);
            } else {
                dup2(child_end, options_.caller_descriptor);
            }
        }
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        // execve returns only on failure. Then 127 means the program could not be started and 126
        // that the set-up before it failed. _exit is used so that the copy of the test process
        // does not flush buffers or run exit handlers.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The master reports EIO only when every slave copy is closed, so keeping this one would hide
    // the end of the program.
    close(slave);
    // For the same reason the child's end of the socket pair goes, or the caller side would not
    // see end of file. A socket handed over by the test is left open, since it was not made here.
    if (child_end >= 0 && child_end != options_.handed_over_socket) close(child_end);
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        console_closed_ = true;
    }
}

// Runs a program with /dev/null as input and two pipes as output, for cases where there must be no
// terminal. It reads until both pipes close, waits for the exit, counts what is left in the group
// and kills it. exit_code stays empty if the end was not seen within the timeout.
PlainRun RunWithoutTerminal(const DoorOptions& options, Milliseconds timeout) {
    ChildCommand command(options);
    std::vector<char*> argv = NullTerminated(command.arguments);
    std::vector<char*> envp = NullTerminated(command.environment);
    const std::string& directory = command.directory;
    PlainRun run;
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The new session has no controlling terminal, so the program cannot reach the test's own
        // one through /dev/tty. It also makes the child's pid the group id that the clean-up below
        // depends on.
        setsid();
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
            dup2(error[1], STDERR_FILENO) < 0) {
            _exit(126);
        }
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // With the write ends open here, the reads would not reach end of file.
    close(output[1]);
    close(error[1]);
    const auto deadline = Clock::now() + timeout;
    std::array<pollfd, 2> streams{pollfd{output[0], POLLIN, 0}, pollfd{error[0], POLLIN, 0}};
    std::array<std::string*, 2> texts{&run.standard_output, &run.standard_error};
    int open_streams = 2;
    while (open_streams > 0 && pid > 0 && Clock::now() < deadline) {
        // Zero is a timeout and a negative value an interruption or error; both go back to the
        // loop condition, which checks the deadline.
        if (poll(streams.data(), streams.size(), static_cast<int>(Remaining(deadline).count())) <= 0) continue;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // A closed stream has descriptor -1, which poll ignores. A hang-up sets revents
            // without POLLIN, and the read then returns 0.
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[4096];
            // The pipes are blocking, so there is just one read for each report from poll; a
            // second might wait past the deadline.
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    // A program can close its output well before it ends, so the exit is awaited separately, but
    // within the same deadline.
    while (pid > 0 && !run.exit_code && Clock::now() < deadline) {
        run.exit_code = EndedChildCode(pid, WNOHANG);
        if (!run.exit_code) usleep(5000);
    }
    if (pid > 0) {
        // Has to come before the kill, which would remove the very processes being counted.
        run.processes_left = LiveProcessesInGroup(pid);
        KillChildAndItsGroup(pid);
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) close(stream.fd);
    }
    return run;
}

// Writes through partial writes and full buffers, for at most kGenerousTimeout. It can be entered
// again from itself: Pump feeds a screen, and the screen's answer comes back here.
void DoorProcess::WriteAll(int descriptor, std::string_view bytes) {
    const auto deadline = Clock::now() + kGenerousTimeout;
    while (!bytes.empty() && Clock::now() < deadline) {
        // Writing to a socket whose other side is closed raises SIGPIPE and would end the test
        // run; MSG_NOSIGNAL turns that into EPIPE. The flag exists for sockets only, so the pty
        // master uses plain write.
        const ssize_t written = descriptor == caller_socket_
                                    ? send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                    : write(descriptor, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The child is not reading; keep its output moving meanwhile so
            // neither side blocks the other.
            Pump(Milliseconds{5});
        } else if (written < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO)) {
            // The door has ended meanwhile (a time limit, a hang-up): keys sent
            // after that go nowhere; what the test checks is how it ended.
            return;
        } else {
            ADD_FAILURE() << "write to the door failed: " << std::strerror(errno);
            return;
        }
    }
}

// Returns when the terminal has taken the bytes, not when the program has read them; wait for a
// change on the screen to know that.
void DoorProcess::SendKeys(std::string_view bytes) {
    if (console_closed_) {
        ADD_FAILURE() << "keys sent after the console closed";
        return;
    }
    WriteAll(console_master_, bytes);
}

void DoorProcess::SendAsCaller(std::string_view bytes) {
    if (caller_socket_ < 0) {
        ADD_FAILURE() << "bytes sent as the caller, but there is no caller line";
        return;
    }
    WriteAll(caller_socket_, bytes);
}

// Closing the socket is what the program sees as a lost caller. Setting -1 makes a second call
// harmless and keeps the destructor from closing the number again. Output not yet read is lost.
void DoorProcess::HangUpCaller() {
    if (caller_socket_ < 0) return;
    close(caller_socket_);
    caller_socket_ = -1;
    caller_closed_ = true;
}

// Takes ownership of the socket and closes the one before it; a negative number just detaches. The
// caller's screen and recorded bytes carry on across the change.
void DoorProcess::AttachCaller(int socket) {
    if (caller_socket_ >= 0) close(caller_socket_);
    caller_socket_ = socket;
    caller_closed_ = socket < 0;
    if (socket >= 0) SetNonBlockingAndCloseOnExec(socket);
}

// console_closed_ stays set once it is set, and the same call may still report bytes that came
// before the end.
bool DoorProcess::ReadConsole() {
    const ReadResult result = ReadAvailableInto(console_master_, console_bytes_, console_);
    console_closed_ = console_closed_ || result.closed;
    return result.got_bytes;
}

bool DoorProcess::ReadCaller() {
    const ReadResult result = ReadAvailableInto(caller_socket_, caller_bytes_, caller_);
    caller_closed_ = caller_closed_ || result.closed;
    return result.got_bytes;
}

// Stores the code the first time the child is found ended. The child is not released here, as
// EndedChildCode leaves it a zombie for the destructor.
void DoorProcess::Reap(int wait_flags) {
    if (pid_ <= 0 || exit_code_) return;
    exit_code_ = EndedChildCode(pid_, wait_flags);
}

// One step of the event loop that the waits are built on: wait briefly, read what has arrived,
// look for an exit. The return value tells if bytes came in.
bool DoorProcess::Pump(Milliseconds wait) {
    std::array<pollfd, 2> descriptors{};
    nfds_t count = 0;
    // A closed line is left out, because poll would report its hang-up at once each time and the
    // waits would spin.
    if (!console_closed_) descriptors[count++] = pollfd{console_master_, POLLIN, 0};
    // While reading is paused the bytes stay in the socket, so a program that keeps sending finds
    // its line full.
    if (!caller_closed_ && !caller_reading_paused_) descriptors[count++] = pollfd{caller_socket_, POLLIN, 0};
    // Short slices, so an exit is noticed even while nothing is written.
    const int slice_ms = static_cast<int>(std::min<long>(wait.count(), 20));
    bool got_bytes = false;
    if (count == 0) {
        // With nothing to poll, sleeping takes the place of the wait and keeps the calling loop
        // from using a whole processor.
        if (slice_ms > 0) usleep(static_cast<useconds_t>(slice_ms) * 1000);
    } else if (poll(descriptors.data(), count, slice_ms) > 0) {
        for (nfds_t i = 0; i < count; ++i) {
            if (descriptors[i].revents == 0) continue;
            got_bytes |= descriptors[i].fd == console_master_ ? ReadConsole() : ReadCaller();
        }
    }
    Reap(WNOHANG);
    return got_bytes;
}

// The condition is tested before anything is read, so one that already holds returns at once, and
// a timeout of zero is a plain test of the present state.
bool DoorProcess::WaitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        // Once the program has ended and both lines are drained, nothing
        // will change any more.
        if (exit_code_ && console_closed_ && caller_closed_) return condition();
        Pump(Remaining(deadline));
    }
}

bool DoorProcess::WaitForConsole(const std::function<bool(const VirtualScreen&)>& condition,
                                 Milliseconds timeout) {
    return WaitUntil([&] { return condition(console_); }, timeout);
}

bool DoorProcess::WaitForCaller(const std::function<bool(const VirtualScreen&)>& condition,
                                Milliseconds timeout) {
    return WaitUntil([&] { return condition(caller_); }, timeout);
}

bool DoorProcess::WaitForBoth(const std::function<bool(const VirtualScreen&)>& condition,
                              Milliseconds timeout) {
    // Both screens must satisfy the condition at the same moment, which two waits in a row would
    // not prove.
    return WaitUntil([&] { return condition(console_) && condition(caller_); }, timeout);
}

// The text has to be on the screen when the condition is tested. One that flashes past between two
// tests is missed here, but EverShown still finds it.
bool DoorProcess::WaitForConsoleText(std::string_view text, Milliseconds timeout) {
    return WaitForConsole([text](const VirtualScreen& screen) { return screen.Contains(text); },
                          timeout);
}

bool DoorProcess::WaitForCallerText(std::string_view text, Milliseconds timeout) {
    return WaitForCaller([text](const VirtualScreen& screen) { return screen.Contains(text); },
                         timeout);
}

// Waits until no bytes have come for the quiet time. With quiet at 50 ms, bytes after 30 ms start
// the count again, and the return comes about 80 ms after the call. The caller is not told whether
// quiet or the timeout ended it.
void DoorProcess::Settle(Milliseconds quiet, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline && Clock::now() - quiet_since < quiet) {
        if (exit_code_ && console_closed_ && caller_closed_) return;
        if (Pump(quiet)) quiet_since = Clock::now();
    }
}

std::optional<int> DoorProcess::WaitForExit(Milliseconds timeout) {
    // Waiting for both lines as well as the exit makes sure the last output is on the screens. If
    // something the program started holds a line open, this lasts the full timeout, yet the exit
    // code is still returned.
    WaitUntil([this] { return exit_code_ && console_closed_ && caller_closed_; }, timeout);
    return exit_code_;
}

// Reaches the child alone, not its group, so a test can see how the program treats the processes
// it started.
void DoorProcess::Signal(int signal_number) {
    if (pid_ > 0 && !exit_code_) kill(pid_, signal_number);
}

void DoorProcess::ResizeConsole(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // Changing the size makes the kernel send SIGWINCH to the terminal's foreground group. Nothing
    // is read between this and the Resize below, so the program's redraw lands on a screen of the
    // new size.
    if (console_master_ < 0 || ioctl(console_master_, TIOCSWINSZ, &size) != 0) {
        ADD_FAILURE() << "TIOCSWINSZ failed: " << std::strerror(errno);
        return;
    }
    console_.Resize(rows, columns);
}

int DoorProcess::OtherLiveProcessesInGroup() const { return pid_ > 0 ? LiveProcessesInGroup(pid_) : 0; }

// False also covers settings that could not be read, so it does not prove that the terminal is in
// raw mode.
bool DoorProcess::ConsoleInCookedMode() const {
    termios settings{};
    // On Linux the master side reports the terminal's settings.
    if (console_master_ < 0 || tcgetattr(console_master_, &settings) != 0) return false;
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

// Keeps the last 3000 bytes, as the end is what explains a failure. Control bytes become hex, so
// an escape character reads \x1b; a line feed is shown as \n and also breaks the line. Bytes from
// 128 up are passed on unchanged.
std::string Printable(const std::string& bytes) {
    constexpr std::size_t kShownBytes = 3000;
    std::string out;
    const std::size_t start = bytes.size() > kShownBytes ? bytes.size() - kShownBytes : 0;
    if (start > 0) out += "...";
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const auto value = static_cast<unsigned char>(bytes[i]);
        if (value == '\n') {
            out += "\\n\n";
        } else if (value < 32 || value == 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
            out += escaped;
        } else {
            out += static_cast<char>(value);
        }
    }
    return out;
}

// Reports what has been pumped so far and reads nothing itself, so output still waiting on the
// lines does not appear.
std::string DoorProcess::Describe() const {
    std::ostringstream out;
    out << "program: " << options_.program;
    for (const auto& argument : options_.arguments) out << " '" << argument << "'";
    out << "\nexit: " << (exit_code_ ? std::to_string(*exit_code_) : std::string("still running"))
        << "\nconsole screen:\n" << console_.Dump();
    if (options_.caller_line) out << "caller screen:\n" << caller_.Dump();
    out << "console bytes (last part):\n" << Printable(console_bytes_) << "\n";
    if (options_.caller_line) out << "caller bytes (last part):\n" << Printable(caller_bytes_) << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------
ScreenedStream::ScreenedStream(int rows, int columns, ByteStream stream) : screen_(rows, columns, stream) {
    // Answers of the terminal (cursor reports) go back, as a real one's would.
    screen_.SetAnswerSink([this](std::string_view bytes) {
        if (!closed_) Send(bytes);
    });
}

ScreenedStream::~ScreenedStream() {
    if (descriptor_ >= 0) close(descriptor_);
}

// Takes ownership: the earlier descriptor is closed, and the destructor closes this one. A
// negative number leaves the stream closed. The screen and recorded bytes are kept.
void ScreenedStream::Attach(int descriptor) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = descriptor;
    closed_ = descriptor < 0;
    if (descriptor >= 0) SetNonBlockingAndCloseOnExec(descriptor);
}

bool ScreenedStream::ReadAvailable() {
    if (closed_) return false;
    const ReadResult result = ReadAvailableInto(descriptor_, bytes_, screen_);
    closed_ = closed_ || result.closed;
    return result.got_bytes;
}

// Reads before testing, so even a timeout of zero sees what has already arrived. Once the stream
// is closed it stops waiting and gives the condition a last test.
bool ScreenedStream::WaitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        ReadAvailable();
        if (condition()) return true;
        if (Clock::now() >= deadline || closed_) return condition();
        pollfd entry{descriptor_, POLLIN, 0};
        // The 20 ms limit lets conditions that do not depend on incoming bytes, such as an ended
        // process, be noticed soon.
        poll(&entry, 1, static_cast<int>(std::min<long>(Remaining(deadline).count(), 20)));
    }
}

void ScreenedStream::Send(std::string_view bytes) {
    const auto deadline = Clock::now() + kGenerousTimeout;
    while (!bytes.empty() && !closed_ && Clock::now() < deadline) {
        const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Reading while the line is full keeps both sides from waiting on each other: the
            // program may be unable to read because its own output is stuck.
            ReadAvailable();
            usleep(2000);
        } else {
            ADD_FAILURE() << "write to the stream failed: " << std::strerror(errno);
            return;
        }
    }
    // Reached when time ran out or the stream closed on the way; here, unlike in
    // DoorProcess::WriteAll, unsent bytes count as a test failure.
    if (!bytes.empty()) ADD_FAILURE() << "could not send " << bytes.size() << " bytes";
}

// ---------------------------------------------------------------------------
TerminalProcess::TerminalProcess(TerminalOptions options)
    : ScreenedStream(options.rows, options.columns, options.stream), options_(std::move(options)) {
    // An empty command would leave argv[0] null. The base class has already taken its size and
    // stream from options, since bases are initialised before options_ is moved into.
    if (options_.command.empty()) {
        ADD_FAILURE() << "no command to run";
        return;
    }
    std::vector<std::string> argument_texts = options_.command;
    std::vector<std::string> environment_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // TERM is dropped and set anew below, so the program's output does not depend on the
        // terminal the tests are run from.
        if (std::string_view(*entry).rfind("TERM=", 0) != 0) environment_texts.emplace_back(*entry);
    }
    environment_texts.emplace_back("TERM=xterm-256color");
    std::vector<char*> argv = NullTerminated(argument_texts);
    std::vector<char*> envp = NullTerminated(environment_texts);
    const std::string directory = options_.working_directory.string();

    int master = -1;
    int slave = -1;
    if (!OpenTerminalPair(options_.rows, options_.columns, master, slave)) return;
    // Attaching before the fork sets close-on-exec on the master, so the child does not carry it
    // along, and leaves it to the base class to close.
    Attach(master);
    pid_ = fork();
    if (pid_ == 0) {
        if (login_tty(slave) != 0) _exit(126);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        // Unlike the execve in Launch, this searches PATH, so a command can be given by its bare
        // name.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave);
    if (pid_ < 0) ADD_FAILURE() << "fork failed: " << std::strerror(errno);
}

TerminalProcess::~TerminalProcess() {
    // Runs before the base destructor, so the process is gone before its terminal is closed.
    if (pid_ > 0) KillChildAndItsGroup(pid_);
}

// Asks without waiting and remembers the first answer; an empty result means the process still
// runs or was not started.
std::optional<int> TerminalProcess::ExitCode() {
    if (pid_ > 0 && !exit_code_) exit_code_ = EndedChildCode(pid_, WNOHANG);
    return exit_code_;
}

// Works in two stages under one deadline: WaitUntil keeps reading but gives up as soon as the
// stream closes, and the loop after it checks every 10 ms for the exit itself.
std::optional<int> TerminalProcess::WaitForExit(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The terminal closes as the program ends, a moment before it can be reaped.
    WaitUntil([this] { return ExitCode().has_value(); }, timeout);
    while (!ExitCode() && Clock::now() < deadline) usleep(10 * 1000);
    return exit_code_;
}

void TerminalProcess::Signal(int signal_number) {
    if (pid_ > 0 && !ExitCode()) kill(pid_, signal_number);
}

std::string TerminalProcess::Describe() const {
    std::ostringstream out;
    out << "terminal program:";
    for (const auto& word : options_.command) out << " '" << word << "'";
    out << "\nexit: " << (exit_code_ ? std::to_string(*exit_code_) : std::string("running or not reaped"))
        << "\nits screen:\n" << Screen().Dump() << "its bytes (last part):\n" << Printable(Bytes()) << "\n";
    return out.str();
}

// ---------------------------------------------------------------------------
ConsoleTerminal::ConsoleTerminal() : ScreenedStream(25, 80, ByteStream::Terminal) {
    // openpty writes the slave's path here without being told the size, so the buffer must have
    // ample room.
    char name[128] = {};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    // The slave is kept open, not just its name. While this copy exists, the master does not
    // report a hang-up when a program opens the device by name and closes it again.
    if (openpty(&master, &slave_, name, nullptr, &size) != 0) {
        ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
        return;
    }
    // Keeps the spare slave out of children, which should get the terminal by its name.
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    name_ = name;
    Attach(master);
}

ConsoleTerminal::~ConsoleTerminal() {
    // Closes the slave here; the master is closed by the base class afterwards.
    if (slave_ >= 0) close(slave_);
}

// ---------------------------------------------------------------------------
LoopbackListener::LoopbackListener() {
    const test_support::LoopbackSocket listening = test_support::ListenOnLoopback();
    if (listening.fd < 0) {
        ADD_FAILURE() << "no loopback listener: " << std::strerror(errno);
        return;
    }
    // From here on the object owns the listening socket; the members are left alone if there is
    // none.
    fd_ = listening.fd;
    port_ = listening.port;
}

LoopbackListener::~LoopbackListener() {
    if (fd_ >= 0) close(fd_);
}

// The waiting is left to the caller, who can pass a WaitUntil that keeps a program's output moving
// until it connects. wait_until must stop at the first true, as another call could accept a second
// connection over the first. Returns -1 if none came; otherwise the descriptor is the caller's to
// close or attach.
int LoopbackListener::Accept(const std::function<bool(const std::function<bool()>&)>& wait_until) {
    int connection = -1;
    wait_until([&] {
        pollfd entry{fd_, POLLIN, 0};
        // A poll with no timeout first makes sure a connection is pending, so that accept4 does
        // not hold up the loop.
        if (poll(&entry, 1, 0) > 0) connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0;
    });
    return connection;
}

// ---------------------------------------------------------------------------
TtyCaller::TtyCaller(const std::filesystem::path& device, int rows, int columns)
    : ScreenedStream(rows, columns, ByteStream::AnsiBbs) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier on a serial line.
    const int descriptor = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        ADD_FAILURE() << "cannot open " << device << ": " << std::strerror(errno);
        return;
    }
    termios settings{};
    if (tcgetattr(descriptor, &settings) == 0) {
        // Raw mode turns off echo, line editing and newline translation. Otherwise the door's
        // output would be echoed back to it as input, and control bytes would be changed on the
        // way.
        cfmakeraw(&settings);
        tcsetattr(descriptor, TCSANOW, &settings);
    }
    Attach(descriptor);
}

}  // namespace e2e
