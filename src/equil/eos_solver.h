#pragma once

#include "base/ptr_to.h"
#include "equil/pvt_cell.h"
#include "fluid/eos.h"
#include "fluid/tank.h"

#include <cmath>
#include <memory>
#include <vector>

namespace torquinal {

class Charzation;
class ErrorList;
class Tank;
struct GibbsTable;
struct TangentTable;

/// One phase of the solver: the values a cell keeps of it (PhaseState), its composition
/// record and its composition x and ln fugacity coefficients ln_phi (n doubles each, owned by
/// the solver or a saved record; absent in a bare copy). ln_phi omits the term that is the
/// same in every phase at given T and P, so only differences between phases are meaningful.
struct PhaseRec : PhaseState {
    PtrTo<EOS_C_Parms> parms;
    double* x = nullptr;
    double* ln_phi = nullptr;

    /// Puts the record's raw roots into its composition record (start values of the next
    /// solve), and reads them back after one.
    void load_roots() const;
    void save_roots();
};

/// Index of the smallest value (first occurrence) and of the largest (last of equal maxima)
/// of values[0..n); both 0 when n < 2.
void find_min_max(const double* values, int n, int& imin, int& imax);

/// Mole fractions x_i = W_i / sum W of the incipient mole numbers W_i = z_i exp(ln_w_i), and
/// the normaliser ln(sum W) as the return value; NaN (x untouched past the sums) when every W
/// underflows. Near the feed the sum is formed from expm1 so that a composition close to z keeps
/// its digits; ratios so large that the exponentials would overflow, or so small that all of
/// them would underflow, are taken relative to the largest, and the normaliser takes up the shift.
double incipient_fractions(const double* z, const double* ln_w, double* x, int n);

/// |ln y| of the record's chosen stored root (0 when it has none), the scale of the root's
/// rounding in the iterations' tolerances.
inline double ln_root_scale(const EOS_C_Parms& c)
{
    return c.root > 0.0 ? std::fabs(std::log(c.root)) : 0.0;
}

/// The test phases found by stability tests, with the starting estimates still to try.
class StabList {
public:
    /// One test phase: its ln K relative to the tested phase, a copy of the test phase's
    /// values and composition record (no vectors), its tangent-plane distance and ln K spread.
    struct StabSoln {
        std::vector<double> ln_k;
        PhaseRec test;
        double tpd = 0.0;
        double spread = 0.0;
        bool available = true;
    };

    /// Initial start sets: a test of the feed tries the starts {2, 4, 32} and the liquid-like
    /// Wilson start (32768) for liquid-like test phases, {2, 4} and the vapour-like Wilson start
    /// (16384) for vapour-like ones; a test of a phase pair {2, 4, 8, 32, 64, 128, 4096, 8192}
    /// and {1, 2}.
    static constexpr int kFeedLiquidStarts = 38 | 32768;
    static constexpr int kFeedVaporStarts = 6 | 16384;
    static constexpr int kPairLiquidStarts = 12526;
    static constexpr int kPairVaporStarts = 3;

    StabList(int n, int liquid_starts, int vapor_starts)
        : n(n), liquid_starts(liquid_starts), vapor_starts(vapor_starts)
    {
    }

    /// Back to the feed test's start sets, with no test phase found.
    void reset_feed_starts();

    /// Appends the test phase unless an entry with the same root kind has the same ln K within
    /// (|ln_k_j + e_j| + 1) ln_k_same in every component. True when appended.
    bool add(const double* ln_k, const PhaseRec& test, double tpd, const EOS& eos);
    /// Takes the available entry with the smallest tpd (the larger spread on a tie): its test
    /// record (values and composition record) into test_out, its ln K into ln_k_out. False
    /// (tpd_out = DBL_MAX, spread_out = 0) when none is available.
    bool take_best(double* ln_k_out, PhaseRec& test_out, double& tpd_out, double& spread_out,
                   const EOS& eos);
    /// Smallest tpd of the available entries; DBL_MAX when none is available.
    double smallest_available_tpd() const;
    bool any_available() const;
    bool empty() const { return entries.empty(); }
    int size() const { return int(entries.size()); }
    void clear() { entries.clear(); }

