#include "equil/pvt_cell.h"

#include "equil/eos_solver.h"
#include "base/num_constants.h"
#include "equil/saturation_curve.h"
#include "equil/search_support.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/text_format.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace torquinal {

namespace {

bool is_trivial(const TPzSet& s)
{
    return s.phase_count == 0 && s.vapor.root_kind * s.liquid.root_kind >= -1;
}

bool opposite_sides_of_half(double a, double b)
{
    return (a - 0.5) * (b - 0.5) < -0.01;
}

std::string shown(const UnitValue& v)
{
    return format_general(v.display(), 6) + " " + v.unit_label();
}

// A temperature counts as past the turning point of the saturation curve when its ln T lies
// beyond by more than kBeyondTurn; the turning point itself may lie this far outside the
// bracket on the found side.
constexpr double kBeyondTurn = 1e-9;
constexpr double kTurnTolerance = 1e-9;

void take_missing(UnitValue& end_value, const UnitValue& cell_value)
{
    if (end_value.missing()) end_value.value = cell_value.value;
}

// The frame the three saturation-boundary searches share: a bisection between the cell's
// state S and the target B whose states come from a calculation of each search's own at
// every midpoint, classified against both ends; past a change that turns out not to be
// distinct the search starts again from the far side toward the target (at most
// kPassingLimit times). A failure puts the cell back at the start and the target as given.
class SaturationBisection {
public:
    SaturationBisection(PVTCell& cell, TPzSet& target, const char* search)
        : cell_(cell), B_(target), search_(search), work_(cell), S_(cell), Q_(cell), entry_start_(cell),
          entry_target_(cell)
    {
    }
    virtual ~SaturationBisection() = default;

    bool run()
    {
        if (!cell_.prepare() || !cell_.clean_stream(&B_.feed, "bounding")) return false;
        if (!prepare_search()) return false;
        take_missing_conditions();
        CellOptionsGuard guard(cell_);
        cell_.three_phase_level = 0;
        cell_.save(entry_start_);
        entry_target_.assign(B_);
        parts_ = path_parts();
        if (cell_.composition_distance(*cell_.feed, B_.feed) > rel_eps) parts_.composition = interpolates_feed();

        for (int restart = 0;; ++restart) {
            const Outcome outcome = bisect();
            if (!cell_.errors().successful()) return false;
            if (outcome == Outcome::failed) return fail();
            // No change at all up to the target: from the start there is nothing to locate;
            // after a restart the change passed over was the only one, and it was not distinct.
            if (outcome == Outcome::unchanged) return restart > 0 ? fail() : false;
            if (cell_.distinct_from(B_, indication_of_start(), indication_of_far_end())) return true;
            if (restart + 1 == kPassingLimit) {
                cell_.errors().add_warning(passing_limit_message(search_));
                return fail();
            }
            cell_.restore_and_check(B_, &work_.solver());
            prepare_restart();
            B_.assign(entry_target_);
        }
    }

protected:
    enum class Outcome { located, unchanged, failed };

    // What each search does its own way.
    virtual bool prepare_search() { return true; }
    virtual void take_missing_conditions() = 0;
    virtual PathParts path_parts() const = 0;
    virtual bool interpolates_feed() const { return true; }
    /// Neutral amounts are due for the cell's state.
    virtual bool neutral() const { return cell_.is_trivial_result(); }
    /// The log-distance of S and B in the coordinate halved at each pass.
    virtual double halved_distance() const = 0;
    /// Called when a level starts with the cell at S and before B has been restored.
    virtual void begin_level() {}
    /// The search's calculation at the midpoint at path fraction x (the cell already moved
    /// there). False when it failed with its warning.
    virtual bool calculate(double x) = 0;
    /// The indications compared by the first two rules and by distinct_from: by default
    /// whether the state is trivial.
    virtual int indication_of_cell() const { return cell_.is_trivial_result() ? 1 : 0; }
    virtual int indication_of_start() const { return is_trivial(S_) ? 1 : 0; }
    virtual int indication_of_far_end() const { return is_trivial(B_) ? 1 : 0; }
    /// The search's own rules after the side rules; 0 when none applies.
    virtual int pressure_rules() const { return 0; }
    virtual void saved_into_far_end() {}
    virtual void saved_into_start() {}
    virtual void end_level(double, double) {}
    virtual void prepare_restart() {}
    virtual void undo_on_failure() {}

