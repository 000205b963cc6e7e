// Saturation pressures of the six-component Peng-Robinson fluid (C1, C2, C3, nC4, nC5, nC10;
// z = 0.5, 0.1 x 5; all kij = 0) from a cold start: every calculation begins without a
// pressure from an earlier point, at every temperature from 150 K to 420 K in 1 K steps.
// Counters: the median and the largest time of one calculation over the sweep (microseconds)
// and the number of temperatures where no saturation pressure was found.

#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace torquinal;

struct Component {
    const char* name;
    double tc_K, pc_Pa, af, mw;
};

const Component kComponents[] = {
    {"C1", 190.555, 4598837.0, 0.01131, 16.0425}, {"C2", 305.4, 4883900.0, 0.098, 30.07},
    {"C3", 369.8, 4245500.0, 0.152, 44.097},      {"NC4", 425.2, 3799700.0, 0.193, 58.124},
    {"NC5", 469.6, 3374100.0, 0.251, 72.151},     {"NC10", 617.6, 2107600.0, 0.49, 142.286},
};

PtrTo<Charzation> six_component_fluid()
{
    DynPtr<Charzation> charz(new Charzation(6));
    for (int i = 0; i < 6; ++i) {
        Compnent& c = charz->edit_component(i);
        c.name.assign(kComponents[i].name);
        c.tc = kComponents[i].tc_K;
        c.pc = kComponents[i].pc_Pa;
        c.af = kComponents[i].af;
        c.mw = kComponents[i].mw;
        c.vtran = 0.0;
        c.a_mod = 1.0;
        c.b_mod = 1.0;
    }
    charz->set_count(6);
    charz->set_eos(DynPtr<EOS>(new PR79_EOS()));
    return charz;
}

void BM_SaturationPressureSweep(benchmark::State& state)
{
    ErrorList errors;
    const PtrTo<Charzation> charz = six_component_fluid();
    PVTCell cell(errors);
    cell.set_charzation(charz);
    cell.feed->reset(charz.get());
    cell.feed->set_moles(std::vector<double>{0.5, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.0);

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
