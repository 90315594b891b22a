// Measures the real gifspect binary, in the same run and over the same kind
// of loopback socket, beside a door built on another maker's C door kit (the
// peer, kit_door.h) and a minimal native reference door (reference_door.cpp),
// and prints one table: each figure of the three doors, gifspect's as a
// multiple of the kit door's and of the reference's, its goal and whether it
// holds. The goals are ratios to the kit door; the reference is the floor.
//
//   door_bench GIFSPECT REFERENCE_DOOR EXAMPLES_DIR [rounds] [groups] [KIT_DOOR]
//
// groups: a comma list of start, idle, latency, crowd, preview ("all" or
// empty: every group). Without KIT_DOOR (or when it is not there) the kit
// door's column says "no peer" and the rest is measured.
//
// Each round measures the doors in turn (gifspect, kit door, reference), so
// the machine's changing load falls on all three alike; each figure shows the
// median over the rounds and their range. CPU comes from /proc/PID/schedstat
// (nanoseconds), wake-ups from the context switches in /proc/PID/status,
// memory from VmRSS and smaps_rollup, write calls from /proc/PID/io.
// Latencies are medians (and 99th percentiles) over many keys; a door's own
// 20 ms pause after each key, and gifspect's 1 s pause before its first
// byte, are taken off where a figure says "less".
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_process.h"
#include "kit_door.h"
#include "proc_readings.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeout_ms = 20000;
constexpr double kKeyPause_ms = 20.0;
constexpr double kStartPause_ms = 1000.0;
constexpr int kIdleSettle_ms = 1500;
constexpr int kIdleMeasure_ms = 10000;
// A headless gifspect wakes once a minute at its prompt: its window holds
// at least one of those wake-ups, or it would read as none at all.
constexpr int kHeadlessIdleMeasure_ms = 65000;
constexpr int kEchoKeys = 200;
constexpr int kEscapeKeys = 50;
constexpr int kBetweenKeys_ms = 30;
constexpr int kRedrawCycles = 20;
constexpr int kBulkScreens = 50;

// The prompt: the door puts the cursor at row 20, column 42 twice, then draws
// the empty answer field and backs over it.
const std::string kPromptField = "\x1b[20;42f";
// Twelve backspaces in one run, matched as a block: the cursor going back over an empty field
// twelve columns wide.
const std::string kFieldBackspaces(12, '\b');
// The literal is split because "c" is a hexadecimal digit: written as one string, it would be read
// as part of the \x1b escape.
const std::string kAltC = "\x1b" "c";
const std::string kEscape = "\x1b";
const std::string kChatBanner = "ESC exits.";

// The doors in the order each round measures them.
enum Door { kGifspect, kKit, kReference, kDoorCount };
constexpr std::array<Door, kDoorCount> kDoors = {kGifspect, kKit, kReference};

struct Subjects {
    Program gifspect;
    std::optional<Program> kit;
    std::string reference_binary;
    fs::path examples;
    fs::path recordings;
    int rounds = 3;
};

// The examples every door starts from, a copy each.
fs::path& ExamplesDirectory() {
    // Empty until main assigns it, which has to happen before the first Measure function starts a
    // door. RecordScreens does not depend on it, as it takes the directory from its Subjects.
    static fs::path directory;
    return directory;
}

// The reference gets paths to the recorded files, not their contents. The second path is passed
// just for the redraw measurements; the start, idle, echo, lone ESC and crowd figures run without
// it.
Program ReferenceProgram(const Subjects& subjects, bool with_redraw) {
    Program program{subjects.reference_binary, {(subjects.recordings / "opening").string()}};
    if (with_redraw) program.arguments.push_back((subjects.recordings / "redraw").string());
    return program;
}

Program ProgramOf(const Subjects& subjects, Door door, bool with_redraw = false) {
    switch (door) {
    case kGifspect: return subjects.gifspect;
    case kKit: return *subjects.kit;
    default: return ReferenceProgram(subjects, with_redraw);
    }
}

