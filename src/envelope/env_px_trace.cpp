#include "envelope/env_px.h"

#include "base/missing.h"
#include "base/num_constants.h"
#include "envelope/env_pt.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/tpz_set.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/text_format.h"
#include "lab/eos_lab.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace torquinal {

namespace {

// Bounds of the walk's loops. The grid has about 160 pairs, so a walk out and back with a
// second branch stays far below kStepLimit steps; a grid step locates at most kChangeLimit
// changes of phase state; the walk reverses at most kReversalLimit times.
constexpr int kStepLimit = 4000;
constexpr int kChangeLimit = 64;
constexpr int kReversalLimit = 64;
constexpr int kGridLimit = 1000;
constexpr int kApproachLimit = 200;
constexpr int kRaiseLimit = 64;
constexpr double kRelTolerance = 0x1p-26;
constexpr int kMaximumEvaluations = 40;
// A state next to the boundary holds at most this amount of its incipient phase.
constexpr double kBoundaryAmount = 1e-6;
// A continued point stays on the smooth piece of the curve it left while its ln K spread
// keeps at least this part of the spread it had.
constexpr double kApartSpread = 0.5;
// The continuation reaches a mixture's own saturation point when its mixing fraction lies
// within this part of the sub-step's move of the fraction.
constexpr double kSameMixture = 1e-6;
// Halvings of a bisection on the curve at most.
constexpr int kHalvingLimit = 200;
// The boundary followed between two grid mixtures: its largest steps in ln P and in the
// mixing fraction of the two (each point is recorded), its number of steps, its smallest step
// (a part of the largest), and how close in ln P its crossing of a grid mixture has to be to
// that mixture's saturation point.
constexpr double kArcPressureStep = 0.15;
constexpr double kArcMixingStep = 0.1;
constexpr int kArcSteps = 400;
constexpr std::size_t kArcPoints = std::size_t(kArcSteps) + 1;
constexpr double kArcSmallestStep = 1e-5;
constexpr double kArcSamePressure = 1e-6;
constexpr double kArcLeft = 1e-6;
// How far (as a part of the grid step) a boundary followed before the walk's first turn may
// run back past the previous mixture and still come back to the new one.
constexpr double kArcBehind = 0.5;
// The largest step of the largest ln K, held next to a critical point.
constexpr double kArcLnKStep = 0.2;
// An arc that stalls with its largest ln K within this of 0 stalled next to a critical point
// (where the curve's Newton steps no longer settle to their tolerance), and the points of its
// approach closer than this part of a largest step to the point kept before are not kept.
constexpr double kArcNearCritical = 2.0 * kArcLnKStep;
constexpr double kArcApproach = 1.0 / 16.0;
// Next to a critical point the saturation searches may find the feed itself some way short of
// it (a part in a thousand of the smaller fraction and more), beyond the reach of the
// criticality Newton method from the bracket they leave, and the criticality measures turn
// rough in that method's last steps: a second solve widens its reach, and with it its last
// step, tenfold.
constexpr double kCollapseWidening = 9.0;
// The critical point of a pass from dew to bubble points (or back) between two rows: how close
// the two lie in ln P, and the critical point to each; how far the criticality Newton method
// may move the smaller fraction's logarithm; when two solved ones are the same.
constexpr double kCriticalPassBracket = 0.02;
constexpr double kCriticalPassReach = 1.0;
constexpr double kSameCriticalPoint = 1e-8;
// A saturation point lies next to a critical point when the K-values of its key components lie
// within this factor (10) of each other (ln K spread): only there is a critical point sought
// where the next grid mixture does not split.
constexpr double kNearCriticalSpread = 2.302585092994046;
// Fractions of the other fluid this small are the first grid steps next to a pure fluid.
constexpr double kPureEnd = 1e-10;

// The spread of ln K between the key components of the cell's state; infinite without keys.
double key_spread(const PVTCell& cell)
{
    const int light = cell.light_key, heavy = cell.heavy_key;
    if (light < 0 || heavy < 0 || std::size_t(light) >= cell.ln_k.size() || std::size_t(heavy) >= cell.ln_k.size())
        return HUGE_VAL;
    return std::fabs(cell.ln_k[std::size_t(light)] - cell.ln_k[std::size_t(heavy)]);
}

// Whether b continues a on one piece of the followed boundary. A phase with one real root
// labels it by its free volume; next to a critical point that label may change from one point
// to the next while the root moves on smoothly, so such a change does not end the piece.
bool continues_piece(const SaturationCurve& curve, const SaturationCurve::Point& a, SaturationCurve::Point& b)
{
    const int feed_root = b.feed_root;
    const int incipient_root = b.incipient_root;
    if (std::abs(a.feed_root) == 1 && std::abs(b.feed_root) == 1) b.feed_root = a.feed_root;
    if (std::abs(a.incipient_root) == 1 && std::abs(b.incipient_root) == 1) b.incipient_root = a.incipient_root;
    const bool same = curve.same_piece(a, b, kApartSpread);
    b.feed_root = feed_root;
    b.incipient_root = incipient_root;
    return same;
}

}  // namespace

/// The snapshots and mixing streams of one trace, made on the cell once per trace.
struct EnvPX::Work {
    Work(const PVTCell& cell, int limit)
        : start(cell), record_nt(cell), target(cell), previous(cell), target_copy(cell), w_target(cell),
          w_scratch(cell), w_boundary(cell), w_boundary_copy(cell), w_record_nt(cell), approach(cell), critical(cell),
          attempt(cell), before_arc(cell), far_end(cell), far_side(cell), pass(cell), end_a("A", cell.charzation()),
          end_b("B", cell.charzation()), middle("M", cell.charzation()), shifted("S", cell.charzation()),
          p_unit(cell.pressure.unit), work_start(iter_stats::z_factor().count()), work_limit(limit)
    {
    }
    /// True once the trace has used up its work; the walk's loops then end at their next turn.
    bool exhausted() const { return iter_stats::z_factor().count() - work_start > work_limit; }
    std::string exhausted_reason() const
    {
        return "because its searches took more than " + std::to_string(work_limit) + " Z-factor calculations";
    }
    TPzSet start, record_nt, target, previous, target_copy;
    TPzSet w_target, w_scratch, w_boundary, w_boundary_copy, w_record_nt;
    TPzSet approach, critical, attempt, before_arc, far_end, far_side, pass;
    Tank end_a, end_b, middle, shifted;
    /// The saturation point the latest grid step found, as the start of the next step's
    /// search when that one is of the same kind and goes on from it.
    SaturationStart step_start;
    /// The start of the search at the point where a followed boundary stalled or crossed the
    /// new mixture's line.
    SaturationStart stall_start;
    int step_start_kind = 0;
    double step_start_pressure = -1.0;
    /// The saturation boundary of the mixtures between the ends of the sub-steps' bracket
    /// (made on the first boundary step), the point of the latest sub-step and the next.
    std::unique_ptr<SaturationCurve> curve;
    SaturationCurve::Point point, next, crossing, before;
    std::vector<double> tangent;
    /// The points of the boundary followed between two grid mixtures (the first `arc_count`;
    /// critical points marked), recorded once it joins or turns. The slots are kept from one
    /// arc to the next, so that a point is copied into storage it already has.
    std::vector<SaturationCurve::Point> arc;
    std::vector<char> arc_critical;
    std::size_t arc_count = 0;
    bool keep_arc_point(const SaturationCurve::Point& q, bool at_critical_point)
    {
        if (arc_count == arc.size()) {
            if (arc.size() >= kArcPoints) return false;
            arc.resize(kArcPoints);
            arc_critical.resize(kArcPoints);
        }
        arc[arc_count] = q;
        arc_critical[arc_count] = at_critical_point ? 1 : 0;
        ++arc_count;
        return true;
    }
    const Units* p_unit;
    std::int64_t work_start;
    int work_limit;
};

EnvPX::EnvPX()
    : plot_names{"P_vs_Xi",       "P_vs_Wi",       "P_vs_Xf",        "P_vs_Wf",        "LogP_vs_Xi",   "LogP_vs_Wi",
                 "LogP_vs_Xf",    "LogP_vs_Wf",    "P_vs_LogXi",     "P_vs_LogWi",     "P_vs_LogXf",   "P_vs_LogWf",
                 "LogP_vs_LogXi", "LogP_vs_LogWi", "LogP_vs_LogXf",  "LogP_vs_LogWf"}
{
}

EnvPX::~EnvPX() = default;

void EnvPX::trace(Command& command, EOSLab& lab, Writer& out)
{
    trace_cell(lab.cell(), lab.inj, command, out);
}

void EnvPX::mix_into(Tank& out, double f, double y)
{
    mix_feed_injectant(out, *feed_fluid, *injection_fluid, f, y);
}

void EnvPX::set_cell_pressure(PVTCell& cell, double si)
{
    cell.pressure.unit = work_->p_unit;
    if (si != kMissing) cell.pressure.value = si;
}

bool EnvPX::search(PVTCell& cell, int kind)
{
    ++search_count;
    return kind < 0 ? cell.dew_point_pressure() : cell.saturation_pressure(kind);
}

bool EnvPX::mix_injectant(PVTCell& cell)
{
    if (!injection_fluid) return true;
    return cell.clean_stream(injection_fluid.get(), "injection");
}

void EnvPX::trace_cell(PVTCell& cell, const PtrTo<Tank>& injection, const Command& command, Writer& out)
{
    search_count = 0;
    above_range = false;
    notice.clear();
    injection_fluid = injection;
    if (!setup(cell, command, out)) return;
    feed_fluid = make_dyn<Tank>(*cell.feed);
    // A mass basis needs a mass in both fluids: a fluid whose components all have a molecular
    // weight of 0 is reported like an empty one.
    if (!mole_basis) {
        for (const Tank* stream : {feed_fluid.get(), injection_fluid.get()}) {
            if (molecular_weight(*stream) > 0.0) continue;
            cell.errors().add_fatal(std::string("The ") + (stream == feed_fluid.get() ? "feed" : "injection") +
                                    " stream was empty (or never defined properly)");
            restore_solver_modes(cell);
            return;
        }
    }
    work_ = std::make_unique<Work>(cell, work_limit);
    reserve_points(1024);
    try {
        trace_on(cell);
        // A walk that finds the boundary only within a hair's breadth of one pure fluid (its
        // searches failing on every mixture beyond) has not traced the envelope across the range.
        const auto near_end = [&](const std::vector<double>& fractions) {
            return std::all_of(fractions.begin(), fractions.end(), [](double x) { return x <= kPureEnd; });
        };
        if (incomplete.empty() && point_count() > 0 && (near_end(feed_fractions) || near_end(injectant_fractions)))
            stop_trace(cell, std::string("because it found the boundary only next to the pure ") +
                                 (near_end(feed_fractions) ? "injection fluid" : "feed"));
        if (incomplete.empty()) refine_cricondenbar(cell);
    } catch (const BadTank&) {
        const bool feed_empty = mole_basis ? !(feed_fluid->total_moles() > 0.0) : !(feed_fluid->total_mass() > 0.0);
        cell.errors().add_fatal(std::string("The ") + (feed_empty ? "feed" : "injection") +
                                " stream was empty (or never defined properly)");
    }
    // A walk can close without a point to show: far below the critical temperatures every
    // saturation pressure it finds lies below the lowest pressure an envelope holds. That is
    // said, not left as an empty section.
    if (point_count() == 0 && incomplete.empty() && notice.empty() && cell.errors().highest_severity < 3) {
        notice = "A phase envelope could not be generated\nbecause no saturation pressure it found lies between " +
                 format_general(lower_pressure.display(), 6) + " and " + format_general(upper_pressure.display(), 6) +
                 " " + upper_pressure.unit_label();
    }
    restore_solver_modes(cell);
}

