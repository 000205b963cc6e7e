#include "envelope/env_pt.h"

#include "base/missing.h"
#include "base/num_constants.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/search_support.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "lab/eos_lab.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace torquinal {

namespace {

// Bounds of the trace's loops. A grid walk covers at most this many grid temperatures (10000
// kelvin in steps of 2.5); a search repeated past indistinct changes of phase state at most
// kRestartLimit times; the pressure just above a saturation point is raised at most
// kRaiseLimit times by a relative 2^-26.
constexpr int kGridPassLimit = 4000;
constexpr int kRestartLimit = 100;
constexpr int kRaiseLimit = 64;
// A single-phase state counts as critical when the smallest eigenvalue of the feed's scaled
// Gibbs-energy Hessian and the cubic form along its eigenvector both lie within this of 0
// (both are of order 1 away from the critical point; a point located to the trace's precision
// has them below 1e-5).
constexpr double kCriticalTolerance = 1e-3;
// A continuation step whose incipient phase's ln K spread falls below this share of where it
// started heads for a critical point, where the kind of saturation changes.
constexpr double kApartSpread = 0.5;
// The continuation reaches a boundary point found otherwise when their temperatures agree to
// this (relative); both are solved to rounding.
constexpr double kSameTemperature = 1e-8;
// A two-phase state whose smaller phase amount is at most this lies on a phase boundary (a
// bisection to 2^-26 leaves amounts near 1e-8).
constexpr double kBoundaryAmount = 1e-6;
// A two-phase state with at most this of one phase starts a saturation search as the boundary
// point next to it.
constexpr double kStartAmount = 1e-3;
// Saturation searches of the cricondenbar's refinement at most.
constexpr int kMaximumEvaluations = 40;
// The walk along the boundary from a critical point: its first step in the held ln K, which
// doubles from one point to the next up to the reach (where the incipient phase differs from
// the feed by a factor e^2 in that component).
constexpr double kWalkFirst = 1e-3;
constexpr double kWalkReach = 2.0;
// So close to a critical point the roots of the cubic, and with them the fugacities, carry
// errors near 1e-11 that the boundary's T and P amplify by the inverse of the incipient
// phase's distance from the feed: a point is solved once Newton's steps fall below this.
constexpr double kWalkConverged = 1e-8;
// The dew point at the lowest pressure, where the trace starts, may take this part of the
// trace's work.
constexpr long kStartShare = 10;
// The end of a branch located next to the upper pressure lies within this of it in ln P.
constexpr double kSameTopPressure = 1e-4;

// A temperature of the trace: `base` (display units) plus a whole number of fifths of the grid
// step, so that walking the grid accumulates no rounding.
struct GridTemperature {
    double base = 0.0;
    long fifths = 0;
    double fifth = 0.5;
    double display() const { return base + double(fifths) * fifth; }
};

// A dew point and a bubble point this close in ln T and in ln P: the critical point that the
// boundary passes between them is solved from their means, within their distance of them.
constexpr double kCriticalBracket = 0.02;
// Saturation points this close to a critical point in ln T and ln P may be found as either kind
// (which phase is the incipient one is decided by differences in the sixth digit).
constexpr double kCriticalRounding = 2e-3;
// Two critical points solved from the criticality conditions are the same one when their ln T
// and ln P agree to this (each is solved to 1e-10).
constexpr double kSameCriticalPoint = 1e-8;
// A change of the incipient phase's kind away from a critical point is bracketed by two
// saturation points this close in ln T, within this many bisections of a step.
constexpr double kPassWidth = 1e-9;
constexpr int kPassBisections = 48;

// The start of a saturation search that a boundary state gives: that of a saturation point,
// or of a two-phase state next to the boundary (as a walk of flashes leaves it, with some
// millionths of its incipient phase: the K-values are those of the boundary to as much).
bool start_at_boundary(const PVTCell& cell, SaturationStart& start)
{
    if (cell.saturation_start(start)) return true;
    const bool incipient_vapour = cell.vapor.amount < cell.liquid.amount;
    if (cell.phase_count != 2 || std::min(cell.vapor.amount, cell.liquid.amount) > kStartAmount ||
        cell.ln_k.empty() || !(cell.pressure.value > 0.0))
        return false;
    start.ln_k.resize(cell.ln_k.size());
    for (std::size_t i = 0; i < cell.ln_k.size(); ++i) start.ln_k[i] = incipient_vapour ? cell.ln_k[i] : -cell.ln_k[i];
    start.pressure = cell.pressure.value;
    start.root_kind = incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
    return true;
}

// The flash of the feed at a critical point. The feed may be stable there while the flash
// splits it toward another phase outside the two-phase range (negative amounts, as a
// water-rich phase beside a hydrocarbon critical point gives): the critical state is then the
// feed alone.
void flash_at_critical_point(PVTCell& cell)
{
    cell.flash();
    if (cell.phase_count != 1) return;
    const Init2 kept_init2 = cell.init2;
    cell.init2 = Init2::off;
    cell.flash();
    cell.init2 = kept_init2;
}

// Whether two rows lie close enough for the output to read a pass between them (within 5e-6
// in ln T and 0.005 in ln P, or the other way round).
bool shows_pass(double t0, double t1, double p0, double p1)
{
    const double dt = std::fabs(std::log(t1 / t0)), dp = std::fabs(std::log(p1 / p0));
    return (dt <= 5e-6 && dp <= 0.005) || (dt <= 0.005 && dp <= 5e-6);
}

// ln K of the light key less ln K of the heavy key; 0 for a state without K-values.
double key_ln_k_span(const std::vector<double>& ln_k, int light, int heavy)
{
    const auto at = [&](int key) { return key >= 0 && std::size_t(key) < ln_k.size() ? ln_k[std::size_t(key)] : 0.0; };
    return std::fabs(at(light) - at(heavy));
}

}  // namespace

/// The latest saturation points along one branch of the boundary, and the start they give
/// the search at the next temperature: ln K and ln P extrapolated linearly in 1/T through the
/// last two points (from the last point alone when there is only one).
class BranchHistory {
public:
    void clear() { count_ = 0; }
    /// Keeps the cell's saturation point; a cell without one ends the history.
    void add(const PVTCell& cell)
    {
        std::swap(older_, newer_);
        std::swap(t_older_, t_newer_);
        if (!cell.saturation_start(newer_)) {
            count_ = 0;
            return;
        }
        t_newer_ = cell.temperature.value;
        count_ = std::min(count_ + 1, 2);
        if (count_ == 2 && (t_older_ == t_newer_ || older_.root_kind != newer_.root_kind)) count_ = 1;
    }
    /// The start at temperature T (K); false without a point.
    bool predict(double T, SaturationStart& start) const
    {
        if (count_ == 0 || !(T > 0.0)) return false;
        start = newer_;
        if (count_ < 2) return true;
        const double f = (1.0 / T - 1.0 / t_newer_) / (1.0 / t_newer_ - 1.0 / t_older_);
        for (std::size_t i = 0; i < start.ln_k.size(); ++i) start.ln_k[i] += f * (newer_.ln_k[i] - older_.ln_k[i]);
        start.pressure = newer_.pressure * std::pow(newer_.pressure / older_.pressure, f);
        return std::isfinite(start.pressure) && start.pressure > 0.0;
    }

private:
    SaturationStart older_, newer_;
    double t_older_ = 0.0, t_newer_ = 0.0;
    int count_ = 0;
};

