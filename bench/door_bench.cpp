// Measures the real gifspect binary and, in the same run and over the same
// loopback socket, a minimal native reference door (reference_door.cpp), and
// prints one table: each figure of gifspect, its goal, whether it holds, the
// reference's figure and gifspect's as a multiple of it.
//
//   door_bench GIFSPECT REFERENCE_DOOR EXAMPLES_DIR [runs] [groups]
//
// groups: a comma list of start, idle, latency, crowd, preview (all when not
// given).
//
// CPU comes from /proc/PID/schedstat (nanoseconds), wake-ups from the context
// switches in /proc/PID/status, memory from VmRSS and smaps_rollup's Pss.
// Latencies are medians (and 99th percentiles) over many keys; the door's own
// 20 ms pause after each key, and its 1 s pause before its first byte, are
// taken off where a figure says "less".
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_process.h"
#include "proc_readings.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// This limit applies to each wait on its own, so WaitForPrompt, with three waits in a row, can
// take up to 60 s before it gives up.
constexpr int kTimeout_ms = 20000;
// Both pauses are subtracted from measured times, so they must equal the pauses the door really
// makes. If one of them drifts, every "less the pause" figure shifts by the difference.
constexpr double kKeyPause_ms = 20.0;
constexpr double kStartPause_ms = 1000.0;
constexpr int kIdleSettle_ms = 1500;
constexpr int kIdleMeasure_ms = 10000;
constexpr int kEchoKeys = 200;
constexpr int kEscapeKeys = 50;
constexpr int kBetweenKeys_ms = 30;
constexpr int kRedrawCycles = 20;
constexpr std::size_t kOutputVolumeBytes = 100 * 1024;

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

