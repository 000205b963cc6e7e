// Time per silent run of a two-stage surface process (and per black-oil table, below), as the black-oil tables run it once
// per collected fluid: stage S1 at 40 C and 30 bar fed by the whole laboratory feed, stage S2
// at 60 F and 1 atm fed by the liquid of S1, and the default products "Oil" (the liquid of S2)
// and "Gas" (both vapours), each flashed at stock-tank conditions: four flashes per run.
//
// Fluids: the six-component reference fluid and the twenty-component oil of the flash
// benchmark. Every run after the first starts the stage flashes from the K-values of the run
// before, as successive black-oil fluids do. The counters give the spread of single runs
// (p10, median, p90, in microseconds).

#include "equil_fluids.h"
#include "percentiles.h"
#include "lab/eos_lab.h"
#include "process/black_oil.h"
#include "process/collector.h"
#include "process/process.h"
#include "process/process_commands.h"
#include "support/lab_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace torquinal;
using namespace torquinal::equil_fluids;

// The fluid as a characterisation deck (Peng-Robinson, kij 0) with its feed; the table's
// columns are aligned, since units are found by the column they stand under.
std::string fluid_deck(const FluidData& fluid)
{
    const auto row = [](const char* a, const std::string& b, const std::string& c, const std::string& d,
                        const std::string& e) {
        char line[256];
        std::snprintf(line, sizeof line, "%-12s%-26s%-26s%-26s%-26s0\n", a, b.c_str(), c.c_str(), d.c_str(), e.c_str());
        return std::string(line);
    };
    const auto number = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    std::string deck = "CHAR " + std::string(fluid.name) + "\n";
    char heading[256];
    std::snprintf(heading, sizeof heading, "%-12s%-26s%-26s%-26s%-26sVT\n", "Comp", "MW", "Tc", "Pc", "AF");
    deck += heading;
    std::snprintf(heading, sizeof heading, "%-12s%-26s%-26s%-26s\n", "", "", "K", "Pa");
    deck += heading;
    for (const CompData& c : fluid.comps) deck += row(c.name, number(c.mw), number(c.tc_K), number(c.pc_Pa), number(c.af));
    deck += "END\nMIX FEED";
    for (double z : fluid.z) deck += " " + number(z);
    return deck + "\n";
}

const char* const kTrain = "TEMP 40 C\nPRES 30 bar\nSEP HP\nEND\nTEMP 60 F\nPRES 1 atm\nSEP STO\nEND\n"
                           "PROC SURF\nSTAGE S1\nSEP HP\nSTAGE S2\nSEP STO\nEND\nFLASH\n";

Process* find_process(EOSLab& lab)
{
    for (const auto& command : lab.commands)
        if (auto* defined = dynamic_cast<UserCmd<EOSLab, Process_Data>*>(command.get())) return defined->process.get();
    return nullptr;
}

void run(benchmark::State& state, const FluidData& fluid)
{
    testing::LabRun lab_run(fluid_deck(fluid) + kTrain);
    Process* process = find_process(lab_run.lab);
    if (process == nullptr || lab_run.counters.errors != 0) {
        state.SkipWithError("the process deck did not run");
        return;
    }
    lab_run.output_file.output_level = 0;
    lab_run.console_file.output_level = 0;
    Writer& out = lab_run.writer;
    process->run(out);

    std::vector<double> per_run;
    per_run.reserve(2000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        process->run(out);
        const auto t1 = std::chrono::steady_clock::now();
        if (per_run.size() < 2000) per_run.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(process->products().front()->fluid().moles);
    }
    if (lab_run.lab.calc_errors.highest_severity >= 2) state.SkipWithError("the process reported errors");
    state.SetItemsProcessed(state.iterations());
    set_percentile_counters(state, per_run);
}

void BM_ProcessSix(benchmark::State& state) { run(state, six_component()); }
void BM_ProcessTwenty(benchmark::State& state) { run(state, twenty_component()); }

BENCHMARK(BM_ProcessSix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessTwenty)->Unit(benchmark::kMicrosecond);

// Time per black-oil table of twenty collected states through the two-stage process at ten
// table pressures: twenty six-component feeds (methane from 0.25 to 0.63, the rest in equal
// parts) stored whole at 350 K and 400 bar, so every state gets its saturation search (oils
// and gases), a process run and an undersaturated point at every table pressure (at least
// twenty saturation searches, twenty process runs and two hundred flashes).
void BM_BlackOilTable(benchmark::State& state)
{
    std::string deck = fluid_deck(six_component()) + kTrain + "TEMP 350 K\nPRES 400 bar\n";
    for (int k = 0; k < 20; ++k) {
        const double c1 = 0.25 + 0.02 * k;
        const std::string rest = std::to_string((1.0 - c1) / 5.0);
        deck += "MIX FEED " + std::to_string(c1) + " " + rest + " " + rest + " " + rest + " " + rest + " " + rest +
                "\nFLASH\nCOLL BO\n  NFL\nEND\n";
    }
    testing::LabRun lab_run(deck);
    Process* process = find_process(lab_run.lab);
    Collector* collector = lab_run.lab.find_collector("BO");
    if (process == nullptr || collector == nullptr || collector->states.size() != 20 || lab_run.counters.errors != 0) {
        state.SkipWithError("the black-oil deck did not run");
        return;
    }
    lab_run.output_file.output_level = 0;
    lab_run.console_file.output_level = 0;
    std::vector<double> pressures;
    for (int i = 0; i < 10; ++i) pressures.push_back((50.0 + 25.0 * i) * 1e5);

    std::size_t entries = 0;
    std::vector<double> per_table;
    per_table.reserve(500);
    for (auto _ : state) {
        BlackOilTable table;
        const auto t0 = std::chrono::steady_clock::now();
        generate_black_oil_table(table, *collector, *process, lab_run.lab.cell(), lab_run.writer, pressures);
        const auto t1 = std::chrono::steady_clock::now();
        if (per_table.size() < 500) per_table.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        entries = table.entries.size();
        benchmark::DoNotOptimize(table.oil_surface_density);
    }
    if (lab_run.lab.calc_errors.highest_severity >= 2) state.SkipWithError("the table reported errors");
    state.counters["entries"] = double(entries);
    state.SetItemsProcessed(state.iterations());
    set_percentile_counters(state, per_table);
}

BENCHMARK(BM_BlackOilTable)->Unit(benchmark::kMillisecond);

}  // namespace
