#pragma once

#include "base/ptr_to.h"
#include "equil/solver_conventions.h"
#include "io/error_list.h"
#include "units/units.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace torquinal {

class Charzation;
class EOSolver;
class Tank;
class TPzSet;
struct OutputList;

/// Where a saturation search may start when a neighbouring saturation point is known: ln of
/// the incipient phase's mole numbers over the feed's (ln(w_i/z_i)), the pressure (Pa) and the
/// incipient phase's root kind. `feed_stable` says instead that the temperature lies beyond
/// the end of the saturation curve, where the feed is stable at every pressure: the search then
/// takes its full route with each of its stability tests answered "stable" without computing it
/// (it ends as a search that found no two-phase pressure).
// A saturation point lies next to a critical point when the K-values of its key components lie
// within this factor (10) of each other (ln K spread).
constexpr double kNearCriticalSpread = 2.302585092994046;

struct SaturationStart {
    std::vector<double> ln_k;
    double pressure = 0.0;
    int root_kind = 0;
    bool feed_stable = false;
    /// Next to a critical point, where an iteration from the start collapses onto the feed,
    /// the start may be solved for directly (its feed is the one of the search).
    bool solve_near_critical = false;
    /// The search tries the start alone: when it does not settle on a verified saturation
    /// point, the search reports none instead of taking the full route (the caller has its
    /// own way on from there).
    bool start_only = false;
};

/// The values a cell keeps of one phase (the first values of the solver's PhaseRec).
struct PhaseState {
    double amount = 1.0;       ///< phase mole fraction of the feed; outside [0, 1] after a negative flash
    double z = 1.0;            ///< Z-factor (volume-translated chosen root)
    double density = 0.0;      ///< kg/m3
    double raw_z = 1.0;        ///< chosen root of the cubic before translation
    double raw_root_l = 1.0;   ///< smaller candidate root before translation
    double raw_root_v = 1.0;   ///< larger candidate root before translation
    int root_kind = 0;         ///< < 0 liquid-like, > 0 vapour-like, 0 none; |2| two candidate roots
    int phase_label = 0;       ///< the equation of state's phase label
};

/// The equilibrium cell on which every calculation runs: the fluid (stream "FEED"), the
/// conditions, the results of the last calculation (equilibrium phases "EQL&" and "EQV&",
/// computed phases "NFL&" and "NFV&" of a possibly negative flash, phase records, K-values)
/// and the two-phase options. Calculations build a solver on the cell, which stores its
/// results back; problems go to the cell's error list.
class PVTCell {
public:
    /// Shares the five streams (FEED, EQL, EQV, NFL, NFV) and the error list. Unbound; the
    /// conditions are 0 in the default unit of their family; options INIT2 4, TEST1 1,
    /// TEST2 1, three-phase messages as warnings.
    PVTCell(const PtrTo<Tank>& feed, const PtrTo<Tank>& eql, const PtrTo<Tank>& eqv,
            const PtrTo<Tank>& nfl, const PtrTo<Tank>& nfv, const PtrTo<ErrorList>& errors);
    /// A cell with five streams of its own named "FEED", "EQL&", "EQV&", "NFL&", "NFV&" that
    /// reports to `errors` (which must outlive the cell).
    explicit PVTCell(ErrorList& errors);
    PVTCell(const PVTCell&) = delete;
    PVTCell& operator=(const PVTCell&) = delete;
    ~PVTCell();

    /// Binds the cell to a characterisation (an empty handle unbinds it): n from it, feed
    /// fractions and ln K zeros, K ones, keys n - 1 and 0, both phase amounts 0.5, phase
    /// count, third-phase kind and evaluation count 0. The streams are not touched.
    void set_charzation(const PtrTo<Charzation>& charz);
    Charzation* charzation() const { return charz_.get(); }
    /// The counted handle of the characterisation, to bind other cells to it.
    const PtrTo<Charzation>& charzation_handle() const { return charz_; }
    ErrorList& errors() { return *error_list; }

    /// Puts the results that a calculation may start from (ln K and K, the key components, the
    /// feed and phase records, the phase count and the third-phase kind) back to those of a newly
    /// bound cell, so that the next calculation starts from its own estimates and gives the
    /// answer it gives as a deck's first. Conditions, streams and options are kept.
    void forget_previous_results();

