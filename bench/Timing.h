#pragma once

// What the benchmarks measure with: a wall-clock time and the median of samples.
#include <algorithm>
#include <chrono>
#include <vector>

namespace quorvane::bench {

// The middle sample (the upper middle one of an even count).
inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// How long `work` takes, in seconds.
template <class Work> double seconds(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace quorvane::bench
