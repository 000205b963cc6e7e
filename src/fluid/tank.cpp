/*
 * Holds a stream as moles and masses per component of one characterisation, with running totals
 * that the changing methods update along with the amounts. Methods that mix in another stream
 * first bring it to this stream's characterisation through on_this_charzation, which converts a
 * copy. The conversion matches components by name, then by lump, and can spread a heavy fraction
 * over the target's cuts by a Gamma distribution; its result is built in a second stream and
 * swapped in last. The global conserve_mass decides whether masses or moles are carried over, the
 * other being recomputed from the target's molecular weights.
 */
#include "fluid/tank.h"

#include "command/keyword.h"
#include "fluid/charzation.h"
#include "fluid/cut_order.h"
#include "fluid/gamma_dis.h"
#include "fluid/gamma_settings.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace torquinal {

std::string BadMW::meaning() const
{
    // The stored index counts from 0, the message from 1.
    return "A mass was given to component " + std::to_string(index + 1) + ", whose molecular weight is 0.";
}

std::string BadTank::meaning() const
{
    return "A stream without moles or mass was used as a source.";
}

std::string UnconvertedTank::meaning() const
{
    return "A stream could not be converted to another characterization.";
}

// Process-wide switch read by convert and split_heavy_part; both must see the same value within
// one conversion, since the split and the name matching write into one result vector.
bool conserve_mass = false;

namespace {

// Rounding left after summing amounts normalised to 1 or to 100 (2 and 200 ulps).
constexpr double kSnapOne = 4.440892098500626e-16;
constexpr double kSnapHundred = 4.440892098500626e-14;

int component_count(const Charzation* charz)
{
    return charz ? charz->count() : 0;
}

// Makes a total that misses 1 or 100 only by rounding exact, so that the comparison with 1.0 in
// normalize succeeds and no needless rescaling follows.
double snapped(double total)
{
    if (std::fabs(total - 1.0) <= kSnapOne) return 1.0;
    if (std::fabs(total - 100.0) <= kSnapHundred) return 100.0;
    return total;
}

int find_named(const Charzation& charz, const std::string& name)
{
    // An empty name yields -1, which is how convert learns that no split is wanted.
    return name.empty() ? -1 : charz.find_component(name);
}

// The component indices of a characterisation with the part from `first` on in cut order;
// `in_heavy` marks the positions from the one where component `first` ended up.
std::vector<int> sorted_with_heavy_part(const Charzation& charz, int first,
                                        std::vector<char>& in_heavy)
{
    std::vector<int> order(std::size_t(charz.count()));
    std::iota(order.begin(), order.end(), 0);
    sort_cuts(order, first, charz);
    in_heavy.assign(order.size(), 0);
    bool heavy = false;
    for (int index : order) {
        heavy = heavy || index == first;
        // The flag is stored by component index, not by place in the order. With first = 2 and a
        // sorted order 0, 1, 3, 2, 4, components 2 and 4 are marked heavy, while 3, now ahead of
        // 2, counts as light.
        in_heavy[std::size_t(index)] = heavy;
    }
    return order;
}

// Distributes the heavy moles (or mass) of the source over the heavy cuts of the target,
// in their cut order, by the Gamma distribution: cut k gets its mole fraction f_k (or mass
// share f_k w_k) of the interval from its lower molecular weight to the next one's.
void split_heavy_part(const Charzation& T, const std::vector<int>& heavy, const GammaMWs& g,
                      double heavy_moles, double heavy_mass, std::vector<double>& result)
{
    const std::size_t m = heavy.size();
    std::vector<double> bounds(m, 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        const Compnent& c = T.component(heavy[k]);
        double b = c.lmw;
        // A cut without a lower bound starts halfway between its neighbour's molecular weight and
        // its own: 100 and 120 give 110. The first cut has no neighbour below and keeps its value
        // as it is.
        if (k > 0 && !(b > 0.0)) b = (T.component(heavy[k - 1]).mw + c.mw) / 2.0;
        bounds[k] = b;
    }
    std::vector<double> f(m, 0.0);
    std::vector<double> w(m, 0.0);
    // The distribution's own iteration warnings are not the caller's concern here.
    ErrorList dropped;
    try {
        const GammaDis dis(g.shape, g.average, g.bound, g.origin, dropped);
        dis.amounts(bounds.data(), f.data(), w.data(), static_cast<int>(m), dropped);
    } catch (const BadGamma&) {
        // Callers of convert thus see one exception type for a failed split, with the Gamma values
        // in its reason. It is thrown before the stream has been touched.
        throw UnconvertedTank{"invalid Gamma parameters\n"
                              + gamma_values_text(gamma_settings.gamma_values)};
    }
    std::vector<double> share(m, 0.0);
    double d = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        share[k] = conserve_mass ? f[k] * w[k] : f[k];
        d += share[k];
    }
    // Rescales the shares so that the cuts add up to the heavy amount exactly as carried: 3 moles
    // over shares 0.2 and 0.4 give a factor of 5 and amounts of 1 and 2. If the shares sum to
    // zero, the factor is 0 instead of a division by zero.
    const double factor = d != 0.0 ? (conserve_mass ? heavy_mass : heavy_moles) / d : 0.0;
    for (std::size_t k = 0; k < m; ++k) result[std::size_t(heavy[k])] = factor * share[k];
}