// main fills this once, and the Add...Rows functions only read it. The recordings directory has to
// hold the files RecordScreens writes before a reference door is started from it.
struct Subjects {
    Program gifspect;
    std::string reference_binary;
    fs::path examples;
    fs::path recordings;
    int runs = 3;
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

// Each wait consumes what it matched, so the second wait for the same text needs a second
// occurrence and cannot be satisfied by the first. Connected() comes first, so a door that never
// connected fails at once instead of running into a timeout.
bool WaitForPrompt(DoorProcess& door) {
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

struct Row {
    std::string figure;
    std::string unit;
    int decimals = 2;
    // An absent value means that nothing could be measured. It prints as "-", which keeps it apart
    // from a measured 0.
    std::optional<double> gifspect;
    std::optional<double> reference;
    std::string goal_text;                   // empty: reported only
    // May stay empty only when goal_text is empty too: Holds looks at goal_text first, and calling
    // an empty std::function throws.
    std::function<bool(double)> holds = {};  // the goal, on gifspect's figure
};

std::string Number(std::optional<double> value, int decimals, const std::string& unit) {
    if (!value) return "-";
    char text[64];
    // snprintf cuts the text off at the buffer's size, so an overlong unit is shortened and never
    // written past the end.
    std::snprintf(text, sizeof text, "%.*f %s", decimals, *value, unit.c_str());
    return text;
}

std::string Ratio(const Row& row) {
    // A zero reference is possible, for instance when an idle door used no measurable CPU, and
    // would make the division meaningless. Otherwise 1.2 against 0.8 gives "1.50x".
    if (!row.gifspect || !row.reference || *row.reference <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", *row.gifspect / *row.reference);
    return text;
}

std::string Holds(const Row& row) {
    if (row.goal_text.empty()) return "";
    // A row with a goal but no measurement counts as "NO", so a door that failed to start cannot
    // pass unnoticed. The test uses the unrounded figure: 1.4996 prints as 1.50 and still holds
    // against "< 1.5".
    return row.gifspect && row.holds(*row.gifspect) ? "yes" : "NO";
}

bool PrintTable(const std::vector<Row>& rows) {
    std::printf("\n| figure | gifspect | goal | holds | reference | ratio |\n|---|---|---|---|---|---|\n");
    bool all_hold = true;
    for (const Row& row : rows) {
        const std::string holds = Holds(row);
        // Rows that are only reported give an empty string here and leave the result alone. One
        // "NO" is enough to make the return value false, and main turns that into the exit status.
        all_hold = all_hold && holds != "NO";
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(),
                    Number(row.gifspect, row.decimals, row.unit).c_str(),
                    row.goal_text.empty() ? "reported" : row.goal_text.c_str(), holds.c_str(),
                    Number(row.reference, row.decimals, row.unit).c_str(), Ratio(row).c_str());
    }
    return all_hold;
}

std::function<bool(double)> Below(double limit) {
    // The limit is captured by value because the returned function outlives this call. The
    // comparison is strict, so a figure equal to the limit fails, unlike with AtMost.
    return [limit](double value) { return value < limit; };
}
std::function<bool(double)> AtMost(double limit) {
    return [limit](double value) { return value <= limit; };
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
    // A console is needed here because chat is opened with the sysop's key, and SendAsSysop does
    // nothing for a headless door.
    DoorProcess door(subjects.gifspect, subjects.examples, Console::OnPty);
    if (!WaitForPrompt(door)) return false;
    // A copy, since Received() returns a reference to a buffer that goes on growing with the chat
    // and the redraw.
    const std::string opening = door.Received();
    door.SendAsSysop(kAltC);
    if (!door.WaitForCallerText(kChatBanner, kTimeout_ms)) return false;
    door.Idle(200);
    const std::size_t before = door.Received().size();
    door.SendAsCaller(kEscape);
    if (!WaitForRedrawEnd(door)) return false;
    // Received() keeps the whole session, so the redraw is cut out by position: everything read
    // since the size noted before the ESC was sent.
    const std::string redraw = door.Received().substr(before);
    // Binary mode keeps the escape sequences byte for byte. Each stream is a temporary that closes
    // at the end of its statement, so both files are complete before any reference door can be
    // started.
    std::ofstream(subjects.recordings / "opening", std::ios::binary) << opening;
    std::ofstream(subjects.recordings / "redraw", std::ios::binary) << redraw;
    return true;
}

// ---- Single-door figures ---------------------------------------------------------------------

struct StartFigures {
    // One entry per successful run in each list. A run without a prompt adds nothing, so the
    // medians are then taken over fewer values.
    std::vector<double> first_byte_ms;
    std::vector<double> resident_mib;
    std::vector<double> proportional_mib;
};

// Start-up to the first byte, and memory once the door waits at its prompt.
void MeasureStart(const Program& program, Console console, double pause_ms, StartFigures& figures) {
    DoorProcess door(program, ExamplesDirectory(), console);
    if (!WaitForPrompt(door)) {
        std::fprintf(stderr, "start: no prompt from %s\n", program.binary.c_str());
        return;
    }
    // Started() is taken just before the fork, so process creation, program loading and connecting
    // are all included. With a pause of 1000 ms, a first byte after 1001.2 ms counts as 1.2 ms;
    // the reference is measured with a pause of 0.
    figures.first_byte_ms.push_back(MillisecondsBetween(door.Started(), door.FirstByteAt()) - pause_ms);
    // Memory is read only after this settling time, so work that still follows the prompt does not
    // disturb the reading.
    door.Idle(kIdleSettle_ms);
    const ProcessReading reading = ReadProcess(door.Pid());
    // The readings are in KiB: 1434 KiB becomes 1.40 MiB.
    figures.resident_mib.push_back(static_cast<double>(reading.resident_kib) / 1024.0);
    figures.proportional_mib.push_back(static_cast<double>(reading.proportional_kib) / 1024.0);
}

struct IdleFigures {
    std::vector<double> cpu_percent;
    std::vector<double> wakeups;
};

void MeasureIdle(const Program& program, Console console, IdleFigures& figures) {
    DoorProcess door(program, ExamplesDirectory(), console);
    if (!WaitForPrompt(door)) {
        std::fprintf(stderr, "idle: no prompt from %s\n", program.binary.c_str());
        return;
    }
    // Keeps the tail of the start-up work out of the first reading. Without it that CPU time and
    // those wake-ups would be charged to the idle period.
    door.Idle(kIdleSettle_ms);
    const ProcessReading before = ReadProcess(door.Pid());
    const Clock::time_point start = Clock::now();
    door.Idle(kIdleMeasure_ms);
    // The rates are taken over the time that really passed, not the nominal 10 s. For scale, over
    // 10 s the goal of 0.02 % of a core allows less than 2 ms of CPU, and 2 wake-ups a second
    // allow 20.
    const UsageRate rate = RateBetween(before, ReadProcess(door.Pid()), MillisecondsBetween(start, Clock::now()) / 1000);
    figures.cpu_percent.push_back(rate.cpu_percent_of_core);
    figures.wakeups.push_back(rate.wakeups_per_second);
}

// Each key's time from send to its echo, less the pause after the key. A
// letter and a backspace take turns, so the answer field never fills.
void MeasureEcho(const Program& program, std::vector<double>& latencies_ms) {
    // The samples go straight into the caller's list, so when a wait fails the keys measured until
    // then are kept. Over several runs the list pools all keys: 3 runs give up to 600 values.
    DoorProcess door(program, ExamplesDirectory(), Console::Headless);
    if (!WaitForPrompt(door)) return;
    for (int key = 0; key < kEchoKeys; ++key) {
        const bool letter = key % 2 == 0;
        // The clock starts before the write, so the cost of sending is part of the latency.
        const Clock::time_point sent = Clock::now();
        door.SendAsCaller(letter ? "A" : "\b");
        // A backspace is echoed as back, blank, back. Searching starts behind the previous echo,
        // so an earlier "A" cannot be mistaken for this one.
        if (!door.WaitForCallerText(letter ? "A" : "\b \b", kTimeout_ms)) return;
        // An echo after 20.15 ms is stored as 0.15 ms. A value below zero would mean that the door
        // paused for less than kKeyPause_ms.
        latencies_ms.push_back(MillisecondsBetween(sent, Clock::now()) - kKeyPause_ms);
        door.Idle(kBetweenKeys_ms);
    }
}

// A lone ESC at the prompt: after its pause nothing follows it, so it is
// taken as a key and echoed as ".". The whole time counts.
void MeasureLoneEscape(const Program& program, std::vector<double>& latencies_ms) {
    DoorProcess door(program, ExamplesDirectory(), Console::Headless);
    if (!WaitForPrompt(door)) return;
    for (int key = 0; key < kEscapeKeys; ++key) {
        const Clock::time_point sent = Clock::now();
        door.SendAsCaller(kEscape);
        if (!door.WaitForCallerText(".", kTimeout_ms)) return;
        // Nothing is subtracted here, unlike in MeasureEcho, which is why the goal for this figure
        // is 20.5 ms and not a fraction of a millisecond.
        latencies_ms.push_back(MillisecondsBetween(sent, Clock::now()));
        door.Idle(kBetweenKeys_ms);
        // Removes the "." again so that the answer field does not fill up over the 50 keys. This
        // backspace is waited for but not timed; its echo has to be consumed before the next ESC.
        door.SendAsCaller("\b");
        if (!door.WaitForCallerText("\b \b", kTimeout_ms)) return;
        door.Idle(kBetweenKeys_ms);
    }
}

// One redraw: gifspect's chat is opened by the sysop and ended by the
// caller's ESC; the reference answers the ESC with the same bytes.
bool RedrawOnce(DoorProcess& door, bool is_gifspect, double& elapsed_ms) {
    // Only gifspect needs chat opened first. Waiting for the banner makes sure that the ESC
    // reaches chat and not the prompt.
    if (is_gifspect) {
        door.SendAsSysop(kAltC);
        if (!door.WaitForCallerText(kChatBanner, kTimeout_ms)) return false;
        door.Idle(kBetweenKeys_ms);
    }
    // The clock starts once chat is open, so opening it is not part of the time. elapsed_ms is
    // written only on success, and callers must not use it after a false return.
    const Clock::time_point sent = Clock::now();
    door.SendAsCaller(kEscape);
    if (!WaitForRedrawEnd(door)) return false;
    elapsed_ms = MillisecondsBetween(sent, Clock::now()) - kKeyPause_ms;
    door.Idle(kBetweenKeys_ms);
    return true;
}

void MeasureRedraw(const Program& program, bool is_gifspect, std::vector<double>& redraw_ms) {
    // gifspect needs the pty because each cycle opens chat from the console. The reference only
    // has to answer the caller's ESC, so it runs headless.
    DoorProcess door(program, ExamplesDirectory(), is_gifspect ? Console::OnPty : Console::Headless);
    if (!WaitForPrompt(door)) return;
    for (int cycle = 0; cycle < kRedrawCycles; ++cycle) {
        double elapsed_ms = 0;
        if (!RedrawOnce(door, is_gifspect, elapsed_ms)) return;
        redraw_ms.push_back(elapsed_ms);
    }
}

// CPU per KiB sent over redraws, until at least kOutputVolumeBytes went out.
void MeasureOutputCost(const Program& program, bool is_gifspect, std::vector<double>& cpu_ms_per_kib) {
    DoorProcess door(program, ExamplesDirectory(), is_gifspect ? Console::OnPty : Console::Headless);
    if (!WaitForPrompt(door)) return;
    door.Idle(kBetweenKeys_ms);
    // CPU time and byte count are both noted after the prompt, so the opening screen's cost and
    // size are left out of the quotient.
    const ProcessReading before = ReadProcess(door.Pid());
    const std::size_t received_before = door.Received().size();
    // The volume is checked between whole redraws, so the last one may overshoot. Redraws of 4 KiB
    // would stop after exactly 25, since 24 give 98304 bytes and 25 reach 102400.
    while (door.Received().size() - received_before < kOutputVolumeBytes) {
        double ignored = 0;
        if (!RedrawOnce(door, is_gifspect, ignored)) return;
    }
    const ProcessReading after = ReadProcess(door.Pid());
    // Divides by what was really received, overshoot included. For gifspect that covers the text
    // chat sends when it opens, just as the CPU time covers the work for it.
    const double kib = static_cast<double>(door.Received().size() - received_before) / 1024.0;
    // Nanoseconds become milliseconds: 12,000,000 ns over 100 KiB give 0.12 ms per KiB.
    cpu_ms_per_kib.push_back(static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6 / kib);
}

// ---- The picture preview ------------------------------------------------------------------------

struct PreviewFigures {
    std::vector<double> bytes;
    std::vector<double> peak_resident_mib;
};

// With PREVIEW ON: the bytes of the first picture's preview, from its clear
// screen to its "Press any key" (preview_bench measures the decoding and
// rendering alone), and the door's peak memory once the picture library has
// been loaded.
void MeasurePreview(const Program& gifspect, const std::string& picture, PreviewFigures& figures) {
    // A copy, so that the other measurements keep their picture and their configuration.
    Program program = gifspect;
    program.arguments = {"1", picture};
    program.configuration_lines = "PREVIEW ON\n";
    DoorProcess door(program, ExamplesDirectory(), Console::Headless);
    // "Bytes: " is waited for first, so a form feed sent earlier in the session is not taken for
    // the start of the preview.
    if (!door.Connected() || !door.WaitForCallerText("Bytes: ", kTimeout_ms) ||
        !door.WaitForCallerText("\f", kTimeout_ms)) {
        std::fprintf(stderr, "preview: no clear screen before %s\n", picture.c_str());
        return;
    }
    // The wait ended just behind the form feed, so one byte back is the form feed itself, and it
    // counts as part of the preview.
    const std::size_t start = door.ConsumedBytes() - 1;
    const std::string end_text = "Press any key ";
    if (!door.WaitForCallerText(end_text, kTimeout_ms)) {
        std::fprintf(stderr, "preview: %s not drawn\n", picture.c_str());
        return;
    }
    // The prompt text is taken off again, as the wait consumed it too. With the form feed at 2000
    // and the 14-byte text ending at 14014, the preview is 14014 - 14 - 2000 = 12000 bytes.
    figures.bytes.push_back(static_cast<double>(door.ConsumedBytes() - end_text.size() - start));
    door.Idle(100);
    figures.peak_resident_mib.push_back(static_cast<double>(ReadProcess(door.Pid()).peak_resident_kib) / 1024.0);
}

// ---- Many doors ---------------------------------------------------------------------------------

struct CrowdFigures {
    double cpu_percent = 0;
    double resident_mib = 0;
    double proportional_mib = 0;
    // Set only once all doors have been read. Until then the sums are zero or partial, and
    // AddCrowdRows shows "-" in their place.
    bool complete = false;
};

CrowdFigures MeasureCrowd(const Program& program, int count) {
    CrowdFigures figures;
    // DoorProcess can be neither copied nor moved, so the vector holds pointers. Any return from
    // this function destroys the doors, which ends their processes.
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int i = 0; i < count; ++i) {
        doors.push_back(std::make_unique<DoorProcess>(program, ExamplesDirectory(), Console::Headless));
    }
    for (auto& door : doors) {
        if (!WaitForPrompt(*door)) {
            std::fprintf(stderr, "%d doors: one of %s has no prompt\n", count, program.binary.c_str());
            return figures;
        }
    }
    // One door's Idle serves as the sleep for the whole crowd. That works because the doors are
    // headless: there is no console output that has to be drained meanwhile.
    doors.back()->Idle(kIdleSettle_ms);
    std::vector<ProcessReading> before;
    // All first readings are taken before the clock starts, and all doors then share one elapsed
    // time. before[i] belongs to doors[i], so the order must stay the same.
    for (auto& door : doors) before.push_back(ReadProcess(door->Pid()));
    const Clock::time_point start = Clock::now();
    doors.back()->Idle(kIdleMeasure_ms);
    const double elapsed_s = MillisecondsBetween(start, Clock::now()) / 1000;
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const ProcessReading after = ReadProcess(doors[i]->Pid());
        figures.cpu_percent += RateBetween(before[i], after, elapsed_s).cpu_percent_of_core;
        // Summed resident memory counts a page shared by several doors once for each of them. The
        // proportional figure divides such pages among their users, so it is nearer to what the
        // crowd really occupies.
        figures.resident_mib += static_cast<double>(after.resident_kib) / 1024.0;
        figures.proportional_mib += static_cast<double>(after.proportional_kib) / 1024.0;
    }
    figures.complete = true;
    return figures;
}

