// The P-T trace of one distinct component: the vapour-pressure curve from the critical point
// down to the trace's lowest pressure.

#include "envelope/env_pt.h"

#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"

#include <cmath>

namespace torquinal {

using env_pt_support::kGridPassLimit;
using env_pt_support::kRestartLimit;

// Traces the boundary of a feed with one distinct component as a single curve: the critical point
// first, then grid temperatures downward, then a closing point at the lowest pressure. False means
// only that the feed has more than one component or none; a halted or stopped trace still returns
// true.
bool EnvPT::trace_vapor_pressure_curve(PVTCell& cell)
{
    if (count_distinct_components(*cell.feed) != 1) return false;
    single_component = true;
    Work& w = work(cell);
    auto halve = [&] {
        cell.liquid.amount = 0.5;
        cell.vapor.amount = 0.5;
    };
    cell.critical_temperature();
    const Units* uc = cell.temperature.unit;
    const double tc = cell.temperature.display();
    ++search_count;
    cell.vapor_pressure();
    halve();
    record_point(cell, 0.5);

    const double step = grid_step(uc);
    // The highest grid multiple not above the critical temperature: with a step of 5 and 93.7 the
    // index is 18, so the walk starts at 90, then 85.
    double grid = std::floor(tc / step);
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return true;
        // Positivity is tested on the converted value, so a scale with negative readings can go on
        // below its own zero.
        if (pass == kGridPassLimit || !(UnitValue(grid * step, uc).value > 0.0) || !std::isfinite(grid)) {
            stop_trace(cell, "because the vapour pressure did not fall below the lowest pressure of the trace");
            return true;
        }
        cell.set_temperature(UnitValue(grid * step, uc));
        ++search_count;
        cell.vapor_pressure();
        halve();
        // Leaving before recording keeps the cell at the first temperature below the range, the
        // cold end of the bracket used next.
        if (lower_pressure.value > cell.pressure.value) break;
        record_point(cell, 0.5);
        grid -= 1.0;
    }

    if (last_pressure.value > lower_pressure.value) {
        // The end of the curve at the lowest pressure, between the last recorded temperature and
        // the first grid temperature below it.
        cell.set_pressure(lower_pressure);
        cell.save(w.b);
        // The saved state becomes the warm end; b0 keeps it for restarts, which overwrite b.
        w.b.temperature = last_temperature;
        w.b0 = w.b;
        cell.flash();
        bool reached = false;
        for (int restart = 0; restart < kRestartLimit && !halted(cell); ++restart) {
            ++search_count;
            if (cell.advance_to_boundary(w.b) == 0) break;
            if (!cell.is_trivial_result() && !trivial_state(w.b)) {
                cell.set_temperature(w.b.temperature);
                ++search_count;
                cell.dew_point_pressure();
                // The dew-point search changes the pressure, so the limit is put back exactly
                // before recording.
                cell.set_pressure(lower_pressure);
                reached = record_point(cell, 0.5);
                break;
            }
            cell.restore_and_check(w.b);
            w.b = w.b0;
        }
        if (!reached) stop_trace(cell, "because the vapour-pressure curve did not reach the lowest pressure of the trace");
    }
    return true;
}

}  // namespace torquinal
