#pragma once

#include <memory>
#include <string>
#include <vector>

#include "equil/solver_conventions.h"
#include "expt/exp_table.h"
#include "expt/expt_data.h"
#include "expt/pvtz_expt.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

class CalcSection;
class ErrorList;
class PVTCell;
class Tank;

/// Codes of a saturation point; `saturation_kind_label` gives "Meaningless", "Saturation",
/// "Bubble Point", "Dew Point", "Critical" and "Pseudo-Vapor". The user asks for 1 to 3
/// ("SATP&", "BUBP&", "DEWP&"); a reference search finds 2 or 3 (clear phase identity),
/// 4 (no identity) or 5 (nothing found: the single phase is taken as a vapour).
enum SaturationKind : int {
    kMeaningless = 0,
    kSaturation = 1,
    kBubblePoint = 2,
    kDewPoint = 3,
    kCritical = 4,
    kPseudoVapor = 5,
};
const char* saturation_kind_label(int kind);

/// A list of names compared under `keyword_compare` (the stage fluid names of one row).
using NameList = std::vector<std::string>;

/// The expansion experiment ("EXP&", "CCE&", "SWEL&") and the stage engine that every
/// depletion and the segregation experiment reuse. A run takes the laboratory's feed at the
/// cell's conditions as the reference, defines the basis amount there, then runs the rows of
/// the measured-data table as stages on the laboratory's cell: conditions, injection of the
/// injection mixture "INJ&", requested saturation conditions, flash, recording before
/// removal, the removal rule, recording after removal, stage fluids stored by name. It leaves
/// the cell at the last stage with the remaining fluid as "FEED".
///
/// Basis convention: with a positive cell pressure the basis volume is the feed's volume at
/// the cell's temperature and pressure; with "PRES 0 bar" (or a saturation kind requested and
/// no pressure) it is the volume at the saturation point found at the cell's temperature.
///
/// Kernels fill `ExptData` only; the result table prints, plots and writes LaTeX only when
/// its output is active. Residuals are added in every evaluation.
class PVTzEXPA : public PVTzExpt {
public:
    PVTzEXPA();
    ~PVTzEXPA() override;

    /// Reads the block, then checks the stage fluid names of every row (illegal and
    /// duplicate names are input errors; named mixtures are created empty).
    virtual void parse(Command& command, EOSLab& lab, Reader& in);
    /// One evaluation's run of the experiment (numbered section "Experiment k").
    virtual void run(Command& command, EOSLab& lab, Writer& out);
    /// "BAS&": one amount of moles (default unit family), mass or volume.
    virtual void set_basis(Reader& in);
    /// "SATP&" (1), "BUBP&" (2), "DEWP&" (3): an optional measured pressure, then options
    /// "WT"/"WGT"/"WGH&"/"WEIG&" weight and "GUESS" pressure.
    virtual void parse_conditions(Reader& in, int kind);
    /// "Expansion Without Fluid Removal"; each depletion has its own.
    virtual const std::string& title() const;
    /// Parse-time check of one stage fluid name: a collector (where allowed) must accept the
    /// characterisation; otherwise the name must not be reserved nor repeat in its row, and
    /// its mixture is made when missing.
    virtual void check_mixture_name(int stage, const std::string& name, EOSLab& lab, const NameList& reserved,
                                    NameList& row_names, ErrorList& errors, bool collector_allowed);
    /// Stores a stage stream under `name`: into the collector of that name for store kinds
    /// 0..3 (the cell's state, "EQL_Expt_001_Stg_004"), else into the mixture of that name.
    virtual void stage_fluid_names(int stage, const std::string& name, const Tank& stream, EOSLab& lab,
                                   int store_kind);
    /// N0, W0, V0 and their reciprocals from the cell at the reference state; returns 1/N0.
    virtual double setup_basis(PVTCell& cell);
    /// The cumulative injection target of a stage (kmol and kg), from the leftmost injection
    /// column the row gives.
    virtual void stage_injection(const ExptData& row, const ExptData& positions, double& moles, double& mass);
    /// Records the flashed stage before removal and stores its phases by name.
    virtual void stage_before_removal(EOSLab& lab, ExptData& row, const ExptData& positions, int flag);
    /// Retained liquid and gas fractions and removal indicators of the stage; the expansion
    /// keeps everything.
    virtual void removal_rule(const ExptData& row);
    /// Takes out what the removal rule says, records the stage after removal and leaves the
    /// remaining fluid (1 kmol) as the cell's feed.
    virtual void apply_removal(EOSLab& lab, ExptData& row, const ExptData& positions, int flag);
    /// Requested saturation conditions before removal, in the order of their columns. True
    /// when the cell was left in the stage's state by the last of them (no flash needed).
    virtual bool saturation_before(EOSLab& lab, ExptData& row, const ExptData& positions);
    /// Requested saturation conditions of the remaining fluid; the cell's conditions are put
    /// back afterwards.
    virtual void saturation_after(EOSLab& lab, ExptData& row, const ExptData& positions);

    /// The result table of the last run (null before the first).
    const ExpTable* results() const { return results_.get(); }

