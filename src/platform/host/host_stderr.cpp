// The sysop's lines on the host's standard error, and the test that keeps
// them off a caller's line: standard error is compared with every caller's
// descriptor and device as a file (device and inode) and as a terminal (the
// same device number, or both the controlling terminal, /dev/tty included).
#include "platform/host/host_stderr.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/cp437.h"

namespace host_stderr {
namespace {

struct CallerLines {
    std::vector<int> descriptors;
    std::vector<std::string> devices;
    bool on_standard_streams = false;
    // What the comparison gave, kept until the caller's lines change: the
    // door never moves its own standard error, so every line of the
    // console's start-up costs its write alone.
    std::optional<bool> reaches_sysop;
};

std::string& ProgramPath() {
    static std::string path;
    return path;
}

CallerLines& Lines() {
    static CallerLines lines;
    return lines;
}

// More than this waiting goes out before the next line is added, so a door
// that writes on and on without a wait holds no more than a screenful.
constexpr std::size_t kHeldLinesLimitBytes = 4096;

struct HeldLines {
    bool holding = false;
    std::string text;  // whole lines, each with its line end
};

HeldLines& Held() {
    static HeldLines held;
    return held;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameDevice(const struct stat& a, const struct stat& b) {
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// tcgetsid answers only for the controlling terminal of this process.
bool IsControllingTerminal(int fd) { return isatty(fd) != 0 && tcgetsid(fd) != -1; }

bool StderrIsDescriptor(const struct stat& error_status, int fd) {
    if (fd == STDERR_FILENO) return true;
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    if (SameFile(error_status, status) || SameDevice(error_status, status)) return true;
    return IsControllingTerminal(STDERR_FILENO) && IsControllingTerminal(fd);
}

bool StderrIsDevice(const struct stat& error_status, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    return SameFile(error_status, status) || SameDevice(error_status, status);
}

void WriteAll(std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void WriteLine(std::string line) {
    WriteHeldLines();
    line += '\n';
    WriteAll(line);
}

std::string ProgramName() {
    const std::string& path = ProgramPath();
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("gifspect") : name;
}

bool CompareWithCallerLines() {
    struct stat error_status {};
    if (fstat(STDERR_FILENO, &error_status) != 0) return false;
    for (const int fd : Lines().descriptors) {
        if (StderrIsDescriptor(error_status, fd)) return false;
    }
    for (const std::string& path : Lines().devices) {
        if (StderrIsDevice(error_status, path)) return false;
    }
    return true;
}

}  // namespace

void SetProgramPath(std::string_view path) { ProgramPath() = path; }

void AddCallerDescriptor(int fd) {
    Lines().descriptors.push_back(fd);
    Lines().reaches_sysop.reset();
}
void AddCallerDevice(std::string_view path) {
    Lines().devices.emplace_back(path);
    Lines().reaches_sysop.reset();
}
void CallerOnStandardStreams() { Lines().on_standard_streams = true; }
void ForgetCallerLines() { Lines() = CallerLines{}; }

bool ReachesSysop() {
    CallerLines& lines = Lines();
    if (!lines.reaches_sysop) lines.reaches_sysop = CompareWithCallerLines();
    return *lines.reaches_sysop;
}

void Notice(std::string_view text) {
    if (ReachesSysop()) WriteLine(ProgramName() + ": " + std::string(text));
}

void Remark(std::string_view text) {
    if (!Lines().on_standard_streams) Notice(text);
}

// Runs of plain ASCII go over whole; only a control byte (left out) or a
// CP437 glyph above 127 (spelt in UTF-8) breaks one.
std::string ReadableText(std::string_view line) {
    std::string text;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(line[i]);
        if (byte >= 0x20 && byte < 0x7F) continue;
        text.append(line.substr(run_start, i - run_start));
        if (byte >= 0x80) text += cp437::ToUtf8(byte);
        run_start = i + 1;
    }
    text.append(line.substr(run_start));
    return text;
}

void ConsoleLine(std::string_view line) {
    const std::string text = ReadableText(line);
    if (text.empty() || Lines().on_standard_streams || !ReachesSysop()) return;
    HeldLines& held = Held();
    if (!held.holding) {
        WriteLine(text);
        return;
    }
    if (held.text.size() + text.size() + 1 > kHeldLinesLimitBytes) WriteHeldLines();
    held.text += text;
    held.text += '\n';
}

void HoldConsoleLines(bool hold) {
    if (!hold) WriteHeldLines();
    Held().holding = hold;
}

void WriteHeldLines() {
    HeldLines& held = Held();
    if (held.text.empty()) return;
    WriteAll(held.text);
    held.text.clear();
}

}  // namespace host_stderr

// std::terminate's last words (an exception nothing caught: a fault of the
// program's), as the C++ runtime's own handler gives them but as a notice,
// so a caller's line never carries them, and with the exception's type as
// the compiler names it: the runtime's handler spells the type out with a
// demangler of some 40 KiB that every door would map and none would run.
// The abort that follows is a crash: the terminal is given back.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        host_stderr::Notice("terminate called without an active exception");
        std::abort();
    }
    std::string text = std::string("terminate called after throwing an instance of '") + type->name() + "'";
    try {
        throw;
    } catch (const std::exception& exception) {
        text += std::string(": ") + exception.what();
    } catch (...) {
    }
    host_stderr::Notice(text);
    std::abort();
}
}  // namespace __gnu_cxx
