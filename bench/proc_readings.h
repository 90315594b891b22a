// What the kernel tells of a running process: CPU time in nanoseconds (from
// schedstat, not the 10 ms ticks of stat), context switches (each one a
// wake-up of a process that sleeps), write calls, resident (now and at its
// peak), private and proportional memory.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bench {

struct ProcessReading {
    std::int64_t cpu_ns = 0;
    std::int64_t context_switches = 0;  // voluntary and involuntary
    std::int64_t resident_kib = 0;      // VmRSS
    std::int64_t peak_resident_kib = 0; // VmHWM
    std::int64_t proportional_kib = 0;  // Pss: shared pages divided among their users
    std::int64_t private_kib = 0;       // Private_Clean + Private_Dirty: pages no other process maps
    std::int64_t write_calls = 0;       // syscw of /proc/PID/io: write(), not send()
    bool valid = false;
};

ProcessReading ReadProcess(pid_t pid);

// Change between two readings of one process over elapsed_s.
struct UsageRate {
    double cpu_percent_of_core = 0;
    double wakeups_per_second = 0;
};
UsageRate RateBetween(const ProcessReading& before, const ProcessReading& after, double elapsed_s);

}  // namespace bench
