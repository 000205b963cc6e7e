#include "expt/cv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "equil/ldlt.h"
#include "base/num_constants.h"
#include "expt/contact_test.h"
#include "expt/miscibility_report.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "io/writer.h"

namespace torquinal {

namespace {

// Marks Krise, Kdrop and Kfinal that are not yet set.
constexpr double kUnset = 4.0;
// A rise or fall of the immiscibility by half a percent counts.
constexpr double kChange = 0.995;
// Sum of absolute composition changes below which a cell has settled.
constexpr double kSettled = 2e-6;

double sum_abs_difference(const double* a, const double* b, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::fabs(a[i] - b[i]);
    return sum;
}

}  // namespace

double extrapolate_stage(const double* x, const double* y, const double* weight, int count, double x_s, double y_s)
{
    // g = 10 e^0.2 with e the solver's tolerance 4.5 x 2^-52: the near-critical tolerance.
    const double g = large_step;
    double constant = 0.0;
    fit_rational_least_squares(x, y, weight, count, 0, 0, &constant);
    if (4.0 * g * g >= constant) return -1.0;
    double c[3] = {0.0, 0.0, 0.0};
    fit_rational_least_squares(x, y, weight, count, 1, 1, c);
    double p0 = c[0], p1 = c[1], q1 = c[2];
    if (p1 - q1 * p0 < 0.0 || p1 < 0.0 || q1 < 0.0 || q1 > 1000.0) {
        double line[2] = {0.0, 0.0};
        fit_rational_least_squares(x, y, weight, count, 1, 0, line);
        p0 = line[0];
        p1 = line[1];
        q1 = 0.0;
    }
    const double P = q1 * x_s;
    const double S = 1.0 + P;
    const double U = ((p1 * x_s + p0 - 2.0 * (p1 * x_s - p0 * P) / (3.0 * S)) * P / S + p0) / S;
    return -y_s > U ? -1.0 : U;
}

void classify_stages(ChainWork& w, long long cells)
{
    for (long long s = 1; s <= cells; ++s) {
        w.x[s] = 1.0 / std::sqrt(double(s));
        w.weight[s] = 0.0;
        if (w.k_final[s] < kUnset) {
            w.weight[s] = 1.0;
            w.code[s] = kCondensingVaporizing;
        } else if (w.k_max[s] != 0.0) {
            w.k_final[s] = w.k_min[s];
            w.code[s] = w.k_drop[s] >= w.k_rise[s] ? kVaporizingDrive : kCondensingDrive;
        } else {
            w.k_final[s] = -1.0;
            w.code[s] = kFirstContact;
        }
    }
}

double extrapolate_stages(const ChainWork& w, long long cells, double y_min, std::vector<std::string>* rows)
{
    double V = y_min;
    if (rows != nullptr) rows->reserve(std::size_t(cells));
    for (long long s = 1; s <= cells; ++s) {
        if (w.weight[s] > 0.0) {
            const long long h = (s + 1) / 2;
            V = extrapolate_stage(&w.x[h], &w.k_final[h], &w.weight[h], int(s - h + 1), w.x[s], w.k_final[s]);
        } else {
            V = y_min;
        }
        if (rows != nullptr) {
            char line[96];
            std::snprintf(line, sizeof line, "%5lld         %-6s%17.5e%17.4e", s, mechanism_short_name(w.code[s]),
                          w.k_final[s], V >= kUnset ? w.k_final[s] : V);
            rows->emplace_back(line);
        }
    }
    return V;
}

double chain_result(int& mechanism, double v_last, double O, double J, double Kc)
{
    if (mechanism == kFirstContact) return -1.0;
    const double y_min = std::min(O, J);
    if (y_min > std::min(v_last, Kc)) {
        mechanism = kCondensingVaporizing;
        return std::min(v_last, Kc);
    }
    mechanism = J >= O ? kVaporizingDrive : kCondensingDrive;
    return y_min > 0.0 ? y_min : -1.0;
}

namespace {

// The mixing-cell chain of a C/V test: its work vectors per cell (A the staying fluid, B the
// moving fluid, L the ln K of the cell's last flash), the smallest immiscibilities that rose
// (O), dropped (J) and settled (Kc) late in the chain, and the last cell q behind which every
// cell has settled.
struct Chain {
    Chain(MiscExpt& expt, int& mechanism)
        : expt(expt), cell(expt.cell()), w(expt.chain_work), mechanism(mechanism), n(std::size_t(cell.n)),
          cells(expt.cells), half(cells / 2)
    {
    }

