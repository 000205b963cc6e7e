#pragma once

// What the files of the saturation search (eos_solver_saturation*.cpp) share, internal to
// them: the state of a search and the bounds that more than one of its parts uses.

#include "equil/eos_solver.h"

#include <array>
#include <cfloat>

namespace torquinal {

namespace sat_search {

// A saturation point whose incipient phase spans less than this in ln K lies close enough to
// a critical point (a few kelvin for an ordinary fluid) that its incipient phase is refined.
constexpr double kNearCriticalSpan = 0.1;

// The factor between the pressures of the last-resort scan of a search whose estimates were
// both single-phase; past the last pressure tried, the narrow-window search steps by it too.
constexpr double kScanRatio = 1.2;

// Pressures tested fresh whose stationary trial phases are kept for the narrow-window search.
constexpr int kStationaryKept = 64;

// A bracket closed to rounding on a two-phase end whose tangent-plane distance lies further
// below 0 than this is no saturation point (rounding leaves some 1e-12 there).
constexpr double kClosedBracketTpd = 1e-6;

// The steps of the search.
enum class Next { start, test, bracket, settle, finish };

/// What the steps of a saturation search share: the pressures that bound the saturation
/// pressure, the saturation point saved, the equation of state's estimates and the stability
/// list of the feed.
struct SaturationSearch {
    SaturationSearch(EOSolver& solver, int kind);

    EOSolver& sv;
    int n = 0;
    int kind = 0;
    bool dew = false;
    int hint = 0;
    StabList list;
    double* ln_k_sat = nullptr;
    double* test_ln_k = nullptr;
    /// The last phase that a pair test found more stable than the incipient one (ln of its mole
    /// numbers over the feed's), or none: the feed tests that follow try it too (from where the
    /// last of them left it), until a test from it ends on or above the tangent plane.
    double* third_ln_k = nullptr;
    bool third_known = false;
    bool test_feed(double& t, double& spread);
    PhaseRec sat_phase;

    double g = 0.0;   // the estimate at the temperature
    bool g_made = false;
    double b = 0.0;   // at the average critical temperature; -1 when there is none, 0 before it is made
    double p_low = -1.0;
    double p_high = 0.0;
    double p_unst = 0.0;
    /// The most negative tangent-plane distance met at p_unst (0 on a boundary point there).
    double t_unst = 0.0;
    /// The bracket's one-phase end was given up once, its tangent-plane distance too far from 0.
    bool stable_end_dropped = false;
    double p_sat = 0.0;
    double p_last = 0.0;
    double tpd_min = DBL_MAX;
    double sat_tpd = DBL_MAX;
    double p_tested = -1.0;
    /// Pressures at which a fresh test of the feed found no test phase at all, with the start
    /// sets that test left. A search can come back to such a pressure (a bracket's stable end
    /// is tested again after each pressure of a scan); the test would only repeat itself.
    struct StableTest {
        double pressure;
        int liquid_starts, vapor_starts, pure_next;
    };
    static constexpr int kStableTestsKept = 4;
    std::array<StableTest, kStableTestsKept> stable_tests{};
    int stable_tests_seen = 0;
    bool tested_stable_before(double p);
    void remember_stable_test(double p);
    bool at_limit = false;
    bool bracket_closed = false;
    bool gave_up = false;
    int scan_step = 0;
    bool collapsed = false;
    double collapse_tpd = 0.0;
    int passes = 0;
    double p_before_collapse = 0.0;   // p_last before the collapse that set it
    /// The smallest tangent-plane distance of a stable feed's stationary trial phases at a
    /// pressure tested fresh (DBL_MAX where there was none but the feed itself).
    struct Stationary {
        double ln_p;   // the pressure until the window search takes its logarithm
        double tpd;
    };
    std::array<Stationary, kStationaryKept> stationary;
    int stationary_seen = 0;
    bool window_sought = false;
    void remember_stationary(double p, double t);
    bool probe_feed(double p, double& t);
    void evaluate_feed();
    bool find_window();
    bool solve_near_critical();
    bool converged = false;
    bool refined = false;
    bool feed_known_stable = false;   // every feed test is answered "stable" without computing it

    void unstable_at(double p, double t);
    bool stable_end_contradicted();
    bool stable_end_splits();
    void save_saturated(double distance);
    bool scan();
    Next stable_feed(bool from_collapse);
    bool pair_is_stable(double& t3);
    bool liquid_beside_bubble_point(double& t3);
    bool rich_phase_beside_point(double& t3);
    bool settle_from_start(const SaturationStart* start);
    bool usable_start(const SaturationStart* start) const;
    bool settle_by_iteration(const SaturationStart* start);
    bool refine_from_start(const SaturationStart* start);
    bool keep_if_stable(EOSolver::NearCritical r, double p_entry);
    void keep_refined(EOSolver::NearCritical r);
    Next start_from_estimate();
    Next test_at_pressure();
    Next after_stable_feed();
    Next iterate_to_boundary(double t, bool from_collapse);
    bool left_bracket(SatEnd rc) const;
    Next after_leaving_bracket(double R, double t_R);
    Next after_collapse(double R, double t_R, bool from_collapse);
    void record_boundary_point(double R, double t_R, double t_here);
    Next narrow_bracket();
    Next settle();
    void refine(const double* start);
    void warn_not_found(bool found);
    bool show_saturation_point(bool found);
    bool trivial_end = false;   // the point shown is the feed alone, away from a critical point
};

}  // namespace sat_search

}  // namespace torquinal
