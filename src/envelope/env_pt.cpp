// The P-T trace's frame: construction, keywords, the recorded points, the bounds of a trace's
// work, and the trace's driver (its steps are in env_pt_dew_branch.cpp,
// env_pt_upper_part.cpp, env_pt_boundary_step.cpp, env_pt_critical.cpp, env_pt_extremes.cpp
// and env_pt_vapor_pressure.cpp).

#include "envelope/env_pt.h"

#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"
#include "io/text_format.h"
#include "lab/eos_lab.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

namespace torquinal {

using env_pt_support::kBoundaryAmount;
using env_pt_support::kCriticalTolerance;
using env_pt_support::kNextToBoundary;
using env_pt_support::kNextToBoundaryReach;
using env_pt_support::shows_pass;

EnvPT::EnvPT() = default;

EnvPT::~EnvPT() = default;

KeywordTable& EnvPT::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EnvPT::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* EnvPT::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return Envelope::find_keyword(word);
}

std::string EnvPT::title() const
{
    return "Pressure-Temperature Phase Envelope";
}

void EnvPT::reset(Command& command, EOSLab& lab, Writer& out)
{
    Envelope::reset(command, lab, out);
}

void EnvPT::clear_points()
{
    Envelope::clear_points();
    temperatures.clear();
    pressures.clear();
    cricondenbar_row = kNoRow;
}

void EnvPT::reserve_points(std::size_t n)
{
    Envelope::reserve_points(n);
    temperatures.reserve(n);
    pressures.reserve(n);
}

double EnvPT::grid_step(const Units* unit)
{
    return unit != nullptr && unit->factor > 1.0 ? 5.0 : 2.5;
}

EnvPT::Work& EnvPT::work(const PVTCell& cell)
{
    if (!work_) work_ = std::make_unique<Work>(cell);
    return *work_;
}

