#include "expt/mmp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/num_constants.h"
#include "expt/contact_test.h"
#include "expt/cv_test.h"
#include "expt/miscibility_report.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

const double kPhi = num_limits.golden;
// Scans stop when the bracket is within a relative 1e-4 of its low end.
const double kBracketRatio = std::exp(0.0001);

// A pressure shown in the unit (SI without one).
double shown(double si, const Units* unit)
{
    return unit != nullptr ? unit->from_si(si) : si;
}

std::string pressure_text(double si, const Units* unit)
{
    const std::string label = unit != nullptr ? unit->label() : std::string();
    return format_general(shown(si, unit), 6) + (label.empty() ? std::string() : " " + label);
}

}  // namespace

double zero_of_immiscibility(const ScanBracket& b, double lowest, const std::function<double(double)>& probe)
{
    const double none = std::nan("");
    const double h = kZeroStepLnP;
    if (!(b.f_lo > 0.0 && b.lo < b.hi)) return none;
    double z = b.hi;
    if (b.f_prev > b.f_lo && b.prev < b.lo) {
        const double secant = b.lo + b.f_lo * (b.lo - b.prev) / (b.f_prev - b.f_lo);
        // Far past the miscible end: no immiscibility falling toward 0 but a jump to miscibility.
        if (!(secant <= b.hi + (b.hi - b.lo))) return none;
        z = std::clamp(secant, b.lo, b.hi);
    }
    for (int round = 0; round < kZeroRoundsLnP; ++round) {
        double x[3], f[3];
        int m = 0;
        for (; m < 3; ++m) {
            x[m] = z - (m + 1) * h;
            if (!(x[m] > lowest)) return none;
            f[m] = probe(x[m]);
            if (!(f[m] > 0.0)) break;
        }
        if (m < 3) {
            // Miscible, or a tie line too short to resolve: the zero lies below this probe.
            z = x[m];
            continue;
        }
        if (!(f[0] < f[1] && f[1] < f[2])) return none;
        // The quadratic through the probes in Newton's form, its root above the nearest probe
        // by Newton's method from the root of the secant through the nearer two.
        const double d1 = (f[1] - f[0]) / (x[1] - x[0]);
        const double d2 = ((f[2] - f[1]) / (x[2] - x[1]) - d1) / (x[2] - x[0]);
        double r = x[0] - f[0] / d1;
        for (int it = 0; it < 8; ++it) {
            const double value = f[0] + (r - x[0]) * (d1 + d2 * (r - x[1]));
            const double slope = d1 + d2 * (2.0 * r - x[0] - x[1]);
            if (!(slope < 0.0)) return none;
            r -= value / slope;
        }
        if (!(std::isfinite(r) && r > x[0])) return none;
        if (r - x[0] < 0.5 * h) {
            // The nearest probe lay too close to the zero for its flashes to be trusted.
            z = r;
            continue;
        }
        // The flashes may have called the miscible end so when it lay a little short of the zero.
        return b.lo <= r && r <= b.hi + 0.1 * h ? r : none;
    }
    return none;
}

void MMP_Expt::run()
{
    run_with_datum(UnitValue(), 0.0);
}

void MMP_Expt::run_with_datum(const UnitValue& measured, double weight)
{
    mmp = kMissing;
    mechanism = kImmiscible;
    scans = 0;
    write_heading();
    if (!prepare()) return;
    PVTCell& c = cell();
    const CellGuard guard(c);

    // The cell's own pressure is only where the cell is left when no miscibility is found.
    const double h = c.pressure.value;
    const Units* unit = c.pressure.unit;
    // The scans' zero of pressure, 1e-30 bar: an absolute pressure, not 1e-30 in the unit the
    // cell shows, which in an offset unit (psig, barg) lies near its gauge zero, some 1 atm, and
    // would move the scans' bottom with the unit an earlier command left.
    const double p_zero = unit_family(Quantity::pressure).default_unit()->to_si(1e-30);

    SaturationBounds bounds{p_zero, p_zero, p_zero, 0.0};
    if (!find_saturation_bounds(bounds)) return;
    const double lowest_vapour = lowest_vapour_pressure();
    vaporisation_limit = std::max({0.0, bounds.saturated, lowest_vapour});

    // The scans start from the fluids' own pressure range, never from the pressure the cell
    // held: at the higher of their saturation pressures, below which one of them splits by
    // itself; when neither has one, at the highest critical pressure of a component present,
    // from where they search down to where a liquid can first form.
    start_pressure =
        bounds.saturated > 0.0 ? vaporisation_limit : std::max(vaporisation_limit, highest_critical_pressure());
    // What the scans and the verdict report follows the messages of what came before them.
    const MessagesSetAside set_aside(lab->calc_errors);
    const ScanOutcome scan = run_scans(bounds);

    c.pressure.unit = unit;
    const double bottom = std::max(p_zero, lowest_vapour);
    int code = scan.code;
    const bool none = !settle_result(scan, bounds.saturated >= bottom, bottom, h, code);
    mechanism = code;

    const bool has_datum = !measured.missing() && measured.value > 0.0;
    double error = 0.0;
    if (has_datum) {
        error = none ? 9999.0 : std::clamp((scan.best / measured.value - 1.0) * 100.0, -9999.0, 9999.0);
        lab->add_residual(error, weight, "Minimum Miscibility Pressure", !none);
    }
    write_result(has_datum ? &measured : nullptr, error, weight, none ? kMissing : scan.best, unit);
}