// The Gamma split's part of a conversion report: moles and mass of the plus fraction (the
// heavy components of the stream before) and of the cuts it became (those of the stream
// after), with their specific gravities mixed by mass (0 where a component has none).
void report_split(const Tank& before, const std::vector<char>& plus, const Tank& after,
                  const std::vector<char>& cuts, ConversionReport& r)
{
    const auto add_parts = [](const Tank& tank, const std::vector<char>& part, double& moles, double& mass) {
        double volume = 0.0;
        for (int i = 0; i < int(part.size()); ++i) {
            if (!part[std::size_t(i)]) continue;
            const Compnent& c = tank.charzation()->component(i);
            moles += tank.moles(i);
            mass += tank.mass(i);
            // A component that has mass but no specific gravity sets the volume to -1, and the
            // test volume >= 0 keeps it there, so the result is 0 rather than a partial mixture
            // value. Otherwise volumes add: masses 80 at 0.8 and 90 at 0.9 give 170 / 200 = 0.85.
            if (tank.mass(i) > 0.0) volume = c.sg > 0.0 && volume >= 0.0 ? volume + tank.mass(i) / c.sg : -1.0;
        }
        return volume > 0.0 ? mass / volume : 0.0;
    };
    r.plus_sg = add_parts(before, plus, r.plus_moles, r.plus_mass);
    r.cut_sg = add_parts(after, cuts, r.cut_moles, r.cut_mass);
}

}  // namespace

Tank::Tank(std::string name, const Charzation* charz) : name_(std::move(name))
{
    bind(charz, component_count(charz));
}

Tank::Tank(const Tank& other) : name_(other.name_)
{
    assign(other);
}

// Attaches the stream to a characterisation with all amounts and totals at zero. Storage has two
// values per component and is reallocated only when n exceeds the capacity, so repeated
// conversions between small sets reuse it.
void Tank::bind(const Charzation* charz, int n)
{
    charz_ = charz;
    n_ = n;
    if (n > capacity_) {
        block_.assign(2 * std::size_t(n), 0.0);
        capacity_ = n;
    } else {
        std::fill(block_.begin(), block_.end(), 0.0);
    }
    total_moles_ = 0.0;
    total_mass_ = 0.0;
}

void Tank::assign(const Tank& other)
{
    // Without this return, bind would zero the amounts before they were copied. The name is not
    // copied here; only the copy constructor takes it over.
    if (&other == this) return;
    bind(other.charz_, other.n_);
    for (int i = 0; i < n_; ++i) {
        mole_data()[i] = other.moles(i);
        mass_data()[i] = other.mass(i);
    }
    total_moles_ = other.total_moles_;
    total_mass_ = other.total_mass_;
}

void Tank::reset(const Charzation* charz)
{
    bind(charz, component_count(charz));
}

// Exchanges everything but the names, so convert can swap in its unnamed result and the stream
// still goes by its own name in messages.
void Tank::swap(Tank& other) noexcept
{
    std::swap(charz_, other.charz_);
    block_.swap(other.block_);
    std::swap(capacity_, other.capacity_);
    std::swap(n_, other.n_);
    std::swap(total_moles_, other.total_moles_);
    std::swap(total_mass_, other.total_mass_);
}

double Tank::mw(int i) const
{
    // Needs a characterisation. The loops in the methods here run to n_, which is 0 without one,
    // so they do not get here with a null pointer.
    return charz_->component(i).mw;
}

void Tank::sum_totals()
{
    total_moles_ = 0.0;
    total_mass_ = 0.0;
    for (int i = 0; i < n_; ++i) {
        total_moles_ += mole_data()[i];
        total_mass_ += mass_data()[i];
    }
}