// The pause a door makes after each key before it answers; the kit has none.
double KeyPause(Door door) { return door == kKit ? 0.0 : kKeyPause_ms; }

bool WaitForPrompt(DoorProcess& door, Door which) {
    if (which == kKit) return WaitForKitPrompt(door, kTimeout_ms);
    return door.Connected() && door.WaitForCallerText(kPromptField, kTimeout_ms) &&
           door.WaitForCallerText(kPromptField, kTimeout_ms) && door.WaitForCallerText(kFieldBackspaces, kTimeout_ms);
}

// ---- Statistics --------------------------------------------------------------------------

double Median(std::vector<double> values) {
    // An empty list gives 0, which looks like a real reading, so the table goes through
    // MedianOrNone. For an even count this takes the upper of the two middle values: of 4 sorted
    // values, index 2, the third.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The index is rounded down. With 3 runs of 200 echo keys, 600 * 99 / 100 = 594, which leaves
    // 5 larger values above the one returned; a single value gives index 0.
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// ---- The table ------------------------------------------------------------------------------

// A goal on gifspect's median: as a multiple of the kit door's, or as is.
struct Goal {
    enum Kind { kNone, kRatioToKit, kValue } kind = kNone;
    double limit = 0;
    std::string text = {};
};

Goal AtMostTimesKit(double limit) {
    char text[32];
    std::snprintf(text, sizeof text, "<= %.1fx kit", limit);
    return {Goal::kRatioToKit, limit, text};
}

// One figure: each door's value in each round, or why a door has none.
struct Figure {
    std::string name;
    std::string unit;
    int decimals = 2;
    Goal goal = {};
    std::array<std::vector<double>, kDoorCount> values = {};
    std::array<std::string, kDoorCount> absent = {};
};

std::optional<double> MedianOf(const Figure& figure, Door door) {
    if (figure.values[door].empty()) return std::nullopt;
    return Median(figure.values[door]);
}

std::string Cell(const Figure& figure, Door door) {
    const std::vector<double>& values = figure.values[door];
    if (values.empty()) return figure.absent[door].empty() ? "-" : "(" + figure.absent[door] + ")";
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const std::string unit = figure.unit.empty() ? "" : " " + figure.unit;
    if (values.size() == 1) {
        std::snprintf(text, sizeof text, "%.*f%s", figure.decimals, values[0], unit.c_str());
    } else {
        std::snprintf(text, sizeof text, "%.*f%s (%.*f-%.*f)", figure.decimals, Median(values), unit.c_str(),
                      figure.decimals, *low, figure.decimals, *high);
    }
    return text;
}

std::optional<double> RatioOf(const Figure& figure, Door to) {
    const auto mine = MedianOf(figure, kGifspect);
    const auto theirs = MedianOf(figure, to);
    if (!mine || !theirs || *theirs <= 0) return std::nullopt;
    return *mine / *theirs;
}

std::string RatioCell(const Figure& figure, Door to) {
    const auto ratio = RatioOf(figure, to);
    if (!ratio) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", *ratio);
    return text;
}

std::string Holds(const Figure& figure) {
    std::optional<double> measured;
    if (figure.goal.kind == Goal::kNone) return "";
    measured = figure.goal.kind == Goal::kRatioToKit ? RatioOf(figure, kKit) : MedianOf(figure, kGifspect);
    if (!measured) return "-";
    return *measured <= figure.goal.limit ? "holds" : "NO";
}

// True when no goal that could be measured was missed.
bool PrintTable(const std::vector<Figure>& figures) {
    std::printf("\n| figure | gifspect | kit door | reference | gifspect/kit | gifspect/reference | goal | holds |\n"
                "|---|---|---|---|---|---|---|---|\n");
    bool all_hold = true;
    for (const Figure& figure : figures) {
        const std::string holds = Holds(figure);
        all_hold = all_hold && holds != "NO";
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", figure.name.c_str(),
                    Cell(figure, kGifspect).c_str(), Cell(figure, kKit).c_str(), Cell(figure, kReference).c_str(),
                    RatioCell(figure, kKit).c_str(), RatioCell(figure, kReference).c_str(),
                    figure.goal.kind == Goal::kNone ? "reported" : figure.goal.text.c_str(), holds.c_str());
    }
    return all_hold;
}

