#pragma once

#include "base/ptr_to.h"
#include "fluid/compnent.h"
#include "fluid/eos_user.h"
#include "fluid/lump.h"
#include "table/table.h"
#include "units/units.h"

#include <climits>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace torquinal {

class Charz_User;
class ErrorList;
class Writer;
struct OutputList;

/// Temperature at which the atmospheric liquid-viscosity correlations characterise the
/// components (set by its command; missing, no unit, by default).
extern UnitValue viscosity_charz_temperature;

/// Orders texts ignoring letter case (the aliases of a characterisation).
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

/// A named description of a fluid in terms of components: the component records, the
/// binary interaction parameters, the equation of state (through EOS_User), lumps, aliases,
/// the basis name, the column template and a cache of the model's temperature records.
///
/// The cache is never stale: every operation that can change a component property, an
/// interaction parameter or the model (edit_component, set_bip, set_bip_row,
/// reserve_components, set_eos, ...) empties it (and the parts made of it), and a copy starts
/// with an empty cache, so a record always describes the characterisation object that made it.
class Charzation : public EOS_User {
public:
    static constexpr int kCacheSize = 20;

    /// Capacity n (none for n <= 0), count 0, everything else empty.
    explicit Charzation(int capacity = 0);
    /// A one-component characterisation with a name (pure-component evaluations).
    explicit Charzation(const std::string& name);
    /// Shares the model; capacity = the source's count; components, interaction parameters,
    /// basis name (shared), component table, template, lumps (copied), aliases, viscosity
    /// temperature and flags copied. The temperature-record cache is not copied.
    Charzation(const Charzation& source);
    Charzation& operator=(const Charzation&) = delete;
    ~Charzation() override;

    // Components.
    int count() const { return count_; }
    int capacity() const { return static_cast<int>(components_.size()); }
    const Compnent& component(int i) const { return components_[i]; }
    /// Write access to component i (0 <= i < capacity); empties the record cache.
    Compnent& edit_component(int i);
    std::span<const Compnent> components() const { return {components_.data(), size_t(count_)}; }
    /// Sets the number of components in use (0 <= n <= capacity); empties the cache.
    void set_count(int n);
    /// capacity = max(n, count, 0); components and interaction parameters kept.
    void reserve_components(int n);
    /// Index of the first component whose name matches the word (keyword comparison), -1 none.
    int find_component(std::string_view word) const;

    // Interaction parameters (symmetric, diagonal 0, kMissing = not given).
    bool has_bips() const { return !bips_.empty(); }
    /// BIP(i, j); 0 when the characterisation has no matrix.
    double bip(int i, int j) const
    {
        return bips_.empty() ? 0.0 : bips_[size_t(i) * size_t(capacity()) + size_t(j)];
    }
    /// BIP(i, j) with kMissing for a pair not given (also without a matrix).
    double bip_or_missing(int i, int j) const
    {
        return bips_.empty() ? kMissing : bips_[size_t(i) * size_t(capacity()) + size_t(j)];
    }
    /// Sets BIP(i, j) = BIP(j, i) = values[j] for every j < count whose value is not missing;
    /// BIP(i, i) = 0. Throws BadComponent unless 0 <= i < count.
    void set_bip_row(std::span<const double> values, int i);
    /// Nothing for a missing x; throws BadComponent unless 0 <= i, j < count; 0 on the
    /// diagonal; sets both BIP(i, j) and BIP(j, i).
    void set_bip(double x, int i, int j);
    /// Sets BIP(i, j) alone, without its mirror (a missing x too), for changes that visit
    /// both halves of the matrix; makes the matrix (every entry missing) when absent. Throws
    /// BadComponent unless 0 <= i, j < count.
    void set_bip_entry(double x, int i, int j);
    /// Every interaction parameter still missing becomes 0.
    void zero_missing_bips();
    /// The number of distinct components among those with an amount above `floor` (amounts
    /// in component order), counted up to `limit`. Components alike in every property the
    /// equation of state uses (Tc, Pc, acentric factor, the Omega multipliers) and in their
    /// interaction parameters with every such component, none between them, are one
    /// component written as copies: their mixture behaves as either alone.
    int count_distinct_components(std::span<const double> amounts, double floor, int limit = INT_MAX) const;
    /// Components i and j (i != j) are one component written as two copies, in the sense of
    /// count_distinct_components, among the components with an amount above `floor`.
    bool copies_of_one(int i, int j, std::span<const double> amounts, double floor) const;

    // Names.
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    /// The word equals the name or an alias, letter case ignored, no abbreviation.
    bool has_name(std::string_view word) const;
    /// False (nothing stored) when the word is the name or an alias already held.
    bool add_alias(const std::string& word);
    const std::set<std::string, NoCaseLess>& aliases() const { return aliases_; }
    /// Name of the basis characterisation; null when there is none.
    const std::string* basis_name() const { return basis_name_.get(); }
    void set_basis_name(const std::string& name);

    // Lumps.
    const std::vector<PtrTo<const Lump>>& lumps() const { return lumps_; }
    /// Replaces the first lump whose name matches (keyword comparison) or appends.
    void add_lump(const PtrTo<const Lump>& lump);