/// The snapshots of one trace, made on the cell once per trace and reused by assignment: K, F,
/// F0, A, C, E and L of the upper part, N, S1, S2 and the near-critical reference of the
/// boundary steps, B and B0 of the near-critical refinement and the vapour-pressure curve, and
/// the saturation point kept while the critical point before it is solved.
struct EnvPT::Work {
    explicit Work(const PVTCell& cell)
        : k(cell), f(cell), f0(cell), a(cell), c(cell), e(cell), l(cell), n(cell), s1(cell), s2(cell), step_l(cell),
          b(cell), b0(cell), critical(cell), pass_near(cell), pass_far(cell), pass_end(cell)
    {
    }
    TPzSet k, f, f0, a, c, e, l, n, s1, s2, step_l, b, b0, critical;
    /// The two saturation points that close in on a change of the incipient phase's kind,
    /// with the starts of their searches and of the one between them, and the saturation
    /// point kept while they are found.
    TPzSet pass_near, pass_far, pass_end;
    SaturationStart start_near, start_far, start_mid;
    /// The dew-point branch and the upper part, each with the start of its next search.
    BranchHistory dew_branch, upper_part;
    SaturationStart start;
    /// The cell's saturation boundary as a curve, with the current and the next point of a
    /// continuation along it and the tangent between them.
    std::unique_ptr<SaturationCurve> curve;
    SaturationCurve::Point point, next;
    std::vector<double> tangent;
    /// The feed's critical mode, and the boundary points of a walk from a critical point: the
    /// latest, the one before it and the best of a search for a maximum.
    std::vector<double> mode;
    SaturationCurve::Point walked, before, best;
};

EnvPT::EnvPT() = default;

EnvPT::~EnvPT() = default;

KeywordTable& EnvPT::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EnvPT::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* EnvPT::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return Envelope::find_keyword(word);
}

std::string EnvPT::title() const
{
    return "Pressure-Temperature Phase Envelope";
}

void EnvPT::reset(Command& command, EOSLab& lab, Writer& out)
{
    Envelope::reset(command, lab, out);
}

void EnvPT::clear_points()
{
    Envelope::clear_points();
    temperatures.clear();
    pressures.clear();
}

void EnvPT::reserve_points(std::size_t n)
{
    Envelope::reserve_points(n);
    temperatures.reserve(n);
    pressures.reserve(n);
}

double EnvPT::grid_step(const Units* unit)
{
    return unit != nullptr && unit->factor > 1.0 ? 5.0 : 2.5;
}

int EnvPT::boundary_sub_steps(double ln_p0, double ln_p1)
{
    static const double a = std::log(1e8);
    static const double b = std::log(1.05);
    static const double lo = -std::sqrt(std::log(4.0) - b);
    static const double hi = std::sqrt(std::log(1.5) - b);
    static const double c = hi / std::log(100.0);
    const double u = std::clamp((std::max(ln_p0, ln_p1) - a) * c, lo, hi);
    const double q = std::ceil(std::fabs(ln_p1 - ln_p0) / (u * u + b));
    if (!(q <= double(INT_MAX))) return 0;
    return int(std::min(q, 25.0));
}

EnvPT::Work& EnvPT::work(const PVTCell& cell)
{
    if (!work_) work_ = std::make_unique<Work>(cell);
    return *work_;
}

bool EnvPT::record_point(PVTCell& cell, double x)
{
    // A stopped trace records nothing more, nor a state that a search could not evaluate.
    if (!incomplete.empty() || !cell.errors().successful()) return false;
    const double p = cell.pressure.value;
    const double t = cell.temperature.value;
    if (!(p >= lower_pressure.value && p <= upper_pressure.value)) return false;
    if (!(t > 0.0) || !std::isfinite(t)) return false;
    // A single-phase state recorded between the sides of the boundary stands for a critical
    // point, and is only one when the feed is critical there.
    if (!single_component && cell.is_trivial_result() && x > 0.0 && x < 1.0 &&
        !cell.at_critical_point(kCriticalTolerance))
        return false;
    // The end of a boundary sub-step may be the far side of the change that the search along
    // the sub-step found (a jump across the two-phase region on the sub-step's isobar): one
    // state, reached twice, is one point.
    if (point_count() > 0 && t == temperatures.back().value && p == pressures.back().value &&
        !cell.is_trivial_result() && phase_codes.back() == cell.phase_count &&
        liquid_fractions.back() == std::clamp(cell.liquid.amount, 0.0, 1.0))
        return false;
    if (!single_component && has_last_state && kinds_apart(cell, *last_state)) {
        // A dew point and a bubble point: what the boundary passes between them is recorded
        // before the new point, unless the pair is itself close enough to show it.
        const bool nearby = kinds_apart_nearby(cell, *last_state);
        if (!(nearby && record_critical_point_before(cell)) && !in_pass_ &&
            !shows_pass(cell.temperature.value, last_state->temperature.value, cell.pressure.value,
                        last_state->pressure.value))
            record_pass_before(cell, !nearby);
    }
    if (!Envelope::record_point(cell, x)) return false;
    temperatures.push_back(cell.temperature);
    pressures.push_back(cell.pressure);
    last_temperature = cell.temperature;
    last_pressure = cell.pressure;
    return true;
}

void EnvPT::trace(Command& command, EOSLab& lab, Writer& out)
{
    trace_cell(lab.cell(), command, out);
}

void EnvPT::trace_cell(PVTCell& cell, const Command& command, Writer& out)
{
    single_component = false;
    search_count = 0;
    if (!setup(cell, command, out)) return;
    // The cell's calculations stop at the trace's bound, within one search of it.
    const std::int64_t kept_bound = cell.work_bound;
    work_start_ = iter_stats::z_factor().count();
    cell.work_bound = work_start_ + work_limit;
    // One set of snapshots per trace, on the characterisation of this trace.
    work_ = std::make_unique<Work>(cell);
    reserve_points(512);
    trace_on(cell);
    halted(cell);
    if (point_count() == 0) stop_trace(cell, "because no point of the saturation boundary was found");
    refine_cricondenbar(cell);
    refine_cricondentherm(cell);
    halted(cell);
    cell.work_bound = kept_bound;
    restore_solver_modes(cell);
}

bool EnvPT::work_used_up() const
{
    return iter_stats::z_factor().count() - work_start_ > work_limit;
}

bool EnvPT::halted(PVTCell& cell)
{
    ErrorList& errors = cell.errors();
    const bool failed = !errors.successful();
    if (incomplete.empty()) {
        std::string reason;
        if (work_used_up()) {
            reason = "its searches took more than " + std::to_string(work_limit) + " Z-factor calculations";
        } else if (failed) {
            // A search met a state the equation of state cannot take (such as a temperature
            // of 0 K): that ends the trace, not the run. The points found before it stand.
            reason = errors.messages.empty() ? std::string("a search met a state the equation of state cannot take")
                                             : errors.messages.back()->text;
            if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
        } else {
            return false;
        }
        stop_trace(cell, "because " + reason);
    }
    // A fatal message (of the bound or of the state) is the searches' signal to stop; the
    // trace's verdict takes its place.
    if (failed) errors.clear();
    return true;
}

/// The state of one trace's steps: the grid, the latest dew point's temperature, the upper
/// part's temperature and the flags of its walk downward.
struct EnvPT::TraceState {
    TraceState(Work& work, const Units* unit) : w(work), ut(unit), step(grid_step(unit)) {}
    Work& w;
    const Units* ut;
    double step;
    /// The temperature of the latest dew point on the grid.
    UnitValue t_last;
    GridTemperature temp;
    /// The sides of the latest boundary refinement: whether the cell's and the far state's
    /// searches found a saturation point.
    bool s = true;
    bool t = false;
    /// W: the cell was last found single-phase; R: the latest recorded state was
    /// single-phase; whether the saturation pressure rises as the temperature falls.
    bool was_trivial = false;
    bool recorded_trivial = false;
    bool rising = true;
    /// The dew-point branch left the trace's range through its upper pressure.
    bool dew_branch_at_top = false;
};

void EnvPT::trace_on(PVTCell& cell)
{
    Work& w = work(cell);
    if (trace_vapor_pressure_curve(cell)) return;
    w.curve = std::make_unique<SaturationCurve>(cell);
    TraceState st(w, cell.temperature.unit);
    dew_point_at_lowest_pressure(cell);
    if (!walk_dew_branch(cell, st)) return;
    if (!end_dew_branch(cell, st)) return;
    if (!find_upper_part(cell, st)) return;
    if (!locate_cricondentherm(cell, st)) return;
    walk_upper_part(cell, st);
}

