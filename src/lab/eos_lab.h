#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "equil/pvt_cell.h"
#include "fluid/charz_user.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "lab/fitter.h"
#include "lab/name_map.h"
#include "report/reporter.h"
#include "units/units.h"

namespace torquinal {

class Collector;
class Process;
class Reader;
class Sep;
class Writer;
struct OutputList;

/// The laboratory: the one object that owns what a run works on (characterisations, named
/// mixtures, saved conditions, the equilibrium cell, the calculation and regression lists and
/// the stored commands). It is the context in which the input is read, and the regression
/// engine whose model evaluation resets it and re-executes every stored command in input
/// order. Its context is not immediate, so every top-level command is stored.
class EOSLab : public Charz_User, public Fitter, public Reporter {
public:
    /// An empty laboratory, reset once: the predefined mixtures "FEED", "EQL&", "EQV&",
    /// "NFL&", "NFV&", "INJ&", an unbound cell and the default viscosity and tension models.
    EOSLab();
    ~EOSLab() override;

    /// Reads the whole input under the limits of 20 errors and 50 warnings, runs the
    /// regression when variables are active ("Start of regression." ... "Regression finished
    /// after N iterations (M evaluations)."), then always the final evaluation. Any error
    /// from reading stops the run (`FatalError`) at the first evaluation.
    void run(Reader& in, Writer& out);

    /// One evaluation of the given kind: limits checked, error limit = errors + 20, output
    /// levels of the kind (initial and final write, the others are silent), reset, `reset`
    /// of every stored command, the variable table, `execute` of every stored command, and the
    /// RMS note when residuals were added.
    void evaluate_model(Writer& out, ErrorList& errors, int kind) override;

    /// Makes `charz` current when given, then binds the cell to the current characterisation
    /// when it is not bound to it already. Returns the current characterisation (or null).
    Charzation* current_charzation(Charzation* charz = nullptr) override;
    /// The "FEED" moles per component of `charz`: zeros without a feed, a converted copy
    /// when the feed is on another characterisation ("The feed stream could not be
    /// converted ..." as an error and zeros when that fails).
    std::vector<double> fluid_amounts(const Charzation& charz, ErrorList& errors) override;
    /// The cell's temperature with its unit.
    UnitValue current_temperature() override;
    /// Back to the fresh state: characterisations, saved values, mixtures and the maps of
    /// separators, processes and collectors emptied; the predefined mixtures and a new cell
    /// made; new default viscosity and tension models installed. Stored commands, regression
    /// variables and the process-wide settings are not touched.
    void reset() override;
    /// True while the final evaluation of the run is under way.
    bool final_evaluation_running() const override;

    /// The "Variable Definitions" table of the regression variables to the list.
    virtual void print_variables(const OutputList& list);

    /// Compares one calculated quantity with its measurement. The calculated value takes the
    /// measured value's unit. With a measurement, e = (calculated - measured) x 100 /
    /// reference (SI values), clamped to [-9999, 9999] (-9999 when not a number), joins the
    /// regression with `weight` (nothing for a weight not above 0), and two lines go to the
    /// list, both numbers in one format of the same decimals:
    ///   "Expt. LABEL =  value unit,  Weight Factor =  w"
    ///   "Calc. LABEL =  value unit,  Percent Error =  e"
    /// Without a measurement (missing value) only "Calc. LABEL = value unit" is written.
    virtual void compare_measurement(const OutputList& list, const std::string& expt_label,
                                     const std::string& calc_label, const UnitValue& measured,
                                     UnitValue& calculated, double reference, double weight);

    /// The named mixture emptied and bound to the current characterisation; made when absent
    /// (its stream name is `name` without a final '&').
    PtrTo<Tank> get_mixture(const std::string& name);
    /// The named mixture unchanged, or an empty handle.
    PtrTo<Tank> find_mixture(const std::string& name) const;
    Sep* find_separator(const std::string& name) const;
    Process* find_process(const std::string& name) const;
    Collector* find_collector(const std::string& name) const;

    /// The laboratory's own table, then the characterisation and equation-of-state tables,
    /// then the report commands' table.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    PVTCell& cell() { return *cell_; }
    /// For a calculation about to use the cell's temperature: once per run, while that is
    /// still the default of a new cell that no command set, a warning in the calculation list.
    void check_default_temperature();

    std::vector<std::string> title_lines;
    /// The calculation list, emptied by every calculation section; the cell reports here.
    ErrorList calc_errors;
    /// The regression list, flushed once after the regression.
    ErrorList regression_errors;
    NameMap<UnitValue> saved_temperatures;
    NameMap<UnitValue> saved_pressures;
    NameMap<UnitValue> saved_depths;
    NameMap<DynPtr<Tank>> mixtures;
    /// Objects owned by the commands that define them; the maps only refer to them.
    NameMap<Sep*> separators;
    NameMap<Process*> processes;
    NameMap<Collector*> collectors;
    PtrTo<Tank> feed;
    PtrTo<Tank> eql;
    PtrTo<Tank> eqv;
    PtrTo<Tank> nfl;
    PtrTo<Tank> nfv;
    PtrTo<Tank> inj;

private:
    /// The owning handle of a characterisation of the list (a borrowed one otherwise).
    PtrTo<Charzation> handle_of(Charzation* charz) const;

    DynPtr<PVTCell> cell_;
    bool default_temperature_reported_ = false;  // survives the evaluations' resets
};

}  // namespace torquinal
