#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ptr_to.h"
#include "command/key_user.h"
#include "equil/solver_conventions.h"
#include "units/unit_catalogue.h"
#include "units/units.h"

namespace torquinal {

class EOSLab;
class PVTCell;
class Reader;
class Tank;
class TPzSet;
class Writer;

/// The number of the current evaluation's latest envelope: raised by parsing an envelope
/// command and by every run of one, set to 0 by every reset. It numbers the envelope's
/// calculation section and its figures.
std::int32_t& envelope_counter();

/// The base of the phase-envelope tracers: the command context of their sub-keywords ("ID"
/// here, the plot kinds in the tracers), the per-point results of a trace, and the start and
/// end of a run on the laboratory's cell.
///
/// A trace is a kernel: it fills the per-point vectors and, when it cannot reach its natural
/// end, the text `incomplete`; it never writes output. The output is written afterwards from
/// the recorded vectors alone.
class Envelope : public virtual Key_User {
public:
    Envelope();
    ~Envelope() override;

    /// Raises the envelope counter and reads the sub-keyword block: the tracer's keywords, "ID"
    /// and the general directives until "END" (consumed) or another word (left to the caller).
    virtual void parse(Command& command, EOSLab& lab, Reader& in);
    /// The counter to 0 and the per-point vectors emptied; identifier, plot kinds, snapshots,
    /// saved options and pressure bounds kept.
    virtual void reset(Command& command, EOSLab& lab, Writer& out);
    /// In the final evaluation only: the section "Phase Envelope N" with its heading, the trace
    /// and the output. The cell's routine messages of the trace are dropped; a trace that
    /// could not start ends the run with the section's fatal verdict, one that stopped early
    /// gets an error verdict with the reason, and the run goes on.
    virtual void run(Command& command, EOSLab& lab, Writer& out);
    /// The default title: the identifier itself in the base.
    virtual std::string title() const;
    /// Whether the trace runs at the cell's temperature (base: no, it traces temperature).
    virtual bool at_cell_temperature() const { return false; }
    /// The number of distinct components the stream holds in more than about 1.49e-154 moles
    /// (Charzation::count_distinct_components): copies of one component count once.
    static int count_distinct_components(const Tank& stream);
    /// The first step of a trace: the start snapshot (first setup only), the cell's
    /// preparation and the injectant; false after a fatal message. Then the trace options
    /// (INIT2 4, TEST1 2, TEST2 3), an absolute pressure unit and the pressure bounds.
    virtual bool setup(PVTCell& cell, const Command& command, Writer& out);
    /// Base: nothing; true.
    virtual bool mix_injectant(PVTCell& cell);
    virtual void trace(Command& command, EOSLab& lab, Writer& out);
    /// Appends the cell's state with vapour fraction x for a trivial (single-phase) result,
    /// unless both this state and the previous recorded one are trivial. True when recorded.
    virtual bool record_point(PVTCell& cell, double x);
    virtual void write_output(Command& command, EOSLab& lab, Writer& out);
    /// The options saved by setup back on the cell, then the cell restored to its start.
    void restore_solver_modes(PVTCell& cell);

    /// The trace has not reached its natural end: the message of the section's error
    /// verdict, built from the cell's temperature and pressure and the reason.
    void stop_trace(const PVTCell& cell, const std::string& reason);

    std::size_t point_count() const { return phase_codes.size(); }
    /// The latest recorded point is a single-phase state recorded between the two sides of the
    /// boundary (phase code 0).
    bool last_record_trivial() const { return !phase_codes.empty() && phase_codes.back() == 0; }
    /// Point i is a critical point: no phase count and both phases' Z alike.
    bool critical_point_at(std::size_t i) const;
    /// Point i lies near a critical point: its ln K-values within the large step of each
    /// other and the phases' Z (without the translation) within 10 %.
    bool near_critical_at(std::size_t i) const;
    /// The Z (without the translation) of the phase that appears at point i (liquid-weighted
    /// by its fractions).
    double incipient_z_at(std::size_t i) const;

