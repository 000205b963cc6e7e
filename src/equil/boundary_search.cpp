#include "equil/pvt_cell.h"

#include "equil/eos_solver.h"
#include "base/num_constants.h"
#include "equil/search_support.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace torquinal {

namespace {

// The ln K of the key components of a state; 0 when the state holds no K-values.
double key_ln_k(const std::vector<double>& ln_k, int key)
{
    return key >= 0 && std::size_t(key) < ln_k.size() ? ln_k[std::size_t(key)] : 0.0;
}

bool opposite(int a, int b)
{
    return a * b < 0;
}

// The largest difference of the mole fractions of two phases.
double fraction_distance(const Tank& a, const Tank& b)
{
    const int m = std::min(a.size(), b.size());
    const double ta = a.total_moles(), tb = b.total_moles();
    if (!(ta > 0.0 && tb > 0.0)) return HUGE_VAL;
    double d = 0.0;
    for (int i = 0; i < m; ++i) d = std::max(d, std::fabs(a.moles(i) / ta - b.moles(i) / tb));
    return d;
}

// A split whose phases each lie this share of the split's width (the largest difference of
// the mole fractions of its two phases) or closer to the phases of another split is that
// split moved along the path: the ln K of a component that one phase nearly lacks (decane in
// a water-rich liquid, whose ln K may change by several units over some tens of kelvin)
// moves too fast to tell.
constexpr double kSameSplitShare = 0.25;

// A geometric path cannot reach a pressure of 0: such an end stands at the program's lowest
// pressure instead, so that the bisection can close in on it.
void lift_zero_pressure(UnitValue& pressure)
{
    if (pressure.value == 0.0) pressure.value = unit_constants().lowest_pressure;
}

}  // namespace

double log_distance(double a, double b)
{
    // The difference of the logs, not the log of the ratio: a ratio of two finite values can
    // overflow (1e5 over 4.9e-324), and a bisection never halves an infinite width to its end.
    return std::fabs(std::log(a) - std::log(b));
}

void share_unit(UnitValue& cell_value, UnitValue& end_value)
{
    if (end_value.unit != nullptr)
        cell_value.unit = end_value.unit;
    else
        end_value.unit = cell_value.unit;
}

std::string passing_limit_message(const std::string& search)
{
    return "The " + search + " stopped after passing " + std::to_string(kPassingLimit) +
           " changes of phase state";
}

void take_cell_state(EOSolver& solver, const PVTCell& cell)
{
    static_cast<PhaseState&>(solver.feed) = cell.feed_phase;
    static_cast<PhaseState&>(solver.liquid) = cell.liquid;
    static_cast<PhaseState&>(solver.vapor) = cell.vapor;
    solver.liquid.parms = {};
    solver.vapor.parms = {};
    solver.test1 = cell.test1;
    solver.test2 = cell.test2;
    solver.set_feed_mixture(1.0, 0.0, nullptr);
}

double geometric_mean(double a, double b)
{
    const double product = a * b;
    if (std::isfinite(product) && product >= DBL_MIN) return std::sqrt(product);
    return std::sqrt(a) * std::sqrt(b);
}

void move_to_midpoint(PVTCell& cell, const TPzSet& a, const TPzSet& b, const PathParts& parts)
{
    if (parts.temperature) cell.temperature.value = geometric_mean(a.temperature.value, b.temperature.value);
    if (parts.pressure) cell.pressure.value = geometric_mean(a.pressure.value, b.pressure.value);
    if (parts.composition) {
        cell.feed->assign_scaled(a.feed, 0.5);
        cell.feed->add_scaled(b.feed, 0.5);
    }
}

// -------------------------------------------------------------------------------------------
// Comparison of two equilibrium states

double PVTCell::composition_distance(const Tank& a, const Tank& b) const
{
    const int m = std::min({n, a.size(), b.size()});
    double d = 0.0;
    for (int i = 0; i < m; ++i)
        d = std::max(d, std::fabs(std::log(std::max(a.moles(i), amount_floor) / std::max(b.moles(i), amount_floor))));
    return d;
}

