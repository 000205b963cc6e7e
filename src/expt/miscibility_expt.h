#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/ptr_to.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "units/units.h"

namespace torquinal {

class CalcSection;
class Command;
class EOSLab;
class Writer;

/// The last bracket of a scan in the variable it steps in: the immiscible point nearest the
/// miscible side, lo with its immiscibility f_lo > 0, the one before it (prev, f_prev; f_prev
/// <= 0 when there is none), and the nearest miscible point hi. Either end may be the larger.
struct ScanBracket {
    double lo = 0.0;
    double f_lo = 0.0;
    double prev = 0.0;
    double f_prev = 0.0;
    double hi = 0.0;
};

/// Rounds of extrapolated_zero: each probes at most three points.
inline constexpr int kZeroRounds = 2;

/// The zero of the immiscibility beyond the bracket's immiscible end. Near the minimum the
/// immiscibility (a squared tie-line length) falls about linearly to 0 where the key tie line
/// becomes critical; within a few 1e-6 of it the flashes no longer resolve the short tie lines
/// and report miscibility, so the zero is extrapolated from points where they still do: three
/// points `step` apart short of the estimate (a secant of the bracket's immiscible points at
/// first), the root of the quadratic through them the next estimate, until it moves by less
/// than half a step (at most kZeroRounds rounds). Within the bracket or at most a step past
/// its miscible end; NaN when no estimate could be made. probe(x) returns the immiscibility
/// at x.
double extrapolated_zero(const ScanBracket& b, double step, const std::function<double(double)>& probe);

/// "The <scan> stopped after 200 <probes> between <low> and <high>".
std::string scan_limit_message(const std::string& scan, const char* probes, const std::string& low,
                               const std::string& high);

/// How miscibility develops between the feed and an injection fluid. Codes 1 and 2 also name
/// the two drive modes of the contact test.
enum MiscMechanism : int {
    kImmiscible = 0,
    kVaporizingDrive = 1,
    kCondensingDrive = 2,
    kCondensingVaporizing = 3,
    kFirstContact = 4,
};

/// "IMM", "VGD", "CGD", "C/V", "FCM": heads of the test tables and their "Mechanism" column.
const char* mechanism_short_name(int code);
/// "Immiscibility", "Vaporizing Gas Drive Miscibility", ... "First-Contact Miscibility".
const char* mechanism_long_name(int code);

/// Probes a pressure or enrichment scan may spend before it stops where it is with a warning:
/// a step ratio of exp(max(F, 0.0001)) creeps when the immiscibility F is tiny.
inline constexpr int kScanProbeLimit = 200;

/// Work vectors of one contact test, sized once per experiment and reused by every test.
struct ContactWork {
    std::vector<double> receiving;       ///< F
    std::vector<double> moving;          ///< M
    std::vector<double> moving_prev;     ///< M of the previous accepted contact
    std::vector<double> ln_k;            ///< ln K of the accepted contact
    std::vector<double> ln_k_prev;       ///< ln K of the contact before it
    std::vector<double> mixture;         ///< the feed being flashed
    std::vector<double> set_amounts;     ///< the mixture as the cell gets it (MiscExpt::set_mixture)
    std::vector<double> immiscibility;   ///< K[0..cells]
    DynPtr<Tank> feed;                   ///< the local stream "feed" that stands in for FEED
    /// What the last mixing line saw when none of its mixtures split: every mixture between
    /// the two fluids a single vapour phase, and one of the two fluids alone a liquid.
    bool line_all_vapour = false;
    bool line_liquid_end = false;
};

/// Work data of the mixing-cell chain of the condensing/vaporizing test, cells 0..cells.
struct ChainWork {
    std::vector<double> staying;    ///< A[c], n per cell
    std::vector<double> moving;     ///< B[c]
    std::vector<double> ln_k;       ///< L[c]
    std::vector<double> mixture;    ///< the cell's feed
    std::vector<double> feed_moles;
    std::vector<double> injection_moles;
    std::vector<double> k_cur, k_min, k_max, k_rise, k_drop, k_final;
    std::vector<int> code;
    std::vector<double> x, y, weight;   ///< extrapolation points
    Tank feed_copy;
};

/// What one contact test did, for its callers' diagnostics and the tests.
struct ContactStats {
    int mixing_flashes = 0;    ///< flashes spent on the mixing line
    int contacts = 0;          ///< contacts (and line-search points) flashed
    int rows = 0;              ///< table rows it printed or would have printed
    double first_step = 0.0;   ///< step fraction used at the first contact
};

/// A miscibility calculation run by "MCM", "MMP" or "MME" inside its calculation section, on the
/// laboratory's cell with the laboratory's feed and injection mixture "INJ&".
class MiscExpt {
public:
    /// `cells_input` as given: 0 means 50 cells, a negative count its absolute value without
    /// the condensing/vaporizing scan.
    MiscExpt(const CalcSection& section, const Command& command, EOSLab& lab, Writer& out,
             const std::string& id, int cells_input);
    MiscExpt(const MiscExpt&) = delete;
    MiscExpt& operator=(const MiscExpt&) = delete;
    virtual ~MiscExpt();