void EnvPT::dew_point_at_lowest_pressure(PVTCell& cell)
{
    // The dew point at the lowest pressure, from a quarter of the critical temperature. The
    // equation of state gives a feed no critical temperature (0 K) when the attraction of its
    // components for each other is negative at every temperature (interaction parameters
    // above 1); the feed's average critical temperature stands in. The search may take a
    // share of the trace's work: a start that costs more (where the dew-point pressure jumps
    // between solutions from one temperature to the next, the secant wanders) is left, and
    // the dew-point branch starts from where the search ended.
    const Units* ut = cell.temperature.unit;
    cell.critical_temperature();
    if (!(cell.temperature.value > 0.0)) cell.average_critical_temperature();
    cell.temperature.unit = ut;
    cell.temperature.value *= 0.25;
    cell.set_pressure(lower_pressure);
    ++search_count;
    cell.work_bound = work_start_ + work_limit / kStartShare;
    const bool found = cell.saturation_temperature(-1);
    cell.work_bound = work_start_ + work_limit;
    if (!cell.errors().successful() && iter_stats::z_factor().count() > work_start_ + work_limit / kStartShare) {
        cell.errors().clear();
        return;
    }
    if (found) {
        cell.set_pressure(lower_pressure);
        record_point(cell, 0.5);
    }
}

bool EnvPT::walk_dew_branch(PVTCell& cell, TraceState& st)
{
    // The dew-point branch on the grid, upward in temperature.
    Work& w = st.w;
    const double step = st.step;
    st.t_last = cell.temperature;
    const double t_start = cell.temperature.display();
    if (!std::isfinite(t_start)) {
        stop_trace(cell, "because the dew-point branch has no start");
        return false;
    }
    double grid = std::ceil(t_start / step);
    if (!(t_start < grid * step)) grid += 1.0;
    UnitValue guess = lower_pressure;
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return false;
        if (pass == kGridPassLimit) {
            stop_trace(cell, "because the dew-point branch did not end within " + std::to_string(kGridPassLimit) +
                                 " grid temperatures");
            return false;
        }
        cell.set_temperature(UnitValue(grid * step, st.ut));
        cell.pressure.value = 0.0;
        ++search_count;
        const bool continued = w.dew_branch.predict(cell.temperature.value, w.start);
        bool found = cell.saturation_pressure(-1, continued ? &w.start : nullptr);
        if (!found) {
            cell.set_pressure(guess);
            ++search_count;
            found = cell.dew_point_pressure();
        }
        if (!found) break;
        w.dew_branch.add(cell);
        if (!(guess.value > lower_pressure.value) || cell.pressure.value <= 1.1 * guess.value) {
            record_point(cell, 0.5);
        } else {
            step_along_boundary(cell);
        }
        st.t_last = cell.temperature;
        grid += 1.0;
        // ln P linear in 1/T through the two latest recorded points, at the next grid temperature.
        guess = lower_pressure;
        const std::size_t m = temperatures.size();
        if (m >= 2) {
            const double t1 = temperatures[m - 1].value;
            const double t0 = temperatures[m - 2].value;
            const double p1 = pressures[m - 1].value;
            const double p0 = pressures[m - 2].value;
            const double tg = UnitValue(grid * step, st.ut).value;
            const double g = p1 * std::pow(p1 / p0, ((tg - t1) / (t1 - t0)) * (t0 / tg));
            if (g > 0.0 && std::isfinite(g)) guess.value = g;
        }
    }
    return true;
}

bool EnvPT::end_dew_branch(PVTCell& cell, TraceState& st)
{
    // The end of the dew-point branch, located between the last dew point and the first
    // temperature without one.
    if (!has_last_state) return true;
    Work& w = st.w;
    cell.save(w.f);
    w.f0 = w.f;
    cell.restore_and_check(*last_state);
    bool s = true;
    bool t = false;
    ++search_count;
    bool located = cell.refine_boundary(w.f, s, t, kMissing, -1);
    for (int restart = 0; located && t; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the end of the dew-point branch could not be located");
            return false;
        }
        cell.restore_and_check(w.f);
        w.f = w.f0;
        s = true;
        t = false;
        ++search_count;
        located = cell.refine_boundary(w.f, s, t, kMissing, -1);
    }
    if (!cell.is_trivial_result() && cell.pressure.value >= upper_pressure.value) {
        st.dew_branch_at_top = true;
        end_dew_branch_at_top(cell);
        return true;
    }
    if (!cell.is_trivial_result()) step_along_boundary(cell);
    else record_point(cell, 1.0);
    return true;
}

void EnvPT::end_dew_branch_at_top(PVTCell& cell)
{
    // The branch ends because its pressure leaves the range: its last point is where it
    // crosses the upper pressure, between the last recorded dew point and the cell's end of
    // the branch, bisected in temperature (so steep a branch defeats a secant, and a search
    // beyond its end finds nothing). A temperature to 1e-10 puts the pressure there within
    // far less than its printed digits of the upper one; a search that found another dew
    // point below it leaves the end unrecorded.
    if (!has_last_state || !(last_pressure.value < upper_pressure.value)) return;
    const Units* unit = cell.temperature.unit;
    double below = last_temperature.value;
    double above = cell.temperature.value;
    bool found = false;
    Work& w = work(cell);
    while (std::fabs(above - below) > 1e-10 * above) {
        if (halted(cell)) return;
        const double t = 0.5 * (below + above);
        cell.set_temperature(value_in_si(t, unit));
        cell.set_pressure(upper_pressure);
        ++search_count;
        if (cell.dew_point_pressure() && !cell.is_trivial_result() && cell.pressure.value < upper_pressure.value) {
            below = t;
            cell.save(w.e);
            found = true;
        } else {
            above = t;
        }
    }
    if (!found || !(std::log(upper_pressure.value / w.e.pressure.value) <= kSameTopPressure)) return;
    cell.restore_and_check(w.e);
    cell.set_pressure(upper_pressure);
    step_along_boundary(cell);
}

bool EnvPT::find_upper_part(PVTCell& cell, TraceState& st)
{
    // The upper part: the first temperature at or below the last dew point with a saturation
    // pressure. One below the trace's lowest pressure, under a dew-point branch that lies
    // within the range, is no upper part of it: the upper part, if any, lies outside the
    // range, and what the searches find there (far down toward 0 K, at pressures a hundred
    // decades below the range) is never recorded. When the dew-point branch left the range at
    // its top, the boundary needs no upper part and the trace is complete without one.
    st.temp = GridTemperature{st.t_last.display(), 0, st.step / 5.0};
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return false;
        if (pass == kGridPassLimit || !(UnitValue(st.temp.display(), st.ut).value > 0.0)) {
            if (!st.dew_branch_at_top)
                stop_trace(cell, "because no saturation pressure was found below the dew-point branch");
            return false;
        }
        cell.set_temperature(UnitValue(st.temp.display(), st.ut));
        cell.pressure.value = 0.0;
        ++search_count;
        if (cell.saturation_pressure(1)) {
            if (cell.pressure.value >= lower_pressure.value) break;
            if (!st.dew_branch_at_top)
                stop_trace(cell,
                           "because the saturation pressures below the dew-point branch lie below the trace's range");
            return false;
        }
        st.temp.fifths -= 5;
    }
    return true;
}