// ---- The whole run ----------------------------------------------------------------------------------

template <typename Measure>
std::vector<double> Repeat(int runs, Measure measure) {
    std::vector<double> values;
    // Every run appends to the same list, so the result pools the samples of all runs and is not a
    // list of per-run medians.
    for (int run = 0; run < runs; ++run) measure(values);
    return values;
}

std::optional<double> MedianOrNone(const std::vector<double>& values) {
    // Without this check a measurement that failed in every run would show up as 0 and could meet
    // a "less than" goal.
    if (values.empty()) return std::nullopt;
    return Median(values);
}

std::optional<double> P99OrNone(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return Percentile99(values);
}

void AddStartRows(const Subjects& subjects, std::vector<Row>& rows) {
    StartFigures headless, console, reference;
    // The three set-ups take turns within each run, so a slow spell of the machine tends to touch
    // all of them and not just one side of the ratio.
    for (int run = 0; run < subjects.runs; ++run) {
        MeasureStart(subjects.gifspect, Console::Headless, kStartPause_ms, headless);
        MeasureStart(subjects.gifspect, Console::OnPty, kStartPause_ms, console);
        // The reference is measured headless only, and the same figures stand beside both the
        // headless and the console rows.
        MeasureStart(ReferenceProgram(subjects, false), Console::Headless, 0, reference);
    }
    rows.push_back({"start-up to first byte, less the 1 s pause (headless)", "ms", 2,
                    MedianOrNone(headless.first_byte_ms), MedianOrNone(reference.first_byte_ms), "< 1.5 ms",
                    Below(1.5)});
    rows.push_back({"resident memory waiting, headless", "MiB", 2, MedianOrNone(headless.resident_mib),
                    MedianOrNone(reference.resident_mib), "< 1.5 MiB", Below(1.5)});
    rows.push_back({"resident memory waiting, console on a pty", "MiB", 2, MedianOrNone(console.resident_mib),
                    MedianOrNone(reference.resident_mib), "< 2.0 MiB", Below(2.0)});
    rows.push_back({"proportional memory (PSS) waiting, headless", "MiB", 2, MedianOrNone(headless.proportional_mib),
                    MedianOrNone(reference.proportional_mib), "", {}});
    rows.push_back({"proportional memory (PSS) waiting, console on a pty", "MiB", 2,
                    MedianOrNone(console.proportional_mib), MedianOrNone(reference.proportional_mib), "", {}});
}

