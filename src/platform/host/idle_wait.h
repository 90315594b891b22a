// The idle wait: the one ppoll() the machine sleeps in, on every host
// descriptor its parts watch, and the notes the host's parts leave for the
// machine when something happened (activity, a host change). The machine
// (pc/machine) decides when to wait and how long; its parts that stand on
// the host (host lines, the console) say here what a wait watches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct pollfd;

namespace idle_wait {

// What one wait of the machine watches and how long it may last, built anew
// before every wait by the parts that stand on the host.
class WaitPlan {
public:
    // Watches a descriptor; the handle gives its answer after the wait.
    std::size_t Watch(int fd, short events);
    // The wait ends by this monotonic time at the latest.
    void EndBy(std::int64_t deadline_ns);
    // What the wait found on a watched descriptor (0: nothing; also for a
    // handle of no watch).
    short Answer(std::size_t handle) const;
    static constexpr std::size_t kNoWatch = static_cast<std::size_t>(-1);

    // The machine's side.
    void Begin(std::int64_t deadline_ns);
    std::int64_t Deadline_ns() const { return deadline_ns_; }
    std::vector<pollfd>& Descriptors() { return descriptors_; }

private:
    std::vector<pollfd> descriptors_;  // kept between waits: no allocation per wait
    std::int64_t deadline_ns_ = 0;
};

// A part of the machine that stands on the host: the devices behind their
// lines, the console.
class HostWaiter {
public:
    virtual ~HostWaiter() = default;
    // Before a wait: writes what is pending, watches what may end the wait.
    virtual void PrepareWait(WaitPlan& plan) { (void)plan; }
    // After it: takes what the host has for it, by the plan's answers.
    virtual void FinishWait(const WaitPlan& plan) { (void)plan; }
};

struct Outcome {
    bool woken = false;  // a descriptor (or a signal) ended it, not the clock
    std::int64_t waited_ns = 0;
};
// One sleep on the plan's descriptors, ended by the first one ready or the
// plan's deadline; with glance_only it does not sleep at all, only looks.
Outcome Sleep(WaitPlan& plan, bool glance_only);

// Whether a safe point may have work (a host change, an interrupt line that
// moved, a hook that joined), besides a noted signal: set by whatever gives
// it work, cleared by the safe point that did it. So a safe point with
// nothing new is two loads, inline, and no call.
inline bool safe_point_work_noted = true;
// Something happened that a program may react to: input arrived, output was
// queued, a key was pushed or taken, the screen changed, a pause ended.
// Inline: output notes it for every byte.
inline std::uint64_t activity_count = 0;
inline void NoteActivity() { ++activity_count; }
// A host side has something new for its device (input, modem lines, the
// line's end): the next safe point pumps the devices. Safe points with
// nothing new skip the pumps.
inline std::uint64_t host_change_count = 0;
inline void NoteHostChange() {
    ++host_change_count;
    safe_point_work_noted = true;
}
// A host line went down for good (a hang-up, an end of file): counted, so
// long work outside the door's code can tell one came without a safe point.
inline std::uint64_t lines_down_count = 0;
inline void NoteLineDown() { ++lines_down_count; }

}  // namespace idle_wait