    double* A(long long c) const { return w.staying.data() + std::size_t(c) * n; }
    double* B(long long c) const { return w.moving.data() + std::size_t(c) * n; }
    double* L(long long c) const { return w.ln_k.data() + std::size_t(c) * n; }
    std::span<double> span_of(double* p) const { return std::span<double>(p, n); }
    // The phase of a flash on the injection side of the feed-to-injection change.
    bool injection_side() const
    {
        return mechanism_sign_test(w.feed_moles, w.injection_moles, *cell.nfl, *cell.nfv);
    }

    MiscExpt& expt;
    PVTCell& cell;
    ChainWork& w;
    int& mechanism;
    std::size_t n;
    long long cells;
    long long half;
    double O = kUnset;
    double J = kUnset;
    double Kc = kUnset;
    long long q = 0;
};

void size_chain_work(Chain& ch)
{
    ChainWork& w = ch.w;
    const std::size_t n = ch.n;
    const std::size_t slots = std::size_t(ch.cells) + 1;
    w.staying.resize(slots * n);
    w.moving.resize(slots * n);
    w.ln_k.resize(slots * n);
    w.mixture.resize(n);
    w.feed_moles.resize(n);
    w.injection_moles.resize(n);
    for (std::vector<double>* v : {&w.k_cur, &w.k_min, &w.k_max, &w.k_rise, &w.k_drop, &w.k_final, &w.x, &w.y,
                                   &w.weight})
        v->resize(slots);
    w.code.resize(slots);
}

// After the vaporizing drive's contact test: every cell holds the phase it leaves behind (on
// the feed's side) with its K-values, as staying and moving fluid, and its immiscibility.
void fill_from_vaporizing_drive(Chain& ch)
{
    PVTCell& cell = ch.cell;
    ChainWork& w = ch.w;
    const std::size_t n = ch.n;
    const double k_init = phase_difference_squared(cell);
    std::copy(cell.ln_k.begin(), cell.ln_k.end(), ch.L(0));
    copy_moles(ch.injection_side() ? *cell.eql : *cell.eqv, ch.span_of(ch.A(0)));
    for (long long c = 0; c <= ch.cells; ++c) {
        w.k_cur[c] = w.k_min[c] = w.k_max[c] = k_init;
        w.k_rise[c] = w.k_drop[c] = w.k_final[c] = kUnset;
        if (c > 0) {
            std::copy(ch.A(0), ch.A(0) + n, ch.A(c));
            std::copy(ch.L(0), ch.L(0) + n, ch.L(c));
        }
        std::copy(ch.A(c), ch.A(c) + n, ch.B(c));
    }
}

// After the condensing drive's contact test: cell 0 holds the fluid injected into the chain.
void inject_from_condensing_drive(Chain& ch)
{
    PVTCell& cell = ch.cell;
    ch.w.k_cur[0] = phase_difference_squared(cell);
    std::copy(cell.ln_k.begin(), cell.ln_k.end(), ch.L(0));
    copy_moles(ch.injection_side() ? *cell.eqv : *cell.eql, ch.span_of(ch.B(0)));
    std::copy(ch.B(0), ch.B(0) + ch.n, ch.A(0));
}

// Cell m receives the moving fluid of cell m - 1: half of each, flashed from K-values moved
// toward the arriving fluid's. False when the flash failed.
bool mix_cell(Chain& ch, long long m)
{
    ChainWork& w = ch.w;
    const std::size_t n = ch.n;
    std::vector<double>& z = w.mixture;
    double P = w.k_cur[m - 1] > 0.0 ? 1.0 : 0.0;
    if (w.k_cur[m] > 0.0) P *= 0.5;
    double* Lm = ch.L(m);
    const double* Lp = ch.L(m - 1);
    for (std::size_t i = 0; i < n; ++i) Lm[i] += P * (Lp[i] - Lm[i]);
    const double* Am = ch.A(m);
    const double* Bp = ch.B(m - 1);
    for (std::size_t i = 0; i < n; ++i) z[i] = 0.5 * Am[i] + 0.5 * Bp[i];
    ch.expt.set_mixture(z);
    set_ln_k(ch.cell, std::span<const double>(Lm, n));
    ch.cell.flash();
    if (ch.expt.failed()) return false;
    if (ch.cell.phase_count > 1 && ch.cell.vapor.amount * ch.cell.liquid.amount > 0.0) ch.mechanism = kImmiscible;
    return true;
}

// The cell's immiscibility W against its history: the smallest value before a rise, the
// smallest after a drop, and the final value once it stops dropping; late in the chain they
// update O, J and Kc.
void track_immiscibility(Chain& ch, long long m, long long N)
{
    ChainWork& w = ch.w;
    const double W = phase_difference_squared(ch.cell);
    if (W > 0.0 || w.k_cur[m] > 0.0 || w.k_cur[m - 1] > 0.0) {
        w.k_min[m] = std::min(w.k_min[m], W);
        w.k_max[m] = std::max(w.k_max[m], W);
        if (w.k_min[m] < kChange * W) {
            w.k_rise[m] = std::min(w.k_rise[m], w.k_min[m]);
            if (m > ch.half) ch.O = std::min(ch.O, w.k_min[m]);
        }
        if (W < kChange * w.k_max[m]) {
            w.k_drop[m] = std::min(w.k_drop[m], W);
            if (N > ch.half) ch.J = std::min(ch.J, W);
        }
        if (kChange * W > w.k_drop[m]) {
            w.k_final[m] = std::min(w.k_final[m], w.k_drop[m]);
            if (N > ch.half && m > ch.half) ch.Kc = std::min(ch.Kc, w.k_drop[m]);
        }
    }
    w.k_cur[m] = W;
}

// Which phase moves on: the one on the side of the arriving fluid (Y, X the moving and the
// staying phase). > 0 when the moving phase is the larger part, < 0 the smaller; a
// single-phase cell counts by its place against the pass.
int moving_side(Chain& ch, long long m, long long N, const Tank*& X, const Tank*& Y)
{
    PVTCell& cell = ch.cell;
    Y = cell.eqv.get();
    X = cell.eql.get();
    if (cell.phase_count == 0) return m < N ? 1 : m == N ? 0 : -1;
    std::copy(cell.ln_k.begin(), cell.ln_k.end(), ch.L(m));
    const bool forward = mechanism_sign_test(std::span<const double>(ch.A(m), ch.n),
                                             std::span<const double>(ch.B(m - 1), ch.n), *cell.nfl, *cell.nfv);
    if (!forward) std::swap(X, Y);
    const double f = forward ? cell.clamped_vapor_fraction() : cell.clamped_liquid_fraction();
    return f > 0.5 ? 1 : f < 0.5 ? -1 : 0;
}

// The cells beyond m become like m, whose staying fluid no longer changes.
void settle_beyond(Chain& ch, long long m)
{
    ChainWork& w = ch.w;
    const double* Am = ch.A(m);
    const double* Lm = ch.L(m);
    for (long long c = m + 1; c <= ch.cells; ++c) {
        std::copy(Am, Am + ch.n, ch.A(c));
        std::copy(Lm, Lm + ch.n, ch.L(c));
        for (std::vector<double>* v : {&w.k_cur, &w.k_min, &w.k_max, &w.k_rise, &w.k_drop, &w.k_final})
            (*v)[c] = (*v)[m];
    }
}

// The cell's phases become its staying and moving fluid; a moving phase that no longer
// changes moves q on. True when the staying fluid has settled, so that the pass ends here.
bool move_phases(Chain& ch, long long m, long long N)
{
    const std::size_t n = ch.n;
    const std::vector<double>& z = ch.w.mixture;
    double* Am = ch.A(m);
    double* Bm = ch.B(m);
    const Tank* X = nullptr;
    const Tank* Y = nullptr;
    const int side = moving_side(ch, m, N, X, Y);
    if (side > 0) {
        double change = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = int(i) < Y->size() ? Y->moles(int(i)) : 0.0;
            change += std::fabs(y - Bm[i]);
            Bm[i] = y;
            Am[i] = 2.0 * (z[i] - 0.5 * y);
        }
        if (change < kSettled) ch.q = m;
    } else if (side < 0) {
        copy_moles(*X, ch.span_of(Am));
        for (std::size_t i = 0; i < n; ++i) Bm[i] = 2.0 * (z[i] - 0.5 * Am[i]);
        if (sum_abs_difference(Am, ch.A(m - 1), n) < kSettled) {
            settle_beyond(ch, m);
            return true;
        }
    } else {
        copy_moles(*X, ch.span_of(Am));
        copy_moles(*Y, ch.span_of(Bm));
    }
    return false;
}

// Pass after pass, cell m receives the moving fluid of cell m - 1, until the last cell has
// settled after at least cells + 1 passes (or the pass limit). False when a flash failed.
bool run_chain(Chain& ch, ChainStats& st)
{
    const long long max_passes = 2 * ch.cells + 400;
    for (long long N = 1;; ++N) {
        st.passes = N;
        long long finals = 0;
        for (long long m = ch.q + 1; m <= ch.cells; ++m) {
            if (!mix_cell(ch, m)) return false;
            track_immiscibility(ch, m, N);
            if (ch.w.k_final[m] < kUnset) ++finals;
            if (move_phases(ch, m, N)) break;
        }
        if (N >= ch.cells + 1 && (finals == 0 || ch.w.k_final[ch.cells] < kUnset)) return true;
        if (N == max_passes) {
            st.pass_limit = true;
            ch.cell.errors().add_warning("The C/V mixing-cell chain stopped after " + std::to_string(max_passes) +
                                         " passes before its last cell settled");
            return true;
        }
    }
}

}  // namespace