    virtual void run_with_datum(const UnitValue& measured, double weight) = 0;
    virtual void run() = 0;
    /// Sets up a calculation whose injection fluid is "INJ&" (MMP, MCM): prepares the cell,
    /// cleans the injection stream (converted, negatives removed, normalised) and chooses the
    /// calculation's components from the feed and it. False after a fatal message.
    bool prepare();
    /// Prepares the cell alone (MME, whose injection fluids are its lean and rich ones, which
    /// it makes once the cell is prepared). False after a fatal message.
    bool prepare_cell();
    /// Decides the calculation's component set once, when it starts: the components that the
    /// feed or one of the injection streams (clean, in the cell's characterisation) holds an
    /// amount of. Every mixture of the calculation is made of these streams and of phases
    /// split from their mixtures, so a mixture of the feed and a gas holds every component of
    /// either, and a component at amount 0 in every stream stays absent from every cell and
    /// contact: the answer is the one of the deck without it. Ranks the set's components by
    /// pure vapour pressure at the cell's temperature (lightest: highest; heaviest: lowest;
    /// ties to the lower index). The cell's feed and pressure are put back. False after a
    /// fatal message.
    bool choose_components(std::initializer_list<const Tank*> injections);
    /// Whether component i (of the cell's characterisation) is one of the calculation's; every
    /// component is until the set is chosen.
    bool in_calculation(int i) const
    {
        return components.empty() || (i >= 0 && std::size_t(i) < components.size() && components[std::size_t(i)] != 0);
    }
    /// The cell's feed becomes the mole amounts of `amounts` (masses from molecular weights),
    /// with the components outside the calculation's set at amount 0.
    void set_mixture(std::span<const double> amounts);

    /// Components with a positive amount in the feed, in `a` or in `b` (null: the feed).
    int count_present_components(const Tank* a, const Tank* b) const;
    /// The section title (": " and the ID when there is one) over a rule of '=', when the
    /// results list is active.
    void write_heading() const;
    /// The calculation list's messages under "<section>, <what> <k>" when they reach the
    /// writer's report threshold; the list is emptied and collects again in any case.
    void flush_messages(const std::string& what, int k) const;
    /// Ends probe k of a scan: when the scan has not converged at its last allowed probe, the
    /// warning `limit_message()` (naming the scan and its last bracket) is posted; then the
    /// messages are flushed under "<what> k". True when the scan ends here.
    template <class Message>
    bool end_probe(bool converged, int k, const std::string& what, Message limit_message)
    {
        const bool limit = !converged && k == kScanProbeLimit;
        if (limit) post_warning(limit_message());
        flush_messages(what, k);
        return converged || limit;
    }
    void post_warning(const std::string& text) const;
    /// A writer with the run's counters and threshold but no output files.
    Writer silent_writer() const;
    /// True when the calculation list holds a fatal message.
    bool failed() const;