    int n;
    int stable_count = 0;   ///< entries added with tpd >= 0
    /// Bit sets of the starting estimates still to try for liquid-like and vapour-like test
    /// phases (the bits are defined with the stability drivers).
    int liquid_starts;
    int vapor_starts;
    /// Next component whose pure-component-like start a feed test may try (n: none left).
    int pure_next = 0;
    std::vector<std::unique_ptr<StabSoln>> entries;
};

/// The phase-equilibrium solver that a cell builds on itself for one calculation.
///
/// The solver binds to the cell's characterisation, equation of state, streams, conditions
/// and K-values, runs one driver and stores its result back into the cell. All vectors of
/// the calculation come from one block allocated at construction; the iterations take their
/// scratch vectors from it and give them back, so no iteration allocates. Problems go to the
/// cell's error list; nothing here writes output.
class EOSolver {
public:
    /// A saved two-phase candidate: both phase records with their vectors, ln K and K.
    struct Solution {
        Solution(const EOSolver& solver);
        /// Takes the solver's current liquid, vapour, ln K and K.
        void save(const EOSolver& solver);
        /// Puts them back into the solver's liquid and vapour and the cell's ln K and K.
        void restore(EOSolver& solver) const;

        int n;
        std::unique_ptr<double[]> block;   // ln K, K, x, y, ln phi L, ln phi V
        PhaseRec liquid;
        PhaseRec vapor;
    };

    /// Binds to a prepared cell (characterisation present, feed cleaned to one mole, streams
    /// bound), allocates the work block, sets up the working feed and zeroes the cell's count
    /// of feed evaluations.
    explicit EOSolver(PVTCell& cell);
    EOSolver(const EOSolver&) = delete;
    EOSolver& operator=(const EOSolver&) = delete;
    ~EOSolver();

    // Drivers -------------------------------------------------------------------------------

    /// Flash at the cell's T and P with stability analysis; results stored in the cell.
    void flash();
    /// Flash of the working feed with the cell's K-values, without K iteration.
    void flash_fixed_k();

    /// Saturation pressure (kind > 0: the upper saturation point, bubble or upper dew point)
    /// or dew-point pressure (kind < 0: the lower dew-point branch) of the working feed at the
    /// cell's temperature, searched from the cell's pressure (from the equation of state's
    /// estimate when it is not positive, lies beyond the search's upper limit, or `from` asks
    /// for the estimate). True when found and verified: the cell then holds the pressure and
    /// the feed with its incipient phase (liquid amount 1, vapour amount 0). A feed with one
    /// present component (or INIT2 0) gets its vapour pressure instead.
    bool saturation_pressure(int kind, const SaturationStart* start = nullptr, SatFrom from = SatFrom::cell_pressure);
    /// Pressure at which the two computed phases become identical, extrapolating the squared
    /// phase difference to zero in ln P from the feed's upper saturation point, searched from
    /// the equation of state's estimate (or, when that search meets no two-phase pressure,
    /// from the highest of fixed pressures at which the feed splits): the cell's pressure and
    /// K-values play no part. True when the start was two-phase.
    bool convergence_pressure();
    /// Vapour pressure of the working feed (one component; an estimate for a mixture) with
    /// the two coexisting phases of its composition.
    void vapor_pressure();
    /// Largest temperature (to 1e-8 relative) at which the feed's attraction-to-covolume ratio
    /// still exceeds the model's critical ratio; left in the cell's temperature.
    void critical_temperature();
    /// The cell's temperature = tc_ave = sum x_i Tc_i^2/Pc_i / sum x_i Tc_i/Pc_i.
    void average_critical_temperature();
    /// Fills the Gibbs-energy table along the line through the feed and the injection stream
    /// (steps >= 1) when `active` (an output file would show it); the injection stream is
    /// cleaned (converted and normalised) first. Ends with the store-back.
    void gibbs_table(Tank& injection, int steps, bool active, GibbsTable& table);
    /// Fills the tangent-distance table toward the injection stream; the cell's K-values
    /// become the injection-to-feed ratios.
    void tangent_table(Tank& injection, int steps, bool active, TangentTable& table);
    /// Grades the fluid over the height change dh (m, positive upward) in isothermal
    /// gravity-chemical equilibrium: ln f_i(new) = ln f_i(ref) - M_i g dh/(RT), the pressure
    /// following. c in [0, 1] damps the composition change (0 keeps it); with `stop` the step
    /// ends at a phase boundary met on the way. Expects a flash result at the reference; dh
    /// returns the height actually moved. Ends with the store-back. False, with dh = 0 and an
    /// error, when the fluid cannot be graded from the reference state: its equation of state
    /// forms no root there or at the pressure the grading reaches, or the gravity term is
    /// beyond the range of the arithmetic (at a temperature of 1e-300 K, say).
    bool segregate(double& dh, double c, bool stop);