// The figures of one group, measured round by round with the doors in turn.
class Group {
public:
    Figure& Add(std::string name, std::string unit, int decimals, Goal goal = {}) {
        figures_.push_back({std::move(name), std::move(unit), decimals, std::move(goal)});
        return figures_.back();
    }
    // Marks every figure from the index first on as not measured for door.
    void Absent(std::size_t first, Door door, const std::string& why) {
        for (std::size_t i = first; i < figures_.size(); ++i) figures_[i].absent[door] = why;
    }
    Figure& operator[](std::size_t i) { return figures_[i]; }
    std::size_t Size() const { return figures_.size(); }
    void MoveTo(std::vector<Figure>& table) {
        for (Figure& figure : figures_) table.push_back(std::move(figure));
    }

private:
    std::deque<Figure> figures_;  // a deque: the references Add gave stay valid
};

// Runs measure(door) for each door present, round by round.
template <typename Measure>
void Alternate(const Subjects& subjects, Measure measure) {
    for (int round = 0; round < subjects.rounds; ++round) {
        for (const Door door : kDoors) {
            if (door == kKit && !subjects.kit) continue;
            measure(door);
        }
    }
}

// ---- Recording what the reference replays ----------------------------------------------

// The redraw moves to row 24 last, writes that row and puts the cursor back
// where chat found it.
bool WaitForRedrawEnd(DoorProcess& door) {
    // The order matters: the move to row 24 is itself a cursor move, and the first wait consumes
    // it. The second wait can then only match a later move, the one that returns the cursor to
    // where it was.
    return door.WaitForCallerText("\x1b[24;1f", kTimeout_ms) && door.WaitForCursorMove(kTimeout_ms);
}

// gifspect's opening screen up to its prompt, and its redraw after chat, as
// the caller receives them; the reference sends exactly these bytes.
bool RecordScreens(Subjects& subjects) {
    DoorProcess door(subjects.gifspect, subjects.examples, Console::OnPty);
    if (!WaitForPrompt(door, kGifspect)) return false;
    const std::string opening = door.Received();
    door.SendAsSysop(kAltC);
    if (!door.WaitForCallerText(kChatBanner, kTimeout_ms)) return false;
    door.Idle(200);
    const std::size_t before = door.Received().size();
    door.SendAsCaller(kEscape);
    if (!WaitForRedrawEnd(door)) return false;
    const std::string redraw = door.Received().substr(before);
    std::ofstream(subjects.recordings / "opening", std::ios::binary) << opening;
    std::ofstream(subjects.recordings / "redraw", std::ios::binary) << redraw;
    return true;
}

// ---- Start-up and memory ---------------------------------------------------------------------

