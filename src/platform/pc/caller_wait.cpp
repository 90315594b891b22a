// A wait for a caller as one more wait of the machine: the listening socket
// joins the descriptors the machine sleeps on, the console's keys are read
// as in the door's own waits and looked at here instead of by the door.
#include "platform/pc/caller_wait.h"

#include <poll.h>

#include <cstdint>
#include <string>

#include "platform/host/door_log.h"
#include "platform/host/host_clock.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"
#include "platform/pc/renderer.h"

namespace caller_wait {
namespace {

constexpr std::int64_t kLongestSlice_ms = 1000;
constexpr std::uint8_t kControlC = 3;
constexpr std::uint8_t kEscape = 27;
// The sysop's own end of a door nobody called: the board takes the node
// back as after any end the door decides.
constexpr int kCancelledWaitExitCode = 0;

// The descriptor waited on, watched in the machine's next wait.
class DescriptorWatch final : public machine::HostWaiter {
public:
    explicit DescriptorWatch(int fd) : fd_(fd) { machine::AddHostWaiter(this); }
    ~DescriptorWatch() override { machine::RemoveHostWaiter(this); }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    void PrepareWait(machine::WaitPlan& plan) override { handle_ = plan.Watch(fd_, POLLIN); }
    void FinishWait(const machine::WaitPlan& plan) override { ready_ = ready_ || plan.Answer(handle_) != 0; }
    bool Ready() const { return ready_; }

private:
    int fd_ = -1;
    std::size_t handle_ = machine::WaitPlan::kNoWatch;
    bool ready_ = false;
};

[[noreturn]] void EndCancelledWait(int com_number) {
    const std::string port = "COM" + std::to_string(com_number);
    program::ConsoleLine(port + ": the sysop cancelled the wait for a caller");
    door_log::SetEndReason("the sysop cancelled the wait for a caller on " + port);
    program::Halt(kCancelledWaitExitCode);
}

// An ALT key or text typed now would be served the moment the caller came
// in (a shell opened on them, their first answer made up): only the keys
// that call the wait off count, the rest are thrown away.
void TakeKeys(int com_number) {
    while (bios::KeyWaiting()) {
        const bios::Key key = bios::PopKey();
        if (key.ascii == kEscape || key.ascii == kControlC) EndCancelledWait(com_number);
    }
}

}  // namespace

bool AwaitInput(int com_number, int fd) {
    const DescriptorWatch watch(fd);
    machine::WaitUntil(host_clock::Monotonic_ns() + kLongestSlice_ms * host_clock::kNanosecondsPerMillisecond);
    TakeKeys(com_number);
    // What the console holds of a key not yet whole, or has not read, goes
    // too: the caller is in from here on.
    if (watch.Ready()) renderer::DropTypedKeys();
    return watch.Ready();
}

}  // namespace caller_wait
