// A whole pressure-temperature envelope trace ("P-T") from a cell that holds no K-values, on
// the six-component reference fluid and on the twenty-component oil of the flash benchmark,
// with the number of recorded points and of saturation searches of one trace as counters.
// Likewise the pressure-composition envelope ("P-X") of each fluid with the injection gas
// C1 0.8, C2 0.15, C3 0.05 at 350 K.

#include "equil_fluids.h"

#include "envelope/env_pt.h"
#include "envelope/env_px.h"
#include "fluid/tank.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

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

void run_px(benchmark::State& state, const FluidData& fluid)
{
    CellFixture f(fluid);
    f.cell.temperature = UnitValue(350.0, find_unit(Quantity::temperature, "K"));
    f.cell.pressure = UnitValue(100.0, find_unit(Quantity::pressure, "bar"));
    RunCounters counters;
    Writer out(&counters, nullptr, nullptr);
    NoCommand command;
    // The injection gas on the fluid's own components.
    const PtrTo<Tank> injection = make_dyn<Tank>("INJ", f.charz.get());
    const std::pair<const char*, double> gas[] = {{"C1", 0.8}, {"C2", 0.15}, {"C3", 0.05}};
    for (const auto& [name, amount] : gas) {
        for (std::size_t i = 0; i < fluid.comps.size(); ++i) {
            if (std::string(fluid.comps[i].name) == name) injection->add_component_moles(int(i), amount);
        }
    }
    EnvPX px;
    std::size_t points = 0;
    long searches = 0;
    for (auto _ : state) {
        std::fill(f.cell.ln_k.begin(), f.cell.ln_k.end(), 0.0);
        px.clear_points();
        f.errors.clear();
        px.trace_cell(f.cell, injection, command, out);
        points = px.point_count();
        searches = px.search_count;
        benchmark::ClobberMemory();
    }
    if (!px.incomplete.empty() || points < 50) {
        std::cerr << fluid.name << ": " << points << " points; " << px.incomplete << "\n";
        std::abort();
    }
    state.counters["points"] = double(points);
    state.counters["searches"] = double(searches);
}

void BM_EnvelopeSix(benchmark::State& state) { run(state, six_component()); }
void BM_EnvelopeTwenty(benchmark::State& state) { run(state, twenty_component()); }

void BM_EnvelopePXSix(benchmark::State& state) { run_px(state, six_component()); }
void BM_EnvelopePXTwenty(benchmark::State& state) { run_px(state, twenty_component()); }

BENCHMARK(BM_EnvelopeSix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopePXSix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopePXTwenty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeTwenty)->Unit(benchmark::kMillisecond);

}  // namespace