    /// The tracer's own table, then the "ID" table of every envelope.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    std::string identifier;
    std::vector<double> liquid_fractions;
    std::vector<double> vapor_fractions;
    std::vector<double> liquid_z;
    std::vector<double> gas_z;
    /// The Z-factors without the volume translation, which the decisions on the rows read
    /// (the translation moves the printed ones, not the phase behaviour).
    std::vector<double> liquid_z_unshifted;
    std::vector<double> gas_z_unshifted;
    std::vector<double> liquid_mw;
    std::vector<double> gas_mw;
    std::vector<double> ln_k_min;
    std::vector<double> ln_k_max;
    /// A component at or below this amount (per mole of the mixture) is no part of a row's
    /// Kmin/Kmax: a trace of the fluid that the trace itself added (see EnvPX), 0 otherwise.
    double trace_amount = 0.0;
    std::vector<std::int32_t> phase_codes;
    DynPtr<TPzSet> start_state;
    DynPtr<TPzSet> last_state;
    /// `last_state` holds a point of the current trace (cleared by setup).
    bool has_last_state = false;
    /// The cell's split start, stability tests and narrow-window search on entry, put back
    /// when the trace ends.
    struct SolverModes {
        Init2 init2 = Init2::newton;
        TestLevel test1 = TestLevel::suspected;
        TestLevel test2 = TestLevel::suspected;
        bool seek_narrow_window = true;
    };
    SolverModes saved_modes;
    UnitValue lower_pressure;
    UnitValue upper_pressure;
    /// Why the latest trace stopped before its natural end; empty when it did not.
    std::string incomplete;
    /// A warning on the result of the latest trace (such as an envelope without any point);
    /// reported with the section even where the report threshold would hide warnings.
    std::string notice;
    /// The number of the latest run's section (and of its figures).
    std::int32_t number = 0;

    /// Room for `n` points in every per-point vector.
    virtual void reserve_points(std::size_t n);
    /// Empties the per-point vectors.
    virtual void clear_points();
    /// Removes the latest point from every per-point vector (`last_state` stays: the caller
    /// records another point at once).
    virtual void drop_last_point();
};

/// A value already in SI with the unit to show it in (the two-argument `UnitValue`
/// constructor takes a displayed number instead).
inline UnitValue value_in_si(double si, const Units* unit)
{
    UnitValue value;
    value.value = si;
    value.unit = unit;
    return value;
}

/// The unit without offset of `family` with the factor of `unit` (barg gives bar, psig psia, C
/// gives K, F gives R); the unit itself when it has no offset or no such counterpart.
const Units* absolute_unit(const Units* unit, Quantity family);

/// The largest value of a function on [lo, hi] from an interior point x0 where it is at least
/// as large as at both ends: Brent's search (parabolic steps through the three best points,
/// golden sections where they would not shrink the bracket fast enough) until the maximum is
/// located to `tolerance` in x. `value`(x, f) gives f(x) and false when it cannot. On success
/// x0 and f0 hold the maximum; false (x0, f0 unchanged) when an evaluation failed or
/// `max_evaluations` did not suffice.
bool locate_maximum(const std::function<bool(double, double&)>& value, double lo, double hi, double& x0, double& f0,
                    double tolerance, int max_evaluations);

/// Whether a snapshot holds a trivial result, by the rule of `PVTCell::is_trivial_result`.
bool trivial_state(const TPzSet& state);

class Tank;
/// How far apart the compositions of two phases lie: the part of one's moles that would have to
/// change component to give the other (half the sum of the mole fractions' differences; 0 for one
/// composition, 1 for two with no component in common). It does not change with the order of the
/// components or with a component written as two copies. 0 where either phase is empty or the
/// two differ in their number of components.
double composition_apart(const Tank& a, const Tank& b);

}  // namespace torquinal
