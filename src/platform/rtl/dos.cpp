// DOS services over the Linux file system. Names are case-blind and may use
// "\" and a drive letter, as the door's users write them; only regular files
// open, and an open never waits (a FIFO or device named by mistake must not
// hang the door). The read-only attribute is the owner write bit, honoured
// even for root, as DOS honours it for everyone. Child programs run with the
// console terminal handed over and the host's own signal handling.
#include "platform/rtl/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/host/settings.h"
#include "platform/pc/renderer.h"

namespace dos {
namespace {

// ---- Names -------------------------------------------------------------------------

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrive(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The host spelling of a DOS name: "/" separators, no drive (the host has
// one tree).
std::string HostForm(std::string_view name) {
    if (HasDrive(name)) name.remove_prefix(2);
    std::string host(name);
    for (char& c : host) {
        if (c == '\\') c = '/';
    }
    return host;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string JoinPath(const std::string& directory, std::string_view component) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(component);
    return path;
}

// The entry of the directory whose name equals component but for case; of
// several, the first in byte order, so the choice does not depend on the
// order the file system lists them in.
std::optional<std::string> MatchInDirectory(const std::string& directory, const std::string& component) {
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> match;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, component.c_str()) != 0) continue;
        if (!match || *match > entry->d_name) match = entry->d_name;
    }
    closedir(listing);
    return match;
}

// The directory part of a host path ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int OpenError(int error_number, const std::string& path) {
    switch (error_number) {
    case ENOENT: {
        const std::string directory = DirectoryOf(path);
        return directory.empty() || IsDirectory(directory) ? FileNotFound : PathNotFound;
    }
    case ENOTDIR:
        return PathNotFound;
    default:
        return AccessDenied;
    }
}

HostFailure& LastFailure() {
    static HostFailure failure;
    return failure;
}

// Keeps the host's side of a failed open and gives the DOS error.
int NoteFailure(int dos_error, const std::string& path, std::string reason) {
    LastFailure() = HostFailure{FExpand(path), std::move(reason)};
    return dos_error;
}

int OpenFlags(OpenMode mode) {
    const int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (mode) {
    case OpenMode::WriteOnly:
        return always | O_WRONLY;
    case OpenMode::ReadWrite:
        return always | O_RDWR;
    case OpenMode::ReadOnly:
        break;
    }
    return always | O_RDONLY;
}

// ---- Environment and child programs ------------------------------------------------

struct ChildSettings {
    int terminal_fd = -1;  // the console's, for the child's standard streams
    std::vector<ChildProgramHook> before_hooks;
    std::vector<ChildProgramHook> after_hooks;
};

ChildSettings& Child() {
    static ChildSettings settings;
    return settings;
}

std::vector<std::string> SplitOnBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
        const std::size_t start = position;
        while (position < text.size() && text[position] != ' ' && text[position] != '\t') ++position;
        if (position > start) words.emplace_back(text.substr(start, position - start));
    }
    return words;
}

void GiveChildTheHostsSignals();

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const std::vector<char*>& arguments, int report_fd, const struct sigaction& interrupt,
                             const struct sigaction& quit) {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
    GiveChildTheHostsSignals();
    // The host's usual timer slack for the child, not the door's tight one.
    prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
    const int terminal = Child().terminal_fd;
    if (terminal >= 0) {
        for (int fd = 0; fd <= 2; ++fd) {
            if (terminal != fd) dup2(terminal, fd);
        }
    }
    const char* program = arguments[0];
    bool has_directory = false;
    for (const char* c = program; *c != '\0'; ++c) has_directory = has_directory || *c == '/';
    if (has_directory) execv(program, arguments.data());
    else execvp(program, arguments.data());
    const int error_number = errno;
    ssize_t ignored = write(report_fd, &error_number, sizeof error_number);
    (void)ignored;
    _exit(127);
}

