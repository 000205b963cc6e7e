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
    return std::max(1000.0, measured.missing() ? 0.0 : std::fabs(measured.value));
}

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
            if (m.member == &ExptData::dew_pressure_1 && !is_missing(value) && !is_failed(value))
                cell.pressure.value = value;
            value = stage_search_pressure(cell, static_cast<StageSearch>(m.search)) ? cell.pressure.value : kFailed;
            calculated = true;
        }
        if (first) {
            cell.save(s[3]);
            fixed[m.group] = m.group == 0 ? cell.pressure.value : cell.temperature.value;
        } else {
            cell.restore(s[3]);
        }
        result = calculated && first;
    }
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
        table.get_row(table.stage_count() + i, row);
        depths[i] = list[i].depth;
        labels[i] = row.zone;
    }
    std::vector<std::string> marked = labels;
    mark_tar_labels(depths, marked);
    for (std::size_t i = 0; i < n; ++i) {
        if (marked[i] == labels[i]) continue;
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
        cell.init2 = std::min(cell.init2, Init2::stability);
        cell.test2 = TestLevel::always;
        run_depths(command, lab, out, section, number);
    }
    section.close();
}

void PVTzGSEG::run_depths(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number)
{
    PVTCell& cell = lab.cell();
    ErrorList& errors = lab.calc_errors;
    const bool report = output_list_active(out.results());
    lab.check_default_temperature();
    const UnitValue reference_temperature = cell.temperature;
    UnitValue reference_pressure = cell.pressure;
    const UnitValue reference_depth = cell.depth;
    UnitValue measured_pressure;
    if (measured_saturation.value > 0.0) measured_pressure = measured_saturation;

    // The reference state.
    double indicator = 1.0, saturation = kMissing, upper = kMissing, saturation_type = 1.0;
    bool found = false;
    if (reference_pressure.value > 0.0)
        cell.flash();
    else
        found = saturation_at_depth(cell, saturation, upper, indicator, saturation_type, nullptr, true);
    if (!errors.successful()) return;

    int kind = kPseudoVapor;
    snapshots_.assign(6, TPzSet(cell));
    std::vector<TPzSet>& s = snapshots_;
    s[2].depth.value = kMissing;
    UnitValue contact;
    // A negative flash (phase count 1) is one phase: the contact is at the reference only
    // when the reference really splits.
    if (cell.phase_count >= 2) contact = cell.depth;
    const bool positive_reference = reference_pressure.value > 0.0;
    if (!positive_reference && found) {
        // Without a pressure of its own the reference is the fluid at its saturation point.
        cell.pressure.value = saturation;
        cell.flash();
        reference_pressure = cell.pressure;
        cell.save(s[0]);
        for (int k = 1; k < 6; ++k) s[k] = s[0];
        s[2].depth.value = kMissing;
    }
    setup_basis(cell);
    if (positive_reference)
        found = saturation_at_depth(cell, saturation, upper, indicator, saturation_type, nullptr,
                                    saturation_kind > kMeaningless);
    // Values in Pa shown in the cell's pressure unit (the constructor would convert them).
    UnitValue calculated(found ? saturation : kFailed, nullptr);
    calculated.unit = cell.pressure.unit;
    if (found) {
        if (cell.pressure.value != saturation) {
            cell.pressure.value = saturation;
            cell.flash();
        }
        kind = one_trivial_phase(cell) ? kCritical : (cell.vapor.amount > 0.5 ? kDewPoint : kBubblePoint);
    }
    const double reference_saturation = saturation;
    const double reference_indicator = indicator;
    if (errors.highest_severity >= out.report_threshold)
        errors.flush(out, section.lower_title(), command.location(), verdict_heading);
    errors.clear();

    ExptData row, positions, reset;
    results_ = std::make_unique<ExpTable>(measured);
    ExpTable& table = *results_;
    make_records(table, row, positions, reset);
    std::vector<DepthRecord> list = by_row;
    for (DepthRecord& r : list) {
        if (!is_missing(r.depth)) break;
        r.depth = reference_depth.value;
    }
    std::vector<double> weights(table.stage_count(), kMissing);
    std::vector<DepthPass> sweeps[2];
    plan_sweeps(list, reference_depth.value, sweeps[0], sweeps[1]);
    const bool saturation_column = !is_missing(positions.sat_pressure_1) || !is_missing(positions.sat_pressure_2);
    const std::size_t n = table.stage_count();

    double product = 0.0;
    double last_depth = reference_depth.value;
    // The depth of the last transition found: its state may lie on either side of the
    // change, so a step that starts there does not search the same transition again.
    double transition_depth = kMissing;
    for (int sweep = 0; sweep < 2; ++sweep) {
        if (sweep == 1) {
            if (sweeps[1].size() == 1) {
                if (contact_requested && contact.missing()) contact = gas_oil_contact(cell, s[0]);
                break;
            }
            s[2] = s[0];
            s[2].depth.value = kMissing;
            saturation = reference_saturation;
            indicator = reference_indicator;
        }
        product = 0.0;
        const double contact_type = sweep == 0 ? 0.0 : 1.0;
        for (const DepthPass& pass : sweeps[sweep]) {
            for (int again = 0; again <= kClimbLimit; ++again) {
                const bool tracking = report || (contact_requested && (sweep == 0 || contact.missing()));
                double step_indicator = indicator;
                bool contact_row = !step_to_depth(pass.depth, indicator, product, cell, s, step_indicator, tracking);
                if ((sweep == 0 || contact.missing()) && indicator == contact_type && cell.on_phase_boundary())
                    contact = cell.depth;
                const bool messages = saturation_column && !pass.rows.empty();
                found = saturation_at_depth(cell, saturation, upper, step_indicator, saturation_type, &s, messages);
                const double previous = s[2].depth.value;
                const double current = cell.depth.value;
                if (tracking && !is_missing(previous) && previous != current && previous != transition_depth &&
                    saturation_type != indicator &&
                    (product < 0.0 || (product == 0.0 && (indicator - 0.5) * (previous - current) > 0.0))) {
                    if (find_saturation_depth(cell, s, step_indicator, saturation_type)) {
                        contact = cell.depth;
                        transition_depth = cell.depth.value;
                        contact_row = true;
                        found = saturation_at_depth(cell, saturation, upper, step_indicator, saturation_type, &s,
                                                    messages);
                    }
                }
                if (!(sweep == 1 && !contact.missing()) && saturation_type == contact_type && found &&
                    one_trivial_phase(cell))
                    contact = cell.depth;
                depth_saturation_found_ = found;
                if (s[3].phase_count != 0) {
                    product = s[3].vapor.amount * s[3].liquid.amount;
                } else {
                    s[3].liquid.amount = 1.0 - step_indicator;
                    s[3].vapor.amount = step_indicator;
                    product = -1.0;
                }
                indicator = saturation_type;
                s[2] = s[3];
                last_depth = s[3].depth.value;

                auto evaluate = [&](int measured_row) {
                    row = reset;
                    if (measured_row >= 0) {
                        std::size_t at = 0;
                        while (at < list.size() && list[at].row != measured_row) ++at;
                        table.get_row(at, row);
                        row.stage = measured_row + 1;
                        if (is_missing(row.stage_weight)) row.stage_weight = 1.0;
                    }
                    row.zone = zone_text(s[3].phase_count, s[3].vapor.amount, s[3].liquid.amount);
                    row.sat_pressure_1 = found ? saturation : kFailed;
                    row.dew_pressure_1 = upper;
                    if (!saturation_before(lab, row, positions)) cell.restore_and_check(s[3]);
                    row.depth = cell.depth.value;
                    depth_basis(cell, row);
                    stage_before_removal(lab, row, positions, 1);
                    removal_rule(row);
                    apply_removal(lab, row, positions, 1);
                    insert_contact_row(row, list, table, weights, sweep == 0);
                };
                if (contact_row) {
                    evaluate(-1);
                    continue;
                }
                for (int r : pass.rows) {
                    evaluate(r);
                    s[3] = s[2];
                    if (static_cast<std::size_t>(r) + 1 == n) s[5] = s[2];
                }
                break;
            }
        }
        if (sweep == 0 && indicator == 0.0 && (contact.missing() || contact.value != last_depth))
            contact = contact_requested ? gas_oil_contact(cell, s[1]) : UnitValue();
        if (sweep == 1 && contact_requested && contact.missing()) contact = gas_oil_contact(cell, s[1]);
    }

    if (report) {
        std::string line = "Basis: " + value_text(basis_amount) + ", " + value_text(reference_depth) + " deep, at " +
                           value_text(reference_temperature) + " and " + value_text(reference_pressure);
        write_line(out.results(), line, 1, damping != 1.0 ? 0 : 1);
        if (damping != 1.0) {
            std::string text = "Compositional damping factor: " + format_general(damping, 6);
            if (damping_variable >= 0)
                text += " (variable " + std::to_string(damping_variable + 1) + ", " +
                        lab.variable_name(damping_variable) + ")";
            write_line(out.results(), text, 0, 1);
        }
    }
    if (saturation_kind > kMeaningless)
        lab.compare_measurement(out.results(), std::string(saturation_kind_label(saturation_kind)) + " Pressure",
                                std::string(saturation_kind_label(kind)) + " Pressure", measured_pressure,
                                calculated, measured_pressure.value, saturation_weight);
    // With a measured contact there is always one residual, also when no contact was found.
    if (!contact.missing() || !measured_contact.missing()) {
        UnitValue computed = contact;
        if (contact.missing()) {
            computed.value = kFailed;
            computed.unit = reference_depth.unit;
        }
        lab.compare_measurement(out.results(), "Gas-Oil Contact Depth", "Gas-Oil Contact Depth", measured_contact,
                                computed, contact_depth_scale(measured_contact), contact_weight);
    }
    for (double& w : weights)
        if (is_missing(w)) w = 0.0;
    if (report) mark_tar_zones(list, table);
    finish_results(table, weights, lab, out, number);
    cell.restore_and_check(s[5]);
}

}  // namespace torquinal