void Tank::convert(const Charzation* target, ConversionReport* report)
{
    const Charzation* source = charz_;
    // With either side missing there is nothing to match, so the stream ends up empty on the
    // target. The report is left unwritten here, as it is when both sides are the same object.
    if (source == nullptr || target == nullptr) {
        reset(target);
        return;
    }
    if (target == source) return;

    const Charzation& S = *source;
    const Charzation& T = *target;
    const int n_t = T.count();
    // A view into this stream's own storage, so nothing may change the amounts until the final
    // swap; the new values are gathered in result.
    const std::span<const double> amount = conserve_mass ? masses() : moles();
    std::vector<double> result(std::size_t(n_t), 0.0);

    const int s = find_named(S, gamma_settings.gamma_split_from);
    const int t = find_named(T, gamma_settings.gamma_split_into);
    // Both names must be found. If only one is, the conversion goes by names and lumps alone.
    const bool split = s >= 0 && t >= 0;

    std::vector<char> s_heavy(std::size_t(S.count()), 0);
    std::vector<char> t_heavy(std::size_t(n_t), 0);
    std::vector<double> carried(report != nullptr ? std::size_t(S.count()) : 0, 0.0);
    std::vector<std::pair<int, double>> lump_parts_mw;
    bool lumped = false;
    if (split) {
        sorted_with_heavy_part(S, s, s_heavy);
        const std::vector<int> t_order = sorted_with_heavy_part(T, t, t_heavy);
        double heavy_moles = 0.0;
        double heavy_mass = 0.0;
        for (int i = 0; i < S.count(); ++i) {
            if (!s_heavy[std::size_t(i)]) continue;
            heavy_moles += moles(i);
            heavy_mass += mass(i);
        }
        // Guards the division that gives the average molecular weight. Without heavy moles the
        // target's heavy cuts stay at 0, as the loop below skips them too.
        if (heavy_moles > 0.0) {
            std::vector<int> heavy;
            for (int index : t_order)
                if (t_heavy[std::size_t(index)]) heavy.push_back(index);
            const GammaMWs g = resolve_gamma_parameters(gamma_settings.gamma_values,
                                                        S.component(s).mw,
                                                        heavy_mass / heavy_moles);
            split_heavy_part(T, heavy, g, heavy_moles, heavy_mass, result);
        }
    }

    // Components by name, then lumps of the source; with a split only the light parts of
    // both sides take part, since the heavy source amounts went into the split.
    for (int c = 0; c < n_t; ++c) {
        if (t_heavy[std::size_t(c)]) continue;
        const std::string& name = T.component(c).name.name();
        const int i = S.find_component(name);
        if (i >= 0) {
            // A match that belongs to the source's heavy part was already distributed by the
            // split; copying it as well would count it twice. The target component then stays at
            // 0, and lumps are not consulted.
            if (!s_heavy[std::size_t(i)]) {
                result[std::size_t(c)] = amount[std::size_t(i)];
                if (!carried.empty()) carried[std::size_t(i)] += 1.0;
            }
            continue;
        }
        for (const PtrTo<const Lump>& lump : S.lumps()) {
            // The first lump of that name is used. Weights 1 and 0.5 on amounts 2 and 4 give 4.
            if (keyword_compare(lump->name, name) != 0) continue;
            double sum = 0.0;
            double parts_moles = 0.0;
            double parts_mass = 0.0;
            const int n_w = std::min(S.count(), static_cast<int>(lump->weights.size()));
            for (int k = 0; k < n_w; ++k) {
                if (s_heavy[std::size_t(k)]) continue;
                const double weight = lump->weights[std::size_t(k)];
                sum += weight * amount[std::size_t(k)];
                if (report == nullptr) continue;
                // Adds up the share of each source component that reaches the target. A value of 0
                // means it was dropped, and a component that is matched by name and also sits in a
                // used lump can exceed 1.
                carried[std::size_t(k)] += weight;
                parts_moles += weight * moles(k);
                parts_mass += weight * mass(k);
            }
            result[std::size_t(c)] = sum;
            if (report != nullptr) lump_parts_mw.emplace_back(c, parts_moles > 0.0 ? parts_mass / parts_moles : 0.0);
            lumped = true;
            break;
        }
    }

    // Built aside and swapped in, so a failure (BadMW) leaves this stream as it was.
    Tank converted(std::string(), target);
    if (conserve_mass) {
        converted.set_masses(result, 1.0);
    } else {
        // Only the carried quantity survives unchanged: 2 moles at a source weight of 100 and a
        // target weight of 110 go from mass 200 to 220.
        converted.set_moles(result, 1.0);
    }
    if (report != nullptr) {
        ConversionReport& r = *report;
        // Filled after the steps that can throw BadMW or UnconvertedTank, so those leave the
        // caller's report alone, and before the swap, because the totals and amounts of this
        // stream must still be the old ones.
        r = ConversionReport{};
        r.source = &S;
        r.target = &T;
        r.by_mass = conserve_mass;
        r.moles_before = total_moles_;
        r.mass_before = total_mass_;
        r.moles_after = converted.total_moles_;
        r.mass_after = converted.total_mass_;
        r.before = conserve_mass ? r.mass_before : r.moles_before;
        r.after = conserve_mass ? r.mass_after : r.moles_after;
        r.lumped = lumped;
        // The re-split plus fraction is carried whole, and a component without amount loses nothing.
        for (int i = 0; i < S.count(); ++i)
            if (s_heavy[std::size_t(i)] || amount[std::size_t(i)] == 0.0) carried[std::size_t(i)] = 1.0;
        r.carried = std::move(carried);
        r.lump_parts_mw = std::move(lump_parts_mw);
        if (split) {
            r.plus_component = s;
            report_split(*this, s_heavy, converted, t_heavy, r);
        }
    }
    swap(converted);
}