bool EnvPT::locate_cricondentherm(PVTCell& cell, TraceState& st)
{
    // Up to the cricondentherm in fifths of the step.
    Work& w = st.w;
    int n = 0;
    for (;;) {
        if (halted(cell)) return false;
        if (n == 5 * kGridPassLimit) {
            stop_trace(cell, "because the saturation pressures did not end at a cricondentherm");
            return false;
        }
        ++n;
        cell.save(w.k);
        ++st.temp.fifths;
        cell.set_temperature(UnitValue(st.temp.display(), st.ut));
        ++search_count;
        if (!cell.saturation_pressure(1)) break;
    }
    cell.save(w.f);
    cell.restore_and_check(w.k);

    st.s = true;
    st.t = false;
    w.a = w.f;
    ++search_count;
    bool located = cell.refine_boundary(w.a, st.s, st.t, kMissing, 1);
    for (int restart = 0; located && st.t; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the cricondentherm could not be located");
            return false;
        }
        cell.restore_and_check(w.a);
        st.s = true;
        st.t = false;
        w.a = w.f;
        ++search_count;
        located = cell.refine_boundary(w.a, st.s, st.t, kMissing, 1);
    }
    cell.save(w.l);
    step_along_boundary(cell);
    st.temp.fifths -= n % 5 == 0 ? 5 : n % 5;
    return true;
}

void EnvPT::walk_upper_part(PVTCell& cell, TraceState& st)
{
    // Downward in temperature along the upper part.
    Work& w = st.w;
    st.was_trivial = cell.is_trivial_result();
    st.recorded_trivial = st.was_trivial;
    st.rising = true;
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return;
        if (pass == kGridPassLimit) {
            stop_trace(cell, "because the pressure did not leave the trace's range within " +
                                 std::to_string(kGridPassLimit) + " grid temperatures");
            return;
        }
        if (!(UnitValue(st.temp.display(), st.ut).value > 0.0)) {
            stop_trace(cell, "because the temperature fell to zero before the pressure left the trace's range");
            return;
        }
        const bool found = search_upper_at(cell, st);
        if (!pass_changes_at(cell, st, found)) return;
        cell.restore_and_check(w.a);
        st.s = st.t;
        if (st.s) w.upper_part.add(cell);
        else w.upper_part.clear();

        if (cell.pressure.value >= upper_pressure.value) {
            end_at_top(cell);
            return;
        }
        if (cell.pressure.value < lower_pressure.value) {
            end_at_bottom(cell, st, found);
            return;
        }
        record_upper_point(cell, st);
        st.temp.fifths -= 5;
    }
}

bool EnvPT::search_upper_at(PVTCell& cell, TraceState& st)
{
    // The saturation pressure at the next grid temperature into A, the cell kept in its state;
    // C the far end of the changes between the two.
    Work& w = st.w;
    cell.save(w.c);
    if (!st.rising) cell.pressure.value = 0.0;
    cell.set_temperature(UnitValue(st.temp.display(), st.ut));
    ++search_count;
    const bool continued = w.upper_part.predict(cell.temperature.value, w.start);
    const bool found = cell.saturation_pressure(1, continued ? &w.start : nullptr);
    st.t = found;
    cell.save(w.a);
    cell.restore_and_check(w.c);
    if (found && w.a.pressure.value < unit_constants().highest_pressure)
        st.rising = w.a.pressure.value >= w.c.pressure.value;
    w.c = w.a;
    return found;
}

bool EnvPT::refine_toward_grid(PVTCell& cell, TraceState& st, bool found)
{
    // The next change between the cell's state and this grid temperature.
    Work& w = st.w;
    const double g = st.rising ? kMissing : 0.0;
    w.a = w.c;
    st.t = found;
    ++search_count;
    return cell.refine_boundary(w.a, st.s, st.t, g, 1);
}

void EnvPT::note_recorded(PVTCell& cell, TraceState& st)
{
    st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    if (!st.was_trivial) cell.save(st.w.l);
}

bool EnvPT::pass_changes_at(PVTCell& cell, TraceState& st, bool found)
{
    Work& w = st.w;
    bool located = refine_toward_grid(cell, st, found);
    for (int restart = 0; located; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the changes of phase state at one temperature did not end");
            return false;
        }
        const bool close = std::fabs(std::log(w.a.pressure.value / cell.pressure.value)) <= 5e-6;
        const bool change = cell.phase_change_code(w.a);
        if (close && !change && through_critical_point(cell, w.a)) {
            // The critical point takes the place of the two saturation points that bracket
            // it; the cell goes on from the far side, which is not recorded.
            critical_point_between(cell, w.a);
            step_along_boundary(cell);
            note_recorded(cell, st);
            cell.restore_and_check(w.a);
            st.s = st.t;
            located = refine_toward_grid(cell, st, found);
            continue;
        }
        // The near side is recorded only when its search found a saturation point: a
        // search that failed is no boundary state, only the end of a bracket.
        if (st.s && !(cell.is_trivial_result() && close && !change)) {
            step_along_boundary(cell);
            note_recorded(cell, st);
        }
        if (!close && st.s && (st.t || w.a.pressure.value >= upper_pressure.value)) mark_jump(cell, st);
        if (!close && w.a.pressure.value >= upper_pressure.value) {
            cell.restore_and_check(w.a);
            if (w.a.pressure.value != upper_pressure.value) {
                cell.set_pressure(upper_pressure);
                cell.flash();
            }
            step_along_boundary(cell);
            break;
        }
        cell.restore_and_check(w.a);
        st.s = st.t;
        record_far_side(cell, st, close, change);
        located = refine_toward_grid(cell, st, found);
    }
    return true;
}

void EnvPT::mark_jump(PVTCell& cell, TraceState& st)
{
    // The saturation pressure jumps between two boundary states (the far one may lie at the
    // pressure limit). The far side's temperature at the near side's pressure marks where the
    // other boundary starts, when the flash there lands on a boundary (one phase without
    // amount); a flash inside the two-phase region is no boundary state.
    Work& w = st.w;
    const UnitValue near_pressure = cell.pressure;
    cell.save(w.e);
    cell.restore_and_check(w.a);
    cell.set_pressure(near_pressure);
    cell.flash();
    if (cell.phase_count >= 2 && std::min(cell.liquid.amount, cell.vapor.amount) <= kBoundaryAmount &&
        (cell.phase_change_code(w.e) || std::fabs(cell.vapor.amount - w.e.vapor.amount) > 0.01)) {
        record_point(cell, 0.5);
        st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    }
}

void EnvPT::record_far_side(PVTCell& cell, TraceState& st, bool close, bool change)
{
    // Likewise the far side: recorded only when its search found a saturation point.
    if (!st.s) return;
    if (!cell.is_trivial_result()) {
        if (st.was_trivial && !st.recorded_trivial) {
            bisect_point(cell, st.w.l);
            cell.restore_and_check(st.w.a);
        }
        if (close) record_point(cell, 0.5);
        else step_along_boundary(cell);
        note_recorded(cell, st);
    } else if (close && !change) {
        st.was_trivial = true;
    } else {
        if (close) record_point(cell, 0.5);
        else step_along_boundary(cell);
        note_recorded(cell, st);
    }
}

void EnvPT::end_at_top(PVTCell& cell)
{
    // Top end.
    if (upper_pressure.value > last_pressure.value) {
        cell.set_pressure(upper_pressure);
        cell.flash();
        step_along_boundary(cell);
    }
}

void EnvPT::end_at_bottom(PVTCell& cell, TraceState& st, bool found)
{
    // Bottom end: the saturation temperature at the lowest pressure, searched from the last
    // grid temperature whose point lay inside the range.
    st.temp.fifths += 5;
    cell.set_temperature(UnitValue(st.temp.display(), st.ut));
    cell.set_pressure(lower_pressure);
    ++search_count;
    if (cell.saturation_temperature(1)) {
        cell.set_pressure(lower_pressure);
        record_point(cell, 0.5);
    } else if (!found) {
        stop_trace(cell, "because no saturation pressure was found on the way to the lowest pressure");
    }
}

void EnvPT::record_upper_point(PVTCell& cell, TraceState& st)
{
    // The saturation point at this grid temperature, after the single-phase point between it
    // and the latest recorded one when the cell passed a single-phase stretch.
    if (!st.s) {
        // No saturation point was found at this temperature: nothing to record.
    } else if (cell.is_trivial_result()) {
        st.was_trivial = true;
    } else {
        if (st.was_trivial && !st.recorded_trivial) {
            bisect_point(cell, st.w.l);
            cell.restore_and_check(st.w.a);
        }
        step_along_boundary(cell);
        st.was_trivial = st.recorded_trivial = false;
        cell.save(st.w.l);
    }
}