void AddIdleRows(const Subjects& subjects, std::vector<Row>& rows) {
    IdleFigures headless, console, reference;
    // Each door takes at least 11.5 s here, settling and measuring together, so three runs of
    // three doors need over 100 s.
    for (int run = 0; run < subjects.runs; ++run) {
        MeasureIdle(subjects.gifspect, Console::Headless, headless);
        MeasureIdle(subjects.gifspect, Console::OnPty, console);
        MeasureIdle(ReferenceProgram(subjects, false), Console::Headless, reference);
    }
    rows.push_back({"CPU waiting at the prompt, headless", "% of a core", 4, MedianOrNone(headless.cpu_percent),
                    MedianOrNone(reference.cpu_percent), "< 0.02 %", Below(0.02)});
    rows.push_back({"CPU waiting at the prompt, console on a pty", "% of a core", 4,
                    MedianOrNone(console.cpu_percent), MedianOrNone(reference.cpu_percent), "< 0.02 %", Below(0.02)});
    rows.push_back({"wake-ups waiting, headless", "/s", 1, MedianOrNone(headless.wakeups),
                    MedianOrNone(reference.wakeups), "<= 2 /s", AtMost(2)});
    rows.push_back({"wake-ups waiting, console on a pty", "/s", 1, MedianOrNone(console.wakeups),
                    MedianOrNone(reference.wakeups), "<= 2 /s", AtMost(2)});
}