bool MMP_Expt::find_saturation_bounds(SaturationBounds& bounds)
{
    // The saturation pressures of the injection fluid and of the feed bound the drives from
    // below; warnings of these searches are not collected. Each search starts from its own
    // estimate, not from the pressure an earlier command left.
    PVTCell& c = cell();
    ErrorList& list = lab->calc_errors;
    auto own_saturation_pressure = [&] {
        list.collect_warnings = false;
        list.collect_errors = true;
        return c.saturation_pressure(1, nullptr, SatFrom::estimate);
    };
    {
        const PtrTo<Tank> feed = c.feed;
        c.feed = lab->inj;
        const bool found = own_saturation_pressure();
        c.feed = feed;
        if (found) bounds.p_inj = bounds.saturated = c.pressure.value;
        if (failed()) return false;
    }
    if (own_saturation_pressure()) bounds.p_feed = c.pressure.value;
    if (bounds.p_feed > bounds.p_zero) bounds.saturated = std::max(bounds.saturated, bounds.p_feed);
    list.collect_warnings = true;
    return !failed();
}

MMP_Expt::ScanOutcome MMP_Expt::run_scans(const SaturationBounds& bounds)
{
    // The vaporizing, the condensing and (with more than three components in the injection
    // fluid) the condensing/vaporizing scan, each below the lowest pressure an earlier one found.
    const double p_top = unit_constants().highest_pressure;
    ScanOutcome out{p_top, kImmiscible, p_top};
    double p = start_pressure;
    const int searches = cv_allowed && count_present_components(injection, nullptr) > 3 ? 3 : 2;
    double first_contact = DBL_MAX;
    for (int i = 1; i <= searches; ++i) {
        double E = out.best;
        if (out.best < p_top) {
            E = out.best * 0.9999;
            p = E;
        }
        int found = i;
        if (i < 3)
            pressure_scan(i == 1 ? bounds.p_feed : bounds.p_inj, E, p, first_contact, i);
        else
            found = cv_pressure_scan(std::min({bounds.p_zero, bounds.p_feed, bounds.p_inj}), E, p, first_contact);
        ++scans;
        if (p < E) {
            out.best = p;
            out.code = found;
        }
        out.lowest_first_contact = std::min(out.lowest_first_contact, first_contact);
    }
    return out;
}

bool MMP_Expt::settle_result(const ScanOutcome& scan, bool bounded_below, double bottom, double h, int& code)
{
    PVTCell& c = cell();
    ErrorList& list = lab->calc_errors;
    const double p_top = unit_constants().highest_pressure;
    const Units* unit = c.pressure.unit;
    if (!(scan.best < p_top)) {
        // The top of the scans is no minimum miscibility pressure: report none and leave
        // the cell where it was.
        c.pressure.value = h;
        list.add_warning("No miscibility was found up to " + pressure_text(p_top, unit));
        code = kImmiscible;
        return false;
    }
    if (scan.best >= scan.lowest_first_contact) code = kFirstContact;
    if (!bounded_below && scan.best <= bottom * kBracketRatio) {
        // Neither fluid has a saturation pressure, and the pair is miscible at first contact
        // down to where a liquid can first form (the lowest vapour pressure of a component
        // present, else the scans' zero of pressure): nothing bounds the miscibility from
        // below, and that pressure is no minimum miscibility pressure. Report none and leave
        // the cell where it was.
        c.pressure.value = h;
        list.add_warning("The fluids are single-phase in every proportion at every pressure tried, down to " +
                         pressure_text(scan.best, unit) + ": there is no minimum miscibility pressure");
        code = kFirstContact;
        return false;
    }
    c.pressure.value = scan.best;
    mmp = scan.best;
    return true;
}