void EnvPX::refine_cricondenbar(PVTCell& cell)
{
    cricondenbar_pressure = UnitValue();
    const std::size_t n = point_count();
    std::size_t i = 0;
    for (std::size_t j = 1; j < n; ++j)
        if (pressures[j].value > pressures[i].value) i = j;
    if (i == 0 || i + 1 >= n) return;
    if (critical_point_at(i)) {
        refine_cricondenbar_beside_critical_point(cell, i);
        return;
    }
    for (std::size_t j = i - 1; j <= i + 1; ++j)
        if (phase_codes[j] < 2) return;
    const double y = injectant_fractions[i];
    const double lo = std::min(injectant_fractions[i - 1], injectant_fractions[i + 1]);
    const double hi = std::max(injectant_fractions[i - 1], injectant_fractions[i + 1]);
    if (!(lo < y && y < hi) || !(pressures[i].value < upper_pressure.value)) return;
    double best_y = y;
    double best_p = pressures[i].value;
    auto saturation_at = [&](double fraction, double& p) {
        mix_into(*cell.feed, 1.0 - fraction, fraction);
        set_cell_pressure(cell, best_p);
        if (!search(cell, 1) || cell.is_trivial_result()) return false;
        p = cell.pressure.value;
        return true;
    };
    // As in the temperature: the pressure moves with the square of the distance from the
    // maximum.
    if (!locate_maximum(saturation_at, lo, hi, best_y, best_p, 1e-7, kMaximumEvaluations)) return;
    if (!(best_p >= pressures[i].value)) return;
    cricondenbar_injectant_fraction = best_y;
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

void EnvPX::refine_cricondenbar_beside_critical_point(PVTCell& cell, std::size_t i)
{
    // The highest row is a critical point: the boundary's pressure may still rise a little on
    // either side of it, toward either neighbour. Each side's upper saturation points between
    // the two mixtures are searched for a maximum above the critical pressure.
    const double y_c = injectant_fractions[i];
    double best_y = y_c;
    double best_p = pressures[i].value;
    for (const std::size_t j : {i - 1, i + 1}) {
        if (phase_codes[j] < 2 || injectant_fractions[j] == y_c) continue;
        const double lo = std::min(injectant_fractions[j], y_c);
        const double hi = std::max(injectant_fractions[j], y_c);
        auto saturation_at = [&](double fraction, double& p) {
            mix_into(*cell.feed, 1.0 - fraction, fraction);
            set_cell_pressure(cell, pressures[i].value);
            if (!search(cell, 1) || cell.is_trivial_result()) return false;
            p = cell.pressure.value;
            return true;
        };
        double y = 0.5 * (lo + hi);
        double p = 0.0;
        if (!saturation_at(y, p)) continue;
        if (locate_maximum(saturation_at, lo, hi, y, p, 1e-7 * std::max(hi - lo, 1e-12), kMaximumEvaluations) &&
            p > best_p && std::fabs(std::log(p / pressures[i].value)) <= kCriticalPassBracket) {
            best_y = y;
            best_p = p;
        }
    }
    if (best_p == pressures[i].value) return;
    cricondenbar_injectant_fraction = best_y;
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

bool EnvPX::saturation_by_pressure_steps(PVTCell& cell, int kind)
{
    static const double lower = std::exp2(-0.04);
    static const double raise = std::exp2(0.04);
    const double factor = kind > 0 ? lower : raise;
    cell.flash();
    for (int i = 1; i <= 25 && cell.phase_count < 2; ++i) {
        cell.pressure.value *= factor;
        if (i < 25) cell.flash();
    }
    return search(cell, kind);
}

void EnvPX::approach_boundary(PVTCell& cell, const Tank& target, double* s1_out, double* s2_out)
{
    Work& w = *work_;
    double s1_local = 0.0;
    double s2_local = 0.0;
    double& s1 = s1_out != nullptr ? *s1_out : s1_local;
    double& s2 = s2_out != nullptr ? *s2_out : s2_local;
    s1 = 0.0;
    s2 = 0.0;
    cell.flash();
    Tank& feed = *cell.feed;
    const double m_feed = molecular_weight(feed);
    const double m_target = molecular_weight(target);
    double g_total = 1.0;
    for (int pass = 0; pass < kApproachLimit; ++pass) {
        if (cell.phase_count > 1) {
            cell.save(w.approach);
            w.approach.feed.assign(target);
            if (cell.advance_to_boundary(w.approach, &s1, &s2) == 0) {
                s1 = 1.0;
                s2 = 1.0;
                cell.restore_and_check(w.approach);
            }
            break;
        }
        // Away from the target by the largest step that removes at most half of any component.
        double g = 0.1;
        const double scale = target.total_moles() > 0.0 ? 1.0 / target.total_moles() : 0.0;
        for (int j = 0; j < feed.size(); ++j) {
            const double t = target.moles(j) * scale;
            const double f = feed.moles(j);
            if (t > f && (t - f) * g > 0.5 * f) g = 0.5 * f / (t - f);
        }
        if (!(g > 0.0)) {
            s1 = 0.0;
            s2 = 0.0;
            break;
        }
        w.shifted.assign_scaled(feed, 1.0 + g);
        w.shifted.add_moles_of(target, -g);
        feed.assign(w.shifted);
        g_total *= 1.0 + g;
        cell.flash();
    }
    s1 = 1.0 - (1.0 - s1) * g_total;
    s2 = 1.0 - (1.0 - s2) * g_total;
    mole_to_mass_fraction(m_feed, m_target, s1);
    mole_to_mass_fraction(m_feed, m_target, s2);
}

bool EnvPX::bisect_fraction(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2)
{
    const double f = 0.5 * (f1 + f2);
    const double y = 0.5 * (y1 + y2);
    mix_into(*cell.feed, f, y);
    set_cell_pressure(cell, std::min(cell.pressure.value, s.pressure.value));
    search(cell, 1);
    for (int i = 0; i < kRaiseLimit && !cell.is_trivial_result(); ++i) {
        cell.pressure.value *= 1.0 + kRelTolerance;
        cell.flash();
    }
    return record_point(cell, f, y, 0.5);
}

bool EnvPX::refine_near_critical(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2)
{
    Work& w = *work_;
    set_cell_pressure(cell, std::sqrt(s.pressure.value * cell.pressure.value));
    cell.save(w.critical);
    mix_feed_injectant(w.middle, *cell.feed, s.feed, 0.5, 0.5);
    mix_feed_injectant(*cell.feed, w.middle, *injection_fluid, 0.9, 0.1);
    mix_feed_injectant(w.critical.feed, w.middle, *feed_fluid, 0.9, 0.1);
    cell.flash();
    const double m0 = molecular_weight(*cell.feed);
    const double m1 = molecular_weight(w.critical.feed);
    double s1 = 0.0;
    double s2 = 0.0;
    cell.advance_to_boundary(w.critical, &s1, &s2);
    mole_to_mass_fraction(m0, m1, s1);
    mole_to_mass_fraction(m0, m1, s2);
    const double t = 0.9 * 0.5 * (f1 + f2);
    const double u = 0.9 * 0.5 * (y1 + y2) + 0.1;
    const double tenth = (t + 0.1) - t;
    const double minus_tenth = 0.9 * 0.5 * (y1 + y2) - u;
    double s_used = s1;
    if (!cell.is_trivial_result() && trivial_state(w.critical)) {
        cell.restore_and_check(w.critical);
        s_used = s2;
    }
    return record_point(cell, t + tenth * s_used, u + minus_tenth * s_used, 0.5);
}

bool EnvPX::critical_point_between(PVTCell& cell, const TPzSet& s, double f1, double y1, double f2, double y2,
                                   double& f, double& y, double widening)
{
    // So close to a critical point the saturation pressures on either side are uncertain in
    // their sixth digit: their mean and the mean of the two mixtures are where the critical
    // point is solved from at the cell's temperature (and stay the estimate when that fails).
    // The fraction solved for is the smaller one, which keeps its digits near either end; the
    // feed is mixed from the fractions recorded. There the feed's tangent-plane distance
    // vanishes to rounding: the flash finds one phase. Newton's method moves the logarithm
    // of what it solves for, and only a small way: solving for the fraction plus `widening`
    // times its start widens that way in the mixture by the factor 1 + widening.
    set_cell_pressure(cell, std::sqrt(s.pressure.value * cell.pressure.value));
    const bool by_feed = f1 + f2 < y1 + y2;
    const double minor = by_feed ? 0.5 * (f1 + f2) : 0.5 * (y1 + y2);
    const double offset = widening * minor;
    auto mix = [&](double x) {
        const double m = x - offset;
        f = by_feed ? m : 1.0 - m;
        y = by_feed ? 1.0 - m : m;
        mix_into(*cell.feed, f, y);
    };
    double x = minor + offset;
    mix(x);
    const bool solved = cell.solve_critical_mixture(x, mix);
    cell.flash();
    return solved;
}

bool EnvPX::solve_critical_mixture_from(PVTCell& cell, const double (&starts)[3][2], int count, bool by_feed,
                                        double& f, double& y)
{
    // So close to a critical point either kind of saturation point may lie on either side of
    // it, and the critical mixture may lie beyond the mixtures where it was found (on the nose
    // of the boundary past the last mixture that splits, up to a grid step away): Newton's
    // method on the criticality conditions may move the smaller fraction by up to a factor e
    // from each start (its smaller fraction, pressure) in turn. Next to a pure fluid the
    // criticality measures turn rough in that method's last steps: a second solve from each
    // start moves the fraction plus nine times its start, which widens its last step tenfold.
    // The cell ends at the critical point when it is solved.
    double offset = 0.0;
    auto mix = [&](double s) {
        const double x = s - offset;
        f = by_feed ? x : 1.0 - x;
        y = by_feed ? 1.0 - x : x;
        mix_into(*cell.feed, f, y);
    };
    for (int i = 0; i < count; ++i) {
        const double x = starts[i][0];
        if (!(x > 0.0 && x < 1.0)) continue;
        for (const double widening : {0.0, kCollapseWidening}) {
            offset = widening * x;
            double s = x + offset;
            set_cell_pressure(cell, starts[i][1]);
            mix(s);
            if (cell.solve_critical_mixture(s, mix, kCriticalPassReach)) return true;
        }
    }
    return false;
}

bool EnvPX::recorded_critical_point(double y, double p) const
{
    for (std::size_t i = point_count(); i-- > 0;) {
        if (critical_point_at(i) && std::fabs(std::log(pressures[i].value / p)) <= kSameCriticalPoint &&
            std::fabs(injectant_fractions[i] - y) <= kSameCriticalPoint)
            return true;
    }
    return false;
}

void EnvPX::record_critical_point_before(PVTCell& cell, double f, double y)
{
    // Solved from the pair's means or from either row; it lies within the pair's pressure
    // bracket or beside it, and is not recorded twice.
    const std::size_t n = point_count();
    if (!work_ || n == 0 || phase_codes.back() < 2 ||
        (std::clamp(cell.liquid.amount, 0.0, 1.0) - 0.5) * (liquid_fractions.back() - 0.5) >= -0.01 ||
        std::fabs(std::log(cell.pressure.value / pressures.back().value)) > kCriticalPassBracket)
        return;
    Work& w = *work_;
    const double f0 = feed_fractions[n - 1], y0 = injectant_fractions[n - 1];
    const double p0 = pressures[n - 1].value, p1 = cell.pressure.value;
    const bool by_feed = f0 + f < y0 + y;
    const double x0 = by_feed ? f0 : y0, x1 = by_feed ? f : y;
    cell.save(w.pass);
    const double starts[3][2] = {{0.5 * (x0 + x1), std::sqrt(p0 * p1)}, {x1, p1}, {x0, p0}};
    double f_c = 0.0, y_c = 0.0;
    if (solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c)) {
        const double p_c = cell.pressure.value;
        if (std::fabs(std::log(p_c / p0)) <= kCriticalPassBracket &&
            std::fabs(std::log(p_c / p1)) <= kCriticalPassBracket && !recorded_critical_point(y_c, p_c)) {
            cell.flash();
            if (cell.is_trivial_result()) record_point(cell, f_c, y_c, 0.5);
        }
    }
    cell.restore_and_check(w.pass);
}

/// The state of the sub-steps between the latest recorded point and a new one: the mixtures
/// at the ends of the bracket in which the boundary is sought (A: fa, ya; B: fb, yb) with
/// their molecular weights, the latest recorded two-phase point's mixture and the marks of
/// the latest states (V: the cell was found single-phase; K, E: the recorded ones were).
struct EnvPX::SubStepState {
    double f_last = 0.0, y_last = 0.0;
    double fa = 0.0, ya = 0.0, fb = 0.0, yb = 0.0;
    double m_a = 0.0, m_b = 0.0;
    bool v_mark = false, k_mark = false, e_mark = false;
    double f_r = 0.0, y_r = 0.0;
    /// The work's curve point is that of the latest sub-step's boundary state (on_curve), and
    /// the next one that of the new sub-step's (next_on_curve); the curve's mixing fraction
    /// runs from A (near_a) or from B.
    bool on_curve = false, next_on_curve = false, near_a = false;
    /// The mixture's place between B (0) and A (1), by mass.
    double position(double f, double y) const
    {
        const double num = f < y ? f - fb : yb - y;
        const double den = ya > fa ? fa - fb : yb - ya;
        return den != 0.0 ? num / den : 0.0;
    }
};

void EnvPX::mixture_at(const SubStepState& st, double s, double& f, double& y) const
{
    mole_to_mass_fraction(st.m_b, st.m_a, s);
    f = st.fb + s * (st.fa - st.fb);
    y = st.yb + s * (st.ya - st.yb);
}

void EnvPX::trace_at_fraction(PVTCell& cell, double a, double b)
{
    Work& w = *work_;
    const double p = cell.pressure.value;
    if (!has_last_state || std::fabs(p / last_state->pressure.value - 1.0) <= kRelTolerance) {
        record_point(cell, a, b, 0.5);
        return;
    }
    cell.save(w.w_target);
    const double t = std::log(last_state->pressure.value);
    const double u = std::log(p);
    const int d = EnvPT::boundary_sub_steps(t, u);
    if (d <= 1) {
        record_point(cell, a, b, 0.5);
        return;
    }
    const double step = (u - t) / d;
    SubStepState st;
    st.f_last = last_feed_fraction;
    st.y_last = last_injectant_fraction;
    choose_sub_step_bracket(cell, st, a, b, p, step > 0.0);
    start_sub_steps(cell, st);
    st.on_curve = take_curve_point(cell, st);

    double anchor_f = st.f_last;
    double anchor_y = st.y_last;
    w.w_boundary.assign(w.w_target);
    for (int j = 1; j <= d && !w.exhausted(); ++j) {
        double g = a;
        double h = b;
        if (j == d) {
            w.w_boundary.assign(w.w_target);
            st.next_on_curve = st.on_curve && reaches_mixture_on_curve(st, u, a, b);
        } else {
            boundary_at_sub_step(cell, st, t + j * step, g, h);
        }
        pass_changes_in_sub_step(cell, st, anchor_f, anchor_y, g, h);
        record_sub_step(cell, st, j < d, a, b, g, h);
        anchor_f = g;
        anchor_y = h;
    }
}

void EnvPX::choose_sub_step_bracket(PVTCell& cell, SubStepState& st, double a, double b, double p, bool rising)
{
    // The bracket of mixtures in which the boundary is sought at the intermediate pressures.
    const double f_rich = std::min(st.f_last, a);
    const double y_rich = std::max(st.y_last, b);
    const double f_lean = std::max(st.f_last, a);
    const double y_lean = std::min(st.y_last, b);
    set_cell_pressure(cell, std::sqrt(last_pressure.value * p));
    if (rising != (branch_count != 0)) {
        mix_into(*cell.feed, f_rich, y_rich);
        cell.flash();
        if (cell.phase_count >= 2) {
            st.fa = 0.0, st.ya = 1.0, st.fb = f_lean, st.yb = y_lean;
        } else {
            const double dd = y_lean > peak_injectant_fraction ? peak_injectant_fraction : 0.0;
            st.fa = f_rich, st.ya = y_rich, st.fb = 1.0 - dd, st.yb = dd;
        }
    } else {
        mix_into(*cell.feed, f_lean, y_lean);
        cell.flash();
        if (cell.phase_count >= 2) {
            st.fa = 1.0, st.ya = 0.0, st.fb = f_rich, st.yb = y_rich;
        } else {
            const double dd = peak_injectant_fraction > y_rich ? peak_injectant_fraction : 1.0;
            st.fa = f_lean, st.ya = y_lean, st.fb = 1.0 - dd, st.yb = dd;
        }
    }
}

void EnvPX::start_sub_steps(PVTCell& cell, SubStepState& st)
{
    // Back at the latest recorded point, with the bracket's end streams.
    Work& w = *work_;
    cell.restore_and_check(*last_state);
    st.v_mark = cell.is_trivial_result();
    st.k_mark = !phase_codes.empty() && phase_codes.back() == 0;
    st.e_mark = st.k_mark;
    mix_into(w.end_a, st.fa, st.ya);
    mix_into(w.end_b, st.fb, st.yb);
    st.m_a = molecular_weight(w.end_a);
    st.m_b = molecular_weight(w.end_b);
    cell.save(w.w_record_nt);
    st.f_r = st.f_last;
    st.y_r = st.y_last;
}

void EnvPX::boundary_at_sub_step(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h)
{
    // The boundary between the bracket's ends at the sub-step's pressure, into the work's
    // boundary state and (g, h); A itself when the advance does not reach it.
    Work& w = *work_;
    cell.save(w.w_scratch);
    cell.feed->assign(w.end_b);
    w.w_boundary.feed.assign(w.end_a);
    set_cell_pressure(cell, std::exp(ln_p));
    w.w_boundary.pressure = cell.pressure;
    cell.flash();
    st.next_on_curve = st.on_curve && boundary_on_curve(cell, st, ln_p, g, h);
    if (st.next_on_curve) {
        cell.save(w.w_boundary);
        cell.restore_and_check(w.w_scratch);
        return;
    }
    double lo = 0.0;
    double hi = 1.0;
    if (cell.advance_to_boundary(w.w_boundary, &lo, &hi) != 0) {
        mixture_at(st, lo, g, h);
        cell.save(w.w_boundary);
    } else {
        g = st.fa;
        h = st.ya;
    }
    cell.restore_and_check(w.w_scratch);
}

void EnvPX::pass_changes_in_sub_step(PVTCell& cell, SubStepState& st, double anchor_f, double anchor_y, double g,
                                     double h)
{
    // Every change of phase state between the previous sub-step's point and this one's. On
    // one smooth piece of the curve the kind of saturation does not change: nothing to find.
    Work& w = *work_;
    if (st.on_curve && st.next_on_curve) {
        std::swap(w.point, w.next);
        return;
    }
    st.on_curve = false;
    double p_prev = st.position(anchor_f, anchor_y);
    double p_new = st.position(g, h);
    mass_to_mole_fraction(st.m_b, st.m_a, p_prev);
    mass_to_mole_fraction(st.m_b, st.m_a, p_new);
    w.w_boundary_copy.assign(w.w_boundary);

    double q1 = p_prev;
    double q2 = p_new;
    for (int found = 0; found < kChangeLimit && !w.exhausted(); ++found) {
        ++search_count;
        if (!cell.saturated_composition(w.w_boundary, w.end_b, w.end_a, q1, q2)) break;
        double f1 = 0.0, y1 = 0.0, f2 = 0.0, y2 = 0.0;
        mixture_at(st, q1, f1, y1);
        mixture_at(st, q2, f2, y2);
        const bool changed = cell.phase_change_code(w.w_boundary);
        if (!cell.is_trivial_result() || !changed) {
            record_point(cell, f1, y1, 0.5);
            st.e_mark = cell.is_trivial_result();
            if (!st.e_mark) {
                cell.save(w.w_record_nt);
                st.f_r = f1;
                st.y_r = y1;
            }
            st.v_mark = st.e_mark;
        }
        cell.restore_and_check(w.w_boundary);
        bool skip = false;
        if (!cell.is_trivial_result()) {
            if (st.v_mark && !st.e_mark) {
                refine_near_critical(cell, f2, y2, w.w_record_nt, st.f_r, st.y_r);
                cell.restore_and_check(w.w_boundary);
            }
        } else if (!changed) {
            st.k_mark = st.e_mark;
            st.v_mark = true;
            skip = true;
        }
        if (!skip) {
            record_point(cell, f2, y2, 0.5);
            const bool trivial = cell.is_trivial_result();
            if (!trivial) cell.save(w.w_record_nt);
            st.e_mark = st.k_mark = st.v_mark = trivial;
        }
        w.w_boundary.assign(w.w_boundary_copy);
        q1 = q2;
        q2 = p_new;
    }
}

void EnvPX::record_sub_step(PVTCell& cell, SubStepState& st, bool intermediate, double a, double b, double g, double h)
{
    // The sub-step's boundary point; the last sub-step's is the new point itself.
    Work& w = *work_;
    cell.restore_and_check(w.w_boundary);
    if (intermediate) {
        if (!cell.is_trivial_result()) {
            if (st.v_mark && !st.k_mark) {
                refine_near_critical(cell, g, h, w.w_record_nt, st.f_r, st.y_r);
                cell.restore_and_check(w.w_boundary);
                st.on_curve = false;
            }
            record_point(cell, g, h, 0.5);
            cell.save(w.w_record_nt);
            st.v_mark = st.k_mark = st.e_mark = false;
        } else {
            st.v_mark = true;
            st.on_curve = false;
        }
    } else {
        record_point(cell, a, b, 0.5);
    }
}

bool EnvPX::take_curve_point(PVTCell& cell, SubStepState& st)
{
    // The cell holds the latest recorded state, a saturation point of its mixture when it is
    // two-phase with next to nothing of one phase.
    Work& w = *work_;
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    double s = st.position(st.f_last, st.y_last);
    mass_to_mole_fraction(st.m_b, st.m_a, s);
    if (!(s >= 0.0 && s <= 1.0)) return false;
    // The fraction runs from the end next to the point, where it is held to the last bit.
    st.near_a = s > 0.5;
    curve.set_mixing(st.near_a ? w.end_a : w.end_b, st.near_a ? w.end_b : w.end_a, cell.temperature.value);
    if (!curve.take(cell, w.point)) return false;
    w.point.v[std::size_t(curve.mixing())] = curve_fraction(st, st.f_last, st.y_last);
    return curve.solve(w.point, curve.ln_p(), w.point.v[std::size_t(curve.ln_p())]);
}

double EnvPX::curve_fraction(const SubStepState& st, double f, double y) const
{
    double s = st.position(f, y);
    mass_to_mole_fraction(st.m_b, st.m_a, s);
    return st.near_a ? 1.0 - s : s;
}

bool EnvPX::predict_on_curve(double ln_p)
{
    // The next point at ln P from the tangent at the current one, on the same smooth piece.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int p = curve.ln_p();
    if (!curve.tangent(w.point, p, w.tangent, true)) return false;
    w.next = w.point;
    const double move = ln_p - w.point.v[std::size_t(p)];
    for (std::size_t i = 0; i < w.next.v.size(); ++i) w.next.v[i] += move * w.tangent[i];
    if (!curve.solve(w.next, p, ln_p)) return false;
    return curve.same_piece(w.point, w.next, kApartSpread);
}

bool EnvPX::boundary_on_curve(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h)
{
    // The walk of flashes from B toward A at the sub-step's pressure ends at the last two-phase
    // midpoint of the bisection of the first change it meets. With the boundary's mixture
    // known from the curve, the midpoints are classified by it and only the state at that last
    // midpoint is flashed, from the boundary's K-values. The cell holds B's flash; it is kept
    // when the curve cannot stand in for the walk.
    Work& w = *work_;
    if (cell.phase_count != 2 || !predict_on_curve(ln_p)) return false;
    const SaturationCurve& curve = *w.curve;
    const double t_sat = w.next.v[std::size_t(curve.mixing())];
    if (!(t_sat > 0.0 && t_sat < 1.0)) return false;
    // The bracket as fractions of A (s) and of B (c) along the path, each halved on its own so
    // that a mixture next to either end keeps its smallest amounts.
    const Tank& a_end = w.end_a;
    const Tank& b_end = w.end_b;
    const int n = cell.n;
    const auto distance = [&](double s1, double c1, double s2, double c2) {
        double d = 0.0;
        for (int i = 0; i < n; ++i) {
            const double m1 = std::max(c1 * b_end.moles(i) + s1 * a_end.moles(i), amount_floor);
            const double m2 = std::max(c2 * b_end.moles(i) + s2 * a_end.moles(i), amount_floor);
            d = std::max(d, std::fabs(std::log(m1 / m2)));
        }
        return d;
    };
    const auto two_phase = [&](double s, double c) { return st.near_a ? c > t_sat : s < t_sat; };
    double lo_s = 0.0, lo_c = 1.0, hi_s = 1.0, hi_c = 0.0;
    for (int i = 0; i < kHalvingLimit && distance(lo_s, lo_c, hi_s, hi_c) > rel_eps; ++i) {
        const double mid_s = 0.5 * (lo_s + hi_s);
        const double mid_c = 0.5 * (lo_c + hi_c);
        if (two_phase(mid_s, mid_c)) {
            lo_s = mid_s;
            lo_c = mid_c;
        } else {
            hi_s = mid_s;
            hi_c = mid_c;
        }
    }
    if (lo_s == 0.0) return false;
    // The two-phase state there, split from the boundary's K-values.
    cell.save(w.w_boundary_copy);
    cell.feed->assign_scaled(b_end, lo_c);
    cell.feed->add_scaled(a_end, lo_s);
    if (!w.curve->split_next_to(cell, w.next, kBoundaryAmount)) {
        cell.restore_and_check(w.w_boundary_copy);
        return false;
    }
    mixture_at(st, lo_s, g, h);
    return true;
}

bool EnvPX::reaches_mixture_on_curve(const SubStepState& st, double ln_p, double a, double b)
{
    // The new mixture's saturation point lies on the piece of the curve the sub-steps
    // followed when the continuation to its pressure ends at its mixing fraction.
    Work& w = *work_;
    if (!predict_on_curve(ln_p)) return false;
    const std::size_t m = std::size_t(w.curve->mixing());
    const double t = curve_fraction(st, a, b);
    return std::fabs(w.next.v[m] - t) <= kSameMixture * std::fabs(t - w.point.v[m]);
}

/// The state of the walk over the mixtures: the pure fluids' saturation pressures, the
/// current mixture (f, y) on the grid (r), the start, the second branch's start y_b, the
/// direction and search kind, the marks of the latest states (A: the cell was found
/// single-phase; B: the latest recorded one was) with the latest recorded two-phase mixture,
/// and the turns taken.
struct EnvPX::WalkState {
    explicit WalkState(double upper_bound) : upper(upper_bound) {}
    const double upper;
    double p_feed_low = 0.0, p_feed_dew = 0.0, p_feed_high = 0.0;
    double p_inj_low = 0.0, p_inj_dew = 0.0, p_inj_high = 0.0;
    double f = 1.0;
    double y = 0.0;
    int r = 0;
    double f_s = 1.0, y_s = 0.0;
    UnitValue p_s;
    double y_b = 2.0;
    bool found_prev = false;
    bool toward_injectant = true;
    int k = -1;
    bool a_mark = false, b_mark = false;
    double f_r = 0.0, y_r = 0.0;
    int reversals = 0;
    /// The state in which the walk went on after each reversal: mixture, pressure, direction,
    /// search kind and branch. Going on once more from one of them repeats the walk that
    /// followed it (the searches of a fluid far below its critical temperatures can go round
    /// like that), so the trace stops there rather than spend its remaining reversals.
    struct Turn {
        double f, y, p;
        bool toward_injectant;
        int k, branch;
    };
    std::vector<Turn> turns;
    int turns_seen = 0;
};

void EnvPX::trace_on(PVTCell& cell)
{
    WalkState st(upper_pressure.value);
    end_member(cell, st.upper, st.p_feed_low, st.p_feed_dew, st.p_feed_high);
    cell.feed->assign(*injection_fluid);
    end_member(cell, st.upper, st.p_inj_low, st.p_inj_dew, st.p_inj_high);
    if (!scan_grid(cell, st)) return;
    start_walk(cell, st);
    for (int step = 0;; ++step) {
        if (!walk_may_go_on(cell, st, step)) return;
        const double f_prev = st.f;
        const double y_prev = st.y;
        bool found_new = step_to_next_mixture(cell, st);
        const StepEnd end = pass_changes_in_step(cell, st, f_prev, y_prev, found_new);
        if (end == StepEnd::stop) return;
        if (end == StepEnd::step_over) continue;
        cell.restore_and_check(work_->target_copy);
        st.found_prev = found_new;
        if (st.k < 0 && st.f == 0.0) head_back_from_injectant(cell, st);
        else if (cell.pressure.value < st.upper) record_grid_mixture(cell, st);
        if (!close_branch(cell, st)) return;
    }
}

void EnvPX::end_member(PVTCell& cell, double upper, double& low, double& dew, double& high)
{
    // The pure fluids: the upper saturation point from 0, the dew point, and the upper
    // saturation point from above when a dew point lies above the first.
    set_cell_pressure(cell, 0.0);
    low = search(cell, 1) ? cell.pressure.value : kMissing;
    dew = search(cell, -1) ? cell.pressure.value : kMissing;
    set_cell_pressure(cell, upper);
    if (search(cell, -1) && cell.pressure.value > low && search(cell, 1)) high = cell.pressure.value;
    else high = low;
}

bool EnvPX::scan_grid(PVTCell& cell, WalkState& st)
{
    // The opening scan of the whole grid: the first mixture that splits, the peak of the
    // upper saturation pressures and the start of a second branch.
    Work& w = *work_;
    const double limit = unit_constants().highest_pressure;
    bool any = false;
    double highest = -HUGE_VAL;
    double y_peak = 0.0;
    double y_tie = -1.0;
    bool returning = false;
    bool second = false;
    bool previous_above = false;
    SaturationStart scan_start;
    bool has_start = false;
    for (int pass = 0; pass < kGridLimit; ++pass) {
        if (w.exhausted()) {
            stop_trace(cell, w.exhausted_reason());
            return false;
        }
        mix_into(*cell.feed, st.f, st.y);
        set_cell_pressure(cell, 0.0);
        // Each search starts from the previous mixture's saturation point, and takes the full
        // route from zero pressure only when that start does not settle on a verified point.
        ++search_count;
        const bool found = cell.saturation_pressure(1, has_start ? &scan_start : nullptr);
        has_start = found && cell.saturation_start(scan_start);
        if (!found && !any && !above_range) {
            // A mixture before the first with an upper saturation point that is still
            // two-phase at the upper bound (as water with hydrocarbons, whose liquids stay apart
            // at every pressure): the boundary lies above the range there.
            set_cell_pressure(cell, st.upper);
            cell.flash();
            above_range = cell.phase_count >= 2;
        }
        if (found) {
            const double p = cell.pressure.value;
            if (!any) {
                any = true;
                st.f_s = st.f;
                st.y_s = st.y;
                st.p_s = cell.pressure;
            }
            if (p > highest) {
                highest = p;
                y_peak = st.y;
            } else if (p == highest) {
                y_tie = st.y;
            }
            if (p < limit) {
                if (!second) {
                    set_cell_pressure(cell, st.upper);
                    cell.flash();
                    if (cell.phase_count >= 2) {
                        if (previous_above) {
                            returning = true;
                            st.y_b = st.y;
                        }
                    } else {
                        returning = false;
                        st.y_b = 2.0;
                    }
                }
            } else {
                if (returning) second = true;
                returning = false;
            }
            previous_above = p >= limit;
        }
        if (st.f == 0.0) break;
        next_fraction(st.f, st.y, st.r);
    }
    if (!second) st.y_b = 2.0;
    if (!any) {
        notice = "A phase envelope could not be generated\nbecause no two-phase mixture could be found";
        return false;
    }
    peak_injectant_fraction = (std::max(y_peak, y_tie) + y_peak) / 2.0;
    peak_feed_fraction = 1.0 - peak_injectant_fraction;
    return true;
}

void EnvPX::start_walk(PVTCell& cell, WalkState& st)
{
    // The start: the dew point of the first mixture that splits.
    Work& w = *work_;
    branch_count = 0;
    mix_into(*cell.feed, st.f_s, st.y_s);
    set_cell_pressure(cell, st.p_s.value);
    st.found_prev = search(cell, -1);
    cell.save(w.start);
    cell.save(w.record_nt);
    cell.save(w.target);
    record_point(cell, st.f_s, st.y_s, 0.5);
    if (st.y_s == 0.0) {
        set_cell_pressure(cell, st.p_feed_low);
        search(cell, 1);
        cell.save(w.start);
        cell.restore_and_check(w.target);
    }
    st.f = st.f_s;
    st.y = st.y_s;
    st.toward_injectant = true;
    st.k = -1;
    search_up = !(st.p_inj_dew > 0.0 && cell.pressure.value > st.p_inj_dew);
    next_fraction_pair(st.f, st.y, st.r);
    st.a_mark = cell.is_trivial_result();
    st.b_mark = st.a_mark;
    st.f_r = st.f_s;
    st.y_r = st.y_s;
    st.reversals = 0;
    st.turns.reserve(kReversalLimit + 1);
}

bool EnvPX::turned_here_before(const PVTCell& cell, WalkState& st)
{
    const WalkState::Turn now{st.f, st.y, cell.pressure.value, st.toward_injectant, st.k, branch_count};
    const auto same = [](double a, double b) { return std::fabs(a - b) <= kRelTolerance * std::fabs(b); };
    for (const WalkState::Turn& t : st.turns)
        if (t.toward_injectant == now.toward_injectant && t.k == now.k && t.branch == now.branch &&
            same(now.f, t.f) && same(now.y, t.y) && same(now.p, t.p))
            return true;
    st.turns.push_back(now);
    return false;
}

void EnvPX::reverse(WalkState& st)
{
    st.toward_injectant = !st.toward_injectant;
    if (st.toward_injectant) next_fraction_pair(st.f, st.y, st.r);
    else next_fraction_pair(st.y, st.f, st.r);
    ++st.reversals;
}

bool EnvPX::walk_may_go_on(PVTCell& cell, WalkState& st, int step)
{
    // The walk's bounds, and no second start from a state it went on from after a reversal.
    Work& w = *work_;
    if (step == kStepLimit) {
        stop_trace(cell, "because the walk did not close within " + std::to_string(kStepLimit) + " grid steps");
        return false;
    }
    if (st.reversals > kReversalLimit) {
        stop_trace(cell, "because the walk reversed more than " + std::to_string(kReversalLimit) + " times");
        return false;
    }
    if (w.exhausted()) {
        stop_trace(cell, w.exhausted_reason());
        return false;
    }
    if (st.reversals != st.turns_seen) {
        st.turns_seen = st.reversals;
        if (turned_here_before(cell, st)) {
            stop_trace(cell, "because the walk came back to a state from which it had gone on before");
            return false;
        }
    }
    return true;
}

bool EnvPX::step_to_next_mixture(PVTCell& cell, WalkState& st)
{
    // The saturation point of the next mixture on the grid into the work's target, the cell
    // kept at the previous one.
    Work& w = *work_;
    cell.save(w.previous);
    const bool continued = w.step_start_kind == st.k && w.step_start_pressure == cell.pressure.value;
    if (st.toward_injectant) next_fraction(st.f, st.y, st.r);
    else next_fraction(st.y, st.f, st.r);
    mix_into(*cell.feed, st.f, st.y);
    // The search goes on from the previous grid mixture's saturation point; the pressure steps
    // toward two phases and the full search from there follow only when that start does not
    // settle on a verified point.
    bool found_new = false;
    if (continued) {
        cell.save(w.attempt);
        w.step_start.start_only = true;
        ++search_count;
        found_new = cell.saturation_pressure(st.k, &w.step_start);
        if (!found_new) cell.restore(w.attempt);
    }
    if (!found_new) found_new = saturation_by_pressure_steps(cell, st.k);
    w.step_start_kind = found_new && cell.saturation_start(w.step_start) ? st.k : 0;
    w.step_start_pressure = cell.pressure.value;
    cell.save(w.target);
    cell.restore_and_check(w.previous);
    return found_new;
}

EnvPX::StepEnd EnvPX::pass_changes_in_step(PVTCell& cell, WalkState& st, double f_prev, double y_prev,
                                            bool& found_new)
{
    // Every change of phase state between the previous and the new mixture.
    Work& w = *work_;
    double m_prev = molecular_weight(*cell.feed);
    const double m_new = molecular_weight(w.target.feed);
    w.target_copy.assign(w.target);
    double origin_f = f_prev;
    double origin_y = y_prev;
    // Whether both grid mixtures have a saturation point (the searches of the bisection below
    // move the marks with its bracket).
    const bool both_found = st.found_prev && found_new;
    ArcEnd arc = ArcEnd::none;
    bool retried = false;
    // The boundary from the previous mixture may come back to it at another saturation point
    // after the walk's first turn, or before it where the new mixture does not split and the
    // injection fluid has no vapour pressure (above its critical temperature the boundary
    // turns at a nose next to it); below that temperature it goes on to the pure injectant.
    const bool may_fold = st.reversals > 0 || (!found_new && st.p_inj_low == kMissing);
    for (int change = 0; change < kChangeLimit && !w.exhausted(); ++change) {
        double lo = 0.0;
        double hi = 1.0;
        ++search_count;
        if (!cell.refine_boundary(w.target, st.found_prev, found_new, kMissing, st.k, &lo, &hi)) break;
        mole_to_mass_fraction(m_prev, m_new, lo);
        mole_to_mass_fraction(m_prev, m_new, hi);
        const double z_f = origin_f + hi * (st.f - origin_f);
        const double z_y = origin_y + hi * (st.y - origin_y);
        const bool close = std::fabs(std::log(w.target.pressure.value / cell.pressure.value)) <= 0.01 && found_new;
        const bool changed = cell.phase_change_code(w.target);
        const bool critical = close && !changed && EnvPT::through_critical_point(cell, w.target);
        if (change == 0 && !close && found_new && st.found_prev && !retried && !cell.is_trivial_result() &&
            !trivial_state(w.target) && (cell.vapor.amount - 0.5) * (w.target.vapor.amount - 0.5) < 0.0 &&
            new_mixture_from_near_side(cell, st.f, st.y, st.k)) {
            // The new mixture's search found the other kind of saturation point far away (on
            // another piece of an S-shaped boundary): its point of the previous one's kind,
            // close by, is where the boundary goes on.
            retried = true;
            --change;  // the changes toward the point found are sought afresh
            continue;
        }
        if (critical) {
            // The critical point takes the place of the two saturation points that bracket
            // it; the walk goes on from the far side, which is not recorded.
            double f_c = 0.0, y_c = 0.0;
            critical_point_between(cell, w.target, origin_f + lo * (st.f - origin_f),
                                   origin_y + lo * (st.y - origin_y), z_f, z_y, f_c, y_c);
            trace_at_fraction(cell, f_c, y_c);
            // As after a single-phase record: the next saturation point is no reason to
            // bisect back toward it.
            st.a_mark = st.b_mark = true;
        } else if (!close && change == 0 && st.found_prev && (both_found || st.reversals > 0 || !found_new) &&
                   (arc = follow_arc(cell, f_prev, y_prev, st.f, st.y, both_found, may_fold, st.k)) != ArcEnd::none &&
                   (arc != ArcEnd::ended || st.reversals > 0)) {
            if (arc == ArcEnd::ended && !both_found) {
                // After a turn, the boundary from the previous point ends before the new
                // mixture, which has no saturation point (at a critical point): the walk
                // turns there, searching from the previous point, not from the bisection's
                // near side (which may lie on another piece of the boundary).
                cell.restore_and_check(w.previous);
                if (!turn_at_critical_point(cell, st, f_prev, y_prev, f_prev, y_prev))
                    turn_at_jump(cell, st, f_prev, y_prev);
                return StepEnd::step_over;
            }
            if (arc == ArcEnd::reached) found_new = true;
            if (arc != ArcEnd::folded) {
                // The boundary folds between the two mixtures and joins their saturation
                // points: the new one's is recorded after the points of the fold. After a
                // turn, a jump where the boundary from the previous point ends on the way
                // (at a critical point it could not pass, or where the feed changes its root)
                // is passed as the walk passes any grid step: turning there would send it
                // back to the branch it came from.
                w.target.assign(w.target_copy);
                cell.restore_and_check(w.previous);
                return StepEnd::go_on;
            }
            turn_on_fold(cell, st, f_prev, y_prev);
            return StepEnd::step_over;
        } else if (!cell.is_trivial_result() || !close || changed) {
            const double lo_f = origin_f + lo * (st.f - origin_f);
            const double lo_y = origin_y + lo * (st.y - origin_y);
            if (lo > 0.0) record_near_side(cell, st, lo_f, lo_y);
            if (!close) {
                if (w.target.pressure.value >= st.upper && st.upper > st.p_inj_high && branch_count == 0)
                    return leave_through_top(cell, st, z_f);
                if (cell.pressure.value < st.upper) {
                    if (!found_new && lo > 0.0 && !retried && new_mixture_from_near_side(cell, st.f, st.y, st.k)) {
                        // The new mixture's saturation point, searched from the near side: the
                        // changes on the rest of the way are those between the two.
                        retried = true;
                        found_new = true;
                        m_prev = molecular_weight(*cell.feed);
                        st.found_prev = true;
                        origin_f = lo_f;
                        origin_y = lo_y;
                        continue;
                    }
                    if (!found_new && turn_at_critical_point(cell, st, lo_f, lo_y, f_prev, y_prev))
                        return StepEnd::step_over;
                    turn_at_jump(cell, st, lo_f, lo_y);
                    return StepEnd::step_over;
                }
            }
        }
        cell.restore_and_check(w.target);
        if (!critical) record_change(cell, st, z_f, z_y, close, changed);
        w.target.assign(w.target_copy);
        m_prev = molecular_weight(*cell.feed);
        st.found_prev = found_new;
        origin_f = z_f;
        origin_y = z_y;
    }
    return StepEnd::go_on;
}

void EnvPX::record_near_side(PVTCell& cell, WalkState& st, double lo_f, double lo_y)
{
    Work& w = *work_;
    trace_at_fraction(cell, lo_f, lo_y);
    if (!cell.is_trivial_result()) {
        cell.save(w.record_nt);
        st.f_r = lo_f;
        st.y_r = lo_y;
        st.a_mark = st.b_mark = false;
    } else {
        st.a_mark = st.b_mark = true;
    }
}

void EnvPX::record_change(PVTCell& cell, WalkState& st, double z_f, double z_y, bool close, bool changed)
{
    // The far side of a change; a single-phase state no different from the near side is only
    // marked.
    Work& w = *work_;
    if (cell.is_trivial_result() && close && !changed) {
        last_feed_fraction = z_f;
        last_injectant_fraction = z_y;
        st.a_mark = true;
    } else {
        if (!cell.is_trivial_result() && st.a_mark && !st.b_mark) {
            bisect_fraction(cell, z_f, z_y, w.record_nt, st.f_r, st.y_r);
            cell.restore_and_check(w.target);
        }
        trace_at_fraction(cell, z_f, z_y);
        st.b_mark = cell.is_trivial_result();
        if (!st.b_mark) cell.save(w.record_nt);
        st.a_mark = st.b_mark;
    }
}

EnvPX::StepEnd EnvPX::leave_through_top(PVTCell& cell, WalkState& st, double z_f)
{
    // The boundary leaves through the upper pressure bound: close the envelope there and go
    // on from where it comes back.
    Work& w = *work_;
    const double upper = st.upper;
    cell.restore_and_check(w.target);
    set_cell_pressure(cell, upper);
    cell.flash();
    double s = 0.0;
    approach_boundary(cell, *injection_fluid, &s, nullptr);
    st.f = (1.0 - s) * z_f;
    st.y = 1.0 - st.f;
    trace_at_fraction(cell, st.f, st.y);
    if (st.p_feed_high >= upper) {
        if (st.y_s == 0.0 && w.start.pressure.value >= upper) {
            if (st.y_b > 1.0) return StepEnd::stop;
            return StepEnd::go_on;
        }
        cell.feed->assign(*feed_fluid);
        cell.flash();
        st.f = 1.0;
        st.y = 0.0;
        record_point(cell, 1.0, 0.0, 0.5);
        search(cell, -1);
        record_point(cell, 1.0, 0.0, 0.5);
        st.toward_injectant = true;
        st.r = 0;
        st.k = -1;
    } else {
        approach_boundary(cell, *feed_fluid, &s, nullptr);
        st.y *= 1.0 - s;
        st.f = 1.0 - st.y;
        record_point(cell, st.f, st.y, 0.5);
        set_cell_pressure(cell, 0.9 * upper);
        cell.flash();
        if (cell.phase_count >= 2) {
            st.toward_injectant = false;
            next_fraction_pair(st.y, st.f, st.r);
            st.k = 1;
        } else {
            st.toward_injectant = true;
            next_fraction_pair(st.f, st.y, st.r);
            st.k = -1;
        }
        cell.restore_and_check(*last_state);
    }
    search_up = false;
    ++st.reversals;
    return StepEnd::step_over;
}

EnvPX::ArcEnd EnvPX::follow_arc(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                bool may_fold, int reach_kind)
{
    // The boundary of the mixtures on the line through both grid mixtures, followed from the
    // previous one's saturation point toward the new one: by pressure where the mixture moves
    // slowly with it, by the mixture where the pressure does (through a fold, over a pressure
    // maximum) and, next to a critical point, by the ln K that changes fastest, through it.
    // The line may run past either mixture, never past the pure fluids.
    Work& w = *work_;
    // The cell and the bisection's far side are as the bisection left them when the boundary
    // does not lead anywhere.
    cell.save(w.before_arc);
    const ArcEnd end = arc_from_previous(cell, f0, y0, f1, y1, found_new, may_fold, reach_kind);
    if (end == ArcEnd::none || end == ArcEnd::ended) cell.restore_and_check(w.before_arc);
    return end;
}

EnvPX::ArcEnd EnvPX::arc_from_previous(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                       bool may_fold, int reach_kind)
{
    Work& w = *work_;
    cell.restore_and_check(w.previous);
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    mix_into(w.end_a, f0, y0);
    mix_into(w.end_b, f1, y1);
    curve.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    if (!curve.take(cell, w.point)) return ArcEnd::none;
    w.point.v[mi] = 0.0;
    const double ln_p0 = w.point.v[pi];
    if (!(lower_pressure.value > 0.0) || !curve.solve(w.point, p, ln_p0)) return ArcEnd::none;
    w.before = w.point;
    // The injectant's mole fraction along the line (the streams hold one mole each).
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y0;
    double ym1 = y1;
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    mass_to_mole_fraction(m_feed, m_inj, ym1);
    const auto on_line = [&](double t) {
        const double ym = ym0 + t * (ym1 - ym0);
        return ym >= 0.0 && ym <= 1.0;
    };
    // Only within the pressures an envelope holds (far below the critical temperatures the
    // saturation pressures lie far below them, where nothing is recorded).
    const double ln_lowest = std::log(lower_pressure.value);
    const double ln_highest = std::log(upper_pressure.value);
    const auto in_range = [&](double ln_p) { return ln_p >= ln_lowest && ln_p <= ln_highest; };
    const double ln_p1 = found_new ? std::log(w.target_copy.pressure.value) : 0.0;
    if (!in_range(ln_p0) || (found_new && !in_range(ln_p1))) return ArcEnd::none;
    w.arc_count = 0;
    // The direction of travel in (t / kArcMixingStep, ln P / kArcPressureStep); it starts
    // toward the new mixture.
    if (!curve.tangent(w.point, p, w.tangent, true)) return ArcEnd::none;
    double dir_t = w.tangent[mi] >= 0.0 ? 1.0 : -1.0;
    double dir_p = w.tangent[mi] >= 0.0 ? 1.0 : -1.0;
    if (w.tangent[mi] == 0.0) return ArcEnd::none;
    double scale = 1.0;
    // How far the arc got from the previous mixture: a crossing of its line counts once it
    // left it.
    double t_far = 0.0;
    for (int i = 0; i < kArcSteps; ++i) {
        // Held: the variable that moves most against its largest step (ln P, the mixture or,
        // next to a critical point, the largest ln K), moved along the direction of travel.
        if (!curve.tangent(w.point, p, w.tangent, true)) return ArcEnd::none;
        const std::size_t lead = std::size_t(std::max_element(w.point.v.begin(), w.point.v.begin() + m,
                                                              [](double x, double y) {
                                                                  return std::fabs(x) < std::fabs(y);
                                                              }) -
                                             w.point.v.begin());
        const std::size_t fastest = std::size_t(std::max_element(w.tangent.begin(), w.tangent.begin() + m,
                                                                 [](double x, double y) {
                                                                     return std::fabs(x) < std::fabs(y);
                                                                 }) -
                                                w.tangent.begin());
        const double by_p = 1.0 / kArcPressureStep;
        const double by_t = std::fabs(w.tangent[mi]) / kArcMixingStep;
        const double by_k = std::fabs(w.tangent[fastest]) / kArcLnKStep;
        int held = p;
        double largest = kArcPressureStep;
        if (by_t > by_p && by_t >= by_k) {
            held = m;
            largest = kArcMixingStep;
        } else if (by_k > by_p && by_k > by_t) {
            held = int(fastest);
            largest = kArcLnKStep;
        }
        if (held != p && !curve.tangent(w.point, held, w.tangent, true)) return ArcEnd::none;
        // Along the latest step (each variable against its largest step), or at first toward
        // the new mixture.
        double along = 0.0;
        for (std::size_t j = 0; j < w.tangent.size(); ++j) {
            const double unit = j == mi ? kArcMixingStep : j == pi ? kArcPressureStep : kArcLnKStep;
            along += w.tangent[j] * (w.point.v[j] - w.before.v[j]) / (unit * unit);
        }
        if (along == 0.0) along = dir_t * w.tangent[mi] / kArcMixingStep + dir_p * w.tangent[pi] / kArcPressureStep;
        const double move = (along >= 0.0 ? 1.0 : -1.0) * largest * scale;
        w.next = w.point;
        for (std::size_t j = 0; j < w.next.v.size(); ++j) w.next.v[j] += move * w.tangent[j];
        const double value = w.point.v[std::size_t(held)] + move;
        bool solved = curve.solve(w.next, held, value) && on_line(w.next.v[mi]) && in_range(w.next.v[pi]);
        if (solved && !continues_piece(curve, w.point, w.next)) {
            // Past a critical point the largest ln K changes sign: the point there is solved
            // and the arc goes on beyond it with the other incipient phase.
            solved = w.next.v[lead] * w.point.v[lead] < 0.0 && cross_critical_point(cell, ym0, ym1, lead);
        }
        if (!solved) {
            scale *= 0.5;
            // Stalled after some way: the piece ends here (at a critical point it could not
            // pass, or where the feed changes its root).
            if (scale < kArcSmallestStep) {
                if (w.arc_count == 0) return ArcEnd::none;
                return past_stall(cell, f0, y0, f1, y1, found_new, may_fold, dir_t > 0.0, ym0, ym1);
            }
            continue;
        }
        const double t_a = w.point.v[mi];
        const double t_b = w.next.v[mi];
        dir_t = t_b - t_a >= 0.0 ? 1.0 : -1.0;
        dir_p = w.next.v[pi] - w.point.v[pi] >= 0.0 ? 1.0 : -1.0;
        // Crossing the line of either grid mixture: the point there, solved at its mixture.
        const auto crossing = [&](double t_line, SaturationCurve::Point& at) {
            at = w.point;
            const double s = (t_line - t_a) / (t_b - t_a);
            for (std::size_t j = 0; j < at.v.size(); ++j) at.v[j] += s * (w.next.v[j] - w.point.v[j]);
            return curve.solve(at, m, t_line);
        };
        if ((t_a - 1.0) * (t_b - 1.0) <= 0.0 && t_a != 1.0) {
            if (found_new) {
                if (!crossing(1.0, w.crossing)) return ArcEnd::none;
                if (std::fabs(w.crossing.v[pi] - ln_p1) <= kArcSamePressure) {
                    record_arc(cell, ym0, ym1);
                    return ArcEnd::joined;
                }
            }
            // The new mixture's own search found nothing (its two-phase range may be narrower
            // than the pressure steps toward it, as next to a near-critical injectant) or
            // another saturation point of its kind, on another piece of the boundary, while
            // this one crosses its line: its saturation point there, searched from the curve's.
            if (reach_kind != 0 && (found_new || crossing(1.0, w.crossing)) && w.crossing.kind == reach_kind &&
                reach_new_mixture(cell, f1, y1)) {
                record_arc(cell, ym0, ym1);
                return ArcEnd::reached;
            }
            if (found_new) return ArcEnd::none;
        }
        // Back past the previous mixture without a turn to take there: nothing joins them,
        // unless the boundary turns once more within a part of the grid step (an S-shaped
        // boundary, whose pieces the grid mixtures lie on either side of).
        if (!may_fold && t_b < -kArcBehind && t_far > kArcLeft) return ArcEnd::none;
        if (may_fold && t_a * t_b <= 0.0 && t_far > kArcLeft) {
            if (!crossing(0.0, w.crossing)) return ArcEnd::none;
            if (std::fabs(w.crossing.v[pi] - ln_p0) <= kArcSamePressure) return ArcEnd::none;
            // The previous mixture's saturation point on this piece, searched from the curve's.
            if (!search_from_curve(cell, w.crossing, w.step_start, f0, y0, w.crossing.kind)) {
                cell.restore_and_check(w.previous);
                return ArcEnd::none;
            }
            cell.save(w.attempt);
            record_arc(cell, ym0, ym1);
            cell.restore_and_check(w.attempt);
            return ArcEnd::folded;
        }
        t_far = std::max(t_far, std::fabs(t_b));
        w.before = w.point;
        std::swap(w.point, w.next);
        if (!w.keep_arc_point(w.point, false)) return ArcEnd::none;
        scale = std::min(1.0, 2.0 * scale);
    }
    return ArcEnd::none;
}

EnvPX::ArcEnd EnvPX::past_stall(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                bool may_fold, bool toward_new, double ym0, double ym1)
{
    // The arc stalled at w.point. Next to a critical point the curve's Newton steps stop
    // settling before the largest ln K reaches 0, so the arc cannot pass it; the boundary
    // beyond it comes back as the other kind of saturation point to the grid mixture ahead:
    // the new one's saturation point, or another one of the previous mixture. Between the
    // latest point and that one the upper saturation points change kind at the critical
    // point, which a bisection by saturation searches brackets and the criticality
    // conditions solve. The arc's points, that critical point and the point ahead are
    // recorded then; the arc ends as before otherwise.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const SaturationCurve::Point& q = w.point;
    double largest = 0.0;
    for (std::size_t j = 0; j < mi; ++j) largest = std::max(largest, std::fabs(q.v[j]));
    if (largest > kArcNearCritical || (toward_new ? !found_new : !may_fold)) return ArcEnd::ended;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double y_e = ym0 + q.v[mi] * (ym1 - ym0);
    mole_to_mass_fraction(m_feed, m_inj, y_e);
    const double f_e = 1.0 - y_e;
    const double p_e = std::exp(q.v[pi]);
    // The saturation point ahead, of the other kind.
    const double f_a = toward_new ? f1 : f0;
    const double y_a = toward_new ? y1 : y0;
    if (toward_new) {
        w.far_end.assign(w.target_copy);
    } else {
        mix_into(*cell.feed, f0, y0);
        set_cell_pressure(cell, p_e);
        if (!search(cell, 1)) return ArcEnd::ended;
        cell.save(w.far_end);
    }
    if (trivial_state(w.far_end) || w.far_end.phase_count != 2 ||
        (w.far_end.vapor.amount < w.far_end.liquid.amount) == q.incipient_vapour)
        return ArcEnd::ended;
    // The bracket from the latest point's mixture, at its saturation point searched from the
    // curve's.
    if (!search_from_curve(cell, q, w.stall_start, f_e, y_e, 1)) return ArcEnd::ended;
    const double m_near = molecular_weight(*cell.feed);
    const double m_far = molecular_weight(w.far_end.feed);
    w.far_side.assign(w.far_end);
    bool found_near = true;
    bool found_far = true;
    double lo = 0.0;
    double hi = 1.0;
    ++search_count;
    if (!cell.refine_boundary(w.far_side, found_near, found_far, kMissing, 1, &lo, &hi) || !found_near || !found_far)
        return ArcEnd::ended;
    // So close to the critical point the searches on either side may both find the feed
    // itself; the criticality conditions, solved from the bracket, tell it then.
    if (std::fabs(std::log(w.far_side.pressure.value / cell.pressure.value)) > 0.01 ||
        cell.phase_change_code(w.far_side))
        return ArcEnd::ended;
    const bool bracketed = EnvPT::through_critical_point(cell, w.far_side);
    mole_to_mass_fraction(m_near, m_far, lo);
    mole_to_mass_fraction(m_near, m_far, hi);
    double f_c = 0.0;
    double y_c = 0.0;
    const double f_lo = f_e + lo * (f_a - f_e);
    const double y_lo = y_e + lo * (y_a - y_e);
    const double f_hi = f_e + hi * (f_a - f_e);
    const double y_hi = y_e + hi * (y_a - y_e);
    cell.save(w.attempt);
    bool solved = critical_point_between(cell, w.far_side, f_lo, y_lo, f_hi, y_hi, f_c, y_c);
    if (!solved) {
        cell.restore_and_check(w.attempt);
        solved = critical_point_between(cell, w.far_side, f_lo, y_lo, f_hi, y_hi, f_c, y_c, kCollapseWidening);
    }
    if (!(bracketed || solved)) return ArcEnd::ended;
    if (!cell.is_trivial_result() || (y_c - y_e) * (y_a - y_c) < 0.0) return ArcEnd::ended;
    cell.save(w.far_side);
    // The approach to the stall halves its steps many times: of its points only those a
    // part of a largest step apart are kept.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.arc_count; ++i) {
        const SaturationCurve::Point& a = w.arc[i];
        if (kept > 0) {
            const SaturationCurve::Point& b = w.arc[kept - 1];
            double apart = std::max(std::fabs(a.v[mi] - b.v[mi]) / kArcMixingStep,
                                    std::fabs(a.v[pi] - b.v[pi]) / kArcPressureStep);
            for (std::size_t j = 0; j < mi; ++j) apart = std::max(apart, std::fabs(a.v[j] - b.v[j]) / kArcLnKStep);
            if (apart < kArcApproach) continue;
        }
        if (kept != i) {
            std::swap(w.arc[kept], w.arc[i]);
            w.arc_critical[kept] = w.arc_critical[i];
        }
        ++kept;
    }
    w.arc_count = kept;
    record_arc(cell, ym0, ym1);
    cell.restore_and_check(w.far_side);
    record_point(cell, f_c, y_c, 0.5);
    if (toward_new) return ArcEnd::joined;
    cell.restore_and_check(w.far_end);
    return ArcEnd::folded;
}