    void set_neutral_amounts()
    {
        cell_.liquid.amount = 0.5;
        cell_.vapor.amount = 0.5;
    }
    void neutralise()
    {
        if (neutral()) set_neutral_amounts();
    }

    bool fail()
    {
        undo_on_failure();
        B_.assign(entry_target_);
        cell_.restore_and_check(entry_start_, &work_.solver());
        return false;
    }

    PVTCell& cell_;
    TPzSet& B_;
    const char* search_;
    SearchWork work_;
    TPzSet S_;
    TPzSet Q_;
    TPzSet entry_start_;
    TPzSet entry_target_;
    PathParts parts_;

private:
    int classify() const
    {
        const int c = indication_of_cell();
        if (c != indication_of_start()) return 1;
        if (c != indication_of_far_end()) return -1;
        const double v = cell_.vapor.amount;
        if (opposite_sides_of_half(S_.vapor.amount, v)) return 1;
        if (opposite_sides_of_half(B_.vapor.amount, v)) return -1;
        bool sameS = true, sameB = true;
        cell_.same_side(S_, B_, sameS, sameB);
        if (!sameS) return 1;
        if (!sameB) return -1;
        if (const int rule = pressure_rules()) return rule;
        if (cell_.label_flip(S_)) return 1;
        if (cell_.label_flip(B_)) return -1;
        return 0;
    }

    // One bisection from the cell (the start S) to B; the cell ends at the lower end.
    Outcome bisect()
    {
        neutralise();
        begin_level();
        cell_.save(S_);
        cell_.restore_and_check(B_, &work_.solver());
        if (neutral()) {
            set_neutral_amounts();
            B_.liquid.amount = 0.5;
            B_.vapor.amount = 0.5;
        }
        double lo = 0.0, hi = 1.0, x = 1.0;
        bool cell_holds_start = false;
        Outcome outcome = Outcome::located;
        for (int i = 1;; ++i) {
            const int L = classify();
            if (L >= 0 && i > 1) {
                hi = x;
                cell_.save(B_);
                saved_into_far_end();
            }
            cell_holds_start = L <= 0 && i > 1;
            if (cell_holds_start) {
                lo = x;
                cell_.save(S_);
                saved_into_start();
            }
            if (L == 0) {
                if (i == 1) outcome = Outcome::unchanged;
                break;
            }
            if (halved_distance() <= rel_eps &&
                !(parts_.composition && cell_.composition_distance(B_.feed, S_.feed) > rel_eps))
                break;
            x = 0.5 * (lo + hi);
            move_to_midpoint(cell_, S_, B_, parts_);
            if (!calculate(x)) return Outcome::failed;
            if (!cell_.errors().successful()) return Outcome::failed;
        }
        if (!cell_holds_start) {
            cell_.restore_and_check(S_, &work_.solver());
            neutralise();
        }
        end_level(lo, hi);
        return outcome;
    }
};

// -------------------------------------------------------------------------------------------

class RefineBoundary : public SaturationBisection {
public:
    RefineBoundary(PVTCell& cell, TPzSet& target, bool& found_start, bool& found_target, double pressure, int kind,
                   double* lo, double* hi)
        : SaturationBisection(cell, target, "saturation-boundary refinement"), found_start_(found_start),
          found_target_(found_target), pressure_(pressure), kind_(kind), lo_(lo != nullptr ? *lo : lo_local_),
          hi_(hi != nullptr ? *hi : hi_local_), entry_found_start_(found_start), entry_found_target_(found_target)
    {
    }

private:
    int code(bool found, bool trivial) const { return found ? (trivial ? 1 : 2) : 0; }

