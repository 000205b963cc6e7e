#include <algorithm>
#include <cmath>

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "expt/exp_table.h"
#include "expt/pvtz_expa.h"
#include "fluid/charzation.h"
#include "base/num_constants.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/file.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"

namespace torquinal {

namespace {

// Puts the cell's stability option for one-phase results back when the reference step ends,
// however it ends.
class Test1Guard {
public:
    explicit Test1Guard(PVTCell& cell) : cell_(cell), saved_(cell.test1)
    {
        // Every one-phase result of the reference step is tested for stability.
        if (cell.test1 == TestLevel::suspected) cell.test1 = TestLevel::trivial;
    }
    ~Test1Guard() { cell_.test1 = saved_; }
    Test1Guard(const Test1Guard&) = delete;
    Test1Guard& operator=(const Test1Guard&) = delete;

private:
    PVTCell& cell_;
    TestLevel saved_;
};

std::string value_text(const UnitValue& value)
{
    return format_general(value.display()) + " " + value.unit_label();
}

// Takes the unit of `value` when it has one, then its number unless missing.
void put_back(UnitValue& target, const UnitValue& value)
{
    if (value.unit != nullptr) target.unit = value.unit;
    if (!value.missing()) target.value = value.value;
}

}  // namespace

struct PVTzEXPA::Reference {
    UnitValue temperature;   // T0 with the cell's unit
    UnitValue pressure;      // P0 with the cell's unit
    UnitValue calculated;    // the saturation pressure found (failed when the search failed)
    UnitValue measured;      // the measurement, when one was given
    int kind = kPseudoVapor;
    bool searched = false;
    bool found = false;
};

bool PVTzEXPA::establish_reference(EOSLab& lab, Reference& ref)
{
    PVTCell& cell = lab.cell();
    ErrorList& errors = lab.calc_errors;
    ref.temperature = cell.temperature;
    ref.pressure = cell.pressure;
    const Test1Guard test1(cell);
    const bool at_pressure = ref.pressure.value > 0.0;

    reference_vapour_ = -1;
    bool search = saturation_kind > kMeaningless || !at_pressure;
    bool two_phase = false;
    if (!search) {
        cell.flash();
        if (!errors.successful()) return false;
        two_phase = cell.phase_count != 0;
        if (!two_phase) {
            // A one-phase feed is labelled by its saturation point; a failed search is no
            // problem of the experiment and leaves no message.
            search = true;
            errors.collect_warnings = false;
            errors.collect_errors = false;
        }
    }
    if (search) {
        ref.searched = true;
        // A GUESS is where the user wants the search to start. Without one it starts at its own
        // estimate, as the SATP command does: P0 is only where the basis is taken (often what an
        // earlier command left), and a search from a pressure far above the saturation point
        // can fail where the point exists.
        const bool guessed = guess.value > 0.0;
        if (guessed) cell.set_pressure(guess);
        ref.found = cell.saturation_pressure(1, nullptr, guessed ? SatFrom::cell_pressure : SatFrom::estimate);
        if (ref.found) {
            const bool identified = cell.phase_count != 0 || cell.liquid.root_kind * cell.vapor.root_kind <= -2;
            ref.kind = !identified ? kCritical : (cell.clamped_vapor_fraction() <= 0.5 ? kBubblePoint : kDewPoint);
        } else {
            cell.liquid.amount = 0.0;
            cell.vapor.amount = 1.0;
        }
        if (!errors.successful()) return false;
        reference_vapour_ = -1;
        if (ref.found && (ref.kind == kBubblePoint || ref.kind == kDewPoint)) {
            reference_vapour_ = ref.kind == kDewPoint ? 1 : 0;
            reference_temperature_ = cell.temperature.value;
            reference_psat_ = cell.pressure.value;
            reference_feed_.assign(std::size_t(cell.n), 0.0);
            for (int c = 0; c < cell.n; ++c) reference_feed_[std::size_t(c)] = cell.feed->moles(c);
        }
        ref.calculated = ref.found ? cell.pressure : UnitValue(kFailed, nullptr);
        ref.calculated.unit = cell.pressure.unit;
        // Without a positive value "SATP", "BUBP" and "DEWP" only ask for the calculated point.
        if (measured_saturation.value > 0.0) ref.measured = measured_saturation;
    }

    saved_k_.assign(cell.k.begin(), cell.k.end());
    if (search && at_pressure) {
        put_back(cell.pressure, ref.pressure);
        cell.flash();
        if (cell.phase_count != 0) saved_k_.assign(cell.k.begin(), cell.k.end());
    }
    return errors.successful();
}

double PVTzEXPA::setup_basis(PVTCell& cell)
{
    const double mw = cell.feed->total_mass();
    const double bv = cell.clamped_vapor_fraction();
    const double bl = cell.clamped_liquid_fraction();
    const bool split = cell.phase_count >= 2;
    const double zv = split ? cell.vapor.z : cell.feed_phase.z;
    const double zl = split ? cell.liquid.z : cell.feed_phase.z;
    const double v = (bv * zv + bl * zl) * kGasConstant * cell.temperature.value / cell.pressure.value;
    double a = basis_amount.value;
    if (basis_kind == 1) a /= mw;
    if (basis_kind == 2) a /= v;
    basis_moles = a;
    basis_mass = a * mw;
    basis_volume = a * v;
    inverse_basis_moles = 1.0 / basis_moles;
    inverse_basis_mass = 1.0 / basis_mass;
    inverse_basis_volume = 1.0 / basis_volume;
    return inverse_basis_moles;
}

void PVTzEXPA::write_heading(const CalcSection& section, Writer& out) const
{
    if (!output_list_active(out.results())) return;
    const std::string heading = section.title() + ": " + display_name();
    write_lines(out.results(), {heading, std::string(heading.size(), '=')}, 2, 1);
}

void PVTzEXPA::stage_injection(const ExptData& row, const ExptData& positions, double& moles, double& mass)
{
    moles = 0.0;
    mass = 0.0;
    // The leftmost injection column that the row gives decides.
    struct Target {
        double value;
        double position;
        int kind;
    };
    const Target targets[] = {
        {row.moles_injected, positions.moles_injected, 0},
        {row.moles_injected_per_volume, positions.moles_injected_per_volume, 1},
        {row.rel_moles_injected, positions.rel_moles_injected, 2},
        {row.mole_frac_injectant, positions.mole_frac_injectant, 3},
        {row.mass_injected, positions.mass_injected, 4},
        {row.mass_injected_per_volume, positions.mass_injected_per_volume, 5},
        {row.rel_mass_injected, positions.rel_mass_injected, 6},
        {row.mass_frac_injectant, positions.mass_frac_injectant, 7},
    };
    const Target* chosen = nullptr;
    for (const Target& t : targets) {
        if (is_missing(t.value) || !ExptData::requested(t.position)) continue;
        if (chosen == nullptr || t.position < chosen->position) chosen = &t;
    }
    if (chosen == nullptr) return;
    const double v = chosen->value;
    constexpr double kLeast = 0x1p-104;
    switch (chosen->kind) {
    case 0: moles = v; break;
    case 1: moles = v * basis_volume; break;
    case 2: moles = v * basis_moles; break;
    case 3: moles = v * basis_moles / std::max(1.0 - v, kLeast); break;
    case 4: mass = v; break;
    case 5: mass = basis_volume * v; break;
    case 6: mass = basis_mass * v; break;
    default: mass = v * basis_mass / std::max(1.0 - v, kLeast); break;
    }
}

void PVTzEXPA::finish_results(ExpTable& table, const std::vector<double>& weights, EOSLab& lab, Writer& out,
                              int number, const std::vector<int>* stages)
{
    table.residuals_and_statistics(lab, &weights, stages);
    if (output_list_active(out.results())) {
        table.print(out.results(), 3, 1, 0);
        for (OutFile* file : out.results().files)
            if (file->is_active()) file->owe_blank_lines(1);
    }
    if (lab.kind() == kFinalEvaluation) {
        table.plot(display_name(), static_cast<std::uint32_t>(number), out);
        table.write_latex_tables(table.user_latex_lines(), display_name(), std::string(), number, out);
    }
}

void PVTzEXPA::run(Command& command, EOSLab& lab, Writer& out)
{
    prepare_component_columns(lab, out);
    const int number = expt_column_state().counter;
    CalcSection section(command, lab, out, "Experiment", "experiment", number, 2);
    write_heading(section, out);
    run_stages(command, lab, out, section, number);
    section.close();
}

/// What the stages of a run share: the table with its weights, the amount in the cell, the
/// cumulative injection and removal, and the units the stage conditions are shown in.
struct PVTzEXPA::StageRun {
    explicit StageRun(EOSLab& lab) : lab(lab), cell(lab.cell()), errors(lab.calc_errors) {}

