#pragma once

#include <string>
#include <vector>

#include "command/keyword.h"
#include "table/any_column.h"
#include "table/quote.h"

namespace torquinal {

template <class T>
class DataColHead;

/// A column of typed cells, T one of double, int, std::string, `Quote` and
/// `UserWord`. Cell i is row i; a row at or beyond the end counts as missing,
/// so columns of one table may differ in length. Missing values: -DBL_MAX,
/// INT_MIN, the empty text and the empty name. A double cell may also hold
/// +DBL_MAX, a failed calculation: printed empty, but not missing.
template <class T>
class DataColumn : public AnyColumn {
public:
    DataColumn(const DataColHead<T>& heading, std::uint64_t start_column);
    ~DataColumn() override;

    void clear() override;
    bool accepts_cells() const override;
    bool is_numeric() const override;
    std::size_t row_count() const override;
    int read_cell(Reader& in, std::size_t row) override;
    void write_cell(std::size_t row, std::ostream& out) const override;
    void store_from_record(const Row& record, std::size_t row) override;
    void load_into_record(std::size_t row, Row& record) const override;
    void insert_from_record(const Row& record, std::size_t row) override;
    void insert_missing_row(std::size_t row) override;
    void erase_row(std::size_t row) override;
    bool is_missing(std::size_t row) const override;
    void copy_cell(const AnyColumn& other, std::size_t from, std::size_t to) override;
    bool cells_equal(const AnyColumn& other, std::size_t other_row, std::size_t row) const override;
    std::int64_t measure_width() override;

    /// Sets the cell of `row`, growing with missing cells; a missing value
    /// changes nothing.
    void set_cell(const T& value, std::size_t row);
    /// The cell of `row`, or the missing value beyond the end.
    T cell(std::size_t row) const;
    /// Grows with missing cells until `row` exists.
    void ensure_row(std::size_t row);

    const DataColHead<T>& typed_heading() const;

    std::vector<T> cells;
};

extern template class DataColumn<double>;
extern template class DataColumn<int>;
extern template class DataColumn<std::string>;
extern template class DataColumn<Quote>;
extern template class DataColumn<UserWord>;

}  // namespace torquinal
