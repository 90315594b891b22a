// The unit tests' way to watch the program end: a halt hook that throws
// instead of leaving the process, and a runner that gives the exit code.
#pragma once

#include <functional>

#include "platform/rtl/runtime.h"

namespace testsupport {

struct HaltCalled {
    int code = -1;
};

[[noreturn]] inline void ThrowOnHalt(int code) { throw HaltCalled{code}; }

// Every Halt from here on throws HaltCalled (runtime::Halt has run the exit
// chain by then, as at a real end).
inline void TrapHalts() { runtime::SetHaltHook(ThrowOnHalt); }

// The exit code the action ended the program with, or -1 when it returned.
inline int HaltCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HaltCalled& halt) {
        return halt.code;
    }
    return -1;
}

}  // namespace testsupport