bool EnvPX::search_from_curve(PVTCell& cell, const SaturationCurve::Point& at, SaturationStart& start, double f,
                              double y, int kind)
{
    SaturationCurve& curve = *work_->curve;
    curve.start_of(at, start);
    start.start_only = true;
    mix_into(*cell.feed, f, y);
    set_cell_pressure(cell, start.pressure);
    ++search_count;
    return cell.saturation_pressure(kind, &start) && !cell.is_trivial_result() &&
           std::fabs(std::log(cell.pressure.value) - at.v[std::size_t(curve.ln_p())]) <= kArcSamePressure;
}

bool EnvPX::reach_new_mixture(PVTCell& cell, double f1, double y1)
{
    // The new mixture's saturation point where the followed boundary crosses its line (the
    // work's crossing point), searched from the curve's, into the work's copy of the target
    // and the next step's search start; the cell is left as it was when the search does not
    // settle there.
    Work& w = *work_;
    const SaturationCurve::Point& at = w.crossing;
    cell.save(w.attempt);
    if (!search_from_curve(cell, at, w.stall_start, f1, y1, at.kind)) {
        cell.restore_and_check(w.attempt);
        return false;
    }
    cell.save(w.target_copy);
    w.step_start_kind = cell.saturation_start(w.step_start) ? at.kind : 0;
    w.step_start_pressure = cell.pressure.value;
    return true;
}

