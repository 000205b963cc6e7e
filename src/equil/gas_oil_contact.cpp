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

}  // namespace

bool PVTCell::gas_oil_contact(double damping)
{
    if (!prepare()) return false;
    CellOptionsGuard guard(*this);
    EOSolver solver(*this);
    ErrorList& list = *error_list;

    // The options of the search are the solver's as well as the cell's.
    auto set_options = [&](Init2 i2, TestLevel t1, TestLevel t2) {
        init2 = i2;
        test1 = t1;
        test2 = t2;
        take_cell_state(solver, *this);
    };
    auto end = [&](bool result) {
        guard.restore();
        if (three_phase_level != 0) warn_three_phase(vapor.amount * liquid.amount, third_phase_kind);
        return result;
    };
    // After each flash of the walk: a single phase takes the side of the state it stands for,
    // and a re-established state keeps the third phase it had.
    auto fix_up = [&](int previous_count, bool vapour_like) {
        if (phase_count == 0) {
            vapor.amount = vapour_like ? 1.0 : 0.0;
            liquid.amount = 1.0 - vapor.amount;
        } else if (phase_count > 1) {
            phase_count = std::max(phase_count, previous_count);
        }
    };
    // A saturation result whose incipient phase is the feed itself stands at a critical point
    // of the local fluid, at the pressure the search found: the column is critical there only
    // when that is its own pressure, which the saturated finish takes. Anywhere else (a fluid
    // graded past its cricondentherm may be critical far below the pressure it bears) it
    // tells neither the side nor the distance of a contact, and the point has no residual,
    // like one whose search failed.
    auto distinct_phases = [&]() { return phase_difference() > 0.0; };
    auto saturation_search = [&](int kind) {
        list.collect_warnings = false;
        list.collect_errors = false;
        take_cell_state(solver, *this);
        return solver.saturation_pressure(kind);
    };
    // A flash that re-establishes a point of the column from its own K-values (a single-phase
    // point without a split).
    auto flash_at = [&](double p, int count, const std::vector<double>& point_ln_k, bool vapour_like, ThirdPhase kind3,
                        Init2 split_start = Init2::previous) {
        pressure.value = p;
        if (count > 0) {
            std::copy(point_ln_k.begin(), point_ln_k.end(), ln_k.begin());
            find_min_max(ln_k.data(), n, heavy_key, light_key);
            set_options(split_start, test1, test2);
        } else {
            set_options(Init2::off, test1, test2);
        }
        solver.flash();
        fix_up(count, vapour_like);
        third_phase_kind = kind3;
    };

    init2 = Init2::stability;
    test2 = TestLevel::always;
    three_phase_level = 0;
    take_cell_state(solver, *this);
    const double p0 = pressure.value;
    const double depth0 = depth.value;
    solver.flash();
    if (p0 == 0.0) list.add_fatal("The reference pressure was nonphysical");
    if (!list.successful()) return end(false);

    set_options(Init2::newton, TestLevel::never, TestLevel::never);
    const int b = phase_count;
    if (b >= 2) return end(true);

    std::vector<double> point_ln_k(ln_k);
    bool vl = true;
    if (b > 0)
        vl = vapor.amount > 0.5;
    else
        pressure.value *= 0.5;
    ThirdPhase kept_kind3 = third_phase_kind;
    int kind = 1;
    bool found = saturation_search(kind);
    if (found && pressure.value > p0) found = saturation_search(kind = -1);
    // A failed search leaves the pressure it stopped at, which is no saturation pressure: a
    // state without one has no residual, is never saturated, and gives the step no slope.
    double f = 0.0;
    if (found) {
        f = std::log(p0 / pressure.value) * kind;
        if (std::fabs(f) <= rel_eps) return end(true);
        found = distinct_phases();
        f = found ? f * phase_difference() : 0.0;
    }
    bool has_f = found;
    if (b == 0) vl = !found || vapor.amount > 0.5;
    flash_at(p0, b, point_ln_k, vl, kept_kind3, Init2::newton);
    if (!list.successful()) return end(false);

    // Whether the walk met single-phase points on both sides, vapour-like and liquid-like: a
    // column that passes from one to the other without saturation has no contact.
    bool saw_gas = vl;
    bool saw_oil = !vl;
    // The failure warning's last lines when the column passes through such a transition, at
    // the depth and pressure where the walk ends.
    auto transition = [&](double at_depth, double at_pressure) -> std::string {
        if (!saw_gas || !saw_oil) return {};
        UnitValue d = depth;
        UnitValue p = pressure;
        d.value = at_depth;
        p.value = at_pressure;
        return "\nThe column passes from dew points to bubble points at " + format_general(d.display(), 6) + " " +
               d.unit_label() + " (" + format_general(p.display(), 6) + " " + p.unit_label() +
               "),\nundersaturated: no saturated gas-oil contact";
    };

    double h = kFirstStep;
    if (vl) {
        h = -kFirstStep;
        f = -f;
    }
    double v = vl ? depth0 : depth0 - kSearchRange;
    double u = vl ? depth0 + kSearchRange : depth0;
    ColumnPoint saved(*feed, n);
    saved.depth = depth0;
    saved.pressure = p0;
    saved.count = b;
    saved.ln_k = point_ln_k;
    saved.third_phase_kind = kept_kind3;
    saved.vapour_like = vl;

    bool result = true;
    for (int step = 1;; ++step) {
        if (step > kContactSteps) {
            list.add_warning(kNoContact + "\nbecause the search stopped after " + std::to_string(kContactSteps) +
                             " steps" + transition(saved.depth, saved.pressure));
            depth.value = saved.depth;
            feed->assign(saved.feed);
            flash_at(saved.pressure, saved.count, saved.ln_k, saved.vapour_like, saved.third_phase_kind);
            return end(false);
        }
        set_options(Init2::stability, test1, test2);
        double m = h;
        const bool graded = solver.segregate(m, damping, true);
        depth.value -= m;
        if (!list.successful()) return end(false);
        if (!graded) {
            list.add_warning(kNoContact);
            return end(false);
        }

        // A step that ended on a phase boundary leaves the cell there.
        const int c = phase_count;
        if ((c > 1 && liquid.amount * vapor.amount == 0.0) || m != h) break;

        const double D = pressure.value;
        if (c > 0) {
            vl = vapor.amount > 0.5;
            point_ln_k = ln_k;
        } else {
            pressure.value = kind > 0 ? 0.5 * D : 2.0 * D;
        }
        kept_kind3 = third_phase_kind;
        found = saturation_search(kind);
        if (found && (D - pressure.value) * kind < 0.0) found = saturation_search(kind = -kind);
        double r = 0.0;
        bool finish = false;
        if (found) {
            r = std::log(D / pressure.value) * kind;
            finish = std::fabs(r) <= rel_eps;
            if (!finish) {
                found = distinct_phases();
                r = found ? r * phase_difference() : 0.0;
            }
        }
        if (!finish && c == 0) vl = !found || vapor.amount > 0.5;
        double s = 0.0;
        if (!finish) {
            if (vl) {
                r = -r;
                v = depth.value;
                saw_gas = true;
            } else {
                u = depth.value;
                saw_oil = true;
            }
            // The secant needs the residuals of both points; without either the walk goes on
            // by its largest step until the bracket closes.
            if (found && has_f && (f - r) * f > 0.0) {
                s = std::clamp(r / (f - r) * m, -kLargestStep, kLargestStep);
            } else if (u > v) {
                s = vl ? -kLargestStep : kLargestStep;
            } else {
                list.add_warning(kNoContact + transition(depth.value, D));
                if (damping != 1.0)
                    list.add_warning("The compositional damping factor (" + format_general(damping, 6) +
                                     ") was probably too " + (damping < 1.0 ? "small" : "large") +
                                     "\nto predict a gas-oil contact for the given sample");
                result = false;
                finish = true;
            }
        }
        if (finish) {
            flash_at(D, c, point_ln_k, vl, kept_kind3);
            break;
        }

        if (c >= 2) {
            // The step overshot into two phases: back to the last single-phase point.
            s -= depth.value - saved.depth;
            depth.value = saved.depth;
            feed->assign(saved.feed);
            vl = saved.vapour_like;
        } else {
            saved.depth = depth.value;
            saved.pressure = D;
            saved.feed.assign(*feed);
            saved.count = c;
            saved.ln_k = point_ln_k;
            saved.third_phase_kind = kept_kind3;
            saved.vapour_like = vl;
            f = r;
            has_f = found;
        }
        h = std::min(std::max(s, depth.value - u), depth.value - v);
        flash_at(saved.pressure, saved.count, saved.ln_k, saved.vapour_like, saved.third_phase_kind);
        if (!list.successful()) return end(false);
    }
    return end(result);
}

}  // namespace torquinal
