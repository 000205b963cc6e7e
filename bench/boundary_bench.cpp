// Cold-start time of the two searches of the boundary and contact commands on the
// six-component reference fluid (C1 to nC5 and nC10, z = 0.5, 0.1 x 5, all kij = 0):
//
//   boundary: "BOUND TO 50 BAR" from 350 K and 300 bar, a flash at the start and the
//             bisections to the bubble point at 152.056 bar (passing the change into the
//             negative-flash region on the way);
//   contact:  "GOC" from 350 K, 160 bar and 2000 m, the walk up the graded column to the
//             contact 84.75 m higher.
//
// Every iteration starts from a cell without K-values, as the first calculation of an
// evaluation does. Run with --benchmark_repetitions=N for the median and spread. (The results
// are checked after the runs; DoNotOptimize is kept off doubles, whose "+m,r" constraint GCC
// may satisfy with a general register and so garble.)

#include "equil_fluids.h"

#include "equil/tpz_set.h"
#include "lab/boundary_command.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace torquinal;
using namespace torquinal::equil_fluids;

// The cell back at the reference without K-values or earlier results.
void cold_start(CellFixture& f, double T_K, double P_Pa, double depth_m)
{
    f.set_feed(kSixFeed);
    f.set_conditions(T_K, P_Pa);
    f.cell.depth.value = depth_m;
    std::fill(f.cell.ln_k.begin(), f.cell.ln_k.end(), 0.0);
    f.cell.phase_count = 0;
    f.errors.clear();
}

void BM_BoundaryToFiftyBar(benchmark::State& state)
{
    CellFixture f(six_component());
    for (auto _ : state) {
        cold_start(f, 350.0, 300e5, 0.0);
        TPzSet target(f.cell);
        target.pressure.value = 50e5;
        const bool found = search_boundary(f.cell, target);
        benchmark::DoNotOptimize(found);
    }
    if (std::fabs(f.cell.pressure.value / 15205591.870644504 - 1.0) > 0x1p-26) state.SkipWithError("wrong boundary");
}
BENCHMARK(BM_BoundaryToFiftyBar)->Unit(benchmark::kMicrosecond);

void BM_GasOilContact(benchmark::State& state)
{
    CellFixture f(six_component());
    for (auto _ : state) {
        cold_start(f, 350.0, 160e5, 2000.0);
        const bool found = f.cell.gas_oil_contact(1.0);
        benchmark::DoNotOptimize(found);
    }
    if (std::fabs(f.cell.depth.value - (2000.0 - 84.74975918904724)) > 1e-5) state.SkipWithError("wrong contact");
}
BENCHMARK(BM_GasOilContact)->Unit(benchmark::kMicrosecond);

}  // namespace
