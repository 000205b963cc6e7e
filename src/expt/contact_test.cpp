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

    // The run of contacts: the immiscibility of each contact (K[0] that of the first split),
    // the best contact so far, the step of the last accepted one and the smallest value met.
    double* K = nullptr;
    long long cells = 0;
    long long best = 0;
    double H = 0.0;
    double result = 0.0;

private:
    double flash_mixture(const std::vector<double>& from, const std::vector<double>& ln_k)
    {
        expt_.set_mixture(work_.mixture);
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

// The mixing line from the moving fluid with 1/n of the receiving one up to the pure
// receiving fluid, and last the pure moving fluid, until a mixture splits. False when none
// splits (the pair is miscible at first contact) or a flash failed.
bool mix_until_split(Contacts& t)
{
    PVTCell& cell = t.cell_;
    ContactWork& w = t.work_;
    const std::vector<double>& F = w.receiving;
    const std::vector<double>& M = w.moving;
    const long long mixtures = std::max(t.cells, 50LL);
    bool split = false;
    w.line_all_vapour = true;
    w.line_liquid_end = false;
    for (long long i = 0; i <= mixtures && !split; ++i) {
        const double s = i < mixtures ? double(i + 1) / double(mixtures) : 0.0;
        for (std::size_t j = 0; j < t.n_; ++j) w.mixture[j] = (1.0 - s) * M[j] + s * F[j];
        t.expt_.set_mixture(w.mixture);
        cell.flash();
        ++t.stats_.mixing_flashes;
        if (!cell.errors().successful()) {
            w.line_all_vapour = w.line_liquid_end = false;
            return false;
        }
        split = cell.phase_count > 1;
        // One phase, or a negative flash with the feed on one side: no liquid, or no vapour.
        // The last two mixtures are the receiving and the moving fluid alone.
        const bool one_phase = cell.phase_count < 2;
        if (i + 1 < mixtures)
            w.line_all_vapour = w.line_all_vapour && one_phase && cell.liquid.amount <= 0.0;
        else
            w.line_liquid_end = w.line_liquid_end || (one_phase && cell.vapor.amount <= 0.0);
    }
    if (split) w.line_all_vapour = w.line_liquid_end = false;
    return split;
}

// The moving fluid becomes the carried phase of the last flash, whose K-values start the next
// contact.
void keep_carried(Contacts& t)
{
    t.take_carried(t.work_.moving);
    t.work_.ln_k.assign(t.cell_.ln_k.begin(), t.cell_.ln_k.end());
}

// From the first split: its immiscibility in every entry of the table, and its carried phase
// as the moving fluid. The designated carried phase is the vapour in the vaporizing drive;
// the sign test tells whether it lies on the receiving fluid's side.
void start_contacts(Contacts& t)
{
    PVTCell& cell = t.cell_;
    ContactWork& w = t.work_;
    t.K = w.immiscibility.data();
    const double K0 = phase_difference_squared(cell);
    start_from_k_values(cell);
    std::fill(w.immiscibility.begin(), w.immiscibility.end(), K0);
    t.result = K0;
    const bool designated_vapor = t.vaporizing_;
    const Tank& e = designated_vapor ? *cell.nfv : *cell.nfl;
    const Tank& other = designated_vapor ? *cell.nfl : *cell.nfv;
    t.carried_vapor = mechanism_sign_test(w.moving, w.receiving, e, other) ? designated_vapor : !designated_vapor;
    keep_carried(t);
}

// Contact G: fresh receiving fluid mixed into the moving fluid at step 5/(cells - G + 5),
// halved while the contact is single-phase (down to kSmallestStep); the last contact takes the
// receiving fluid with a trace of the moving one. used: the step taken.
double step_contact(Contacts& t, long long G, double& used)
{
    ContactWork& w = t.work_;
    double J = 5.0 / double(t.cells - G + 5);
    double Kg = 0.0;
    used = J;
    for (;;) {
        Kg = G < t.cells ? t.contact(J, w.moving, w.ln_k) : t.last_contact();
        used = J;
        if (Kg == 0.0 && G < t.cells && J / 2.0 >= kSmallestStep) {
            J /= 2.0;
            continue;
        }
        break;
    }
    return Kg;
}

// The moving fluid moves on to contact G's carried phase when G improved on the contact before
// it (its step and starting fluid kept for a line search), or when the contacts have stopped
// improving (a plateau: go on from this one). False when neither: the step of the last
// accepted contact overshot.
bool move_on(Contacts& t, long long G, double Kg, double used)
{
    ContactWork& w = t.work_;
    const double* K = t.K;
    bool moved = false;
    if (Kg < kProgress * K[G - 1]) t.best = G - 1;
    if (t.best == G - 1) {
        t.H = used;
        w.moving_prev = w.moving;
        w.ln_k_prev = w.ln_k;
        keep_carried(t);
        moved = true;
    }
    if (G > 1 && Kg >= kProgress * K[G - 1] && K[G - 1] >= kProgress * K[G - 2]) {
        t.best = G;
        keep_carried(t);
        moved = true;
    }
    return moved;
}

// The line search's bracket of the step fraction: its ends l and r and the best point mid
// between them; `right` tells in which half the last point was placed.
struct StepBracket {
    StepPoint l;
    StepPoint mid;
    StepPoint r;
    bool right = true;
};

// Puts the point p into the bracket and returns the next step fraction: the vertex of the
// parabola through the three points, kept a little inside the half bracket it falls in, or
// the middle of the larger half when the parabola opens downward.
double next_step_fraction(StepBracket& b, const StepPoint& p)
{
    if (p.f == b.mid.f) {
        b.l = p.x < b.mid.x ? p : b.mid;
        b.r = p.x < b.mid.x ? b.mid : p;
        b.mid = b.l;
    } else if (b.right) {
        if (p.f < b.mid.f) {
            b.l = b.mid;
            b.mid = p;
        } else {
            b.r = p;
        }
    } else {
        if (p.f < b.mid.f) {
            b.r = b.mid;
            b.mid = p;
        } else {
            b.l = p;
        }
    }
    const StepPoint& l = b.l;
    const StepPoint& mid = b.mid;
    const StepPoint& r = b.r;
    const double dl = mid.x - l.x, dr = r.x - mid.x;
    const double den = dl * (r.f - mid.f) - dr * (mid.f - l.f);
    if (den > 0.0) {
        const double z = mid.x - 0.5 * (dl * dl * (r.f - mid.f) + dr * dr * (mid.f - l.f)) / den;
        b.right = z >= mid.x;
        const double lo = b.right ? mid.x : l.x, hi = b.right ? r.x : mid.x;
        const double centre = 0.5 * (lo + hi);
        return std::clamp(z, std::min(lo + kSmallestStep, centre), std::max(hi - kSmallestStep, centre));
    }
    b.right = dr >= dl;
    return b.right ? 0.5 * (mid.x + r.x) : 0.5 * (l.x + mid.x);
}

// The step of the last accepted contact overshot: searches its step fraction in [0, H] from
// the fluid before it for a smaller immiscibility, which replaces the next contact's. Returns
// the contact to go on with.
long long search_overshoot(Contacts& t, long long G, int m)
{
    PVTCell& cell = t.cell_;
    ContactWork& w = t.work_;
    double* K = t.K;
    const long long b = ++t.best;
    const StepPoint start{0.0, K[b - 1]};
    StepBracket bracket{start, start, {t.H, K[b]}};
    double x = t.H / 2.0;
    for (int step = 0; bracket.r.x - bracket.l.x > kStepBracket; ++step) {
        if (step == kLineSearchLimit) {
            cell.errors().add_warning(std::string("The ") + mechanism_short_name(m) +
                                      " contact test's line search stopped after " + std::to_string(kLineSearchLimit) +
                                      " steps between the step fractions " + format_bound(bracket.l.x) + " and " +
                                      format_bound(bracket.r.x));
            break;
        }
        const double Kx = t.contact(x, w.moving_prev, w.ln_k_prev);
        if (Kx < K[G - 1] && Kx < K[b]) {
            keep_carried(t);
            K[b] = Kx;
            t.result = std::min(t.result, Kx);
        }
        if (K[b] == 0.0 || !cell.errors().successful()) break;
        x = next_step_fraction(bracket, StepPoint{x, Kx});
    }
    return b + 1;
}

// Contact after contact until a miscible contact, the last contact, a failure or (without
// full_run) a best contact that stopped improving. A single-phase last contact is diluted to
// two phases. Returns the number of rows of the table.
long long run_contacts(Contacts& t, const Tank& feed, const Tank& injection, int m, bool full_run)
{
    PVTCell& cell = t.cell_;
    double* K = t.K;
    const long long cells = t.cells;
    long long rows = cells;
    for (long long G = 1; G <= cells;) {
        double used = 0.0;
        double Kg = step_contact(t, G, used);
        if (G == 1) t.stats_.first_step = used;
        if (cell.phase_count == 0 && G >= cells) {
            dilute_to_two_phases(t.expt_, t.vaporizing_ ? injection : feed, t.vaporizing_ ? feed : injection);
            Kg = phase_difference_squared(cell);
        }
        if (!cell.errors().successful()) {
            rows = G;
            break;
        }
        K[G] = Kg;
        t.result = std::min(t.result, Kg);
        if (Kg == 0.0 || t.best >= cells - 1) {
            rows = G;
            break;
        }
        const long long next = move_on(t, G, Kg, used) ? G + 1 : search_overshoot(t, G, m);
        if (K[t.best] == 0.0 || (!full_run && t.best > 0 && K[t.best] >= K[t.best - 1])) {
            rows = t.best;
            break;
        }
        G = next;
    }
    return std::min(rows, cells);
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
    copy_moles(t.vaporizing_ ? feed : injection, w.receiving);
    copy_moles(t.vaporizing_ ? injection : feed, w.moving);
    cell.feed = w.feed;
    start_from_stability_tests(cell);
    always_test_trivial_results(cell);
    t.cells = expt.cells;
    if (!mix_until_split(t)) return -1.0;

    const OutputList& results = out.results();
    const bool active = output_list_active(results);
    if (active) {
        write_line(results,
                   std::string(mechanism_short_name(m)) +
                       " Miscibility Test:\n\n Contact      Immiscibility\n---------    ---------------",
                   1, 0);
    }
    start_contacts(t);
    const long long rows = run_contacts(t, feed, injection, m, full_run);
    st.rows = int(std::min<long long>(rows, INT_MAX));
    if (active) {
        std::vector<std::string> lines;
        lines.reserve(std::size_t(std::max(rows, 0LL)));
        for (long long i = 1; i <= rows; ++i) lines.push_back(format_row(i, t.K[i]));
        write_lines(results, lines, 0, 0);
    }
    return t.result;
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
    auto mix = [&](double y_part, double c_part) {
        copy_moles(y, z);
        const double scale = y_part / y.total_moles();
        for (double& v : z) v *= scale;
        if (c >= 0 && std::size_t(c) < z.size()) z[std::size_t(c)] += c_part;
        expt.set_mixture(z);
        cell.flash();
    };
    for (long long i = 0; i <= steps; ++i) {
        mix(double(steps - i) / double(steps), double(i) / double(steps));
        if (!cell.errors().successful()) break;
        if (cell.phase_count != 0) {
            start_from_k_values(cell);
            mix(1.0, kTrace);
            break;
        }
    }
    if (cell.phase_count == 0) cell.feed->assign(y);
}

}  // namespace torquinal
