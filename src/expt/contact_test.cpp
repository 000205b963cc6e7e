#include "expt/contact_test.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/text_format.h"
#include "io/writer.h"

namespace torquinal {

namespace {

// Points the line search on a contact's step may spend before it keeps the best it has.
constexpr int kLineSearchLimit = 200;
// A contact that does not lower the immiscibility by half a percent made no progress.
constexpr double kProgress = 0.995;
// The smallest step fraction tried before a single-phase contact is accepted as miscible.
constexpr double kSmallestStep = 0.001;
// Bracket width at which the line search on the step fraction ends.
constexpr double kStepBracket = 0.001000001;
// The trace of the moving fluid added to the receiving one at the last contact.
constexpr double kTrace = 0x1p-104;

void resize(std::vector<double>& v, std::size_t n)
{
    v.resize(n);
}

// One point of the line search: step fraction and immiscibility.
struct StepPoint {
    double x = 0.0;
    double f = 0.0;
};

// The state of one contact test: its vectors, the carried phase and the cell.
class Contacts {
public:
    Contacts(MiscExpt& expt, int mode, ContactStats& stats)
        : expt_(expt), cell_(expt.cell()), work_(expt.contact_work), stats_(stats), n_(std::size_t(expt.cell().n)),
          vaporizing_(mode == kVaporizingDrive)
    {
        for (std::vector<double>* v : {&work_.receiving, &work_.moving, &work_.moving_prev, &work_.ln_k,
                                       &work_.ln_k_prev, &work_.mixture})
            resize(*v, n_);
        resize(work_.immiscibility, std::size_t(expt.cells) + 1);
        const Charzation* charz = cell_.charzation();
        if (!work_.feed)
            work_.feed = make_dyn<Tank>("feed", charz);
        else
            work_.feed->reset(charz);
    }

    // Mixing fresh receiving fluid into `from` with step x, flashed from the given ln K; the
    // carried phase is chosen by the sign test; returns the contact's immiscibility.
    double contact(double x, const std::vector<double>& from, const std::vector<double>& ln_k)
    {
        const std::vector<double>& F = work_.receiving;
        std::vector<double>& z = work_.mixture;
        for (std::size_t i = 0; i < n_; ++i) z[i] = x * F[i] + (1.0 - x) * from[i];
        return flash_mixture(from, ln_k);
    }

    // The last contact: the receiving fluid with a trace of the moving one.
    double last_contact()
    {
        const std::vector<double>& F = work_.receiving;
        const std::vector<double>& M = work_.moving;
        std::vector<double>& z = work_.mixture;
        for (std::size_t i = 0; i < n_; ++i) z[i] = F[i] + kTrace * M[i];
        return flash_mixture(M, work_.ln_k);
    }

    // The moving composition (or the one given) takes the carried phase's amounts.
    void take_carried(std::vector<double>& to) const
    {
        copy_moles(carried_vapor ? *cell_.nfv : *cell_.nfl, to);
    }