void MMP_Expt::write_result(const UnitValue* measured, double error, double weight, double best, const Units* unit)
{
    const OutputList& results = writer->results();
    if (!output_list_active(results)) return;
    const PVTCell& c = cell();
    write_line(results, results_heading(*this, value_text(c.temperature)), 1, 1);
    const Units* shown_unit = measured != nullptr && measured->unit != nullptr ? measured->unit : unit;
    const bool none = best == kMissing;
    if (measured != nullptr) {
        write_line(results, measured_pair("Minimum Miscibility Pressure", measured->value, best, shown_unit), 1, 1);
        write_line(results, percent_error_text(error, weight), 1, 1);
    } else {
        write_line(results,
                   "Minimum Miscibility Pressure =" +
                       (none ? std::string() : " " + format_general(shown(best, shown_unit), 6) + " " +
                                                   (shown_unit != nullptr ? shown_unit->label() : std::string())),
                   1, 1);
    }
    write_line(results, std::string("Predicted Mechanism = ") + mechanism_long_name(mechanism), 1, 1);
}

bool MMP_Expt::vaporised(double p) const
{
    const ContactWork& w = contact_work;
    return w.line_all_vapour && (w.line_liquid_end || p <= vaporisation_limit);
}

double MMP_Expt::highest_critical_pressure() const
{
    const PVTCell& c = cell();
    const Charzation* charz = c.charzation();
    double highest = 0.0;
    for (int i = 0; charz != nullptr && i < c.n; ++i)
        if (in_calculation(i)) highest = std::max(highest, charz->component(i).pc);
    return highest;
}

double MMP_Expt::lowest_vapour_pressure()
{
    PVTCell& c = cell();
    const UnitValue pressure = c.pressure;
    double lowest = 0.0;
    {
        Tank saved_feed;
        const CellGuard guard(c, &saved_feed);
        Tank& feed = *c.feed;
        for (int i = 0; i < c.n; ++i) {
            if (!in_calculation(i)) continue;
            feed.reset(c.charzation());
            feed.add_component_moles(i, 1.0);
            const double p = ranking_vapor_pressure(c);
            // Two roots in equilibrium: below the critical temperature, a vapour pressure.
            if (c.vapor.root_kind == 2 && p > 0.0 && (lowest == 0.0 || p < lowest)) lowest = p;
        }
    }
    c.pressure = pressure;
    return lowest;
}

void MMP_Expt::pressure_scan(double a, double b, double& p, double& first_contact, int mode)
{
    const int m = mode <= kVaporizingDrive ? kVaporizingDrive : kCondensingDrive;
    first_contact = DBL_MAX;
    if (a == p && p == b) return;
    const std::string name = mechanism_short_name(m);
    const OutputList& list = writer->messages();
    const Units* unit = cell().pressure.unit;
    write_scan_head(list, name + " Miscibility Test:\n\n   Pressure        Immiscibility\n--------------    ---------------");
    Writer silent = silent_writer();
    PVTCell& cl = cell();

    const double D = kBracketRatio;
    const double lowest = a;
    double A = std::max(p, a * D);
    // The spare probe, taken when the first one is miscible: the run's start.
    double w = std::min(std::max(start_pressure, a * D), b);
    double saved_a = a, B = -2.0, saved_B = -2.0, C = 0.0;
    int k = 1;
    for (;; ++k) {
        const double probe = std::min(A, b);
        cl.pressure.value = probe;
        const double F = contact_test(*this, silent, m, false);
        write_scan_row(list, scan_row(pressure_field(shown(probe, unit)), nullptr, F));
        if (F < 0.0 && vaporised(probe)) {
            // Miscible only because everything vaporises: the immiscible range lies above,
            // from where a liquid can first form, or past a band too narrow to be seen.
            a = std::max(a, probe);
            w = probe < vaporisation_limit ? vaporisation_limit * D : probe * kPhi;
        } else if (F <= 0.0) {
            if (F < 0.0) first_contact = probe;
            C = probe;
            b = probe;
        } else {
            if (F >= B) {
                a = saved_a;
                B = saved_B;
            }
            double ratio;
            if (F < B) {
                // The secant of the immiscibility in ln P toward 0, at most a golden step.
                ratio = std::min(std::pow(probe / a, std::min(F / (B - F), 100.0)), kPhi);
                saved_a = a;
                saved_B = B;
            } else {
                ratio = std::exp(std::max(F, 0.0001));
            }
            w = ratio * probe;
            a = probe;
            B = F;
        }
        if (w <= a) w = C > 0.0 ? a + (2.0 - kPhi) * (C - a) : probe * kPhi;
        if (C > 0.0 && w >= C) w = a + (2.0 - kPhi) * (C - a);
        if (end_probe(b <= a * D, k, name + " pressure", [&] {
                return scan_limit_message(name + " pressure scan", "pressures", pressure_text(a, unit),
                                          pressure_text(b, unit));
            }))
            break;
        A = w;
    }
    // The scan stops within 1e-4 of the minimum, which is printed to six digits: the zero of
    // the immiscibility is extrapolated from below its last bracket.
    if (B > 0.0 && C > 0.0 && a < b) {
        const double z = zero_of_immiscibility({std::log(a), B, std::log(saved_a), saved_B, std::log(b)},
                                               std::log(lowest), [&](double ln_p) {
                                                   const double probe = std::exp(ln_p);
                                                   cl.pressure.value = probe;
                                                   const double F = contact_test(*this, silent, m, false);
                                                   if (F < 0.0) first_contact = probe;
                                                   flush_messages(name + " pressure", ++k);
                                                   return F;
                                               });
        if (!std::isnan(z)) a = std::exp(z);
    }
    p = a;
    if (a * D >= first_contact) first_contact = a;
}

