#include "equil/saturation_curve.h"

#include "base/num_constants.h"
#include "equil/ldlt.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Newton steps of one solve at most; a start that needs more is too far from the curve.
constexpr int kSolveSteps = 25;
// A solve has converged when no variable moved by more than this in its last step.
constexpr double kConverged = 1e-11;
// Largest moves of one step: ln K, ln T and ln P.
constexpr double kMaxLnKStep = 2.0;
constexpr double kMaxLnTStep = 0.1;
constexpr double kMaxLnPStep = 1.0;
constexpr double kMaxMixingStep = 0.25;
// The temperature column of the Jacobian by a forward difference of this step in ln T; the
// mixing column by one of this step in the mixing fraction.
constexpr double kLnTDifference = 1e-6;
constexpr double kMixingDifference = 1e-8;
// An incipient phase whose ln K spread is below this is taken for the feed itself, unless a
// ln K is the held variable.
constexpr double kTrivialSpread = 1e-6;
// ln K are kept within the range of the exponential.
constexpr double kLnKLimit = 700.0;
// The secant of a turning-point search: its first step in ln P, its largest step, its
// converged step and its number of steps.
constexpr double kTurnFirstStep = 0.02;
constexpr double kTurnMaxStep = 0.3;
constexpr double kTurnConverged = 1e-9;
constexpr int kTurnSteps = 30;

inline int sign_of(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

SaturationCurve::SaturationCurve(PVTCell& cell)
    : charz_(cell.charzation()), eos_(charz_->eos()), n_(0), errors_(&cell.errors()), cell_charz_(charz_),
      n_all_(charz_->count())
{
    std::vector<char> held(std::size_t(n_all_), 0);
    for (int i = 0; i < n_all_; ++i) held[std::size_t(i)] = cell.feed->moles(i) > 0.0;
    choose_components(held);
    for (int i = 0; i < n_; ++i) z_[std::size_t(i)] = std::max(cell.feed->moles(component(i)), amount_floor);
}

SaturationCurve::~SaturationCurve() = default;

void SaturationCurve::choose_components(const std::vector<char>& held)
{
    std::vector<int> index;
    for (int i = 0; i < n_all_; ++i)
        if (held[std::size_t(i)]) index.push_back(i);
    if (index.empty())
        for (int i = 0; i < n_all_; ++i) index.push_back(i);
    if (index == index_ && n_ == int(index.size())) return;
    index_ = std::move(index);
    n_ = int(index_.size());
    if (n_ == n_all_) {
        part_ = {};
        charz_ = cell_charz_;
    } else {
        part_ = cell_charz_->part(index_);
        charz_ = part_.get();
    }
    const std::size_t n = std::size_t(n_);
    for (std::vector<double>* v : {&z_, &w_, &x_, &ln_phi_w_, &ln_phi_z_, &dlnp_, &dlnt_, &y0_, &yt_, &yp_, &scratch_})
        v->assign(n, 0.0);
    residual_.assign(n + 1, 0.0);
    matrix_.assign(n * (n + 1) / 2, 0.0);
    if (mixing_) {
        near_.assign(n, 0.0);
        far_.assign(n, 0.0);
        z_shifted_.assign(n, 0.0);
        x_shifted_.assign(n, 0.0);
    }
    t_ = {};
    t_shifted_ = {};
    feed_ = {};
    incipient_ = {};
    feed_shifted_ = {};
    incipient_shifted_ = {};
    t_at_ = 0.0;
    t_shifted_at_ = 0.0;
}

void SaturationCurve::set_ln_k(Point& p, const std::vector<double>& ln_k) const
{
    p.v.resize(std::size_t(n_));
    for (int i = 0; i < n_; ++i) {
        const std::size_t c = std::size_t(component(i));
        p.v[std::size_t(i)] = c < ln_k.size() ? ln_k[c] : 0.0;
    }
}

void SaturationCurve::set_mixing(const Tank& near, const Tank& far, double T)
{
    std::vector<char> held(std::size_t(n_all_), 0);
    for (int i = 0; i < n_all_; ++i) held[std::size_t(i)] = near.moles(i) > 0.0 || far.moles(i) > 0.0;
    mixing_ = true;
    choose_components(held);
    const std::size_t n = std::size_t(n_);
    near_.resize(n);
    far_.resize(n);
    z_shifted_.resize(n);
    x_shifted_.resize(n);
    const double a = near.total_moles() > 0.0 ? 1.0 / near.total_moles() : 0.0;
    const double b = far.total_moles() > 0.0 ? 1.0 / far.total_moles() : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        near_[i] = near.moles(component(int(i))) * a;
        far_[i] = far.moles(component(int(i))) * b;
    }
    t_fixed_ = T;
}

