#include "envelope/env_px.h"

#include "envelope/env_px_support.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "lab/eos_lab.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Two saturation points of mixtures and at pressures this close (relative), with Z-factors this
// close, are one state.
constexpr double kSamePointPressure = 0x1p-23;
constexpr double kSamePointZ = 1e-6;
// Two splits of one boundary state may leave their incipient phase amounts apart: a rounding (one
// 0, the other 1e-17), or, next to a critical point where the state split next to the followed
// boundary stands for a search that did not settle, as much as such a state holds (1e-6). Within
// this they are one amount.
constexpr double kSamePointAmount = 1e-6;
// The smaller fraction of one grid mixture reached by a bisection (which stops within 2^-26 of
// it) and by the followed boundary: one mixture within this, relative.
constexpr double kSamePointMixture = 0x1p-24;
// How far (in ln P) the point settled on the boundary may lie from the search's: farther, it is
// another point.
constexpr double kSettleReach = 1e-4;
// The settled point's last Newton step at most, and the steps that stall in rounding next to a
// critical point (see SaturationCurve::solve); the step in ln P either side of a row between grid
// mixtures that finds a turn of the boundary in the mixture.
constexpr double kRowConverged = 1e-9;
constexpr double kRowStalled = 1e-8;
constexpr double kRowTurnStep = 1e-5;
constexpr int kRowTurnPasses = 3;

}  // namespace

KeywordTable& EnvPX::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EnvPX::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* EnvPX::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return Envelope::find_keyword(word);
}

std::string EnvPX::title() const
{
    return "Pressure-Composition Phase Envelope";
}

void EnvPX::reset(Command& command, EOSLab& lab, Writer& out)
{
    Envelope::reset(command, lab, out);
}

void EnvPX::clear_points()
{
    Envelope::clear_points();
    pressures.clear();
    feed_fractions.clear();
    injectant_fractions.clear();
}

void EnvPX::drop_last_point()
{
    if (point_count() == 0) return;
    const bool highest = pressures.back().value == max_pressure.value;
    Envelope::drop_last_point();
    pressures.pop_back();
    feed_fractions.pop_back();
    injectant_fractions.pop_back();
    if (pressures.empty()) return;
    last_pressure = pressures.back();
    last_feed_fraction = feed_fractions.back();
    last_injectant_fraction = injectant_fractions.back();
    if (highest) {
        max_pressure = pressures.front();
        for (const UnitValue& p : pressures)
            if (p.value > max_pressure.value) max_pressure = p;
    }
}

void EnvPX::reserve_points(std::size_t n)
{
    Envelope::reserve_points(n);
    pressures.reserve(n);
    feed_fractions.reserve(n);
    injectant_fractions.reserve(n);
}

double EnvPX::molecular_weight(const Tank& stream)
{
    const double moles = stream.total_moles();
    return moles > 0.0 ? stream.total_mass() / moles : 0.0;
}

bool EnvPX::mix_feed_injectant(Tank& out, const Tank& feed, const Tank& injection, double f, double y) const
{
    if (mole_basis) {
        if (!(feed.total_moles() > 0.0)) throw BadTank();
        out.assign_scaled(feed, f / feed.total_moles());
        if (y != 0.0) out.add_moles_of(injection, y);
    } else {
        if (!(feed.total_mass() > 0.0)) throw BadTank();
        out.assign_scaled(feed, f / feed.total_mass());
        if (y != 0.0) out.add_mass_of(injection, y);
    }
    return out.normalize(0.0);
}

void EnvPX::mixture_fractions(const Tank& mixture, double& f, double& y) const
{
    const Tank& feed = *feed_fluid;
    const Tank& injection = *injection_fluid;
    const auto share = [this](const Tank& t, int i) {
        return mole_basis ? t.moles(i) / t.total_moles() : t.mass(i) / t.total_mass();
    };
    // The amount z_i of the mixture is f F_i + y I_i: each component gives f = (z_i - I_i) /
    // (F_i - I_i) with a rounding of about (z_i + I_i) / |F_i - I_i| parts of the last bit, and
    // y likewise with F_i in place of I_i.
    double f_best = 0.0, y_best = 0.0;
    double f_error = HUGE_VAL, y_error = HUGE_VAL;
    const int n = std::min({mixture.size(), feed.size(), injection.size()});
    for (int i = 0; i < n; ++i) {
        const double z = share(mixture, i);
        const double a = share(feed, i);
        const double b = share(injection, i);
        const double d = std::fabs(a - b);
        if (!(d > 0.0)) continue;
        const double e_f = (z + b) / d;
        const double e_y = (z + a) / d;
        if (e_f < f_error) {
            f_error = e_f;
            f_best = (z - b) / (a - b);
        }
        if (e_y < y_error) {
            y_error = e_y;
            y_best = (z - a) / (b - a);
        }
    }
    if (!(f_error < HUGE_VAL)) return;
    if (f_best <= y_best) {
        f = std::clamp(f_best, 0.0, 1.0);
        y = 1.0 - f;
    } else {
        y = std::clamp(y_best, 0.0, 1.0);
        f = 1.0 - y;
    }
}