    // Set-up, checks and store-back ------------------------------------------------------------

    /// Working feed x = FEED (b = 0 or no other), other (a = 0), or (a FEED + b other)/(a + b);
    /// tc_ave; init_mode = INIT2 when more than one component is present, else 0. The solver
    /// works on the components that FEED (or `other`, when given) holds an amount of: a
    /// component at amount 0 in both is absent, and the solver then works on the part of the
    /// characterisation without it (Charzation::part), so that its answer is the one of the
    /// characterisation without it to the last bit. The cell's K-values are taken for the
    /// solver's components. Fractions of its components at or below amount_floor are raised to
    /// it. While `hold_components` is set the components stay those of the previous call.
    void set_feed_mixture(double a, double b, const Tank* other);
    /// Fatal "The temperature (...) was nonphysical" when T <= 0 or 1/T overflows; fatal "The
    /// calculation's work exceeded its bound" past the cell's `work_bound`.
    void check_temperature();
    /// Fatal "The pressure (...) was nonphysical" when P < 0, or P = 0 when strict; P = 0
    /// otherwise only suppresses splitting.
    void check_pressure(bool strict);
    /// Writes the result into the cell; with ok false the cell gets the feed as one phase. A
    /// pressure that is not a number is no result: the cell gets the feed as one phase at
    /// pressure 0, from which the next search starts from its own estimate. The K-value of a
    /// component absent from the solver is its K-value at infinite dilution between the two
    /// phases of the result (the one given for a split at given K-values; 1 without two
    /// phases).
    void store_back(bool ok);

    // The cell's components ----------------------------------------------------------------------

    /// Index in the cell's characterisation of the solver's component i.
    int cell_component(int i) const { return cell_index != nullptr ? cell_index[i] : i; }
    /// The stream's amount of the solver's component i.
    double stream_moles(const Tank& stream, int i) const { return stream.moles(cell_component(i)); }
    /// The stream's amounts become x (the solver's components; 0 for the others).
    void set_stream(Tank& stream, const double* x)
    {
        if (cell_index == nullptr)
            set_stream_moles(stream, x, n);
        else
            set_absent_stream(stream, x);
    }
    /// The cell's key components from the solver's ln K: the smallest and the largest.
    void set_key_components()
    {
        int heavy = 0, light = 0;
        find_min_max(ln_k, n, heavy, light);
        cell->heavy_key = cell_component(heavy);
        cell->light_key = cell_component(light);
    }
    /// The cell's key components of a result without K-values: the solver's last and first.
    void set_default_key_components()
    {
        cell->heavy_key = cell_component(n > 0 ? n - 1 : 0);
        cell->light_key = cell_component(0);
    }
    /// The solver's values v of its components into the cell's order in out (n_all values),
    /// `absent` for the other components.
    void scatter(const double* v, double* out, double absent) const;
    /// The cell's values (n_all, its order) of the solver's components into out.
    void gather(const double* cell_values, double* out) const;

    // Flash steps ----------------------------------------------------------------------------

    /// The decision flow of the flash on an evaluated feed record; ends with evaluate_phases.
    void split_with_stability();
    /// A split started inside the material balance towards a test phase of negative
    /// tangent-plane distance (its ln(W/z) in test_ln_k), when the split from the edge of the
    /// two-phase range failed. True when it found two phases.
    bool split_inside_balance(const double* test_ln_k, double& dG, double& dG_tol);
    /// Densities, stream masses, phase naming and phase count of the result.
    void evaluate_phases(bool two_phase);
    /// Exchanges liquid and vapour (K inverted).
    void swap_phases();

    // Rachford-Rice -----------------------------------------------------------------------------