void AddStartRows(const Subjects& subjects, std::vector<Figure>& table) {
    Group group;
    Figure& first_byte = group.Add("start-up to first byte, less gifspect's 1 s pause (headless)", "ms", 2);
    Figure& cpu = group.Add("CPU to the prompt (schedstat once it has arrived, headless)", "ms", 2, AtMostTimesKit(1.0));
    Figure& private_memory = group.Add("private memory waiting, headless (Private_Clean + Private_Dirty)", "KiB", 0,
                                       AtMostTimesKit(1.3));
    Figure& resident = group.Add("resident memory waiting, headless", "MiB", 2, AtMostTimesKit(1.1));
    Figure& proportional = group.Add("proportional memory (PSS) waiting, headless", "MiB", 2);
    const std::size_t console_rows = group.Size();
    Figure& resident_console = group.Add("resident memory waiting, console on a pty", "MiB", 2);
    Figure& private_console = group.Add("private memory waiting, console on a pty", "KiB", 0);
    Figure& proportional_console = group.Add("proportional memory (PSS) waiting, console on a pty", "MiB", 2);
    group.Absent(console_rows, kKit, "no console");
    group.Absent(console_rows, kReference, "no console");
    Alternate(subjects, [&](Door which) {
        const auto measure = [&](Console console) {
            DoorProcess door(ProgramOf(subjects, which), ExamplesDirectory(), console);
            if (!WaitForPrompt(door, which)) {
                std::fprintf(stderr, "start: no prompt from %s\n", door.Connected() ? "a door" : "an unconnected door");
                return;
            }
            const ProcessReading at_prompt = ReadProcess(door.Pid());
            door.Idle(kIdleSettle_ms);
            const ProcessReading waiting = ReadProcess(door.Pid());
            const bool headless = console == Console::Headless;
            if (headless) {
                const double pause_ms = which == kGifspect ? kStartPause_ms : 0.0;
                first_byte.values[which].push_back(MillisecondsBetween(door.Started(), door.FirstByteAt()) - pause_ms);
                cpu.values[which].push_back(static_cast<double>(at_prompt.cpu_ns) / 1e6);
            }
            (headless ? private_memory : private_console).values[which].push_back(
                static_cast<double>(waiting.private_kib));
            (headless ? resident : resident_console).values[which].push_back(
                static_cast<double>(waiting.resident_kib) / 1024.0);
            (headless ? proportional : proportional_console).values[which].push_back(
                static_cast<double>(waiting.proportional_kib) / 1024.0);
        };
        measure(Console::Headless);
        if (which == kGifspect) measure(Console::OnPty);
    });
    group.MoveTo(table);
}

// ---- Waiting ---------------------------------------------------------------------------------

void AddIdleRows(const Subjects& subjects, std::vector<Figure>& table) {
    Group group;
    Figure& cpu = group.Add("CPU waiting at the prompt, headless", "% of a core", 4);
    Figure& wakeups = group.Add("wake-ups waiting, headless", "/min", 1);
    const std::size_t console_rows = group.Size();
    Figure& cpu_console = group.Add("CPU waiting at the prompt, console on a pty", "% of a core", 4);
    Figure& wakeups_console = group.Add("wake-ups waiting, console on a pty", "/s", 1);
    Figure& writes = group.Add("console writes per screen update (waiting, console on a pty)", "", 1,
                               {Goal::kValue, 1.0, "<= 1"});
    group.Absent(console_rows, kKit, "no console");
    group.Absent(console_rows, kReference, "no console");
    Alternate(subjects, [&](Door which) {
        const auto measure = [&](Console console) {
            DoorProcess door(ProgramOf(subjects, which), ExamplesDirectory(), console);
            if (!WaitForPrompt(door, which)) return;
            door.Idle(kIdleSettle_ms);
            const ProcessReading before = ReadProcess(door.Pid());
            const int updates_before = door.ConsoleUpdates();
            const Clock::time_point start = Clock::now();
            door.Idle(which == kGifspect && console == Console::Headless ? kHeadlessIdleMeasure_ms : kIdleMeasure_ms);
            const ProcessReading after = ReadProcess(door.Pid());
            const UsageRate rate = RateBetween(before, after, MillisecondsBetween(start, Clock::now()) / 1000);
            const bool headless = console == Console::Headless;
            (headless ? cpu : cpu_console).values[which].push_back(rate.cpu_percent_of_core);
            if (headless) {
                wakeups.values[which].push_back(rate.wakeups_per_second * 60);
            } else {
                wakeups_console.values[which].push_back(rate.wakeups_per_second);
            }
            // The caller's line is a socket written with send(), which write
            // calls do not count: they are the console's (and the log's, which
            // a waiting door does not write).
            const int updates = door.ConsoleUpdates() - updates_before;
            if (!headless && updates > 0) {
                writes.values[which].push_back(static_cast<double>(after.write_calls - before.write_calls) / updates);
            }
        };
        measure(Console::Headless);
        if (which == kGifspect) measure(Console::OnPty);
    });
    group.MoveTo(table);
}

