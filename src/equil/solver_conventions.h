#pragma once

namespace torquinal {

// The two-phase options of a cell and the named outcomes of the solver's iterations. The
// option values are those of the commands INIT2&, TEST1& and TEST2&. The iterations' caps are
// `solver_limits` in base/num_constants.h.

/// INIT2: how a split starts.
enum class Init2 {
    off = 0,         ///< no split: the feed is reported as one phase
    stability = 1,   ///< a stability test of the feed first; splits start from its test phases
    wilson = 2,      ///< from K-values estimated from the components' critical data
    previous = 3,    ///< from the cell's current K-values
    newton = 4,      ///< from the cell's current K-values (the default)
};

/// A split that starts from K-values, estimated or the cell's, rather than from a stability test.
constexpr bool starts_from_k_values(Init2 option)
{
    return option >= Init2::wilson;
}

/// TEST1 (single-phase results) and TEST2 (two-phase and negative-flash results): when a
/// result is tested for stability. A suspicion raises a working level to `always`, unless the
/// option is `never`. Under TEST1 a K-value start that fails or collapses onto the feed is
/// always tested unless TEST1 is `never`, which trusts it.
enum class TestLevel {
    never = 0,       ///< never tested; never raised
    suspected = 1,   ///< tested when raised (TEST2) or when a K-value start found no split (TEST1)
    trivial = 2,     ///< as suspected
    always = 3,      ///< always tested
};

/// A working level that a suspicion may raise to always.
constexpr bool can_raise(TestLevel option)
{
    return option != TestLevel::never;
}

/// Where a third phase was found against a phase pair (the result of a phase-pair stability
/// test and the kind of the three-phase warning).
enum class ThirdPhase {
    none = 0,           ///< the pair is stable
    lighter = 1,        ///< lighter than both phases
    intermediate = 2,   ///< between the two
    heavier = 3,        ///< denser than both
};

/// Where a saturation or dew-point search without a start point begins.
enum class SatFrom {
    /// The cell's pressure: a caller that moves the cell along a path starts next to the point
    /// before. A pressure beyond the search's upper limit (or none) gives the estimate.
    cell_pressure,
    /// The equation of state's estimate, whatever pressure the cell holds: a calculation on
    /// its own, whose answer must not depend on what an earlier one left in the cell.
    estimate,
};

/// How a saturation-pressure iteration ended.
enum class SatEnd {
    /// The pressure sensitivity turned the wrong way and pointed so from the first pass (or
    /// the incipient phase's equation pushed away from the start); also a dew-point iteration
    /// that ended at the upper pressure limit.
    receding = -2,
    /// The pressure sensitivity turned the wrong way.
    turned = -1,
    /// The incipient phase collapsed onto the feed, or left the representable range.
    trivial = 0,
    /// On the phase boundary: converged, or stopped at the step limit with a warning.
    boundary = 1,
    /// At the upper pressure limit, still two-phase.
    upper_limit = 2,
};

/// The iteration ended on the single-phase side of the boundary it sought.
constexpr bool left_boundary(SatEnd end)
{
    return end < SatEnd::trivial;
}

}  // namespace torquinal