int StatusOf(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// The exec failure report: the child writes errno down a close-on-exec pipe,
// so a successful exec closes it unwritten.
bool ExecFailed(int report_fd) {
    int error_number = 0;
    ssize_t got = 0;
    do {
        got = read(report_fd, &error_number, sizeof error_number);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error_number);
}

int WaitForChild(pid_t child) {
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return StatusOf(wait_status);
}

// ---- Vectors ---------------------------------------------------------------------------

// The signals the machine takes over; a child must get them back as the host
// gave them (an ignored SIGPIPE, for one, would survive the exec).
constexpr std::array<int, 7> kTakenOverSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ};

// While a child runs the door gives back only the signals of the terminal's
// keys: the child shares the door's process group, and the sysop's Ctrl-C or
// Ctrl-Z is meant for it. The door keeps its own handling of the others, so
// a SIGTERM or a hang-up that comes during the sysop's shell is acted on
// when the shell returns instead of killing the door outright.
bool GivenBackDuringChild(int signal_number) {
    return signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTSTP;
}

struct SavedVectors {
    // As the host gave them at start; never changed afterwards.
    std::array<struct sigaction, kTakenOverSignals.size()> host_actions{};
    // The other side of the swap: the host's while the door has its own in
    // place, the door's while it has given them back.
    std::array<struct sigaction, kTakenOverSignals.size()> swapped_actions{};
    // Told by the machine as it took the signal over, so not read again.
    std::array<bool, kTakenOverSignals.size()> noted{};
    bool saved = false;
};

SavedVectors& Vectors() {
    static SavedVectors vectors;
    return vectors;
}

// In the child after fork: only async-signal-safe calls. A disposition found
// at start is SIG_DFL or SIG_IGN, both safe to set here.
void GiveChildTheHostsSignals() {
    const SavedVectors& vectors = Vectors();
    if (!vectors.saved) return;
    for (std::size_t i = 0; i < kTakenOverSignals.size(); ++i) {
        sigaction(kTakenOverSignals[i], &vectors.host_actions[i], nullptr);
    }
}

}  // namespace

// ---- Names -----------------------------------------------------------------------------