// ---- Keys and output -------------------------------------------------------------------------

// Each key's time from send to its echo, less the door's pause after the key.
// A letter and a backspace take turns, so the answer field never fills.
std::vector<double> EchoLatencies(const Subjects& subjects, Door which) {
    std::vector<double> latencies_ms;
    DoorProcess door(ProgramOf(subjects, which), ExamplesDirectory(), Console::Headless);
    if (!WaitForPrompt(door, which)) return latencies_ms;
    for (int key = 0; key < kEchoKeys; ++key) {
        const bool letter = key % 2 == 0;
        const Clock::time_point sent = Clock::now();
        door.SendAsCaller(letter ? "A" : "\b");
        if (!door.WaitForCallerText(letter ? "A" : "\b \b", kTimeout_ms)) return {};
        latencies_ms.push_back(MillisecondsBetween(sent, Clock::now()) - KeyPause(which));
        door.Idle(kBetweenKeys_ms);
    }
    return latencies_ms;
}

// A lone ESC at the prompt: after its pause nothing follows it, so it is
// taken as a key and echoed as ".". The whole time counts.
std::vector<double> LoneEscapeLatencies(const Subjects& subjects, Door which) {
    std::vector<double> latencies_ms;
    DoorProcess door(ProgramOf(subjects, which), ExamplesDirectory(), Console::Headless);
    if (!WaitForPrompt(door, which)) return latencies_ms;
    for (int key = 0; key < kEscapeKeys; ++key) {
        const Clock::time_point sent = Clock::now();
        door.SendAsCaller(kEscape);
        if (!door.WaitForCallerText(".", kTimeout_ms)) return {};
        latencies_ms.push_back(MillisecondsBetween(sent, Clock::now()));
        door.Idle(kBetweenKeys_ms);
        door.SendAsCaller("\b");
        if (!door.WaitForCallerText("\b \b", kTimeout_ms)) return {};
        door.Idle(kBetweenKeys_ms);
    }
    return latencies_ms;
}

// One redraw: gifspect's chat is opened by the sysop and ended by the
// caller's ESC; the reference answers the ESC with the same bytes.
bool RedrawOnce(DoorProcess& door, Door which, double& elapsed_ms) {
    if (which == kGifspect) {
        door.SendAsSysop(kAltC);
        if (!door.WaitForCallerText(kChatBanner, kTimeout_ms)) return false;
        door.Idle(kBetweenKeys_ms);
    }
    const Clock::time_point sent = Clock::now();
    door.SendAsCaller(kEscape);
    if (!WaitForRedrawEnd(door)) return false;
    elapsed_ms = MillisecondsBetween(sent, Clock::now()) - kKeyPause_ms;
    door.Idle(kBetweenKeys_ms);
    return true;
}

std::size_t ReplayBytes(const Subjects& subjects) {
    static const std::size_t bytes = static_cast<std::size_t>(fs::file_size(subjects.recordings / "redraw"));
    return bytes;
}

// gifspect opens chat from its console, so it has one here.
Console BulkConsole(Door which) { return which == kGifspect ? Console::OnPty : Console::Headless; }

std::vector<double> RedrawTimes(const Subjects& subjects, Door which) {
    std::vector<double> redraw_ms;
    DoorProcess door(ProgramOf(subjects, which, true), ExamplesDirectory(), BulkConsole(which));
    if (!WaitForPrompt(door, which)) return redraw_ms;
    for (int cycle = 0; cycle < kRedrawCycles; ++cycle) {
        double elapsed_ms = 0;
        if (!RedrawOnce(door, which, elapsed_ms)) return {};
        redraw_ms.push_back(elapsed_ms);
    }
    return redraw_ms;
}

