#include "equil/pvt_cell.h"

#include "equil/eos_solver.h"
#include "base/num_constants.h"
#include "equil/search_support.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/text_format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace torquinal {

namespace {

constexpr double kLargestStep = 1000.0;                 // m
constexpr double kFirstStep = 0.01 * kLargestStep;      // m
constexpr double kSearchRange = 100.0 * kLargestStep;   // m on the sample's side
// Steps of the walk before it gives up: the secant needs a handful, a bracket that closes
// slowly a few dozen.
constexpr int kContactSteps = 200;

const std::string kNoContact = "No gas-oil contact could be found from the given reference conditions";

// The last single-phase state of the column, kept by assignment.
struct ColumnPoint {
    ColumnPoint(const Tank& feed, int n) : feed(feed), ln_k(std::size_t(n), 0.0) {}

    double depth = 0.0;
    double pressure = 0.0;
    Tank feed;
    std::vector<double> ln_k;
    int count = 0;
    ThirdPhase third_phase_kind = ThirdPhase::none;
    bool vapour_like = false;
};

// The saturation search at a point of the column: the log-ratio of the column's pressure to
// the saturation pressure, signed by the search's kind and scaled by the phases' difference.
struct Residual {
    double value = 0.0;
    bool found = false;      // the point has a residual
    bool saturated = false;  // the point stands at saturation: the contact
};

// How a grading step ended.
enum class StepEnd { moved, on_boundary, failed };

// The walk down the column from a gas-like sample, or up from an oil-like one: the cell and
// its solver, the bracket [v, u] on depth, the residual f of the last single-phase point and
// that point itself, to which a step that overshoots into two phases returns.
struct ContactWalk {
    ContactWalk(PVTCell& cell, double damping)
        : cell(cell), solver(cell), list(*cell.error_list), damping(damping), saved(*cell.feed, cell.n)
    {
    }

    PVTCell& cell;
    EOSolver solver;
    ErrorList& list;
    const double damping;
    double p0 = 0.0;                   // the sample's pressure and depth
    double depth0 = 0.0;
    std::vector<double> point_ln_k;    // K-values of the point, when it has them
    ThirdPhase kept_kind3 = ThirdPhase::none;
    bool vl = true;                    // the point is vapour-like
    int kind = 1;                      // the saturation search's kind, 1 or -1
    double f = 0.0;                    // residual of the last single-phase point
    bool has_f = false;
    double h = 0.0;                    // the next step, m (positive up)
    double m = 0.0;                    // the step taken
    double v = 0.0;                    // the bracket on depth
    double u = 0.0;
    ColumnPoint saved;
    // Whether the walk met single-phase points on both sides, vapour-like and liquid-like: a
    // column that passes from one to the other without saturation has no contact.
    bool saw_gas = false;
    bool saw_oil = false;

    // The options of the search are the solver's as well as the cell's.
    void set_options(Init2 i2, TestLevel t1, TestLevel t2)
    {
        cell.init2 = i2;
        cell.test1 = t1;
        cell.test2 = t2;
        take_cell_state(solver, cell);
    }

    // After each flash of the walk: a single phase takes the side of the state it stands for,
    // and a re-established state keeps the third phase it had.
    void fix_up(int previous_count, bool vapour_like)
    {
        if (cell.phase_count == 0) {
            cell.vapor.amount = vapour_like ? 1.0 : 0.0;
            cell.liquid.amount = 1.0 - cell.vapor.amount;
        } else if (cell.phase_count > 1) {
            cell.phase_count = std::max(cell.phase_count, previous_count);
        }
    }

    // A saturation result whose incipient phase is the feed itself stands at a critical point
    // of the local fluid, at the pressure the search found: the column is critical there only
    // when that is its own pressure, which the saturated finish takes. Anywhere else (a fluid
    // graded past its cricondentherm may be critical far below the pressure it bears) it
    // tells neither the side nor the distance of a contact, and the point has no residual,
    // like one whose search failed.
    bool distinct_phases() const { return cell.phase_difference() > 0.0; }

    bool saturation_search(int search_kind)
    {
        list.collect_warnings = false;
        list.collect_errors = false;
        take_cell_state(solver, cell);
        return solver.saturation_pressure(search_kind);
    }