    /// Own table ("SATP&", "PSAT&", "BUBP&", "PBUB&", "DEWP&", "PDEW&", "BAS&"), then "ID".
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    // Basis of the run (kmol, kg, m3) and reciprocals.
    double basis_moles = 0.0;
    double basis_mass = 0.0;
    double basis_volume = 0.0;
    double inverse_basis_moles = 0.0;
    double inverse_basis_mass = 0.0;
    double inverse_basis_volume = 0.0;
    // Set by the removal rule at every stage.
    double retained_liquid = 1.0;
    double retained_gas = 1.0;
    double liquid_removal = 0.0;
    double gas_removal = 0.0;
    // Parsed.
    UnitValue measured_saturation;   ///< missing, or the pressure given after "SATP&"/"BUBP&"/"DEWP&"
    UnitValue guess;                 ///< starting pressure of the reference search
    UnitValue basis_amount;          ///< 1 mol by default; kmol, kg or m3 in SI
    double saturation_weight = 1.0;
    int saturation_kind = kMeaningless;
    int basis_kind = 0;              ///< 0 mole, 1 mass, 2 volume

protected:
    /// The identifier, or the title when there is none.
    std::string display_name() const;
    /// "Experiment k: NAME" and its rule of '=', when the results list is active.
    void write_heading(const CalcSection& section, Writer& out) const;
    /// The three stage records sized for the characterisation and every head that a record
    /// meets through `table` (so no head reaches past a vector).
    void make_records(const Table& table, ExptData& row, ExptData& positions, ExptData& reset) const;
    /// Statistics and residuals (every evaluation), the printed table when the results list
    /// is active, and in the final evaluation the plots and the LaTeX tables. `stages`, when
    /// given, numbers the rows in the regression's messages (see ExpTable).
    void finish_results(ExpTable& table, const std::vector<double>& weights, EOSLab& lab, Writer& out,
                        int number, const std::vector<int>* stages = nullptr);
    /// The result table of the last run.
    std::unique_ptr<ExpTable> results_;

private:
    // The laboratory reference state (temperature, pressure) of the run; false when a
    // fatal message stopped the run.
    struct Reference;
    bool establish_reference(EOSLab& lab, Reference& ref);
    // The run inside its calculation section: reference, basis, stages and results; it
    // returns early when a fatal message stops the experiment.
    void run_stages(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number);
    // Its steps, on the state they share.
    struct StageRun;
    // The basis line and the comparison of the reference's saturation pressure.
    void write_reference(const StageRun& run, Writer& out, Reference& ref, bool basis_defined);
    // The results table and the stage weights of its rows.
    void open_stage_table(StageRun& run);
    // The stage's temperature and pressure from its row; false after a fatal message.
    bool set_stage_conditions(StageRun& run, int stage);
    // Injects up to the stage's cumulative target and records the injection in the row;
    // false when the injection stream is unusable.
    bool inject_to_target(StageRun& run);
    // The stage's saturation conditions and flash; the K-values and phase of a two-phase
    // state are kept for the next one-phase stage.
    void flash_stage(StageRun& run);
    // Records the stage, removes what its rule says and stores the row.
    void remove_and_record(StageRun& run, std::size_t i);
    void record_lumps(const PVTCell& cell, ExptData& row, const ExptData& positions, const Tank& liquid,
                      const Tank& gas, bool before);
    // Where a stage's saturation-pressure column starts its search: at the cell's pressure
    // only when the experiment's own previous stage (or its reference search) left it there
    // and the row gives no pressure; else at the search's estimate.
    SatFrom stage_saturation_start(const ExptData& row) const;
    // The cell holds the reference fluid at the reference temperature above its saturation point.
    bool above_reference_point(const PVTCell& cell) const;
    std::vector<double> saved_k_;      // the cell's K-values of the last two-phase state
    // The reference's saturation point, which names a one-phase stage of the reference fluid
    // above it: a gas above a dew point, a liquid above a bubble point (-1 when it has none).
    int reference_vapour_ = -1;
    double reference_temperature_ = 0.0;
    double reference_psat_ = 0.0;
    std::vector<double> reference_feed_;   // the reference fluid's moles
    bool chained_pressure_ = false;    // the cell's pressure is one the experiment reached itself
    bool row_pressure_given_ = false;  // the stage's row gave its pressure
};

/// The parse of an experiment command: a new `Experiment` in the command's handle, which then
/// reads its block. Every experiment command's reset and execute hand the evaluation to it.
template <class Experiment, class Data>
void parse_experiment(UserCmd<EOSLab, Data>& command, Reader& in)
{
    command.experiment = DynPtr<PVTzEXPA>(new Experiment());
    command.experiment->parse(command, *command.owner, in);
}

/// The command data of "EXP&": the experiment it made while parsing.
struct EXPA_Data {
    PtrTo<PVTzEXPA> experiment;
};

/// The sub-keywords of an experiment block; they act while the block is read.
struct ExpSatP_Data {};
struct ExpBubP_Data {};
struct ExpDewP_Data {};
struct ExpBasis_Data {};

template <> void UserCmd<EOSLab, EXPA_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, EXPA_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, EXPA_Data>::execute(Writer& out);
template <> void UserCmd<PVTzEXPA, ExpSatP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PVTzEXPA, ExpBubP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PVTzEXPA, ExpDewP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PVTzEXPA, ExpBasis_Data>::parse(Reader& in, const std::string& word);

/// The saturation searches of the stage columns.
enum class StageSearch { saturation, dew_point, vapor, convergence };
/// The pressure of the search at the cell's temperature (the cell holds it); true when found.
/// `from` says where a saturation or dew-point search starts.
bool stage_search_pressure(PVTCell& cell, StageSearch search, SatFrom from = SatFrom::cell_pressure);
/// The temperature at which the search gives the cell's pressure, searched from the cell's
/// temperature, or the failed value; the cell's conditions are put back.
double stage_search_temperature(PVTCell& cell, StageSearch search);

/// The name under which an experiment stores a stage state in a collector:
/// EQL_Expt_001_Stg_004.
std::string experiment_state_name(int store_kind, int experiment, int stage);

}  // namespace torquinal