double EnvPX::next_fraction(double& first, double& second, int& counter)
{
    double& p = first;
    double& q = second;
    int& r = counter;
    if (q < 0.4999) {
        if (r < 0 || q > 0.00999) {
            q += 0.01;
            r = 0;
        } else if (q != 0.0) {
            q *= r % 3 == 1 ? 2.5 : 2.0;
            ++r;
        } else {
            q = 1e-12;
            r = 0;
        }
        p = 1.0 - q;
        return p;
    }
    if (r < 0 || p > 0.01001) {
        p -= 0.01;
        r = 0;
    } else if (p < 1.001e-12) {
        p = 0.0;
        r = 0;
    } else {
        p *= r % 3 == 1 ? 0.4 : 0.5;
        ++r;
    }
    q = 1.0 - p;
    return q;
}

int EnvPX::next_fraction_pair(double& a, double& b, int& counter)
{
    double u = 1.0;
    double v = 0.0;
    int c = 0;
    // The grid has fewer than 200 pairs; the bound only guards against a fraction that is not
    // a number.
    for (int step = 0; step < 1000; ++step) {
        next_fraction(u, v, c);
        if (!(a > v && u > b && u > 0.0)) break;
    }
    a = v;
    b = u;
    counter = 30 - c;
    return counter;
}

bool EnvPX::convert_mole_to_mass(double m0, double m1, double& x)
{
    if (!(m0 > 0.0 && m1 > 0.0)) return false;
    x = x * m1 / ((1.0 - x) * m0 + x * m1);
    return true;
}

bool EnvPX::convert_mass_to_mole(double m0, double m1, double& x)
{
    if (!(m0 > 0.0 && m1 > 0.0)) return false;
    x = (x / m1) / ((1.0 - x) / m0 + x / m1);
    return true;
}

bool EnvPX::mole_to_mass_fraction(double m0, double m1, double& x) const
{
    return mole_basis || convert_mole_to_mass(m0, m1, x);
}

bool EnvPX::mass_to_mole_fraction(double m0, double m1, double& x) const
{
    return mole_basis || convert_mass_to_mole(m0, m1, x);
}

SaturationCurve& EnvPX::line_curve(PVTCell& cell)
{
    Work& w = *work_;
    if (!w.row_curve) {
        w.row_curve = std::make_unique<SaturationCurve>(cell);
        w.row_curve->set_mixing(*feed_fluid, *injection_fluid, cell.temperature.value);
    }
    return *w.row_curve;
}

