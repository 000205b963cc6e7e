#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>
#include <string>

#include "base/missing.h"

namespace torquinal {

class AnyColHead;
class Reader;
class Row;
class Units;

/// The cells of one heading in one table: one typed value per row, the unit in
/// which the values are shown and read (values are held in SI), and the number
/// format and width chosen for printing. This base is the placeholder column
/// of an input table: it has no cells and reads and writes nothing.
class AnyColumn {
public:
    AnyColumn(const AnyColHead& heading, std::uint64_t start_column);
    AnyColumn(const AnyColumn&) = default;
    AnyColumn& operator=(const AnyColumn&) = default;
    virtual ~AnyColumn();

    /// Removes every cell.
    virtual void clear();
    /// False for the placeholder column.
    virtual bool accepts_cells() const;
    /// True for double and int columns.
    virtual bool is_numeric() const;
    virtual std::size_t row_count() const;
    /// Reads the cell of `row` from the input: >0 a value was taken and
    /// stored; 0 the next field is no value of this column's kind (left
    /// unread); <0 end of the input.
    virtual int read_cell(Reader& in, std::size_t row);
    /// Writes the cell's text with this column's format; the caller sets the
    /// stream's field width. Missing and failed cells write the empty text.
    virtual void write_cell(std::size_t row, std::ostream& out) const;
    /// Sets the cell from the heading's field of `record` when that holds a value.
    virtual void store_from_record(const Row& record, std::size_t row);
    /// Writes a present cell into the heading's field of `record`.
    virtual void load_into_record(std::size_t row, Row& record) const;
    /// Inserts a missing cell at `row`, then sets it from the record.
    virtual void insert_from_record(const Row& record, std::size_t row);
    /// Inserts a missing cell at `row` (growing first); later cells move down.
    virtual void insert_missing_row(std::size_t row);
    /// Removes the cell of `row` when it exists; later cells move up.
    virtual void erase_row(std::size_t row);
    /// True beyond the cells or for the missing value (a failed value is not missing).
    virtual bool is_missing(std::size_t row) const;
    /// Copies a present cell of `other` (same heading) at `from` into `to`.
    virtual void copy_cell(const AnyColumn& other, std::size_t from, std::size_t to);
    /// Compares with a cell of `other`: false for another heading; a cell
    /// beyond a column's end is missing; missing equals only missing.
    virtual bool cells_equal(const AnyColumn& other, std::size_t other_row, std::size_t row) const;
    /// Chooses the number format and measures the widest cell text; stores
    /// and returns the width.
    virtual std::int64_t measure_width();
    /// The width stored by the last `measure_width`.
    virtual std::int64_t width() const;
    /// The heading's range text in this column's unit.
    virtual std::string range_text(int mode) const;

    /// When the heading has a unit family and the column no unit, takes the
    /// family's default unit, with the error "No units assigned to \"L\"
    /// column." when that unit is named. Returns 1.
    int assign_default_unit(Reader& in);

    const AnyColHead* heading;
    const Units* unit = nullptr;
    /// Text column (1-based, tabs expanded) of the heading word; INT_MAX for
    /// columns the program adds.
    std::uint64_t start_column;
    std::ios_base::fmtflags format_flags = std::ios_base::left | std::ios_base::fixed | std::ios_base::showpoint;
    std::int64_t precision = 3;
    std::int64_t column_width = 0;
    /// Weight of the column's values in comparisons; missing when none was given.
    double weight = kMissing;
};

}  // namespace torquinal
