#include <algorithm>
#include <cmath>
#include <memory>

#include "base/missing.h"
#include "equil/pvt_cell.h"
#include "equil/search_support.h"
#include "expt/segregation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/text_format.h"

namespace torquinal {

namespace {

// A saturation pressure this far above the pressure counts as a distinct upper point.
const double kRelativeGap = std::ldexp(1.0, -26);

void set_fractions(PVTCell& cell, double vapor)
{
    cell.liquid.amount = 1.0 - vapor;
    cell.vapor.amount = vapor;
}

// The options of every segregation step and contact search: splits from the cell's K-values
// when it holds phases, no stability tests. The caller's guard puts the cell's own back.
void set_step_options(PVTCell& cell)
{
    cell.init2 = cell.phase_count != 0 ? Init2::previous : Init2::off;
    cell.test1 = TestLevel::never;
    cell.test2 = TestLevel::never;
}

// One segregation step of the cell over `height` (in/out: the height climbed); false when the
// fluid could not be graded.
bool climb(PVTCell& cell, double& height, double damping)
{
    const CellOptionsGuard kept(cell);
    set_step_options(cell);
    return cell.elevate(height, damping, true, kept.init2);
}

// Silences the next search of the cell (a solver run turns both switches on again at its end).
void silence(PVTCell& cell)
{
    cell.errors().collect_warnings = false;
    cell.errors().collect_errors = false;
}

}  // namespace

bool one_trivial_phase(const PVTCell& cell)
{
    return cell.phase_count == 0 && cell.is_trivial_result();
}

bool PVTzGSEG::step_to_depth(double target, double indicator, double previous_product, PVTCell& cell,
                             std::vector<TPzSet>& s, double& indicator_out, bool tracking)
{
    const double previous = s[2].depth.value;
    const double h = is_missing(previous) ? 0.0 : previous - target;
    const int start = step_start(target, previous, s[0].depth.value, s[1].depth.value, previous_product);
    if (start != 1) s[1] = s[start];
    cell.restore(s[1]);
    double o = s[1].depth.value - target;
    const bool stopping = tracking && h != 0.0;

    bool at_boundary = false;
    // Whether the last climb covered the whole height left: the cell is then at the target,
    // also when it stands on a boundary there.
    bool at_target = false;
    for (int pass = 0;; ++pass) {
        if (pass == kClimbLimit) {
            cell.errors().add_warning("The segregation step toward " + format_general(target, 8) +
                                      " m passed " + std::to_string(kClimbLimit) +
                                      " phase boundaries; the row is computed from the state reached");
            break;
        }
        double climbed = o;
        // A fluid that cannot be graded goes no further: the row is computed from the state
        // reached, with the error of the step.
        if (!climb(cell, climbed, damping)) break;
        const double remaining = o - climbed;
        const double u = is_missing(previous) ? 0.0 : previous - cell.depth.value;
        const bool two_inside = o == 0.0 && cell.phase_count != 0 && cell.liquid.amount > 0.0 &&
                                cell.vapor.amount > 0.0;
        if (remaining != 0.0 || cell.on_phase_boundary() || two_inside) {
            bool flash = true;
            // A step that starts on the boundary it stopped at before (the contact row was
            // just made there) goes on past it instead of stopping at it again.
            const bool moved = cell.depth.value != s[1].depth.value;
            if (stopping && remaining * u >= 0.0 && moved) {
                at_boundary = true;
                const double liquid = cell.clamped_liquid_fraction();
                if ((liquid - 0.5) * o < 0.0)
                    indicator = liquid > 0.5 ? 0.0 : 1.0;
                else if (h < 0.0)
                    indicator = u >= 0.0 ? 0.0 : 1.0;
                else
                    indicator = u > 0.0 ? 0.0 : 1.0;
            } else if (remaining == 0.0) {
                flash = false;
            } else {
                // Past a boundary the climb goes on with the phase that moves its way.
                indicator = o > 0.0 ? 1.0 : 0.0;
            }
            if (flash) {
                if (!moving_) moving_ = std::make_unique<TPzSet>(cell);
                TPzSet& saved = *moving_;
                int flashes = 0;
                for (; flashes < 3; ++flashes) {
                    set_fractions(cell, indicator);
                    cell.feed->assign(indicator > 0.5 ? *cell.nfv : *cell.nfl);
                    cell.save(saved);
                    cell.flash();
                    if (cell.on_phase_boundary()) {
                        cell.restore(saved);
                        break;
                    }
                }
                if (flashes == 3) {
                    set_fractions(cell, indicator);
                    cell.feed->assign(indicator > 0.5 ? *cell.nfv : *cell.nfl);
                }
            }
        }
        at_target = remaining == 0.0;
        if (at_target || at_boundary) break;
        o = remaining;
    }
    // The climbs add up their heights in rounded steps: a cell that climbed the whole way
    // takes the target's depth exactly, so that the next step toward the same target, from a
    // boundary found there, does not climb the whole way again for the rounding left over.
    if (at_target) cell.depth.value = target;

    if (stopping && !at_boundary) {
        const double product = one_trivial_phase(cell) ? -1.0 : cell.vapor.amount * cell.liquid.amount;
        if (product * previous_product < 0.0) {
            // One phase here against two at the previous depth, or the reverse: the boundary
            // lies between them.
            const double reached_depth = cell.depth.value;
            double height = reached_depth - previous;
            if (product >= 0.0) {
                cell.restore(s[2]);
                height = previous - reached_depth;
            }
            climb(cell, height, damping);
            at_boundary = true;
        }
    }
    if (one_trivial_phase(cell)) set_fractions(cell, indicator);
    cell.save(s[3]);
    indicator_out = cell.clamped_vapor_fraction();
    return !at_boundary;
}

bool PVTzGSEG::saturation_at_depth(PVTCell& cell, double& saturation, double& upper, double& indicator,
                                   double& saturation_type, std::vector<TPzSet>* s, bool messages)
{
    const UnitValue at = cell.pressure;
    const double p = at.value;
    const bool no_information = p <= 0.0 || one_trivial_phase(cell);
    const bool boundary_or_one = no_information || cell.vapor.amount * cell.liquid.amount == 0.0;

    double lower = saturation > 0.0 ? 0.9 * saturation : 0.5 * p;
    if (p > 0.0) lower = std::min(lower, 0.5 * p);
    if (guess.value > 0.0) lower = std::min(lower, guess.value);
    upper = no_information ? 3.0 * p : p;
    if (guess.value > 0.0) upper = std::max(upper, guess.value);

    ErrorList& errors = cell.errors();
    cell.pressure.value = lower;
    if (!messages) silence(cell);
    bool found = cell.saturation_pressure(1);
    if (!errors.successful()) return found;
    if (!found && !no_information) {
        cell.pressure.value = p;
        if (!messages) silence(cell);
        found = cell.saturation_pressure(1);
        if (!errors.successful()) return found;
    }
    saturation = cell.pressure.value;

    auto take_type = [&]() {
        if (!found) {
            saturation_type = 1.0;
            set_fractions(cell, 1.0);
        } else if (!one_trivial_phase(cell)) {
            saturation_type = cell.clamped_vapor_fraction();
        } else {
            saturation_type = indicator;
            set_fractions(cell, indicator);
        }
    };
    take_type();
    if (s != nullptr) cell.save((*s)[4]);

    if (found && boundary_or_one && p > 0.0 && saturation > p * (1.0 + kRelativeGap)) {
        upper = std::min(upper, saturation);
        cell.pressure.value = upper;
        silence(cell);
        const bool dew = cell.dew_point_pressure();
        upper = cell.pressure.value;
        if (dew && cell.pressure.value >= p / (1.0 + kRelativeGap)) take_type();
    }
    saturation_type = saturation_type > 0.5 ? 1.0 : 0.0;
    if (no_information) indicator = saturation_type;
    cell.pressure = at;
    return found;
}

namespace {

// A search of the saturation pressure from zero pressure for the transition search, silenced.
// `value` is the signed phase difference of the saturation state (negative for a gas-like
// one), -5 when nothing was found; `type` the saturation type the state gives.
struct TransitionProbe {
    PVTCell& cell;
    const Units* unit;
    bool trivial = false;
    double value = 0.0;
    double vapor = 0.0;

