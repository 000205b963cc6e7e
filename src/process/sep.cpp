/*
 * Splits a feed into liquid and vapour, by a flash or from a table of K-values or of oil and gas
 * factors. During definition, values gather in `pending_` and are filed under the key
 * `current_values_` in a sorted table; `finish_definition` files the last row and sizes the
 * buffers, so it must precede separation from a table. `separate` then evaluates the variables on
 * the feed, interpolates a row, turns it into ln K and has the cell flash with those values fixed.
 * Keys and rows are held in linear, logarithmic or inverse form, and interpolation is linear in
 * that form.
 */
#include "process/sep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/lump.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/reader.h"

namespace torquinal {

namespace {

constexpr double kLn2 = 0.69314718055994530942;

int effective(int mode)
{
    // Mode 0 means that none has been chosen yet and counts as linear.
    return mode == 0 ? kLinearMode : mode;
}

bool key_less(std::span<const double> a, std::span<const double> b)
{
    // A key that is the leading part of another sorts before it: {1}, {1, 5}, {2}. The table's
    // order and its binary searches both rest on this comparison.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// The d-th value of a key; a key too short for it stands where x stands.
double key_value(const std::vector<double>& key, std::span<const double> x, int d)
{
    return std::size_t(d) < key.size() ? key[std::size_t(d)] : x[std::size_t(d)];
}

std::vector<std::string> with_location(const Reader& in, const std::string& text)
{
    std::vector<std::string> lines{text};
    for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Modes

const SepLimits& sep_limits()
{
    // The logarithms are derived from the same two bounds, so clamping before `log` and clamping
    // before `exp` agree.
    static const SepLimits limits = [] {
        const double small = std::pow(10.0, -99);
        const double big = std::pow(10.0, 99);
        return SepLimits{small, big, std::log(small), std::log(big)};
    }();
    return limits;
}

double to_mode(double v, int mode)
{
    const SepLimits& lim = sep_limits();
    // Clamping keeps the results finite: a value of 0 becomes 1e99 in inverse mode and ln 1e-99,
    // about -228, in logarithmic mode. Linear values pass unclamped.
    switch (effective(mode)) {
    case kInverseMode: return 1.0 / std::max(v, lim.small);
    case kLogMode: return std::log(std::min(std::max(v, lim.small), lim.big));
    default: return v;
    }
}

double from_mode(double t, int mode)
{
    const SepLimits& lim = sep_limits();
    switch (effective(mode)) {
    case kInverseMode: return 1.0 / std::max(t, lim.small);
    case kLogMode: return std::exp(std::min(std::max(t, lim.ln_small), lim.ln_big));
    default: return t;
    }
}

double convert_mode(double x, int from, int to)
{
    // Equal modes return the value untouched, which avoids the rounding and clamping of a round
    // trip.
    if (effective(from) == effective(to)) return x;
    return to_mode(from_mode(x, from), to);
}

double complement_mode(double x, int from, int to)
{
    // Takes a factor f held in mode `from` and returns 1 - f in mode `to`. An inverse value of 4
    // is f = 0.25, so the linear result is 0.75.
    const SepLimits& lim = sep_limits();
    to = effective(to);
    if (effective(from) == kLogMode) {
        // f = exp(b) < 1: 1 - f = -expm1(b) keeps its digits however close f is to 0 or 1.
        const double b = std::min(std::max(x, lim.ln_small), -lim.small);
        switch (to) {
        case kInverseMode: return -1.0 / std::expm1(b);
        // The two forms swap at f = 0.5, where b = -ln 2. For b = -0.1, f is near 1 and `expm1`
        // gives 1 - f = 0.0952 without cancellation; for strongly negative b, `log1p` keeps the
        // tiny f that a plain 1 - f would lose.
        case kLogMode: return std::fabs(b) < kLn2 ? std::log(-std::expm1(b)) : std::log1p(-std::exp(b));
        default: return -std::expm1(b);
        }
    }
    double f = x;
    double r = 1.0 - x;
    if (effective(from) == kInverseMode) {
        // f = 1/t; 1 - 1/t formed as (t - 1)/t, whose subtraction is exact near f = 1.
        const double t = std::max(x, 1.0);
        f = 1.0 / t;
        r = (t - 1.0) / t;
    }
    switch (to) {
    case kInverseMode: return 1.0 / std::max(r, lim.small);
    // The same choice at f = 0.5 as above; a negative f counts as 0 in the second form.
    case kLogMode: return f > 0.5 ? std::log(std::max(r, lim.small)) : std::log1p(-std::max(f, 0.0));
    default: return r;
    }
}

// -------------------------------------------------------------------------------------------
// Interpolation variables

double variable_amount(const Tank& stream, int kind, const Lump* lump, int component)
{
    const Charzation* charz = stream.charzation();
    if (charz == nullptr) return 0.0;
    // Kind 0 stands for no quantity and gives 1, so a variable without a denominator is divided by
    // one.
    if (kind == 0) return 1.0;
    double moles = 0.0;
    double mass = 0.0;
    if (lump != nullptr) {
        // The weights go by component index, so their count must match the stream's;
        // `set_table_split` catches this and reports it.
        if (lump->weights.size() != std::size_t(stream.size())) throw BadLump{};
        for (int i = 0; i < stream.size(); ++i) {
            moles += lump->weights[std::size_t(i)] * stream.moles(i);
            mass += lump->weights[std::size_t(i)] * stream.mass(i);
        }
    } else if (component >= 0) {
        if (component >= stream.size()) return 0.0;
        // The molecular weight of a single component is a constant of the characterisation, so it
        // holds even when the stream has no moles of it.
        if (kind == 3) return charz->component(component).mw;
        moles = stream.moles(component);
        mass = stream.mass(component);
    } else {
        moles = stream.total_moles();
        mass = stream.total_mass();
    }
    switch (kind) {
    case 1: return moles;
    case 2: return mass;
    // Without moles the divisor becomes 2^-52, so an empty stream gives 0 instead of 0/0.
    default: return mass / (moles == 0.0 ? 0x1p-52 : moles);
    }
}

bool InterpVar::same_as(const InterpVar& other) const
{
    // Mode and names are left out: a variable repeated under another mode is still the same one
    // and keeps the mode it was first given.
    return numerator_lump == other.numerator_lump && denominator_lump == other.denominator_lump &&
           numerator_component == other.numerator_component &&
           denominator_component == other.denominator_component && numerator_kind == other.numerator_kind &&
           denominator_kind == other.denominator_kind;
}

std::string InterpVar::describe() const
{
    static const char* const kinds[] = {"", "Moles", "Mass", "MW"};
    static const char* const per[] = {"", " Mole", " Mass", " MW"};
    // Kinds outside 0 to 3 are clamped to stay within the arrays. Kind 2 of "C7" over kind 1
    // without a name reads "Mass C7 per Mole".
    std::string text = kinds[std::clamp(numerator_kind, 0, 3)];
    if (!numerator_name.empty()) text += " " + numerator_name;
    if (denominator_kind != 0) {
        text += std::string(" per") + per[std::clamp(denominator_kind, 0, 3)];
        if (!denominator_name.empty()) text += " " + denominator_name;
    }
    return text;
}

double InterpVar::value(const Tank& stream) const
{
    const SepLimits& lim = sep_limits();
    const double num = variable_amount(stream, numerator_kind, numerator_lump.get(), numerator_component);
    const double den = variable_amount(stream, denominator_kind, denominator_lump.get(), denominator_component);
    // With a zero denominator, 0/0 counts as 1 and other numerators go to plus or minus 1e99, so
    // the value stays finite.
    double v = 1.0;
    if (den != 0.0)
        v = num / den;
    else if (num > 0.0)
        v = lim.big;
    else if (num < 0.0)
        v = -lim.big;
    // Converted with the variable's own mode, as the table keys were, so that the two can be
    // compared.
    return to_mode(v, mode);
}

// -------------------------------------------------------------------------------------------
// Interpolation

void InterpWork::size(std::size_t variables, std::size_t row_length)
{
    // Each recursion level d of the interpolation owns `rows[d]` and the key pair 2d and 2d + 1,
    // so an inner level does not overwrite what an outer one still reads.
    rows.assign(variables + 1, ValArray<double>(row_length, 0.0));
    keys.assign(2 * (variables + 1), std::vector<double>(variables, 0.0));
}

const ValArray<double>& interpolate_rows(const SepTable& table, std::span<const double> x, int d, InterpWork& work)
{
    // Interpolates in variable d and recurses for the later ones. The table must be sorted and not
    // empty. The result refers to a table row or to a buffer of `work`, so it holds only until the
    // next call with the same `work`.
    const std::size_t count = table.size();
    const auto first_not_less =
        std::partition_point(table.begin(), table.end(), [&](const SepEntry& e) { return key_less(e.key, x); });
    // `p2` is the first entry not below x and `p3` the one before it. Beyond either end of the
    // table both name the same entry, so with one variable the end row is held constant instead of
    // extrapolated.
    std::size_t p2 = std::size_t(first_not_less - table.begin());
    std::size_t p3 = 0;
    const auto is_leading_part_of_x = [&](const std::vector<double>& key) {
        return key.size() <= x.size() && std::equal(key.begin(), key.end(), x.begin());
    };
    if (p2 == count) {
        p2 = p3 = count - 1;
        if (is_leading_part_of_x(table[p2].key)) return table[p2].row;
    } else {
        if (is_leading_part_of_x(table[p2].key)) return table[p2].row;
        p3 = p2 == 0 ? p2 : p2 - 1;
    }

    // From the second variable on, both entries must lie in the block whose leading values
    // are the ones already fixed by the outer levels.
    if (d > 0) {
        bool p2_beyond = false;
        bool p3_before = false;
        for (int j = 0; j < d; ++j) {
            if (key_value(table[p2].key, x, j) > x[std::size_t(j)]) p2_beyond = true;
            if (x[std::size_t(j)] > key_value(table[p3].key, x, j)) p3_before = true;
        }
        // With keys {1,10}, {1,20}, {2,10}, {2,20} and x = {1,25} at d = 1, `p2` lands on {2,10},
        // outside the block of 1; stepping back puts both on {1,20}, whose row is then used
        // unchanged. For x = {2,5}, `p3` steps forward to {2,10} in the same way.
        if (p2_beyond && p2 > 0) --p2;
        if (p3_before && p3 + 1 < count) ++p3;
    }

    ValArray<double>& out = work.rows[std::size_t(d)];
    const double xd = x[std::size_t(d)];
    if (std::size_t(d) + 1 < x.size()) {
        std::vector<double>& x1 = work.keys[2 * std::size_t(d)];
        std::vector<double>& x2 = work.keys[2 * std::size_t(d) + 1];
        x1.assign(x.begin(), x.end());
        x2.assign(x.begin(), x.end());
        // Each branch fixes variable d at a value found in the table and lets the inner levels
        // interpolate the rest. x may itself lie in the outer level's key buffers, hence the
        // copies.
        x1[std::size_t(d)] = key_value(table[p2].key, x, d);
        x2[std::size_t(d)] = key_value(table[p3].key, x, d);
        const double a = x1[std::size_t(d)];
        const double b = x2[std::size_t(d)];
        const ValArray<double>& r1 = interpolate_rows(table, x1, d + 1, work);
        // Both neighbours share this value, so there is nothing to interpolate and a - b would be
        // a zero divisor.
        if (a == b) return r1;
        // r1 lives in the next level's buffer, which the second branch overwrites.
        out.assign_scaled(r1, xd - b);
        const ValArray<double>& r2 = interpolate_rows(table, x2, d + 1, work);
        out.add_scaled(r2, a - xd);
        out /= a - b;
        return out;
    }
    const double a = key_value(table[p2].key, x, d);
    const double b = key_value(table[p3].key, x, d);
    if (a == b) return table[p2].row;
    // Weights each row by the distance to the other key. With rows 20 at a = 3 and 10 at b = 1, x
    // = 1.5 gives (20 * 0.5 + 10 * 1.5) / 2 = 12.5.
    out.assign_scaled(table[p2].row, xd - b);
    out.add_scaled(table[p3].row, a - xd);
    out /= a - b;
    return out;
}

// -------------------------------------------------------------------------------------------
// Definition

Sep::Sep(const std::string& name, const PtrTo<Charzation>& charz) : name_(name), charz_(charz)
{
    n_ = charz ? charz->count() : 0;
}

Sep::~Sep() = default;

KeywordTable& Sep::keyword_table()
{
    // Built on first use, so a key registered during static initialisation finds the table
    // constructed.
    static KeywordTable table;
    return table;
}

void Sep::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* Sep::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

void Sep::set_charzation(const PtrTo<Charzation>& charz)
{
    charz_ = charz;
    // A table keeps the component count it was read for; a flash separator follows its
    // characterisation.
    if (table_.empty()) n_ = charz ? charz->count() : 0;
}

void Sep::define_variable(Reader& in, const InterpVar& variable, double value)
{
    for (std::size_t i = 0; i < variables_.size(); ++i) {
        if (!variables_[i].same_as(variable)) continue;
        // A new value for a known variable starts the next row. The pending row must be filed
        // first, while `current_values_` still holds the key it was read under.
        store_row();
        current_values_[i] = to_mode(value, variables_[i].mode);
        return;
    }
    if (!table_.empty()) {
        std::vector<std::string> lines =
            with_location(in, "Illegal interpolation variable for separator \"" + name_ + "\".");
        lines.push_back("New interpolation variables cannot be defined after the first table entry.");
        in.error(lines, 80);
        return;
    }
    InterpVar added = variable;
    // The mode in force now stays with the variable; a later change of mode affects only variables
    // added after it.
    added.mode = current_mode_;
    variables_.push_back(added);
    current_values_.push_back(to_mode(value, added.mode));
}

void Sep::read_k_values(Reader& in)
{
    const SepLimits& lim = sep_limits();
    const std::size_t n = std::size_t(n_);
    // K-values not given stay at 1e-99. With rows already stored, their length is used instead, so
    // that a row of another length fails the next test.
    if (pending_.empty()) pending_.assign(table_.empty() ? n : table_.front().row.size(), lim.small);
    if (pending_.size() != n || factor_rows_)
        in.fatal_error(with_location(in, "K-values not allowed for separator \"" + name_ + "\"."));
    // The first K-values fix the mode of all rows, since interpolation mixes rows and needs them
    // in one form.
    if (first_mode_ == 0) first_mode_ = current_mode_;
    read_values(in, 0, lim.small, lim.big);
}

void Sep::read_oil_factors(Reader& in)
{
    read_factors(in, 0, "Oil");
}

void Sep::read_gas_factors(Reader& in)
{
    read_factors(in, std::size_t(n_), "Gas");
}

void Sep::read_factors(Reader& in, std::size_t half, const char* kind)
{
    const std::size_t n = std::size_t(n_);
    // Missing marks let `store_row` tell a factor that was not given from one given as 0.
    if (pending_.empty()) pending_.assign(table_.empty() ? 2 * n : table_.front().row.size(), kMissing);
    // Refuses factors when K-values are pending or already stored: a table holds one kind of row
    // only.
    if (pending_.size() != 2 * n || (!factor_rows_ && !table_.empty()))
        in.fatal_error(with_location(in, std::string(kind) + " factors not allowed for separator \"" + name_ + "\"."));
    factor_rows_ = true;
    // The first factors of a kind fix that half's mode; the rows stored before it get that
    // half as the complement of the other.
    int& mode = half == 0 ? first_mode_ : gas_mode_;
    const int other_mode = half == 0 ? gas_mode_ : first_mode_;
    const std::size_t other = n - half;
    if (mode == 0) {
        mode = current_mode_;
        // A stored oil factor of 0.3 gives a gas factor of 0.7, written in the mode just fixed. On
        // an empty table the loop does nothing.
        for (SepEntry& entry : table_)
            for (std::size_t i = 0; i < n; ++i)
                entry.row[half + i] = complement_mode(entry.row[other + i], other_mode, mode);
    }
    read_values(in, half, 0.0, 1.0);
}

void Sep::read_values(Reader& in, std::size_t from, double min, double max)
{
    for (std::size_t i = 0; i < std::size_t(n_); ++i) {
        double v = pending_[from + i];
        // Stops at the first value that cannot be read; the remaining components keep what they
        // had, so a short list is allowed.
        if (in.read_double(v, min, max) <= 0) break;
        pending_[from + i] = v;
    }
}

void Sep::set_interp_mode(Reader& in)
{
    std::string word;
    const LineAllowance this_line_only(in, 0);
    if (in.read_token(word) <= 0) return;
    if (keyword_compare("LIN&", word.c_str()) == 0)
        current_mode_ = kLinearMode;
    else if (keyword_compare("LOG&", word.c_str()) == 0)
        current_mode_ = kLogMode;
    else if (keyword_compare("INV&", word.c_str()) == 0)
        current_mode_ = kInverseMode;
    else
        in.push_back();
}

void Sep::store_row()
{
    // Nothing pending means nothing to file, so repeated calls do no harm.
    if (pending_.empty()) return;
    const std::size_t n = std::size_t(n_);
    ValArray<double> row(pending_.size(), 0.0);
    if (factor_rows_) {
        for (std::size_t i = 0; i < n; ++i) {
            const double o = pending_[i];
            const double g = pending_[n + i];
            // Pending factors are linear. A missing one is taken as one minus its partner, so oil
            // 0.3 alone gives gas 0.7; with both missing the component goes wholly to the oil.
            if (!is_missing(o))
                row[i] = to_mode(o, first_mode_);
            else if (!is_missing(g))
                row[i] = complement_mode(g, kLinearMode, first_mode_);
            else
                row[i] = to_mode(1.0, first_mode_);
            if (!is_missing(g))
                row[n + i] = to_mode(g, gas_mode_);
            else if (!is_missing(o))
                row[n + i] = complement_mode(o, kLinearMode, gas_mode_);
            else
                row[n + i] = to_mode(0.0, gas_mode_);
        }
    } else {
        for (std::size_t i = 0; i < pending_.size(); ++i) row[i] = convert_mode(pending_[i], kLinearMode, first_mode_);
    }

    const auto at = std::partition_point(table_.begin(), table_.end(),
                                         [&](const SepEntry& e) { return key_less(e.key, current_values_); });
    // Inserting at this position keeps the table sorted for the binary searches. A row with a key
    // already present replaces the earlier one.
    if (at != table_.end() && at->key == current_values_)
        at->row = std::move(row);
    else
        table_.insert(at, SepEntry{current_values_, std::move(row)});
    longest_key_ = std::max(longest_key_, current_values_.size());
    pending_.clear();
}

void Sep::finish_definition()
{
    // The last row is still pending, as no further variable value came to file it; the buffers are
    // sized after that, when the longest key is known.
    store_row();
    const std::size_t row_length = factor_rows_ ? 2 * std::size_t(n_) : std::size_t(n_);
    work_.size(std::max(variables_.size(), longest_key_), row_length);
    working_.assign(row_length, 0.0);
    current_values_.reserve(variables_.size());
}

// -------------------------------------------------------------------------------------------
// Separation

void clear_phase_results(PVTCell& cell)
{
    const Charzation* charz = cell.charzation();
    // Streams that do not exist are skipped.
    for (const PtrTo<Tank>* stream : {&cell.eql, &cell.eqv, &cell.nfl, &cell.nfv})
        if (*stream) (*stream)->reset(charz);
    // K = 1 and ln K = 0 are set together so that the two arrays agree.
    std::fill(cell.k.begin(), cell.k.end(), 1.0);
    std::fill(cell.ln_k.begin(), cell.ln_k.end(), 0.0);
    cell.liquid.amount = 0.0;
    cell.vapor.amount = 0.0;
    cell.phase_count = 0;
}

bool Sep::separate(PVTCell& cell)
{
    if (cell.charzation() != charz_.get()) cell.set_charzation(charz_);
    // The separator's options are lent to the cell for this separation and put back at the end,
    // whichever branch runs. Temperature and pressure stay at the separator's.
    const Init2 saved_init2 = cell.init2;
    const TestLevel saved_test1 = cell.test1;
    const TestLevel saved_test2 = cell.test2;
    cell.set_temperature(temperature);
    cell.set_pressure(pressure);
    cell.init2 = init2;
    cell.test1 = test1;
    cell.test2 = test2;

    bool split = true;
    if (table_.empty()) {
        flash_split(cell);
    } else if (set_table_split(cell)) {
        cell.flash_fixed_k();
    } else {
        // Without usable K-values the cell must not keep the phases of an earlier separation.
        clear_phase_results(cell);
        split = false;
    }

    cell.init2 = saved_init2;
    cell.test1 = saved_test1;
    cell.test2 = saved_test2;
    return split;
}

void Sep::flash_split(PVTCell& cell)
{
    cell.flash();
    ErrorList& errors = cell.errors();
    // Only a successful flash that left `phase_count` at 0 is tried again, and only when the
    // separator's options allow a start from previous K-values.
    if (!errors.successful() || cell.phase_count != 0 || cell.init2 == Init2::off) return;
    // A single phase at the separator may be a split the flash missed: the saturation
    // search gives the incipient phase's K-values, from which the flash at the separator's
    // pressure starts again. Only the search is silent; the second flash reports its own.
    cell.init2 = Init2::newton;
    cell.test1 = TestLevel::trivial;
    errors.collect_warnings = false;
    errors.collect_errors = false;
    cell.saturation_pressure(1);
    errors.collect_warnings = true;
    errors.collect_errors = true;
    // The second flash must run at the separator's pressure, whatever pressure the search left in
    // the cell.
    cell.set_pressure(pressure);
    cell.flash();
}

bool Sep::set_table_split(PVTCell& cell)
{
    if (cell.charzation() != charz_.get()) cell.set_charzation(charz_);
    // `set_charzation` leaves `n_` alone once rows exist, so a characterisation with another
    // component count shows up here, before the rows are indexed by it.
    if (cell.n != n_) throw LogicError("A separator table does not fit its characterization");
    ErrorList& errors = cell.errors();
    Tank& feed = *cell.feed;
    try {
        feed.convert(charz_.get());
    } catch (const UnconvertedTank& failure) {
        errors.add_fatal(feed.conversion_message("The feed stream", charz_.get(), failure.reason));
        // The reset leaves an empty feed with the right components, so the steps below can still
        // run after the fatal error is recorded.
        feed.reset(charz_.get());
    } catch (const BadMW&) {
        errors.add_fatal(feed.conversion_message("The feed stream", charz_.get(), "a component without molecular weight"));
        feed.reset(charz_.get());
    }

    const ValArray<double>* row = &table_.front().row;
    // A single row applies to every feed, so its variables are not evaluated.
    if (table_.size() > 1) {
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            try {
                // Once the definition is finished, `current_values_` serves as the point at which
                // the table is interpolated.
                current_values_[i] = variables_[i].value(feed);
            } catch (const BadLump&) {
                errors.add_error("The lump of interpolation variable \"" + variables_[i].describe() +
                                 "\" of separator \"" + name_ + "\" does not fit the feed's components");
                return false;
            }
        }
        row = &interpolate_rows(table_, current_values_, 0, work_);
    }

    if (factor_rows_) {
        factor_split(*row, feed, cell);
    } else {
        for (int i = 0; i < n_; ++i) {
            const double v = (*row)[std::size_t(i)];
            cell.ln_k[std::size_t(i)] = first_mode_ == kLogMode ? v : convert_mode(v, first_mode_, kLogMode);
        }
        // A starting amount for the flash with fixed K-values; the table itself says nothing about
        // the phase amounts.
        cell.liquid.amount = 1.0;
        cell.vapor.amount = 0.0;
    }
    cell.set_key_components();
    return true;
}

void Sep::factor_split(const ValArray<double>& row, const Tank& feed, PVTCell& cell)
{
    const SepLimits& lim = sep_limits();
    const std::size_t n = std::size_t(n_);
    const int mo = first_mode_;
    const int mg = gas_mode_;
    // `working_` holds the oil moles in its first half and the gas moles in its second;
    // `finish_definition` gave it 2n places.
    double* oil = working_.data();
    double* gas = working_.data() + n;
    double L = 0.0;
    double V = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double held_oil = row[i];
        const double held_gas = row[n + i];
        double o = 0.0;
        double g = 0.0;
        // A mode of 0 means that factors of this kind were never given, so they follow from the
        // other half.
        if (mg == 0) {
            g = complement_mode(held_oil, mo, kLinearMode);
            o = convert_mode(held_oil, mo, kLinearMode);
        } else if (mo == 0) {
            o = complement_mode(held_gas, mg, kLinearMode);
            g = convert_mode(held_gas, mg, kLinearMode);
        } else {
            // The larger factor is replaced by one minus the smaller (the oil factor on a tie),
            // so that the two always add up to one.
            o = convert_mode(held_oil, mo, kLinearMode);
            g = convert_mode(held_gas, mg, kLinearMode);
            // Held factors of 0.8 for oil and 0.3 for gas become 0.7 and 0.3.
            if (g <= o)
                o = complement_mode(held_gas, mg, kLinearMode);
            else
                g = complement_mode(held_oil, mo, kLinearMode);
        }
        // An absent component counts as 1e-99 moles, so its K-value still follows from its factors
        // while the totals hardly change.
        const double z = std::max(i < std::size_t(feed.size()) ? feed.moles(int(i)) : 0.0, lim.small);
        oil[i] = o * z;
        gas[i] = g * z;
        L += oil[i];
        V += gas[i];
    }
    if (L > 0.0 && V > 0.0) {
        for (std::size_t i = 0; i < n; ++i) {
            // K is the mole fraction in the gas over that in the oil, (gas/V) / (oil/L). One mole
            // each of two components with oil factors 0.75 and 0.25 gives L = V = 1 and K = 1/3
            // and 3. The floors prevent a division by zero.
            const double K = std::max(gas[i], 1e-198) / std::max(oil[i], 1e-198) * L / V;
            cell.ln_k[i] = std::log(std::min(std::max(K, lim.small), lim.big));
        }
        // Equals V / (L + V), so the two amounts add up to one.
        cell.vapor.amount = 1.0 / (L / V + 1.0);
        cell.liquid.amount = cell.vapor.amount * L / V;
    } else {
        // With one phase empty no ratio exists, so ln K is 0 and the whole feed goes to the phase
        // that has moles, or to the liquid when neither has.
        std::fill(cell.ln_k.begin(), cell.ln_k.begin() + std::ptrdiff_t(n), 0.0);
        cell.liquid.amount = V > 0.0 ? 0.0 : 1.0;
        cell.vapor.amount = V > 0.0 ? 1.0 : 0.0;
    }
}

}  // namespace torquinal