    PVTCell& cell() const;
    /// The pure vapour pressure of the stream (normalised) as the cell's feed at its
    /// temperature, with message collection off: above a critical temperature the pressure
    /// left only ranks. The cell's feed contents and pressure are put back.
    double ranking_pressure(const Tank& stream);

    const CalcSection* section;
    const Command* command;
    EOSLab* lab;
    Writer* writer;
    std::string id;
    Tank* injection;   ///< the laboratory's "INJ&" (not owned)
    int cells;
    bool cv_allowed;
    /// Per component of the cell's characterisation: 1 when it is one of the calculation's
    /// (choose_components); empty before the set is chosen.
    std::vector<char> components;
    int lightest = 0;  ///< of the calculation's components, the highest vapour pressure
    int heaviest = 0;  ///< and the lowest
    ContactWork contact_work;
    ChainWork chain_work;
};

/// Puts back on every exit what a test or run changes of the cell: the FEED handle, INIT2 and
/// TEST1, and on request the feed's contents.
class CellGuard {
public:
    explicit CellGuard(PVTCell& cell, Tank* contents_copy = nullptr);
    CellGuard(const CellGuard&) = delete;
    CellGuard& operator=(const CellGuard&) = delete;
    ~CellGuard();

private:
    PVTCell& cell_;
    PtrTo<Tank> feed_;
    Tank* contents_;
    double feed_scale_;
    decltype(PVTCell::init2) init2_;
    decltype(PVTCell::test1) test1_;
};

/// Sets the calculation list's messages aside while the searches flush the list at every probe,
/// and puts them back in front of what is left at the end, so that the section's summary
/// reports the messages raised outside the searches.
class MessagesSetAside {
public:
    explicit MessagesSetAside(ErrorList& list);
    MessagesSetAside(const MessagesSetAside&) = delete;
    MessagesSetAside& operator=(const MessagesSetAside&) = delete;
    ~MessagesSetAside();

private:
    ErrorList& list_;
    std::vector<DynPtr<ErrorMsg>> messages_;
    int severity_;
};

/// The sign test of two phases p and q against the change from composition a to b: the sum
/// over components with p_i + q_i > 0 of (b_i - a_i)(q_i - p_i)/(q_i + p_i) is at least 0, so q
/// lies on the side of b.
bool mechanism_sign_test(std::span<const double> a, std::span<const double> b, const Tank& p, const Tank& q);
/// The square of the cell's phase difference when the carried phase (vapour when
/// `carried_vapor`) has a partner phase of positive fraction; otherwise 0 (miscible).
double immiscibility(const PVTCell& cell, bool carried_vapor);
/// Square of the cell's phase difference.
double phase_difference_squared(const PVTCell& cell);

/// The vapour pressure of the cell's feed at its temperature, computed with the warnings and
/// errors of the calculation switched off: above a component's critical temperature the cell
/// warns that no vapour pressure exists, and the pressure it leaves then only serves to rank.
double ranking_vapor_pressure(PVTCell& cell);

/// Two-phase starts of the miscibility flashes: stability tests first (INIT2 1), or Newton
/// updates from the cell's K-values (INIT2 4).
void start_from_stability_tests(PVTCell& cell);
void start_from_k_values(PVTCell& cell);
/// Trivial results are always tested for stability (TEST1 at least 2).
void always_test_trivial_results(PVTCell& cell);
/// The cell's ln K becomes `ln_k`, with its key components.
void set_ln_k(PVTCell& cell, std::span<const double> ln_k);
/// The cell's feed becomes the mole amounts of `amounts` (masses from molecular weights).
void set_feed_amounts(PVTCell& cell, std::span<const double> amounts);
/// Copies the stream's moles into `to` (zeros past the stream's end).
void copy_moles(const Tank& from, std::span<double> to);

}  // namespace torquinal
