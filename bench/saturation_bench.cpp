// Saturation pressures of the six-component Peng-Robinson fluid (C1, C2, C3, nC4, nC5, nC10;
// z = 0.5, 0.1 x 5; all kij = 0) from a cold start: every calculation begins without a
// pressure from an earlier point, at every temperature from 150 K to 420 K in 1 K steps.
// Counters: the median and the largest time of one calculation over the sweep (microseconds)
// and the number of temperatures where no saturation pressure was found.

#include "equil_fluids.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace torquinal;
using namespace torquinal::equil_fluids;

void BM_SaturationPressureSweep(benchmark::State& state)
{
    CellFixture f(six_component());
    ErrorList& errors = f.errors;
    PVTCell& cell = f.cell;

    std::vector<double> times;
    times.reserve(271);
    int failures = 0;
    double median_us = 0.0, max_us = 0.0;
    for (auto _ : state) {
        times.clear();
        failures = 0;
        for (int T = 150; T <= 420; ++T) {
            cell.temperature.value = T;
            cell.pressure.value = 0.0;
            errors.clear();
            const auto start = std::chrono::steady_clock::now();
            const bool found = cell.saturation_pressure(1);
            const auto stop = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(cell.pressure.value);
            times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
            if (!found) ++failures;
        }
        std::sort(times.begin(), times.end());
        median_us = times[times.size() / 2];
        max_us = times.back();
    }
    state.counters["median_us"] = median_us;
    state.counters["max_us"] = max_us;
    state.counters["failures"] = failures;
    state.SetItemsProcessed(int64_t(state.iterations()) * 271);
}
BENCHMARK(BM_SaturationPressureSweep)->Unit(benchmark::kMillisecond);

}  // namespace