bool PVTCell::phase_change_code(const TPzSet& s) const
{
    const int sc = s.phase_count;
    const int c = phase_count;
    const bool roots_flip = opposite(s.feed_phase.root_kind, feed_phase.root_kind);
    if (sc * c != 0) {
        if (sc != c || (sc > 2 && c > 2 && s.third_phase_kind != third_phase_kind)) return true;
    } else {
        if (sc == 0 && c == 0) return roots_flip;
        if (sc + c == 1) return false;
    }
    const double d = std::fabs(key_ln_k(s.ln_k, s.light_key) - key_ln_k(ln_k, light_key)) +
                     std::fabs(key_ln_k(s.ln_k, s.heavy_key) - key_ln_k(ln_k, heavy_key));
    if (d > 1.5 * ln_k_span) return true;
    if (sc >= 2 || c >= 2) return false;
    return roots_flip;
}

bool PVTCell::label_flip(const TPzSet& s, bool named_apart) const
{
    const PhaseState& s_liquid = named_apart ? s.vapor : s.liquid;
    const PhaseState& s_vapor = named_apart ? s.liquid : s.vapor;
    return opposite(feed_phase.root_kind, s.feed_phase.root_kind) ||
           opposite(feed_phase.phase_label, s.feed_phase.phase_label) ||
           opposite(liquid.root_kind, s_liquid.root_kind) || opposite(liquid.phase_label, s_liquid.phase_label) ||
           opposite(vapor.root_kind, s_vapor.root_kind) || opposite(vapor.phase_label, s_vapor.phase_label);
}

bool PVTCell::names_phases_apart(const TPzSet& s) const
{
    // Named the other way round, the key components swap places and their ln K change sign:
    // the cell's light key is then the snapshot's heavy one.
    if (phase_count != 2 || s.phase_count != 2) return false;
    const double c_h = key_ln_k(ln_k, heavy_key);
    const double c_l = key_ln_k(ln_k, light_key);
    const double s_h = key_ln_k(s.ln_k, s.heavy_key);
    const double s_l = key_ln_k(s.ln_k, s.light_key);
    return std::fabs(s_l + c_h) + std::fabs(s_h + c_l) < std::fabs(s_l - c_l) + std::fabs(s_h - c_h);
}

void PVTCell::same_side(const TPzSet& e1, const TPzSet& e2, bool& same_e1, bool& same_e2, bool either_naming) const
{
    same_e1 = true;
    same_e2 = true;
    if (phase_count > 2 && e1.phase_count > 2 && e2.phase_count > 2) {
        same_e1 = third_phase_kind == e1.third_phase_kind;
        same_e2 = third_phase_kind == e2.third_phase_kind;
    }
    if (phase_count != 2) return;

    // Each end compared with the cell's phases as that end names them.
    const bool apart1 = either_naming && names_phases_apart(e1);
    const bool apart2 = either_naming && names_phases_apart(e2);
    auto labels_agree = [this](const TPzSet& e, bool apart) {
        const PhaseState& e_liquid = apart ? e.vapor : e.liquid;
        const PhaseState& e_vapor = apart ? e.liquid : e.vapor;
        return vapor.phase_label * e_vapor.phase_label >= -1 && liquid.phase_label * e_liquid.phase_label >= -1;
    };
    same_e1 = labels_agree(e1, apart1);
    same_e2 = labels_agree(e2, apart2);
    if (!same_e1 || !same_e2) return;

    const double c_h = key_ln_k(ln_k, heavy_key);
    const double c_l = key_ln_k(ln_k, light_key);
    auto own_or_cell = [](double v, double cell_value) { return v == 0.0 ? cell_value : v; };
    const double e1_h = own_or_cell(key_ln_k(e1.ln_k, e1.heavy_key), c_h);
    const double e1_l = own_or_cell(key_ln_k(e1.ln_k, e1.light_key), c_l);
    const double e2_h = own_or_cell(key_ln_k(e2.ln_k, e2.heavy_key), c_h);
    const double e2_l = own_or_cell(key_ln_k(e2.ln_k, e2.light_key), c_l);
    // The cell's keys as an end that names the phases the other way sees them.
    auto distance = [c_h, c_l](double e_l, double e_h, bool apart) {
        return apart ? std::fabs(e_l + c_h) + std::fabs(e_h + c_l) : std::fabs(e_l - c_l) + std::fabs(e_h - c_h);
    };
    const double m = distance(e1_l, e1_h, apart1);
    const double o = distance(e2_l, e2_h, apart2);

    const double w = 1.5 * ln_k_span;
    double s = 10.0 * (log_distance(e2.pressure.value, e1.pressure.value) +
                       log_distance(e2.temperature.value, e1.temperature.value) +
                       composition_distance(e1.feed, e2.feed));
    if (!(s <= 1.0)) s = 1.0;   // also for ends at zero temperature or pressure
    const double bound = std::max({-e1_h, -e2_h, -c_h, e1_l, e2_l, c_l}) * 0.1 * s + s + w;
    if (m < o)
        same_e2 = o <= bound && (m <= w || o <= 2.0 * m);
    else if (m > o)
        same_e1 = m <= bound && (o <= w || m <= 2.0 * o);
    if (!either_naming) return;
    // A two-phase end whose phases lie next to the cell's, however named, holds the same split.
    const double width = fraction_distance(*nfl, *nfv);
    auto same_split = [&](const TPzSet& e) {
        if (e.phase_count != 2) return false;
        const double near = std::min(std::max(fraction_distance(*nfl, e.nfl), fraction_distance(*nfv, e.nfv)),
                                     std::max(fraction_distance(*nfl, e.nfv), fraction_distance(*nfv, e.nfl)));
        const double narrower = std::min(width, fraction_distance(e.nfl, e.nfv));
        return narrower > 0.0 && narrower <= 1.0 && near <= kSameSplitShare * narrower;
    };
    if (!same_e1) same_e1 = same_split(e1);
    if (!same_e2) same_e2 = same_split(e2);
}

