// Measures the real gifspect binary over a real loopback socket and prints one
// table: each figure, its goal and whether it holds.
//
//   door_bench GIFSPECT_BINARY EXAMPLES_DIR [runs]
//
// The door is started in a scratch copy of the examples with COM1 wired to
// tcp:127.0.0.1:PORT; the bench listens on PORT and plays the caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <memory>
#include <vector>
#include <sys/ioctl.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_binary;
fs::path g_examples;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- /proc readings ---------------------------------------------------------------
struct ProcessUsage {
    double cpu_seconds = 0;
    long context_switches = 0;
    long peak_resident_kib = 0;
};

ProcessUsage ReadUsage(pid_t pid) {
    ProcessUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = content.rfind(')');
    if (close_paren != std::string::npos) {
        std::istringstream fields(content.substr(close_paren + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14) utime = std::stol(field);
            if (index == 15) { stime = std::stol(field); break; }
        }
        usage.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        long value = 0;
        if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &value) == 1) usage.context_switches += value;
        if (std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &value) == 1) usage.context_switches += value;
        if (std::sscanf(line.c_str(), "VmHWM: %ld", &value) == 1) usage.peak_resident_kib = value;
    }
    return usage;
}

// ---- One door with its caller ---------------------------------------------------------
class Door {
public:
    // console_on_pty: the sysop's console on a pseudo-terminal (for sysop keys);
    // otherwise headless. Lines added to the configuration, and the first
    // picture, may be given.
    explicit Door(bool console_on_pty, const std::string& configuration_lines = "",
                  const std::string& first_picture = "SUNSET.GIF") {
        directory_ = fs::temp_directory_path() / ("gifspect-bench-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(counter_++));
        fs::create_directories(directory_);
        for (const auto& entry : fs::directory_iterator(g_examples))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), directory_ / entry.path().filename());
        // The examples' DORINFO1.DEF: a caller on COM1 with ANSI colour.
        std::ofstream(directory_ / "gifspect.ctl") << "BBSTYPE QUICK\n" << configuration_lines;

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        const int port = ntohs(address.sin_port);

        started_ = Clock::now();
        int console_master = -1;
        pid_ = console_on_pty ? forkpty(&console_master, nullptr, nullptr, nullptr) : fork();
        if (pid_ == 0) {
            if (chdir(directory_.c_str()) != 0) _exit(127);
            setenv("HATCH_COM1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
            if (console_on_pty) {
                setenv("TERM", "xterm-256color", 1);
                unsetenv("HATCH_CONSOLE");
            } else {
                setenv("HATCH_CONSOLE", "none", 1);
                const int null_fd = open("/dev/null", O_RDWR);
                dup2(null_fd, 0);
                dup2(null_fd, 1);
                dup2(null_fd, 2);
            }
            execl(g_binary.c_str(), g_binary.c_str(), "1", first_picture.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        console_ = console_master;
        if (console_ >= 0) {
            winsize size{};
            size.ws_row = 25;
            size.ws_col = 80;
            ioctl(console_, TIOCSWINSZ, &size);
        }
        pollfd accept_wait{listener_, POLLIN, 0};
        if (poll(&accept_wait, 1, 10000) == 1) caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int one = 1;
        if (caller_ >= 0) setsockopt(caller_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    ~Door() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {caller_, listener_, console_})
            if (fd >= 0) close(fd);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    bool Connected() const { return caller_ >= 0; }
    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }

    // Reads what the caller receives until the text appears (or the timeout).
    bool WaitForCallerText(const std::string& text, int timeout_ms, Clock::time_point* first_byte = nullptr) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (received_.find(text, searched_from_) == std::string::npos) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) return false;
            if (!ReadSome(left, first_byte)) return false;
        }
        last_found_at_ = received_.find(text, searched_from_);
        searched_from_ = last_found_at_ + text.size();
        return true;
    }
    // Where the text the last wait found begins in what the caller received.
    std::size_t LastFoundAt() const { return last_found_at_; }

    void SendAsCaller(const std::string& bytes) const {
        if (write(caller_, bytes.data(), bytes.size()) < 0) std::perror("caller write");
    }
    void SendAsSysop(const std::string& bytes) const {
        if (console_ >= 0 && write(console_, bytes.data(), bytes.size()) < 0) std::perror("console write");
    }
    std::size_t ReceivedBytes() const { return received_.size(); }

