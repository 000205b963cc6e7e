#include "equil/eos_solver.h"

#include "base/errors.h"
#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/text_format.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Vectors of the phases and of the residual histories, ahead of the work area proper.
constexpr int kPhaseVectors = 8;

// The three estimate vectors and the largest scratch demand of any driver: a saturation search
// holds five vectors (its K-values, a phase record and a third phase's ln K) while, at its
// upper limit, the three-phase check holds two phase records (4n) and three ln K vectors (3n)
// while it runs a split, which takes seven vectors and two packed matrices; the
// convergence-pressure search holds one vector while its settling solve takes a dense matrix of
// order n + 1, a packed matrix and four vectors.
long work_doubles(int n)
{
    const long m = n + 1L;
    return 3L * n + std::max(19L * n + long(n) * (n + 1), n + m * m + long(n) * m / 2 + 3L * n + m);
}

}  // namespace

struct EOSolver::Absent {
    explicit Absent(int n_all)
        : in_use(std::size_t(n_all), 0), block(std::make_unique<double[]>(std::size_t(6 * n_all)))
    {
        index.reserve(std::size_t(n_all));
        double* p = block.get();
        k = p;
        ln_k = p + n_all;
        x = p + 2 * n_all;
        cell_work = p + 3 * n_all;
        ln_phi[0] = p + 4 * n_all;
        ln_phi[1] = p + 5 * n_all;
    }
    std::vector<char> in_use;  ///< per component of the cell: held by a stream of the calculation
    std::vector<int> index;    ///< the solver's components
    PtrTo<Charzation> part;    ///< the characterisation of them
    std::unique_ptr<double[]> block;
    double* k = nullptr;  ///< the solver's K, ln K and feed
    double* ln_k = nullptr;
    double* x = nullptr;
    double* cell_work = nullptr;             ///< n_all values: a stream's amounts, a scattered vector
    double* ln_phi[2] = {nullptr, nullptr};  ///< ln phi of the cell's components in two phases
    PtrTo<EOS_C_Parms> records[2];           ///< the two phases' records of the cell's components
};

// -------------------------------------------------------------------------------------------
// Phase records

void PhaseRec::load_roots() const
{
    if (!parms) return;
    parms->root = raw_z;
    parms->root_small = raw_root_l;
    parms->root_large = raw_root_v;
}

void PhaseRec::save_roots()
{
    if (!parms) return;
    raw_z = parms->root;
    raw_root_l = parms->root_small;
    raw_root_v = parms->root_large;
}

void find_min_max(const double* values, int n, int& imin, int& imax)
{
    imin = 0;
    imax = 0;
    if (n < 2) return;
    double lo = values[0];
    double hi = values[0];
    for (int i = 1; i < n; ++i) {
        const double v = values[i];
        if (v < lo) {
            lo = v;
            imin = i;
        } else if (v >= hi) {
            hi = v;
            imax = i;
        }
    }
}

double incipient_fractions(const double* z, const double* ln_w, double* x, int n)
{
    const NumLimits& lim = num_limits;
    double top = n > 0 ? ln_w[0] : 0.0;
    for (int i = 1; i < n; ++i) top = std::max(top, ln_w[i]);
    const double shift = top >= lim.ln_huge || top <= lim.ln_tiny ? top : 0.0;
    double N = 0.0, sigma = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = ln_w[i] - shift;
        double W, dW;
        if (std::fabs(u) <= lim.ln2) {
            dW = z[i] * std::expm1(u);
            W = z[i] + dW;
        } else {
            W = z[i] * std::exp(u);
            dW = W - z[i];
        }
        x[i] = W;
        N += dW;
        sigma += W;
    }
    if (!(sigma >= DBL_MIN)) return std::nan("");
    double lambda, c;
    if (sigma > 0.5 && shift == 0.0) {
        lambda = std::log1p(N);
        c = 1.0 / (N + 1.0);
    } else {
        lambda = std::log(sigma) + shift;
        c = 1.0 / sigma;
    }
    for (int i = 0; i < n; ++i) x[i] *= c;
    return lambda;
}

// -------------------------------------------------------------------------------------------
// Construction