void EnvPX::record_arc(PVTCell& cell, double ym0, double ym1)
{
    // The points of the arc, each a two-phase state next to it split from its K-values; a
    // critical point as the single phase the flash finds there.
    Work& w = *work_;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    for (std::size_t i = 0; i < w.arc_count; ++i) {
        const SaturationCurve::Point& q = w.arc[i];
        double y = ym0 + q.v[mi] * (ym1 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        const double f = 1.0 - y;
        mix_into(*cell.feed, f, y);
        set_cell_pressure(cell, std::exp(q.v[pi]));
        if (w.arc_critical[i] != 0) {
            cell.flash();
            record_point(cell, f, y, 0.5);
        } else if (w.curve->split_next_to(cell, q, kBoundaryAmount)) {
            record_point(cell, f, y, 0.5);
        }
    }
}

bool EnvPX::cross_critical_point(PVTCell& cell, double ym0, double ym1, std::size_t lead)
{
    // Between the arc's latest point and the next one, solved past the critical point where
    // the largest ln K changes sign: the critical point solved from where that ln K passes 0,
    // recorded between them; the next point's incipient phase is the other one.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int m = curve.mixing();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(curve.ln_p());
    const SaturationCurve::Point& q = w.point;
    SaturationCurve::Point& beyond = w.next;
    const double s = q.v[lead] / (q.v[lead] - beyond.v[lead]);
    const double t_est = q.v[mi] + s * (beyond.v[mi] - q.v[mi]);
    const double ym_est = ym0 + t_est * (ym1 - ym0);
    if (!(ym_est > 0.0 && ym_est < 1.0)) return false;
    const bool by_feed = ym_est > 0.5;
    double minor = by_feed ? 1.0 - ym_est : ym_est;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    auto mix = [&](double x) {
        double y = by_feed ? 1.0 - x : x;
        mole_to_mass_fraction(m_feed, m_inj, y);
        mix_into(*cell.feed, 1.0 - y, y);
    };
    set_cell_pressure(cell, std::exp(q.v[pi] + s * (beyond.v[pi] - q.v[pi])));
    mix(minor);
    if (!cell.solve_critical_mixture(minor, mix)) return false;
    const double ym_c = by_feed ? 1.0 - minor : minor;
    const double t_c = (ym_c - ym0) / (ym1 - ym0);
    // The critical point lies between the two.
    if ((t_c - q.v[mi]) * (beyond.v[mi] - t_c) < 0.0) return false;
    beyond.kind = -q.kind;
    beyond.incipient_vapour = !q.incipient_vapour;
    beyond.feed_root = q.incipient_root;
    beyond.incipient_root = q.feed_root;
    if (!curve.solve(beyond, int(lead), beyond.v[lead])) return false;
    if (!w.keep_arc_point(q, true)) return false;
    w.arc[w.arc_count - 1].v[mi] = t_c;
    w.arc[w.arc_count - 1].v[pi] = std::log(cell.pressure.value);
    return true;
}

void EnvPX::turn_on_fold(PVTCell& cell, WalkState& st, double f, double y)
{
    // The boundary followed from the previous mixture came back to it at the saturation point
    // the cell holds: the walk turns there and goes on along that piece, each next search
    // started from the point before.
    Work& w = *work_;
    record_point(cell, f, y, 0.5);
    st.f = f;
    st.y = y;
    st.k = -st.k;
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
    st.found_prev = true;
    cell.save(w.record_nt);
    st.f_r = f;
    st.y_r = y;
    st.a_mark = st.b_mark = false;
    w.step_start_kind = cell.saturation_start(w.step_start) ? st.k : 0;
    w.step_start_pressure = cell.pressure.value;
}

bool EnvPX::turn_at_critical_point(PVTCell& cell, WalkState& st, double f, double y, double f_prev, double y_prev)
{
    // The new mixture does not split, and the boundary from the saturation point the cell
    // holds (the near side of the change, the mixture (f, y)) cannot be followed to it: next
    // to a critical point (its K-values close together), the walk turns at it when it lies
    // close by in pressure, and goes on from the other kind of saturation point of the
    // previous grid mixture (f_prev, y_prev).
    Work& w = *work_;
    if (cell.is_trivial_result() || phase_codes.empty() || phase_codes.back() < 2 ||
        !(key_spread(cell) <= kNearCriticalSpread))
        return false;
    const double p = cell.pressure.value;
    const bool by_feed = f < y;
    cell.save(w.pass);
    const double x = by_feed ? f : y;
    const double starts[3][2] = {{x, p}, {1.1 * x, p}, {0.75 * x, p}};
    double f_c = 0.0, y_c = 0.0;
    if (!solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c) ||
        std::fabs(std::log(cell.pressure.value / p)) > kCriticalPassBracket ||
        recorded_critical_point(y_c, cell.pressure.value)) {
        cell.restore_and_check(w.pass);
        return false;
    }
    cell.flash();
    if (!cell.is_trivial_result() || !record_point(cell, f_c, y_c, 0.5)) {
        cell.restore_and_check(w.pass);
        return false;
    }
    // The other kind of saturation point of the previous grid mixture, or (when that mixture
    // lies on the nose beyond the critical one, with no such point) of the next grid mixture
    // in the new direction.
    cell.save(w.pass);
    double f_n = f_prev, y_n = y_prev;
    for (int candidate = 0; candidate < 2; ++candidate) {
        if (candidate == 1) {
            int r = 0;
            if (st.toward_injectant) {
                next_fraction_pair(y_n, f_n, r);
                next_fraction(y_n, f_n, r);
            } else {
                next_fraction_pair(f_n, y_n, r);
                next_fraction(f_n, y_n, r);
            }
            cell.restore(w.pass);
        }
        mix_into(*cell.feed, f_n, y_n);
        if (search(cell, -st.k) && !cell.is_trivial_result()) {
            turn_on_fold(cell, st, f_n, y_n);
            return true;
        }
    }
    cell.restore_and_check(w.pass);
    st.f = f_prev;
    st.y = y_prev;
    st.k = -st.k;
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
    st.found_prev = true;
    st.a_mark = st.b_mark = true;
    w.step_start_kind = 0;
    return true;
}

