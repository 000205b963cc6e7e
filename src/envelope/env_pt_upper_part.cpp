// The upper part of the P-T trace: where it starts below the end of the dew-point branch,
// the cricondentherm, and the walk downward in temperature (upper dew points, the critical
// region, bubble points), each grid temperature's changes of phase state passed in turn,
// until the pressure leaves the trace's range at its top or its bottom.

#include "envelope/env_pt.h"

#include "base/missing.h"
#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace torquinal {

namespace {

// The dew-point branch is followed past at most this many turns at its end.
constexpr int kTurnsFollowed = 4;

}  // namespace

using env_pt_support::kBoundaryAmount;
using env_pt_support::GridTemperature;
using env_pt_support::kGridPassLimit;
using env_pt_support::kRestartLimit;

bool EnvPT::find_upper_part(PVTCell& cell, TraceState& st)
{
    // The upper part: the first temperature at or below the last dew point with a saturation
    // pressure. One below the trace's lowest pressure, under a dew-point branch that lies
    // within the range, is no upper part of it: the upper part, if any, lies outside the
    // range, and what the searches find there (far down toward 0 K, at pressures a hundred
    // decades below the range) is never recorded. When the dew-point branch left the range at
    // its top, the boundary needs no upper part and the trace is complete without one.
    // Where the first temperature below the branch's end has none, the branch may go on past
    // a turn at its end (back to lower temperatures as the pressure rises, then up again): it is
    // then walked on from there.
    st.temp = GridTemperature{st.t_last.display(), 0, st.step / 5.0};
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return false;
        if (pass == 1 && !st.dew_branch_at_top && st.turns < kTurnsFollowed && dew_branch_past_turn(cell, st)) {
            ++st.turns;
            return walk_dew_branch(cell, st) && end_dew_branch(cell, st) && find_upper_part(cell, st);
        }
        if (pass == kGridPassLimit || !(UnitValue(st.temp.display(), st.ut).value > 0.0)) {
            if (!st.dew_branch_at_top)
                stop_trace(cell, "because no saturation pressure was found below the dew-point branch");
            return false;
        }
        cell.set_temperature(UnitValue(st.temp.display(), st.ut));
        cell.pressure.value = 0.0;
        ++search_count;
        if (cell.saturation_pressure(1)) {
            if (cell.pressure.value >= lower_pressure.value) break;
            if (!st.dew_branch_at_top)
                stop_trace(cell,
                           "because the saturation pressures below the dew-point branch lie below the trace's range");
            return false;
        }
        st.temp.fifths -= 5;
    }
    return true;
}

bool EnvPT::locate_cricondentherm(PVTCell& cell, TraceState& st)
{
    // Up to the cricondentherm in fifths of the step.
    Work& w = st.w;
    int n = 0;
    for (;;) {
        if (halted(cell)) return false;
        if (n == 5 * kGridPassLimit) {
            stop_trace(cell, "because the saturation pressures did not end at a cricondentherm");
            return false;
        }
        ++n;
        cell.save(w.k);
        ++st.temp.fifths;
        cell.set_temperature(UnitValue(st.temp.display(), st.ut));
        ++search_count;
        if (!cell.saturation_pressure(1)) break;
    }
    cell.save(w.f);
    cell.restore_and_check(w.k);

    st.s = true;
    st.t = false;
    w.a = w.f;
    ++search_count;
    bool located = cell.refine_boundary(w.a, st.s, st.t, kMissing, 1);
    for (int restart = 0; located && st.t; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the cricondentherm could not be located");
            return false;
        }
        cell.restore_and_check(w.a);
        st.s = true;
        st.t = false;
        w.a = w.f;
        ++search_count;
        located = cell.refine_boundary(w.a, st.s, st.t, kMissing, 1);
    }
    cell.save(w.l);
    step_along_boundary(cell);
    st.temp.fifths -= n % 5 == 0 ? 5 : n % 5;
    return true;
}