void AddLatencyRows(const Subjects& subjects, std::vector<Row>& rows) {
    const Program reference = ReferenceProgram(subjects, false);
    // Only this variant is given the recorded redraw, so the redraw and output measurements must
    // use it and not the plain reference.
    const Program reference_redraw = ReferenceProgram(subjects, true);
    const auto echo = Repeat(subjects.runs, [&](auto& v) { MeasureEcho(subjects.gifspect, v); });
    const auto echo_reference = Repeat(subjects.runs, [&](auto& v) { MeasureEcho(reference, v); });
    rows.push_back({"key-to-echo less the 20 ms pause, median", "ms", 3, MedianOrNone(echo),
                    MedianOrNone(echo_reference), "< 0.2 ms", Below(0.2)});
    // Computed from the same samples as the median above, so the second row costs no further
    // doors.
    rows.push_back({"key-to-echo less the 20 ms pause, 99th percentile", "ms", 3, P99OrNone(echo),
                    P99OrNone(echo_reference), "< 0.5 ms", Below(0.5)});
    const auto escape = Repeat(subjects.runs, [&](auto& v) { MeasureLoneEscape(subjects.gifspect, v); });
    const auto escape_reference = Repeat(subjects.runs, [&](auto& v) { MeasureLoneEscape(reference, v); });
    rows.push_back({"lone ESC at the prompt to its echo, median", "ms", 2, MedianOrNone(escape),
                    MedianOrNone(escape_reference), "<= 20.5 ms", AtMost(20.5)});
    rows.push_back({"lone ESC at the prompt to its echo, 99th percentile", "ms", 2, P99OrNone(escape),
                    P99OrNone(escape_reference), "", {}});
    const auto redraw =
        Repeat(subjects.runs, [&](auto& v) { MeasureRedraw(subjects.gifspect, true, v); });
    const auto redraw_reference =
        Repeat(subjects.runs, [&](auto& v) { MeasureRedraw(reference_redraw, false, v); });
    rows.push_back({"chat's redraw on the caller's line less the ESC's pause", "ms", 3, MedianOrNone(redraw),
                    MedianOrNone(redraw_reference), "< 1 ms", Below(1.0)});
    // Each run yields a single value here, not one per redraw, so three runs give a median of
    // three.
    const auto output =
        Repeat(subjects.runs, [&](auto& v) { MeasureOutputCost(subjects.gifspect, true, v); });
    const auto output_reference =
        Repeat(subjects.runs, [&](auto& v) { MeasureOutputCost(reference_redraw, false, v); });
    rows.push_back({"CPU per KiB sent (redraws, 100 KiB), console on a pty", "ms", 3, MedianOrNone(output),
                    MedianOrNone(output_reference), "< 0.15 ms", Below(0.15)});
}