// Returns the other stream itself when no conversion is needed, else the caller's copy, converted.
// The copy must therefore outlive the returned reference. The other stream is not modified, and
// exceptions from convert pass through.
const Tank& Tank::on_this_charzation(const Tank& other, Tank& copy) const
{
    if (other.charz_ == charz_) return other;
    copy.assign(other);
    copy.convert(charz_);
    return copy;
}

void Tank::assign_scaled(const Tank& other, double x)
{
    Tank copy;
    const Tank& source = on_this_charzation(other, copy);
    const int n = source.n_;
    // bind clears the amounts, so it is skipped when the stream scales itself; the loop then works
    // in place.
    if (&source != this) bind(source.charz_, n);
    for (int i = 0; i < n; ++i) {
        mole_data()[i] = x * source.moles(i);
        mass_data()[i] = x * source.mass(i);
    }
    total_moles_ = x * source.total_moles_;
    total_mass_ = x * source.total_mass_;
}

// Both streams must already share a characterisation, as amounts are added index by index. The
// source may be this stream.
void Tank::add_scaled_same(const Tank& source, double x)
{
    for (int i = 0; i < n_; ++i) {
        mole_data()[i] += x * source.moles(i);
        mass_data()[i] += x * source.mass(i);
    }
    total_moles_ += x * source.total_moles_;
    total_mass_ += x * source.total_mass_;
}

void Tank::add_scaled(const Tank& other, double x)
{
    // Returning first also skips the conversion and any exception it could raise.
    if (x == 0.0) return;
    Tank copy;
    add_scaled_same(on_this_charzation(other, copy), x);
}

void Tank::add_moles_of(const Tank& other, double x)
{
    if (x == 0.0) return;
    Tank copy;
    const Tank& source = on_this_charzation(other, copy);
    if (source.total_moles_ == 0.0) throw BadTank{};
    // The factor is computed before any amount changes, so adding a stream to itself works. To add
    // 3 moles of a stream holding 12, each amount is scaled by 0.25.
    add_scaled_same(source, x / source.total_moles_);
}

void Tank::add_mass_of(const Tank& other, double x)
{
    if (x == 0.0) return;
    Tank copy;
    const Tank& source = on_this_charzation(other, copy);
    if (source.total_mass_ == 0.0) throw BadTank{};
    add_scaled_same(source, x / source.total_mass_);
}

// v needs at least n_ values. Masses follow from the molecular weights, and the old contents are
// replaced.
void Tank::set_moles(std::span<const double> v, double x)
{
    for (int i = 0; i < n_; ++i) {
        mole_data()[i] = x * v[std::size_t(i)];
        mass_data()[i] = mw(i) * mole_data()[i];
    }
    sum_totals();
}

void Tank::set_masses(std::span<const double> v, double x)
{
    total_moles_ = 0.0;
    total_mass_ = 0.0;
    for (int i = 0; i < n_; ++i) {
        // Tested before the value is looked at, so even a zero mass for such a component throws.
        // Entries ahead of it have been replaced by then.
        if (mw(i) == 0.0) throw BadMW{i};
        mass_data()[i] = x * v[std::size_t(i)];
        mole_data()[i] = mass_data()[i] / mw(i);
        total_moles_ += mole_data()[i];
        total_mass_ += mass_data()[i];
    }
}