EOSolver::EOSolver(PVTCell& c)
    : cell(&c), errors(&c.errors()), charz(c.charzation()), eos(charz->eos()), feed_tank(c.feed.get()),
      eql(c.eql.get()), eqv(c.eqv.get()), nfl(c.nfl.get()), nfv(c.nfv.get()), temperature(&c.temperature.value),
      pressure(&c.pressure.value), eval_count(&c.eval_count), phase_count(&c.phase_count), n(charz->count()), n_all(n),
      cell_charz_(charz)
{
    // The cell was bound when the characterisation had its present size; a characterisation
    // grown since would otherwise overrun the cell's vectors.
    if (c.n != n) {
        c.n = n;
        c.feed_fractions.assign(std::size_t(n), 0.0);
        c.ln_k.assign(std::size_t(n), 0.0);
        c.k.assign(std::size_t(n), 1.0);
    }
    k = c.k.data();
    ln_k = c.ln_k.data();

    init_mode = init2 = c.init2;
    test1 = c.test1;
    test2 = c.test2;
    test1_mode = test1;
    test2_mode = test2;

    static_cast<PhaseState&>(feed) = c.feed_phase;
    static_cast<PhaseState&>(liquid) = c.liquid;
    static_cast<PhaseState&>(vapor) = c.vapor;

    const long size = kPhaseVectors * long(n) + work_doubles(n);
    block_ = std::make_unique<double[]>(std::size_t(std::max(size, 1L)));
    double* p = block_.get();
    feed.x = c.feed_fractions.data();
    feed.ln_phi = p;
    liquid.x = p + n;
    liquid.ln_phi = p + 2 * n;
    vapor.x = p + 3 * n;
    vapor.ln_phi = p + 4 * n;
    eql_mass = p + 5 * n;
    eqv_moles = p + 6 * n;
    eqv_mass = p + 7 * n;
    p += kPhaseVectors * n;
    psat_est = p;
    temp_est = p + n;
    pres_est = p + 2 * n;
    scratch = p + 3 * n;
    work_end = block_.get() + size;

    set_feed_mixture(1.0, 0.0, nullptr);
    init_mode = std::min(init_mode, init2);
    *eval_count = 0;
}

EOSolver::~EOSolver() = default;

long double* EOSolver::extended_work()
{
    if (!extended_) extended_ = std::make_unique<long double[]>(std::size_t(4 * std::max(n_all, 1)));
    return extended_.get();
}

double* EOSolver::take(long count)
{
    if (count > work_end - scratch) throw LogicError("The solver's work area is exhausted");
    double* p = scratch;
    scratch += count;
    return p;
}

PtrTo<EOS_C_Parms> EOSolver::new_parms()
{
    return eos->make_c_parms(*t_parms, *errors);
}

void EOSolver::assign_phase(PhaseRec& dst, const PhaseRec& src) const
{
    if (&dst == &src) return;
    static_cast<PhaseState&>(dst) = src;
    if (src.parms) {
        if (!dst.parms) dst.parms = eos->make_c_parms(*src.parms->t_parms, *src.parms->errors);
        dst.parms->assign(*src.parms);
    }
    if (dst.x != nullptr && src.x != nullptr) copy_doubles(src.x, dst.x, n);
    if (dst.ln_phi != nullptr && src.ln_phi != nullptr) copy_doubles(src.ln_phi, dst.ln_phi, n);
}

void EOSolver::solve_phase(PhaseRec& phase, int hint)
{
    int request = 0;
    eos->solve_z(*phase.parms, request, phase.phase_label, hint);
    phase.root_kind = request;
    phase.z = eos->translated_z(*phase.parms);
}

void EOSolver::newton_matrix(const PhaseRec& phase, double c, double* packed, double* inv_x) const
{
    const long size = long(n) * (n + 1) / 2;
    eos->ln_fugacity_dn(*phase.parms, {packed, std::size_t(size)});
    if (c != 1.0)
        for (long i = 0; i < size; ++i) packed[i] *= c;
    for (int i = 0; i < n; ++i) {
        inv_x[i] = 1.0 / phase.x[i];
        packed[long(i) * (i + 3) / 2] += inv_x[i];
    }
}

namespace {

// The amount of component i in the mixture a feed + b other (the feed alone without the other).
double mixed_amount(const Tank& feed, const Tank* other, double a, double b, int i)
{
    if (other == nullptr) return feed.moles(i);
    if (a == 0.0) return other->moles(i);
    return (a * feed.moles(i) + b * other->moles(i)) / (a + b);
}

}  // namespace

