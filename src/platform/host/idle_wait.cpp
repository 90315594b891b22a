// The machine's one sleep on the host: ppoll() on what the parts watch.
#include "platform/host/idle_wait.h"

#include <poll.h>

#include <cerrno>

#include <algorithm>

#include "platform/host/host_clock.h"

namespace idle_wait {
namespace {

timespec Timeout(std::int64_t left_ns) {
    if (left_ns < 0) left_ns = 0;
    return timespec{static_cast<time_t>(left_ns / 1000000000), static_cast<long>(left_ns % 1000000000)};
}

}  // namespace

Outcome Sleep(WaitPlan& plan, bool glance_only) {
    const std::int64_t start_ns = host_clock::Monotonic_ns();
    const timespec timeout = Timeout(glance_only ? 0 : plan.Deadline_ns() - start_ns);
    std::vector<pollfd>& fds = plan.Descriptors();
    const int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
    Outcome outcome;
    outcome.waited_ns = host_clock::Monotonic_ns() - start_ns;
    outcome.woken = ready > 0 || (ready < 0 && errno == EINTR);
    return outcome;
}

// ---- Wait plans ------------------------------------------------------------------------------

void WaitPlan::Begin(std::int64_t deadline_ns) {
    descriptors_.clear();
    deadline_ns_ = deadline_ns;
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