    /// Outputs of rachford_rice besides the phase amounts and compositions.
    struct RRResult {
        bool solvable = true;    ///< K-values on both sides of 1 (or all within a of 1)
        bool in_bounds = true;   ///< ln K representable and no composition floored
        bool trivial = true;     ///< ln K span <= a, or the solution absurdly far outside [0, 1]
        double deriv = 0.0;      ///< -f'(beta) at the solution
        int imin = 0;            ///< component with the smallest ln K
        int imax = 0;            ///< component with the largest ln K
    };

    /// Vapour fraction beta of the split of the working feed z at the cell's K-values:
    ///   f(beta) = sum_i z_i (K_i - 1) / (1 + beta (K_i - 1)) = 0,
    /// sought between the poles 1/(1 - K_max) < 0 and 1/(1 - K_min) > 1, so that a negative
    /// flash (beta outside [0, 1]) is allowed. Starts from vapor.amount (beta) and
    /// liquid.amount (lambda = 1 - beta, kept separately for accuracy near beta = 1). a: span
    /// tolerance (<= 0: c^(1/3)); restart: test the boundaries beta = 0 and 1 first; c:
    /// convergence tolerance (at least rr_tol). Writes K, both amounts, liquid.x, vapor.x and
    /// q_i = x_i / z_i; uses liquid.ln_phi and vapor.ln_phi as scratch. Returns +iterations
    /// when converged, -iterations when not (with a warning), 0 when the K-values admit no
    /// split (res.solvable, res.in_bounds or res.trivial tell why; nothing else changed).
    int rachford_rice(RRResult& res, double* q, double a, bool restart, double c);

    // Iterations ----------------------------------------------------------------------------------

    /// Two-phase split of the working feed from the cell's ln K and the records' amounts and
    /// root kinds. True for a non-trivial split (possibly a negative flash); dG is the Gibbs
    /// energy change of the split per mole of feed in units of RT (0 when trivial) and dG_tol
    /// its rounding tolerance.
    bool split_iteration(double& dG, double& dG_tol);
    /// Tangent-plane stability test of `ref` (and, with S, of `other` at the same time, S being
    /// ln of other's over ref's composition). ln_w: ln of the incipient phase's mole numbers
    /// over ref.x, start in and normalised result out. tpd: distance in RT per mole of the
    /// incipient phase (0 within rounding). either_reference lets the test measure against the
    /// nearer reference. ambiguous: the incipient root was ever chosen among two. True for a
    /// non-trivial result.
    bool stability_iteration(PhaseRec& ref, PhaseRec& other, const double* S, PhaseRec& incipient,
                             double* ln_w, double& tpd, bool either_reference, bool& ambiguous);

    // Stability drivers ----------------------------------------------------------------------------

    /// Stability test of the feed. True when a test phase was found: it is in `vapor`, its ln K
    /// in the cell's ln K, its distance and ln K spread in tpd and spread. known_ln_k, when
    /// given, is one more start (ln of its mole numbers over the feed's), tried when the others
    /// find no test phase below the tangent plane: a phase known to be more stable than the
    /// feed at another pressure. When it is tried, known_below tells whether the test from it
    /// ended below the tangent plane, and known_ln_k becomes the test phase it ended on if so.
    bool test_feed_stability(StabList& list, double& tpd, double& spread, double* known_ln_k = nullptr,
                             bool* known_below = nullptr);
    /// Stability test of the phase pair (first, second) with current ln K ref_ln_k: none when
    /// stable, else where the unstable test phase lies against the pair (lighter than both,
    /// between, denser than both); the test phase in test and test_ln_k.
    ThirdPhase test_phase_stability(PhaseRec& first, PhaseRec& second, const double* ref_ln_k,
                             PhaseRec& test, double* test_ln_k, StabList& list, double& tpd,
                             bool either_reference);
    /// Looks for a third phase after a positive split (dG, dG_tol as the split returned them),
    /// tries to improve the split with it and posts the three-phase warning when one remains.
    void three_phase_check(double& dG, double& dG_tol);
    /// The starting-estimate vectors, made at most once per temperature; false when fewer
    /// than two components are present (the vector is then all zeros).
    bool temperature_estimates();
    bool pressure_estimates();
    bool vapor_pressure_estimates();
    /// The estimate vector a start of the stability tests draws on, made when needed.
    const double* start_estimate(int start_bit);
    /// Wilson's K-values at the solver's T and P: ln K_i = ln(Pc_i/P) + 5.373 (1 + w_i)(1 - Tc_i/T).
    void wilson_ln_k(double* ln_k_out) const;
    /// Whether two present components rank in opposite orders by critical temperature and by
    /// Wilson's vapour pressure at T, the latter by more than a factor e (as water and a heavy
    /// hydrocarbon do): the usual starts may then offer no trial phase rich in one of them.
    /// Made once per temperature, together with the components of such pairs.
    bool volatility_orders_disagree();
    /// The start (ln of mole numbers over the feed's, into ln_w) of a trial phase rich in
    /// component j of the feed `amounts`: a component written as copies is one trial, rich in
    /// all of them alike, so that the trials are the same however the deck writes it. False
    /// when j is absent or a later copy of an earlier component.
    bool rich_trial_start(int j, const double* amounts, double* ln_w) const;
    /// The feed test tries the pure-component-like starts: the volatility orders disagree, or
    /// the test levels ask for thorough testing (outside a saturation search, whose level is
    /// its own).
    bool pure_component_starts_wanted();
    /// The test levels ask for thorough testing.
    bool thorough_testing() const { return test1_mode == TestLevel::always || test2_mode == TestLevel::always; }
    /// Scales the values of the present components to span [min(lo, hi), max(lo, hi)] around 0
    /// (absent components 0; equal values become 0, -1, -2, ...). Returns the span.
    double scale_estimates(double* v, double lo, double hi) const;
    /// Every |a_i - b_i| or every |a_i + b_i| within ln_k_same.
    bool same_k_values(const double* a, const double* b) const;