    void take_missing_conditions() override
    {
        take_missing(B_.temperature, cell_.temperature);
        share_unit(cell_.temperature, B_.temperature);
        share_unit(cell_.pressure, B_.pressure);
    }
    PathParts path_parts() const override
    {
        PathParts parts;
        parts.temperature = B_.temperature.value != cell_.temperature.value;
        return parts;
    }
    bool neutral() const override { return cell_.is_trivial_result() || cell_.pressure.value >= p_limit; }
    double halved_distance() const override
    {
        return parts_.temperature ? log_distance(B_.temperature.value, S_.temperature.value) : 0.0;
    }
    void begin_level() override
    {
        entry_lo_ = lo_;
        code_start_ = code(found_start_, cell_.is_trivial_result());
        code_far_ = code(found_target_, is_trivial(B_));
        code_cell_ = code_far_;
        if (parts_.composition) {
            // The mixing path of this level, from S's feed (0) to B's (1), at its temperature;
            // its turning point is sought afresh.
            curve().set_mixing(*cell_.feed, B_.feed, cell_.temperature.value);
            turn_tried_ = false;
            turn_direction_ = 0.0;
        }
        ends_[0].take(cell_, found_start_, curve(), place(0.0));
        ends_[1].known = false;
        ends_[1].place = parts_.composition ? 1.0 : log_temperature(B_);
    }
    bool calculate(double x) override
    {
        if (pressure_ >= 0.0)
            cell_.pressure.value = pressure_;
        else if (found_start_)
            cell_.pressure = S_.pressure;
        else if (found_target_)
            cell_.pressure = B_.pressure;
        else
            cell_.pressure.value = 0.0;
        EOSolver& solver = work_.solver();
        take_cell_state(solver, cell_);
        if (beyond_turning_point(place(x))) {
            // Past the end of the curve the search's stability tests all find the feed stable:
            // it takes the same route to the same end without computing them.
            SaturationStart stable;
            stable.feed_stable = true;
            found_cell_ = solver.saturation_pressure(kind_, &stable);
        } else {
            // The search starts from the saturation points found at the bracket's ends and takes
            // the full route (from the pressure above) only when that start does not settle.
            const bool continued = predict(cell_.temperature.value);
            found_cell_ = solver.saturation_pressure(kind_, continued ? &start_ : nullptr);
            if (continued && (!found_cell_ || cell_.is_trivial_result()) && code_start_ == 2 && code_far_ == 2)
                search_alone(solver);
        }
        cell_end_.take(cell_, found_cell_, curve(), place(x));
        code_cell_ = code(found_cell_, cell_.is_trivial_result());
        neutralise();
        return true;
    }
    // Both ends have a saturation point, yet the start from them found none or the feed itself
    // (next to where the incipient phase changes or next to a critical point, its ln K lead
    // toward the trivial solution): the search on its own, as for the mixture alone, tells where
    // it finds a saturation point between the ends' pressures (within a part in 50). The ends are
    // both dew points or both bubble points, or both next to a critical point (every |ln K| within
    // kAloneNearCritical); else the first answer stands (as where the bracket holds a binary's
    // corner, a dew point and a bubble point at one pressure).
    void search_alone(EOSolver& solver)
    {
        const auto spread = [](const TPzSet& t) {
            double m = 0.0;
            for (double v : t.ln_k) m = std::max(m, std::fabs(v));
            return m;
        };
        if ((S_.liquid.amount > 0.5) != (B_.liquid.amount > 0.5) &&
            !(spread(S_) <= kAloneNearCritical && spread(B_) <= kAloneNearCritical))
            return;
        if (!first_) first_.emplace(cell_);
        cell_.save(*first_);
        take_cell_state(solver, cell_);
        const double p_lo = std::min(S_.pressure.value, B_.pressure.value) / kAloneReach;
        const double p_hi = std::max(S_.pressure.value, B_.pressure.value) * kAloneReach;
        if (solver.saturation_pressure(kind_, nullptr, SatFrom::estimate) && !cell_.is_trivial_result() &&
            cell_.pressure.value >= p_lo && cell_.pressure.value <= p_hi) {
            found_cell_ = true;
            return;
        }
        cell_.restore_and_check(*first_, &solver);
    }
    static constexpr double kAloneReach = 1.02;
    static constexpr double kAloneNearCritical = 0.5;
    // The start at temperature T from the saturation points found at the bracket's ends: ln K
    // and ln P linear in 1/T between two of the same root kind, else the one there is.
    bool predict(double T)
    {
        const End& s = ends_[0];
        const End& b = ends_[1];
        if (!s.known && !b.known) return false;
        start_ = s.known ? s.start : b.start;
        // Next to a critical point the side a point solved for directly falls on is rounding;
        // both traces that bisect along these paths (P-T along temperature, P-X and P-W along
        // the mixture) solve the critical point they bracket from the criticality conditions
        // afterwards, so the bracket's side does not show.
        start_.solve_near_critical = true;
        if (!s.known || !b.known || s.start.root_kind != b.start.root_kind || s.t == b.t) return true;
        const double f = (1.0 / T - 1.0 / s.t) / (1.0 / b.t - 1.0 / s.t);
        for (std::size_t i = 0; i < start_.ln_k.size(); ++i) start_.ln_k[i] += f * (b.start.ln_k[i] - s.start.ln_k[i]);
        start_.pressure = s.start.pressure * std::pow(b.start.pressure / s.start.pressure, f);
        return std::isfinite(start_.pressure) && start_.pressure > 0.0;
    }
    // The place of the cell on the path at path fraction x: ln T along temperature, x itself
    // along a mixing path (the curve's variable in either case).
    double place(double x) const { return parts_.composition ? x : log_temperature(cell_); }
    static double log_temperature(const TPzSet& s) { return log_temperature(s.temperature.value); }
    static double log_temperature(const PVTCell& c) { return log_temperature(c.temperature.value); }
    static double log_temperature(double T) { return T > 0.0 ? std::log(T) : std::nan(""); }
    // Whether the place `at` lies past the turning point of the saturation curve through the
    // bracket's found end, on the side of its end without a saturation point, by more than the
    // searches can tell apart from the turning point.
    bool beyond_turning_point(double at)
    {
        const End* found = nullptr;
        const End* missing = nullptr;
        if (ends_[0].known && ends_[0].on_curve && code_far_ == 0) {
            found = &ends_[0];
            missing = &ends_[1];
        } else if (ends_[1].known && ends_[1].on_curve && code_start_ == 0) {
            found = &ends_[1];
            missing = &ends_[0];
        }
        if (found == nullptr || !std::isfinite(missing->place) || missing->place == found->place) return false;
        const double direction = missing->place > found->place ? 1.0 : -1.0;
        if (!turn_tried_) {
            turn_tried_ = true;
            const std::size_t v = std::size_t(curve().ln_t());
            SaturationCurve::Point p = found->point;
            // A point taken on a mixing path holds ln T until its mixing fraction is set.
            if (parts_.composition) p.v[v] = found->place;
            if (curve().turning_point(p, direction)) {
                // The turning point lies inside the bracket.
                const double turn = p.v[v];
                if (direction * (missing->place - turn) > 0.0 &&
                    direction * (turn - found->place) >= -kTurnTolerance) {
                    turn_ = turn;
                    turn_direction_ = direction;
                }
            }
        }
        if (turn_direction_ != direction) return false;
        return direction * (at - turn_) > kBeyondTurn;
    }
    SaturationCurve& curve()
    {
        if (!curve_) curve_ = std::make_unique<SaturationCurve>(cell_);
        return *curve_;
    }
    int indication_of_cell() const override { return code_cell_; }
    int indication_of_start() const override { return code_start_; }
    int indication_of_far_end() const override { return code_far_; }
    int pressure_rules() const override
    {
        const double p = cell_.pressure.value;
        if ((p >= p_limit) != (S_.pressure.value >= p_limit)) return 1;
        if ((p >= p_limit) != (B_.pressure.value >= p_limit)) return -1;
        if (log_distance(S_.pressure.value, p) > 2.0 * num_limits.ln2) return 1;
        if (log_distance(B_.pressure.value, p) > 2.0 * num_limits.ln2) return -1;
        return 0;
    }
    void saved_into_far_end() override
    {
        found_target_ = found_cell_;
        code_far_ = code_cell_;
        ends_[1] = cell_end_;
    }
    void saved_into_start() override
    {
        found_start_ = found_cell_;
        code_start_ = code_cell_;
        ends_[0] = cell_end_;
    }
    void end_level(double lo, double hi) override
    {
        const double s = entry_lo_;
        hi_ = s + (1.0 - s) * hi;
        lo_ = s + (1.0 - s) * lo;
    }
    void prepare_restart() override
    {
        found_start_ = found_target_;
        found_target_ = entry_found_target_;
        lo_ = hi_;
        hi_ = 1.0;
    }
    void undo_on_failure() override
    {
        found_start_ = entry_found_start_;
        lo_ = 0.0;
        hi_ = 1.0;
    }