// CPU per KiB the caller receives over kBulkScreens full screens: gifspect's
// chat replays (with the sysop's key and the chat banner, and the console
// drawn), the reference's replay of the same bytes, the kit door's "SCRN"
// (a 24x80 screen of cursor moves, colours and text, about the size of a
// replay, with the echo of the command's keys). With plain_text, the kit
// door sends text of a replay's size instead ("OUT n"), for scale.
std::optional<double> BulkOutputCost(const Subjects& subjects, Door which, bool plain_text = false) {
    DoorProcess door(ProgramOf(subjects, which, true), ExamplesDirectory(), BulkConsole(which));
    if (!WaitForPrompt(door, which)) return std::nullopt;
    door.Idle(kBetweenKeys_ms);
    const ProcessReading before = ReadProcess(door.Pid());
    const std::size_t received_before = door.Received().size();
    for (int screen = 0; screen < kBulkScreens; ++screen) {
        double ignored = 0;
        const bool sent = which != kKit   ? RedrawOnce(door, which, ignored)
                          : plain_text ? KitTextOnce(door, ReplayBytes(subjects), kTimeout_ms)
                                       : KitScreenOnce(door, kTimeout_ms);
        if (!sent) return std::nullopt;
    }
    const ProcessReading after = ReadProcess(door.Pid());
    const double kib = static_cast<double>(door.Received().size() - received_before) / 1024.0;
    return static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6 / kib;
}

void AddLatencyRows(const Subjects& subjects, std::vector<Figure>& table) {
    Group group;
    Figure& echo = group.Add("key-to-echo less the 20 ms pause (kit: as is), median", "ms", 3, AtMostTimesKit(1.3));
    Figure& echo_p99 = group.Add("key-to-echo less the 20 ms pause (kit: as is), 99th percentile", "ms", 3);
    Figure& bulk = group.Add("CPU per KiB, bulk output (50 screens: chat replays; kit: SCRN)", "ms", 3,
                             AtMostTimesKit(1.5));
    Figure& text = group.Add("CPU per KiB, plain text (kit: OUT n, n the replay's size, 50 times)", "ms", 3);
    text.absent[kGifspect] = text.absent[kReference] = "kit only";
    const std::size_t pause_rows = group.Size();
    Figure& escape = group.Add("lone ESC at the prompt to its echo, median", "ms", 2);
    Figure& escape_p99 = group.Add("lone ESC at the prompt to its echo, 99th percentile", "ms", 2);
    Figure& redraw = group.Add("chat's redraw on the caller's line less the ESC's pause", "ms", 3);
    group.Absent(pause_rows, kKit, "no ESC pause, no chat");
    Alternate(subjects, [&](Door which) {
        const auto keys = EchoLatencies(subjects, which);
        if (!keys.empty()) {
            echo.values[which].push_back(Median(keys));
            echo_p99.values[which].push_back(Percentile99(keys));
        }
        if (const auto cost = BulkOutputCost(subjects, which)) bulk.values[which].push_back(*cost);
        if (which == kKit) {
            if (const auto cost = BulkOutputCost(subjects, which, true)) text.values[which].push_back(*cost);
            return;
        }
        const auto escapes = LoneEscapeLatencies(subjects, which);
        if (!escapes.empty()) {
            escape.values[which].push_back(Median(escapes));
            escape_p99.values[which].push_back(Percentile99(escapes));
        }
        const auto redraws = RedrawTimes(subjects, which);
        if (!redraws.empty()) redraw.values[which].push_back(Median(redraws));
    });
    group.MoveTo(table);
}

// ---- Many doors ---------------------------------------------------------------------------------

struct CrowdFigures {
    double cpu_percent = 0;
    double resident_mib = 0;
    double proportional_mib = 0;
};

