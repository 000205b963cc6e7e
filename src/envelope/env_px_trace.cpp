// The P-X trace's driver: the trace of a cell from its setup to the end of the walk, the pure
// fluids' saturation pressures, the opening scan of the grid of mixtures and the walk's start;
// the cell's pressure, mixture and searches as every step of the trace sets them.

#include "envelope/env_px.h"

#include "base/missing.h"
#include "base/num_constants.h"
#include "envelope/env_px_support.h"
#include "io/text_format.h"
#include "lab/eos_lab.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace torquinal {

namespace {

constexpr int kGridLimit = 1000;
// The amount (per mole of feed) at which the trace's feed holds a component of the injection
// fluid that it lacks: far above the solver's floor, so that it counts as present, and far below
// anything the trace shows.
constexpr double kTraceAmount = 0x1p10 * amount_floor;
// Fractions of the other fluid this small are the first grid steps next to a pure fluid.
constexpr double kPureEnd = 1e-10;

}  // namespace

EnvPX::EnvPX()
    : plot_names{"P_vs_Xi",       "P_vs_Wi",       "P_vs_Xf",        "P_vs_Wf",        "LogP_vs_Xi",   "LogP_vs_Wi",
                 "LogP_vs_Xf",    "LogP_vs_Wf",    "P_vs_LogXi",     "P_vs_LogWi",     "P_vs_LogXf",   "P_vs_LogWf",
                 "LogP_vs_LogXi", "LogP_vs_LogWi", "LogP_vs_LogXf",  "LogP_vs_LogWf"}
{
}

EnvPX::~EnvPX() = default;

void EnvPX::trace(Command& command, EOSLab& lab, Writer& out)
{
    trace_cell(lab.cell(), lab.inj, command, out);
}

void EnvPX::mix_into(Tank& out, double f, double y)
{
    mix_feed_injectant(out, *feed_fluid, *injection_fluid, f, y);
}

void EnvPX::set_cell_pressure(PVTCell& cell, double si)
{
    cell.pressure.unit = work_->p_unit;
    if (si != kMissing) cell.pressure.value = si;
}

bool EnvPX::search(PVTCell& cell, int kind)
{
    ++search_count;
    return kind < 0 ? cell.dew_point_pressure() : cell.saturation_pressure(kind);
}

bool EnvPX::splits_at(PVTCell& cell, double si)
{
    set_cell_pressure(cell, si);
    cell.flash();
    return cell.phase_count >= 2;
}

bool EnvPX::splits_next_to_point(PVTCell& cell)
{
    // A search may stop on a split beyond the boundary whose phase of next to nothing holds the
    // mixture's trace components at amounts far from its own (a few 1e-14 of a heavy oil in
    // nitrogen, searched up from its lower dew points): the mixture is one phase on both sides
    // of it. Next to a true saturation point it splits on one side, within a part in 1e4, or
    // in 1e8 at the tip of a narrow two-phase range. Next to a critical point the range may be
    // narrower still, and the search's point stands.
    if (near_critical_state(cell)) return true;
    Work& w = *work_;
    cell.save(w.beside);
    const double p = cell.pressure.value;
    bool splits = false;
    for (double d = 1e-4; d >= 1e-8 && !splits; d *= 0.01)
        splits = splits_at(cell, p * (1.0 - d)) || splits_at(cell, p * (1.0 + d));
    cell.restore_and_check(w.beside);
    return splits;
}

bool EnvPX::mix_injectant(PVTCell& cell)
{
    if (!injection_fluid) return true;
    return cell.clean_stream(injection_fluid.get(), "injection");
}

