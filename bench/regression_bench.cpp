// The end-to-end regression of the interaction parameter k(C1, nC10) of the six-component
// Peng-Robinson fluid to three measured bubble points (300, 350 and 400 K, made with k = 0.05),
// from k = 0 in [0, 0.1]: the laboratory's whole run of the deck (reading, regression and final
// evaluation) with its output written to memory. Counters: the regression's iterations, its
// evaluations (the final one not counted, as in the "Regression finished" note) and the
// regressed k.

#include "support/lab_run.h"
#include "support/regression_deck.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace torquinal;

void BM_RegressionOfOneInteractionParameter(benchmark::State& state)
{
    const std::string deck = regression_deck();
    int iterations = 0;
    int evaluations = 0;
    double k = 0.0;
    for (auto _ : state) {
        testing::LabRun run(deck);
        iterations = run.lab.iterations();
        evaluations = run.lab.evaluations() - 1;
        // The run writes its output, so nothing of it can be optimised away. (DoNotOptimize
        // on a double is avoided: this compiler and library hand back a wrong value.)
        k = run.lab.current_value(0);
    }
    state.counters["iterations"] = iterations;
    state.counters["evaluations"] = evaluations;
    state.counters["k"] = k;
}
BENCHMARK(BM_RegressionOfOneInteractionParameter)->Unit(benchmark::kMillisecond)->Repetitions(10);

}  // namespace