std::size_t EnvPT::first_pressure_maximum() const
{
    // The first local maximum along the trace, unless a point at its temperature or a hotter
    // one lies above it: then the maximum is no highest pressure for the temperatures above
    // those of the points that exceed it (as a short piece where the trace began, at low
    // temperatures and pressures, is not), and the next local maximum is taken. The highest
    // point always qualifies.
    const std::size_t n = pressures.size();
    std::size_t top = 0;
    for (std::size_t start = 0; start < n;) {
        top = start;
        std::size_t i = start + 1;
        for (; i < n && pressures[i].value >= pressures[top].value; ++i) top = i;
        bool exceeded = false;
        for (std::size_t j = 0; j < n && !exceeded; ++j)
            exceeded = pressures[j].value > pressures[top].value && temperatures[j].value >= temperatures[top].value;
        if (!exceeded) break;
        start = i;
    }
    return top;
}

void EnvPT::refine_cricondenbar(PVTCell& cell)
{
    cricondenbar_temperature = UnitValue();
    cricondenbar_pressure = UnitValue();
    const std::size_t i = first_pressure_maximum();
    if (single_component || i == 0 || i + 1 >= point_count()) return;
    // Saturation points and the critical point, where the dew and bubble branches meet: the
    // maximum may lie next to it on either side.
    for (std::size_t j = i - 1; j <= i + 1; ++j)
        if (phase_codes[j] < 2 && !critical_point_at(j)) return;
    if (!(pressures[i].value < upper_pressure.value)) return;
    // Next to a critical point the saturation searches cannot tell the incipient phase from
    // the feed: the maximum is followed along the boundary from the critical point instead.
    const std::size_t c = critical_row_near(i);
    double tc = 0.0, pc = 0.0;
    if (c < point_count() && extreme_next_to_critical(cell, c, work(cell).curve->ln_p(), tc, pc) &&
        pc >= pressures[i].value && pc < upper_pressure.value) {
        cricondenbar_temperature = value_in_si(tc, temperatures[i].unit);
        cricondenbar_pressure = value_in_si(pc, pressures[i].unit);
        return;
    }
    const double t = temperatures[i].value;
    const double lo = std::min(temperatures[i - 1].value, temperatures[i + 1].value);
    const double hi = std::max(temperatures[i - 1].value, temperatures[i + 1].value);
    if (!(lo < t && t < hi) || !(pressures[i].value < upper_pressure.value)) return;
    // The pressure of a saturation point moves with the square of the distance from the
    // maximum, so a temperature to 1e-7 gives the pressure to far more than its printed digits.
    double best_t = t;
    double best_p = pressures[i].value;
    const Units* unit = temperatures[i].unit;
    auto saturation_at = [&](double temperature, double& p) {
        if (work_used_up() || !cell.errors().successful()) return false;
        cell.set_temperature(value_in_si(temperature, unit));
        cell.pressure.value = best_p;
        ++search_count;
        if (!cell.saturation_pressure(1) || cell.is_trivial_result()) return false;
        p = cell.pressure.value;
        return true;
    };
    if (!locate_maximum(saturation_at, lo, hi, best_t, best_p, 1e-7 * t, kMaximumEvaluations)) return;
    if (!(best_p >= pressures[i].value)) return;
    cricondenbar_temperature = value_in_si(best_t, unit);
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

void EnvPT::refine_cricondentherm(PVTCell& cell)
{
    cricondentherm_temperature = UnitValue();
    cricondentherm_pressure = UnitValue();
    if (single_component || point_count() < 2 || !work_ || !work_->curve) return;
    std::size_t h = 0;
    for (std::size_t i = 1; i < point_count(); ++i)
        if (temperatures[i].value > temperatures[h].value) h = i;
    const std::size_t c = critical_row_near(h);
    double t = 0.0, p = 0.0;
    if (c < point_count() && extreme_next_to_critical(cell, c, work_->curve->ln_t(), t, p) &&
        t > temperatures[h].value && p >= lower_pressure.value && p <= upper_pressure.value) {
        cricondentherm_temperature = value_in_si(t, temperatures[h].unit);
        cricondentherm_pressure = value_in_si(p, pressures[h].unit);
    }
}

std::size_t EnvPT::critical_row_near(std::size_t i) const
{
    // A critical point this close in ln T and ln P shapes the boundary around the point.
    for (std::size_t j = 0; j < point_count(); ++j)
        if (critical_point_at(j) && log_distance(temperatures[j].value, temperatures[i].value) <= kCriticalRounding &&
            log_distance(pressures[j].value, pressures[i].value) <= kCriticalRounding)
            return j;
    return point_count();
}

bool EnvPT::extreme_next_to_critical(PVTCell& cell, std::size_t c, int which, double& t, double& p)
{
    Work& w = work(cell);
    if (!w.curve || !cell.errors().successful() || work_used_up()) return false;
    SaturationCurve& curve = *w.curve;
    const std::size_t n = std::size_t(curve.ln_t());
    const double ln_tc = std::log(temperatures[c].value), ln_pc = std::log(pressures[c].value);
    cell.set_temperature(temperatures[c]);
    cell.set_pressure(pressures[c]);
    cell.at_critical_point(kCriticalTolerance, nullptr, nullptr, &w.mode);
    if (w.mode.size() != n) return false;
    // The incipient phase next to the critical point differs from the feed along the mode:
    // ln K_i = h m_i / z_i to first order, scaled so that the held component's is h itself.
    const double total = cell.feed->total_moles();
    std::size_t lead = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w.mode[i] /= std::max(cell.feed->moles(int(i)) / total, amount_floor);
        if (std::fabs(w.mode[i]) > std::fabs(w.mode[lead])) lead = i;
    }
    const double lead_sign = w.mode[lead];
    if (!(std::fabs(lead_sign) > 0.0) || !std::isfinite(lead_sign)) return false;
    for (double& m : w.mode) m /= lead_sign;
    const int held = int(lead);
    // The point at h, from the previous one along the tangent or, first, from the critical
    // point along the mode (the mode is oriented toward the lighter components).
    auto solve_at = [&](double h, const SaturationCurve::Point* from, SaturationCurve::Point& q) {
        if (work_used_up()) return false;
        ++search_count;
        if (from != nullptr && curve.tangent(q = *from, held, w.tangent)) {
            for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += (h - from->v[lead]) * w.tangent[i];
        } else {
            q.v.assign(n + 2, 0.0);
            for (std::size_t i = 0; i < n; ++i) q.v[i] = h * w.mode[i];
            q.v[n] = ln_tc;
            q.v[n + 1] = ln_pc;
        }
        q.incipient_vapour = h * lead_sign > 0.0;
        q.kind = q.incipient_vapour ? 1 : -1;
        q.feed_root = -q.kind;
        q.incipient_root = q.kind;
        q.v[lead] = h;
        return curve.solve(q, held, h, kWalkConverged);
    };
    const double f_critical = which == int(n) ? ln_tc : ln_pc;
    double best_f = f_critical;
    bool found = false;
    for (const double side : {1.0, -1.0}) {
        // Outward by doubling steps until the variable falls: the first local maximum lies
        // between the points before and after the highest.
        double h_before = 0.0, h_top = 0.0, f_top = f_critical;
        bool walked = false;
        for (double h = side * kWalkFirst; std::fabs(h) <= kWalkReach; h *= 2.0) {
            if (!solve_at(h, walked ? &w.walked : nullptr, w.next)) break;
            const double f = w.next.v[std::size_t(which)];
            if (f < f_top) {
                if (h_top == 0.0) break;
                w.best = w.walked;
                double best_on_side = f_top;
                auto value = [&](double x, double& fx) {
                    if (!solve_at(x, &w.walked, w.point)) return false;
                    fx = w.point.v[std::size_t(which)];
                    if (fx > best_on_side) {
                        best_on_side = fx;
                        w.best = w.point;
                    }
                    return true;
                };
                double x = h_top, fx = f_top;
                if (locate_maximum(value, std::min(h_before, h), std::max(h_before, h), x, fx,
                                   1e-5 * std::fabs(h_top), kMaximumEvaluations) &&
                    best_on_side > best_f) {
                    best_f = best_on_side;
                    t = std::exp(w.best.v[n]);
                    p = std::exp(w.best.v[n + 1]);
                    found = true;
                }
                break;
            }
            h_before = h_top;
            h_top = h;
            f_top = f;
            std::swap(w.walked, w.next);
            walked = true;
        }
    }
    if (!cell.errors().successful()) {
        cell.errors().clear();
        return false;
    }
    return found;
}

