// The power switch: starts the runtime, the BIOS, the console terminal, the
// door log and whatever has joined through the power-on hooks (the serial
// ports), and turns the host's signals into the machine's events. A signal
// handler only notes the signal; the machine acts on it at its next safe
// point, on the main line, where the exit chain may run.
#include "platform/pc/pc.h"

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/console_transcript.h"
#include "platform/host/door_log.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_stderr.h"
#include "platform/host/known_settings.h"
#include "platform/host/settings.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"
#include "platform/pc/renderer.h"

namespace pc {
namespace {

// An end asked for by the host (SIGTERM, SIGINT, or any other signal that
// would end the process) is not the door's decision; the BBS takes the
// caller back as after any other end.
constexpr int kSignalEndExitCode = 0;

// Besides SIGTERM and SIGINT, the signals whose default is to end the
// process: the machine ends through the exit chain at its next safe point,
// as for SIGTERM, so the line is released, the terminal given back and the
// log's end line written. The real-time signals join them at start.
constexpr int kOtherEndingSignals[] = {SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                                       SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals of a fault in the program itself: no exit chain can run.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};

// Constant-initialised: the serial ports set it from their start-up code.
constinit PowerHook g_wiring_hook = nullptr;

volatile sig_atomic_t EndRequested = 0;
volatile sig_atomic_t HangUpNoted = 0;
volatile sig_atomic_t CrashHandled = 0;

struct PowerState {
    std::vector<PowerHook> power_on_hooks;
    std::vector<PowerHook> power_off_hooks;
    std::vector<HangUpHook> hang_up_hooks;
    bool powered_on = false;
    bool hooks_ran = false;  // the power-on hooks have had their turn
    bool powered_off = false;
};

// Built on first use: hooks may be added from other units' start-up code.
PowerState& State() {
    static PowerState state;
    return state;
}

void NoteHangUp(int) {
    HangUpNoted = 1;
    machine::NoteSignal();
}

// A crash cannot run the exit chain; it gives the terminal back so the sysop
// is not left with a raw screen, then dies of the same signal.
constexpr int kMostCrashHooks = 8;
PowerHook g_crash_hooks[kMostCrashHooks] = {};
volatile sig_atomic_t g_crash_hook_count = 0;

// The terminal back, once, without the exit chain: after a crash, or when
// the program has no memory left for an orderly end.
void RestoreTerminalAfterFault() {
    if (CrashHandled != 0) return;
    CrashHandled = 1;
    host_stderr::WriteHeldLines();
    renderer::Stop();
    for (int i = 0; i < g_crash_hook_count; ++i) g_crash_hooks[i]();
}

void RestoreTerminalAndDie(int signal_number) {
    RestoreTerminalAfterFault();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void NoteEnd(int signal_number) {
    EndRequested = signal_number;
    machine::NoteSignal();
}

// A signal the host ignored when it started the program stays ignored: the
// board wants it so. One call installs the handler and tells what was there;
// an ignored signal is put back at once. Signals are blocked meanwhile (see
// TakeOverSignals), so none reaches the handler in between: one arriving
// then stays pending and is discarded when SIG_IGN is back.
void InstallUnlessIgnored(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction found {};
    if (sigaction(signal_number, &action, &found) != 0) return;
    program::NoteHostVector(signal_number, found);
    if (found.sa_handler == SIG_IGN) sigaction(signal_number, &found, nullptr);
}

// The host's disposition comes back from the same call, for the runtime.
void Install(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    struct sigaction found {};
    if (sigaction(signal_number, &action, &found) == 0) program::NoteHostVector(signal_number, found);
}

// Before the console starts: a terminal library that finds these handled
// leaves them alone. One call a signal, which also tells the runtime what
// the host had there; the runtime reads only the signals left (SIGTSTP).
void TakeOverSignals() {
    Install(SIGTERM, NoteEnd, 0);
    Install(SIGINT, NoteEnd, 0);
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    for (const int ending : kOtherEndingSignals) InstallUnlessIgnored(ending, NoteEnd);
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) InstallUnlessIgnored(real_time, NoteEnd);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    Install(SIGHUP, NoteHangUp, 0);
    Install(SIGPIPE, SIG_IGN, 0);
    // A file that may grow no more (the door log under a size limit) fails
    // its write instead of ending the door.
    Install(SIGXFSZ, SIG_IGN, 0);
    for (const int crash : kCrashSignals) Install(crash, RestoreTerminalAndDie, 0);
    program::SaveVectors();
}

// The host may end a sleep up to its timer slack late (50 us by default), so
// the 20 ms pause after each key would keep the caller waiting longer than
// the program asks. One call for the whole process: the idle sleeps are long
// and rare, so they lose nothing by ending on time too.
void SleepToTheDeadline() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// The headless console's lines go to standard error together, at the next
// wait, instead of one write each; a child program finds them written.
class HeldLinesWriter final : public machine::HostWaiter {
public:
    void PrepareWait(machine::WaitPlan&) override { host_stderr::WriteHeldLines(); }
};
HeldLinesWriter g_held_lines_writer;

void HoldConsoleLines() {
    host_stderr::HoldConsoleLines(true);
    machine::AddHostWaiter(&g_held_lines_writer);
    program::AddChildProgramHooks(host_stderr::WriteHeldLines, nullptr);
}

void RunHooks(const std::vector<PowerHook>& hooks) {
    for (std::size_t i = 0; i < hooks.size(); ++i) hooks[i]();
}

// "signal SIGUSR1"; a real-time signal by its number above SIGRTMIN.
std::string SignalEndReason(int signal_number) {
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return "signal SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
    }
    const char* name = sigabbrev_np(signal_number);
    return name != nullptr ? std::string("signal SIG") + name : "signal " + std::to_string(signal_number);
}

// Gives true when some line lost its carrier.
bool RunHangUpHooks(const std::vector<HangUpHook>& hooks) {
    bool carrier_dropped = false;
    for (std::size_t i = 0; i < hooks.size(); ++i) carrier_dropped = hooks[i]() || carrier_dropped;
    return carrier_dropped;
}

// Runs at the safe points after a signal: two flag tests when nothing happened.
void ServeNotedSignals() {
    if (HangUpNoted != 0) {
        HangUpNoted = 0;
        if (!RunHangUpHooks(State().hang_up_hooks)) EndRequested = SIGHUP;
    }
    if (EndRequested != 0) {
        const int signal_number = EndRequested;
        EndRequested = 0;
        door_log::SetEndReason(SignalEndReason(signal_number));
        program::Halt(kSignalEndExitCode);
    }
}

}  // namespace