void EOSolver::set_feed_mixture(double a, double b, const Tank* other)
{
    // The working feed in the cell's order. While the solver works on every component and
    // every one is held by a stream of the calculation (or the components are held), this is
    // all there is to it; otherwise the components are chosen again below.
    double* v = cell->feed_fractions.data();
    const bool feed_only = other == nullptr || b == 0.0;
    const bool full = bound_ && cell_index == nullptr;
    int present = 0;
    int absent = 0;
    double num = 0.0;
    double den = 0.0;
    for (int i = 0; i < n_all; ++i) {
        double w = mixed_amount(*feed_tank, feed_only ? nullptr : other, a, b, i);
        absent += !(feed_tank->moles(i) > 0.0 || (other != nullptr && other->moles(i) > 0.0));
        if (w <= amount_floor)
            w = amount_floor;
        else
            ++present;
        v[i] = w;
        const Compnent& c = cell_charz_->component(i);
        num += w * c.tc * (c.tc / c.pc);  // grouped so that a large Tc cannot overflow Tc^2
        den += w * c.tc / c.pc;
    }
    if (!(full && (absent == 0 || hold_components))) choose_components(a, b, other, absent, present, num, den);
    tc_ave = n < 1 ? std::nan("") : num / den;
    if (n >= 1 && !std::isfinite(tc_ave)) tc_ave = scaled_average_tc(feed.x);
    // One component, or one written as copies, never splits: it gets its vapour pressure.
    const bool mixture = present > 1 && charz->count_distinct_components({feed.x, std::size_t(n)}, amount_floor, 2) > 1;
    init_mode = init2 = mixture ? cell->init2 : Init2::off;
}

void EOSolver::choose_components(double a, double b, const Tank* other, int absent, int& present, double& num,
                                 double& den)
{
    // A component at amount 0 in every stream of the calculation is absent: its working-feed
    // fraction is 0 and the solver works on the others. Held components stay as they are.
    if (!bound_ && (absent == 0 || absent == n_all)) {
        // A new solver on every component: the constructor bound it so.
        bound_ = true;
        if (absent == 0) return;
    }
    if (!absent_) absent_ = std::make_unique<Absent>(n_all);
    std::vector<char>& in_use = absent_->in_use;
    bool changed = !bound_;
    int used = 0;
    for (int i = 0; i < n_all; ++i) {
        char use = feed_tank->moles(i) > 0.0 || (other != nullptr && other->moles(i) > 0.0);
        if (hold_components && bound_) {
            const char held = cell_index == nullptr || in_use[std::size_t(i)];
            if (use && !held) throw LogicError("A held component set of the solver lost a component in use");
            use = held;
        }
        if (use != in_use[std::size_t(i)]) {
            in_use[std::size_t(i)] = use;
            changed = true;
        }
        used += use;
    }
    // No stream holds anything: every component stands in with the floor.
    if (used == 0) {
        std::fill(in_use.begin(), in_use.end(), char(1));
        used = n_all;
    }
    if (used == n_all) {
        if (changed || cell_index != nullptr) bind_components(used);
        return;
    }
    if (changed || cell_index == nullptr) bind_components(used);
    // The floor stands in for the present components only; the sums over the solver's
    // components in their order, as the part's would be.
    double* v = cell->feed_fractions.data();
    const bool feed_only = other == nullptr || b == 0.0;
    present = 0;
    num = 0.0;
    den = 0.0;
    for (int i = 0, j = 0; i < n_all; ++i) {
        if (j == n || cell_index[j] != i) {
            v[i] = 0.0;
            continue;
        }
        double w = mixed_amount(*feed_tank, feed_only ? nullptr : other, a, b, i);
        if (w <= amount_floor)
            w = amount_floor;
        else
            ++present;
        v[i] = w;
        feed.x[j] = w;
        const Compnent& c = charz->component(j);
        num += w * c.tc * (c.tc / c.pc);
        den += w * c.tc / c.pc;
        ++j;
    }
    gather(cell->ln_k.data(), ln_k);
    gather(cell->k.data(), k);
}

