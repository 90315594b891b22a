// The machine's one sleep on the host: ppoll() on what the parts watch.
#include "platform/host/idle_wait.h"

#include <poll.h>
#include <sys/timerfd.h>

#include <cerrno>

#include <algorithm>

#include "platform/host/host_clock.h"

namespace idle_wait {
namespace {

// Below this the allowance ppoll() takes (a thousandth) is under a
// microsecond, less than arming the timer costs.
constexpr std::int64_t kExactEndFrom_ns = 1000000;

timespec Timeout(std::int64_t left_ns) {
    if (left_ns < 0) left_ns = 0;
    return timespec{static_cast<time_t>(left_ns / 1000000000), static_cast<long>(left_ns % 1000000000)};
}

// One timer for every exact end, made at the first: setting it again clears
// an expiry no wait has read. -1 when the host gives none; the wait then
// ends as loosely as ppoll() ends it.
int ExactEndTimer() {
    static const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    return fd;
}

// The timer's descriptor, set to fire at deadline_ns; -1 when there is none.
int ArmedExactEnd(std::int64_t deadline_ns) {
    const int fd = ExactEndTimer();
    if (fd < 0) return -1;
    itimerspec when{};
    when.it_value = Timeout(deadline_ns);
    return timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0 ? fd : -1;
}

}  // namespace

Outcome Sleep(WaitPlan& plan, bool glance_only) {
    const std::int64_t start_ns = host_clock::Monotonic_ns();
    const std::int64_t left_ns = glance_only ? 0 : plan.Deadline_ns() - start_ns;
    const timespec timeout = Timeout(left_ns);
    std::vector<pollfd>& fds = plan.Descriptors();
    // The timer watched last, after the parts' own descriptors, and taken
    // off again: their handles stay as they were given.
    const int timer_fd =
        plan.DeadlineEnding() == Ending::Exact && left_ns >= kExactEndFrom_ns ? ArmedExactEnd(plan.Deadline_ns()) : -1;
    if (timer_fd >= 0) fds.push_back(pollfd{timer_fd, POLLIN, 0});
    int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (timer_fd >= 0) {
        if (ready > 0 && fds.back().revents != 0) --ready;  // the clock, not a descriptor, ended it
        fds.pop_back();
    }
    Outcome outcome;
    outcome.waited_ns = host_clock::Monotonic_ns() - start_ns;
    outcome.woken = ready > 0 || (ready < 0 && errno == EINTR);
    return outcome;
}

// ---- Wait plans ------------------------------------------------------------------------------

void WaitPlan::Begin(std::int64_t deadline_ns, Ending ending) {
    descriptors_.clear();
    deadline_ns_ = deadline_ns;
    ending_ = ending;
}

std::size_t WaitPlan::Watch(int fd, short events) {
    descriptors_.push_back(pollfd{fd, events, 0});
    return descriptors_.size() - 1;
}

void WaitPlan::EndBy(std::int64_t deadline_ns) { deadline_ns_ = std::min(deadline_ns_, deadline_ns); }

short WaitPlan::Answer(std::size_t handle) const {
    return handle < descriptors_.size() ? descriptors_[handle].revents : 0;
}

}  // namespace idle_wait
