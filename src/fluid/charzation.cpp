/*
 * Holds the components of a characterisation, their interaction parameters, names and lumps, and
 * hands out derived objects: partial characterisations and temperature-dependent records. Both
 * kinds are cached, so the functions that change components, parameters or the model call
 * forget_records() first. The interaction matrix is a flat array whose row length is the capacity,
 * not the count, and it stays empty until a first value is set.
 */
#include "fluid/charzation.h"

#include "command/keyword.h"
#include "fluid/bad_component.h"
#include "fluid/comp_col.h"
#include "fluid/eos_models.h"

#include <algorithm>

namespace torquinal {

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return compare_no_case(a, b) < 0;
}

Charzation::Charzation(int capacity) : component_table(&comp_dictionary())
{
    if (capacity > 0) components_.resize(size_t(capacity));
    for (Compnent& c : components_) c.reset();
    column_template.reset();
}

Charzation::Charzation(const std::string& name) : Charzation(1) { name_ = name; }

// The copy's capacity shrinks to the source's count, and its caches start empty. The lumps are
// duplicated, not shared.
Charzation::Charzation(const Charzation& source)
    : Key_User(), EOS_User(source), component_table(source.component_table),
      column_template(source.column_template),
      viscosity_temperature(source.viscosity_temperature), prepared(source.prepared),
      latex(source.latex), gamma_reference_mw(source.gamma_reference_mw), name_(source.name_),
      count_(source.count_),
      components_(source.components_.begin(), source.components_.begin() + source.count_),
      basis_name_(source.basis_name_), aliases_(source.aliases_)
{
    if (source.has_bips()) {
        make_bips();
        // Copied element by element because the row length changes: with 3 components in a
        // capacity of 10, entry (1, 2) moves from position 12 to 5.
        for (int i = 0; i < count_; ++i)
            for (int j = 0; j < count_; ++j)
                bips_[size_t(i) * size_t(capacity()) + size_t(j)] = source.bip_or_missing(i, j);
    }
    for (const PtrTo<const Lump>& lump : source.lumps_)
        lumps_.push_back(DynPtr<const Lump>(new Lump(*lump)));
}

Charzation::~Charzation() = default;

// The caches are dropped when the reference is handed out, not when it is written through. Fetch
// it again for changes made after part() or t_parms() was called. An index beyond the capacity
// throws.
Compnent& Charzation::edit_component(int i)
{
    forget_records();
    return components_.at(size_t(i));
}

// Cannot grow past the capacity; call reserve_components() first for that.
void Charzation::set_count(int n)
{
    forget_records();
    count_ = std::clamp(n, 0, capacity());
}

// The capacity may also shrink, but not below the current count, so no component in use is lost.
void Charzation::reserve_components(int n)
{
    forget_records();
    const int old_capacity = capacity();
    const int new_capacity = std::max({n, count_, 0});
    std::vector<Compnent> fresh(static_cast<size_t>(new_capacity));
    for (Compnent& c : fresh) c.reset();
    std::copy(components_.begin(), components_.begin() + count_, fresh.begin());
    components_.swap(fresh);
    if (!bips_.empty()) {
        // The old matrix is laid out with the old row length, which is why that was saved before
        // the components were swapped.
        std::vector<double> old;
        old.swap(bips_);
        make_bips();
        for (int i = 0; i < count_; ++i)
            for (int j = 0; j < count_; ++j)
                bips_[size_t(i) * size_t(new_capacity) + size_t(j)] = old[size_t(i) * size_t(old_capacity) + size_t(j)];
    }
}

int Charzation::find_component(std::string_view word) const
{
    for (int i = 0; i < count_; ++i)
        if (components_[size_t(i)].name.matches(word)) return i;
    return -1;
}

void Charzation::make_bips()
{
    bips_.assign(size_t(capacity()) * size_t(capacity()), kMissing);
}

