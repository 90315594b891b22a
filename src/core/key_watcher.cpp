// The key watcher every wait for a key goes through. Each pass watches the
// carrier, takes a byte from the caller or a key from the local keyboard,
// serves the sysop's console keys, and refreshes the status line (which also
// enforces the time limit) on the first pass and every 1000th after it.
#include "core/key_watcher.h"

#include <limits>

#include "comm/front_end.h"
#include "core/door_log_events.h"
#include "core/input.h"
#include "core/output.h"
#include "core/status_line.h"
#include "kit/door_state.h"
#include "platform/pc/machine.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"

namespace {

// Scan codes of the sysop's console keys.
enum class SysopKey : std::uint8_t {
    DropToDos = 32,   // ALT-D
    Chat = 46,        // ALT-C
    MoreTime = 72,    // UP-ARR
    LessTime = 80,    // DN-ARR
    ToggleFilter = 33,  // ALT-F
    SystemInfo = 23,  // ALT-I
    Help = 35,        // ALT-H
};

constexpr std::int16_t kTimeCreditStep_minutes = 2;
constexpr std::uint16_t kPassesPerStatusRefresh = 1000;

// `took` is set when a byte came in, a NUL (which makes no key) included.
std::uint8_t TakeCallerByte(bool& took) {
    if (Door.LocalMode) return 0;
    std::uint8_t byte = 0;
    if (!ReceiveFromCaller(byte)) return 0;
    took = true;
    if (byte == 0) return 0;
    Door.LastKeyFromCaller = true;
    return byte;
}

// Carries out a sysop key; gives the key handed back to the waiting input
// operation, 0 when the key was the sysop's alone.
std::uint8_t ServeExtendedKey(std::uint8_t scan_code) {
    switch (static_cast<SysopKey>(scan_code)) {
    case SysopKey::DropToDos:
        DoorWriteLine("");
        DoorWriteLine("Sysop dropping to Dos, please stand-by....");
        LogSysopAction(SysopAction::ShellStarted);
        RunDosShell();
        LogSysopAction(SysopAction::ShellEnded);
        return 0;
    case SysopKey::Chat:
        LogSysopAction(SysopAction::ChatStarted);
        ChatMode();
        LogSysopAction(SysopAction::ChatEnded);
        return 0;
    case SysopKey::MoreTime:
        Door.TimeCredit = static_cast<std::int16_t>(Door.TimeCredit + kTimeCreditStep_minutes);
        LogSysopAction(SysopAction::TimeCreditChanged);
        return 0;
    case SysopKey::LessTime:
        Door.TimeCredit = static_cast<std::int16_t>(Door.TimeCredit - kTimeCreditStep_minutes);
        LogSysopAction(SysopAction::TimeCreditChanged);
        return 0;
    case SysopKey::ToggleFilter:
        Door.FilterOn = !Door.FilterOn;
        LogSysopAction(SysopAction::FilterToggled);
        return scan_code;
    case SysopKey::SystemInfo:
        LogSysopAction(SysopAction::SystemInfo);
        ShowSystemInfo();
        return 0;
    case SysopKey::Help:
        LogSysopAction(SysopAction::Help);
        ShowSysopHelp();
        return 0;
    }
    return scan_code;
}

// An extended key arrives as 0 followed by its scan code; anything that is
// not a sysop key is handed back as its bare scan code. `took` is set when a
// key was read, a sysop key that is served here included.
std::uint8_t TakeLocalKey(bool& took) {
    if (!crt::KeyPressed()) return 0;
    took = true;
    const auto key = static_cast<std::uint8_t>(crt::ReadKey());
    if (key != 0 || !crt::KeyPressed()) return key;
    return ServeExtendedKey(static_cast<std::uint8_t>(crt::ReadKey()));
}

// The refresh reads the clock; keeping it to one pass in 1000 keeps the
// waiting loop cheap. Each refresh tells the machine when the clock next
// matters; without the status line nothing in the wait goes by the clock.
void CountPassForStatus(std::uint16_t& pass_counter) {
    if (!Door.StatusLineEnabled) {
        runtime::HintIdleIndefinitely();
        return;
    }
    ++pass_counter;
    if (pass_counter == 1) UpdateStatusLine();
    if (pass_counter == kPassesPerStatusRefresh) pass_counter = 0;
}

// After a pass that took nothing, the passes the machine has already slept
// through with nothing arriving would each find nothing too; they are
// counted at once, up to the pass that refreshes the status line, instead
// of being run one by one. (A pass that took a byte may have left more
// behind it in the driver's ring, where the machine sees no change.)
void CountQuietPasses(std::uint16_t& pass_counter) {
    if (!Door.StatusLineEnabled) {
        machine::TakeQuietPasses(std::numeric_limits<int>::max());
        return;
    }
    if (pass_counter == 0) return;  // the next pass refreshes
    const int taken = machine::TakeQuietPasses(kPassesPerStatusRefresh - pass_counter);
    pass_counter = static_cast<std::uint16_t>((pass_counter + taken) % kPassesPerStatusRefresh);
}

}  // namespace

// A hang-up ends the door; the BBS takes the line back. Only the sysop is
// told: there is nobody left to read it on the line.
void WatchCarrier() {
    if (Door.LocalMode || CommCarrierPresent()) return;
    crt::WriteLn("");
    crt::WriteLn("Carrier Dropped, returning to BBS.");
    LogDoorEnd(DoorEnd::CarrierDropped);
    runtime::Halt(0);
}

// A caller's byte and a local key can both be waiting in one pass. The
// caller's byte is taken first; the local keyboard is then left alone for
// this pass, so the sysop's key stays queued for the next wait instead of
// being lost.
std::uint8_t WaitForKey() {
    std::uint8_t key = 0;
    std::uint16_t pass_counter = 0;
    Door.LastKeyFromCaller = false;
    while (key == 0) {
        WatchCarrier();
        bool took = false;
        key = TakeCallerByte(took);
        // A pass that took nothing from the caller ends in a sleep at the
        // next pass's key test (KeyWaitSawEverything below): this pass's key
        // test needs no glance at the host before it, and the status line
        // is still drawn before the door sleeps.
        if (!took) machine::SpareNextGlance();
        if (key == 0) key = TakeLocalKey(took);
        CountPassForStatus(pass_counter);
        if (!took) {
            CountQuietPasses(pass_counter);
            machine::KeyWaitSawEverything();
        }
    }
    return key;
}
