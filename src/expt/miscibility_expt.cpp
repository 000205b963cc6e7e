/*
 * Supplies the shared groundwork of the miscibility calculations: it picks the components that
 * take part, loads mixtures into the cell's feed, measures how far apart two phases are, and
 * refines a scan's last bracket to the point where that measure reaches zero. Preparation runs in
 * order: the cell, then the injection stream, then the component set, which set_mixture uses
 * afterwards to zero outsiders. The calculations work directly on the laboratory's one cell, so
 * small guard objects save parts of its state, or of the message list, and restore them when their
 * scope ends.
 */
#include "expt/miscibility_expt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "equil/eos_solver.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"

namespace torquinal {

namespace {

// Both tables are indexed by the MiscMechanism code, so their order must follow the enum, with
// five entries each.
const char* const kShortNames[] = {"IMM", "VGD", "CGD", "C/V", "FCM"};
const char* const kLongNames[] = {"Immiscibility", "Vaporizing Gas Drive Miscibility",
                                  "Condensing Gas Drive Miscibility", "Condensing/Vaporizing Miscibility",
                                  "First-Contact Miscibility"};

// Keeps the index inside both name tables: a code of 7 reads as 4, and -1 as 0.
int clamp_code(int code)
{
    return std::clamp(code, 0, 4);
}

// The cell's pressure value and unit, put back on every exit: the unit always, the value
// only when one had been set.
class PressureKeeper {
public:
    explicit PressureKeeper(PVTCell& cell) : cell_(cell), saved_(cell.pressure) {}
    PressureKeeper(const PressureKeeper&) = delete;
    PressureKeeper& operator=(const PressureKeeper&) = delete;
    ~PressureKeeper()
    {
        cell_.pressure.unit = saved_.unit;
        if (!saved_.missing()) cell_.pressure.value = saved_.value;
    }

private:
    PVTCell& cell_;
    UnitValue saved_;
};

}  // namespace

double ranking_vapor_pressure(PVTCell& cell)
{
    ErrorList& list = cell.errors();
    // The former settings are put back, not simply set to true, so collection that a caller had
    // already switched off stays off.
    const bool warnings = list.collect_warnings, errors = list.collect_errors;
    list.collect_warnings = false;
    list.collect_errors = false;
    cell.vapor_pressure();
    list.collect_warnings = warnings;
    list.collect_errors = errors;
    return cell.pressure.value;
}

const char* mechanism_short_name(int code)
{
    return kShortNames[clamp_code(code)];
}

const char* mechanism_long_name(int code)
{
    return kLongNames[clamp_code(code)];
}

// An input of 0 gives 50 cells, and -30 gives 30 with cv_allowed false. INT_MIN is handled apart
// because its absolute value does not fit an int.
MiscExpt::MiscExpt(const CalcSection& section, const Command& command, EOSLab& lab, Writer& out,
                   const std::string& id, int cells_input)
    : section(&section), command(&command), lab(&lab), writer(&out), id(id), injection(lab.inj.get()),
      cells(cells_input == 0 ? 50 : cells_input == INT_MIN ? INT_MAX : std::abs(cells_input)),
      cv_allowed(cells_input >= 0)
{
}

MiscExpt::~MiscExpt() = default;

PVTCell& MiscExpt::cell() const
{
    return lab->cell();
}

bool MiscExpt::failed() const
{
    return !lab->calc_errors.successful();
}

bool MiscExpt::prepare()
{
    // The && chain stops at the first failure, and its order matters: choose_components reads the
    // moles of the injection stream, which must be cleaned by then.
    return prepare_cell() && cell().clean_stream(injection, "injection") && choose_components({injection});
}

bool MiscExpt::prepare_cell()
{
    cell().prepare();
    return !failed();
}

bool MiscExpt::choose_components(std::initializer_list<const Tank*> injections)
{
    PVTCell& c = cell();
    // The size test lets a stream shorter than the cell's component list count as holding none of
    // the rest.
    auto present = [](const Tank& s, int i) { return i < s.size() && s.moles(i) > 0.0; };
    components.assign(std::size_t(std::max(c.n, 0)), 0);
    for (int i = 0; i < c.n; ++i) {
        bool held = present(*c.feed, i);
        for (const Tank* stream : injections) held = held || (stream != nullptr && present(*stream, i));
        components[std::size_t(i)] = held;
    }
    {
        // The feed and the pressure come back however the ranking ends.
        Tank saved_feed;
        // saved_feed is declared before the guard so that it still exists when the guard's
        // destructor copies the contents back from it.
        const CellGuard guard(c, &saved_feed);
        const PressureKeeper keeper(c);
        Tank& feed = *c.feed;
        const Charzation* charz = c.charzation();
        double highest = 0.0, lowest = 0.0;
        bool first = true;
        // Both stay at index 0 when no component is in the set.
        lightest = heaviest = 0;
        for (int i = 0; i < c.n; ++i) {
            // A component outside the set is no candidate: the dilution of a last contact
            // adds the one it picks to the mixture.
            if (!in_calculation(i)) continue;
            // Each candidate is ranked as a pure feed of one mole. Pressures of 50, 200, 200 and 3
            // for components 0 to 3 make 1 the lightest and 3 the heaviest.
            feed.reset(charz);
            feed.add_component_moles(i, 1.0);
            const double d = ranking_vapor_pressure(c);
            // Strict comparisons: of equal vapour pressures the lower index is kept.
            if (first) {
                highest = lowest = d;
                lightest = heaviest = i;
                first = false;
                continue;
            }
            if (d > highest) {
                highest = d;
                lightest = i;
            }
            if (d < lowest) {
                lowest = d;
                heaviest = i;
            }
        }
    }
    return !failed();
}

void MiscExpt::set_mixture(std::span<const double> amounts)
{
    // Reuses a work vector to avoid allocating for each mixture. `amounts` must not be a view of
    // this same vector, since assign cannot read from its own target.
    std::vector<double>& z = contact_work.set_amounts;
    z.assign(amounts.begin(), amounts.end());
    for (std::size_t i = 0; i < z.size(); ++i)
        if (!in_calculation(int(i))) z[i] = 0.0;
    set_feed_amounts(cell(), z);
}

double MiscExpt::ranking_pressure(const Tank& stream)
{
    PVTCell& c = cell();
    const PressureKeeper keeper(c);
    c.feed->assign(stream);
    c.feed->normalize(0.0);
    // The result is computed before the keeper's destructor runs, so the caller gets the new
    // pressure although the cell gets its old one back.
    return ranking_vapor_pressure(c);
}

int MiscExpt::count_present_components(const Tank* a, const Tank* b) const
{
    const PVTCell& c = cell();
    const Tank& feed = *c.feed;
    // A null stream falls back to the feed, which is counted anyway, so it adds nothing.
    if (a == nullptr) a = &feed;
    if (b == nullptr) b = &feed;
    auto present = [](const Tank& s, int i) { return i < s.size() && s.moles(i) > 0.0; };
    int count = 0;
    for (int i = 0; i < c.n; ++i)
        if (present(feed, i) || present(*a, i) || present(*b, i)) ++count;
    return count;
}

void MiscExpt::write_heading() const
{
    const OutputList& results = writer->results();
    if (!output_list_active(results)) return;
    const std::string title = section->title() + (id.empty() ? std::string() : ": " + id);
    write_lines(results, {title, std::string(title.size(), '=')}, 2, 1);
}

void MiscExpt::flush_messages(const std::string& what, int k) const
{
    ErrorList& list = lab->calc_errors;
    list.flush(*writer, section->lower_title() + ", " + what + " " + std::to_string(k), command->location(),
               verdict_heading);
    // Without this, one probe's messages would show up again under the next probe's heading.
    list.clear();
}

void MiscExpt::post_warning(const std::string& text) const
{
    lab->calc_errors.add_warning(text);
}

double extrapolated_zero(const ScanBracket& b, double step, const std::function<double(double)>& probe)
{
    // Worked in u = s x, so that the miscible end is the larger.
    const double s = b.hi >= b.lo ? 1.0 : -1.0;
    // A scan from 0.8 down to 0.6 becomes -0.8 to -0.6, so the code below handles one direction
    // only; multiplying by s again gives the caller's variable.
    const double lo = s * b.lo, hi = s * b.hi;
    if (!(b.f_lo > 0.0 && lo < hi)) return std::nan("");
    // Only an immiscibility that falls toward 0 across the bracket has a zero to extrapolate
    // (not one that jumps to miscibility from a finite value, as at a first-contact pressure).
    if (!(b.f_prev > b.f_lo && s * b.prev < lo)) return std::nan("");
    // Secant through the two immiscible points: 0.4 at 90 and 0.2 at 100 give 100 + 0.2 * 10 / 0.2
    // = 110.
    double z = lo + b.f_lo * (lo - s * b.prev) / (b.f_prev - b.f_lo);
    // An estimate may overshoot the miscible end by up to one bracket width and is then pulled
    // back to it. For lo = 100 and an estimate of 110, hi = 106 gives 106, while hi = 104 gives
    // NaN.
    if (!(z <= hi + (hi - lo))) return std::nan("");
    z = std::clamp(z, lo, hi);
    for (int round = 0; round < kZeroRounds; ++round) {
        // Three points a step apart short of the estimate; the scan's last immiscible point
        // stands in for those that would lie below it.
        double u[3], f[3];
        int m = 0;
        bool miscible = false;
        for (int k = 1; k <= 3 && !miscible; ++k) {
            const double x = z - k * step;
            if (x <= lo) {
                u[m] = lo, f[m] = b.f_lo, ++m;
                break;
            }
            const double F = probe(s * x);
            if (F <= 0.0) {
                miscible = true;
            } else {
                u[m] = x, f[m] = F, ++m;
            }
        }
        if (miscible) {
            // The estimate lay beyond the zero: start again below the miscible point.
            z = std::max(z - 4.0 * step, lo);
            // The points gathered so far are dropped and the round is used up, so miscible points
            // in every round end in NaN.
            continue;
        }
        // u[0] lies nearest the estimate, so its immiscibility must be the smallest. This also
        // makes d1 negative, which the division for r relies on.
        if (m < 2 || !(f[0] < f[1])) return std::nan("");
        // The interpolating polynomial through the points (a line through two) and its root
        // by Newton's method from the line's.
        const double d1 = (f[1] - f[0]) / (u[1] - u[0]);
        // Second divided difference, the curvature term. Values of 0.02, 0.04 and 0.06 at 109, 108
        // and 107 give d1 = -0.02, d2 = 0 and a root at 110.
        const double d2 = m == 3 ? ((f[2] - f[1]) / (u[2] - u[1]) - d1) / (u[2] - u[0]) : 0.0;
        double r = u[0] - f[0] / d1;
        for (int it = 0; it < 8; ++it) {
            const double value = f[0] + (r - u[0]) * (d1 + d2 * (r - u[1]));
            const double slope = d1 + d2 * (2.0 * r - u[0] - u[1]);
            // Past the parabola's turning point a Newton step would lead away from the wanted
            // root, so the last r is kept.
            if (!(slope < 0.0)) break;
            r -= value / slope;
        }
        // A root below u[0] contradicts the positive immiscibility measured there.
        if (!std::isfinite(r) || r < u[0]) return std::nan("");
        // Compared before z is overwritten, because the test needs the estimate that placed this
        // round's points.
        const bool settled = std::fabs(r - z) <= 0.5 * step;
        z = std::min(r, hi + step);
        if (settled) return s * z;
    }
    return std::nan("");
}

std::string scan_limit_message(const std::string& scan, const char* probes, const std::string& low,
                               const std::string& high)
{
    return "The " + scan + " stopped after " + std::to_string(kScanProbeLimit) + " " + probes + " between " + low +
           " and " + high;
}

Writer MiscExpt::silent_writer() const
{
    Writer silent(writer->counters, nullptr, nullptr);
    silent.report_threshold = writer->report_threshold;
    return silent;
}

CellGuard::CellGuard(PVTCell& cell, Tank* contents_copy)
    : cell_(cell), feed_(cell.feed), contents_(contents_copy), feed_scale_(cell.feed_scale), init2_(cell.init2),
      test1_(cell.test1)
{
    if (contents_ != nullptr) contents_->assign(*cell.feed);
}

CellGuard::~CellGuard()
{
    // The handle goes back first, so that the saved contents are written into the original feed
    // and not into a stream that stood in for it.
    cell_.feed = feed_;
    if (contents_ != nullptr) cell_.feed->assign(*contents_);
    cell_.feed_scale = feed_scale_;
    cell_.init2 = init2_;
    cell_.test1 = test1_;
}

MessagesSetAside::MessagesSetAside(ErrorList& list)
    : list_(list), messages_(std::move(list.messages)), severity_(list.highest_severity)
{
    list.messages.clear();
    list.highest_severity = 0;
}

MessagesSetAside::~MessagesSetAside()
{
    // Taken out before the next assignment, which would otherwise discard the messages raised in
    // the meantime. They are added again behind the restored ones.
    std::vector<DynPtr<ErrorMsg>> later = std::move(list_.messages);
    const int later_severity = list_.highest_severity;
    list_.messages = std::move(messages_);
    list_.highest_severity = std::max(severity_, later_severity);
    for (const DynPtr<ErrorMsg>& message : later) list_.add(message, later_severity);
}

bool mechanism_sign_test(std::span<const double> a, std::span<const double> b, const Tank& p, const Tank& q)
{
    const std::size_t n = std::min({a.size(), b.size(), std::size_t(p.size()), std::size_t(q.size())});
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double pi = p.moles(int(i)), qi = q.moles(int(i));
        // Dividing by the sum makes each change relative, so a trace component can weigh as much
        // as a main one. A rise from 0.2 to 0.5 with 1 mole in p and 3 in q adds 0.3 * 2 / 4 =
        // 0.15. Components absent from both phases are skipped, as they would divide 0 by 0.
        if (pi + qi > 0.0) sum += (b[i] - a[i]) * (qi - pi) / (qi + pi);
    }
    // A sum of exactly 0, as from two identical phases or no shared components, counts as true.
    return sum >= 0.0;
}