bool EnvPT::trace_vapor_pressure_curve(PVTCell& cell)
{
    if (count_distinct_components(*cell.feed) != 1) return false;
    single_component = true;
    Work& w = work(cell);
    auto halve = [&] {
        cell.liquid.amount = 0.5;
        cell.vapor.amount = 0.5;
    };
    cell.critical_temperature();
    const Units* uc = cell.temperature.unit;
    const double tc = cell.temperature.display();
    ++search_count;
    cell.vapor_pressure();
    halve();
    record_point(cell, 0.5);

    const double step = grid_step(uc);
    double grid = std::floor(tc / step);
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return true;
        if (pass == kGridPassLimit || !(UnitValue(grid * step, uc).value > 0.0) || !std::isfinite(grid)) {
            stop_trace(cell, "because the vapour pressure did not fall below the lowest pressure of the trace");
            return true;
        }
        cell.set_temperature(UnitValue(grid * step, uc));
        ++search_count;
        cell.vapor_pressure();
        halve();
        if (lower_pressure.value > cell.pressure.value) break;
        record_point(cell, 0.5);
        grid -= 1.0;
    }

    if (last_pressure.value > lower_pressure.value) {
        // The end of the curve at the lowest pressure, between the last recorded temperature and
        // the first grid temperature below it.
        cell.set_pressure(lower_pressure);
        cell.save(w.b);
        w.b.temperature = last_temperature;
        w.b0 = w.b;
        cell.flash();
        bool reached = false;
        for (int restart = 0; restart < kRestartLimit && !halted(cell); ++restart) {
            ++search_count;
            if (cell.advance_to_boundary(w.b) == 0) break;
            if (!cell.is_trivial_result() && !trivial_state(w.b)) {
                cell.set_temperature(w.b.temperature);
                ++search_count;
                cell.dew_point_pressure();
                cell.set_pressure(lower_pressure);
                reached = record_point(cell, 0.5);
                break;
            }
            cell.restore_and_check(w.b);
            w.b = w.b0;
        }
        if (!reached) stop_trace(cell, "because the vapour-pressure curve did not reach the lowest pressure of the trace");
    }
    return true;
}

/// What the named steps of one boundary step share.
struct EnvPT::BoundaryStep {
    double l0 = 0.0;    ///< ln P of the previous recorded point
    double dl = 0.0;    ///< ln P of one sub-step
    double f = 1.0;     ///< the temperature factor of a sub-step's isobar around its start
    double p1 = 0.0;    ///< the new point's pressure
    int n = 0;          ///< sub-steps
    bool was_trivial = false;
    bool recorded_trivial = false;
    /// The curve's point of the cell's state at the start of the sub-step, and of the state
    /// in S2 after the isobar step (valid when the flags say so).
    bool on_curve = false;
    bool next_on_curve = false;
};

void EnvPT::step_along_boundary(PVTCell& cell)
{
    const double p1 = cell.pressure.value;
    if (!has_last_state || std::fabs(p1 / last_state->pressure.value - 1.0) <= 0x1p-26) {
        record_point(cell, 0.5);
        return;
    }
    BoundaryStep st;
    st.l0 = std::log(last_state->pressure.value);
    const double l1 = std::log(p1);
    st.n = boundary_sub_steps(st.l0, l1);
    if (st.n <= 1) {
        record_point(cell, 0.5);
        return;
    }
    Work& w = work(cell);
    st.p1 = p1;
    st.dl = (l1 - st.l0) / st.n;
    const double h = 1.1 * std::fabs(std::log(cell.temperature.value / last_state->temperature.value) / (l1 - st.l0));
    st.f = std::exp(std::max(0.15, h) * st.dl);
    cell.save(w.n);
    cell.restore_and_check(*last_state);
    cell.save(w.s1);
    cell.save(w.s2);
    cell.save(w.step_l);
    st.was_trivial = cell.is_trivial_result();
    st.recorded_trivial = last_record_trivial();
    st.on_curve = w.curve && w.curve->take(cell, w.point) &&
                  w.curve->solve(w.point, w.curve->ln_p(), w.point.v[std::size_t(w.curve->ln_p())]);

    for (int k = 1; k <= st.n; ++k) {
        if (halted(cell)) return;
        const UnitValue tk = cell.temperature;
        if (k == st.n && p1 < upper_pressure.value) {
            w.s2 = w.n;
            st.next_on_curve = st.on_curve && continue_to(w.n);
        } else {
            locate_on_isobar(cell, st, k, tk);
        }
        w.s1 = w.s2;
        pass_changes_between(cell, st, tk);
        end_sub_step(cell, st, k);
    }
}

bool EnvPT::continue_to(const TPzSet& target)
{
    // The continuation from the current point to the target's pressure reaches the target's
    // temperature on the same branch when the boundary between them is one smooth curve.
    Work& w = *work_;
    if (!predict_on_curve(std::log(target.pressure.value))) return false;
    const double t = std::exp(w.next.v[std::size_t(w.curve->ln_t())]);
    return std::fabs(t / target.temperature.value - 1.0) <= kSameTemperature;
}

bool EnvPT::predict_on_curve(double ln_p)
{
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int p = curve.ln_p();
    if (!curve.tangent(w.point, p, w.tangent)) return false;
    w.next = w.point;
    const double move = ln_p - w.point.v[std::size_t(p)];
    for (std::size_t i = 0; i < w.next.v.size(); ++i) w.next.v[i] += move * w.tangent[i];
    if (!curve.solve(w.next, p, ln_p)) return false;
    // The same branch: each phase keeps its kind of root, and the incipient phase stays apart
    // from the feed (near a critical point its K-values all tend to 1, and past it the
    // most volatile component changes side).
    return curve.same_piece(w.point, w.next, kApartSpread);
}

void EnvPT::locate_on_isobar(PVTCell& cell, BoundaryStep& st, int k, const UnitValue& tk)
{
    // Where the phase state changes on this sub-step's isobar, around Tk.
    Work& w = work(cell);
    cell.save(w.s1);
    w.s2.temperature = value_in_si(tk.value * st.f, tk.unit);
    w.s2.pressure.value = k < st.n ? std::exp(st.l0 + k * st.dl) : std::min(st.p1, upper_pressure.value);
    st.next_on_curve = st.on_curve && bisect_isobar_on_curve(cell, st, tk);
    if (st.next_on_curve) return;
    cell.set_temperature(value_in_si(tk.value / st.f, tk.unit));
    cell.set_pressure(w.s2.pressure);
    cell.flash();
    ++search_count;
    cell.advance_to_boundary(w.s2);
    cell.save(w.s2);
    cell.restore_and_check(w.s1);
}