    void search()
    {
        cell.pressure.value = 0.0;
        cell.pressure.unit = unit;
        silence(cell);
        const bool found = cell.saturation_pressure(1);
        trivial = found && one_trivial_phase(cell);
        vapor = cell.clamped_vapor_fraction();
        value = !found ? -5.0 : cell.phase_difference() * (vapor > 0.5 ? -1.0 : 1.0);
    }
};

}  // namespace

bool PVTzGSEG::find_saturation_depth(PVTCell& cell, std::vector<TPzSet>& s, double& indicator_out,
                                     double& saturation_type)
{
    TransitionProbe probe{cell, cell.pressure.unit};
    const double current = s[3].depth.value;
    const double incoming_type = saturation_type;

    cell.restore(s[2]);
    probe.search();
    if (probe.trivial) {
        s[3] = s[2];
        cell.restore(s[3]);
        return true;
    }
    double f = probe.value;

    // From the previous depth up by `height`: the state there in snapshot 3 and its probe.
    auto probe_at = [&](double& height) {
        cell.restore(s[2]);
        climb(cell, height, damping);
        cell.save(s[3]);
        indicator_out = one_trivial_phase(cell) ? 1.0 - incoming_type : cell.clamped_vapor_fraction();
        probe.search();
    };
    const double full = s[2].depth.value - current;
    double climbed = full;
    probe_at(climbed);
    double m = probe.value;

    const bool sign_change = m * f < 0.0;
    if (sign_change) {
        double u = 0.0, v = climbed, t = v;
        for (int step = 0;; ++step) {
            if (step == kSecantLimit) {
                cell.errors().add_warning("The search of the saturation change between " +
                                          format_general(s[2].depth.value, 8) + " and " +
                                          format_general(current, 8) + " m stopped after " +
                                          std::to_string(kSecantLimit) + " steps");
                break;
            }
            if (!((t > u && t < v) || (t > v && t < u))) t = 0.5 * (u + v);
            climbed = t;
            probe_at(climbed);
            if (climbed != t) break;
            const double o = probe.value;
            double next = t;
            if (o * f > 0.0) {
                if (o != f) next = (o * u - t * f) / (o - f);
                u = t;
                f = o;
            } else if (o * m > 0.0) {
                if (o != m) next = (o * v - t * m) / (o - m);
                v = t;
                m = o;
            } else {
                next = (f * v - m * u) / (f - m);
                if (std::fabs(next - t) <= 0.01) break;
            }
            if (std::fabs(v - u) <= 0.01) {
                if (u == 0.0)
                    u = v;
                else
                    v = u;
                if (t == u) break;
            }
            t = next;
        }
    } else if (climbed == 0.0 || climbed == full) {
        s[3].depth.value = current;
    }

    if (probe.value == -5.0)
        saturation_type = 1.0;
    else if (probe.trivial)
        saturation_type = indicator_out > 0.5 ? 1.0 : 0.0;
    else
        saturation_type = probe.vapor > 0.5 ? 1.0 : 0.0;
    cell.restore(s[3]);
    indicator_out = one_trivial_phase(cell) ? saturation_type : cell.clamped_vapor_fraction();
    return sign_change;
}

UnitValue PVTzGSEG::gas_oil_contact(PVTCell& cell, const TPzSet& snapshot)
{
    cell.restore(snapshot);
    const CellOptionsGuard kept(cell);
    set_step_options(cell);
    if (!cell.gas_oil_contact(damping)) return UnitValue();
    return cell.depth;
}

}  // namespace torquinal