    /// Takes the unit when the value has one, the number when it is not missing (the
    /// temperature is then given).
    void set_temperature(const UnitValue& value);
    /// True while the temperature is the 0 of a new cell, which nothing gave or changed.
    bool default_temperature() const { return !temperature_given && temperature.value == initial_temperature_; }
    void set_pressure(const UnitValue& value);

    /// Copies conditions, feed scale, the five streams, ln K, the phase records and the phase
    /// integers into the snapshot, or back from it (streams assigned in place, so every
    /// holder of a stream sees the restored amounts). K, feed fractions, options and the
    /// characterisation binding are not part of a snapshot.
    void save(TPzSet& snapshot) const;
    void restore(const TPzSet& snapshot);

    /// Prepares the characterisation for calculation, once per characterisation: every
    /// component checked by the equation of state (fatal messages for illegal properties),
    /// the model's defaults completed and ln Pc set. Fatal messages without a
    /// characterisation, without components, or with a model that cannot calculate. Then
    /// cleans the feed to one mole (feed_scale follows the amount lost to negative amounts)
    /// and rebinds the other streams to the characterisation. True when the list holds no
    /// fatal message. A characterisation that failed its checks is not marked prepared, so
    /// every later calculation on it fails again.
    bool prepare();
    /// Converts the stream to the cell's characterisation, removes negative amounts and
    /// normalises it to one mole; `name` is the word used in messages ("feed"); `amount`,
    /// when given, receives the total moles after conversion and removal of negatives.
    /// True when the list holds no fatal message.
    bool clean_stream(Tank* stream, const std::string& name, double* amount = nullptr);

    /// Flash at the cell's temperature and pressure with stability analysis.
    void flash();
    /// The split of the feed with the cell's current K-values, without iterating them.
    void flash_fixed_k();

    /// Saturation pressure (kind >= 0: the upper saturation point, bubble or upper dew
    /// point) or dew-point pressure (kind < 0: lower dew-point branch) at the cell's
    /// temperature. True when found; the cell then holds that pressure and the feed with its
    /// incipient phase (liquid amount 1, vapour amount 0). The search begins at the cell's
    /// pressure, or at its own estimate with `SatFrom::estimate` (a calculation that stands
    /// on its own) and when the cell's pressure lies beyond its upper limit.
    /// The start that the cell's saturation point gives a search next to it: its incipient
    /// phase (the one with no amount) against the feed. False when the cell holds no
    /// saturation point with an incipient phase apart from the feed. With `incipient_limit` the
    /// smaller phase of a split up to that amount stands for the incipient one (a split just
    /// beyond a saturation point, whose phase of small amount leads a search to that point).
    bool saturation_start(SaturationStart& start, double incipient_limit = 1e-9) const;
    /// With a start, the search first iterates from it (without stability tests) and keeps
    /// the boundary point it settles on when no phase is more stable than its incipient one;
    /// otherwise it searches as without one.
    bool saturation_pressure(int kind, const SaturationStart* start = nullptr, SatFrom from = SatFrom::cell_pressure);
    bool dew_point_pressure(SatFrom from = SatFrom::cell_pressure);
    /// Pressure at which the two computed phases become identical. True when the start
    /// state was two-phase.
    bool convergence_pressure();
    /// Vapour pressure of the feed (one component) with two coexisting phases.
    void vapor_pressure();
    /// Temperature = the feed's critical temperature by the equation of state's criterion.
    void critical_temperature();
    /// Temperature = sum x_i Tc_i^2/Pc_i / sum x_i Tc_i/Pc_i of the feed.
    void average_critical_temperature();
    /// Gibbs-energy table toward the injection stream, written to `out` under `title`.
    void gibbs_table(const OutputList& out, const std::string& title, Tank& injection, int steps);
    /// Tangent-distance table toward the injection stream, written to `out` under `title`.
    void tangent_table(const OutputList& out, const std::string& title, Tank& injection, int steps);
    /// Makes the snapshot current again with its K-values (a flash without stability tests
    /// from its ln K) and posts its three-phase messages again. A search passes its own
    /// solver (built on this cell), which then flashes instead of a new one.
    void restore_and_check(const TPzSet& snapshot, EOSolver* solver = nullptr);
    /// Gravitational segregation over `height` (m, positive upward, in/out: the distance
    /// moved) from a flash at the reference; damping in [0, 1] scales the composition change;
    /// with stop_at_boundary the step ends at a phase boundary; start_option is the INIT2 of
    /// the steps. The depth falls by the distance moved. False when the fluid could not be
    /// graded (an error says so; the cell stays where the last step started).
    bool elevate(double& height, double damping, bool stop_at_boundary, Init2 start_option);
    /// Temperature at which the saturation pressure (kind >= 0) or the dew-point pressure
    /// (kind < 0) equals the cell's pressure, by a secant on 1/T (at most 200 steps, then a
    /// warning). False when the pressure is not positive or a pressure calculation failed.
    bool saturation_temperature(int kind);
    /// The pressure searches whose temperature `temperature_at_pressure` can find.
    enum class TemperatureSearch { saturation, dew_point, vapor, convergence };
    /// Temperature at which the searched pressure equals the cell's pressure (the same
    /// secant as `saturation_temperature`). The vapour pressure counts as found when the
    /// feed has two roots, the convergence pressure when its search succeeds.
    bool temperature_at_pressure(TemperatureSearch search);

