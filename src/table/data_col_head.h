#pragma once

#include <string>
#include <vector>

#include "base/missing.h"
#include "command/keyword.h"
#include "table/any_col_head.h"
#include "table/quote.h"

namespace torquinal {

/// The missing value of each cell type: -DBL_MAX, INT_MIN, the empty text and
/// the empty name.
template <class T>
inline T missing_cell()
{
    return T{};
}
template <>
inline double missing_cell<double>()
{
    return kMissing;
}
template <>
inline int missing_cell<int>()
{
    return kMissingInt;
}

/// A heading of cells of type T (double, int, std::string, `Quote`,
/// `UserWord`) with a lower and an upper bound. For double the bounds are the
/// plotting range in SI (-DBL_MAX: no bound); other types carry them unused.
/// Text headings never have a unit family.
template <class T>
class DataColHead : public AnyColHead {
public:
    DataColHead(std::vector<std::string> labels, std::vector<std::string> spellings,
                const UnitFamily* family, T lower, T upper, int print_group, int decimals,
                int digits, int significant_digits);
    ~DataColHead() override;

    /// An empty `DataColumn<T>` with room for 16 cells.
    std::unique_ptr<AnyColumn> new_column(int start_column) const override;
    std::unique_ptr<AnyColumn> clone_column(const AnyColumn& column) const override;
    std::string range_text(const Units* unit, int mode) const override;

    /// The field of `record` that holds this heading's value, or null.
    virtual T* field_ptr(Row& record) const;
    virtual const T* field_ptr(const Row& record) const;

    T lower;
    T upper;
};

extern template class DataColHead<double>;
extern template class DataColHead<int>;
extern template class DataColHead<std::string>;
extern template class DataColHead<Quote>;
extern template class DataColHead<UserWord>;

}  // namespace torquinal
