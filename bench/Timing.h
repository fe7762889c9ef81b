#pragma once

// What the benchmarks measure with: a wall-clock time and the median of samples.
#include "Support/ProcessChecks.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace quorvane::bench {

// The middle sample (the upper middle one of an even count).
inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Keeps the compiler from dropping the work that made `value` as unused: the value counts as
// read and written through memory here.
template <class Value> inline void keep(Value& value) {
    asm volatile("" : "+m"(value) : : "memory");
}

// A steady-clock interval in seconds.
inline double inSeconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// How long `work` takes, in seconds.
template <class Work> double seconds(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system time of a process, from /proc (clock ticks turned into seconds).
inline double processCpu(pid_t pid) {
    auto fields = testing::statFields(pid); // from the third field on: utime is the 14th
    double ticks = fields.size() > 12 ? std::stod(fields[11]) + std::stod(fields[12]) : 0;
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This process's time and that of its reaped children.
inline double ownCpu() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

} // namespace quorvane::bench