    // A flash that re-establishes a point of the column from its own K-values (a single-phase
    // point without a split).
    void flash_at(double p, int count, const std::vector<double>& ln_k, bool vapour_like, ThirdPhase kind3,
                  Init2 split_start = Init2::previous)
    {
        cell.pressure.value = p;
        if (count > 0) {
            std::copy(ln_k.begin(), ln_k.end(), cell.ln_k.begin());
            cell.set_key_components();
            set_options(split_start, cell.test1, cell.test2);
        } else {
            set_options(Init2::off, cell.test1, cell.test2);
        }
        solver.flash();
        fix_up(count, vapour_like);
        cell.third_phase_kind = kind3;
    }
    void flash_at_saved()
    {
        flash_at(saved.pressure, saved.count, saved.ln_k, saved.vapour_like, saved.third_phase_kind);
    }
    // The point at pressure D with `count` phases, from its own K-values, side and third phase.
    void flash_at_point(double D, int count, Init2 split_start = Init2::previous)
    {
        flash_at(D, count, point_ln_k, vl, kept_kind3, split_start);
    }

    // The failure warning's last lines when the column passes through such a transition, at
    // the depth and pressure where the walk ends.
    std::string transition(double at_depth, double at_pressure) const
    {
        if (!saw_gas || !saw_oil) return {};
        UnitValue d = cell.depth;
        UnitValue p = cell.pressure;
        d.value = at_depth;
        p.value = at_pressure;
        return "\nThe column passes from dew points to bubble points at " + format_general(d.display(), 6) + " " +
               d.unit_label() + " (" + format_general(p.display(), 6) + " " + p.unit_label() +
               "),\nundersaturated: no saturated gas-oil contact";
    }

    // The sample flashed at its pressure with the stability test; false when that failed.
    bool flash_sample()
    {
        cell.init2 = Init2::stability;
        cell.test2 = TestLevel::always;
        cell.three_phase_level = 0;
        take_cell_state(solver, cell);
        p0 = cell.pressure.value;
        depth0 = cell.depth.value;
        solver.flash();
        if (p0 == 0.0) list.add_fatal("The reference pressure was nonphysical");
        if (!list.successful()) return false;
        set_options(Init2::newton, TestLevel::never, TestLevel::never);
        point_ln_k = cell.ln_k;
        return true;
    }

    // The saturation search from a point of the column at pressure D with `count` phases, of
    // the kind that found the last point's saturation, turned round when it finds a
    // saturation on the wrong side. A single-phase point takes the side the search found
    // (vapour-like when it found none). A failed search leaves the pressure it stopped at,
    // which is no saturation pressure: a state without one has no residual, is never
    // saturated, and gives the step no slope.
    Residual residual_at(double D, int count)
    {
        if (count > 0) {
            vl = cell.vapor.amount > 0.5;
            point_ln_k = cell.ln_k;
        } else {
            cell.pressure.value = kind > 0 ? 0.5 * D : 2.0 * D;
        }
        kept_kind3 = cell.third_phase_kind;
        Residual r;
        r.found = saturation_search(kind);
        if (r.found && (D - cell.pressure.value) * kind < 0.0) r.found = saturation_search(kind = -kind);
        if (r.found) {
            r.value = std::log(D / cell.pressure.value) * kind;
            r.saturated = std::fabs(r.value) <= rel_eps;
            if (!r.saturated) {
                r.found = distinct_phases();
                r.value = r.found ? r.value * cell.phase_difference() : 0.0;
            }
        }
        if (!r.saturated && count == 0) vl = !r.found || cell.vapor.amount > 0.5;
        return r;
    }

    // The sample, back at its own state, becomes the last single-phase point; the bracket
    // reaches kSearchRange to the side of the contact, the first step is kFirstStep toward it.
    void open_bracket(int b, const Residual& r)
    {
        f = r.value;
        has_f = r.found;
        saw_gas = vl;
        saw_oil = !vl;
        h = kFirstStep;
        if (vl) {
            h = -kFirstStep;
            f = -f;
        }
        v = vl ? depth0 : depth0 - kSearchRange;
        u = vl ? depth0 + kSearchRange : depth0;
        save_point(depth0, p0, b);
    }

    // The point, at the cell's feed, becomes the last single-phase one.
    void save_point(double depth, double pressure, int count)
    {
        saved.depth = depth;
        saved.pressure = pressure;
        saved.feed.assign(*cell.feed);
        saved.count = count;
        saved.ln_k = point_ln_k;
        saved.third_phase_kind = kept_kind3;
        saved.vapour_like = vl;
    }

