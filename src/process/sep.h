#pragma once

#include <span>
#include <string>
#include <vector>

#include "command/key_user.h"
#include "equil/solver_conventions.h"
#include "base/ptr_to.h"
#include "process/val_array.h"
#include "units/units.h"

namespace torquinal {

class Charzation;
class PVTCell;
class Reader;
class Tank;
struct Lump;
struct OutputList;

/// How a separator holds a variable value or a half of its table rows: 1 linear, 2 inverse
/// (1/v), 3 logarithmic (ln v). 0 stands for "never given" and reads as linear.
inline constexpr int kLinearMode = 1;
inline constexpr int kInverseMode = 2;
inline constexpr int kLogMode = 3;

/// The bounds of separator values, 10^-99 and 10^99, and their natural logarithms, computed
/// once as powers of ten.
struct SepLimits {
    double small;
    double big;
    double ln_small;
    double ln_big;
};
const SepLimits& sep_limits();

/// A linear value v held in `mode`: v, 1 / max(v, 10^-99) or ln(min(max(v, 10^-99), 10^99)).
double to_mode(double v, int mode);
/// The linear value of t held in `mode`: t, 1 / max(t, 10^-99) or exp(t clamped to
/// [ln 10^-99, ln 10^99]).
double from_mode(double t, int mode);
/// x held in mode `from`, held in mode `to` instead.
double convert_mode(double x, int from, int to);
/// 1 - f held in mode `to`, for a factor f in [0, 1] held as x in mode `from`. Near f = 0 and
/// f = 1 the complement is formed without cancellation (log1p, expm1, (x - 1) / x), so it
/// keeps full relative precision over factors from 10^-99 to 1 - 10^-15.
double complement_mode(double x, int from, int to);

/// One side of an interpolation variable evaluated on a stream: kind 0 gives 1; kind 1 moles,
/// 2 mass, 3 molecular weight of the lump (weighted sums over the components), of the
/// component, or of the whole stream when neither is given. A molecular weight of no moles
/// divides the mass by 2^-52. 0 for a stream without characterisation. Throws BadLump when
/// the lump's weights do not match the stream's components.
double variable_amount(const Tank& stream, int kind, const Lump* lump, int component);

/// An interpolation variable of a separator table: a ratio of amounts of the feed.
struct InterpVar {
    PtrTo<const Lump> numerator_lump;
    PtrTo<const Lump> denominator_lump;
    int numerator_component = -1;
    int denominator_component = -1;
    int numerator_kind = 1;     ///< 1 moles, 2 mass, 3 molecular weight
    int denominator_kind = 0;   ///< 0 none, else as the numerator
    int mode = kLogMode;        ///< the separator's mode when the variable was first defined
    std::string numerator_name;     ///< the component's or the lump's name; empty: the fluid
    std::string denominator_name;

    /// Equal lumps, components and kinds (the mode is not compared).
    bool same_as(const InterpVar& other) const;
    /// "Moles C1 per Mole", "MW", "Mass LIGHT per Mass" ...
    std::string describe() const;
    /// numerator / denominator on the stream (10^99, -10^99 or 1 by the sign of the numerator
    /// when the denominator is 0), held in the variable's mode. Throws BadLump.
    double value(const Tank& stream) const;
};

/// One stored table entry: the variable values (each held in its variable's mode) and the row
/// (n K-values, or n oil factors then n gas factors, held in the separator's modes).
struct SepEntry {
    std::vector<double> key;
    ValArray<double> row;
};
/// Entries in ascending lexicographic key order (a key that is a prefix of another first).
using SepTable = std::vector<SepEntry>;

/// Buffers of `interpolate_rows`: per recursion depth one row and the two keys handed to the
/// next depth, sized once so that interpolating allocates nothing.
struct InterpWork {
    void size(std::size_t variables, std::size_t row_length);
    std::vector<ValArray<double>> rows;
    std::vector<std::vector<double>> keys;   ///< two per depth
};

/// The row of the table for the key x, interpolated linearly in the held variable values
/// from depth d on (0 on the outer call): multilinear between the bracketing entries, the
/// nearest entry unchanged outside the range of a variable (no extrapolation). The result
/// refers either to a table row or to a buffer of `work`, valid until the next call.
const ValArray<double>& interpolate_rows(const SepTable& table, std::span<const double> x, int d,
                                         InterpWork& work);

/// A named separator of the laboratory: splits the FEED of a cell into liquid and vapour at
/// its temperature and pressure, by the cell's equation-of-state flash or, when its definition
/// holds a table, by K-values or oil and gas factors interpolated in feed-composition
/// variables and a split at those fixed K-values. Built while the input is read (the
/// sub-commands of its "SEP&" block fill the table); its "SEP&" command binds it to a
/// characterisation and gives it the laboratory's conditions and options at every
/// evaluation.
class Sep : public virtual Key_User {
public:
    /// Modes 3, 0, 0; conditions undefined; options 0. `charz` is the characterisation the
    /// table rows will follow (the cell's when the command is read).
    Sep(const std::string& name, const PtrTo<Charzation>& charz);
    ~Sep() override;