    // Phase-boundary searches. Each builds one solver, puts INIT2, TEST1, TEST2 and the
    // three-phase message level back on every return, and posts only to the error list.
    // Paths run from the cell's state to a target snapshot: temperature and pressure by
    // geometric means, the feed by mole amounts (path fraction 0 at the cell, 1 at the target).

    /// Largest |ln(max(a_i, amount_floor) / max(b_i, amount_floor))| over the components.
    double composition_distance(const Tank& a, const Tank& b) const;
    /// True when the cell's phase state differs from the snapshot's: phase counts, third-phase
    /// kind, the key components' ln K beyond 1.5 ln_k_span, or the feed root's side.
    bool phase_change_code(const TPzSet& snapshot) const;
    /// True when a root kind or phase label of the feed, liquid or vapour record has the
    /// opposite sign in the cell and in the snapshot (the cell's liquid compared with the
    /// snapshot's vapour and the other way round when `named_apart`).
    bool label_flip(const TPzSet& snapshot, bool named_apart = false) const;
    /// Whether the cell's two phases and the snapshot's are one split named the other way
    /// round: both two-phase, the key components' ln K closer with their signs changed (the
    /// liquid of a split is its denser phase, and the densities of two phases may cross where
    /// nothing else changes).
    bool names_phases_apart(const TPzSet& snapshot) const;
    /// Whether the cell (two-phase or three-phase) lies on the side of e1 and on that of e2,
    /// judged by the phase labels and the key components' ln K; with `either_naming`, a
    /// two-phase end is compared with the cell's phases named as that end names them.
    void same_side(const TPzSet& e1, const TPzSet& e2, bool& same_e1, bool& same_e2, bool either_naming = false) const;
    /// Bisects the path to `target` by flashes to the first change of phase state. On return
    /// `target` holds the flashed target, `far` the state at the upper end of the bracket,
    /// lo and hi (when given) the path fractions of the ends, and the cell the state at the
    /// lower end. False with the warning "No boundary could be found" when the target does not
    /// differ from the start, or after a failed preparation or a fatal message.
    bool find_boundary(TPzSet& target, TPzSet& far, double* lo = nullptr, double* hi = nullptr);
    /// Walks the path to `target` to the first change of phase count: 2 from two phases to
    /// one, 1 from one phase to two, 255 between a liquid-like and a vapour-like single phase,
    /// with the cell just before the change and `target` just beyond it; lo and hi are the
    /// fractions of the whole path at those states. 0 when there is none (the cell back at its
    /// start, lo 0 and hi 1).
    int advance_to_boundary(TPzSet& target, double* lo = nullptr, double* hi = nullptr);
    /// Bisects the path to `target` (temperature and feed) with a saturation-pressure search of
    /// `kind` at every point, started from `pressure` when it is >= 0, else from the pressure
    /// of the bracket end whose search succeeded. found_start and found_target tell whether
    /// the search succeeded at the ends and follow the bracket; lo and hi are the path
    /// fractions of the bracket (in: lo the fraction of the cell's state). True when a change
    /// of phase state was located: the cell holds the near side, `target` the far side.
    bool refine_boundary(TPzSet& target, bool& found_start, bool& found_target, double pressure, int kind,
                         double* lo = nullptr, double* hi = nullptr);
    /// Along the path to `target` (pressure and feed), the first saturation temperature met
    /// scanning from the cell's temperature T0 toward `temperature`, at every point; bisects
    /// to where the kind of saturation changes. True when located: the cell holds the near
    /// side, `target` the far side. Else the warning "No saturation temperature found between
    /// ..." and the cell back at its start.
    bool saturation_temperature_between(TPzSet& target, double temperature);
    /// Along the path to `target` (temperature and pressure), the saturated mixture of s1 and
    /// s2 at every point; bisects to where the kind of saturation changes. f_lo and f_hi are the
    /// fractions of s2 in the saturated mixtures at the two ends (in: at the cell's state and at
    /// the target). True when located; else the warning "No saturated composition found at
    /// ..." and the cell back at its start.
    bool saturated_composition(TPzSet& target, const Tank& s1, const Tank& s2, double& f_lo, double& f_hi);
    /// True when the cell and the snapshot lie in distinct phase states: a differs from b, the
    /// vapour amounts lie on opposite sides of 0.5, the phase state changed, the pressures lie
    /// on opposite sides of p_limit or differ by more than a factor 4.
    bool distinct_from(const TPzSet& snapshot, int a, int b) const;
    /// Walks the fluid column by gravitational segregation from the cell's temperature,
    /// pressure and depth to the gas-oil contact: down from a gas-like sample, up from an
    /// oil-like one, with a secant on the saturation residual in a bracket on depth. True when
    /// it ended at saturation, on a phase boundary or without a walk (a two-phase or saturated
    /// sample); the cell holds the state reached and its depth. False with "No gas-oil contact
    /// could be found from the given reference conditions" (and the damping hint).
    bool gas_oil_contact(double damping);

