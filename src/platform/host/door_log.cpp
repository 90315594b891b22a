// The door log on the host: an append-only descriptor to a regular file, one
// write() per line, errors ignored. The stamp comes from the door's clock,
// read without a safe point, so writing a line never runs the machine (no
// interrupt, no signal served, no Halt from inside the log).
#include "platform/host/door_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/host/host_clock.h"
#include "platform/host/settings.h"

namespace door_log {
namespace {

// The log's descriptor is moved up to here, out of the low numbers a BBS
// hands its doors (HATCH_COMn=fd:N): a wrong N must not find the log.
constexpr int kLowestDescriptor = 64;
constexpr mode_t kNewFileMode = 0640;  // callers' names are in it
constexpr int kWriteAttempts = 3;      // a signal may cut a write short before it starts
constexpr std::string_view kCutMark = "...";
constexpr std::string_view kConsolePrefix = "console: ";

struct LogState {
    int descriptor = -1;
    int node = 0;
    long process = 0;
    std::string end_reason;
};

LogState& Log() {
    static LogState state;
    return state;
}

bool IsPlainByte(unsigned char byte) { return byte >= 32 && byte < 127; }

void AppendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

enum class QuoteMark { Kept, Escaped };

void AppendEscaped(std::string& out, std::string_view data, QuoteMark quote) {
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '"' && quote == QuoteMark::Escaped) AppendHex(out, byte);
        else if (IsPlainByte(byte)) out += c;
        else AppendHex(out, byte);
    }
}

// The event's own words are plain text already; whatever slipped through
// unescaped is made harmless here. Backslashes stay: they begin the escapes
// the event's data already carries.
void AppendSafe(std::string& out, std::string_view event) {
    for (const char c : event) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsPlainByte(byte)) out += c;
        else AppendHex(out, byte);
    }
}

// Length of the piece of the line starting at index: an escape is one piece,
// so a cut never leaves half of one.
std::size_t PieceLength(const std::string& line, std::size_t index) {
    if (line[index] != '\\' || index + 1 >= line.size()) return 1;
    return line[index + 1] == 'x' ? 4 : 2;
}

void CutToLength(std::string& line) {
    if (line.size() <= kLineBytes) return;
    const std::size_t room = kLineBytes - kCutMark.size();
    std::size_t kept = 0;
    while (kept < line.size() && kept + PieceLength(line, kept) <= room) kept += PieceLength(line, kept);
    line.resize(kept);
    line += kCutMark;
}

// "2026-12-22T21:05:09 node 2 [4711] ": ISO 8601 local time of the door's
// clock, the node ("-" while unknown) and the process, so lines of several
// doors sharing one log can be told apart even before the node is known.
std::string Stamp() {
    const host_clock::DateTime now = host_clock::PcDateTime();
    const LogState& log = Log();
    char node[12] = "-";
    if (log.node > 0) std::snprintf(node, sizeof node, "%d", log.node);
    char stamp[80] = {};
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02u node %s [%ld] ",
                  static_cast<unsigned>(now.year), static_cast<unsigned>(now.month),
                  static_cast<unsigned>(now.day), static_cast<unsigned>(now.time.hour),
                  static_cast<unsigned>(now.time.minute), static_cast<unsigned>(now.time.second), node,
                  log.process);
    return stamp;
}

// What a short write let through of a line is taken back, as long as the
// piece is still the file's end (another node's line after it would be cut
// too); otherwise the piece gets its line end, so the next line starts on a
// line of its own.
void TakeBackPiece(int descriptor, std::size_t piece_bytes) {
    const off_t end_of_piece = lseek(descriptor, 0, SEEK_CUR);
    struct stat status {};
    if (end_of_piece >= static_cast<off_t>(piece_bytes) && fstat(descriptor, &status) == 0 &&
        status.st_size == end_of_piece && ftruncate(descriptor, end_of_piece - static_cast<off_t>(piece_bytes)) == 0) {
        return;
    }
    const ssize_t ignored = write(descriptor, "\n", 1);
    (void)ignored;
}

// O_APPEND puts each write at the end of the file as it is then, so a whole
// line never interleaves with another node's. A write a signal interrupts
// before it starts is tried again; a short one (the disk is full) is taken
// back, and a failed one is left as it is.
void WriteWhole(const std::string& line) {
    const int descriptor = Log().descriptor;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        const ssize_t written = write(descriptor, line.data(), line.size());
        if (written < 0 && errno == EINTR) continue;
        if (written > 0 && static_cast<std::size_t>(written) < line.size()) {
            TakeBackPiece(descriptor, static_cast<std::size_t>(written));
        }
        return;
    }
}

bool IsRegularFile(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

int MovedOutOfTheWay(int descriptor) {
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, kLowestDescriptor);
    if (moved < 0) return descriptor;
    close(descriptor);
    return moved;
}

}  // namespace

void Open() {
    const char* path = settings::Value("HATCH_LOG");
    if (path == nullptr || *path == '\0') return;
    OpenPath(path);
}

// The path is the sysop's: a symbolic link in it is followed, as the sysop
// chose it. Anything but a regular file is refused before it is opened (a
// device may act on an open) and again after (the path may have changed in
// between); O_NONBLOCK keeps a FIFO from holding the door at the open.
bool OpenPath(const char* path) {
    Close();
    struct stat status {};
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return false;
    const int descriptor =
        open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kNewFileMode);
    if (descriptor < 0) return false;
    if (!IsRegularFile(descriptor)) {
        close(descriptor);
        return false;
    }
    LogState& log = Log();
    log.descriptor = MovedOutOfTheWay(descriptor);
    log.process = static_cast<long>(getpid());
    return true;
}

void Close() {
    LogState& log = Log();
    if (log.descriptor >= 0) close(log.descriptor);
    log = LogState{};
}

bool IsOpen() { return Log().descriptor >= 0; }

void SetNode(int node) { Log().node = node; }

void Write(std::string_view event) {
    if (!IsOpen()) return;
    std::string line = Stamp();
    AppendSafe(line, event);
    CutToLength(line);
    line += '\n';
    WriteWhole(line);
}

std::string Escaped(std::string_view data) {
    std::string out;
    AppendEscaped(out, data, QuoteMark::Kept);
    return out;
}

std::string Quoted(std::string_view data) {
    std::string out = "\"";
    AppendEscaped(out, data, QuoteMark::Escaped);
    out += '"';
    return out;
}

void SetEndReason(std::string_view reason) { Log().end_reason = reason; }

void WriteEnd(int exit_code) {
    if (!IsOpen()) return;
    std::string event = "end, exit code " + std::to_string(exit_code);
    if (!Log().end_reason.empty()) event += ", " + Log().end_reason;
    Write(event);
}

void WriteConsoleLine(std::string_view text, LineEnd end) {
    if (!IsOpen()) return;
    std::string event(kConsolePrefix);
    AppendEscaped(event, text, QuoteMark::Kept);
    if (end == LineEnd::Cut) event += kCutMark;
    Write(event);
}

}  // namespace door_log
