#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command/keyword.h"

namespace torquinal {

class AnyColumn;
class Row;
class UnitFamily;
class Units;

/// A column heading: a named quantity with input spellings, display labels
/// (longest first), a unit family (none for dimensionless and text columns),
/// a print group and three number-format integers. Headings are long-lived;
/// columns refer to them, and a heading object is a column's identity.
///
/// Print group: printed columns go from the highest group to the lowest; a
/// heading of group 1 or more is a key heading, the only kind that may begin
/// an input table and on whose cells a second reading is matched to the first.
/// Number format (see `DataColumn<double>::measure_width`): decimals d, digits
/// n and significant digits s.
class AnyColHead : public Heading {
public:
    AnyColHead(std::vector<std::string> labels, std::vector<std::string> spellings,
               const UnitFamily* family, int print_group, int decimals, int digits,
               int significant_digits);
    ~AnyColHead() override;

    /// A new column of this heading whose heading word began at text column
    /// `start_column` (1-based; INT_MAX for columns the program adds). The
    /// base makes a placeholder column without cells.
    virtual std::unique_ptr<AnyColumn> new_column(int start_column) const;
    /// An independent copy of `column` (a column of this heading), cells included.
    virtual std::unique_ptr<AnyColumn> clone_column(const AnyColumn& column) const;
    /// Puts the missing value into the heading's field of `record` (nothing
    /// without a field).
    virtual void set_default(Row& record) const;
    /// Puts the integer `i`, converted to the cell type, into the field.
    virtual void set_index(Row& record, int i) const;
    /// The gnuplot range of the quantity: "[lower:upper]" in `unit` for a
    /// double heading in mode 1 (an absent bound "*", a lower bound below zero
    /// "*<0"); "[*:*]" otherwise.
    virtual std::string range_text(const Units* unit, int mode) const;

    bool is_key() const { return print_group >= 1; }

    const UnitFamily* family;
    int print_group;
    int decimals;
    int digits;
    int significant_digits;
};

/// The process-wide heading of placeholder columns: no spellings, no labels,
/// no family, print group 0, format 4, 8, 6.
const AnyColHead& default_heading();

}  // namespace torquinal