void SaturationCurve::mixture(double t, std::vector<double>& z) const
{
    // From the near end: a mixture next to it keeps the near end's amounts to the last bit.
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = std::max(near_[i] + t * (far_[i] - near_[i]), amount_floor);
}

void SaturationCurve::records_at(double T, PtrTo<EOS_T_Parms>& t, PtrTo<EOS_C_Parms>& feed,
                                 PtrTo<EOS_C_Parms>& incipient)
{
    t = charz_->t_parms(T);
    if (!feed) {
        feed = eos_->make_c_parms(*t, *errors_);
        incipient = eos_->make_c_parms(*t, *errors_);
    } else {
        eos_->attach_t_parms(*feed, *t);
        eos_->attach_t_parms(*incipient, *t);
    }
    eos_->set_composition(*feed, {z_.data(), z_.size()});
}

void SaturationCurve::at_temperature(double T)
{
    if (T == t_at_) return;
    records_at(T, t_, feed_, incipient_);
    t_at_ = T;
}

int SaturationCurve::solve_roots(EOS_C_Parms& c, int request, int fallback) const
{
    int label = 0;
    eos_->solve_z(c, request, label, fallback);
    return request;
}

bool SaturationCurve::take(const PVTCell& cell, Point& p) const
{
    if (cell.phase_count != 2 || int(cell.ln_k.size()) != n_all_) return false;
    const bool incipient_vapour = cell.vapor.amount < cell.liquid.amount;
    if (std::min(cell.vapor.amount, cell.liquid.amount) > 1e-6) return false;
    if (!(cell.temperature.value > 0.0) || !(cell.pressure.value > 0.0)) return false;
    p.v.resize(std::size_t(n_) + 2);
    for (int i = 0; i < n_; ++i) {
        const double k = cell.ln_k[std::size_t(component(i))];
        p.v[std::size_t(i)] = incipient_vapour ? k : -k;
    }
    p.v[std::size_t(n_)] = std::log(cell.temperature.value);
    p.v[std::size_t(n_) + 1] = std::log(cell.pressure.value);
    p.incipient_vapour = incipient_vapour;
    p.kind = incipient_vapour ? 1 : -1;
    p.feed_root = incipient_vapour ? cell.liquid.root_kind : cell.vapor.root_kind;
    p.incipient_root = incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
    return true;
}

void SaturationCurve::start_of(const Point& p, SaturationStart& start) const
{
    // The absent components' ln K play no part in a search on the feed without them.
    start.ln_k.assign(std::size_t(n_all_), 0.0);
    for (int i = 0; i < n_; ++i) start.ln_k[std::size_t(component(i))] = p.v[std::size_t(i)];
    start.pressure = std::exp(p.v[std::size_t(n_) + 1]);
    start.root_kind = p.incipient_root;
}