void EnvPT::walk_upper_part(PVTCell& cell, TraceState& st)
{
    // Downward in temperature along the upper part.
    Work& w = st.w;
    st.was_trivial = cell.is_trivial_result();
    st.recorded_trivial = st.was_trivial;
    st.rising = true;
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return;
        if (pass == kGridPassLimit) {
            stop_trace(cell, "because the pressure did not leave the trace's range within " +
                                 std::to_string(kGridPassLimit) + " grid temperatures");
            return;
        }
        if (!(UnitValue(st.temp.display(), st.ut).value > 0.0)) {
            stop_trace(cell, "because the temperature fell to zero before the pressure left the trace's range");
            return;
        }
        const bool found = search_upper_at(cell, st);
        if (!pass_changes_at(cell, st, found)) return;
        cell.restore_and_check(w.a);
        st.s = st.t;
        if (st.s) w.upper_part.add(cell);
        else w.upper_part.clear();

        if (cell.pressure.value >= upper_pressure.value) {
            end_at_top(cell);
            return;
        }
        if (cell.pressure.value < lower_pressure.value) {
            end_at_bottom(cell, st, found);
            return;
        }
        record_upper_point(cell, st);
        st.temp.fifths -= 5;
    }
}

bool EnvPT::search_upper_at(PVTCell& cell, TraceState& st)
{
    // The saturation pressure at the next grid temperature into A, the cell kept in its state;
    // C the far end of the changes between the two.
    Work& w = st.w;
    cell.save(w.c);
    if (!st.rising) cell.pressure.value = 0.0;
    cell.set_temperature(UnitValue(st.temp.display(), st.ut));
    ++search_count;
    const bool continued = w.upper_part.predict(cell.temperature.value, w.start);
    const bool found = cell.saturation_pressure(1, continued ? &w.start : nullptr);
    st.t = found;
    cell.save(w.a);
    cell.restore_and_check(w.c);
    if (found && w.a.pressure.value < unit_constants().highest_pressure)
        st.rising = w.a.pressure.value >= w.c.pressure.value;
    w.c = w.a;
    return found;
}

bool EnvPT::refine_toward_grid(PVTCell& cell, TraceState& st, bool found)
{
    // The next change between the cell's state and this grid temperature.
    Work& w = st.w;
    const double g = st.rising ? kMissing : 0.0;
    w.a = w.c;
    st.t = found;
    ++search_count;
    return cell.refine_boundary(w.a, st.s, st.t, g, 1);
}

void EnvPT::note_recorded(PVTCell& cell, TraceState& st)
{
    st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    if (!st.was_trivial) cell.save(st.w.l);
}

bool EnvPT::pass_changes_at(PVTCell& cell, TraceState& st, bool found)
{
    Work& w = st.w;
    bool located = refine_toward_grid(cell, st, found);
    for (int restart = 0; located; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the changes of phase state at one temperature did not end");
            return false;
        }
        const bool close = std::fabs(std::log(w.a.pressure.value / cell.pressure.value)) <= 5e-6;
        const bool change = cell.phase_change_code(w.a);
        if (close && !change && through_critical_point(cell, w.a)) {
            // The critical point takes the place of the two saturation points that bracket
            // it; the cell goes on from the far side, which is not recorded.
            critical_point_between(cell, w.a);
            note_settled(cell);
            step_along_boundary(cell);
            note_recorded(cell, st);
            cell.restore_and_check(w.a);
            st.s = st.t;
            located = refine_toward_grid(cell, st, found);
            continue;
        }
        // The near side is recorded only when its search found a saturation point: a
        // search that failed is no boundary state, only the end of a bracket.
        if (st.s && !(cell.is_trivial_result() && close && !change)) {
            step_along_boundary(cell);
            note_recorded(cell, st);
        }
        if (!close && st.s && (st.t || w.a.pressure.value >= upper_pressure.value)) mark_jump(cell, st);
        if (!close && w.a.pressure.value >= upper_pressure.value) {
            cell.restore_and_check(w.a);
            if (w.a.pressure.value != upper_pressure.value) {
                cell.set_pressure(upper_pressure);
                cell.flash();
            }
            step_along_boundary(cell);
            break;
        }
        cell.restore_and_check(w.a);
        st.s = st.t;
        record_far_side(cell, st, close, change);
        located = refine_toward_grid(cell, st, found);
    }
    return true;
}