std::string ResolveName(std::string_view name) {
    const std::string host = HostForm(name);
    if (host.empty() || Exists(host)) return host;
    std::string resolved = host.front() == '/' ? "/" : "";
    std::size_t position = 0;
    while (position < host.size()) {
        std::size_t end = host.find('/', position);
        if (end == std::string::npos) end = host.size();
        const std::string component = host.substr(position, end - position);
        position = end + 1;
        if (component.empty()) continue;
        const std::string candidate = JoinPath(resolved, component);
        if (component == "." || component == ".." || Exists(candidate)) {
            resolved = candidate;
            continue;
        }
        const std::optional<std::string> match = MatchInDirectory(resolved, component);
        if (!match) return host;
        resolved = JoinPath(resolved, *match);
    }
    if (host.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

// ---- File ------------------------------------------------------------------------------

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HostFailure LastHostFailure() { return LastFailure(); }

// The name as the program spells it is most often the file's own: it is
// opened at once, and only a name the host does not find is looked up
// case-blind, so an open costs no look beforehand.
int File::Open(std::string_view name, OpenMode mode) {
    Close();
    std::string path = HostForm(name);
    if (path.empty()) return NoteFailure(FileNotFound, path, "no file name");
    int fd = open(path.c_str(), OpenFlags(mode));
    int error_number = errno;
    if (fd < 0 && error_number == ENOENT) {
        std::string resolved = ResolveName(name);
        if (resolved != path) {
            path = std::move(resolved);
            fd = open(path.c_str(), OpenFlags(mode));
            error_number = errno;
        }
    }
    if (fd < 0) return NoteFailure(OpenError(error_number, path), path, std::strerror(error_number));
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool read_only_attribute = (status.st_mode & S_IWUSR) == 0;
    if (!regular || (mode != OpenMode::ReadOnly && read_only_attribute)) {
        close(fd);
        return NoteFailure(AccessDenied, path,
                           !regular ? "not a regular file" : "read-only (the owner's write permission is off)");
    }
    fd_ = fd;
    return Ok;
}

long File::Read(void* buffer, std::size_t count) {
    if (fd_ < 0) return -1;
    ssize_t got = 0;
    do {
        got = read(fd_, buffer, count);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

std::int64_t File::Size() const {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

std::int64_t File::ModifiedTime_ns() const {
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0) return -1;
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

void File::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// ---- TextFile --------------------------------------------------------------------------

int TextFile::Open(std::string_view name) {
    Close();
    const int error = file_.Open(name, OpenMode::ReadOnly);
    if (error == Ok) Fill();  // look ahead, so AtEnd is known from the start
    return error;
}

bool TextFile::Fill() {
    if (position_ < length_) return true;
    if (end_) return false;
    const long got = file_.Read(buffer_, sizeof buffer_);
    position_ = 0;
    length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got < 0) failed_ = true;
    if (got <= 0) end_ = true;
    return got > 0;
}

namespace {

// Where the line starting at start ends in the buffer: at its first LF or
// CR, or at stop. Two scans by the library, each at its own speed, rather
// than a test of every byte for both.
const char* LineEndIn(const char* start, const char* stop) {
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
    const char* const end = line_feed != nullptr ? line_feed : stop;
    const auto* carriage_return =
        static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(end - start)));
    return carriage_return != nullptr ? carriage_return : end;
}

}  // namespace

// A CR followed by LF ends the line once, even when the LF only arrives with
// the next buffer.
bool TextFile::ReadLine(std::string& line, std::size_t max_bytes) {
    line.clear();
    if (!IsOpen() || AtEnd()) return false;
    while (Fill()) {
        // The line's bytes in this buffer go over in one piece.
        const char* const start = buffer_ + position_;
        const char* const stop = buffer_ + length_;
        const char* const end = LineEndIn(start, stop);
        const std::size_t room = max_bytes - std::min(max_bytes, line.size());
        line.append(start, std::min(static_cast<std::size_t>(end - start), room));
        position_ = static_cast<std::size_t>(end - buffer_);
        if (end == stop) continue;
        ++position_;
        if (*end == '\r' && Fill() && buffer_[position_] == '\n') ++position_;
        break;
    }
    Fill();
    return true;
}

bool TextFile::AtEnd() const { return position_ >= length_ && end_; }

void TextFile::Close() {
    file_.Close();
    length_ = 0;
    position_ = 0;
    end_ = false;
    failed_ = false;
}

// ---- Directory search and path handling ----------------------------------------------

std::string FSearch(std::string_view name, std::string_view directory_list) {
    if (name.empty()) return {};
    if (IsRegularFile(ResolveName(name))) return std::string(name);
    std::size_t position = 0;
    while (position <= directory_list.size()) {
        std::size_t end = directory_list.find(';', position);
        if (end == std::string_view::npos) end = directory_list.size();
        const std::string_view directory = directory_list.substr(position, end - position);
        position = end + 1;
        if (directory.empty()) continue;
        std::string candidate(directory);
        if (!IsSeparator(candidate.back())) {
            const bool dos_style = directory.find('\\') != std::string_view::npos &&
                                   directory.find('/') == std::string_view::npos;
            candidate += dos_style ? '\\' : '/';
        }
        candidate.append(name);
        if (IsRegularFile(ResolveName(candidate))) return candidate;
    }
    return {};
}

std::string FExpand(std::string_view path) {
    const std::string host = HostForm(path);
    std::string full = host;
    if (host.empty() || host.front() != '/') {
        std::vector<char> directory(4096);
        const char* cwd = getcwd(directory.data(), directory.size());
        full = JoinPath(cwd != nullptr ? cwd : "/", host);
    }
    std::vector<std::string> components;
    std::size_t position = 0;
    while (position < full.size()) {
        std::size_t end = full.find('/', position);
        if (end == std::string::npos) end = full.size();
        const std::string component = full.substr(position, end - position);
        position = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    std::string expanded;
    for (const std::string& component : components) expanded += "/" + component;
    if (expanded.empty() || host.empty() || host.back() == '/') expanded += '/';
    return expanded;
}

PathParts FSplit(std::string_view path) {
    std::size_t name_start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i]) || (i == 1 && HasDrive(path))) name_start = i + 1;
    }
    PathParts parts;
    parts.directory = std::string(path.substr(0, name_start));
    const std::string_view file_name = path.substr(name_start);
    const std::size_t dot = file_name.rfind('.');
    parts.name = std::string(file_name.substr(0, dot));
    if (dot != std::string_view::npos) parts.extension = std::string(file_name.substr(dot));
    return parts;
}