bool SaturationCurve::evaluate(Point& p, bool temperature_column)
{
    const std::size_t n = std::size_t(n_);
    const double T = mixing_ ? t_fixed_ : std::exp(p.v[n]);
    const double P = std::exp(p.v[n + 1]);
    if (!(T > 0.0) || !std::isfinite(T) || !(P > 0.0) || !std::isfinite(P)) return false;
    if (mixing_) {
        if (!std::isfinite(p.v[n])) return false;
        mixture(p.v[n], z_);
    }
    at_temperature(T);
    if (mixing_) eos_->set_composition(*feed_, {z_.data(), n});

    sum_w_ = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = std::clamp(p.v[i], -kLnKLimit, kLnKLimit);
        w_[i] = z_[i] * std::exp(v);
        sum_w_ += w_[i];
    }
    if (!(sum_w_ > 0.0) || !std::isfinite(sum_w_)) return false;
    for (std::size_t i = 0; i < n; ++i) x_[i] = std::max(w_[i] / sum_w_, amount_floor);

    eos_->set_composition(*incipient_, {x_.data(), n});
    eos_->set_pressure(*feed_, P);
    eos_->set_pressure(*incipient_, P);
    const int e = p.kind < 0 ? -1 : 1;
    const int feed_root = solve_roots(*feed_, 0, -e);
    const int request = feed_root > 0 ? -1 : sign_of(p.incipient_root);
    const int incipient_root = solve_roots(*incipient_, request, -sign_of(feed_root));
    p.feed_root = feed_root;
    if (feed_root < 0) p.incipient_root = incipient_root;

    eos_->ln_fugacity(*feed_, {ln_phi_z_.data(), n});
    eos_->ln_fugacity(*incipient_, {ln_phi_w_.data(), n});
    eos_->ln_fugacity_dlnp(*incipient_, {dlnp_.data(), n}, false);
    eos_->ln_fugacity_dlnp(*feed_, {dlnp_.data(), n}, true);
    eos_->ln_fugacity_dn(*incipient_, {matrix_.data(), matrix_.size()});
    for (std::size_t i = 0; i < n; ++i) {
        residual_[i] = p.v[i] + ln_phi_w_[i] - ln_phi_z_[i];
        matrix_[i * (i + 3) / 2] += 1.0 / x_[i];
    }
    residual_[n] = sum_w_ - 1.0;

    temperature_column_ = temperature_column;
    dsum_ = 0.0;
    if (temperature_column) {
        // ln phi of both phases a small step along the variable held in ln_t() (a slightly
        // higher temperature, or a slightly larger mixing fraction at the same ln K, the sum of
        // w following the feed), each on the root it took.
        const double* x_shifted = x_.data();
        double h = kLnTDifference;
        if (mixing_) {
            h = kMixingDifference;
            if (T != t_shifted_at_) {
                records_at(T, t_shifted_, feed_shifted_, incipient_shifted_);
                t_shifted_at_ = T;
            }
            mixture(p.v[n] + h, z_shifted_);
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                sum += x_shifted_[i] = z_shifted_[i] * std::exp(std::clamp(p.v[i], -kLnKLimit, kLnKLimit));
            if (!(sum > 0.0) || !std::isfinite(sum)) return false;
            dsum_ = (sum - sum_w_) / h;
            for (std::size_t i = 0; i < n; ++i) x_shifted_[i] = std::max(x_shifted_[i] / sum, amount_floor);
            eos_->set_composition(*feed_shifted_, {z_shifted_.data(), n});
            x_shifted = x_shifted_.data();
        } else {
            const double T2 = T * std::exp(kLnTDifference);
            if (T2 != t_shifted_at_) {
                records_at(T2, t_shifted_, feed_shifted_, incipient_shifted_);
                t_shifted_at_ = T2;
            }
        }
        eos_->set_composition(*incipient_shifted_, {x_shifted, n});
        eos_->set_pressure(*feed_shifted_, P);
        eos_->set_pressure(*incipient_shifted_, P);
        solve_roots(*feed_shifted_, sign_of(feed_root), -e);
        solve_roots(*incipient_shifted_, sign_of(incipient_root), -sign_of(feed_root));
        eos_->ln_fugacity(*feed_shifted_, {dlnt_.data(), n});
        eos_->ln_fugacity(*incipient_shifted_, {scratch_.data(), n});
        distance_slope_ = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            dlnt_[i] = ((scratch_[i] - dlnt_[i]) - (ln_phi_w_[i] - ln_phi_z_[i])) / h;
            distance_slope_ += x_[i] * dlnt_[i];
        }
    }
    for (double r : residual_)
        if (!std::isfinite(r)) return false;

    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(matrix_.data(), pmin, pabs, n_);
    return pabs > rr_tol && std::isfinite(pmin);
}