    bool& found_start_;
    bool& found_target_;
    double pressure_;
    int kind_;
    double lo_local_ = 0.0;
    double hi_local_ = 1.0;
    double& lo_;
    double& hi_;
    // The cell's state before a search on its own (made when one is first needed).
    std::optional<TPzSet> first_;
    const bool entry_found_start_;
    const bool entry_found_target_;
    double entry_lo_ = 0.0;
    bool found_cell_ = false;
    int code_start_ = 0;
    int code_far_ = 0;
    int code_cell_ = 0;

    // A saturation point found at one end of the bracket (or at the latest midpoint).
    struct End {
        SaturationStart start;
        SaturationCurve::Point point;
        double t = 0.0;
        /// The end's place on the path (see place()).
        double place = 0.0;
        bool known = false;
        bool on_curve = false;
        void take(const PVTCell& cell, bool found, const SaturationCurve& curve, double at)
        {
            known = found && cell.saturation_start(start);
            on_curve = known && curve.take(cell, point);
            t = cell.temperature.value;
            place = at;
        }
    };
    End ends_[2];
    End cell_end_;
    SaturationStart start_;
    // The saturation curve of the feed (made the first time a found end is taken; on a mixing
    // path, of the level's mixtures) and its turning point (its place) next to the found end,
    // sought the first time a midpoint could lie past it (on a mixing path, once a level).
    std::unique_ptr<SaturationCurve> curve_;
    bool turn_tried_ = false;
    double turn_ = 0.0;
    double turn_direction_ = 0.0;
};

// -------------------------------------------------------------------------------------------

// A scan from the cell toward Q by repeated walks, continuing past changes into two phases,
// until the walk finds a change whose far side is single-phase. The cell then holds the near
// side. The lower path fraction of that change is returned in `fraction` (as a fraction of
// the whole scan). False when a walk finds no change.
template <class Reset>
bool scan_to_single_phase(SearchWork& work, TPzSet& Q, double& fraction, Reset reset_q, const std::string& search)
{
    PVTCell& cell = work.cell;
    double base = 0.0;
    for (int pass = 1;; ++pass) {
        double lo = 0.0, hi = 0.0;
        if (advance_with(work, Q, &lo, &hi) == 0) return false;
        fraction = base + (1.0 - base) * lo;
        if (Q.phase_count < 2) return true;
        if (pass == kPassingLimit) {
            cell.errors().add_warning(passing_limit_message(search));
            return false;
        }
        cell.restore_and_check(Q, &work.solver());
        base += (1.0 - base) * hi;
        reset_q(Q);
    }
}

class SaturationTemperatureBetween : public SaturationBisection {
public:
    SaturationTemperatureBetween(PVTCell& cell, TPzSet& target, double temperature)
        : SaturationBisection(cell, target, "saturation-temperature search"), temperature_(temperature)
    {
    }

private:
    void take_missing_conditions() override
    {
        take_missing(B_.pressure, cell_.pressure);
        share_unit(cell_.pressure, B_.pressure);
    }
    PathParts path_parts() const override
    {
        PathParts parts;
        parts.pressure = B_.pressure.value != cell_.pressure.value;
        return parts;
    }
    double halved_distance() const override
    {
        return parts_.pressure ? log_distance(B_.pressure.value, S_.pressure.value) : 0.0;
    }
    void begin_level() override
    {
        t0_ = cell_.temperature.value;
        h_ = temperature_ / t0_;
    }
    bool calculate(double x) override
    {
        cell_.save(Q_);
        const double K = std::pow(h_, x);
        const double e = h_ >= 1.0 ? rel_eps : -rel_eps;
        const double upper = t0_ * (K + e);
        cell_.temperature.value = t0_ / (K + e);
        Q_.temperature.value = upper;
        EOSolver& solver = work_.solver();
        take_cell_state(solver, cell_);
        solver.flash();
        if (!cell_.errors().successful()) return true;
        double fraction = 0.0;
        const bool found = scan_to_single_phase(
            work_, Q_, fraction, [upper](TPzSet& q) { q.temperature.value = upper; }, search_);
        if (!found) {
            if (cell_.errors().successful())
                cell_.errors().add_warning("No saturation temperature found between " + shown(cell_.temperature) +
                                           " and " + shown(Q_.temperature) + " at " + shown(cell_.pressure));
            return false;
        }
        neutralise();
        return true;
    }