std::optional<CrowdFigures> MeasureCrowd(const Program& program, Door which, int count) {
    CrowdFigures figures;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int i = 0; i < count; ++i) {
        doors.push_back(std::make_unique<DoorProcess>(program, ExamplesDirectory(), Console::Headless));
    }
    for (auto& door : doors) {
        if (!WaitForPrompt(*door, which)) {
            std::fprintf(stderr, "%d doors: one of %s has no prompt\n", count, program.binary.c_str());
            return std::nullopt;
        }
    }
    doors.back()->Idle(kIdleSettle_ms);
    std::vector<ProcessReading> before;
    for (auto& door : doors) before.push_back(ReadProcess(door->Pid()));
    const Clock::time_point start = Clock::now();
    doors.back()->Idle(kIdleMeasure_ms);
    const double elapsed_s = MillisecondsBetween(start, Clock::now()) / 1000;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const ProcessReading after = ReadProcess(doors[i]->Pid());
        figures.cpu_percent += RateBetween(before[i], after, elapsed_s).cpu_percent_of_core;
        figures.resident_mib += static_cast<double>(after.resident_kib) / 1024.0;
        figures.proportional_mib += static_cast<double>(after.proportional_kib) / 1024.0;
    }
    return figures;
}

void AddCrowdRows(const Subjects& subjects, int count, std::vector<Figure>& table) {
    Group group;
    const std::string doors = std::to_string(count) + " waiting doors";
    const bool has_goal = count >= 500;
    Figure& cpu = group.Add(doors + ": CPU together", "% of a core", 2);
    Figure& resident = group.Add(doors + ": resident memory together", "MiB", 0);
    Figure& proportional =
        group.Add(doors + ": proportional memory together", "MiB", 0, has_goal ? AtMostTimesKit(1.2) : Goal{});
    Alternate(subjects, [&](Door which) {
        const auto crowd = MeasureCrowd(ProgramOf(subjects, which), which, count);
        if (!crowd) return;
        cpu.values[which].push_back(crowd->cpu_percent);
        resident.values[which].push_back(crowd->resident_mib);
        proportional.values[which].push_back(crowd->proportional_mib);
    });
    group.MoveTo(table);
}

// ---- The picture preview ------------------------------------------------------------------------

struct PreviewFigures {
    std::optional<double> bytes;
    std::optional<double> peak_resident_mib;
};

// With PREVIEW ON: the bytes of the first picture's preview, from its clear
// screen to its "Press any key" (preview_bench measures the decoding and
// rendering alone), and the door's peak memory once the picture library has
// been loaded.
PreviewFigures MeasurePreview(const Program& gifspect, const std::string& picture) {
    PreviewFigures figures;
    Program program = gifspect;
    program.arguments = {"1", picture};
    program.configuration_lines = "PREVIEW ON\n";
    DoorProcess door(program, ExamplesDirectory(), Console::Headless);
    if (!door.Connected() || !door.WaitForCallerText("Bytes: ", kTimeout_ms) ||
        !door.WaitForCallerText("\f", kTimeout_ms)) {
        std::fprintf(stderr, "preview: no clear screen before %s\n", picture.c_str());
        return figures;
    }
    const std::size_t start = door.ConsumedBytes() - 1;
    const std::string end_text = "Press any key ";
    if (!door.WaitForCallerText(end_text, kTimeout_ms)) {
        std::fprintf(stderr, "preview: %s not drawn\n", picture.c_str());
        return figures;
    }
    figures.bytes = static_cast<double>(door.ConsumedBytes() - end_text.size() - start);
    door.Idle(100);
    figures.peak_resident_mib = static_cast<double>(ReadProcess(door.Pid()).peak_resident_kib) / 1024.0;
    return figures;
}

// ROSE.GIF is a 640x480 photograph, NOISE.GIF random pixels, the worst case
// for colour changes. At 10 bits a byte N bytes take N / 960 s at 9600 bit/s.
// gifspect's alone: the other doors show no pictures.
void AddPreviewRows(const Subjects& subjects, const std::string& picture, bool with_goal,
                    std::vector<Figure>& table) {
    Group group;
    const std::string name = "preview of " + picture;
    Figure& bytes = group.Add(name + ": bytes sent", "KiB", 1, with_goal ? Goal{Goal::kValue, 12.0, "<= 12 KiB"} : Goal{});
    Figure& at_9600 = group.Add(name + ": at 9600 bit/s", "s", 1);
    Figure& at_38400 = group.Add(name + ": at 38400 bit/s", "s", 1);
    Figure& peak = group.Add(name + ": peak resident memory", "MiB", 2);
    group.Absent(0, kKit, "no pictures");
    group.Absent(0, kReference, "no pictures");
    for (int round = 0; round < subjects.rounds; ++round) {
        const PreviewFigures figures = MeasurePreview(subjects.gifspect, picture);
        if (figures.bytes) {
            bytes.values[kGifspect].push_back(*figures.bytes / 1024.0);
            at_9600.values[kGifspect].push_back(*figures.bytes / 960.0);
            at_38400.values[kGifspect].push_back(*figures.bytes / 3840.0);
        }
        if (figures.peak_resident_mib) peak.values[kGifspect].push_back(*figures.peak_resident_mib);
    }
    group.MoveTo(table);
}