bool SaturationCurve::step(int held, double move, bool tangent_only, bool coupled, std::vector<double>& dv)
{
    const std::size_t n = std::size_t(n_);
    const bool t_free = held != ln_t();
    const bool p_free = held != ln_p();
    // The ln K block of the Jacobian is (X^-1 + H) X with X = diag(x): each column solved for
    // through the factor of the symmetric matrix, then divided by x.
    auto solve_column = [&](const double* rhs, std::vector<double>& y) {
        std::copy(rhs, rhs + n, y.begin());
        ldlt_solve_packed(matrix_.data(), y.data(), n_);
        for (std::size_t i = 0; i < n; ++i) y[i] /= x_[i];
    };
    // With `coupled` the held variable's own column enters when it moves (the temperature
    // column only when the evaluation made it); without, a move of the held variable leaves
    // the other free variables where the remaining equations put them.
    const bool t_column = t_free || (coupled && temperature_column_ && move != 0.0);
    const bool p_column = p_free || (coupled && move != 0.0);
    for (std::size_t i = 0; i < n; ++i) scratch_[i] = tangent_only ? 0.0 : -residual_[i];
    solve_column(scratch_.data(), y0_);
    if (p_column) solve_column(dlnp_.data(), yp_);
    if (t_column) solve_column(dlnt_.data(), yt_);
    const double r_n = tangent_only ? 0.0 : -residual_[n];
    double w0 = 0.0, wt = 0.0, wp = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        w0 += w_[i] * y0_[i];
        if (t_column) wt += w_[i] * yt_[i];
        if (p_column) wp += w_[i] * yp_[i];
    }
    // dk = y0 - yt dT - yp dP with sum w dk + dsum dT = r_n and the held variable (the sum
    // depends on the mixing fraction of a mixing path, not on the temperature).
    wt -= dsum_;
    double dT = 0.0, dP = 0.0;
    if (!t_free) {
        dT = move;
        dP = (w0 - r_n - wt * dT) / wp;
    } else if (!p_free) {
        dP = move;
        dT = (w0 - r_n - wp * dP) / wt;
    } else {
        const std::size_t s = std::size_t(held);
        const double a11 = wt, a12 = wp, b1 = w0 - r_n;
        const double a21 = yt_[s], a22 = yp_[s], b2 = y0_[s] - move;
        const double det = a11 * a22 - a12 * a21;
        dT = (b1 * a22 - a12 * b2) / det;
        dP = (a11 * b2 - a21 * b1) / det;
    }
    dv.resize(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        double d = y0_[i];
        if (t_column) d -= yt_[i] * dT;
        if (p_column) d -= yp_[i] * dP;
        dv[i] = d;
    }
    dv[n] = dT;
    dv[n + 1] = dP;
    for (double d : dv)
        if (!std::isfinite(d)) return false;
    return true;
}

bool SaturationCurve::solve(Point& p, int held, double value, double converged, double stalled)
{
    if (!(converged > 0.0)) converged = kConverged;
    const std::size_t n = std::size_t(n_);
    if (p.v.size() != n + 2 || held < 0 || held >= variables()) return false;
    Point& q = trial_;
    q = p;
    std::vector<double>& dv = step_;
    double before = HUGE_VAL;
    for (int k = 0; k < kSolveSteps; ++k) {
        if (!evaluate(q, held != ln_t())) return false;
        if (!step(held, value - q.v[std::size_t(held)], false, false, dv)) return false;
        double scale = 1.0;
        for (std::size_t i = 0; i < n; ++i) scale = std::min(scale, kMaxLnKStep / std::max(std::fabs(dv[i]), 1e-300));
        scale = std::min(scale, (mixing_ ? kMaxMixingStep : kMaxLnTStep) / std::max(std::fabs(dv[n]), 1e-300));
        scale = std::min(scale, kMaxLnPStep / std::max(std::fabs(dv[n + 1]), 1e-300));
        double largest = 0.0;
        for (std::size_t i = 0; i < n + 2; ++i) {
            q.v[i] += scale * dv[i];
            largest = std::max(largest, std::fabs(scale * dv[i]));
        }
        q.v[std::size_t(held)] = value;
        const bool stalls = scale == 1.0 && largest <= stalled && largest >= before;
        before = scale == 1.0 ? largest : HUGE_VAL;
        if (scale == 1.0 && (largest <= converged || stalls)) {
            if (held >= n_) {
                const auto [lo, hi] = std::minmax_element(q.v.begin(), q.v.begin() + n_);
                if (*hi - *lo <= kTrivialSpread) return false;
            }
            p = q;
            return true;
        }
    }
    return false;
}