void EOSolver::bind_components(int used)
{
    bound_ = true;
    if (used == n_all) {
        charz = cell_charz_;
        absent_->part = {};
        cell_index = nullptr;
        k = cell->k.data();
        ln_k = cell->ln_k.data();
        feed.x = cell->feed_fractions.data();
    } else {
        Absent& ab = *absent_;
        ab.index.clear();
        for (int i = 0; i < n_all; ++i)
            if (ab.in_use[std::size_t(i)]) ab.index.push_back(i);
        ab.part = cell_charz_->part(ab.index);
        charz = ab.part.get();
        cell_index = ab.index.data();
        k = ab.k;
        ln_k = ab.ln_k;
        feed.x = ab.x;
    }
    n = used;
    // Records and estimates of other components than the solver's are of no use.
    t_parms = {};
    for (PhaseRec* phase : {&feed, &liquid, &vapor}) phase->parms = {};
    psat_est_t = temp_est_t = pres_est_t = disagree_t = 0.0;
    liquid_holds_feed = false;
}

void EOSolver::set_stream_moles(Tank& stream, const double* x, int count)
{
    stream.set_moles({x, std::size_t(count)}, 1.0);
}

void EOSolver::set_absent_stream(Tank& stream, const double* x)
{
    double* w = absent_->cell_work;
    scatter(x, w, 0.0);
    stream.set_moles({w, std::size_t(n_all)}, 1.0);
}

void EOSolver::scatter(const double* v, double* out, double absent) const
{
    if (cell_index == nullptr) {
        copy_doubles(v, out, n);
        return;
    }
    std::fill(out, out + n_all, absent);
    for (int i = 0; i < n; ++i) out[cell_index[i]] = v[i];
}

void EOSolver::gather(const double* cell_values, double* out) const
{
    for (int i = 0; i < n; ++i) out[i] = cell_values[cell_component(i)];
}

double EOSolver::scaled_average_tc(const double* x) const
{
    // The mean of Tc weighted by x Tc/Pc, with the weights taken relative to the
    // largest (in logarithms) and Tc relative to the largest Tc, so that no sum
    // or product can overflow: the result lies between the smallest and the
    // largest Tc.
    double largest_weight = -HUGE_VAL;
    double largest_tc = 0.0;
    for (int i = 0; i < n; ++i) {
        const Compnent& c = charz->component(i);
        if (!(c.tc > 0.0 && c.pc > 0.0 && x[i] > 0.0)) return std::nan("");
        largest_weight = std::max(largest_weight, std::log(x[i]) + std::log(c.tc) - std::log(c.pc));
        largest_tc = std::max(largest_tc, c.tc);
    }
    double num = 0.0;
    double den = 0.0;
    for (int i = 0; i < n; ++i) {
        const Compnent& c = charz->component(i);
        const double w = std::exp(std::log(x[i]) + std::log(c.tc) - std::log(c.pc) - largest_weight);
        num += w * (c.tc / largest_tc);
        den += w;
    }
    return largest_tc * (num / den);
}

// -------------------------------------------------------------------------------------------
// Input checks and store-back

namespace {

std::string shown_value(const UnitValue& v)
{
    return format_general(v.display(), 6) + " " + v.unit_label();
}

}  // namespace

void EOSolver::check_temperature()
{
    // A temperature whose reciprocal overflows is zero to the equation of state.
    if (*temperature <= 0.0 || !std::isfinite(1.0 / *temperature))
        errors->add_fatal("The temperature (" + shown_value(cell->temperature) + ") was nonphysical");
    // Every calculation starts here: past the caller's bound on their work none does.
    if (iter_stats::z_factor().count() > cell->work_bound)
        errors->add_fatal("The calculation's work exceeded its bound");
}

void EOSolver::check_pressure(bool strict)
{
    const double P = *pressure;
    if (P < 0.0 || (strict && P == 0.0))
        errors->add_fatal("The pressure (" + shown_value(cell->pressure) + ") was nonphysical");
    else if (P == 0.0)
        init_mode = Init2::off;
}

void EOSolver::forget_phase_records()
{
    for (PhaseRec* phase : {&feed, &liquid, &vapor}) static_cast<PhaseState&>(*phase) = PhaseState{};
}