// ---- The whole run ----------------------------------------------------------------------------------

// 500 doors hold two descriptors each here.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // A process may raise its soft limit up to the hard limit without special rights. If either
    // call fails, the old limit stays in force.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Every door on one core, the last this process may use, and the bench on
// the others: the doors then compete for the same core alike, their wake-ups
// land where their caches are, and the bench's own reading does not take
// their core. On a single core nothing is pinned.
std::string PinDoors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return "not pinned";
    int door_cpu = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) door_cpu = cpu;
    }
    cpu_set_t doors;
    CPU_ZERO(&doors);
    CPU_SET(door_cpu, &doors);
    PinDoorsTo(doors);
    CPU_CLR(door_cpu, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
    return "every door on CPU " + std::to_string(door_cpu) + ", the bench on the other " +
           std::to_string(CPU_COUNT(&allowed));
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc < 4) {
        std::fprintf(stderr, "usage: door_bench GIFSPECT REFERENCE_DOOR EXAMPLES_DIR [rounds] [groups] [KIT_DOOR]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    Subjects subjects;
    subjects.gifspect = Program{fs::absolute(argv[1]).string(), {"1", "SUNSET.GIF"}};
    // Handed its caller's socket, as the kit door is.
    subjects.gifspect.socket_in_wiring = true;
    subjects.reference_binary = fs::absolute(argv[2]).string();
    subjects.examples = fs::absolute(argv[3]);
    subjects.rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    if (argc > 6 && fs::exists(argv[6])) subjects.kit = KitDoorProgram(fs::absolute(argv[6]).string());
    ExamplesDirectory() = subjects.examples;
    std::string pattern = (fs::temp_directory_path() / "gifspect-bench-recordings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    subjects.recordings = pattern;
    const std::string pinning = PinDoors();

    if (!RecordScreens(subjects)) {
        std::fprintf(stderr, "could not record gifspect's opening screen and redraw\n");
        return 1;
    }
    const std::string groups = argc > 5 && std::string(argv[5]) != "all" ? argv[5] : "";
    const auto wanted = [&groups](const char* group) {
        return groups.empty() || groups.find(group) != std::string::npos;
    };
    std::vector<Figure> table;
    if (wanted("start")) AddStartRows(subjects, table);
    if (wanted("idle")) AddIdleRows(subjects, table);
    if (wanted("latency")) AddLatencyRows(subjects, table);
    if (wanted("crowd")) {
        AddCrowdRows(subjects, 50, table);
        AddCrowdRows(subjects, 500, table);
    }
    if (wanted("preview")) {
        AddPreviewRows(subjects, "ROSE.GIF", true, table);
        AddPreviewRows(subjects, "NOISE.GIF", false, table);
    }
    if (!subjects.kit) {
        for (Figure& figure : table) {
            if (figure.absent[kKit].empty()) figure.absent[kKit] = "no peer";
        }
    }
    const bool all_hold = PrintTable(table);
    std::printf("\n(median (min-max) over %d rounds, the doors in turn in each; %s; ratios: gifspect's median over "
                "the other door's; goals as multiples of the kit door's median)\n",
                subjects.rounds, pinning.c_str());
    std::error_code ignored;
    fs::remove_all(subjects.recordings, ignored);
    return all_hold ? 0 : 1;
}