void EnvPX::trace_cell(PVTCell& cell, const PtrTo<Tank>& injection, const Command& command, Writer& out)
{
    search_count = 0;
    above_range = false;
    notice.clear();
    injection_fluid = injection;
    if (!setup(cell, command, out)) return;
    feed_fluid = make_dyn<Tank>(*cell.feed);
    hold_every_component(*feed_fluid);
    // A mass basis needs a mass in both fluids: a fluid whose components all have a molecular
    // weight of 0 is reported like an empty one.
    if (!mole_basis) {
        for (const Tank* stream : {feed_fluid.get(), injection_fluid.get()}) {
            if (molecular_weight(*stream) > 0.0) continue;
            cell.errors().add_fatal(std::string("The ") + (stream == feed_fluid.get() ? "feed" : "injection") +
                                    " stream was empty (or never defined properly)");
            restore_solver_modes(cell);
            return;
        }
    }
    work_ = std::make_unique<Work>(cell, work_limit);
    reserve_points(1024);
    // Every dew point of the trace is checked against liquids rich in each component: past the
    // corner where another liquid takes over the boundary it is no point of it.
    const bool kept_liquid_trials = cell.rich_liquid_trials_at_dew_points;
    cell.rich_liquid_trials_at_dew_points = true;
    try {
        trace_on(cell);
        // A walk that finds the boundary only within a hair's breadth of one pure fluid (its
        // searches failing on every mixture beyond) has not traced the envelope across the range.
        const auto near_end = [&](const std::vector<double>& fractions) {
            return std::all_of(fractions.begin(), fractions.end(), [](double x) { return x <= kPureEnd; });
        };
        if (incomplete.empty() && point_count() > 0 && (near_end(feed_fractions) || near_end(injectant_fractions)))
            stop_trace(cell, std::string("because it found the boundary only next to the pure ") +
                                 (near_end(feed_fractions) ? "injection fluid" : "feed"));
        if (incomplete.empty()) refine_cricondenbar(cell);
    } catch (const BadTank&) {
        const bool feed_empty = mole_basis ? !(feed_fluid->total_moles() > 0.0) : !(feed_fluid->total_mass() > 0.0);
        cell.errors().add_fatal(std::string("The ") + (feed_empty ? "feed" : "injection") +
                                " stream was empty (or never defined properly)");
    }
    // A walk can close without a point to show: far below the critical temperatures every
    // saturation pressure it finds lies below the lowest pressure an envelope holds. That is
    // said, not left as an empty section.
    if (point_count() == 0 && incomplete.empty() && notice.empty() && cell.errors().highest_severity < 3) {
        notice = "A phase envelope could not be generated\nbecause no saturation pressure it found lies between " +
                 format_general(lower_pressure.display(), 6) + " and " + format_general(upper_pressure.display(), 6) +
                 " " + upper_pressure.unit_label();
    }
    cell.rich_liquid_trials_at_dew_points = kept_liquid_trials;
    cell.rich_trials_at_every_point = false;
    restore_solver_modes(cell);
}

void EnvPX::trace_on(PVTCell& cell)
{
    WalkState st(upper_pressure.value);
    end_member(cell, st.upper, st.p_feed_low, st.p_feed_dew, st.p_feed_high);
    cell.feed->assign(*injection_fluid);
    end_member(cell, st.upper, st.p_inj_low, st.p_inj_dew, st.p_inj_high);
    injectant_above_critical = st.p_inj_low == kMissing;
    if (!scan_grid(cell, st)) return;
    start_walk(cell, st);
    for (int step = 0;; ++step) {
        if (!walk_may_go_on(cell, st, step)) return;
        const double f_prev = st.off_grid ? st.f_at : st.f;
        const double y_prev = st.off_grid ? st.y_at : st.y;
        st.off_grid = false;
        bool found_new = step_to_next_mixture(cell, st);
        const bool below_top = st.below_top;
        const StepEnd end = pass_changes_in_step(cell, st, f_prev, y_prev, found_new);
        if (below_top) st.below_top = false;
        if (end == StepEnd::stop) return;
        if (end == StepEnd::step_over) continue;
        cell.restore_and_check(work_->target_copy);
        st.found_prev = found_new;
        if (st.k < 0 && st.f == 0.0) head_back_from_injectant(cell, st);
        else if (cell.pressure.value < st.upper) record_grid_mixture(cell, st);
        if (!close_branch(cell, st)) return;
    }
}

void EnvPX::hold_every_component(Tank& feed)
{
    // Every mixture with some of each fluid holds every component of either. The feed holds
    // those of the injection fluid that it lacks at a trace, so that the mixtures next to it and
    // the pure feed at the end of a mixing path are worked on alike: a component written at 0
    // in the feed then traces as one written at a trace amount there, rather than switching the
    // calculations to fewer components (one component never splits) at the very end of a path.
    if (!injection_fluid || !(feed.total_moles() > 0.0)) return;
    // The rows show the K-values of what the mixtures hold, not of the traces.
    trace_amount = 2.0 * kTraceAmount;
    const double trace = kTraceAmount * feed.total_moles();
    for (int i = 0; i < std::min(feed.size(), injection_fluid->size()); ++i)
        if (!(feed.moles(i) > 0.0) && injection_fluid->moles(i) > 0.0) feed.add_component_moles(i, trace);
}

void EnvPX::end_member(PVTCell& cell, double upper, double& low, double& dew, double& high)
{
    // The pure fluids: the upper saturation point from 0, the dew point, and the upper
    // saturation point from above when a dew point lies above the first.
    set_cell_pressure(cell, 0.0);
    low = search(cell, 1) ? cell.pressure.value : kMissing;
    dew = search(cell, -1) ? cell.pressure.value : kMissing;
    set_cell_pressure(cell, upper);
    if (search(cell, -1) && cell.pressure.value > low && search(cell, 1)) {
        high = cell.pressure.value;
    } else {
        high = low;
        if (low == kMissing) {
            // Two-phase from its dew point up to the upper bound (as water with hydrocarbons,
            // whose liquids stay apart at every pressure): its upper saturation point lies
            // above the range.
            if (splits_at(cell, upper)) high = upper;
        }
    }
}