bool EnvPT::bisect_isobar_on_curve(PVTCell& cell, BoundaryStep& st, const UnitValue& tk)
{
    // The bisection of the isobar by flashes from Tk/f (two-phase) toward Tk f (one phase)
    // ends next to the boundary, at the last midpoint on the two-phase side. With the
    // boundary's temperature known from the curve, the midpoints are classified by it and
    // only the state at that last midpoint is flashed.
    Work& w = work(cell);
    const double ln_p = std::log(w.s2.pressure.value);
    if (!predict_on_curve(ln_p)) return false;
    const double t_sat = std::exp(w.next.v[std::size_t(w.curve->ln_t())]);
    const double t_start = value_in_si(tk.value / st.f, tk.unit).value;
    const double t_end = w.s2.temperature.value;
    const bool two_phase_below = w.curve->distance_slope() > 0.0;
    auto two_phase = [&](double t) { return two_phase_below ? t < t_sat : t > t_sat; };
    if (!two_phase(t_start) || two_phase(t_end)) return false;
    double lo = t_start, hi = t_end;
    for (double d = std::fabs(std::log(t_end / t_start)); d > rel_eps;) {
        const double mid = geometric_mean(lo, hi);
        d *= 0.5;
        if (two_phase(mid))
            lo = mid;
        else
            hi = mid;
    }
    // The two-phase state there, split from the boundary's K-values.
    if (!split_next_to(cell, w.next, lo, w.s2.pressure.value)) {
        cell.restore(w.s1);
        return false;
    }
    ++search_count;
    cell.save(w.s2);
    cell.restore_and_check(w.s1);
    std::swap(w.point, w.next);
    return true;
}

bool EnvPT::split_next_to(PVTCell& cell, const SaturationCurve::Point& p, double t, double pressure)
{
    cell.set_temperature(value_in_si(t, cell.temperature.unit));
    cell.set_pressure(value_in_si(pressure, cell.pressure.unit));
    return work(cell).curve->split_next_to(cell, p, kBoundaryAmount);
}

void EnvPT::pass_changes_between(PVTCell& cell, BoundaryStep& st, const UnitValue& tk)
{
    Work& w = work(cell);
    // Between two points of one smooth piece of the curve the kind of saturation cannot
    // change: the search would find nothing to record.
    if (st.on_curve && st.next_on_curve) {
        st.on_curve = true;
        return;
    }
    st.on_curve = false;
    ++search_count;
    for (int restart = 0; cell.saturation_temperature_between(w.s2, tk.value * st.f); ++restart) {
        if (halted(cell)) return;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the changes of phase state between two boundary points did not end");
            break;
        }
        const bool change = cell.phase_change_code(w.s2);
        if (!(cell.is_trivial_result() && !change)) record_in_step(cell, st);
        cell.restore_and_check(w.s2);
        if (!cell.is_trivial_result()) {
            if (st.was_trivial && !st.recorded_trivial) {
                refine_near_critical(cell, w.step_l);
                cell.restore_and_check(w.s2);
            }
            record_in_step(cell, st);
        } else if (change) {
            record_in_step(cell, st);
        } else {
            st.was_trivial = true;
        }
        w.s2 = w.s1;
        ++search_count;
    }
}

void EnvPT::record_in_step(PVTCell& cell, BoundaryStep& st)
{
    record_point(cell, 0.5);
    st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    if (!st.was_trivial) cell.save(work(cell).step_l);
}

void EnvPT::end_sub_step(PVTCell& cell, BoundaryStep& st, int k)
{
    Work& w = work(cell);
    cell.restore_and_check(w.s2);
    if (k == st.n) {
        record_point(cell, 0.5);
    } else if (!cell.is_trivial_result()) {
        if (st.was_trivial && !st.recorded_trivial) {
            refine_near_critical(cell, w.step_l);
            cell.restore_and_check(w.s2);
            st.on_curve = false;
        }
        record_point(cell, 0.5);
        st.was_trivial = st.recorded_trivial = false;
        cell.save(w.step_l);
    } else {
        st.was_trivial = true;
        st.on_curve = false;
    }
}

void EnvPT::bisect_point(PVTCell& cell, const TPzSet& s)
{
    // Between a dew point and a bubble point close by, the single-phase stretch holds the
    // critical point, which the criticality conditions give.
    if (kinds_apart_nearby(cell, s)) {
        Work& w = work(cell);
        cell.save(w.critical);
        if (critical_point_within(cell, s)) {
            record_point(cell, 0.5);
            return;
        }
        cell.restore_and_check(w.critical);
    }
    cell.set_temperature(value_in_si(0.5 * (s.temperature.value + cell.temperature.value), cell.temperature.unit));
    cell.set_pressure(value_in_si(std::min(s.pressure.value, cell.pressure.value), cell.pressure.unit));
    ++search_count;
    cell.saturation_pressure(1);
    for (int raise = 0; !cell.is_trivial_result(); ++raise) {
        if (raise == kRaiseLimit) {
            stop_trace(cell, "because the pressure could not be raised above a saturation pressure");
            return;
        }
        cell.pressure.value *= 1.0 + 0x1p-26;
        cell.flash();
    }
    record_point(cell, 0.5);
}

bool EnvPT::kinds_apart(const PVTCell& cell, const TPzSet& s)
{
    if (cell.is_trivial_result() || trivial_state(s)) return false;
    return (cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) < -0.01;
}

bool EnvPT::kinds_apart_nearby(const PVTCell& cell, const TPzSet& s)
{
    if (!kinds_apart(cell, s)) return false;
    return log_distance(cell.temperature.value, s.temperature.value) <= kCriticalBracket &&
           log_distance(cell.pressure.value, s.pressure.value) <= kCriticalBracket;
}

bool EnvPT::through_critical_point(const PVTCell& cell, const TPzSet& s)
{
    if (cell.is_trivial_result() || trivial_state(s)) return false;
    if ((cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) >= -0.01) return false;
    return key_ln_k_span(cell.ln_k, cell.light_key, cell.heavy_key) <= ln_k_span &&
           key_ln_k_span(s.ln_k, s.light_key, s.heavy_key) <= ln_k_span;
}

void EnvPT::critical_point_between(PVTCell& cell, const TPzSet& s)
{
    // So close to a critical point the saturation pressures are uncertain in their sixth
    // digit, whichever side they lie on: their mean and the bracket's mean temperature are
    // where the critical point itself is solved from, by the criticality conditions (and
    // stay the estimate when that fails). There the feed's tangent-plane distance vanishes
    // to rounding: the flash finds one phase.
    cell.set_temperature(value_in_si(0.5 * (s.temperature.value + cell.temperature.value), cell.temperature.unit));
    cell.set_pressure(value_in_si(std::sqrt(s.pressure.value * cell.pressure.value), cell.pressure.unit));
    cell.solve_critical_point();
    flash_at_critical_point(cell);
}

bool EnvPT::critical_point_within(PVTCell& cell, const TPzSet& s)
{
    // Solved from the pair's means, no farther from them than the pair lie apart: the critical
    // point that the boundary passes between them or right beside them (so close to it, which
    // phase is the incipient one of a saturation point is decided by differences of its sixth
    // digit, and the pair need not lie on either side of it). One that the trace holds already
    // is not recorded again.
    // Newton's method may not settle from the means (when the pair lie wide apart, or when the
    // boundary turns sharply next to the critical point of a nearly pure fluid): then it
    // starts from either point of the pair.
    const double t = cell.temperature.value, p = cell.pressure.value;
    const double apart = std::max(log_distance(t, s.temperature.value), log_distance(p, s.pressure.value));
    const double starts[3][2] = {{0.5 * (s.temperature.value + t), std::sqrt(s.pressure.value * p)},
                                 {t, p},
                                 {s.temperature.value, s.pressure.value}};
    bool solved = false;
    for (const auto& start : starts) {
        cell.set_temperature(value_in_si(start[0], cell.temperature.unit));
        cell.set_pressure(value_in_si(start[1], cell.pressure.unit));
        if ((solved = cell.solve_critical_point(apart))) break;
    }
    if (!solved) return false;
    for (std::size_t i = point_count(); i-- > 0;) {
        if (critical_point_at(i) &&
            log_distance(temperatures[i].value, cell.temperature.value) <= kSameCriticalPoint &&
            log_distance(pressures[i].value, cell.pressure.value) <= kSameCriticalPoint)
            return false;
    }
    flash_at_critical_point(cell);
    return cell.is_trivial_result();
}