bool EnvPX::new_mixture_from_near_side(PVTCell& cell, double f, double y, int kind)
{
    // The search of the new mixture went on from the previous grid mixture's saturation point,
    // which may lie far below the boundary's piece next to it (where a fold of the dew points
    // next to a near-critical injectant rises steeply): from the near side of the change found
    // on the way, when that lies next to a critical point, a saturation point of the same kind
    // close by in pressure becomes the new mixture's, in the work's target. The cell stays at
    // the near side.
    Work& w = *work_;
    if (cell.is_trivial_result() || !(key_spread(cell) <= kNearCriticalSpread)) return false;
    const double p = cell.pressure.value;
    cell.save(w.pass);
    SaturationStart& start = w.stall_start;
    const bool from_here = cell.saturation_start(start);
    mix_into(*cell.feed, f, y);
    start.start_only = true;
    ++search_count;
    bool found = from_here && cell.saturation_pressure(kind, &start) && !cell.is_trivial_result();
    if (!found) {
        set_cell_pressure(cell, p);
        found = search(cell, kind) && !cell.is_trivial_result();
    }
    found = found && std::fabs(std::log(cell.pressure.value / p)) <= kCriticalPassBracket;
    if (found) {
        cell.save(w.target);
        w.target_copy.assign(w.target);
        w.step_start_kind = cell.saturation_start(w.step_start) ? kind : 0;
        w.step_start_pressure = cell.pressure.value;
    }
    cell.restore_and_check(w.pass);
    return found;
}