    MiscExpt& expt_;
    PVTCell& cell_;
    ContactWork& work_;
    ContactStats& stats_;
    std::size_t n_;
    bool vaporizing_;
    bool carried_vapor = false;

private:
    double flash_mixture(const std::vector<double>& from, const std::vector<double>& ln_k)
    {
        set_feed_amounts(cell_, work_.mixture);
        set_ln_k(cell_, ln_k);
        cell_.flash();
        ++stats_.contacts;
        const Tank& w = carried_vapor ? *cell_.nfv : *cell_.nfl;
        const Tank& other = carried_vapor ? *cell_.nfl : *cell_.nfv;
        if (!mechanism_sign_test(from, work_.receiving, w, other)) carried_vapor = !carried_vapor;
        return immiscibility(cell_, carried_vapor);
    }
};

std::string format_row(long long contact, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6lld%20.5e", contact, value);
    return text;
}

std::string format_bound(double x)
{
    return format_general(x, 6);
}

}  // namespace

double contact_test(MiscExpt& expt, Writer& out, int mode, bool full_run, ContactStats* stats)
{
    ContactStats local;
    ContactStats& st = stats != nullptr ? *stats : local;
    st = ContactStats{};
    const int m = mode <= kVaporizingDrive ? kVaporizingDrive : kCondensingDrive;
    PVTCell& cell = expt.cell();
    const CellGuard guard(cell);
    const Tank& feed = *cell.feed;
    const Tank& injection = *expt.injection;
    Contacts t(expt, m, st);
    ContactWork& w = t.work_;
    std::vector<double>& F = w.receiving;
    std::vector<double>& M = w.moving;
    copy_moles(t.vaporizing_ ? feed : injection, F);
    copy_moles(t.vaporizing_ ? injection : feed, M);
    cell.feed = w.feed;
    start_from_stability_tests(cell);
    always_test_trivial_results(cell);

    // The mixing line from the moving fluid with 1/n of the receiving one up to the pure
    // receiving fluid, and last the pure moving fluid, until a mixture splits.
    const long long cells = expt.cells;
    const long long mixtures = std::max(cells, 50LL);
    bool split = false;
    for (long long i = 0; i <= mixtures && !split; ++i) {
        const double s = i < mixtures ? double(i + 1) / double(mixtures) : 0.0;
        for (std::size_t j = 0; j < t.n_; ++j) w.mixture[j] = (1.0 - s) * M[j] + s * F[j];
        set_feed_amounts(cell, w.mixture);
        cell.flash();
        ++st.mixing_flashes;
        if (!cell.errors().successful()) return -1.0;
        split = cell.phase_count > 1;
    }
    if (!split) return -1.0;

    const OutputList& results = out.results();
    const bool active = output_list_active(results);
    if (active) {
        write_line(results,
                   std::string(mechanism_short_name(m)) +
                       " Miscibility Test:\n\n Contact      Immiscibility\n---------    ---------------",
                   1, 0);
    }

    double* K = w.immiscibility.data();
    const double K0 = phase_difference_squared(cell);
    start_from_k_values(cell);
    std::fill(w.immiscibility.begin(), w.immiscibility.end(), K0);
    double result = K0;
    // The designated carried phase is the vapour in the vaporizing drive; the sign test
    // tells whether it lies on the receiving fluid's side.
    const bool designated_vapor = t.vaporizing_;
    {
        const Tank& e = designated_vapor ? *cell.nfv : *cell.nfl;
        const Tank& other = designated_vapor ? *cell.nfl : *cell.nfv;
        t.carried_vapor = mechanism_sign_test(M, F, e, other) ? designated_vapor : !designated_vapor;
    }
    t.take_carried(M);
    w.ln_k.assign(cell.ln_k.begin(), cell.ln_k.end());

    long long best = 0;
    long long rows = cells;
    double H = 0.0;
    for (long long G = 1; G <= cells;) {
        double J = 5.0 / double(cells - G + 5);
        double Kg = 0.0, used = J;
        for (;;) {
            Kg = G < cells ? t.contact(J, M, w.ln_k) : t.last_contact();
            used = J;
            if (Kg == 0.0 && G < cells && J / 2.0 >= kSmallestStep) {
                J /= 2.0;
                continue;
            }
            break;
        }
        if (G == 1) st.first_step = used;
        if (cell.phase_count == 0 && G >= cells) {
            dilute_to_two_phases(expt, t.vaporizing_ ? injection : feed, t.vaporizing_ ? feed : injection);
            Kg = phase_difference_squared(cell);
        }
        if (!cell.errors().successful()) {
            rows = G;
            break;
        }
        K[G] = Kg;
        result = std::min(result, Kg);
        if (Kg == 0.0 || best >= cells - 1) {
            rows = G;
            break;
        }

        bool moved = false;
        if (Kg < kProgress * K[G - 1]) best = G - 1;
        if (best == G - 1) {
            H = used;
            w.moving_prev = M;
            w.ln_k_prev = w.ln_k;
            t.take_carried(M);
            w.ln_k.assign(cell.ln_k.begin(), cell.ln_k.end());
            moved = true;
        }
        if (G > 1 && Kg >= kProgress * K[G - 1] && K[G - 1] >= kProgress * K[G - 2]) {
            // A plateau: the contacts have stopped improving; go on from this one.
            best = G;
            t.take_carried(M);
            w.ln_k.assign(cell.ln_k.begin(), cell.ln_k.end());
            moved = true;
        }
        long long next = G + 1;
        if (!moved) {
            // The step of the last accepted contact overshot: search its step fraction in
            // [0, H] from the fluid before it for a smaller immiscibility.
            const long long b = ++best;
            StepPoint l{0.0, K[b - 1]}, r{H, K[b]}, mid = l;
            double x = H / 2.0;
            bool right = true;
            for (int step = 0; r.x - l.x > kStepBracket; ++step) {
                if (step == kLineSearchLimit) {
                    cell.errors().add_warning(std::string("The ") + mechanism_short_name(m) +
                                              " contact test's line search stopped after " +
                                              std::to_string(kLineSearchLimit) + " steps between the step fractions " +
                                              format_bound(l.x) + " and " + format_bound(r.x));
                    break;
                }
                const double Kx = t.contact(x, w.moving_prev, w.ln_k_prev);
                if (Kx < K[G - 1] && Kx < K[b]) {
                    t.take_carried(M);
                    w.ln_k.assign(cell.ln_k.begin(), cell.ln_k.end());
                    K[b] = Kx;
                    result = std::min(result, Kx);
                }
                if (K[b] == 0.0 || !cell.errors().successful()) break;
                const StepPoint p{x, Kx};
                if (p.f == mid.f) {
                    l = p.x < mid.x ? p : mid;
                    r = p.x < mid.x ? mid : p;
                    mid = l;
                } else if (right) {
                    if (p.f < mid.f) {
                        l = mid;
                        mid = p;
                    } else {
                        r = p;
                    }
                } else {
                    if (p.f < mid.f) {
                        r = mid;
                        mid = p;
                    } else {
                        l = p;
                    }
                }
                const double dl = mid.x - l.x, dr = r.x - mid.x;
                const double den = dl * (r.f - mid.f) - dr * (mid.f - l.f);
                if (den > 0.0) {
                    // The vertex of the parabola through the three points, kept a little
                    // inside the half bracket it falls in.
                    const double z = mid.x - 0.5 * (dl * dl * (r.f - mid.f) + dr * dr * (mid.f - l.f)) / den;
                    right = z >= mid.x;
                    const double lo = right ? mid.x : l.x, hi = right ? r.x : mid.x;
                    const double centre = 0.5 * (lo + hi);
                    x = std::clamp(z, std::min(lo + kSmallestStep, centre), std::max(hi - kSmallestStep, centre));
                } else {
                    right = dr >= dl;
                    x = right ? 0.5 * (mid.x + r.x) : 0.5 * (l.x + mid.x);
                }
            }
            next = b + 1;
        }
        if (K[best] == 0.0 || (!full_run && best > 0 && K[best] >= K[best - 1])) {
            rows = best;
            break;
        }
        G = next;
    }
    rows = std::min(rows, cells);
    st.rows = int(std::min<long long>(rows, INT_MAX));

    if (active) {
        std::vector<std::string> lines;
        lines.reserve(std::size_t(std::max(rows, 0LL)));
        for (long long i = 1; i <= rows; ++i) lines.push_back(format_row(i, K[i]));
        write_lines(results, lines, 0, 0);
    }
    return result;
}

void dilute_to_two_phases(MiscExpt& expt, const Tank& x, const Tank& y)
{
    if (!(x.total_moles() > 0.0) || !(y.total_moles() > 0.0)) throw BadTank{};
    PVTCell& cell = expt.cell();
    const double px = expt.ranking_pressure(x);
    const double py = expt.ranking_pressure(y);
    const int c = px >= py ? expt.lightest : expt.heaviest;

    const CellGuard guard(cell);
    start_from_stability_tests(cell);
    std::vector<double>& z = expt.contact_work.mixture;
    z.resize(std::size_t(cell.n));
    const long long steps = std::max<long long>(expt.cells, 50);
    auto set_mixture = [&](double y_part, double c_part) {
        copy_moles(y, z);
        const double scale = y_part / y.total_moles();
        for (double& v : z) v *= scale;
        if (c >= 0 && std::size_t(c) < z.size()) z[std::size_t(c)] += c_part;
        set_feed_amounts(cell, z);
        cell.flash();
    };
    for (long long i = 0; i <= steps; ++i) {
        set_mixture(double(steps - i) / double(steps), double(i) / double(steps));
        if (!cell.errors().successful()) break;
        if (cell.phase_count != 0) {
            start_from_k_values(cell);
            set_mixture(1.0, kTrace);
            break;
        }
    }
    if (cell.phase_count == 0) cell.feed->assign(y);
}

}  // namespace torquinal