bool EnvPX::scan_grid(PVTCell& cell, WalkState& st)
{
    // The opening scan of the whole grid: the first mixture that splits, the peak of the
    // upper saturation pressures and the start of a second branch.
    Work& w = *work_;
    const double limit = unit_constants().highest_pressure;
    bool any = false;
    double highest = -HUGE_VAL;
    double y_peak = 0.0;
    double y_tie = -1.0;
    bool returning = false;
    bool second = false;
    bool previous_above = false;
    SaturationStart scan_start;
    bool has_start = false;
    for (int pass = 0; pass < kGridLimit; ++pass) {
        if (w.exhausted()) {
            stop_trace(cell, w.exhausted_reason());
            return false;
        }
        mix_into(*cell.feed, st.f, st.y);
        set_cell_pressure(cell, 0.0);
        // Each search starts from the previous mixture's saturation point, and takes the full
        // route from zero pressure only when that start does not settle on a verified point.
        ++search_count;
        const bool found = cell.saturation_pressure(1, has_start ? &scan_start : nullptr);
        has_start = found && cell.saturation_start(scan_start);
        if (!found && !any && !above_range) {
            // A mixture before the first with an upper saturation point that is still
            // two-phase at the upper bound (as water with hydrocarbons, whose liquids stay apart
            // at every pressure): the boundary lies above the range there.
            above_range = splits_at(cell, st.upper);
            if (above_range) {
                any = true;
                st.f_s = st.f;
                st.y_s = st.y;
                set_cell_pressure(cell, 0.0);
                st.p_s = cell.pressure;
            }
        }
        if (found) {
            const double p = cell.pressure.value;
            if (!any) {
                any = true;
                st.f_s = st.f;
                st.y_s = st.y;
                st.p_s = cell.pressure;
            }
            if (p > highest) {
                highest = p;
                y_peak = st.y;
            } else if (p == highest) {
                y_tie = st.y;
            }
            if (p < limit) {
                if (!second) {
                    if (splits_at(cell, st.upper)) {
                        if (previous_above) {
                            returning = true;
                            st.y_b = st.y;
                        }
                    } else {
                        returning = false;
                        st.y_b = 2.0;
                    }
                }
            } else {
                if (returning) second = true;
                returning = false;
            }
            previous_above = p >= limit;
        }
        if (st.f == 0.0) break;
        next_fraction(st.f, st.y, st.r);
    }
    if (!second) st.y_b = 2.0;
    if (!any) {
        notice = "A phase envelope could not be generated\nbecause no two-phase mixture could be found";
        return false;
    }
    peak_injectant_fraction = (std::max(y_peak, y_tie) + y_peak) / 2.0;
    peak_feed_fraction = 1.0 - peak_injectant_fraction;
    return true;
}

void EnvPX::start_walk(PVTCell& cell, WalkState& st)
{
    // The start: the dew point of the first mixture that splits.
    Work& w = *work_;
    branch_count = 0;
    mix_into(*cell.feed, st.f_s, st.y_s);
    set_cell_pressure(cell, st.p_s.value);
    st.found_prev = search(cell, -1);
    cell.save(w.start);
    cell.save(w.record_nt);
    cell.save(w.target);
    record_point(cell, st.f_s, st.y_s, 0.5);
    if (st.y_s == 0.0) {
        // The walk comes back to the feed's upper saturation point, or to the upper bound
        // where the feed is two-phase up to it.
        if (st.p_feed_low == kMissing && st.p_feed_high >= st.upper) {
            set_cell_pressure(cell, st.upper);
            cell.flash();
        } else {
            set_cell_pressure(cell, st.p_feed_low);
            search(cell, 1);
        }
        cell.save(w.start);
        cell.restore_and_check(w.target);
    }
    st.f = st.f_s;
    st.y = st.y_s;
    st.toward_injectant = true;
    st.k = -1;
    search_up = !(st.p_inj_dew > 0.0 && cell.pressure.value > st.p_inj_dew);
    next_fraction_pair(st.f, st.y, st.r);
    st.a_mark = cell.is_trivial_result();
    st.b_mark = st.a_mark;
    st.f_r = st.f_s;
    st.y_r = st.y_s;
    st.reversals = 0;
    st.turns.reserve(kReversalLimit + 1);
}

}  // namespace torquinal