bool PVTCell::distinct_from(const TPzSet& s, int a, int b) const
{
    const bool s_above = s.pressure.value >= p_limit;
    const bool cell_above = pressure.value >= p_limit;
    return a != b || (s.vapor.amount - 0.5) * (vapor.amount - 0.5) < -0.01 || phase_change_code(s) ||
           s_above != cell_above || log_distance(s.pressure.value, pressure.value) > 2.0 * num_limits.ln2;
}

// -------------------------------------------------------------------------------------------
// Bisection by flashes

int boundary_side(const PVTCell& cell, const TPzSet& S, const TPzSet& B, int cS, int cB, bool& sameS, bool& sameB)
{
    // A split named the other way round is the same split: which of its phases is called the
    // liquid follows their densities with the volume translation, which may cross inside the
    // two-phase region where nothing changes.
    const int c = cell.phase_count;
    cell.same_side(S, B, sameS, sameB, true);
    if (!sameS || c != cS) return 1;
    if (!sameB || c != cB) return -1;
    if (c > 2 && cell.third_phase_kind != S.third_phase_kind) return 1;
    if (c > 2 && cell.third_phase_kind != B.third_phase_kind) return -1;
    if (cell.label_flip(S, cell.names_phases_apart(S))) return 1;
    if (cell.label_flip(B, cell.names_phases_apart(B))) return -1;
    return 0;
}

bool PVTCell::find_boundary(TPzSet& target, TPzSet& far, double* lo, double* hi)
{
    SearchWork work(*this);
    return find_boundary_with(work, target, far, lo, hi);
}

