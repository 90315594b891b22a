// One door under measurement with its caller: the program is started in a
// scratch copy of the examples with COM1 wired to tcp:127.0.0.1:PORT, the
// bench listens on PORT and plays the caller over that loopback socket (a
// door that takes its caller's socket as an inherited descriptor gets the
// accepted end of the same kind of connection). The
// door's console is headless or on a pseudo-terminal the bench drains, as a
// sysop's terminal would.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

enum class Console { Headless, OnPty };

struct Program {
    std::string binary;
    std::vector<std::string> arguments;
    std::string configuration_lines = {};  // added to gifspect.ctl
    // Files written into the door's directory: name, content.
    std::vector<std::pair<std::string, std::string>> files = {};
    // Not empty: the caller's socket is inherited, its number given after
    // this option, in place of COM1's wiring.
    std::string socket_option = {};
    // The caller's socket is inherited and COM1 wired to it (HATCH_COM1=fd:N),
    // as a board hands a door its caller, instead of a connection the door
    // makes to the bench (tcp:).
    bool socket_in_wiring = false;
};

// Every door started from now on runs on these CPUs (sched_setaffinity in
// the child before it starts the door).
void PinDoorsTo(const cpu_set_t& cpus);

class DoorProcess {
public:
    DoorProcess(const Program& program, const std::filesystem::path& examples, Console console);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    bool Connected() const { return caller_fd_ >= 0; }
    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    Clock::time_point FirstByteAt() const { return first_byte_at_; }

    // Reads the caller's side until text has arrived after what earlier waits
    // consumed; false on timeout or hang-up.
    bool WaitForCallerText(const std::string& text, int timeout_ms);
    // The same for the next cursor move (ESC "[" row ";" column "f").
    bool WaitForCursorMove(int timeout_ms);
    // Everything the caller has received so far.
    const std::string& Received() const { return received_; }
    // The console's screen updates drained so far: bursts of output with more
    // than a pause between them.
    int ConsoleUpdates() const { return console_updates_; }
    // Where in Received() the last text waited for ended.
    std::size_t ConsumedBytes() const { return searched_from_; }

    void SendAsCaller(const std::string& bytes) const;
    void SendAsSysop(const std::string& bytes) const;
    // Drains the console (if any) for duration_ms, leaving the caller's side
    // unread, so the bench's own reading does not wake the door.
    void Idle(int duration_ms);

private:
    // Waits until find gives the end of what it looks for in the unconsumed
    // bytes (npos: not there yet), and consumes up to it.
    template <typename Find>
    bool WaitFor(Find find, int timeout_ms);
    bool ReadSome(int timeout_ms);
    void DrainConsole();

    std::filesystem::path directory_{};
    int listener_fd_ = -1;
    int caller_fd_ = -1;
    int console_fd_ = -1;
    pid_t pid_ = -1;
    Clock::time_point started_{};
    Clock::time_point first_byte_at_{};
    std::string received_{};
    std::size_t searched_from_ = 0;
    int console_updates_ = 0;
    Clock::time_point console_read_at_{};
};

double MillisecondsBetween(Clock::time_point from, Clock::time_point to);

}  // namespace bench