    EOSLab& lab;
    PVTCell& cell;
    ErrorList& errors;
    ExptData row, positions, reset;
    ExpTable* table = nullptr;
    std::vector<double> weights;
    std::size_t n = 0;
    double amount = 0.0;     // J: kmol in the cell at the start of a stage
    double injected = 0.0;   // O: cumulative kmol injected
    double removed_moles = 0.0;
    double removed_mass = 0.0;
    const Units* temperature_unit = nullptr;
    const Units* pressure_unit = nullptr;
};

void PVTzEXPA::write_reference(const StageRun& run, Writer& out, Reference& ref, bool basis_defined)
{
    const PVTCell& cell = run.cell;
    if (basis_defined && output_list_active(out.results())) {
        write_line(out.results(),
                   "Basis: " + value_text(basis_amount) + " at " + value_text(cell.temperature) + " and " +
                       value_text(cell.pressure),
                   1, 1);
    }
    if (saturation_kind > kMeaningless) {
        const double reference = ref.measured.value;
        run.lab.compare_measurement(out.results(), std::string(saturation_kind_label(saturation_kind)) + " Pressure",
                                    std::string(saturation_kind_label(ref.kind)) + " Pressure", ref.measured,
                                    ref.calculated, reference, saturation_weight);
    }
}

void PVTzEXPA::open_stage_table(StageRun& run)
{
    results_ = std::make_unique<ExpTable>(measured);
    run.table = results_.get();
    make_records(*run.table, run.row, run.positions, run.reset);
    run.n = run.table->stage_count();
    run.weights.assign(run.n, 1.0);
    for (std::size_t i = 0; i < run.n; ++i) {
        run.row = run.reset;
        run.table->get_row(i, run.row);
        if (!is_missing(run.row.stage_weight)) run.weights[i] = run.row.stage_weight;
    }
}

bool PVTzEXPA::set_stage_conditions(StageRun& run, int stage)
{
    PVTCell& cell = run.cell;
    const ExptData& row = run.row;
    if (!is_missing(row.temperature)) {
        cell.temperature.value = row.temperature;
        if (run.temperature_unit != nullptr) cell.temperature.unit = run.temperature_unit;
        if (!(row.temperature > 0.0))
            run.errors.add_fatal("The stage " + std::to_string(stage) + " temperature (" +
                                 value_text(cell.temperature) + ") was nonphysical");
    }
    if (!is_missing(row.pressure)) {
        cell.pressure.value = row.pressure;
        if (run.pressure_unit != nullptr) cell.pressure.unit = run.pressure_unit;
        if (!(row.pressure > 0.0))
            run.errors.add_fatal("The stage " + std::to_string(stage) + " pressure (" + value_text(cell.pressure) +
                                 ") was nonphysical");
    }
    return run.errors.successful();
}

bool PVTzEXPA::inject_to_target(StageRun& run)
{
    PVTCell& cell = run.cell;
    double target_moles = 0.0, target_mass = 0.0;
    stage_injection(run.row, run.positions, target_moles, target_mass);
    Tank& injection = *run.lab.inj;
    if (target_moles > 0.0 || target_mass > 0.0) {
        if (!cell.clean_stream(&injection, "injection")) return false;
        if (target_mass > 0.0) target_moles = target_mass / injection.total_mass();
    }
    if (target_moles > run.injected) {
        Tank& feed = *cell.feed;
        feed.assign_scaled(feed, run.amount);
        feed.add_moles_of(injection, target_moles - run.injected);
        feed.normalize(0.0);
        run.amount += target_moles - run.injected;
        run.injected = target_moles;
    }
    const double injected = run.injected;
    const double mw_injected = injected > 0.0 ? injection.total_mass() : 0.0;
    ExptData& row = run.row;
    row.moles_injected = injected;
    row.moles_injected_per_volume = injected * inverse_basis_volume;
    row.rel_moles_injected = injected * inverse_basis_moles;
    row.mass_injected = injected * mw_injected;
    row.mass_injected_per_volume = injected * inverse_basis_volume * mw_injected;
    row.rel_mass_injected = injected * mw_injected * inverse_basis_mass;
    row.mole_frac_injectant = injected / (injected + basis_moles);
    row.mass_frac_injectant = injected * mw_injected / (injected * mw_injected + basis_mass);
    return true;
}

void PVTzEXPA::flash_stage(StageRun& run)
{
    PVTCell& cell = run.cell;
    ExptData& row = run.row;
    if (!saturation_before(run.lab, row, run.positions)) {
        // A one-phase cell starts from the K-values of the last two-phase stage.
        if (cell.phase_count == 0 && int(saved_k_.size()) == cell.n) {
            for (int c = 0; c < cell.n; ++c) {
                cell.k[std::size_t(c)] = saved_k_[std::size_t(c)];
                cell.ln_k[std::size_t(c)] = std::log(saved_k_[std::size_t(c)]);
            }
            cell.set_key_components(cell.k.data());
        }
        cell.flash();
    }
    // The conditions the stage ran at, also where the row left them to the cell.
    if (is_missing(row.temperature)) row.temperature = cell.temperature.value;
    if (is_missing(row.pressure)) row.pressure = cell.pressure.value;
    if (cell.phase_count != 0) saved_k_.assign(cell.k.begin(), cell.k.end());
    // A single phase is named whatever the stages before it. Above the reference's saturation
    // point (the same fluid at the same temperature) it is that point's fluid, as a laboratory
    // names it: a condensate above its dew point is a gas (no liquid), an oil above its bubble
    // point a liquid. Elsewhere it is named as FLASH names a one-phase state, by the root of its
    // cubic; so is a negative flash (one phase, amounts outside 0 to 1), whose side follows the
    // K-values the split started from, here an earlier stage's.
    if (cell.phase_count < 2) {
        int vapour = cell.feed_phase.root_kind == 0 ? -1 : cell.feed_phase.root_kind > 0 ? 1 : 0;
        if (above_reference_point(cell)) vapour = reference_vapour_;
        if (vapour >= 0) {
            cell.liquid.amount = 1.0 - vapour;
            cell.vapor.amount = vapour;
        }
    }
}

bool PVTzEXPA::above_reference_point(const PVTCell& cell) const
{
    if (reference_vapour_ < 0 || cell.temperature.value != reference_temperature_ ||
        !(cell.pressure.value > reference_psat_) || int(reference_feed_.size()) != cell.n)
        return false;
    for (int c = 0; c < cell.n; ++c)
        if (cell.feed->moles(c) != reference_feed_[std::size_t(c)]) return false;
    return true;
}

void PVTzEXPA::remove_and_record(StageRun& run, std::size_t i)
{
    ExptData& row = run.row;
    row.moles_1 = run.amount;
    row.moles_removed = run.removed_moles;
    row.mass_removed = run.removed_mass;
    stage_before_removal(run.lab, row, run.positions, 0);
    removal_rule(row);
    apply_removal(run.lab, row, run.positions, 0);
    saturation_after(run.lab, row, run.positions);

    run.amount = row.moles_2;
    run.removed_moles = row.moles_removed;
    run.removed_mass = row.mass_removed;
    run.table->set_row(row, i);
}

void PVTzEXPA::run_stages(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number)
{
    StageRun run(lab);
    PVTCell& cell = run.cell;
    ErrorList& errors = run.errors;

    Reference ref;
    lab.check_default_temperature();
    if (!establish_reference(lab, ref)) return;
    if (errors.highest_severity >= out.report_threshold)
        errors.flush(out, section.lower_title(), command.location(), verdict_heading);
    errors.clear();

    // Without a pressure of its own the basis is the saturation point; none was found.
    const bool basis_defined = ref.pressure.value > 0.0 || ref.found;
    write_reference(run, out, ref, basis_defined);
    open_stage_table(run);
    if (!basis_defined) {
        errors.add_error("No saturation pressure was found to define the basis; give a reference pressure with PRES");
        // Every measurement still counts, as a missing result, so that a regression sees the
        // same residuals in every evaluation.
        run.table->residuals_and_statistics(lab, &run.weights);
        return;
    }

    setup_basis(cell);
    run.amount = basis_moles;
    run.temperature_unit = ref.temperature.unit;
    run.pressure_unit = cell.pressure.unit;
    // Without a reference pressure of its own the cell sits at the saturation point just found.
    chained_pressure_ = !(ref.pressure.value > 0.0);
    for (std::size_t i = 0; i < run.n; ++i) {
        const int stage = static_cast<int>(i) + 1;
        run.row = run.reset;
        run.table->get_row(i, run.row);
        if (is_missing(run.row.stage)) run.row.stage = stage;
        run.row.stage_weight = run.weights[i];
        if (!set_stage_conditions(run, stage)) return;
        if (!inject_to_target(run)) return;
        flash_stage(run);
        remove_and_record(run, i);
        chained_pressure_ = true;
    }
    finish_results(*run.table, run.weights, lab, out, number);
}

}  // namespace torquinal
