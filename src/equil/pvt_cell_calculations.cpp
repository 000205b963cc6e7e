/*
 * Runs saturation, critical-point, tabulation and segregation calculations on a PVT cell, leaving
 * the numerical work to an EOSolver built on that cell. The methods that build a solver call
 * prepare() first and give up if it fails. Methods that flash or segregate under changed settings
 * save the caller's settings and put them back afterwards. The temperature searches invert the
 * pressure calculations: they vary the cell's temperature until the calculated pressure matches
 * the one the cell held on entry.
 */
#include "equil/pvt_cell.h"

#include "base/num_constants.h"
#include "equil/energy_tables.h"
#include "equil/eos_solver.h"
#include "equil/search_support.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/output_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// A secant on 1/T that has not met the pressure after this many steps is given up.
constexpr int kSaturationTemperatureSteps = 200;
// Rounds of continuing a segregation with the phase that moves on, after the column crossed a
// phase boundary in a damped step.
constexpr int kElevationRounds = 100;

}  // namespace

bool PVTCell::saturation_pressure(int kind, const SaturationStart* start, SatFrom from)
{
    if (!prepare()) return false;
    EOSolver solver(*this);
    // Only the sign of kind counts, and zero goes with the positive side: 0 and 3 both become 1,
    // -2 becomes -1.
    return solver.saturation_pressure(kind < 0 ? -1 : 1, start, from);
}