void EnvPT::mark_jump(PVTCell& cell, TraceState& st)
{
    // The saturation pressure jumps between two boundary states (the far one may lie at the
    // pressure limit). The far side's temperature at the near side's pressure marks where the
    // other boundary starts, when the flash there lands on a boundary (one phase without
    // amount); a flash inside the two-phase region is no boundary state. Where the jump is a
    // corner (a second liquid's line rising from the near side's point), the flash lands a
    // bisection's step off the corner, inside the two-phase region by some millionths of that
    // liquid: the line's own point at the corner marks it then, whatever the trace's grid.
    Work& w = st.w;
    const UnitValue near_pressure = cell.pressure;
    cell.save(w.e);
    cell.restore_and_check(w.a);
    cell.set_pressure(near_pressure);
    cell.flash();
    if (cell.phase_count >= 2 &&
        (cell.phase_change_code(w.e) || std::fabs(cell.vapor.amount - w.e.vapor.amount) > 0.01) &&
        (std::min(cell.liquid.amount, cell.vapor.amount) <= kBoundaryAmount || onto_line_at_corner(cell))) {
        record_point(cell, 0.5);
        st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    }
}

void EnvPT::record_far_side(PVTCell& cell, TraceState& st, bool close, bool change)
{
    // Likewise the far side: recorded only when its search found a saturation point.
    if (!st.s) return;
    if (!cell.is_trivial_result()) {
        if (st.was_trivial && !st.recorded_trivial) {
            bisect_point(cell, st.w.l);
            cell.restore_and_check(st.w.a);
        }
        if (close) record_point(cell, 0.5);
        else step_along_boundary(cell);
        note_recorded(cell, st);
    } else if (close && !change) {
        st.was_trivial = true;
    } else {
        if (close) record_point(cell, 0.5);
        else step_along_boundary(cell);
        note_recorded(cell, st);
    }
}

void EnvPT::end_at_top(PVTCell& cell)
{
    // Top end.
    if (upper_pressure.value > last_pressure.value) {
        cell.set_pressure(upper_pressure);
        cell.flash();
        step_along_boundary(cell);
    }
}

void EnvPT::end_at_bottom(PVTCell& cell, TraceState& st, bool found)
{
    // Bottom end: the saturation temperature at the lowest pressure, searched from the last
    // grid temperature whose point lay inside the range.
    st.temp.fifths += 5;
    cell.set_temperature(UnitValue(st.temp.display(), st.ut));
    cell.set_pressure(lower_pressure);
    ++search_count;
    if (cell.saturation_temperature(1)) {
        cell.set_pressure(lower_pressure);
        record_point(cell, 0.5);
    } else if (!found) {
        stop_trace(cell, "because no saturation pressure was found on the way to the lowest pressure");
    }
}

void EnvPT::record_upper_point(PVTCell& cell, TraceState& st)
{
    // The saturation point at this grid temperature, after the single-phase point between it
    // and the latest recorded one when the cell passed a single-phase stretch.
    if (!st.s) {
        // No saturation point was found at this temperature: nothing to record.
    } else if (cell.is_trivial_result()) {
        st.was_trivial = true;
    } else {
        if (st.was_trivial && !st.recorded_trivial) {
            bisect_point(cell, st.w.l);
            cell.restore_and_check(st.w.a);
        }
        step_along_boundary(cell);
        st.was_trivial = st.recorded_trivial = false;
        cell.save(st.w.l);
    }
}

}  // namespace torquinal
