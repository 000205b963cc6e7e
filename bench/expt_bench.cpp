// A silent constant volume depletion of a twenty-component gas condensate (N2, CO2, C1 to nC6
// and ten pseudo-components from MW 96 to 500; Peng-Robinson, all kij = 0) at 380 K: the
// reference dew-point search at the basis (PRES 0, dew point 457 bar), then ten stages from
// 420 to 60 bar, each
// flashed, recorded before and after the removal of gas, with liquid saturation, moles
// removed, gas Z-factor and a gas composition compared with measured values. One iteration is
// one run of the experiment as a silent evaluation of a regression executes it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "equil/pvt_cell.h"
#include "expt/depletion.h"
#include "expt/pvtz_expt.h"
#include "fluid/tank.h"
#include "io/file.h"
#include "lab/eos_lab.h"
#include "support/deck.h"

namespace {

using namespace torquinal;

struct Comp {
    const char* name;
    double mw, tc_K, pc_Pa, af, z;
};

std::vector<Comp> condensate()
{
    std::vector<Comp> comps = {
        {"N2", 28.014, 126.2, 3394400.0, 0.0372, 0.005},   {"CO2", 44.01, 304.12, 7374000.0, 0.225, 0.02},
        {"C1", 16.0425, 190.555, 4598837.0, 0.01131, 0.78}, {"C2", 30.07, 305.4, 4883900.0, 0.098, 0.07},
        {"C3", 44.097, 369.8, 4245500.0, 0.152, 0.035},    {"IC4", 58.124, 408.14, 3648000.0, 0.177, 0.008},
        {"NC4", 58.124, 425.2, 3799700.0, 0.193, 0.012},   {"IC5", 72.151, 460.43, 3381000.0, 0.2275, 0.006},
        {"NC5", 72.151, 469.6, 3374100.0, 0.251, 0.005},   {"NC6", 86.178, 507.6, 3025000.0, 0.301, 0.008},
    };
    static const char* names[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"};
    const double amounts[] = {0.012, 0.009, 0.007, 0.006, 0.005, 0.004, 0.003, 0.002, 0.0015, 0.0015};
    for (int i = 0; i < 10; ++i) {
        const double t = i / 9.0;
        comps.push_back({names[i], 96.0 + 404.0 * t, 545.0 + 355.0 * t, 3.0e6 - 2.0e6 * t, 0.30 + 0.95 * t,
                         amounts[i]});
    }
    return comps;
}

std::string deck()
{
    std::string text = "CHAR TWENTY\nComp   MW        Tc        Pc         AF        VT\n                 K         Pa\n";
    std::string mix = "MIX FEED";
    char line[160];
    for (const Comp& c : condensate()) {
        std::snprintf(line, sizeof line, "%-6s %-9.4f %-9.3f %-10.0f %-9.5f 0\n", c.name, c.mw, c.tc_K, c.pc_Pa, c.af);
        text += line;
        std::snprintf(line, sizeof line, " %g", c.z);
        mix += line;
    }
    text += "END\n" + mix + "\nTEMP 380 K\nPRES 0 bar\nCVD\n  DEWP\n  P     LS      RMR     GZ       Y-C1\n"
            "  bar   %       %\n";
    const double stages[] = {420, 380, 340, 300, 260, 220, 180, 140, 100, 60};
    for (double p : stages) {
        std::snprintf(line, sizeof line, "  %-5g 15      40      0.88     0.81\n", p);
        text += line;
    }
    return text + "END\n";
}

void BM_SilentCvdTwentyComponents(benchmark::State& state)
{
    // Each call reads the deck into a laboratory of its own.
    restart_expt_column_state();
    testing::DeckRun run(deck());
    EOSLab lab;
    try {
        lab.run(*run.reader, run.writer);
    } catch (const FatalError&) {
        state.SkipWithError(("the deck did not run:\n" + run.output()).c_str());
        return;
    }
    Command* cvd = nullptr;
    for (const PtrTo<Command>& command : lab.commands)
        if (dynamic_cast<UserCmd<EOSLab, CVDG_Data>*>(command.get()) != nullptr) cvd = command.get();
    if (cvd == nullptr) {
        state.SkipWithError("no CVD command");
        return;
    }
    // A silent evaluation: nothing is written, warnings are not reported.
    run.output_file.output_level = 0;
    run.console_file.output_level = 0;
    run.writer.report_threshold = 3;

    std::vector<double> z;
    for (const Comp& c : condensate()) z.push_back(c.z);
    PVTCell& cell = lab.cell();
    for (auto _ : state) {
        state.PauseTiming();
        cell.feed->set_moles(z, 1.0);
        cell.temperature.value = 380.0;
        cell.pressure.value = 0.0;
        state.ResumeTiming();
        cvd->reset(run.writer);
        cvd->execute(run.writer);
        benchmark::DoNotOptimize(cell.feed->total_moles());
    }
}
BENCHMARK(BM_SilentCvdTwentyComponents)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
