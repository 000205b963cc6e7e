// A silent gravitational segregation of the six-component oil (C1 to nC5 and nC10,
// Peng-Robinson, all kij = 0) from 350 K, 160 bar and 2000 m: ten rows from 1700 to 2600 m
// with their pressure, saturation pressure and C1 fraction, and the gas-oil contact searched
// (it lies 85 m above the reference). One iteration is one run of the experiment as a silent
// evaluation of a regression executes it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "equil/pvt_cell.h"
#include "expt/pvtz_expt.h"
#include "expt/segregation.h"
#include "fluid/tank.h"
#include "io/file.h"
#include "lab/eos_lab.h"
#include "table/data_column.h"
#include "support/deck.h"
#include "support/six_component_deck.h"

namespace {

using namespace torquinal;

const std::string kDeck = testing::kSixCharz + testing::kOilFeed + R"(TEMP 350 K
PRES 160 bar
DEPTH 2000 m
SEG
  GOC
  DEPTH  PRES  PSAT  Z-C1
  m      bar   bar
  1700
  1800
  1900
  2000
  2100
  2200
  2300
  2400
  2500
  2600
END
)";

void BM_SilentSegregationTenRows(benchmark::State& state)
{
    restart_expt_column_state();
    testing::DeckRun run(kDeck);
    EOSLab lab;
    try {
        lab.run(*run.reader, run.writer);
    } catch (const FatalError&) {
        state.SkipWithError(("the deck did not run:\n" + run.output()).c_str());
        return;
    }
    UserCmd<EOSLab, GSEG_Data>* seg = nullptr;
    for (const PtrTo<Command>& command : lab.commands)
        if (auto* found = dynamic_cast<UserCmd<EOSLab, GSEG_Data>*>(command.get())) seg = found;
    if (seg == nullptr) {
        state.SkipWithError("no SEG command");
        return;
    }
    // A silent evaluation: nothing is written, warnings are not reported.
    run.output_file.output_level = 0;
    run.console_file.output_level = 0;
    run.writer.report_threshold = 3;

    const std::vector<double> z{0.5, 0.1, 0.1, 0.1, 0.1, 0.1};
    PVTCell& cell = lab.cell();
    for (auto _ : state) {
        state.PauseTiming();
        cell.feed->set_moles(z, 1.0);
        cell.temperature.value = 350.0;
        cell.pressure.value = 160e5;
        cell.depth.value = 2000.0;
        state.ResumeTiming();
        seg->reset(run.writer);
        seg->execute(run.writer);
    }
    // The last run's table: the ten rows and the contact row (fourth, 84.75 m above the reference).
    const ExpTable* table = seg->experiment->results();
    const auto* depth = table != nullptr ? dynamic_cast<const DataColumn<double>*>(table->column("DEPTH", -1)) : nullptr;
    if (depth == nullptr || table->stage_count() != 11 ||
        std::fabs(depth->cell(11 + 3) - (2000.0 - 84.74975918904724)) > 1e-5)
        state.SkipWithError("wrong segregation table");
}
BENCHMARK(BM_SilentSegregationTenRows)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