void EOSolver::store_back(bool ok)
{
    if (!std::isfinite(*pressure)) {
        *pressure = 0.0;
        ok = false;
    }
    if (!ok) {
        *phase_count = 0;
        eql->assign(*feed_tank);
        eqv->assign(*feed_tank);
        nfl->assign(*feed_tank);
        nfv->assign(*feed_tank);
        std::fill(k, k + n, 1.0);
        std::fill(ln_k, ln_k + n, 0.0);
        const double f = vapor.amount >= 0.5 ? 1.0 : 0.0;
        forget_phase_records();
        vapor.amount = f;
        liquid.amount = 1.0 - f;
    }
    cell->feed_phase = feed;
    cell->liquid = liquid;
    cell->vapor = vapor;
    if (cell_index != nullptr) {
        scatter(feed.x, cell->feed_fractions.data(), 0.0);
        for (int i = 0; i < n; ++i) {
            cell->ln_k[std::size_t(cell_index[i])] = ln_k[i];
            cell->k[std::size_t(cell_index[i])] = k[i];
        }
        absent_k_values(ok);
    }
    k_values_fixed_ = false;
    init_mode = init2;
    errors->collect_warnings = true;
    errors->collect_errors = true;
}

void EOSolver::absent_k_values(bool ok)
{
    auto each_absent = [&](auto&& set) {
        for (int i = 0, j = 0; i < n_all; ++i) {
            if (j < n && cell_index[j] == i)
                ++j;
            else
                set(std::size_t(i));
        }
    };
    if (ok && k_values_fixed_ && *phase_count != 0) {
        // A split at given K-values (a separator's table) keeps those of the absent
        // components, within the range every K-value of the split is held to.
        each_absent([&](std::size_t i) {
            cell->ln_k[i] = std::clamp(cell->ln_k[i], num_limits.ln_tiny, num_limits.ln_huge);
            cell->k[i] = std::exp(cell->ln_k[i]);
        });
        return;
    }
    // ln K of a component at infinite dilution: the difference of its ln phi in the two phases
    // at their compositions and roots, which its absence leaves as they are. The records of the
    // cell's components take each phase's mixture parameters and roots as they stand (no root
    // is solved again, so the calculation's work and messages are those without the component).
    const bool two_phases = ok && !k_values_fixed_ && *phase_count >= 1 && liquid.parms && vapor.parms;
    double* const* ln_phi = absent_->ln_phi;
    PtrTo<EOS_T_Parms> t;
    if (two_phases) t = cell_charz_->t_parms(liquid.parms->t_parms->temperature);
    if (t) {
        const PhaseRec* phases[2] = {&liquid, &vapor};
        for (int p = 0; p < 2; ++p) {
            PtrTo<EOS_C_Parms>& record = absent_->records[p];
            if (!record) record = eos->make_c_parms(*t, *errors);
            record->assign(*phases[p]->parms);
            eos->attach_t_parms(*record, *t);
            scatter(phases[p]->x, absent_->cell_work, 0.0);
            eos->set_composition(*record, {absent_->cell_work, std::size_t(n_all)});
            eos->ln_fugacity(*record, {ln_phi[p], std::size_t(n_all)});
        }
        each_absent([&](std::size_t i) {
            const double v = ln_phi[0][i] - ln_phi[1][i];
            const bool usable = std::isfinite(v) && std::fabs(v) < num_limits.ln_huge;
            cell->ln_k[i] = usable ? v : 0.0;
            cell->k[i] = usable ? std::exp(v) : 1.0;
        });
        return;
    }
    each_absent([&](std::size_t i) {
        cell->ln_k[i] = 0.0;
        cell->k[i] = 1.0;
    });
}

// -------------------------------------------------------------------------------------------
// Saved solutions

EOSolver::Solution::Solution(const EOSolver& solver)
    : n(solver.n), block(std::make_unique<double[]>(std::size_t(std::max(6 * solver.n, 1))))
{
    liquid.x = block.get() + 2 * n;
    vapor.x = block.get() + 3 * n;
    liquid.ln_phi = block.get() + 4 * n;
    vapor.ln_phi = block.get() + 5 * n;
    save(solver);
}

void EOSolver::Solution::save(const EOSolver& solver)
{
    solver.assign_phase(liquid, solver.liquid);
    solver.assign_phase(vapor, solver.vapor);
    copy_doubles(solver.ln_k, block.get(), n);
    copy_doubles(solver.k, block.get() + n, n);
}

void EOSolver::Solution::restore(EOSolver& solver) const
{
    solver.assign_phase(solver.liquid, liquid);
    solver.assign_phase(solver.vapor, vapor);
    copy_doubles(block.get(), solver.ln_k, n);
    copy_doubles(block.get() + n, solver.k, n);
}

}  // namespace torquinal