    double temperature_;
    double t0_ = 0.0;
    double h_ = 1.0;
};

// -------------------------------------------------------------------------------------------

class SaturatedComposition : public SaturationBisection {
public:
    SaturatedComposition(PVTCell& cell, TPzSet& target, const Tank& s1, const Tank& s2, double& f_lo, double& f_hi)
        : SaturationBisection(cell, target, "saturated-composition search"), s1_(s1), s2_(s2), f_lo_(f_lo),
          f_hi_(f_hi), entry_lo_(f_lo), entry_hi_(f_hi)
    {
    }

private:
    // The two streams as clean one-mole mixtures on the cell's characterisation, so that a
    // path fraction is the mole fraction of s2.
    bool prepare_search() override
    {
        return cell_.clean_stream(&s1_, "bounding") && cell_.clean_stream(&s2_, "bounding");
    }
    void take_missing_conditions() override
    {
        take_missing(B_.temperature, cell_.temperature);
        take_missing(B_.pressure, cell_.pressure);
        share_unit(cell_.temperature, B_.temperature);
        share_unit(cell_.pressure, B_.pressure);
    }
    PathParts path_parts() const override
    {
        PathParts parts;
        parts.temperature = B_.temperature.value != cell_.temperature.value;
        parts.pressure = B_.pressure.value != cell_.pressure.value;
        return parts;
    }
    // The feed is the search's result at every point, not a coordinate of the path.
    bool interpolates_feed() const override { return false; }
    double halved_distance() const override
    {
        double d = 0.0;
        if (parts_.temperature) d = log_distance(B_.temperature.value, S_.temperature.value);
        if (parts_.pressure) d = std::max(d, log_distance(B_.pressure.value, S_.pressure.value));
        return d;
    }
    bool calculate(double) override
    {
        cell_.feed->assign(s1_);
        cell_.save(Q_);
        Q_.feed.assign(s2_);
        EOSolver& solver = work_.solver();
        take_cell_state(solver, cell_);
        solver.flash();
        if (!cell_.errors().successful()) return true;
        const Tank& s2 = s2_;
        const bool found =
            scan_to_single_phase(work_, Q_, fraction_, [&s2](TPzSet& q) { q.feed.assign(s2); }, search_);
        if (!found) {
            if (cell_.errors().successful())
                cell_.errors().add_warning("No saturated composition found at " + shown(cell_.temperature) + " and " +
                                           shown(cell_.pressure));
            return false;
        }
        neutralise();
        return true;
    }
    void saved_into_far_end() override { f_hi_ = fraction_; }
    void saved_into_start() override { f_lo_ = fraction_; }
    void prepare_restart() override
    {
        f_lo_ = f_hi_;
        f_hi_ = entry_hi_;
    }
    void undo_on_failure() override
    {
        f_lo_ = entry_lo_;
        f_hi_ = entry_hi_;
    }

    Tank s1_;
    Tank s2_;
    double& f_lo_;
    double& f_hi_;
    const double entry_lo_;
    const double entry_hi_;
    double fraction_ = 0.0;
};

}  // namespace

bool PVTCell::refine_boundary(TPzSet& target, bool& found_start, bool& found_target, double pressure, int kind,
                              double* lo, double* hi)
{
    RefineBoundary search(*this, target, found_start, found_target, pressure, kind, lo, hi);
    return search.run();
}

bool PVTCell::saturation_temperature_between(TPzSet& target, double temperature)
{
    SaturationTemperatureBetween search(*this, target, temperature);
    return search.run();
}

bool PVTCell::saturated_composition(TPzSet& target, const Tank& s1, const Tank& s2, double& f_lo, double& f_hi)
{
    SaturatedComposition search(*this, target, s1, s2, f_lo, f_hi);
    return search.run();
}

}  // namespace torquinal