void Tank::add_component_moles(int i, double x)
{
    if (i < 0 || i >= n_) throw BadComponent(i);
    if (x == 0.0) return;
    const double m = x * mw(i);
    mole_data()[i] += x;
    mass_data()[i] += m;
    total_moles_ += x;
    total_mass_ += m;
}

void Tank::add_component_mass(int i, double x)
{
    if (i < 0 || i >= n_) throw BadComponent(i);
    if (x == 0.0) return;
    if (mw(i) == 0.0) throw BadMW{i};
    const double n = x / mw(i);
    mole_data()[i] += n;
    mass_data()[i] += x;
    total_moles_ += n;
    total_mass_ += x;
}

void Tank::set_component(int i, double moles, double mass)
{
    if (i < 0 || i >= n_) throw BadComponent(i);
    // The totals move by the difference, so they must be updated before the old values are
    // overwritten: a total of 10 with a component going from 3 to 5 becomes 12. Moles and mass are
    // taken as given, without a check against the molecular weight.
    total_moles_ += moles - mole_data()[i];
    total_mass_ += mass - mass_data()[i];
    mole_data()[i] = moles;
    mass_data()[i] = mass;
}

bool Tank::clear_negatives(double x)
{
    // Not-a-number counts as an unbounded removal, so the caller hears of it.
    auto clear = [](double& v, double& removed) {
        if (v >= 0.0) return;
        removed += std::isnan(v) ? INFINITY : -v;
        v = 0.0;
    };
    double removed_moles = 0.0;
    double removed_mass = 0.0;
    for (int i = 0; i < n_; ++i) {
        clear(mole_data()[i], removed_moles);
        clear(mass_data()[i], removed_mass);
    }
    sum_totals();
    total_moles_ = snapped(total_moles_);
    total_mass_ = snapped(total_mass_);
    // Compares what was removed with the fraction x of what remains. Removing 0.001 from a stream
    // left with 1 mole passes at x = 0.01. With nothing removed the result is false even for an
    // empty stream, because the test is strict.
    return removed_moles > x * total_moles_ || removed_mass > x * total_mass_;
}

bool Tank::normalize(double x)
{
    // Judged on the old totals: true only if neither moles nor mass summed to about 1 or 100. A
    // stream of 100 moles is still scaled to 1 but reports false.
    const bool changed = std::fabs(total_moles_ - 1.0) > x && std::fabs(total_mass_ - 1.0) > x
                         && std::fabs(total_moles_ - 100.0) > 100.0 * x
                         && std::fabs(total_mass_ - 100.0) > 100.0 * x;
    if (total_moles_ == 0.0) throw BadTank{};
    if (total_moles_ == 1.0) return changed;
    const double f = 1.0 / total_moles_;
    if (std::isfinite(f)) {
        for (int i = 0; i < n_; ++i) {
            mole_data()[i] *= f;
            mass_data()[i] *= f;
        }
        // Mass takes the same factor as moles, so the total mass becomes the mean molecular
        // weight: 4 moles and mass 80 turn into 1 and 20.
        total_mass_ *= f;
    } else {
        // The reciprocal of a subnormal total overflows: divide instead.
        for (int i = 0; i < n_; ++i) {
            mole_data()[i] /= total_moles_;
            mass_data()[i] /= total_moles_;
        }
        total_mass_ /= total_moles_;
    }
    // Set to exactly 1 rather than summed again, so a repeated call returns early.
    total_moles_ = 1.0;
    return changed;
}

std::string Tank::conversion_message(const std::string& prefix, const Charzation* target,
                                     const std::string& reason) const
{
    // A given prefix replaces the whole opening, including the stream's name. An unnamed or null
    // target is called the current characterization.
    std::string text = prefix.empty() ? "The \"" + name_ + "\" mixture" : prefix;
    text += " could not be converted from its ";
    if (charz_ && !charz_->name().empty()) text += "\"" + charz_->name() + "\" ";
    text += "characterization\nto the ";
    if (target && !target->name().empty()) {
        text += "\"" + target->name() + "\" ";
    } else {
        text += "current ";
    }
    text += "characterization";
    if (!reason.empty()) text += " because of " + reason;
    return text;
}

}  // namespace torquinal