namespace {

// Two saturation points whose temperatures, pressures and Z-factors agree to this (relative)
// are one state: the searches converge to 1e-8 or better, the table prints six digits.
constexpr double kSameState = 1e-7;

// A second row on the upper pressure this close (ln T) to the row the trace ended on there is
// that row again.
constexpr double kSameTopRow = 1e-3;

bool same_state(double a, double b)
{
    return std::fabs(a - b) <= kSameState * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

bool EnvPT::record_point(PVTCell& cell, double x)
{
    // A stopped trace records nothing more, nor a state that a search could not evaluate.
    if (!incomplete.empty() || !cell.errors().successful()) return false;
    const double p = cell.pressure.value;
    const double t = cell.temperature.value;
    if (!(p >= lower_pressure.value && p <= upper_pressure.value)) return false;
    if (!(t > 0.0) || !std::isfinite(t)) return false;
    // A single-phase state recorded between the sides of the boundary stands for a critical
    // point, and is only one when the feed is critical there; it is recorded as the critical
    // point solved from it.
    if (!single_component && cell.is_trivial_result() && x > 0.0 && x < 1.0 &&
        (!cell.at_critical_point(kCriticalTolerance) || !settle_on_critical_point(cell)))
        return false;
    // A two-phase state is a saturation point of the feed only when the feed is one of its
    // phases, the other without amount. A split with an amount well below 0 (a negative flash
    // of a single-phase feed, such as one inside a three-phase region that a walk of flashes
    // along an isobar stopped in) has neither phase the feed: it is no boundary point.
    if (!cell.is_trivial_result() && std::min(cell.liquid.amount, cell.vapor.amount) < -kBoundaryAmount) return false;
    // The end of a boundary on the upper pressure, reached again by the search that locates
    // where the boundary crosses it (to that search's tolerance, a split with some amount of the
    // incipient phase a little inside the region), is the row the trace ended on there.
    if (point_count() > 0 && !cell.is_trivial_result() && p == upper_pressure.value &&
        pressures.back().value == upper_pressure.value && phase_codes.back() == cell.phase_count &&
        std::fabs(std::log(t / temperatures.back().value)) <= kSameTopRow)
        return false;
    // Nor is a split with both phases of some amount, unless the feed is one phase right next
    // to it (a walk of flashes toward a steep boundary stops with some millionths of the
    // incipient phase): the trace has left the boundary, and it stops there, saying so, rather
    // than print states inside the two-phase region as its rows.
    if (!single_component && !cell.is_trivial_result() &&
        std::min(cell.liquid.amount, cell.vapor.amount) > kBoundaryAmount && !next_to_one_phase(cell)) {
        stop_inside_two_phase_region(cell);
        return false;
    }
    // The end of a boundary sub-step may be the far side of the change that the search along
    // the sub-step found (a jump across the two-phase region on the sub-step's isobar): one
    // state, reached twice, is one point.
    // So is a saturation point that two searches reach from either side to within their
    // convergence (one stopping next to a corner of the boundary, one locating the corner
    // itself): the same incipient phase at the same temperature and pressure, far inside the
    // printed digits.
    if (point_count() > 0 && !cell.is_trivial_result() && phase_codes.back() == cell.phase_count &&
        same_state(t, temperatures.back().value) && same_state(p, pressures.back().value) &&
        (liquid_fractions.back() < 0.5) == (cell.liquid.amount < 0.5) && same_state(cell.liquid.z, liquid_z.back()) &&
        same_state(cell.vapor.z, gas_z.back()))
        return false;
    if (!single_component && has_last_state && kinds_apart(cell, *last_state)) {
        // A dew point and a bubble point: what the boundary passes between them is recorded
        // before the new point, unless the pair is itself close enough to show it.
        const bool nearby = kinds_apart_nearby(cell, *last_state);
        if (!(nearby && record_critical_point_before(cell)) && !in_pass_ &&
            !shows_pass(cell.temperature.value, last_state->temperature.value, cell.pressure.value,
                        last_state->pressure.value))
            record_pass_before(cell, !nearby);
    } else if (!single_component && has_last_state && !in_pass_ && incipient_phase_replaced(cell, *last_state) &&
               !shows_pass(cell.temperature.value, last_state->temperature.value, cell.pressure.value,
                           last_state->pressure.value)) {
        // Another incipient phase's line: the corner where the two lines meet, unless the pair
        // is itself close enough to show it.
        record_corner_before(cell);
    } else if (!single_component && has_last_state && !in_pass_ && sides_of_corner(cell, *last_state) &&
               record_corner_rows(cell)) {
        // The two sides of a search's last step across a corner: the corner's rows stand for
        // them, located to well within the printed digits.
        return true;
    }
    if (!Envelope::record_point(cell, x)) return false;
    temperatures.push_back(cell.temperature);
    pressures.push_back(cell.pressure);
    last_temperature = cell.temperature;
    last_pressure = cell.pressure;
    return true;
}

bool EnvPT::next_to_one_phase(PVTCell& cell)
{
    // The feed one phase (or a split with an amount below 0, outside the region) a relative
    // kNextToBoundary away in temperature or in pressure, on either side; or the smaller
    // amount falling so fast that way that it would reach 0 within kNextToBoundaryReach such
    // steps (where the amount changes slowly across the boundary, as at extreme pressures, a
    // millionth in T leaves some millionths of the incipient phase). The cell is given back
    // as it was.
    TPzSet& kept = work(cell).probe;
    cell.save(kept);
    const double here = std::min(cell.liquid.amount, cell.vapor.amount);
    bool next = false;
    for (const bool in_temperature : {true, false}) {
        for (const double f : {1.0 + kNextToBoundary, 1.0 - kNextToBoundary}) {
            if (next) break;
            cell.restore(kept);
            if (in_temperature)
                cell.temperature.value *= f;
            else
                cell.pressure.value *= f;
            cell.flash();
            if (!cell.errors().successful()) continue;
            const double there = cell.is_trivial_result() ? 0.0 : std::min(cell.liquid.amount, cell.vapor.amount);
            next = cell.is_trivial_result() || there < 0.0 || here - there > here / kNextToBoundaryReach;
        }
    }
    cell.restore(kept);
    return next;
}

void EnvPT::stop_inside_two_phase_region(const PVTCell& cell)
{
    stop_trace(cell, "because the feed is two phases there (liquid mole fraction " +
                         format_general(cell.liquid.amount, 6) +
                         ") and on both sides of it: the trace found no boundary beyond its last point");
}

void EnvPT::trace(Command& command, EOSLab& lab, Writer& out)
{
    trace_cell(lab.cell(), command, out);
}

void EnvPT::trace_cell(PVTCell& cell, const Command& command, Writer& out)
{
    single_component = false;
    search_count = 0;
    if (!setup(cell, command, out)) return;
    // The cell's calculations stop at the trace's bound, within one search of it.
    const std::int64_t kept_bound = cell.work_bound;
    // Every bubble point of the trace is checked for a lighter second liquid more stable than
    // its gas: past the corner where one takes over the boundary it is no point of it.
    const bool kept_liquid_trials = cell.liquid_trials_at_bubble_points;
    cell.liquid_trials_at_bubble_points = true;
    start_work(cell);
    reserve_points(512);
    trace_on(cell);
    halted(cell);
    if (point_count() == 0) stop_trace(cell, "because no point of the saturation boundary was found");
    refine_cricondenbar(cell);
    refine_cricondentherm(cell);
    halted(cell);
    cell.work_bound = kept_bound;
    cell.liquid_trials_at_bubble_points = kept_liquid_trials;
    restore_solver_modes(cell);
}

void EnvPT::start_work(PVTCell& cell)
{
    work_start_ = iter_stats::z_factor().count();
    cell.work_bound = work_start_ + work_limit;
    // One set of snapshots per trace, on the characterisation of this trace.
    work_ = std::make_unique<Work>(cell);
}

bool EnvPT::work_used_up() const
{
    return iter_stats::z_factor().count() - work_start_ > work_limit;
}

bool EnvPT::halted(PVTCell& cell)
{
    ErrorList& errors = cell.errors();
    const bool failed = !errors.successful();
    if (incomplete.empty()) {
        std::string reason;
        if (work_used_up()) {
            reason = "its searches took more than " + std::to_string(work_limit) + " Z-factor calculations";
        } else if (failed) {
            // A search met a state the equation of state cannot take (such as a temperature
            // of 0 K): that ends the trace, not the run. The points found before it stand.
            reason = errors.messages.empty() ? std::string("a search met a state the equation of state cannot take")
                                             : errors.messages.back()->text;
            if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
        } else {
            return false;
        }
        stop_trace(cell, "because " + reason);
    }
    // A fatal message (of the bound or of the state) is the searches' signal to stop; the
    // trace's verdict takes its place.
    if (failed) errors.clear();
    return true;
}

void EnvPT::trace_on(PVTCell& cell)
{
    Work& w = work(cell);
    if (trace_vapor_pressure_curve(cell)) return;
    w.curve = std::make_unique<SaturationCurve>(cell);
    TraceState st(w, cell.temperature.unit);
    dew_point_at_lowest_pressure(cell);
    if (!walk_dew_branch(cell, st)) return;
    if (!end_dew_branch(cell, st)) return;
    if (!find_upper_part(cell, st)) return;
    if (!locate_cricondentherm(cell, st)) return;
    walk_upper_part(cell, st);
}

}  // namespace torquinal