    // Definition: handlers of the block's sub-keywords.

    /// "MOL&", "MASS&", "MW&": a known variable first stores the pending row and takes the
    /// value (a new table entry); a new one is appended, or refused with an input error once
    /// the table holds a row.
    void define_variable(Reader& in, const InterpVar& variable, double value);
    /// "KVAL&": up to n K-values in [10^-99, 10^99] from the start of the pending row.
    void read_k_values(Reader& in);
    /// "OIL&" and "GAS&": up to n factors in [0, 1] into the oil or the gas half of the
    /// pending factor row; the first one of a kind fixes its half's mode and fills that half
    /// of the rows already stored from the other half.
    void read_oil_factors(Reader& in);
    void read_gas_factors(Reader& in);
    /// "INTERP&": "LIN&", "LOG&" or "INV&" on the same line; any other word is left unread.
    void set_interp_mode(Reader& in);
    /// Stores the pending row under the current values (a row of an equal key is replaced).
    void store_row();
    /// End of the block: the pending row stored and the work buffers sized.
    void finish_definition();

    // Evaluation.

    /// Splits the cell's FEED (the cell is re-bound to the separator's characterisation when
    /// on another, and left at the separator's conditions with its options restored). False
    /// when no split could be made (a variable whose lump does not fit the feed, reported as
    /// an error); the cell's phase results are then emptied.
    bool separate(PVTCell& cell);
    /// The table's split without the flash: the feed converted to the separator's
    /// characterisation, the working row found, and the cell's ln K, key components and
    /// phase fractions set from it. False, with an error on the cell's list, when a variable
    /// cannot be evaluated.
    bool set_table_split(PVTCell& cell);
    /// The separator report to the list (nothing when it has no active file).
    void print(const OutputList& list) const;

    const std::string& name() const { return name_; }
    Charzation* charzation() const { return charz_.get(); }
    const PtrTo<Charzation>& charzation_handle() const { return charz_; }
    void set_charzation(const PtrTo<Charzation>& charz);
    bool has_table() const { return !table_.empty(); }
    const SepTable& table() const { return table_; }
    const std::vector<InterpVar>& variables() const { return variables_; }
    /// Components per row half: the count of the characterisation the table was read for.
    int component_count() const { return n_; }
    int first_half_mode() const { return first_mode_; }
    int gas_factor_mode() const { return gas_mode_; }

    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    Init2 init2 = Init2::off;
    TestLevel test1 = TestLevel::never;
    TestLevel test2 = TestLevel::never;
    UnitValue temperature;   ///< K; undefined until the command executes
    UnitValue pressure;      ///< Pa

private:
    /// Oil (half 0) or gas (half n) factors into the pending factor row.
    void read_factors(Reader& in, std::size_t half, const char* kind);
    /// Up to n numbers in [min, max] into the pending row from position `from`, over lines, up
    /// to the first field that is not a number.
    void read_values(Reader& in, std::size_t from, double min, double max);
    void flash_split(PVTCell& cell);
    void factor_split(const ValArray<double>& row, const Tank& feed, PVTCell& cell);
    void print_entry_variables(const OutputList& list, const SepEntry& entry, bool first) const;
    void print_entry_values(const OutputList& list, const SepEntry& entry, bool first) const;

    std::string name_;
    PtrTo<Charzation> charz_;
    std::vector<InterpVar> variables_;
    std::vector<double> current_values_;
    std::vector<double> pending_;
    SepTable table_;
    std::size_t longest_key_ = 0;
    int n_ = 0;
    int current_mode_ = kLogMode;
    int first_mode_ = 0;
    int gas_mode_ = 0;
    bool factor_rows_ = false;
    InterpWork work_;
    ValArray<double> working_;
};

/// Empties the phase results of a cell that could not be split: EQL, EQV, NFL, NFV without
/// amounts, K = 1, both phase fractions and the phase count 0, so that nothing downstream
/// takes fluid from it.
void clear_phase_results(PVTCell& cell);

}  // namespace torquinal