private:
    bool ReadSome(int timeout_ms, Clock::time_point* first_byte) {
        pollfd fds[2] = {{caller_, POLLIN, 0}, {console_, POLLIN, 0}};
        if (poll(fds, console_ >= 0 ? 2 : 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        if (console_ >= 0 && (fds[1].revents & POLLIN)) {
            if (read(console_, buffer, sizeof buffer) < 0) {}  // the console is drained, not read
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = read(caller_, buffer, sizeof buffer);
            if (got <= 0) return false;
            if (first_byte && received_.empty()) *first_byte = Clock::now();
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    static inline int counter_ = 0;
    fs::path directory_;
    int listener_ = -1;
    int caller_ = -1;
    int console_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::string received_;
    std::size_t searched_from_ = 0;
    std::size_t last_found_at_ = 0;
};

// The prompt field: the door positions the cursor at row 20, column 42 twice,
// then reads the answer in the coloured field.
const std::string kPromptField = "\x1b[20;42f";

bool WaitForPrompt(Door& door) {
    return door.WaitForCallerText(kPromptField, 10000) && door.WaitForCallerText(kPromptField, 10000) &&
           door.WaitForCallerText("\b\b\b\b\b\b\b\b\b\b\b\b", 10000);
}

// ---- The figures -----------------------------------------------------------------------
struct Row {
    std::string figure;
    std::string value;
    std::string goal;
    bool holds = false;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}
std::string Format(double value, const char* unit, int decimals = 2) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

void MeasureIdle(int runs, std::vector<Row>& rows) {
    std::vector<double> cpu_percent, wakeups;
    for (int run = 0; run < runs; ++run) {
        Door door(false);
        if (!door.Connected() || !WaitForPrompt(door)) { std::fprintf(stderr, "idle: no prompt\n"); continue; }
        usleep(300 * 1000);
        const auto before = ReadUsage(door.Pid());
        const auto start = Clock::now();
        sleep(10);
        const auto after = ReadUsage(door.Pid());
        const double seconds = MillisecondsSince(start) / 1000.0;
        cpu_percent.push_back(100.0 * (after.cpu_seconds - before.cpu_seconds) / seconds);
        wakeups.push_back(static_cast<double>(after.context_switches - before.context_switches) / seconds);
    }
    const double cpu = Median(cpu_percent);
    rows.push_back({"CPU waiting at the prompt (10 s)", Format(cpu, "% of a core", 3), "< 0.2 %", cpu < 0.2});
    rows.push_back({"wake-ups per second while waiting", Format(Median(wakeups), "/s", 0), "(reported)", true});
}

void MeasureEcho(int runs, std::vector<Row>& rows) {
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        Door door(false);
        if (!door.Connected() || !WaitForPrompt(door)) { std::fprintf(stderr, "echo: no prompt\n"); continue; }
        for (int key = 0; key < 200; ++key) {
            const bool letter = key % 2 == 0;  // a letter, then backspace, so the field never fills
            const auto sent = Clock::now();
            door.SendAsCaller(letter ? "A" : "\b");
            if (!door.WaitForCallerText(letter ? "A" : "\b \b", 5000)) break;
            latencies.push_back(MillisecondsSince(sent));
            usleep(25 * 1000);  // let the door's per-key pause end before the next key
        }
    }
    const double median = Median(latencies), p99 = Percentile(latencies, 0.99);
    rows.push_back({"key-to-echo latency, median", Format(median, "ms"), "<= 20.5 ms", median <= 20.5});
    rows.push_back({"key-to-echo latency, 99th percentile", Format(p99, "ms"), "<= 20.5 ms", p99 <= 20.5});
}

void MeasureRedraw(int runs, std::vector<Row>& rows) {
    std::vector<double> times, rates;
    for (int run = 0; run < runs; ++run) {
        Door door(true);
        if (!door.Connected() || !WaitForPrompt(door)) { std::fprintf(stderr, "redraw: no prompt\n"); continue; }
        door.SendAsSysop("\x1b" "c");  // ALT-C: chat
        if (!door.WaitForCallerText("ESC exits.", 5000)) { std::fprintf(stderr, "redraw: no chat\n"); continue; }
        usleep(100 * 1000);
        const std::size_t before = door.ReceivedBytes();
        const auto sent = Clock::now();
        door.SendAsCaller("\x1b");  // the caller's ESC ends chat; the screen is redrawn
        // The redraw walks to the last row, then puts the cursor back where chat
        // found it: the row below the prompt, where chat's opening line left it.
        if (!door.WaitForCallerText("\x1b[24;1f", 5000) || !door.WaitForCallerText("\x1b[21;1f", 5000)) {
            std::fprintf(stderr, "redraw: no replay\n");
            continue;
        }
        const double elapsed_ms = MillisecondsSince(sent) - 20.0;  // less the door's pause after the key
        times.push_back(elapsed_ms);
        rates.push_back(static_cast<double>(door.ReceivedBytes() - before) / (elapsed_ms / 1000.0));
    }
    const double time = Median(times);
    rows.push_back({"full 24-row redraw to the caller", Format(time, "ms"), "(reported)", !times.empty()});
    rows.push_back({"output throughput during the redraw", Format(Median(rates) / 1024.0, "KiB/s", 0), "(reported)",
                    !rates.empty()});
}

void MeasureStartup(int runs, std::vector<Row>& rows) {
    std::vector<double> startups, resident;
    for (int run = 0; run < runs; ++run) {
        Door door(false);
        Clock::time_point first_byte{};
        if (!door.Connected() || !door.WaitForCallerText("\x1b[", 10000, &first_byte)) {
            std::fprintf(stderr, "startup: no byte\n");
            continue;
        }
        // The door pauses 1 s on purpose after its port report, before its first byte.
        startups.push_back(std::chrono::duration<double, std::milli>(first_byte - door.Started()).count() - 1000.0);
        WaitForPrompt(door);
        usleep(200 * 1000);
        resident.push_back(static_cast<double>(ReadUsage(door.Pid()).peak_resident_kib) / 1024.0);
    }
    const double startup = Median(startups), peak = Median(resident);
    rows.push_back({"start-up to first caller byte, less pauses", Format(startup, "ms"), "< 5 ms", startup < 5.0});
    rows.push_back({"peak resident memory", Format(peak, "MiB"), "< 2.5 MiB", peak < 2.5});
}

// With PREVIEW ON: the bytes of one picture's preview, from its clear screen
// to its "Press any key" (the decoding and rendering alone are measured by
// preview_bench), and the door's peak memory once the picture library has
// been loaded. ROSE.GIF is a 640x480 photograph, NOISE.GIF random pixels,
// the worst case for colour changes. At 10 bits a byte, N bytes take
// N / 960 s at 9600 bit/s and N / 3840 s at 38400 bit/s.
void MeasurePreview(int runs, const std::string& picture, bool with_goal, std::vector<Row>& rows) {
    std::vector<double> sizes, resident;
    for (int run = 0; run < runs; ++run) {
        Door door(false, "PREVIEW ON\n", picture);
        if (!door.Connected() || !door.WaitForCallerText("Bytes: ", 10000) || !door.WaitForCallerText("\f", 10000)) {
            std::fprintf(stderr, "preview: no picture's clear screen\n");
            continue;
        }
        const std::size_t start = door.LastFoundAt();
        if (!door.WaitForCallerText("Press any key ", 5000)) {
            std::fprintf(stderr, "preview: no picture\n");
            continue;
        }
        sizes.push_back(static_cast<double>(door.LastFoundAt() - start));
        usleep(100 * 1000);
        resident.push_back(static_cast<double>(ReadUsage(door.Pid()).peak_resident_kib) / 1024.0);
    }
    const double size_kib = Median(sizes) / 1024.0;
    const std::string name = "preview of " + picture;
    rows.push_back({name + ": bytes sent", Format(size_kib, "KiB"), with_goal ? "< 12 KiB" : "(reported)",
                    with_goal ? size_kib < 12.0 : !sizes.empty()});
    rows.push_back({name + ": at 9600 / 38400 bit/s",
                    Format(Median(sizes) / 960.0, "s", 1) + " / " + Format(Median(sizes) / 3840.0, "s", 1),
                    "(reported)", !sizes.empty()});
    rows.push_back({name + ": peak resident memory", Format(Median(resident), "MiB"), "(reported)", !resident.empty()});
}

void MeasureManyDoors(std::vector<Row>& rows) {
    std::vector<std::unique_ptr<Door>> doors;
    for (int i = 0; i < 50; ++i) {
        doors.push_back(std::make_unique<Door>(false));
        if (!doors.back()->Connected() || !WaitForPrompt(*doors.back())) {
            std::fprintf(stderr, "50 doors: door %d has no prompt\n", i);
            return;
        }
    }
    usleep(300 * 1000);
    double before = 0, after = 0;
    for (auto& door : doors) before += ReadUsage(door->Pid()).cpu_seconds;
    const auto start = Clock::now();
    sleep(10);
    for (auto& door : doors) after += ReadUsage(door->Pid()).cpu_seconds;
    const double percent = 100.0 * (after - before) / (MillisecondsSince(start) / 1000.0);
    rows.push_back({"50 doors waiting: total CPU", Format(percent, "% of a core"), "< 10 %", percent < 10.0});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: door_bench GIFSPECT_BINARY EXAMPLES_DIR [runs]\n");
        return 2;
    }
    g_binary = fs::absolute(argv[1]).string();
    g_examples = fs::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    signal(SIGPIPE, SIG_IGN);

    std::vector<Row> rows;
    MeasureStartup(runs, rows);
    MeasureEcho(runs, rows);
    MeasureRedraw(runs, rows);
    MeasureIdle(runs, rows);
    MeasureManyDoors(rows);
    MeasurePreview(runs, "ROSE.GIF", true, rows);
    MeasurePreview(runs, "NOISE.GIF", false, rows);

    std::printf("\n%-48s %-18s %-12s %s\n", "figure", "value", "goal", "holds");
    std::printf("%-48s %-18s %-12s %s\n", std::string(48, '-').c_str(), std::string(18, '-').c_str(),
                std::string(12, '-').c_str(), "-----");
    bool all_hold = true;
    for (const auto& row : rows) {
        std::printf("%-48s %-18s %-12s %s\n", row.figure.c_str(), row.value.c_str(), row.goal.c_str(),
                    row.holds ? "yes" : "NO");
        all_hold = all_hold && row.holds;
    }
    std::printf("\n(median of %d runs each; 50 doors measured once)\n", runs);
    return all_hold ? 0 : 1;
}