    // Equation of state.
    void make_default_eos() override;
    void set_eos(const PtrTo<EOS>& model) override;
    /// The model's temperature record at T (K), from the cache (at most 20, most recently used
    /// first; exact equality of T). Empty when the model makes no records.
    PtrTo<EOS_T_Parms> t_parms(double T_K);
    /// Number of records the cache holds (for diagnostics and tests).
    int cached_records() const { return static_cast<int>(cache_.size()); }
    /// The characterisation of the components `index` (ascending indices of this one's) alone:
    /// the same model, the same component records and the same interaction parameters among
    /// them, so that its temperature records hold, to the last bit, the entries of this one's
    /// for those components. A calculation on a fluid that holds none of the others works on
    /// it. Kept (at most kPartCacheSize, most recently used first) until this characterisation
    /// changes as its temperature records do.
    PtrTo<Charzation> part(std::span<const int> index);
    static constexpr int kPartCacheSize = 4;

    /// Reads the body of a characterisation block: the block's keywords (this context's own,
    /// then the "EOS" keywords, then the general directives) and component tables, in any
    /// order, up to "END", which is left unread; a word that is neither ends the block, left
    /// unread too. Every table read in the block merges into `component_table` (rows matched
    /// by component name), and the components are rebuilt from all its rows, the k-th row
    /// the k-th component; a row adds its given cells to the record it lands on. A row without
    /// a name or a name given twice (letter case ignored) is a fatal error. `word` is the
    /// reader's word buffer; it holds the last word read. A line that begins with a keyword
    /// the block reads, or with one of `block_keywords` (the enclosing command's own
    /// sub-keywords, which follow the definition), ends a component table: the keyword is no
    /// component and reads the rest of its line as it would before the table.
    void read_component_table(Reader& in, std::string& word, const KeywordTable* block_keywords = nullptr);

    // Initialisation and completion, run on the owner's copy at every evaluation.

    /// Applies the basis (components, table columns, interaction parameters, lumps), sets the
    /// column template and viscosity temperature and resolves every component against the
    /// library. An undefined basis, or the characterisation itself as basis, is a fatal error
    /// of the writer.
    void initialise(Writer& out, Charz_User* owner, ErrorList& errors);
    /// Missing cut properties estimated, plus fractions split by the Gamma distribution, the
    /// remaining properties correlated.
    void apply_correlations(Writer& out);
    /// apply_correlations, then the final completion of every component with the model; the
    /// completed values are written back into the component table, interaction parameters
    /// not given become 0, and the LaTeX table requests are added.
    void complete(Writer& out, ErrorList& errors);
    /// Components that are lumps of basis components: compositions from the owner's fluid
    /// amounts, then the model's lumping, the cut properties and the interaction parameters.
    /// lumps[i] is the basis lump of component i (null: none), basis_index[i] the basis
    /// component it equals (-1: none).
    void lump_from_basis(Charz_User& owner, Charzation& basis,
                         const std::vector<const Lump*>& lumps,
                         const std::vector<int>& basis_index, ErrorList& errors);
    /// Gives the components from the Gamma split's first component on (in cut order) the
    /// molecular weights of their intervals of the current Gamma distribution, and every one
    /// of them without SG its correlated SG.
    void split_plus_fractions(Writer& out);

    // Reports.

    /// The text report: title, basis, model, the component table and the interaction-parameter
    /// matrix, to every active file of the list.
    void report(const OutputList& list);
    /// The LaTeX tables of the characterisation, when LaTeX output is on.
    void write_latex(Writer& out);

    /// Keywords of a characterisation block, then the "EOS" keywords.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    /// The component table as read from the input, on the component heading dictionary.
    Table component_table;
    /// Column position of every property the component table has, kMissing for the others.
    Compnent column_template;
    /// Temperature of the liquid viscosities; missing when not used.
    UnitValue viscosity_temperature;
    /// Set when a cell first prepares the characterisation for calculation.
    bool prepared = false;
    /// Selects the LaTeX layout of the report.
    bool latex = false;
    /// Molecular weight of the basis component at which a plus fraction is split (the Gamma
    /// split's source), the reference of Gamma parameters given as multipliers; missing when
    /// the basis has none.
    double gamma_reference_mw = kMissing;

private:
    struct CacheEntry {
        PtrTo<EOS_T_Parms> record;
        std::uint64_t model_serial = 0;
    };

    struct PartEntry {
        std::vector<int> index;
        PtrTo<Charzation> part;
    };

    void make_bips();
    /// Empties the temperature-record cache and the parts.
    void forget_records();

    std::string name_;
    int count_ = 0;
    std::vector<Compnent> components_;
    std::vector<double> bips_;   // capacity x capacity, row-major; empty = none
    PtrTo<std::string> basis_name_;
    std::vector<PtrTo<const Lump>> lumps_;
    std::set<std::string, NoCaseLess> aliases_;
    std::vector<CacheEntry> cache_;   // most recently used first
    std::vector<PartEntry> parts_;    // most recently used first
};

}  // namespace torquinal
