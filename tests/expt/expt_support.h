#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expt/depletion.h"
#include "expt/exp_table.h"
#include "expt/pvtz_expa.h"
#include "lab/eos_lab.h"
#include "support/lab_run.h"
#include "support/six_component_deck.h"
#include "table/data_column.h"
#include "units/units.h"

namespace torquinal::testing {

/// The experiment made by the k-th experiment command of the laboratory (0-based), or null.
inline const PVTzEXPA* experiment_of(EOSLab& lab, std::size_t k)
{
    std::size_t seen = 0;
    for (const PtrTo<Command>& command : lab.commands) {
        const PVTzEXPA* found = nullptr;
        Command* c = command.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, EXPA_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, DFLG_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, DFLL_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CVDG_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CVDL_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CMDG_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CMDL_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CWDG_Data>*>(c)) found = e->experiment.get();
        if (auto* e = dynamic_cast<UserCmd<EOSLab, CWDL_Data>*>(c)) found = e->experiment.get();
        if (found != nullptr && seen++ == k) return found;
    }
    return nullptr;
}

/// The calculated (or, with `measured`, the measured) half of the first column named `word`
/// of the experiment's last result table, in SI or, with `displayed`, in the column's unit.
inline std::vector<double> column_values(const PVTzEXPA& experiment, const std::string& word, bool displayed = false,
                                         bool measured = false)
{
    std::vector<double> values;
    const ExpTable* table = experiment.results();
    if (table == nullptr) return values;
    const auto* column = dynamic_cast<const DataColumn<double>*>(table->column(word, -1));
    if (column == nullptr) {
        ADD_FAILURE() << "no column " << word;
        return values;
    }
    const std::size_t n = table->stage_count();
    for (std::size_t j = 0; j < n; ++j) {
        const double v = column->cell(measured ? j : n + j);
        values.push_back(displayed && column->unit != nullptr && !is_missing(v) && !is_failed(v)
                             ? column->unit->from_si(v)
                             : v);
    }
    return values;
}

/// A deck run on a fresh laboratory, with its first experiment.
struct ExptRun : LabRun {
    explicit ExptRun(const std::string& deck, bool run_now = true) : LabRun(deck, false)
    {
        // Every laboratory of the test process starts with heads of its own.
        restart_expt_column_state();
        if (run_now) run_checked();
    }
    /// Runs the deck; a run that ends early fails the test with what it wrote.
    void run_checked()
    {
        try {
            run();
        } catch (const FatalError&) {
            ADD_FAILURE() << "the run ended early:\n" << output();
        }
    }
    const PVTzEXPA& experiment(std::size_t k = 0)
    {
        const PVTzEXPA* found = experiment_of(lab, k);
        if (found == nullptr) throw std::runtime_error("no experiment");
        return *found;
    }
    std::vector<double> calc(const std::string& word, std::size_t k = 0)
    {
        return column_values(experiment(k), word, true);
    }
};

}  // namespace torquinal::testing