void EnvPX::turn_at_jump(PVTCell& cell, WalkState& st, double lo_f, double lo_y)
{
    // The pressure jumps between neighbours: the boundary turns here.
    st.f = lo_f;
    st.y = lo_y;
    st.k = -st.k;
    const double dir = search_up ? 1.0 : -1.0;
    const double p_start = cell.pressure.value;
    for (int n = 1; n <= 20; ++n) {
        set_cell_pressure(cell, p_start * std::pow(1.0 + 0.005 * dir, n));
        if (search(cell, st.k) && dir * cell.pressure.value >= dir * p_start) {
            trace_at_fraction(cell, st.f, st.y);
            break;
        }
    }
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
}

void EnvPX::head_back_from_injectant(PVTCell& cell, WalkState& st)
{
    // The pure injection fluid: record its end and head back toward the feed.
    record_point(cell, 0.0, 1.0, 0.5);
    search(cell, 1);
    const bool below = cell.pressure.value < st.upper;
    if (below) {
        record_point(cell, st.f, st.y, 0.5);
        st.a_mark = st.b_mark = cell.is_trivial_result();
    } else {
        set_cell_pressure(cell, st.upper);
        cell.flash();
        record_point(cell, st.f, st.y, 0.5);
        double s = 0.0;
        approach_boundary(cell, *feed_fluid, &s, nullptr);
        st.f = s;
        st.y = 1.0 - st.f;
        record_point(cell, st.f, st.y, 0.5);
        next_fraction_pair(st.y, st.f, st.r);
    }
    search_up = below;
    st.toward_injectant = false;
    st.k = 1;
    ++st.reversals;
}