void AddCrowdRows(const Subjects& subjects, int count, std::vector<Row>& rows) {
    const CrowdFigures gifspect = MeasureCrowd(subjects.gifspect, count);
    const CrowdFigures reference = MeasureCrowd(ReferenceProgram(subjects, false), count);
    const auto figure = [](const CrowdFigures& crowd, double value) {
        // Turns the sums of an incomplete crowd into an absent value, so that partial totals are
        // not shown as results.
        return crowd.complete ? std::optional<double>(value) : std::nullopt;
    };
    const std::string doors = std::to_string(count) + " waiting doors";
    // Below 500 doors the CPU row gets an empty goal text. Holds then skips the predicate, even
    // though one is still passed along.
    const bool has_goal = count >= 500;
    rows.push_back({doors + ": CPU together", "% of a core", 2, figure(gifspect, gifspect.cpu_percent),
                    figure(reference, reference.cpu_percent), has_goal ? "< 5 %" : "", Below(5.0)});
    rows.push_back({doors + ": resident memory together", "MiB", 0, figure(gifspect, gifspect.resident_mib),
                    figure(reference, reference.resident_mib), "", {}});
    rows.push_back({doors + ": proportional memory together", "MiB", 0, figure(gifspect, gifspect.proportional_mib),
                    figure(reference, reference.proportional_mib), "", {}});
}