    // Saturation and segregation steps ---------------------------------------------------------

    /// The search behind saturation_pressure on evaluated feed records; from `start` first
    /// when one is given.
    bool saturation_search(int kind, const SaturationStart* start = nullptr);
    /// The feed, liquid and vapour records back to those of a new solver (no roots, amounts,
    /// labels): a search that must not start from what an earlier calculation left.
    void forget_phase_records();
    /// A two-phase start of the convergence-pressure search where the saturation search met
    /// none: the squared phase difference of the split found, 0 without one.
    double two_phase_start();
    /// Near a convergence pressure: from the followed split in the records (pressure, ln K,
    /// phases, amounts), the split at the pressure where the ln K of the present components
    /// span a fixed amount, solved for with that span held. True with the cell holding that
    /// split; false with the records' values (not their compositions) and the pressure as they
    /// were.
    bool settle_convergence_state();
    /// How well a saturation point near a critical point was resolved.
    enum class NearCritical {
        resolved,    ///< the incipient phase to the printed precision
        uncertain,   ///< an estimate: rounding leaves its digits uncertain this close to the critical point
        failed,      ///< no incipient phase other than the feed could be found
    };
    /// Close to a critical point the incipient phase of a saturation point differs from the
    /// feed by less than the iterations can tell apart from the feed itself. Solves the
    /// saturation equations at the solver's temperature with ln K of the component that leads
    /// the critical direction held at s, the others and the pressure free, and finds the s at
    /// which the incipient mole numbers sum to one (the trivial solution s = 0 excluded), from
    /// the pressure in the cell and the start ln_k (all 0 when the search found none). On
    /// success the cell's pressure and ln K and the records feed and vapor (the incipient
    /// phase) hold the saturation point. kind is the search's: below 0 the lower dew point,
    /// else the upper saturation point, which a point found by the one-sided scan (where the
    /// equations solve on one side of s = 0 only) must bound.
    NearCritical refine_near_critical(const double* ln_k_start, int kind);
    /// How close the working feed at the solver's T and P lies to a critical point: lambda,
    /// the smallest eigenvalue of the Gibbs-energy Hessian in mole numbers scaled by the
    /// square roots of the mole fractions (1 for an ideal gas, 0 on the spinodal), and cubic,
    /// the cubic form along that eigenvector relative to its ideal-gas part (0 where the
    /// spinodal touches the binodal). Both vanish together only at a critical point.
    struct CriticalMeasures {
        double lambda = 1.0;
        double cubic = 1.0;
    };
    /// With `mode`, also the flattest mode itself as changes of the mole numbers (n_all values
    /// in the cell's order, summing to 0; 0 for a component absent from the solver).
    CriticalMeasures critical_measures(double* mode = nullptr);
    /// The start of the inverse iteration for the flattest mode, scaled by root_x = sqrt(x).
    void critical_mode_start(double* u, const double* root_x);
    /// The cubic form along the mode u (scaled), relative to its ideal-gas part; the mode as
    /// changes of the mole numbers into w (and `mode`). u, moved and f are scratch.
    double critical_cubic_form(double* u, const double* root_x, double* w, double* moved, double* f, double* mode);
    /// P = the equation of state's vapour pressure of the feed record, with its two roots as
    /// two phases of the feed's composition (amounts 1 - f and f: f = kind < 0, or for kind 0
    /// f = the old pressure was below it). No roots apart (supercritical): one phase and a
    /// warning that no vapour pressure exists.
    void pure_vapor_pressure(int kind);
    /// Moves the pressure and the incipient composition together until the incipient phase
    /// is in equilibrium with the feed: ln_w_i = ln(W_i/z_i) in and out (normalised), P in
    /// place. Returns how it ended (SatEnd). tpd: the incipient phase's tangent-plane distance.
    /// With step_limit > 0 an attempt of at most that many steps that reports nothing;
    /// settled, when given, tells whether it converged onto a point other than the feed.
    SatEnd saturation_iteration(PhaseRec& incipient, double* ln_w, double& tpd, int kind, int step_limit = 0,
                                bool* settled = nullptr);
    /// Multiplier mu of an accelerated substitution step d = mu r from the residuals r of this
    /// pass and r_prev of the one before: p/|q| with p = sum r_prev^2 and q = sum (r_prev - r)
    /// r_prev when no_usable_ratio |q| > p (from_ratio), else no_usable_ratio; then limited so that
    /// mu (r[imax] - r[imin]) stays within [lower, min(5 span, 20)], lower = -span when
    /// from_ratio, q >= 0 and the residual is falling, else -span/2.
    double acceleration(const double* r, const double* r_prev, double span, bool falling, int imin,
                        int imax, bool& from_ratio) const;
    /// One segregation step over dh from the reference state held by the solver; false when
    /// the reference cannot be graded (see segregate), or when a level of the step cannot be
    /// calculated: the cell is then put back at the reference.
    bool segregation_march(double& dh, double c, bool stop);
    /// Solves ln phi_i(x, P) + ln(x_i/z_R,i) + ln(P/P0) = t_i (t in R.ln_phi, z_R in R.x) for
    /// the feed composition and y = ln(P/P0); ln_w in/out through the damping c. FEED and the
    /// cell's pressure take the last iterate. False when the iteration met residuals that are
    /// not numbers (the equation of state gives none at the pressure reached).
    bool segregation_iteration(PhaseRec& R, double ln_p0, double& y, double* ln_w, double c);
    /// Cleans the injection stream and checks T and P; true when a table is to be computed.
    bool open_energy_table(Tank& injection, bool active);