void EnvPX::record_grid_mixture(PVTCell& cell, WalkState& st)
{
    // The new mixture's saturation point below the upper bound; a single-phase one is only
    // marked.
    Work& w = *work_;
    if (!cell.is_trivial_result()) {
        if (st.a_mark && !st.b_mark) {
            bisect_fraction(cell, st.f, st.y, w.record_nt, st.f_r, st.y_r);
            cell.restore_and_check(w.target_copy);
        }
        trace_at_fraction(cell, st.f, st.y);
        cell.save(w.record_nt);
        st.f_r = st.f;
        st.y_r = st.y;
        st.a_mark = st.b_mark = false;
    } else {
        st.a_mark = true;
        last_feed_fraction = st.f;
        last_injectant_fraction = st.y;
    }
}

bool EnvPX::close_branch(PVTCell& cell, WalkState& st)
{
    // The end: back at the start mixture, or past the second branch's start again; false
    // when the trace is done.
    Work& w = *work_;
    if (branch_count == 0 && !st.toward_injectant && st.y <= st.y_s * 1.0000000000000222) {
        if (std::fabs(st.y_s - last_injectant_fraction) > 2.220446049250313e-14 ||
            std::fabs(std::log(w.start.pressure.value / last_pressure.value)) > kRelTolerance) {
            cell.restore_and_check(w.start);
            trace_at_fraction(cell, st.f_s, st.y_s);
        }
        if (st.y_b > 1.0) return false;
        branch_count = 1;
        st.y = st.y_b;
        st.f = 1.0 - st.y_b;
        st.toward_injectant = true;
        st.k = 1;
        mix_into(*cell.feed, st.f, st.y);
        set_cell_pressure(cell, 0.0);
        search(cell, 1);
        record_point(cell, st.f, st.y, 0.5);
        next_fraction_pair(st.f, st.y, st.r);
        search_up = true;
    } else if (branch_count != 0 && std::fabs(st.y - st.y_b) <= kRelTolerance) {
        if (branch_count > 2) return false;
        ++branch_count;
    }
    return true;
}

}  // namespace torquinal