int MMP_Expt::cv_pressure_scan(double a, double b, double& p, double& first_contact)
{
    const OutputList& list = writer->messages();
    const Units* unit = cell().pressure.unit;
    write_scan_head(list, "C/V Miscibility Test:\n\n   Pressure        Mechanism      Immiscibility\n"
                          "--------------    -----------    ---------------");
    Writer silent = silent_writer();
    PVTCell& cl = cell();

    const double D = kBracketRatio;
    double h = p;
    double o = 0.0, t = 2.0;   // the previous point
    double mm = -2.0;          // the last miscible value
    double Ai = -2.0;          // the last immiscible value
    int code = 0, kept = 0, previous = 0;
    for (int k = 1;; ++k) {
        cl.pressure.value = h;
        const double u = cv_test(*this, silent, code);
        write_scan_row(list, scan_row(pressure_field(shown(h, unit)), mechanism_short_name(code), u));
        const bool below = code == kFirstContact && vaporised(h);
        if (below) {
            // Miscible only because everything vaporises: the immiscible range lies above.
            a = std::max(a, h);
            code = mm >= -1.0 ? kept : kImmiscible;
        } else {
            if (u <= 0.0) {
                kept = code;
                mm = std::max(u, -1.0);
                b = h;
            }
            if (u >= 0.0) {
                Ai = u;
                a = h;
            }
        }
        double B = 0.0;
        bool done = false;
        if (u > -1.0 && !below) {
            double s;
            if (o > 0.0) {
                if ((u - t) * (h - o) < 0.0)
                    s = (h - o) / (u - t);
                else
                    s = u >= 0.0 ? -10.0 * h : -50.0 * h;
                if (u > 0.0 && u > t) code = previous;
            } else {
                s = u >= 0.0 ? -h : -5.0 * h;
            }
            B = std::min(std::max(h - s * u, 0.95 * h), 2.0 * h);
            done = B == h;
            previous = code;
            o = h;
            t = u;
        }
        if (!done) {
            if (!(a < B && B < b)) {
                if (-1.0 < mm && mm < Ai) {
                    B = (b * Ai - a * mm) / (Ai - mm);
                } else {
                    B = (a + b) / 2.0;
                }
                if (mm >= -1.0) code = kept;
            }
            if (B == h || (h * B > 0.0 && std::fabs(std::log(B / h)) <= 0.0001)) {
                h = B;
                done = true;
            }
        }
        if (end_probe(done, k, "C/V pressure", [&] {
                return scan_limit_message("C/V pressure scan", "pressures", pressure_text(a, unit),
                                          pressure_text(b, unit));
            }))
            break;
        const double mid = (a + b) / 2.0;
        h = std::max(std::min(B, std::max(b / D, mid)), std::min(a * D, mid));
    }
    p = h;
    if (code == kFirstContact)
        first_contact = h;
    else if (h >= first_contact)
        first_contact = 2.0 * h + 1.0;
    return code;
}

}  // namespace torquinal