    // Work area -------------------------------------------------------------------------------------

    /// n doubles from the work area; LogicError when it is exhausted.
    double* take(long count);
    /// 4 n_all extended-precision doubles, made once per solver when a solve first needs them.
    long double* extended_work();
    /// Gives back everything taken since the mark when it goes out of scope.
    class ScratchMark {
    public:
        explicit ScratchMark(EOSolver& s) : solver_(s), mark_(s.scratch) {}
        ~ScratchMark() { solver_.scratch = mark_; }
        ScratchMark(const ScratchMark&) = delete;
        ScratchMark& operator=(const ScratchMark&) = delete;

    private:
        EOSolver& solver_;
        double* mark_;
    };

    /// A new composition record on the solver's temperature parameters.
    PtrTo<EOS_C_Parms> new_parms();
    /// dst = src: the seven values, the composition record (made when dst has none) and the
    /// vectors when both have them.
    void assign_phase(PhaseRec& dst, const PhaseRec& src) const;
    /// Puts the phase at the solver's pressure with a composition record, solves its roots
    /// with `hint` and sets z; counts nothing.
    void solve_phase(PhaseRec& phase, int hint);
    /// Matrix of a Newton step on ln W of an evaluated phase of composition x (packed lower
    /// triangle, n(n+1)/2 doubles): c d ln phi_i/d n_j + delta_ij/x_i; inv_x receives 1/x_i.
    void newton_matrix(const PhaseRec& phase, double c, double* packed, double* inv_x) const;
    /// A composition record for the working feed at the solver's temperature and pressure,
    /// starting from the feed's previous roots.
    void begin_feed();
    /// Solves the feed's roots, its previous root kind only breaking a tie; sets z and
    /// clears the phase count.
    void solve_feed();
    /// A suspicion: both working test levels rise to always unless their option is never.
    void raise_test_levels();
    /// tc_ave computed without overflow, for a feed whose plain sums overflow:
    /// NaN when a fraction, Tc or Pc is not positive.
    double scaled_average_tc(const double* x) const;