bool EnvPX::settle_row(PVTCell& cell, double& f, double& y)
{
    // Next to a critical point a saturation search stops short of its point by more than the
    // printed digits (its iteration on the K-values crawls there): Newton's method on the
    // boundary of the trace's line of mixtures settles the row. A row of a grid mixture is
    // settled with its mixture held. A row between grid mixtures (a bisection's side, whose
    // mixture the bisection's last step places) is settled with its pressure held, where the
    // mixture is well told; where the boundary turns in the mixture (a bisection toward a mixture
    // without a saturation point ends at such a turn, next to a near-critical injectant), the
    // mixture of one saturation point has another close by in pressure, and the row is settled
    // onto the turn itself, which the searches of any writing of the deck bracket alike.
    if (!work_ || !(y > 0.0 && y < 1.0) || cell.phase_count != 2 ||
        std::min(cell.liquid.amount, cell.vapor.amount) > kBoundaryAmount || !near_critical_state(cell))
        return false;
    Work& w = *work_;
    SaturationCurve& curve = line_curve(cell);
    SaturationCurve::Point& q = w.row_point;
    const double m_feed = molecular_weight(*feed_fluid), m_inj = molecular_weight(*injection_fluid);
    double ym = y;
    if (!mass_to_mole_fraction(m_feed, m_inj, ym) || !curve.take(cell, q)) return false;
    const int held_t = curve.mixing(), held_p = curve.ln_p();
    const std::size_t mi = std::size_t(held_t), pi = std::size_t(held_p);
    const double ln_p = q.v[pi];
    q.v[mi] = ym;
    double a = f, b = y;
    int counter = 0;
    next_fraction_pair(a, b, counter);
    const bool grid = (a == f && b == y) || (a == y && b == f);
    if (grid ? !curve.solve(q, held_t, ym, kRowConverged, kRowStalled)
             : !curve.solve(q, held_p, ln_p, kRowConverged, kRowStalled))
        return false;
    if (!grid) {
        // The mixture at ln P - h and + h: a turn between them is the vertex of the parabola
        // through the three, found again with steps a tenth as long about it.
        SaturationCurve::Point& r = w.row_next;
        double h = kRowTurnStep;
        for (int pass = 0; pass < kRowTurnPasses; ++pass, h *= 0.1) {
            const double x0 = q.v[pi];
            double t[3] = {0.0, q.v[mi], 0.0};
            bool solved = true;
            for (int k : {0, 2}) {
                r = q;
                solved = solved && curve.solve(r, held_p, x0 + (k - 1) * h, kRowConverged, kRowStalled);
                t[k] = r.v[mi];
            }
            const double curvature = t[0] - 2.0 * t[1] + t[2];
            if (!solved || !((t[1] - t[0]) * (t[2] - t[1]) < 0.0 && curvature != 0.0)) break;
            const double x = x0 + 0.5 * h * (t[0] - t[2]) / curvature;
            r = q;
            if (!(std::fabs(x - x0) <= h) || !curve.solve(r, held_p, x, kRowConverged, kRowStalled)) break;
            q = r;
        }
    }
    if (!(std::fabs(q.v[pi] - ln_p) <= kSettleReach) ||
        !(std::fabs(q.v[mi] - ym) <= kSettleReach * std::min(ym, 1.0 - ym)))
        return false;
    double y_settled = q.v[mi];
    mole_to_mass_fraction(m_feed, m_inj, y_settled);
    const double f_settled = 1.0 - y_settled;
    cell.save(w.unsettled);
    mix_into(*cell.feed, f_settled, y_settled);
    if (split_beside(cell, curve, q)) {
        f = f_settled;
        y = y_settled;
        return true;
    }
    cell.restore_and_check(w.unsettled);
    return false;
}

bool EnvPX::same_as_last_row(const PVTCell& cell, double f, double y) const
{
    // The boundary followed to a new mixture gives its saturation point, which the walk then
    // records as that grid mixture's (its fractions a rounding or a bisection's last step apart,
    // where the grid's are at least 1e-12 and the smaller one at least a factor 2 apart, its
    // pressures a part in 1e7 apart, its incipient phase's amounts a rounding apart, as the
    // followed curve and the search settle): one state, reached twice, is one point, also where
    // one side of a change split into a phase of next to nothing and the other did not (two
    // phases and one). Two incipient phases of one mixture at one pressure (at a corner) are two:
    // their Z-factors differ.
    const auto same_z = [](double a, double b) { return std::fabs(a - b) <= kSamePointZ * std::fabs(b); };
    const auto same_mixture = [&] {
        const double smaller = std::min(f, y);
        const double smaller_last = std::min(feed_fractions.back(), injectant_fractions.back());
        return std::fabs(y - injectant_fractions.back()) <= 1e-13 ||
               std::fabs(smaller - smaller_last) <= kSamePointMixture * smaller_last;
    };
    const auto same_count = [&] {
        const int a = phase_codes.back(), b = cell.phase_count;
        return a == b || (std::min(a, b) == 1 && std::max(a, b) == 2);
    };
    return point_count() > 0 && !cell.is_trivial_result() && same_count() && same_mixture() &&
           std::fabs(cell.pressure.value / pressures.back().value - 1.0) <= kSamePointPressure &&
           std::fabs(liquid_fractions.back() - std::clamp(cell.liquid.amount, 0.0, 1.0)) <= kSamePointAmount &&
           same_z(cell.liquid.z, liquid_z.back()) && same_z(cell.vapor.z, gas_z.back());
}

bool EnvPX::record_point(PVTCell& cell, double f, double y, double x)
{
    const double p = cell.pressure.value;
    if (!(p >= lower_pressure.value && p <= upper_pressure.value) || same_as_last_row(cell, f, y)) return false;
    // The two sides of a step across a corner where another incipient phase's line takes over:
    // the corner's rows first, the far line's in place of the cell's own when it stands for it.
    if (!in_corner_ && sides_of_corner(cell, f, y) && record_corner_rows(cell, y)) return true;
    if (!cell.is_trivial_result()) {
        record_later_critical_point(cell, f, y);
        record_critical_point_before(cell, f, y);
    }
    if (!Envelope::record_point(cell, x)) return false;
    feed_fractions.push_back(f);
    injectant_fractions.push_back(y);
    pressures.push_back(cell.pressure);
    last_pressure = cell.pressure;
    if (p > max_pressure.value) max_pressure = cell.pressure;
    last_feed_fraction = f;
    last_injectant_fraction = y;
    return true;
}

}  // namespace torquinal
