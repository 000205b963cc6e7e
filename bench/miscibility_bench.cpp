// Minimum miscibility pressures on the laboratory's cell, as the "MMP" command runs them:
//  - the ternary of the acceptance numbers (C1, NC4, NC10 oil 0.25/0.30/0.45 flooded with C1 at
//    370 K from 200 bar; two pressure scans);
//  - a seven-component oil (CO2, C1, C2, C3, NC4, NC5, NC10) flooded with a C1-C2-C3 gas at
//    360 K from 200 bar, whose condensing/vaporizing scan runs the mixing-cell chain at every
//    probe.
// Peng-Robinson, all kij = 0, 50 cells. Each repetition times whole runs; the median and the
// smallest and largest repetition give the spread. Counter: the pressure found (bar).

#include "expt/miscibility_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace torquinal;
using namespace torquinal::testing;

void run_mmp(benchmark::State& state, const std::string& deck)
{
    MiscFixture<MMP_Expt> f(deck, 50);
    PVTCell& cell = f.cell();
    const UnitValue start = cell.pressure;
    for (auto _ : state) {
        cell.pressure = start;
        f.run.output_text.str("");
        f.run.console_text.str("");
        f.expt->run();
        benchmark::DoNotOptimize(f.expt->mmp);
    }
    state.counters["mmp_bar"] = f.expt->mmp / 1e5;
}

void BM_TernaryMMP(benchmark::State& state)
{
    run_mmp(state, ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ 1 0 0\nTEMP 370 K\nPRES 200 bar\n");
}

void BM_SevenComponentMMP(benchmark::State& state)
{
    run_mmp(state, seven_component_deck() + "TEMP 360 K\nPRES 200 bar\n");
}

double smallest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double largest(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

BENCHMARK(BM_TernaryMMP)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest);
BENCHMARK(BM_SevenComponentMMP)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest);

}  // namespace