// ROSE.GIF is a 640x480 photograph, NOISE.GIF random pixels, the worst case
// for colour changes. At 10 bits a byte N bytes take N / 960 s at 9600 bit/s.
void AddPreviewRows(const Subjects& subjects, const std::string& picture, bool with_goal, std::vector<Row>& rows) {
    PreviewFigures figures;
    for (int run = 0; run < subjects.runs; ++run) MeasurePreview(subjects.gifspect, picture, figures);
    const std::optional<double> bytes = MedianOrNone(figures.bytes);
    // The sizes and times all derive from one median byte count, so they agree with each other.
    // 9600 bytes become 9.4 KiB, 10.0 s at 9600 bit/s and 2.5 s at 38400 bit/s.
    const auto scaled = [&bytes](double divisor) {
        return bytes ? std::optional<double>(*bytes / divisor) : std::nullopt;
    };
    const std::string name = "preview of " + picture;
    rows.push_back({name + ": bytes sent", "KiB", 1, scaled(1024.0), std::nullopt, with_goal ? "< 12 KiB" : "",
                    Below(12.0)});
    rows.push_back({name + ": at 9600 bit/s", "s", 1, scaled(960.0), std::nullopt, "", {}});
    rows.push_back({name + ": at 38400 bit/s", "s", 1, scaled(3840.0), std::nullopt, "", {}});
    rows.push_back({name + ": peak resident memory", "MiB", 2, MedianOrNone(figures.peak_resident_mib), std::nullopt,
                    "", {}});
}

// 500 doors hold two descriptors each here.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // A process may raise its soft limit up to the hard limit without special rights. If either
    // call fails, the old limit stays in force.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc < 4) {
        std::fprintf(stderr, "usage: door_bench GIFSPECT REFERENCE_DOOR EXAMPLES_DIR [runs] [groups]\n");
        return 2;
    }
    // Writing to the socket of a door that has ended would otherwise kill the bench; now write
    // returns an error, which SendAsCaller reports. The setting is inherited through fork and
    // exec, so the doors start with it too.
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    Subjects subjects;
    // The paths must be absolute because the child changes to its scratch directory before it
    // executes the program. A relative path would be looked up there.
    subjects.gifspect = Program{fs::absolute(argv[1]).string(), {"1", "SUNSET.GIF"}};
    subjects.reference_binary = fs::absolute(argv[2]).string();
    subjects.examples = fs::absolute(argv[3]);
    // atoi gives 0 for text that is not a number, so both "abc" and "0" end up as one run.
    subjects.runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    ExamplesDirectory() = subjects.examples;
    std::string pattern = (fs::temp_directory_path() / "gifspect-bench-recordings-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    subjects.recordings = pattern;

    // Has to come before any group, as every reference door is started with the recorded opening
    // as its argument.
    if (!RecordScreens(subjects)) {
        std::fprintf(stderr, "could not record gifspect's opening screen and redraw\n");
        return 1;
    }
    const std::string groups = argc > 5 ? argv[5] : "start,idle,latency,crowd,preview";
    // A plain substring search, so the separator does not matter. A name that matches no group is
    // ignored, and without any match the table is empty and the exit status 0.
    const auto wanted = [&groups](const char* group) { return groups.find(group) != std::string::npos; };
    std::vector<Row> rows;
    if (wanted("start")) AddStartRows(subjects, rows);
    if (wanted("idle")) AddIdleRows(subjects, rows);
    if (wanted("latency")) AddLatencyRows(subjects, rows);
    if (wanted("crowd")) {
        AddCrowdRows(subjects, 50, rows);
        AddCrowdRows(subjects, 500, rows);
    }
    if (wanted("preview")) {
        AddPreviewRows(subjects, "ROSE.GIF", true, rows);
        AddPreviewRows(subjects, "NOISE.GIF", false, rows);
    }
    const bool all_hold = PrintTable(rows);
    std::printf("\n(medians over %d runs; the crowds measured once; ratio: gifspect's figure over the reference's)\n",
                subjects.runs);
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot change the exit
    // status, which is 0 only when no goal was missed.
    fs::remove_all(subjects.recordings, ignored);
    return all_hold ? 0 : 1;
}