// ---- Environment -------------------------------------------------------------------------

// DOS keeps its variable names in capitals; a host variable spelt otherwise
// is still found. A setting is answered from the values the machine took at
// power-on.
std::string GetEnv(std::string_view name) {
    const std::string wanted(name);
    if (wanted.empty()) return {};
    if (settings::IsVariable(wanted)) {
        const char* value = settings::Value(wanted);
        return value != nullptr ? value : std::string();
    }
    if (const char* value = std::getenv(wanted.c_str())) return value;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == wanted.size() && strncasecmp(*entry, wanted.c_str(), equals) == 0) {
            return std::string(text.substr(equals + 1));
        }
    }
    return {};
}

std::string CommandInterpreter() {
    std::string interpreter = GetEnv("COMSPEC");
    if (interpreter.empty()) interpreter = GetEnv("SHELL");
    if (interpreter.empty()) interpreter = "/bin/sh";
    return interpreter;
}

// ---- Child programs ------------------------------------------------------------------------

// The door waits for the child as DOS would; the terminal's interrupt keys
// are the child's while it runs, so the door ignores them meanwhile.
int Exec(std::string_view program, std::string_view command_line) {
    if (program.empty()) return -1;
    std::vector<std::string> words = SplitOnBlanks(command_line);
    words.insert(words.begin(), std::string(program));
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    for (const ChildProgramHook hook : Child().before_hooks) hook();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved_interrupt {}, saved_quit {};
    sigaction(SIGINT, &ignore, &saved_interrupt);
    sigaction(SIGQUIT, &ignore, &saved_quit);
    // Taken before the fork: the child makes only async-signal-safe calls.
    Child().terminal_fd = renderer::ChildTerminal();
    renderer::Suspend();

    const pid_t child = fork();
    if (child == 0) StartChild(arguments, report[1], saved_interrupt, saved_quit);
    close(report[1]);
    int status = -1;
    if (child > 0) {
        const bool failed = ExecFailed(report[0]);
        status = WaitForChild(child);
        if (failed) status = -1;
    }
    close(report[0]);
    for (auto hook = Child().after_hooks.rbegin(); hook != Child().after_hooks.rend(); ++hook) (*hook)();

    renderer::Resume();
    sigaction(SIGINT, &saved_interrupt, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    return status;
}

void NoteHostVector(int signal_number, const struct sigaction& host) {
    SavedVectors& vectors = Vectors();
    for (std::size_t i = 0; i < kTakenOverSignals.size(); ++i) {
        if (kTakenOverSignals[i] != signal_number) continue;
        vectors.host_actions[i] = host;
        vectors.noted[i] = true;
    }
}

void SaveVectors() {
    SavedVectors& vectors = Vectors();
    for (std::size_t i = 0; i < kTakenOverSignals.size(); ++i) {
        if (!vectors.noted[i]) sigaction(kTakenOverSignals[i], nullptr, &vectors.host_actions[i]);
        vectors.noted[i] = false;
    }
    vectors.swapped_actions = vectors.host_actions;
    vectors.saved = true;
}

void SwapVectors() {
    SavedVectors& vectors = Vectors();
    if (!vectors.saved) return;
    for (std::size_t i = 0; i < kTakenOverSignals.size(); ++i) {
        if (!GivenBackDuringChild(kTakenOverSignals[i])) continue;
        struct sigaction current {};
        sigaction(kTakenOverSignals[i], &vectors.swapped_actions[i], &current);
        vectors.swapped_actions[i] = current;
    }
}

void AddChildProgramHooks(ChildProgramHook before, ChildProgramHook after) {
    if (before != nullptr) Child().before_hooks.push_back(before);
    if (after != nullptr) Child().after_hooks.push_back(after);
}

}  // namespace dos
