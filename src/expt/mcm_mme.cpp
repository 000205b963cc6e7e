/*
 * Runs two miscibility experiments on the laboratory's cell: one test at fixed conditions, and a
 * search for the smallest share of a rich injectant that makes the injection gas miscible with the
 * feed. The search makes both injectants, then runs up to three scans over a shared range [x_lo,
 * x_hi], which a scan that brackets a limit narrows for the next. A scan mixes a trial gas into
 * `injection`, tests it and picks the next trial from the sign and size of the value returned. The
 * injection stream is guarded before the first trial, so a run that leaves early puts it back.
 */
#include "expt/mcm_mme.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "expt/contact_test.h"
#include "expt/cv_test.h"
#include "expt/miscibility_report.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"

namespace torquinal {

namespace {

// Enrichment scans end when the bracket is this narrow.
constexpr double kEnrichmentTolerance = 5e-5;
// Spacing of the points from which an enrichment scan extrapolates the zero of the
// immiscibility: far enough short of it for the flashes to resolve the tie lines.
constexpr double kZeroStepX = 1e-5;

// Puts a stream's contents back unless the run that changed them completed.
class StreamGuard {
public:
    // The copy is taken here, so the guard must be built before the first change to the stream,
    // and the tank must outlive it.
    explicit StreamGuard(Tank& stream) : stream_(stream), saved_(stream) {}
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    ~StreamGuard()
    {
        if (!kept_) stream_.assign(saved_);
    }
    void keep() { kept_ = true; }

private:
    Tank& stream_;
    Tank saved_;
    bool kept_ = false;
};

std::string percent_text(double x)
{
    return format_fixed(100.0 * x, 4) + " %";
}

std::string right_aligned(const std::string& text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

// MCM -------------------------------------------------------------------------------------

void MCM_Expt::run_with_datum(const UnitValue&, double)
{
    // A single test yields no number to compare, so datum and weight are ignored.
    run();
}

void MCM_Expt::run()
{
    PVTCell& c = cell();
    const OutputList& results = writer->results();
    if (output_list_active(results)) {
        write_heading();
        write_line(results, "Temperature = " + value_text(c.temperature) + "\nPressure    = " + value_text(c.pressure),
                   1, 1);
    }
    if (!prepare()) return;
    const CellGuard guard(c);
    c.flash();
    if (failed()) return;
    int code = kImmiscible;
    cv_test(*this, *writer, code);
    owe_blank_lines(results, 1);
}

// MME -------------------------------------------------------------------------------------

void MME_Expt::run()
{
    run_with_datum(UnitValue(), 0.0);
}

// Mixtures are searched first, so a mixture hides a component of the same name.
DynPtr<Tank> MME_Expt::make_injectant(const std::string& name)
{
    PVTCell& c = cell();
    DynPtr<Tank> stream;
    const Charzation* charz = c.charzation();
    int component = -1;
    if (const PtrTo<Tank> mixture = lab->find_mixture(name)) {
        stream = make_dyn<Tank>(*mixture);
    } else if (charz != nullptr && (component = charz->find_component(name)) >= 0) {
        stream = make_dyn<Tank>(name, charz);
        stream->add_component_moles(component, 1.0);
    } else {
        lab->calc_errors.add_fatal("Injection mixture \"" + name + "\" is undefined");
        return stream;
    }
    c.clean_stream(stream.get(), "\"" + name + "\" injection");
    return stream;
}

void MME_Expt::require_lean() const
{
    // Written as !(moles > 0) so that a NaN total is rejected too; set_enrichment divides by this
    // total.
    if (!lean || !(lean->total_moles() > 0.0)) throw BadTank{};
}

void MME_Expt::set_enrichment(double x)
{
    require_lean();
    // The scale makes the size of the lean stream irrelevant: 4 moles at x = 0.25 are multiplied
    // by 0.1875 to give 0.75 mole, and the rich injectant supplies the other 0.25.
    injection->assign_scaled(*lean, (1.0 - x) / lean->total_moles());
    if (rich) injection->add_moles_of(*rich, x);
}

void MME_Expt::run_with_datum(const UnitValue& measured, double weight)
{
    enrichment = kMissing;
    relation = 0;
    mechanism = kImmiscible;
    write_heading();
    if (!prepare_cell()) return;
    PVTCell& c = cell();
    lean = make_injectant(lean_name);
    rich = make_injectant(rich_name);
    if (failed() || !choose_components({lean.get(), rich.get()})) return;

    StreamGuard injection_guard(*injection);
    const CellGuard guard(c);
    injection->reset(c.charzation());
    const UnitValue pressure = c.pressure;
    start_from_k_values(c);
    always_test_trivial_results(c);
    c.flash();
    if (failed()) return;
    // cv_enrichment_scan starts each test from these values, so that a result does not depend on
    // the trial before it.
    const std::vector<double> saved_ln_k = c.ln_k;
    const MessagesSetAside set_aside(lab->calc_errors);

    double x_lo = 0.0, x_hi = 1.0;
    const int searches = cv_allowed && count_present_components(lean.get(), rich.get()) > 3 ? 3 : 2;
    // r is 1 while no limit is known, 0 once one is bracketed and -1 when the lower end is already
    // miscible, which ends the loop. s and fc start at 2, outside 0 to 1, so they match no
    // enrichment until set.
    int r = 1;
    double x = 1.0, s = 2.0;
    int code = kImmiscible;
    for (int i = 1; i <= searches && r >= 0; ++i) {
        double e = x, fc = 2.0;
        int found = i;
        const int a = i < 3 ? enrichment_scan(x_lo, x_hi, e, fc, i) : cv_enrichment_scan(saved_ln_k, x_lo, x_hi, e, fc, found);
        // A drive that stays immiscible (a = 1) leaves the earlier answer alone. The third scan is
        // taken even then if neither drive found a limit.
        if (a <= 0 || (i == 3 && r > 0)) {
            x = e;
            code = found;
            r = a;
        }
        // Exact comparison works because a scan moves fc onto the value it returns when the two
        // agree within the tolerance.
        if (x == fc) s = x;
    }
    if (x == s) code = kFirstContact;

    // Which injectant is the rich one when no enrichment was bracketed.
    const double mid = (x_lo + x_hi) / 2.0;
    bool rich_first = false;
    // The range is narrower than 1 only after an earlier bracket. With x_hi cut to 0.6, e is 0 and
    // mid is 0.3, so x becomes 0; with x_lo raised above 0, e is 1 and x becomes 1.
    if (r < 0 && x_hi - x_lo < 1.0) {
        const double e = x_lo > 0.0 ? 1.0 : 0.0;
        x = e >= mid ? 1.0 : 0.0;
        rich_first = x == 0.0;
    } else if (r < 0) {
        // Works on copies of the tanks, so ranking the injectants leaves c's own streams alone.
        PVTCell probe(make_dyn<Tank>(*c.feed), make_dyn<Tank>(*c.eql), make_dyn<Tank>(*c.eqv), make_dyn<Tank>(*c.nfl),
                      make_dyn<Tank>(*c.nfv), PtrTo<ErrorList>::borrow(&lab->calc_errors));
        probe.set_charzation(PtrTo<Charzation>::borrow(c.charzation()));
        probe.temperature = c.temperature;
        probe.pressure = c.pressure;
        probe.feed->assign(*lean);
        const double p_lean = ranking_vapor_pressure(probe);
        probe.feed->assign(*rich);
        const double p_rich = ranking_vapor_pressure(probe);
        x = p_lean < p_rich ? 1.0 : 0.0;
        rich_first = x == 0.0;
    } else if (r == 0) {
        // x is now one end of the narrowed range: 0.6 in [0, 0.6] lies above mid = 0.3 and names
        // the rich injectant first, while 0.4 in [0.4, 1] names the lean one first.
        rich_first = x >= mid;
    } else {
        rich_first = x >= mid;
        x = x >= mid ? 1.0 : 0.0;
    }
    enrichment = x;
    relation = r < 0 ? -1 : r > 0 ? 1 : 0;
    mechanism = code;

    // A measured value outside 0 to 1 counts as missing. An x of 0.45 against 0.40 gives an error
    // of 5.
    const bool has_datum = !measured.missing() && measured.value >= 0.0 && measured.value <= 1.0;
    const double error = has_datum ? (x - measured.value) * 100.0 : 0.0;
    if (has_datum) lab->add_residual(error, weight, "Minimum Miscibility Enrichment");

    c.pressure = pressure;
    const OutputList& results = writer->results();
    if (output_list_active(results)) {
        write_line(results,
                   results_heading(*this, value_text(c.temperature) + " and " + value_text(c.pressure)), 1, 1);
        std::size_t width = 0;
        for (double y : {x, has_datum ? measured.value : x})
            for (double v : {100.0 * y, 100.0 * (1.0 - y)}) width = std::max(width, format_fixed(v, 2).size());
        auto composition = [&](double y) {
            const std::string rich_part = right_aligned(format_fixed(100.0 * y, 2), width) + "% \"" + rich_name + "\"";
            const std::string lean_part =
                right_aligned(format_fixed(100.0 * (1.0 - y), 2), width) + "% \"" + lean_name + "\"";
            return rich_first ? rich_part + " (with " + lean_part + ")" : lean_part + " (with " + rich_part + ")";
        };
        const std::string calculated = std::string("Minimum Miscibility Enrichment ") +
                                       (r < 0 ? "< " : r > 0 ? "> " : "= ") + composition(x);
        if (has_datum) {
            write_line(results,
                       "Expt. Minimum Miscibility Enrichment = " + composition(measured.value) + "\nCalc. " + calculated,
                       1, 1);
            write_line(results, percent_error_text(error, weight), 1, 1);
        } else {
            write_line(results, calculated, 1, 1);
        }
        write_line(results, std::string("Predicted Mechanism = ") + mechanism_long_name(code), 1, 1);
    }

    // The scans leave the stream at their last trial, so the answer is mixed again. keep() comes
    // last: if the mixing throws, the old contents return.
    set_enrichment(x);
    injection_guard.keep();
}

// Tries x_lo, then x_hi, then closes in by secant or halving. l and o are the last immiscible
// enrichment and its value, v and u an earlier such pair, t the last miscible enrichment and h the
// trial; a value of -2 means none found yet.
int MME_Expt::enrichment_scan(double& x_lo, double& x_hi, double& result, double& fc, int mode)
{
    const int m = mode <= kVaporizingDrive ? kVaporizingDrive : kCondensingDrive;
    fc = 2.0;
    const std::string name = mechanism_short_name(m);
    const OutputList& list = writer->messages();
    write_scan_head(list, name + " Miscibility Test:\n\n   Injectant        Immiscibility\n---------------    ---------------");
    Writer silent = silent_writer();
    require_lean();

    double h = x_lo, l = x_hi, t = x_hi, o = -2.0, u = -2.0, v = h;
    bool miscible_probed = false;
    int k = 1;
    for (;; ++k) {
        set_enrichment(h);
        const double C = contact_test(*this, silent, m, false);
        write_scan_row(list, scan_row(enrichment_field(h), nullptr, C));
        double D = (t + h) / 2.0;
        if (C <= 0.0) {
            if (C < 0.0) fc = h;
            t = h;
            miscible_probed = true;
        } else {
            // If the value did not fall, a secant through the last point would lead away from
            // zero, so the earlier point takes its place. If C is not below that one either, the
            // midpoint set above stands.
            if (C >= o) {
                l = v;
                o = u;
            }
            if (C < o) {
                // The secant of the immiscibility toward 0.
                D = (h * o - C * l) / (o - C);
                // For example, l = 0 with o = 0.4 and h = 0.5 with C = 0.1 give D = 0.2 / 0.3 =
                // 0.667.
                v = l;
                u = o;
            }
            l = h;
            o = C;
        }
        bool done;
        if (k == 1) {
            D = x_hi;
            done = h == x_hi;
        } else {
            // A D at or beyond t, seen from l, is replaced by the midpoint: l = 0.2, t = 0.6 and D
            // = 0.7 give 0.4. Miscible trials end up here too, as their D was formed with the old
            // t.
            if ((D - t) * (t - l) >= 0.0) D = (t + l) / 2.0;
            done = std::fabs(D - l) <= kEnrichmentTolerance;
            if (done) h = D;
        }
        if (end_probe(done, k, name + " injectant", [&] {
                return scan_limit_message(name + " enrichment scan", "injectants", percent_text(std::min(l, t)),
                                          percent_text(std::max(l, t)));
            }))
            break;
        h = D;
    }

    // The scan stops within 5e-5 of the minimum, which is printed to 1e-4: the zero of the
    // immiscibility is extrapolated from its last bracket, and kept when it lies inside it.
    if (o > 0.0 && miscible_probed && l != t) {
        const double z = extrapolated_zero({l, o, v, u, t}, kZeroStepX, [&](double x) {
            set_enrichment(x);
            const double C = contact_test(*this, silent, m, false);
            if (C < 0.0) fc = x;
            flush_messages(name + " injectant", ++k);
            return C;
        });
        if (std::min(l, t) < z && z < std::max(l, t)) l = z;
    }
    result = l;
    // The final h and l may differ by the tolerance, so fc is moved onto l for the caller's
    // equality test.
    if (std::fabs(fc - h) <= kEnrichmentTolerance) fc = l;
    if (o < -1.0) {
        if (x_lo != fc) result = x_lo;
        return -1;
    }
    // Normally l lies below t and x_hi drops to l. If x_lo was miscible and x_hi was not, the
    // bracket runs the other way and x_lo rises to l.
    if (l != x_hi || t != x_hi) {
        if (l <= t)
            x_hi = l;
        else
            x_lo = l;
        return 0;
    }
    // Both ends are immiscible and the one with the smaller value is returned: 0.3 then 0.5 leaves
    // u at -2 and picks x_lo, 0.5 then 0.3 makes u = 0.5 and keeps x_hi.
    if (o > u) result = x_lo;
    return 1;
}

// Closes in on the zero of the cv_test value between h (0 or more) and A (0 or less), after trying
// both ends. An exact 0 sets both and so ends the search there. P holds the mechanism of the
// previous point valued above -1, H that of the last miscible one.
int MME_Expt::cv_enrichment_scan(const std::vector<double>& saved_ln_k, double& x_lo, double& x_hi, double& result,
                                 double& fc, int& code)
{
    const OutputList& list = writer->messages();
    write_scan_head(list, "C/V Miscibility Test:\n\n   Injectant        Mechanism      Immiscibility\n"
                          "---------------    -----------    ---------------");
    Writer silent = silent_writer();
    code = kImmiscible;
    require_lean();
    PVTCell& c = cell();

    double g = x_lo;                 // the enrichment tried
    double A = x_hi, u = -2.0;       // lowest miscible enrichment and its value
    double h = x_hi, w = -2.0;       // highest enrichment with a value of at least 0
    double B = x_lo, v = -2.0;       // the previous point
    double J = 0.0;                  // the first slope product
    int H = kImmiscible, P = kImmiscible;
    for (int k = 1;; ++k) {
        set_enrichment(g);
        set_ln_k(c, saved_ln_k);
        const double F = cv_test(*this, silent, code);
        write_scan_row(list, scan_row(enrichment_field(g), mechanism_short_name(code), F));
        if (F <= 0.0) {
            H = code;
            // Cutting at -1 still marks the end as miscible but keeps it out of the interpolation
            // below, which needs u above -1.
            u = std::max(F, -1.0);
            A = g;
            if (code == kFirstContact) fc = g;
        }
        if (F >= 0.0) {
            h = g;
            w = F;
        }
        const double I = (g - B) * (F - v);
        if (k == 2) {
            if (w < -1.0 || u < -1.0) {
                // Both ends alike, all miscible or all immiscible: nothing to bracket.
                flush_messages("C/V injectant", k);
                // Leaving before B, v and P are updated keeps the lower end's value and mechanism
                // for the comparisons after the loop.
                break;
            }
            // The sign of the slope over the whole range; a later pair of points sloping the other
            // way is not used for a secant.
            J = I;
        }
        double K;
        if (F > -1.0) {
            if (v > -1.0 && I * J > 0.0) {
                // With 0.6 at B = 0 and -0.2 at g = 1 this gives K = -0.6 / -0.8 = 0.75.
                K = (F * B - g * v) / (F - v);
                if (F > 0.0 && F > v) code = P;
            } else {
                K = h;
            }
            P = code;
            B = g;
            v = F;
        } else {
            K = h;
        }
        // A step that is not strictly inside the bracket, such as K = h, is replaced. h = 0.2 with
        // w = 0.3 and A = 0.6 with u = -0.1 interpolate to 0.2 / 0.4 = 0.5; if u was cut to -1,
        // the midpoint is taken.
        if (!(std::min(h, A) < K && K < std::max(h, A))) {
            K = -1.0 < u && u < w ? (A * w - h * u) / (w - u) : (A + h) / 2.0;
            if (u >= -1.0) code = H;
        }
        bool done;
        if (k == 1) {
            K = x_hi;
            done = g == x_hi;
        } else {
            done = std::fabs(K - B) <= kEnrichmentTolerance;
            if (done) g = K;
        }
        if (end_probe(done, k, "C/V injectant", [&] {
                return scan_limit_message("C/V enrichment scan", "injectants", percent_text(std::min(h, A)),
                                          percent_text(std::max(h, A)));
            }))
            break;
        g = K;
    }

    result = g;
    if (code == kFirstContact) fc = g;
    // No trial was immiscible. Values of -0.2 at x_lo and -0.5 at x_hi return x_lo, the end nearer
    // the limit, unless fc is x_lo.
    if (w < -1.0) {
        if (x_lo != fc && u <= std::max(v, -1.0)) {
            result = x_lo;
            code = P;
        }
        return -1;
    }
    if (u < -1.0) {
        if (w > v) {
            result = x_lo;
            code = P;
        }
        return 1;
    }
    if (A >= h)
        x_hi = result;
    else
        x_lo = result;
    return 0;
}

}  // namespace torquinal
