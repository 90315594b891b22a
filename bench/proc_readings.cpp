// Readings of /proc/PID/schedstat, status, smaps_rollup and io.
#include "proc_readings.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace bench {
namespace {

std::string ProcPath(pid_t pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

// Lines of the form "Name:   value ..." (or "name: value"): the value of every line that starts
// with name, summed.
std::int64_t SumOfField(const std::string& path, const std::string& name) {
    // A file that cannot be opened yields no lines, so the sum is 0, the same as for a name that
    // is not found.
    std::ifstream in(path);
    std::string line;
    std::int64_t total = 0;
    while (std::getline(in, line)) {
        // The colon must follow the name directly, so "Pss" takes "Pss:" but not "Pss_Anon:".
        if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() || line[name.size()] != ':') continue;
        // stoll skips the blanks before the number and stops at the unit: "VmRSS:  1234 kB" adds
        // 1234.
        total += std::stoll(line.substr(name.size() + 1));
    }
    return total;
}

}  // namespace

ProcessReading ReadProcess(pid_t pid) {
    ProcessReading reading;
    std::ifstream schedstat(ProcPath(pid, "schedstat"));
    if (!(schedstat >> reading.cpu_ns)) return reading;
    const std::string status = ProcPath(pid, "status");
    reading.context_switches =
        SumOfField(status, "voluntary_ctxt_switches") + SumOfField(status, "nonvoluntary_ctxt_switches");
    reading.resident_kib = SumOfField(status, "VmRSS");
    reading.peak_resident_kib = SumOfField(status, "VmHWM");
    const std::string rollup = ProcPath(pid, "smaps_rollup");
    reading.proportional_kib = SumOfField(rollup, "Pss");
    reading.private_kib = SumOfField(rollup, "Private_Clean") + SumOfField(rollup, "Private_Dirty");
    reading.write_calls = SumOfField(ProcPath(pid, "io"), "syscw");
    reading.valid = true;
    return reading;
}

UsageRate RateBetween(const ProcessReading& before, const ProcessReading& after, double elapsed_s) {
    UsageRate rate;
    // Rates stay 0 without two valid readings and a positive time to divide by.
    if (!before.valid || !after.valid || elapsed_s <= 0) return rate;
    // For example, 50,000,000 ns more over 2 s is 0.05 s of CPU, or 2.5 percent.
    rate.cpu_percent_of_core = 100.0 * static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9 / elapsed_s;
    rate.wakeups_per_second = static_cast<double>(after.context_switches - before.context_switches) / elapsed_s;
    return rate;
}

}  // namespace bench