// Turns a two-phase result at the edge of the two-phase region into a start for a
// saturation-pressure calculation. The smaller phase may hold at most incipient_limit. A false
// return can still leave start filled in, because the last test comes after the writing.
bool PVTCell::saturation_start(SaturationStart& start, double incipient_limit) const
{
    // The incipient phase has no amount (to rounding).
    const bool incipient_vapour = vapor.amount < liquid.amount;
    if (phase_count != 2 || std::min(vapor.amount, liquid.amount) > incipient_limit || int(ln_k.size()) != n)
        return false;
    start.ln_k.resize(std::size_t(n));
    // Both bounds begin at 0, so hi > lo at the end means that at least one component present in
    // the feed has a nonzero ln K. A single value of 0.3 gives the range 0 to 0.3 and passes.
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < n; ++i) {
        // The sign is turned when the liquid is incipient, so the stored values refer to the
        // incipient phase in either case: an ln K of 0.7 is stored as -0.7.
        const double v = incipient_vapour ? ln_k[std::size_t(i)] : -ln_k[std::size_t(i)];
        start.ln_k[std::size_t(i)] = v;
        // A component absent from the feed has a K-value but no part in its incipient phase.
        if (i < feed->size() && !(feed->moles(i) > 0.0)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    start.pressure = pressure.value;
    start.root_kind = incipient_vapour ? vapor.root_kind : liquid.root_kind;
    return hi > lo && pressure.value > 0.0;
}

bool PVTCell::dew_point_pressure(SatFrom from)
{
    return saturation_pressure(-1, nullptr, from);
}

bool PVTCell::convergence_pressure()
{
    if (!prepare()) return false;
    EOSolver solver(*this);
    return solver.convergence_pressure();
}

// Returns no status; temperature_at_pressure judges success from the error list, the vapour's root
// kind and the pressure.
void PVTCell::vapor_pressure()
{
    if (!prepare()) return;
    EOSolver solver(*this);
    solver.vapor_pressure();
}

void PVTCell::critical_temperature()
{
    if (!prepare()) return;
    EOSolver solver(*this);
    solver.critical_temperature();
}

void PVTCell::average_critical_temperature()
{
    if (!prepare()) return;
    EOSolver solver(*this);
    solver.average_critical_temperature();
}

void PVTCell::gibbs_table(const OutputList& out, const std::string& title, Tank& injection, int steps)
{
    if (!prepare()) return;
    GibbsTable table;
    {
        // The solver lives only in this inner block and is gone before the table is written.
        EOSolver solver(*this);
        solver.gibbs_table(injection, steps, output_list_active(out), table);
    }
    if (error_list->successful() && output_list_active(out)) write_gibbs_table(out, title, table);
}

void PVTCell::tangent_table(const OutputList& out, const std::string& title, Tank& injection, int steps)
{
    if (!prepare()) return;
    TangentTable table;
    {
        EOSolver solver(*this);
        solver.tangent_table(injection, steps, output_list_active(out), table);
    }
    if (error_list->successful() && output_list_active(out)) write_tangent_table(out, title, table);
}

// Repeats the flash from a snapshot with both test levels at never, then restores the snapshot
// again so that its state is what remains. With a solver passed in, the flash is skipped once an
// error is listed.
void PVTCell::restore_and_check(const TPzSet& snapshot, EOSolver* solver)
{
    restore(snapshot);
    const Init2 kept_init2 = init2;
    const TestLevel kept_test1 = test1, kept_test2 = test2;
    // A snapshot without phases offers no previous split to start from.
    init2 = phase_count != 0 ? Init2::previous : Init2::off;
    test1 = test2 = TestLevel::never;
    if (solver == nullptr) {
        flash();
    } else if (error_list->successful()) {
        take_cell_state(*solver, *this);
        solver->flash();
    }
    restore(snapshot);
    init2 = kept_init2;
    test1 = kept_test1;
    test2 = kept_test2;
    // The product is zero unless both phases are present: amounts 0.3 and 0.7 give 0.21, 1 and 0
    // give 0.
    warn_three_phase(snapshot.vapor.amount * snapshot.liquid.amount, snapshot.third_phase_kind);
}

// On entry height is the change asked for, on return the change achieved, positive upwards because
// depth falls by it.
bool PVTCell::elevate(double& height, double damping, bool stop_at_boundary, Init2 start_option)
{
    if (!prepare()) return false;
    EOSolver solver(*this);
    // This reference flash runs before the settings change, so the caller's test levels still
    // apply to it.
    solver.flash();
    if (pressure.value == 0.0) error_list->add_fatal("The reference pressure was nonphysical");
    if (!error_list->successful()) return false;

    const Init2 kept_init2 = init2;
    const TestLevel kept_test1 = test1, kept_test2 = test2;
    const int kept_level = three_phase_level;
    test1 = test2 = TestLevel::never;
    three_phase_level = 0;
    const double requested = height;
    height = 0.0;
    init2 = start_option;
    // Carries the distance wanted into segregate and the distance covered back out.
    double moved = requested;
    bool graded = solver.segregate(moved, damping, stop_at_boundary);
    height += moved;
    if (graded && !stop_at_boundary) {
        // A damped step stops at a phase boundary; the column goes on with the phase that
        // moves in the direction of travel.
        for (int round = 0; requested - height != 0.0 && error_list->successful(); ++round) {
            if (round == kElevationRounds) {
                error_list->add_warning("Segregation stopped before the requested height change was completed");
                break;
            }
            // With 100 requested and 40 covered, 60 remains; being positive, it continues upwards
            // with the feed from nfv.
            const double remainder = requested - height;
            feed->assign(remainder > 0.0 ? *nfv : *nfl);
            init2 = Init2::previous;
            solver.set_feed_mixture(1.0, 0.0, nullptr);
            solver.flash();
            init2 = start_option;
            moved = remainder;
            graded = solver.segregate(moved, damping, false);
            // Added before graded is tested, so a failed round's partial movement still counts in
            // the depth.
            height += moved;
            if (!graded) break;
        }
    }
    depth.value -= height;
    init2 = kept_init2;
    test1 = kept_test1;
    test2 = kept_test2;
    if (kept_level != 0) {
        three_phase_level = kept_level;
        warn_three_phase(vapor.amount * liquid.amount, third_phase_kind);
    }
    return graded;
}

bool PVTCell::saturation_temperature(int kind)
{
    return temperature_at_pressure(kind < 0 ? TemperatureSearch::dew_point : TemperatureSearch::saturation);
}

// A secant search on ln p against 1/T, in which vapour-pressure curves are nearly straight. The
// cell's temperature is the first guess, and the cell is left holding the last trial.
bool PVTCell::temperature_at_pressure(TemperatureSearch search)
{
    const double target = pressure.value;
    if (target <= 0.0) return false;
    const Units* unit = pressure.unit;
    const double b = std::log(target);
    auto calculate = [&] {
        switch (search) {
        case TemperatureSearch::saturation:
            return saturation_pressure(1);
        case TemperatureSearch::dew_point:
            return dew_point_pressure();
        case TemperatureSearch::vapor:
            vapor_pressure();
            // Found when the feed had two roots to give a vapour pressure.
            return error_list->successful() && vapor.root_kind > 1 && pressure.value > 0.0;
        case TemperatureSearch::convergence:
            return convergence_pressure() && pressure.value > 0.0;
        }
        return false;
    };
    bool r = calculate();
    double x = 1.0 / temperature.value;
    double e = std::log(pressure.value);
    double f = e - b;
    double x_prev = x;
    double e_prev = e;
    // f is ln(p / target), so the tolerance is on the relative error in pressure. A failed
    // calculation ends the search at once.
    for (int step = 0; r && std::fabs(f) > rel_eps; ++step) {
        if (step == kSaturationTemperatureSteps) {
            // Indexed by the value of search, so the order must follow the enumeration.
            static const char* const what[] = {"A saturation", "A dew-point", "A vapor", "A convergence"};
            error_list->add_warning(std::string(what[static_cast<int>(search)]) +
                                    " temperature could not be found\nbecause the search did not converge");
            return false;
        }
        // True on the first pass, when there is no slope yet: 1/T grows by 1%, taking 300 K to
        // about 297 K.
        if (e == e_prev) {
            x = x_prev * 1.01;
        } else {
            // With 1/T going from 0.00300 to 0.00303 and f from 0.2 to 0.1, the next value is
            // 0.00306.
            double x_new = x - f * (x - x_prev) / (e - e_prev);
            // A secant step past 0 K or past the reciprocal's range would leave the physical
            // temperatures; the step goes halfway in that direction instead.
            if (!(x_new > 0.0)) x_new = 0.5 * x;
            else if (!std::isfinite(x_new)) x_new = 2.0 * x;
            x_prev = x;
            x = x_new;
        }
        // The last calculation overwrote the pressure, so each trial begins again from the target
        // in its original unit.
        pressure.value = target;
        pressure.unit = unit;
        temperature.value = 1.0 / x;
        r = calculate();
        e_prev = e;
        e = std::log(pressure.value);
        f = e - b;
    }
    return r;
}

}  // namespace torquinal