// Missing values leave the present entries alone. The others are written to both halves, and the
// diagonal is forced to 0 whatever was given.
void Charzation::set_bip_row(std::span<const double> values, int i)
{
    if (i < 0 || i >= count_) throw BadComponent(i);
    forget_records();
    if (bips_.empty()) make_bips();
    const size_t cap = size_t(capacity());
    const int n = std::min(count_, int(values.size()));
    for (int j = 0; j < n; ++j) {
        if (values[size_t(j)] == kMissing) continue;
        bips_[size_t(i) * cap + size_t(j)] = values[size_t(j)];
        bips_[size_t(j) * cap + size_t(i)] = values[size_t(j)];
    }
    bips_[size_t(i) * cap + size_t(i)] = 0.0;
}

void Charzation::set_bip(double x, int i, int j)
{
    // Comes before the index checks, so a missing value is ignored even with an index out of
    // range.
    if (x == kMissing) return;
    if (i < 0 || i >= count_) throw BadComponent(i);
    if (j < 0 || j >= count_) throw BadComponent(j);
    forget_records();
    if (bips_.empty()) make_bips();
    if (i == j) x = 0.0;
    const size_t cap = size_t(capacity());
    bips_[size_t(i) * cap + size_t(j)] = x;
    bips_[size_t(j) * cap + size_t(i)] = x;
}

// Writes this one entry and not its mirror image, and unlike set_bip() it can store a missing
// value or a non-zero diagonal.
void Charzation::set_bip_entry(double x, int i, int j)
{
    if (i < 0 || i >= count_) throw BadComponent(i);
    if (j < 0 || j >= count_) throw BadComponent(j);
    forget_records();
    if (bips_.empty()) make_bips();
    bips_[size_t(i) * size_t(capacity()) + size_t(j)] = x;
}

// Afterwards a pair that was not given can no longer be told from a pair given as 0.
void Charzation::zero_missing_bips()
{
    forget_records();
    for (double& k : bips_)
        if (k == kMissing) k = 0.0;
}

bool Charzation::copies_of_one(int i, int j, std::span<const double> amounts, double floor) const
{
    const int n = std::min(count_, int(amounts.size()));
    auto present = [&](int m) { return amounts[size_t(m)] > floor; };
    // A pair not given interacts as a pair of 0, as the completed characterisation has it.
    auto k = [&](int a, int b) {
        const double v = a == b ? 0.0 : bip(a, b);
        return v == kMissing ? 0.0 : v;
    };
    const Compnent& a = components_[size_t(i)];
    const Compnent& b = components_[size_t(j)];
    // The comparison is exact, so components that differ by rounding count as different.
    if (!(a.tc == b.tc && a.pc == b.pc && a.af == b.af && a.a_mod == b.a_mod && a.b_mod == b.b_mod)) return false;
    // None between them, and the same with every other present component.
    if (k(i, j) != 0.0) return false;
    for (int m = 0; m < n; ++m)
        if (m != i && m != j && present(m) && k(i, m) != k(j, m)) return false;
    return true;
}

// Compares each present component with the present ones before it and stops at the limit: with a
// limit of 2, a mixture of five different components returns 2.
int Charzation::count_distinct_components(std::span<const double> amounts, double floor, int limit) const
{
    const int n = std::min(count_, int(amounts.size()));
    auto present = [&](int i) { return amounts[size_t(i)] > floor; };
    int count = 0;
    for (int i = 0; i < n && count < limit; ++i) {
        if (!present(i)) continue;
        bool copy = false;
        for (int j = 0; j < i && !copy; ++j) copy = present(j) && copies_of_one(i, j, amounts, floor);
        if (!copy) ++count;
    }
    return count;
}

bool Charzation::has_name(std::string_view word) const
{
    if (compare_no_case(word, name_) == 0) return true;
    return aliases_.count(std::string(word)) != 0;
}

// Returns false if the word is already the name or an alias, so true means that something was
// added.
bool Charzation::add_alias(const std::string& word)
{
    if (compare_no_case(word, name_) == 0) return false;
    return aliases_.insert(word).second;
}