double cv_test(MiscExpt& expt, Writer& out, int& mechanism, ChainStats* stats)
{
    ChainStats local;
    ChainStats& st = stats != nullptr ? *stats : local;
    st = ChainStats{};
    PVTCell& cell = expt.cell();
    ChainWork& w = expt.chain_work;
    const CellGuard guard(cell, &w.feed_copy);
    start_from_k_values(cell);
    always_test_trivial_results(cell);
    Chain ch(expt, mechanism);
    size_chain_work(ch);
    copy_moles(w.feed_copy, w.feed_moles);
    copy_moles(*expt.injection, w.injection_moles);

    // The vaporizing drive leaves the fluid that stays in every cell; the condensing drive the
    // fluid injected into cell 0.
    const double r1 = contact_test(expt, out, kVaporizingDrive, true);
    if (expt.failed()) {
        mechanism = kImmiscible;
        return 0.0;
    }
    fill_from_vaporizing_drive(ch);
    const double r2 = contact_test(expt, out, kCondensingDrive, true);
    if (expt.failed()) {
        mechanism = kImmiscible;
        return 0.0;
    }
    inject_from_condensing_drive(ch);

    const OutputList& results = out.results();
    const bool active = output_list_active(results);
    if (!(r1 > 0.0 && r2 > 0.0)) {
        if (r1 < 0.0 && r2 < 0.0) {
            mechanism = kFirstContact;
            if (active) write_line(results, std::string(mechanism_long_name(kFirstContact)) + ".", 1, 1);
        } else {
            mechanism = r1 <= r2 ? kVaporizingDrive : kCondensingDrive;
        }
        return -1.0;
    }

    mechanism = kFirstContact;
    if (!run_chain(ch, st)) return 0.0;
    classify_stages(w, ch.cells);
    if (active) {
        write_lines(results,
                    {"C/V Miscibility Test:", "", " Stage     Mechanism     Immiscibility     Extrapolated",
                     "-------   -----------   ---------------   --------------"},
                    1, 0);
    }
    std::vector<std::string> rows;
    const double V = extrapolate_stages(w, ch.cells, std::min(ch.O, ch.J), active ? &rows : nullptr);
    if (active) write_lines(results, rows, 0, 0);
    const double result = chain_result(mechanism, V, ch.O, ch.J, ch.Kc);
    if (active) owe_blank_lines(results, 1);
    return result;
}

}  // namespace torquinal