    // After kContactSteps steps: the warning, and the cell back at the last single-phase point.
    void give_up()
    {
        list.add_warning(kNoContact + "\nbecause the search stopped after " + std::to_string(kContactSteps) +
                         " steps" + transition(saved.depth, saved.pressure));
        cell.depth.value = saved.depth;
        cell.feed->assign(saved.feed);
        flash_at_saved();
    }

    // Grading by the step h; m is the step taken, shorter when it stopped on a phase boundary,
    // where the cell stays.
    StepEnd grade_step()
    {
        set_options(Init2::stability, cell.test1, cell.test2);
        m = h;
        const bool graded = solver.segregate(m, damping, true);
        cell.depth.value -= m;
        if (!list.successful()) return StepEnd::failed;
        if (!graded) {
            list.add_warning(kNoContact);
            return StepEnd::failed;
        }
        const int c = cell.phase_count;
        if ((c > 1 && cell.liquid.amount * cell.vapor.amount == 0.0) || m != h) return StepEnd::on_boundary;
        return StepEnd::moved;
    }

    // The point narrows the bracket on its side. The next step is the secant's on the
    // residuals of this point and the last single-phase one when both have one, else the
    // largest step toward the bracket's other end; false, with the warning, when the bracket
    // has closed.
    bool next_step(Residual& r, double D, double& s)
    {
        if (vl) {
            r.value = -r.value;
            v = cell.depth.value;
            saw_gas = true;
        } else {
            u = cell.depth.value;
            saw_oil = true;
        }
        if (r.found && has_f && (f - r.value) * f > 0.0) {
            s = std::clamp(r.value / (f - r.value) * m, -kLargestStep, kLargestStep);
        } else if (u > v) {
            s = vl ? -kLargestStep : kLargestStep;
        } else {
            list.add_warning(kNoContact + transition(cell.depth.value, D));
            if (damping != 1.0)
                list.add_warning("The compositional damping factor (" + format_general(damping, 6) +
                                 ") was probably too " + (damping < 1.0 ? "small" : "large") +
                                 "\nto predict a gas-oil contact for the given sample");
            return false;
        }
        return true;
    }

    // A step that overshot into two phases goes back to the last single-phase point, the
    // step s then counted from there; a single-phase point becomes the last one.
    void keep_point(int c, double D, const Residual& r, double& s)
    {
        if (c >= 2) {
            s -= cell.depth.value - saved.depth;
            cell.depth.value = saved.depth;
            cell.feed->assign(saved.feed);
            vl = saved.vapour_like;
        } else {
            save_point(cell.depth.value, D, c);
            f = r.value;
            has_f = r.found;
        }
    }

    // The next step s, kept inside the bracket, from the last single-phase point
    // re-established; false when its flash failed.
    bool start_next_step(double s)
    {
        h = std::min(std::max(s, cell.depth.value - u), cell.depth.value - v);
        flash_at_saved();
        return list.successful();
    }
};

}  // namespace

bool PVTCell::gas_oil_contact(double damping)
{
    if (!prepare()) return false;
    CellOptionsGuard guard(*this);
    ContactWalk walk(*this, damping);
    auto end = [&](bool result) {
        guard.restore();
        if (three_phase_level != 0) warn_three_phase(vapor.amount * liquid.amount, third_phase_kind);
        return result;
    };

    // The sample: two phases or saturated, it is its own contact.
    if (!walk.flash_sample()) return end(false);
    const int b = phase_count;
    if (b >= 2) return end(true);
    const Residual sample = walk.residual_at(walk.p0, b);
    if (sample.saturated) return end(true);
    walk.flash_at_point(walk.p0, b, Init2::newton);
    if (!error_list->successful()) return end(false);
    walk.open_bracket(b, sample);

    // The walk: grade by a step, search the saturation there, and step on by the secant or
    // the bracket until the residual vanishes, the step stops on a phase boundary, or the
    // bracket closes.
    for (int step = 1;; ++step) {
        if (step > kContactSteps) {
            walk.give_up();
            return end(false);
        }
        const StepEnd e = walk.grade_step();
        if (e == StepEnd::failed) return end(false);
        if (e == StepEnd::on_boundary) return end(true);

        const double D = pressure.value;
        const int c = phase_count;
        Residual r = walk.residual_at(D, c);
        double s = 0.0;
        if (r.saturated || !walk.next_step(r, D, s)) {
            walk.flash_at_point(D, c);
            return end(r.saturated);
        }
        walk.keep_point(c, D, r, s);
        if (!walk.start_next_step(s)) return end(false);
    }
}

}  // namespace torquinal