double phase_difference_squared(const PVTCell& cell)
{
    const double d = cell.phase_difference();
    return d * d;
}

double immiscibility(const PVTCell& cell, bool carried_vapor)
{
    // The partner is the phase opposite the carried one; when its amount is 0 the result is 0,
    // whatever phase difference the cell reports.
    const double partner = carried_vapor ? cell.liquid.amount : cell.vapor.amount;
    return partner > 0.0 ? phase_difference_squared(cell) : 0.0;
}

void start_from_stability_tests(PVTCell& cell)
{
    cell.init2 = Init2::stability;
}

void start_from_k_values(PVTCell& cell)
{
    cell.init2 = Init2::newton;
}

void always_test_trivial_results(PVTCell& cell)
{
    // Only raises the level: a stricter setting already in the cell is kept.
    cell.test1 = std::max(cell.test1, TestLevel::trivial);
}

void set_ln_k(PVTCell& cell, std::span<const double> ln_k)
{
    // cell.ln_k must already be at least as long as `ln_k`, since std::copy does not enlarge its
    // target.
    std::copy(ln_k.begin(), ln_k.end(), cell.ln_k.begin());
    cell.set_key_components();
}

void set_feed_amounts(PVTCell& cell, std::span<const double> amounts)
{
    cell.feed->set_moles(amounts, 1.0);
}

void copy_moles(const Tank& from, std::span<double> to)
{
    // The length of `to` decides: a stream of 3 components copied into 5 places leaves the last
    // two at 0, and a longer stream is cut off.
    for (std::size_t i = 0; i < to.size(); ++i) to[i] = int(i) < from.size() ? from.moles(int(i)) : 0.0;
}

}  // namespace torquinal