void Charzation::set_basis_name(const std::string& name)
{
    basis_name_ = DynPtr<std::string>(new std::string(name));
}

void Charzation::add_lump(const PtrTo<const Lump>& lump)
{
    if (!lump) return;
    for (PtrTo<const Lump>& held : lumps_) {
        if (keyword_compare(held->name, lump->name) == 0) {
            // Replaced in place, so a redefined lump keeps its position in the list.
            held = lump;
            return;
        }
    }
    lumps_.push_back(lump);
}

void Charzation::make_default_eos()
{
    forget_records();
    EOS_User::make_default_eos();
}

void Charzation::set_eos(const PtrTo<EOS>& model)
{
    forget_records();
    EOS_User::set_eos(model);
}

void Charzation::forget_records()
{
    cache_.clear();
    parts_.clear();
}

// Returns the characterisation made of the listed components in the listed order, so 0, 2 and 2, 0
// are separate entries. Asking again for the same list gives the same object, along with the
// records it has cached itself.
PtrTo<Charzation> Charzation::part(std::span<const int> index)
{
    for (std::size_t k = 0; k < parts_.size(); ++k) {
        if (std::equal(index.begin(), index.end(), parts_[k].index.begin(), parts_[k].index.end())) {
            // Moves the entry found to the front: a, b, c with c found becomes c, a, b. The last
            // entry, removed when the cache is full, is therefore the one unused for longest.
            std::rotate(parts_.begin(), parts_.begin() + long(k), parts_.begin() + long(k) + 1);
            return parts_.front().part;
        }
    }
    const int m = int(index.size());
    auto* made = new Charzation(m);
    DynPtr<Charzation> handle(made);
    made->name_ = name_;
    made->count_ = m;
    // Called before model_ is copied, so that the part shares the model eos() leaves there.
    eos();
    made->model_ = model_;
    made->prepared = prepared;
    made->viscosity_temperature = viscosity_temperature;
    for (int i = 0; i < m; ++i) made->components_[std::size_t(i)] = components_.at(std::size_t(index[std::size_t(i)]));
    if (has_bips()) {
        made->make_bips();
        // The part's matrix has row length m, its own capacity. Values missing here stay missing
        // in the part.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                made->bips_[std::size_t(i) * std::size_t(m) + std::size_t(j)] =
                    bip_or_missing(index[std::size_t(i)], index[std::size_t(j)]);
    }
    if (parts_.size() >= std::size_t(kPartCacheSize)) parts_.pop_back();
    parts_.insert(parts_.begin(), PartEntry{std::vector<int>(index.begin(), index.end()), handle});
    return handle;
}

PtrTo<EOS_T_Parms> Charzation::t_parms(double T_K)
{
    const EOS* model = eos();
    for (size_t k = 0; k < cache_.size(); ++k) {
        // Needs exactly the same temperature, and the same model serial so that a record made
        // under another model is not reused.
        if (cache_[k].record->temperature == T_K && cache_[k].model_serial == model->serial()) {
            std::rotate(cache_.begin(), cache_.begin() + long(k), cache_.begin() + long(k) + 1);
            return cache_.front().record;
        }
    }
    PtrTo<EOS_T_Parms> record = model->make_t_parms(*this, T_K);
    // An empty result is returned without being cached, so the next call tries again.
    if (!record) return record;
    if (cache_.size() >= size_t(kCacheSize)) cache_.pop_back();
    cache_.insert(cache_.begin(), CacheEntry{record, model->serial()});
    return record;
}

CmdKey* Charzation::find_keyword(const std::string& word)
{
    // Characterisation keywords come first and so hide an equation-of-state keyword of the same
    // name.
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return EOS_User::find_keyword(word);
}

KeywordTable& Charzation::keyword_table()
{
    // Built on first use, so keywords can be registered from other static objects whatever their
    // order of initialisation.
    static KeywordTable table;
    return table;
}

void Charzation::register_keyword(CmdKey* key) { keyword_table().insert(key); }

}  // namespace torquinal