bool EnvPT::record_critical_point_before(PVTCell& cell)
{
    // The previous row is a saturation point of the other kind close by: the boundary passes
    // a critical point between them or right beside them, wherever the trace found the two (a
    // grid search, a boundary step, a bisection), and it is recorded in its place along the
    // boundary.
    Work& w = work(cell);
    cell.save(w.critical);
    const std::size_t n = point_count();
    const bool recorded = critical_point_within(cell, *last_state) && record_point(cell, 0.5);
    if (recorded) {
        const std::size_t q = critical_row_place(n, w.critical);
        if (q < n) move_last_point_to(q);
    }
    cell.restore_and_check(w.critical);
    return recorded;
}

void EnvPT::record_pass_before(PVTCell& cell, bool solve_critical)
{
    // A dew point and a bubble point farther apart than a critical point is solved from
    // their means (a pass with so long a step between its rows), or closer ones without a
    // critical point next to them. The boundary runs through a critical point between them
    // when the criticality conditions, solved from the pair, converge between them (within
    // the rounding of so near-critical saturation points); the feed is then stable there.
    // Otherwise the incipient phase changes kind away from a critical point, and the two
    // saturation points closest on either side of the change stand for it.
    Work& w = work(cell);
    in_pass_ = true;
    cell.save(w.pass_end);
    w.pass_near = *last_state;
    w.pass_far = w.pass_end;
    const std::size_t n = point_count();
    const double t0 = w.pass_near.temperature.value, t1 = w.pass_far.temperature.value;
    const double p0 = w.pass_near.pressure.value, p1 = w.pass_far.pressure.value;
    const double margin = std::exp(kCriticalRounding);
    auto between = [margin](double v, double a, double b) {
        return std::min(a, b) / margin <= v && v <= std::max(a, b) * margin;
    };
    if (solve_critical && critical_point_within(cell, w.pass_near) && between(cell.temperature.value, t0, t1) &&
        between(cell.pressure.value, p0, p1)) {
        if (record_point(cell, 0.5)) {
            const std::size_t q = critical_row_place(n, w.pass_far);
            if (q < n) move_last_point_to(q);
        }
    } else if (locate_pass(cell)) {
        cell.restore_and_check(w.pass_near);
        record_point(cell, 0.5);
        cell.restore_and_check(w.pass_far);
        record_point(cell, 0.5);
    }
    cell.restore_and_check(w.pass_end);
    in_pass_ = false;
}

bool EnvPT::locate_pass(PVTCell& cell)
{
    // Bisection in temperature between the two points, each search started from the boundary
    // interpolated between the latest points on either side (from the near side's alone
    // when that does not settle) and kept only as a point of the boundary between them: a
    // saturation point of either kind whose pressure lies within the pair's range. Down to
    // 1e-9 in ln T the two sides' points give the change to far more than its printed digits,
    // and a change of the incipient phase's label alone (its density crossing the feed's)
    // leaves their K-values each other's inverse to well within 1e-4.
    Work& w = work(cell);
    double t_near = w.pass_near.temperature.value, t_far = w.pass_far.temperature.value;
    if (!(std::fabs(std::log(t_far / t_near)) > kPassWidth)) return false;
    const double p_lo = std::min(w.pass_near.pressure.value, w.pass_far.pressure.value) / std::exp(kCriticalRounding);
    const double p_hi = std::max(w.pass_near.pressure.value, w.pass_far.pressure.value) * std::exp(kCriticalRounding);
    const double near_side = w.pass_near.vapor.amount - 0.5;
    cell.restore_and_check(w.pass_near);
    if (!start_at_boundary(cell, w.start_near)) return false;
    cell.restore_and_check(w.pass_far);
    if (!start_at_boundary(cell, w.start_far)) return false;
    const Units* unit = cell.temperature.unit;
    // The pair's points are upper or lower saturation points: the searches keep the side
    // that found the latest point.
    int kind = 1;
    for (int k = 0; std::fabs(std::log(t_far / t_near)) > kPassWidth; ++k) {
        if (k == kPassBisections || work_used_up() || !cell.errors().successful()) return false;
        const double t = 0.5 * (t_near + t_far);
        const double f = (t - t_near) / (t_far - t_near);
        auto search = [&](int which) {
            cell.set_temperature(value_in_si(t, unit));
            cell.pressure.value = w.start_mid.pressure;
            ++search_count;
            return cell.saturation_pressure(which, &w.start_mid) && !cell.is_trivial_result() &&
                   cell.pressure.value >= p_lo && cell.pressure.value <= p_hi;
        };
        bool kept = false;
        for (int attempt = 0; attempt < 2 && !kept; ++attempt) {
            w.start_mid = w.start_near;
            if (attempt == 0) {
                w.start_mid.start_only = true;
                for (std::size_t i = 0; i < w.start_mid.ln_k.size() && i < w.start_far.ln_k.size(); ++i)
                    w.start_mid.ln_k[i] += f * (w.start_far.ln_k[i] - w.start_near.ln_k[i]);
                w.start_mid.pressure = w.start_near.pressure * std::pow(w.start_far.pressure / w.start_near.pressure, f);
            }
            for (const int which : {kind, -kind}) {
                if (search(which)) {
                    kind = which;
                    kept = true;
                    break;
                }
            }
        }
        if (!kept) return false;
        if ((cell.vapor.amount - 0.5) * near_side > 0.01) {
            t_near = cell.temperature.value;
            cell.save(w.pass_near);
            if (!start_at_boundary(cell, w.start_near)) return false;
        } else if ((cell.vapor.amount - 0.5) * near_side < -0.01) {
            t_far = cell.temperature.value;
            cell.save(w.pass_far);
            if (!start_at_boundary(cell, w.start_far)) return false;
        } else {
            return false;
        }
    }
    return true;
}

std::size_t EnvPT::critical_row_place(std::size_t n, const TPzSet& next) const
{
    // The critical point (the row after the first n) belongs between the two neighbours nearest
    // the end whose ranges of temperature and pressure hold it, among the saturation rows close
    // to it; the next point to be recorded is the last neighbour. Without such a pair it stays
    // where it is, before the next point: the boundary may turn in temperature or in pressure
    // between the two.
    const double t = temperatures[n].value, p = pressures[n].value;
    auto holds = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    double t_next = next.temperature.value, p_next = next.pressure.value;
    for (std::size_t q = n; q > 0; --q) {
        const std::size_t j = q - 1;
        if (phase_codes[j] < 2 || log_distance(temperatures[j].value, t) > kCriticalRounding ||
            log_distance(pressures[j].value, p) > kCriticalRounding)
            break;
        if (holds(t, temperatures[j].value, t_next) && holds(p, pressures[j].value, p_next)) return q;
        t_next = temperatures[j].value;
        p_next = pressures[j].value;
    }
    return n;
}

void EnvPT::move_last_point_to(std::size_t q)
{
    auto move = [q](auto& v) { std::rotate(v.begin() + std::ptrdiff_t(q), v.end() - 1, v.end()); };
    move(liquid_fractions);
    move(vapor_fractions);
    move(liquid_z);
    move(gas_z);
    move(liquid_mw);
    move(gas_mw);
    move(ln_k_min);
    move(ln_k_max);
    move(phase_codes);
    move(temperatures);
    move(pressures);
}

void EnvPT::refine_near_critical(PVTCell& cell, const TPzSet& s)
{
    Work& w = work(cell);
    const double tm = 0.5 * (s.temperature.value + cell.temperature.value);
    const double pm = std::sqrt(s.pressure.value * cell.pressure.value);
    cell.pressure.value = pm;
    cell.save(w.b);
    w.b.temperature.value = tm * 1.01;
    cell.temperature.value = tm / 1.01;
    cell.flash();
    ++search_count;
    cell.advance_to_boundary(w.b);
    if (!cell.is_trivial_result() && trivial_state(w.b)) cell.restore_and_check(w.b);
    record_point(cell, 0.5);
}

}  // namespace torquinal