    PVTCell* cell;
    ErrorList* errors;
    /// The characterisation of the solver's components: the cell's, or its part without the
    /// absent components.
    Charzation* charz;
    const EOS* eos;
    PtrTo<EOS_T_Parms> t_parms;
    Tank* feed_tank;
    Tank* eql;
    Tank* eqv;
    Tank* nfl;
    Tank* nfv;
    double* temperature;
    double* pressure;
    double* k;
    double* ln_k;
    double* psat_est = nullptr;
    double* temp_est = nullptr;
    double* pres_est = nullptr;
    double* scratch = nullptr;
    double* work_end = nullptr;
    double* eql_mass = nullptr;
    double* eqv_moles = nullptr;
    double* eqv_mass = nullptr;
    double psat_est_t = 0.0;
    double temp_est_t = 0.0;
    double pres_est_t = 0.0;
    double disagree_t = 0.0;   ///< temperature at which volatility_orders_disagree was decided
    bool disagree = false;
    /// Per component: it is one of a pair whose orders disagree (decided with `disagree`).
    std::vector<char> disagreeing;
    std::vector<double> wilson_ln_p;   ///< Wilson's ln vapour pressure per component at disagree_t
    bool in_saturation_search = false;
    /// A saturation search asks its feed tests for the starts rich in each component (see
    /// SaturationSearch::stable_end_splits); off again when the search ends.
    bool pure_starts_in_search = false;
    double tc_ave = 0.0;
    Init2 init_mode = Init2::off;   ///< working start option of the flash
    Init2 init2 = Init2::off;
    TestLevel test1 = TestLevel::never;
    TestLevel test2 = TestLevel::never;
    TestLevel test1_mode = TestLevel::never;   ///< working levels of the current flash
    TestLevel test2_mode = TestLevel::never;
    PhaseRec feed;
    PhaseRec liquid;
    PhaseRec vapor;
    int* eval_count;
    int* phase_count;
    /// The solver's components: every vector of the solver holds one value for each.
    int n;
    /// The components of the cell's characterisation: the length of its vectors and streams.
    int n_all;
    /// The index in the cell's characterisation of each of the solver's components while some
    /// are absent; null while it works on all of them.
    const int* cell_index = nullptr;
    /// set_feed_mixture keeps the solver's components (a segregation, whose grading leaves
    /// every amount of an absent component 0 and whose work vectors hold the present ones).
    bool hold_components = false;
    /// The liquid record is an evaluated copy of the feed (its composition record, ln phi and
    /// root); the next split may use it as is while the liquid is the feed. Cleared by the split.
    bool liquid_holds_feed = false;

private:
    static void set_stream_moles(Tank& stream, const double* x, int count);
    void set_absent_stream(Tank& stream, const double* x);
    /// The components of set_feed_mixture when some are absent or were: the working feed, its
    /// count of fractions above the floor and the sums of tc_ave made again over the solver's.
    void choose_components(double a, double b, const Tank* other, int absent, int& present, double& num, double& den);
    /// Binds the solver to the components in use (Absent::in_use), all of them when `used` is
    /// n_all.
    void bind_components(int used);
    /// The cell's K-values of the absent components: at infinite dilution between the liquid
    /// and the vapour records of an equilibrium result; as given for a split at given K-values;
    /// 1 for a result without two phases (or none: ok false).
    void absent_k_values(bool ok);

    /// What the solver needs while some components are absent, made when it first does.
    struct Absent;

    Charzation* cell_charz_ = nullptr;
    bool bound_ = false;
    bool k_values_fixed_ = false;  ///< the result is a split at given K-values
    std::unique_ptr<Absent> absent_;
    std::unique_ptr<double[]> block_;
    std::unique_ptr<long double[]> extended_;
};

}  // namespace torquinal
