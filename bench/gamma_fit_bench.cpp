// The Gamma fit of eight cuts generated from shape 2.2, average 230 and bound = origin 90
// (C7 ... C14P, cuts at 100 ... 215), from the default start values: on molecular weights and
// on the logarithms of the moles. Each repetition fits a fresh copy of the mixture with a new
// fitter, as one execution of a FIT command does (its report included). Counters: the fit's
// iterations and the fitted shape.

#include "fluid/gamma_settings.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "lab/gamma_fitter.h"
#include "support/lab_run.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace torquinal;

const char* const kCuts =
    "CHAR OIL\n"
    "COMP    MW                LMW\n"
    "C7      96.793713445865   90\n"
    "C8      106.714601775208  100\n"
    "C9      119.422258473281  112\n"
    "C10     133.200625249772  126\n"
    "C11     150.145921730777  140\n"
    "C12     172.442844007639  160\n"
    "C13     199.643865730747  185\n"
    "C14P    305.371475991349  215\n"
    "END\n"
    "MIX OIL 0.006319443381 0.025214516414 0.048990304668 0.063211794360 0.102988813724 "
    "0.132558311579 0.146074574435 0.474642241440\n";

void fit_cuts(benchmark::State& state, int kind)
{
    testing::LabRun run(kCuts);
    const Tank& oil = *run.lab.find_mixture("OIL");
    const std::vector<double> weights(std::size_t(oil.size()) + 1, -1.0);
    Tank mixture(oil);
    int iterations = 0;
    double shape = 0.0;
    for (auto _ : state) {
        reset_gamma_settings();
        mixture.assign(oil);
        std::unique_ptr<Gamma_Fitter> fitter;
        if (kind == 0) fitter = std::make_unique<Gam_MW_Fitter>();
        else fitter = std::make_unique<Gam_Amt_Fitter>(true);
        Gamma_Fitter::Request request;
        request.first = 0;
        request.weights = &weights;
        ErrorList errors;
        fitter->fit(request, mixture, run.writer, errors);
        iterations = fitter->iterations();
        shape = gamma_settings.gamma_values[0];
    }
    state.counters["iterations"] = iterations;
    state.counters["shape"] = shape;
}

void BM_GammaFitOnMolecularWeights(benchmark::State& state) { fit_cuts(state, 0); }
void BM_GammaFitOnLogMoles(benchmark::State& state) { fit_cuts(state, 2); }
BENCHMARK(BM_GammaFitOnMolecularWeights)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(BM_GammaFitOnLogMoles)->Unit(benchmark::kMillisecond)->Repetitions(10);

}  // namespace