void AnswerHostQuestions(int argc, const char* const* argv, const HostAnswers& answers) {
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) return;
    const std::string_view question = argv[1];
    std::string answer;
    if (question == "--help") answer = answers.help();
    else if (question == "--version") answer = answers.version();
    else return;
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    std::exit(0);
}

void PowerOn(int argc, const char* const* argv) {
    PowerState& state = State();
    if (state.powered_on) return;
    state.powered_on = true;
    // Before anything is allocated: from here on, no memory ends the program
    // as the runtime reports it, and every end of it powers the machine off.
    program::Start(argc, argv, PowerOff, RestoreTerminalAfterFault);
    TakeOverSignals();
    SleepToTheDeadline();
    machine::AddSafePointHook(ServeNotedSignals);
    // Every setting is taken once, here: what a part asks later is what the
    // environment said at power-on.
    settings::Read();
    // The log first, so a setting the machine cannot start with, what the
    // lines report, and an end while one waits for its caller, are all in
    // it (a clock setting it cannot read leaves it the host's time).
    door_log::Open();
    RefuseToStartWith(host_clock::CheckClockSetting());
    RefuseToStartWith(program::CheckHeapSetting());
    RefuseToStartWith(bios::InitialiseAdapter());
    // The serial ports read their wiring first: a caller on standard input
    // and output keeps the console off them, and its messages off standard
    // error.
    if (g_wiring_hook != nullptr) g_wiring_hook();
    known_settings::ReportUnknown();
    RefuseToStartWith(renderer::Start(settings::Value("HATCH_CONSOLE")));
    HoldConsoleLines();
    RunHooks(state.power_on_hooks);
    state.hooks_ran = true;
}

// Nothing of the program has run yet: the exit chain is empty, so Halt only
// puts back what the machine has taken (the terminal, lines opened so far)
// and writes the log's end line.
void RefuseToStartWith(const SettingCheck& check) {
    if (!check) return;
    // The terminal first, so the line stands below the console's last
    // screen instead of in the middle of it.
    renderer::Stop();
    const std::string text = check->variable + "=" + door_log::Quoted(check->value) + ": " + check->reason;
    host_stderr::Notice(text);
    door_log::Write("the machine cannot start: " + text);
    door_log::SetEndReason("the machine cannot start");
    program::Halt(kCannotStartExitCode);
}

void PowerOff() {
    PowerState& state = State();
    if (state.powered_off) return;
    state.powered_off = true;
    // Every end passes here, with the exit code Halt was given. A console
    // message left unfinished is the last thing the door said.
    console_transcript::Flush();
    // What is said from here on is written at once: no wait follows.
    host_stderr::HoldConsoleLines(false);
    door_log::WriteEnd(program::ExitCode());
    door_log::Close();
    for (auto hook = state.power_off_hooks.rbegin(); hook != state.power_off_hooks.rend(); ++hook) (*hook)();
    renderer::Stop();
}

// A part that joins after power-on starts at once, as it would have then;
// one that joins during power-on (before the hooks run) waits for its turn.
void AddPowerOnHook(PowerHook hook) {
    State().power_on_hooks.push_back(hook);
    if (State().hooks_ran) hook();
}
void SetWiringHook(PowerHook hook) { g_wiring_hook = hook; }
void AddPowerOffHook(PowerHook hook) { State().power_off_hooks.push_back(hook); }
void AddHangUpHook(HangUpHook hook) { State().hang_up_hooks.push_back(hook); }
void AddCrashHook(PowerHook hook) {
    const int count = g_crash_hook_count;
    if (count >= kMostCrashHooks) return;
    g_crash_hooks[count] = hook;
    g_crash_hook_count = count + 1;
}

}  // namespace pc