    /// Whether the feed at the cell's temperature and pressure lies at a critical point: the
    /// smallest eigenvalue of its scaled Gibbs-energy Hessian and the cubic form along the
    /// eigenvector (relative to its ideal-gas part) both within `tolerance` of 0. The
    /// measures are returned when asked for, and the eigenvector as changes of the feed's mole
    /// numbers (summing to 0; the direction in which an incipient phase next to a critical
    /// point differs from the feed). The cell's state does not change.
    bool at_critical_point(double tolerance, double* lambda = nullptr, double* cubic = nullptr,
                           std::vector<double>* mode = nullptr);
    /// Moves the cell's temperature and pressure from next to a critical point of its feed onto
    /// it (both criticality conditions met); false, with the cell where it was, when they do
    /// not converge close by: within `reach` in ln T and ln P (at least 1e-3).
    bool solve_critical_point(double reach = 0.0);
    /// At the cell's temperature, moves its pressure and the mixing fraction of its feed from
    /// next to a critical point onto it: `mix(s)` puts the mixture of fraction s (> 0) into the
    /// feed. True with `fraction` and the pressure at the critical point; false with both where
    /// they were when the conditions do not converge close by: within `reach` in ln s and ln P
    /// (at least 1e-3). The feed ends as mix(fraction).
    bool solve_critical_mixture(double& fraction, const std::function<void(double)>& mix, double reach = 0.0);

    /// The key components (heavy_key, light_key): the smallest and the largest of `values`
    /// (ln K by default) among the components the feed holds an amount of, the first smallest
    /// and the last largest as find_min_max takes them. Components at amount 0 are absent:
    /// their K-values do not choose a key.
    void set_key_components(const double* values = nullptr);
    /// A single-phase result that was not chosen among two distinct roots.
    bool is_trivial_result() const;
    /// Two phases of which one has amount exactly 0.
    bool on_phase_boundary() const;
    /// The result's two phases named the other way round: liquid and vapour records, streams,
    /// K-values and key components exchanged. Where their densities are equal (a crossover on
    /// a phase boundary) either naming holds, and which one the flash gives is a matter of
    /// rounding.
    void name_phases_the_other_way();
    double clamped_liquid_fraction() const;
    double clamped_vapor_fraction() const;
    /// Sum of |NFV_i - NFL_i| over the mole amounts.
    double phase_difference() const;
    /// Z-factor of the whole feed: L Z_L + V Z_V when both phases are present, else that of
    /// the single phase.
    double overall_z() const;

