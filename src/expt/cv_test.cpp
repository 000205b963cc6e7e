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

    const std::size_t n = std::size_t(cell.n);
    const long long cells = expt.cells;
    const std::size_t slots = std::size_t(cells) + 1;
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
    auto A = [&](long long c) { return w.staying.data() + std::size_t(c) * n; };
    auto B = [&](long long c) { return w.moving.data() + std::size_t(c) * n; };
    auto L = [&](long long c) { return w.ln_k.data() + std::size_t(c) * n; };
    auto span_of = [n](double* p) { return std::span<double>(p, n); };
    copy_moles(w.feed_copy, w.feed_moles);
    copy_moles(*expt.injection, w.injection_moles);
    // The phase of a flash on the injection side of the feed-to-injection change.
    auto injection_side = [&] { return mechanism_sign_test(w.feed_moles, w.injection_moles, *cell.nfl, *cell.nfv); };

    // The vaporizing drive leaves the fluid that stays in every cell; the condensing drive the
    // fluid injected into cell 0.
    const double r1 = contact_test(expt, out, kVaporizingDrive, true);
    if (expt.failed()) {
        mechanism = kImmiscible;
        return 0.0;
    }
    const double k_init = phase_difference_squared(cell);
    std::copy(cell.ln_k.begin(), cell.ln_k.end(), L(0));
    copy_moles(injection_side() ? *cell.eql : *cell.eqv, span_of(A(0)));
    for (long long c = 0; c <= cells; ++c) {
        w.k_cur[c] = w.k_min[c] = w.k_max[c] = k_init;
        w.k_rise[c] = w.k_drop[c] = w.k_final[c] = kUnset;
        if (c > 0) {
            std::copy(A(0), A(0) + n, A(c));
            std::copy(L(0), L(0) + n, L(c));
        }
        std::copy(A(c), A(c) + n, B(c));
    }
    const double r2 = contact_test(expt, out, kCondensingDrive, true);
    if (expt.failed()) {
        mechanism = kImmiscible;
        return 0.0;
    }
    w.k_cur[0] = phase_difference_squared(cell);
    std::copy(cell.ln_k.begin(), cell.ln_k.end(), L(0));
    copy_moles(injection_side() ? *cell.eqv : *cell.eql, span_of(B(0)));
    std::copy(B(0), B(0) + n, A(0));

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

    // The chain: pass after pass, cell m receives the moving fluid of cell m - 1.
    mechanism = kFirstContact;
    double O = kUnset, J = kUnset, Kc = kUnset;
    long long q = 0;
    const long long half = cells / 2;
    const long long max_passes = 2 * cells + 400;
    std::vector<double>& z = w.mixture;
    for (long long N = 1;; ++N) {
        st.passes = N;
        long long finals = 0;
        for (long long m = q + 1; m <= cells; ++m) {
            double P = w.k_cur[m - 1] > 0.0 ? 1.0 : 0.0;
            if (w.k_cur[m] > 0.0) P *= 0.5;
            double* Lm = L(m);
            const double* Lp = L(m - 1);
            for (std::size_t i = 0; i < n; ++i) Lm[i] += P * (Lp[i] - Lm[i]);
            double* Am = A(m);
            double* Bm = B(m);
            const double* Bp = B(m - 1);
            for (std::size_t i = 0; i < n; ++i) z[i] = 0.5 * Am[i] + 0.5 * Bp[i];
            set_feed_amounts(cell, z);
            set_ln_k(cell, std::span<const double>(Lm, n));
            cell.flash();
            if (expt.failed()) return 0.0;
            if (cell.phase_count > 1 && cell.vapor.amount * cell.liquid.amount > 0.0) mechanism = kImmiscible;

            const double W = phase_difference_squared(cell);
            if (W > 0.0 || w.k_cur[m] > 0.0 || w.k_cur[m - 1] > 0.0) {
                w.k_min[m] = std::min(w.k_min[m], W);
                w.k_max[m] = std::max(w.k_max[m], W);
                if (w.k_min[m] < kChange * W) {
                    w.k_rise[m] = std::min(w.k_rise[m], w.k_min[m]);
                    if (m > half) O = std::min(O, w.k_min[m]);
                }
                if (W < kChange * w.k_max[m]) {
                    w.k_drop[m] = std::min(w.k_drop[m], W);
                    if (N > half) J = std::min(J, W);
                }
                if (kChange * W > w.k_drop[m]) {
                    w.k_final[m] = std::min(w.k_final[m], w.k_drop[m]);
                    if (N > half && m > half) Kc = std::min(Kc, w.k_drop[m]);
                }
            }
            w.k_cur[m] = W;
            if (w.k_final[m] < kUnset) ++finals;

            // Which phase moves on: the one on the side of the arriving fluid.
            const Tank* Y = cell.eqv.get();
            const Tank* X = cell.eql.get();
            int side = 0;   // > 0 the moving phase is the larger part, < 0 the smaller
            if (cell.phase_count != 0) {
                std::copy(cell.ln_k.begin(), cell.ln_k.end(), Lm);
                const bool forward =
                    mechanism_sign_test(std::span<const double>(Am, n), std::span<const double>(Bp, n), *cell.nfl, *cell.nfv);
                if (!forward) std::swap(X, Y);
                const double f = forward ? cell.clamped_vapor_fraction() : cell.clamped_liquid_fraction();
                side = f > 0.5 ? 1 : f < 0.5 ? -1 : 0;
            } else {
                side = m < N ? 1 : m == N ? 0 : -1;
            }
            if (side > 0) {
                double change = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double y = int(i) < Y->size() ? Y->moles(int(i)) : 0.0;
                    change += std::fabs(y - Bm[i]);
                    Bm[i] = y;
                    Am[i] = 2.0 * (z[i] - 0.5 * y);
                }
                if (change < kSettled) q = m;
            } else if (side < 0) {
                copy_moles(*X, span_of(Am));
                for (std::size_t i = 0; i < n; ++i) Bm[i] = 2.0 * (z[i] - 0.5 * Am[i]);
                if (sum_abs_difference(Am, A(m - 1), n) < kSettled) {
                    // The staying fluid no longer changes: the cells beyond are like this one.
                    for (long long c = m + 1; c <= cells; ++c) {
                        std::copy(Am, Am + n, A(c));
                        std::copy(Lm, Lm + n, L(c));
                        for (std::vector<double>* v : {&w.k_cur, &w.k_min, &w.k_max, &w.k_rise, &w.k_drop, &w.k_final})
                            (*v)[c] = (*v)[m];
                    }
                    break;
                }
            } else {
                copy_moles(*X, span_of(Am));
                copy_moles(*Y, span_of(Bm));
            }
        }
        if (N >= cells + 1 && (finals == 0 || w.k_final[cells] < kUnset)) break;
        if (N == max_passes) {
            st.pass_limit = true;
            cell.errors().add_warning("The C/V mixing-cell chain stopped after " + std::to_string(max_passes) +
                                      " passes before its last cell settled");
            break;
        }
    }

    classify_stages(w, cells);
    if (active) {
        write_lines(results,
                    {"C/V Miscibility Test:", "", " Stage     Mechanism     Immiscibility     Extrapolated",
                     "-------   -----------   ---------------   --------------"},
                    1, 0);
    }
    std::vector<std::string> rows;
    const double V = extrapolate_stages(w, cells, std::min(O, J), active ? &rows : nullptr);
    if (active) write_lines(results, rows, 0, 0);
    const double result = chain_result(mechanism, V, O, J, Kc);
    if (active) owe_blank_lines(results, 1);
    return result;
}

}  // namespace torquinal