bool find_boundary_with(SearchWork& work, TPzSet& A, TPzSet& B, double* lo_out, double* hi_out)
{
    PVTCell& cell = work.cell;
    B.assign(A);
    if (!cell.prepare() || !cell.clean_stream(&B.feed, "bounding")) return false;
    if (B.temperature.missing()) B.temperature.value = cell.temperature.value;
    if (B.pressure.missing()) B.pressure.value = cell.pressure.value;
    share_unit(cell.temperature, B.temperature);
    share_unit(cell.pressure, B.pressure);
    lift_zero_pressure(cell.pressure);
    lift_zero_pressure(B.pressure);

    // The start is taken once the cell's feed is clean and its units are those of the path,
    // so that the midpoints mix normalised feeds and the cell ends in the path's units.
    TPzSet& S = work.lower;
    cell.save(S);
    PathParts parts;
    parts.temperature = B.temperature.value != S.temperature.value;
    parts.pressure = B.pressure.value != S.pressure.value;
    parts.composition = cell.composition_distance(S.feed, B.feed) > boundary_tol;
    double w = 0.0;
    if (parts.temperature) w = log_distance(B.temperature.value, S.temperature.value);
    if (parts.pressure) w = std::max(w, log_distance(B.pressure.value, S.pressure.value));

    CellOptionsGuard guard(cell);
    cell.three_phase_level = 0;
    EOSolver& solver = work.solver();
    int cS = cell.phase_count;

    cell.temperature.value = B.temperature.value;
    cell.pressure.value = B.pressure.value;
    if (parts.composition) cell.feed->assign(B.feed);

    const int n = cell.n;
    double lo = 0.0, hi = 1.0, x = 1.0;
    int i = 0, j = 0, cB = 0;
    bool result = true;
    // Every pass halves w and the bracket, so the loop ends within a few hundred passes even
    // where a component is absent at one end.
    for (;;) {
        const std::vector<double>& start_k = S.phase_count != 2 && B.phase_count != 0 ? B.ln_k : S.ln_k;
        if (start_k.size() == std::size_t(n)) std::copy(start_k.begin(), start_k.end(), cell.ln_k.begin());
        cell.set_key_components();
        take_cell_state(solver, cell);
        solver.flash();
        if (!cell.errors().successful()) return false;

        ++i;
        const int c = cell.phase_count;
        if (i == 1) {
            cell.save(A);
            cell.save(B);
            cB = c;
        }
        bool sameS = true, sameB = true;
        const int L = boundary_side(cell, S, B, cS, cB, sameS, sameB);

        if (L >= 0 && i > 1) {
            hi = x;
            cell.save(B);
            cB = c;
        }
        if (L <= 0 && i > 1) {
            lo = x;
            j = i;
            cell.save(S);
            cS = c;
        }
        if (L == 0) {
            if (i == 1) {
                cell.errors().add_warning("No boundary could be found");
                result = false;
            }
            break;
        }
        const bool same_as_differing_end = L == 1 ? sameS : sameB;
        const double b = cS > 2 || cB > 2 || !same_as_differing_end ? boundary_tol : rel_eps;
        if (w <= b && (!parts.composition || cell.composition_distance(B.feed, S.feed) <= b)) break;

        x = 0.5 * (lo + hi);
        w *= 0.5;
        move_to_midpoint(cell, S, B, parts);
    }

    if (i != j) cell.restore_and_check(S, &solver);
    cell.three_phase_level = guard.three_phase_level;
    if (cell.three_phase_level != 0)
        cell.warn_three_phase(cell.vapor.amount * cell.liquid.amount, cell.third_phase_kind);
    if (lo_out != nullptr) *lo_out = lo;
    if (hi_out != nullptr) *hi_out = hi;
    return result;
}

// -------------------------------------------------------------------------------------------
// Walk to the first change of phase count

int PVTCell::advance_to_boundary(TPzSet& target, double* lo, double* hi)
{
    SearchWork work(*this);
    return advance_with(work, target, lo, hi);
}

int advance_with(SearchWork& work, TPzSet& target, double* lo_out, double* hi_out)
{
    PVTCell& cell = work.cell;
    double lo = 0.0, hi = 0.0;
    auto give = [&](int result) {
        if (lo_out != nullptr) *lo_out = lo;
        if (hi_out != nullptr) *hi_out = hi;
        return result;
    };
    cell.save(work.start);
    work.target_copy.assign(target);
    double a = 0.0, b = 0.0;
    for (int pass = 1; find_boundary_with(work, work.target_copy, target, &a, &b); ++pass) {
        lo = hi + (1.0 - hi) * a;
        hi = hi + (1.0 - hi) * b;
        const int c = cell.phase_count;
        const int t = target.phase_count;
        if (c > 1 && t <= 1) return give(2);
        if (c <= 1 && t > 1) return give(1);
        if (c <= 1 && t <= 1 && opposite(target.feed_phase.root_kind, cell.feed_phase.root_kind)) return give(255);
        // Both sides two-phase, or one phase on both sides without a change of root: passed.
        if (b == 1.0) break;
        if (pass == kPassingLimit) {
            cell.errors().add_warning(passing_limit_message("phase-boundary search"));
            break;
        }
        cell.restore_and_check(target, &work.solver());
    }
    if (lo > 0.0) {
        lo = 0.0;
        cell.restore_and_check(work.start, &work.solver());
    }
    hi = 1.0;
    return give(0);
}

}  // namespace torquinal