bool SaturationCurve::split_next_to(PVTCell& cell, const Point& p, double amount) const
{
    // The cell's feed at its temperature and pressure, split from the point's K-values without
    // stability tests (the point already told the phases apart).
    for (int i = 0; i < n_; ++i) {
        const double v = p.v[std::size_t(i)];
        const std::size_t c = std::size_t(component(i));
        cell.ln_k[c] = p.incipient_vapour ? v : -v;
        cell.k[c] = std::exp(cell.ln_k[c]);
    }
    cell.liquid.amount = p.incipient_vapour ? 1.0 : 0.0;
    cell.vapor.amount = 1.0 - cell.liquid.amount;
    cell.phase_count = 2;
    const Init2 init2 = cell.init2;
    const TestLevel test1 = cell.test1, test2 = cell.test2;
    cell.init2 = Init2::previous;
    cell.test1 = cell.test2 = TestLevel::never;
    cell.flash();
    cell.init2 = init2;
    cell.test1 = test1;
    cell.test2 = test2;
    if (cell.phase_count != 2 || !(std::min(cell.liquid.amount, cell.vapor.amount) <= amount)) return false;
    // The point's incipient phase is the split's smaller one, however the flash names the two:
    // which one it calls the liquid follows their densities with the volume translation, which
    // may cross between the point and the split (the K-values then change sign).
    double along = 0.0;
    for (int i = 0; i < n_; ++i) {
        const double v = p.v[std::size_t(i)];
        along += cell.ln_k[std::size_t(component(i))] * (p.incipient_vapour ? v : -v);
    }
    const bool named_as_point = along >= 0.0;
    return ((cell.vapor.amount < cell.liquid.amount) == p.incipient_vapour) == named_as_point;
}

bool SaturationCurve::feed_denser(Point& p, bool& denser)
{
    if (p.v.size() != std::size_t(n_) + 2 || !evaluate(p, false)) return false;
    denser = eos_->is_denser(*feed_, *incipient_);
    return true;
}

bool SaturationCurve::same_piece(const Point& a, const Point& b, double apart) const
{
    if (a.v.size() != std::size_t(n_) + 2 || b.v.size() != a.v.size()) return false;
    if (b.feed_root * a.feed_root <= 0 || b.incipient_root * a.incipient_root <= 0) return false;
    const auto first = [](const Point& q) { return q.v.begin(); };
    const auto lead = std::max_element(first(a), first(a) + n_,
                                       [](double x, double y) { return std::fabs(x) < std::fabs(y); }) - first(a);
    if (b.v[std::size_t(lead)] * a.v[std::size_t(lead)] <= 0.0) return false;
    const auto spread = [&](const Point& q) {
        const auto [lo, hi] = std::minmax_element(first(q), first(q) + n_);
        return *hi - *lo;
    };
    return spread(b) >= apart * spread(a);
}

bool SaturationCurve::tangent(Point& p, int held, std::vector<double>& dv, bool coupled)
{
    if (p.v.size() != std::size_t(n_) + 2 || held < 0 || held >= variables()) return false;
    if (!evaluate(p, true)) return false;
    return step(held, 1.0, true, coupled, dv);
}

bool SaturationCurve::temperature_slope(Point& p, double& slope)
{
    if (p.v.size() != std::size_t(n_) + 2 || !evaluate(p, true)) return false;
    if (!step(ln_p(), 1.0, true, true, slope_step_)) return false;
    slope = slope_step_[std::size_t(ln_t())];
    return true;
}

bool SaturationCurve::turning_point(Point& p, double direction)
{
    const std::size_t t = std::size_t(ln_t());
    const int held = ln_p();
    Point q = p;
    std::vector<double>& dv = slope_step_;
    const auto same_branch = [&](const Point& r) {
        return r.feed_root * p.feed_root > 0 && r.incipient_root * p.incipient_root > 0;
    };
    // dlnT/dlnP at q after solving q onto the curve at ln P = x.
    const auto slope_at = [&](double x, double& s) {
        return solve(q, held, x) && same_branch(q) && temperature_slope(q, s) && std::isfinite(s);
    };
    double x0 = q.v[std::size_t(held)];
    double s0 = 0.0;
    if (!slope_at(x0, s0)) return false;
    const double t_start = q.v[t];
    // Up the temperature (times direction) along ln P.
    double h = (direction * s0 >= 0.0 ? 1.0 : -1.0) * kTurnFirstStep;
    for (int k = 0; k < kTurnSteps; ++k) {
        const double x1 = x0 + h;
        for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += h * dv[i];
        double s1 = 0.0;
        if (!slope_at(x1, s1)) return false;
        if (std::fabs(h) <= kTurnConverged) {
            // Not a turning point on the side asked for: the temperature went the other way.
            if (direction * (q.v[t] - t_start) < 0.0) return false;
            p = q;
            return true;
        }
        const double ds = s1 - s0;
        double next = ds != 0.0 ? -s1 * h / ds : h;
        const double limit = std::min(kTurnMaxStep, 4.0 * std::fabs(h));
        next = std::clamp(next, -limit, limit);
        if (!std::isfinite(next)) return false;
        x0 = x1;
        s0 = s1;
        h = next == 0.0 ? kTurnConverged : next;
    }
    return false;
}

}  // namespace torquinal
