/*
 * Carries out the segregation run: it moves the laboratory's cell from a reference state up
 * through the measured depths and then down, and fills a results table on the way. run_depths
 * prepares the reference, its saturation and the table, in that order, then hands each pass to
 * run_pass, which steps until the depth is reached and adds a contact row at each stop before it.
 * The steps share a DepthRun and the snapshots, where the state just reached becomes the start for
 * the next depth. At the end come the comparisons, the weights and the tar labels, and the cell is
 * left in a saved state.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "base/missing.h"
#include "equil/pvt_cell.h"
#include "equil/search_support.h"
#include "expt/miscibility_report.h"
#include "expt/segregation.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/column_commands.h"

namespace torquinal {

namespace {

const double kGasConstant = 8314.46261815324;   // J/(kmol K)

// The saturation members of a depth, with their group (0 pressure, 1 temperature).
struct DepthMember {
    double ExptData::*member;
    int group;
    int search;   // -1 the condition itself, else a StageSearch
};
// One member pointer serves two records: in `positions` it tells whether and where the table has
// the column, in the row it names the value to fill.
constexpr std::array<DepthMember, 10> kDepthMembers{{
    {&ExptData::pressure, 0, -1},
    {&ExptData::sat_pressure_1, 0, static_cast<int>(StageSearch::saturation)},
    {&ExptData::dew_pressure_1, 0, static_cast<int>(StageSearch::dew_point)},
    {&ExptData::vap_pressure_1, 0, static_cast<int>(StageSearch::vapor)},
    {&ExptData::con_pressure_1, 0, static_cast<int>(StageSearch::convergence)},
    {&ExptData::temperature, 1, -1},
    {&ExptData::sat_temperature_1, 1, static_cast<int>(StageSearch::saturation)},
    {&ExptData::bub_temperature_1, 1, static_cast<int>(StageSearch::saturation)},
    {&ExptData::vap_temperature_1, 1, static_cast<int>(StageSearch::vapor)},
    {&ExptData::con_temperature_1, 1, static_cast<int>(StageSearch::convergence)},
}};

}  // namespace

double contact_depth_scale(const UnitValue& measured)
{
    // The floor of 1000 keeps the scale away from zero when the measured depth is missing or
    // small: 400 gives 1000, while 2500 gives 2500.
    return std::max(1000.0, measured.missing() ? 0.0 : std::fabs(measured.value));
}

// Works through the columns the table has, from left to right. Snapshot 2 keeps the state of the
// depth untouched, while snapshot 3 is a working state: the first pressure column and the first
// temperature column each leave their result in it, and later columns start from there. Returns
// true when the last column was both calculated and the first of its group, so that the cell
// already holds the final state.
bool PVTzGSEG::saturation_before(EOSLab& lab, ExptData& row, const ExptData& positions)
{
    PVTCell& cell = lab.cell();
    std::vector<TPzSet>& s = snapshots_;
    std::array<std::size_t, kDepthMembers.size()> order{};
    std::size_t count = 0;
    for (std::size_t m = 0; m < kDepthMembers.size(); ++m)
        if (!is_missing(positions.*kDepthMembers[m].member)) order[count++] = m;
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), [&positions](std::size_t a, std::size_t b) {
        return positions.*kDepthMembers[a].member < positions.*kDepthMembers[b].member;
    });

    // Zero means that no column of the group has set its condition yet.
    double fixed[2] = {0.0, 0.0};
    bool result = false;
    cell.restore(s[3]);
    for (std::size_t k = 0; k < count; ++k) {
        const DepthMember& m = kDepthMembers[order[k]];
        double& value = row.*m.member;
        const bool first = fixed[m.group] == 0.0;
        bool calculated = false;
        if (m.search < 0) {
            cell.restore(s[2]);
            // A condition column needs a new flash only if an earlier column of the other group
            // has moved the working state, for example a saturation temperature standing left of
            // the pressure. Otherwise the state of the depth already holds.
            const bool differs = m.group == 0 ? cell.temperature.value != s[3].temperature.value
                                              : cell.pressure.value != s[3].pressure.value;
            if (first && differs) {
                if (m.group == 0)
                    cell.temperature = s[3].temperature;
                else
                    cell.pressure = s[3].pressure;
                cell.flash();
                calculated = true;
            }
        } else if (m.group == 1) {
            value = stage_search_temperature(cell, static_cast<StageSearch>(m.search));
            calculated = true;
        } else if (m.member == &ExptData::sat_pressure_1) {
            // The step to this depth has already searched the saturation pressure and left its
            // state in snapshot 4, so it is used again unless an earlier temperature column has
            // changed the temperature.
            cell.restore(s[4]);
            if (cell.temperature.value == s[3].temperature.value) {
                // A search that found nothing at this depth leaves the failed value.
                value = depth_saturation_found_ ? cell.pressure.value : kFailed;
            } else {
                cell.temperature = s[3].temperature;
                value = stage_search_pressure(cell, StageSearch::saturation) ? cell.pressure.value : kFailed;
                calculated = true;
            }
        } else {
            // The row arrives with the upper pressure of the depth's own search in this member; it
            // is put into the cell before the search, unless it is missing or failed.
            if (m.member == &ExptData::dew_pressure_1 && !is_missing(value) && !is_failed(value))
                cell.pressure.value = value;
            value = stage_search_pressure(cell, static_cast<StageSearch>(m.search)) ? cell.pressure.value : kFailed;
            calculated = true;
        }
        // The first column of a group fixes its condition for the columns after it. A later one
        // only reports its value, and the restore takes the cell back to the working state.
        if (first) {
            cell.save(s[3]);
            fixed[m.group] = m.group == 0 ? cell.pressure.value : cell.temperature.value;
        } else {
            cell.restore(s[3]);
        }
        result = calculated && first;
    }
    // The columns above may have moved the working state, so the row takes its conditions from the
    // untouched snapshot.
    row.temperature = s[2].temperature.value;
    row.pressure = s[2].pressure.value;
    return result;
}

void PVTzGSEG::saturation_after(EOSLab&, ExptData& row, const ExptData&)
{
    row.sat_pressure_2 = row.sat_pressure_1;
    row.dew_pressure_2 = row.dew_pressure_1;
    row.vap_pressure_2 = row.vap_pressure_1;
    row.con_pressure_2 = row.con_pressure_1;
    row.sat_temperature_2 = row.sat_temperature_1;
    row.bub_temperature_2 = row.bub_temperature_1;
    row.vap_temperature_2 = row.vap_temperature_1;
    row.con_temperature_2 = row.con_temperature_1;
}

void PVTzGSEG::depth_basis(const PVTCell& cell, ExptData& row) const
{
    if (basis_kind == 1) {
        const double mw = cell.feed->total_mass();
        row.moles_1 = mw > 0.0 ? basis_mass / mw : kFailed;
    } else if (basis_kind == 2) {
        // The phase z-factors are weighted by the phase amounts: 0.6 at 0.8 and 0.4 at 0.5 give
        // 0.68. The molar volume z R T / P then comes out in m3/kmol, since the gas constant is
        // per kmol and the pressure is in Pa.
        const double z = cell.phase_count != 0 ? cell.vapor.amount * cell.vapor.z + cell.liquid.amount * cell.liquid.z
                                               : cell.overall_z();
        const double volume = z * kGasConstant * cell.temperature.value / cell.pressure.value;
        row.moles_1 = volume > 0.0 ? basis_volume / volume : kFailed;
    } else {
        row.moles_1 = basis_moles;
    }
    row.moles_removed = 0.0;
    row.mass_removed = 0.0;
}

void PVTzGSEG::insert_contact_row(const ExptData& row, std::vector<DepthRecord>& list, ExpTable& table,
                                  std::vector<double>& weights, bool sweep1) const
{
    // A stage number marks a measured row. Its place is looked up by row index because contact
    // rows inserted earlier shift it: stage 3 is row 2, which may by now stand at place 4. Contact
    // records hold row -1 and never match.
    if (!is_missing(row.stage) && row.stage >= 1) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].row + 1 != row.stage) continue;
            table.set_row(row, i);
            weights[i] = row.stage_weight;
            return;
        }
        return;
    }
    const std::vector<std::size_t> places = contact_places(list, row.depth, sweep1);
    // Inserting from the last place to the first keeps the remaining places valid: for places 1
    // and 4 the row goes in at 5 and then at 2. Table, weights and list must grow together, as
    // they are matched by position.
    for (auto p = places.rbegin(); p != places.rend(); ++p) {
        const std::size_t at = *p + 1;
        table.insert_row(row, at);
        weights.insert(weights.begin() + static_cast<std::ptrdiff_t>(at), 0.0);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), DepthRecord{row.depth, -1});
    }
}

void PVTzGSEG::mark_tar_zones(const std::vector<DepthRecord>& list, ExpTable& table) const
{
    ExptData row, positions, reset;
    make_records(table, row, positions, reset);
    const std::size_t n = std::min(list.size(), table.stage_count());
    std::vector<double> depths(n);
    std::vector<std::string> labels(n);
    for (std::size_t i = 0; i < n; ++i) {
        row = reset;
        // The labels are read from the second half of the table, which begins at stage_count().
        table.get_row(table.stage_count() + i, row);
        depths[i] = list[i].depth;
        labels[i] = row.zone;
    }
    std::vector<std::string> marked = labels;
    mark_tar_labels(depths, marked);
    for (std::size_t i = 0; i < n; ++i) {
        if (marked[i] == labels[i]) continue;
        // The row is loaded again so that set_row puts it back with just the label changed.
        // Clearing it first keeps values of the row handled before from staying in it.
        row = reset;
        table.get_row(table.stage_count() + i, row);
        row.zone = marked[i];
        table.set_row(row, i);
    }
}

void PVTzGSEG::run(Command& command, EOSLab& lab, Writer& out)
{
    laboratory = &lab;
    prepare_component_columns(lab, out);
    const int number = expt_column_state().counter;
    CalcSection section(command, lab, out, "Experiment", "experiment", number, 2);
    write_heading(section, out);
    damping_now(damping, damping_variable, lab);
    {
        PVTCell& cell = lab.cell();
        const CellOptionsGuard kept(cell);
        // An init2 setting that already orders below stability is kept; a higher one is lowered to
        // it. The braces end the guard's life before the section closes.
        cell.init2 = std::min(cell.init2, Init2::stability);
        cell.test2 = TestLevel::always;
        run_depths(command, lab, out, section, number);
    }
    section.close();
}

/// What the steps of a segregation run share: where it reports, the reference state, the
/// saturation and phase indicator carried from depth to depth, the contact found so far, and
/// the table with its working depth list and weights.
struct PVTzGSEG::DepthRun {
    DepthRun(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number)
        : command(command), lab(lab), out(out), section(section), number(number), cell(lab.cell()),
          errors(lab.calc_errors), report(output_list_active(out.results())),
          reference_temperature(cell.temperature), reference_pressure(cell.pressure),
          reference_depth(cell.depth)
    {
    }

    Command& command;
    EOSLab& lab;
    Writer& out;
    const CalcSection& section;
    int number;
    // This must stay declared before the reference values, whose initializers read through it.
    PVTCell& cell;
    ErrorList& errors;
    bool report;
    const UnitValue reference_temperature;
    // Unlike the other two this is not const: reference_state replaces it with the saturation
    // pressure when the reference has no pressure of its own.
    UnitValue reference_pressure;
    const UnitValue reference_depth;
    UnitValue measured_pressure;

    // The saturation search at the current depth (saturation type: 1 dew point, 0 bubble
    // point) and the phase indicator carried from depth to depth.
    double indicator = 1.0;
    double saturation = kMissing;
    double upper = kMissing;
    double saturation_type = 1.0;
    bool found = false;
    // The reference's saturation: its kind, value and indicator, and the value as shown.
    int kind = kPseudoVapor;
    UnitValue calculated;
    double reference_saturation = kMissing;
    double reference_indicator = 1.0;
    UnitValue contact;

    ExptData row, positions, reset;
    ExpTable* table = nullptr;
    std::vector<DepthRecord> list;
    std::vector<double> weights;
    std::vector<DepthPass> sweeps[2];
    bool saturation_column = false;
    // The row count before any contact row is inserted; run_pass recognizes the last measured row
    // by it.
    std::size_t n = 0;

    // The phase product of the state the next step starts from, the last depth reached and
    // the depth of the last transition found: its state may lie on either side of the
    // change, so a step that starts there does not search the same transition again.
    double product = 0.0;
    double last_depth = 0.0;
    double transition_depth = kMissing;
};

bool PVTzGSEG::reference_state(DepthRun& run)
{
    PVTCell& cell = run.cell;
    if (measured_saturation.value > 0.0) run.measured_pressure = measured_saturation;
    if (run.reference_pressure.value > 0.0)
        cell.flash();
    else
        run.found = saturation_at_depth(cell, run.saturation, run.upper, run.indicator, run.saturation_type,
                                        nullptr, true);
    if (!run.errors.successful()) return false;

    snapshots_.assign(6, TPzSet(cell));
    std::vector<TPzSet>& s = snapshots_;
    // A missing depth says that there is no previous depth yet: step_start then answers with the
    // reference and cross_transition does not search.
    s[2].depth.value = kMissing;
    // A negative flash (phase count 1) is one phase: the contact is at the reference only
    // when the reference really splits.
    if (cell.phase_count >= 2) run.contact = cell.depth;
    if (!(run.reference_pressure.value > 0.0) && run.found) {
        // Without a pressure of its own the reference is the fluid at its saturation point.
        cell.pressure.value = run.saturation;
        cell.flash();
        run.reference_pressure = cell.pressure;
        cell.save(s[0]);
        // The snapshots were made before the flash at the saturation pressure, so they are all
        // replaced, and the depth of snapshot 2 has to be cleared once more.
        for (int k = 1; k < 6; ++k) s[k] = s[0];
        s[2].depth.value = kMissing;
    }
    return true;
}

void PVTzGSEG::reference_saturation(DepthRun& run, bool positive_reference)
{
    PVTCell& cell = run.cell;
    setup_basis(cell);
    // A reference without a pressure was already searched in reference_state, so its result is
    // used here as it stands.
    if (positive_reference)
        run.found = saturation_at_depth(cell, run.saturation, run.upper, run.indicator, run.saturation_type,
                                        nullptr, saturation_kind > kMeaningless);
    // Values in Pa shown in the cell's pressure unit (the constructor would convert them).
    run.calculated = UnitValue(run.found ? run.saturation : kFailed, nullptr);
    run.calculated.unit = cell.pressure.unit;
    if (run.found) {
        // For a reference with its own pressure this moves the cell to the saturation point in
        // order to classify it; snapshot 0 still holds the reference state itself.
        if (cell.pressure.value != run.saturation) {
            cell.pressure.value = run.saturation;
            cell.flash();
        }
        run.kind = one_trivial_phase(cell) ? kCritical : (cell.vapor.amount > 0.5 ? kDewPoint : kBubblePoint);
    }
    // Kept aside because sweep 1 overwrites the running values and sweep 2 has to start from those
    // of the reference.
    run.reference_saturation = run.saturation;
    run.reference_indicator = run.indicator;
    if (run.errors.highest_severity >= run.out.report_threshold)
        run.errors.flush(run.out, run.section.lower_title(), run.command.location(), verdict_heading);
    run.errors.clear();
}

void PVTzGSEG::open_depth_table(DepthRun& run)
{
    results_ = std::make_unique<ExpTable>(measured);
    run.table = results_.get();
    make_records(*run.table, run.row, run.positions, run.reset);
    // A copy, because contact rows are inserted into the working list while by_row must still
    // describe the measured table for the next run.
    run.list = by_row;
    // Only the rows before the first given depth get the reference depth. With the reference at
    // 1000, the depths missing, 900, missing become 1000, 900, missing; plan_sweeps still puts the
    // last row into the reference pass.
    for (DepthRecord& r : run.list) {
        if (!is_missing(r.depth)) break;
        r.depth = run.reference_depth.value;
    }
    // A missing weight means that the row was not evaluated; run_depths looks for these after the
    // sweeps.
    run.weights.assign(run.table->stage_count(), kMissing);
    plan_sweeps(run.list, run.reference_depth.value, run.sweeps[0], run.sweeps[1]);
    run.saturation_column = !is_missing(run.positions.sat_pressure_1) || !is_missing(run.positions.sat_pressure_2);
    run.n = run.table->stage_count();
    run.last_depth = run.reference_depth.value;
}

bool PVTzGSEG::cross_transition(DepthRun& run, bool tracking, double& step_indicator, bool messages)
{
    PVTCell& cell = run.cell;
    std::vector<TPzSet>& s = snapshots_;
    const double previous = s[2].depth.value;
    const double current = cell.depth.value;
    // A search needs a saturation type that differs from the one carried from the previous depth.
    // A one-phase start (negative product) is enough; on a boundary (product 0) the direction
    // decides too: from 1000 to 900 a dew-point indicator gives 0.5 * 100 > 0 and is searched, a
    // bubble-point one is not. A two-phase start is never searched.
    if (!(tracking && !is_missing(previous) && previous != current && previous != run.transition_depth &&
          run.saturation_type != run.indicator &&
          (run.product < 0.0 || (run.product == 0.0 && (run.indicator - 0.5) * (previous - current) > 0.0))))
        return false;
    if (!find_saturation_depth(cell, s, step_indicator, run.saturation_type)) return false;
    run.contact = cell.depth;
    run.transition_depth = cell.depth.value;
    // The saturation found earlier belongs to the depth that was passed, so it is searched again
    // at the transition, where the cell now stands.
    run.found = saturation_at_depth(cell, run.saturation, run.upper, step_indicator, run.saturation_type, &s,
                                    messages);
    return true;
}

// Must run after the transition search, which compares the new state with the previous one that is
// overwritten here. Afterwards snapshots 2 and 3 are equal, as saturation_before expects.
void PVTzGSEG::record_depth_state(DepthRun& run, double step_indicator)
{
    std::vector<TPzSet>& s = snapshots_;
    depth_saturation_found_ = run.found;
    if (s[3].phase_count != 0) {
        // Amounts of 0.3 and 0.7 give 0.21 for two phases and an amount of 0 gives 0 on a
        // boundary, while a negative flash with 1.2 and -0.2 gives -0.24. Without a phase count
        // the product is set to -1, so it also reads as one phase.
        run.product = s[3].vapor.amount * s[3].liquid.amount;
    } else {
        s[3].liquid.amount = 1.0 - step_indicator;
        s[3].vapor.amount = step_indicator;
        run.product = -1.0;
    }
    // From here on the indicator is the saturation type of this depth, which the next step
    // compares with its own.
    run.indicator = run.saturation_type;
    s[2] = s[3];
    run.last_depth = s[3].depth.value;
}

bool PVTzGSEG::step_to_pass_depth(DepthRun& run, const DepthPass& pass, int sweep)
{
    PVTCell& cell = run.cell;
    std::vector<TPzSet>& s = snapshots_;
    // Going up, the contact is met coming from bubble-point fluid (0); going down, from dew-point
    // fluid (1).
    const double contact_type = sweep == 0 ? 0.0 : 1.0;
    const bool tracking = run.report || (contact_requested && (sweep == 0 || run.contact.missing()));
    double step_indicator = run.indicator;
    bool contact_row = !step_to_depth(pass.depth, run.indicator, run.product, cell, s, step_indicator, tracking);
    // Sweep 1 may replace a contact with a later one, whereas sweep 2 keeps one that is already
    // known. The indicator tested here is still that of the previous depth.
    if ((sweep == 0 || run.contact.missing()) && run.indicator == contact_type && cell.on_phase_boundary())
        run.contact = cell.depth;
    // Search messages matter only where a measured row will show the saturation pressure; a pass
    // without rows stays quiet.
    const bool messages = run.saturation_column && !pass.rows.empty();
    run.found = saturation_at_depth(cell, run.saturation, run.upper, step_indicator, run.saturation_type, &s,
                                    messages);
    if (cross_transition(run, tracking, step_indicator, messages)) contact_row = true;
    // A single phase at its saturation point, of the type this sweep comes from, also counts as
    // the contact.
    if (!(sweep == 1 && !run.contact.missing()) && run.saturation_type == contact_type && run.found &&
        one_trivial_phase(cell))
        run.contact = cell.depth;
    record_depth_state(run, step_indicator);
    return contact_row;
}

void PVTzGSEG::evaluate_depth_row(DepthRun& run, int measured_row, int sweep)
{
    PVTCell& cell = run.cell;
    const std::vector<TPzSet>& s = snapshots_;
    ExptData& row = run.row;
    row = run.reset;
    if (measured_row >= 0) {
        std::size_t at = 0;
        while (at < run.list.size() && run.list[at].row != measured_row) ++at;
        // The measured values are loaded first and the calculated ones written over them. A
        // contact row skips this and keeps the cleared stage, by which insert_contact_row tells
        // the two kinds apart.
        run.table->get_row(at, row);
        row.stage = measured_row + 1;
        if (is_missing(row.stage_weight)) row.stage_weight = 1.0;
    }
    row.zone = zone_text(s[3].phase_count, s[3].vapor.amount, s[3].liquid.amount);
    // Both values must be in the row before saturation_before runs: it uses the upper pressure for
    // the dew-point search and replaces the values of the columns it calculates.
    row.sat_pressure_1 = run.found ? run.saturation : kFailed;
    row.dew_pressure_1 = run.upper;
    // When the last column did not leave its own new state in the cell, the cell goes back to the
    // working state, on which the stage quantities below are based.
    if (!saturation_before(run.lab, row, run.positions)) cell.restore_and_check(s[3]);
    // insert_contact_row places a contact row by this depth, so it has to be set before that call.
    row.depth = cell.depth.value;
    depth_basis(cell, row);
    stage_before_removal(run.lab, row, run.positions, 1);
    removal_rule(row);
    apply_removal(run.lab, row, run.positions, 1);
    insert_contact_row(row, run.list, *run.table, run.weights, sweep == 0);
}

void PVTzGSEG::run_pass(DepthRun& run, const DepthPass& pass, int sweep)
{
    std::vector<TPzSet>& s = snapshots_;
    // The loop makes 51 attempts for a limit of 50, the first step and 50 more climbs, which is
    // the count the warning names.
    for (int again = 0; again <= kClimbLimit; ++again) {
        if (step_to_pass_depth(run, pass, sweep)) {
            // Stopped on a phase boundary short of the depth: a contact row, then climb on.
            evaluate_depth_row(run, -1, sweep);
            continue;
        }
        for (int r : pass.rows) {
            evaluate_depth_row(run, r, sweep);
            // saturation_before saves its column states into snapshot 3, so the depth's state is
            // put back before the next row of the same depth.
            s[3] = s[2];
            // The state of the last row in table order is kept, whichever pass reaches it;
            // run_depths leaves the cell there.
            if (static_cast<std::size_t>(r) + 1 == run.n) s[5] = s[2];
        }
        return;
    }
    // Its rows keep no calculated values; their measurements still count (see run_depths).
    for (int r : pass.rows)
        run.errors.add_warning("The segregation toward " + format_general(pass.depth, 8) + " m stopped on " +
                               std::to_string(kClimbLimit + 1) + " phase boundaries; stage " + std::to_string(r + 1) +
                               " there was not calculated");
}

void PVTzGSEG::write_depth_report(DepthRun& run)
{
    Writer& out = run.out;
    if (run.report) {
        std::string line = "Basis: " + value_text(basis_amount) + ", " + value_text(run.reference_depth) +
                           " deep, at " + value_text(run.reference_temperature) + " and " +
                           value_text(run.reference_pressure);
        write_line(out.results(), line, 1, damping != 1.0 ? 0 : 1);
        if (damping != 1.0) {
            std::string text = "Compositional damping factor: " + format_general(damping, 6);
            if (damping_variable >= 0)
                text += " (variable " + std::to_string(damping_variable + 1) + ", " +
                        run.lab.variable_name(damping_variable) + ")";
            write_line(out.results(), text, 0, 1);
        }
    }
    // The comparisons stand outside the report test, so they are made even when the results list
    // is inactive.
    if (saturation_kind > kMeaningless)
        run.lab.compare_measurement(out.results(), std::string(saturation_kind_label(saturation_kind)) + " Pressure",
                                    std::string(saturation_kind_label(run.kind)) + " Pressure", run.measured_pressure,
                                    run.calculated, run.measured_pressure.value, saturation_weight);
    // With a measured contact there is always one residual, also when no contact was found.
    if (!run.contact.missing() || !measured_contact.missing()) {
        UnitValue computed = run.contact;
        if (run.contact.missing()) {
            // A measured contact that the run did not find is compared with the failed value, in
            // the unit of the reference depth.
            computed.value = kFailed;
            computed.unit = run.reference_depth.unit;
        }
        run.lab.compare_measurement(out.results(), "Gas-Oil Contact Depth", "Gas-Oil Contact Depth",
                                    measured_contact, computed, contact_depth_scale(measured_contact),
                                    contact_weight);
    }
}

void PVTzGSEG::run_depths(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number)
{
    // Before the run's state copies the cell's temperature as the reference.
    lab.check_default_temperature();
    DepthRun run(command, lab, out, section, number);
    PVTCell& cell = run.cell;
    std::vector<TPzSet>& s = snapshots_;
    // Read before reference_state, which can set the pressure to a positive value; testing it
    // later would make reference_saturation repeat the search.
    const bool positive_reference = run.reference_pressure.value > 0.0;
    if (!reference_state(run)) return;
    reference_saturation(run, positive_reference);
    open_depth_table(run);

    // Up from the reference, then down from it; each sweep ends with the contact its last
    // state shows.
    for (int sweep = 0; sweep < 2; ++sweep) {
        if (sweep == 1) {
            if (run.sweeps[1].size() == 1) {
                // No row lies below the reference, so there is nothing to step to; a requested
                // contact still missing is searched from the reference state.
                if (contact_requested && run.contact.missing()) run.contact = gas_oil_contact(cell, s[0]);
                break;
            }
            // Sweep 1 left the snapshots and saturation values at its shallowest depth, so sweep 2
            // gets those of the reference back, again without a previous depth.
            s[2] = s[0];
            s[2].depth.value = kMissing;
            run.saturation = run.reference_saturation;
            run.indicator = run.reference_indicator;
        }
        run.product = 0.0;
        for (const DepthPass& pass : run.sweeps[sweep]) run_pass(run, pass, sweep);
        // The upward sweep ended with bubble-point fluid. A contact at exactly the last depth
        // stands; an earlier one is replaced by a search from the start of the last step, or
        // dropped when no contact was requested.
        if (sweep == 0 && run.indicator == 0.0 && (run.contact.missing() || run.contact.value != run.last_depth))
            run.contact = contact_requested ? gas_oil_contact(cell, s[1]) : UnitValue();
        if (sweep == 1 && contact_requested && run.contact.missing()) run.contact = gas_oil_contact(cell, s[1]);
    }

    write_depth_report(run);
    // Contact rows have weight 0. A measured row without one was never reached: its measured
    // values count all the same, against missing calculated ones, so that every evaluation of
    // a regression counts the same measurements.
    for (std::size_t i = 0; i < run.weights.size(); ++i) {
        if (!is_missing(run.weights[i])) continue;
        run.row = run.reset;
        run.table->get_row(i, run.row);
        run.weights[i] = is_missing(run.row.stage_weight) ? 1.0 : run.row.stage_weight;
    }
    if (run.report) mark_tar_zones(run.list, *run.table);
    // The stage numbers of the rows, contact rows between them: the regression names a
    // measurement by its stage.
    std::vector<int> stages(run.list.size());
    // The -1 of a contact row becomes 0, which no measured row has: rows 0, -1, 1 give stages 1,
    // 0, 2.
    for (std::size_t i = 0; i < stages.size(); ++i) stages[i] = run.list[i].row + 1;
    finish_results(*run.table, run.weights, lab, out, number, &stages);
    // Snapshot 5 is the state of the last measured row, or still the reference if that row was not
    // reached.
    cell.restore_and_check(s[5]);
}

}  // namespace torquinal