    /// Posts "Equilibrium should exhibit at least three phases" (product > 0) or "... is on
    /// the verge of ..." and "A third[, lighter|, intermediate|, heavier] phase is also due to
    /// appear" at the severity of three_phase_level when phase_count > 2; always sets
    /// third_phase_kind = kind.
    void warn_three_phase(double product, ThirdPhase kind);
    /// The flash report: title and underline, phase line with T and P, one row per component
    /// (overall, liquid, vapour mole fractions and K), then moles, molecular weight, Z and
    /// density. Nothing when the list has no active file.
    void write_flash_table(const OutputList& out, const std::string& title, bool feed_scale_shown,
                           char underline) const;

    PtrTo<ErrorList> error_list;
    PtrTo<Tank> feed;
    PtrTo<Tank> eql;
    PtrTo<Tank> eqv;
    PtrTo<Tank> nfl;
    PtrTo<Tank> nfv;
    UnitValue temperature;   ///< K
    bool temperature_given = false;  ///< a command set the temperature (even to the default)
    UnitValue pressure;      ///< Pa
    UnitValue depth;         ///< m, larger is deeper
    PhaseState feed_phase;
    PhaseState liquid;
    PhaseState vapor;
    std::vector<double> feed_fractions;   ///< working feed of the last solver (0 for an absent component)
    std::vector<double> ln_k;             ///< ln(K), K = y/x (vapour over liquid)
    std::vector<double> k;
    double feed_scale = 1.0;   ///< amount of feed represented by the normalised FEED stream
    int n = 0;
    int phase_count = 0;       ///< 0 one phase, 1 negative-flash/one-sided, 2 two, 3 third indicated
    int heavy_key = 0;         ///< component with the smallest ln K
    int light_key = 0;         ///< component with the largest ln K
    ThirdPhase third_phase_kind = ThirdPhase::none;
    int eval_count = 0;        ///< feed evaluations of the current solver
    Init2 init2 = Init2::newton;                ///< how a split starts
    /// K-values given by the user (KVAL&) for the next flash to start from; that flash clears it.
    bool k_values_given = false;
    TestLevel test1 = TestLevel::suspected;     ///< testing of one-phase results
    TestLevel test2 = TestLevel::suspected;     ///< testing of two-phase results
    int three_phase_level = 1;   ///< severity of the three-phase messages, 0 none
    /// A saturation search that meets no two-phase pressure looks for a two-phase window
    /// narrower than its pressure steps (next to a cricondentherm) before it gives up. The
    /// phase envelopes turn it off while they trace: their many searches beyond the boundary
    /// would pay for it, and their steps find the window's edge themselves.
    bool seek_narrow_window = true;
    /// A saturation search checks each bubble point it accepts against a trial liquid lean in
    /// the feed's largest component, which the tests of its pair may not reach (a second liquid
    /// lean in a very heavy pseudo-component): past the corner where such a liquid takes over
    /// from the gas the bubble point is no saturation point. The P-T trace asks for it; other
    /// calculations keep their cost.
    bool liquid_trials_at_bubble_points = false;
    /// Likewise each dew point it accepts against trial liquids rich in each of the feed's
    /// components: where several liquids can condense from one gas, the tests of the pair
    /// follow the one the search started from and may pass the corner where another takes
    /// over the boundary. The P-X trace asks for it.
    bool rich_liquid_trials_at_dew_points = false;
    /// While set, every saturation point is so checked, whatever its kind and however close to
    /// a critical point (the P-X walk's searches of its grid mixtures, which set its path).
    bool rich_trials_at_every_point = false;
    /// A bound on the work of the cell's calculations: once the run's count of Z-factor
    /// calculations exceeds it, each calculation ends at its start with the fatal message
    /// "The calculation's work exceeded its bound". A caller that runs a long sequence of
    /// searches (an envelope's trace) sets it and takes the message as its signal to stop, so
    /// that none of the searches it started runs on; unbounded otherwise.
    std::int64_t work_bound = INT64_MAX;

private:
    PtrTo<Charzation> charz_;
    double initial_temperature_ = 0.0;
};

}  // namespace torquinal
