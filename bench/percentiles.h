#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

/// The spread of single timings (microseconds) as the counters p10_us, median_us and p90_us.
inline void set_percentile_counters(benchmark::State& state, std::vector<double>& times)
{
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::size_t(q * double(times.size() - 1))]; };
    state.counters["p10_us"] = at(0.1);
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
}
