// A whole pressure-temperature envelope trace ("P-T") from a cell that holds no K-values, on
// the six-component reference fluid and on the twenty-component oil of the flash benchmark,
// with the number of recorded points and of saturation searches of one trace as counters.

#include "equil_fluids.h"

#include "envelope/env_pt.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace {

using namespace torquinal;
using namespace torquinal::equil_fluids;

struct NoCommand : Command {
    void parse(Reader&, const std::string&) override {}
};

void run(benchmark::State& state, const FluidData& fluid)
{
    CellFixture f(fluid);
    f.cell.temperature = UnitValue(350.0, find_unit(Quantity::temperature, "K"));
    f.cell.pressure = UnitValue(100.0, find_unit(Quantity::pressure, "bar"));
    RunCounters counters;
    Writer out(&counters, nullptr, nullptr);
    NoCommand command;
    EnvPT pt;
    std::size_t points = 0;
    long searches = 0;
    for (auto _ : state) {
        std::fill(f.cell.ln_k.begin(), f.cell.ln_k.end(), 0.0);
        pt.clear_points();
        f.errors.clear();
        pt.trace_cell(f.cell, command, out);
        points = pt.point_count();
        searches = pt.search_count;
        benchmark::ClobberMemory();
    }
    // A trace that did not reach its end would time something else.
    if (!pt.incomplete.empty() || points < 50) {
        std::cerr << fluid.name << ": " << points << " points; " << pt.incomplete << "\n";
        std::abort();
    }
    state.counters["points"] = double(points);
    state.counters["searches"] = double(searches);
}

void BM_EnvelopeSix(benchmark::State& state) { run(state, six_component()); }
void BM_EnvelopeTwenty(benchmark::State& state) { run(state, twenty_component()); }

BENCHMARK(BM_EnvelopeSix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeTwenty)->Unit(benchmark::kMillisecond);

}  // namespace
