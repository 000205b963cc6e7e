#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "table/table_head.h"

namespace torquinal {

/// A heading made per component: its value is element `index` of the array
/// (a std::vector or a pointer) held in field `field` of the row record. The
/// element index is not checked against the array's size.
template <class T, class P>
class VecTableHead : public DataColHead<T> {
public:
    VecTableHead(FieldRef<P> field, std::size_t index, std::vector<std::string> labels,
                 std::vector<std::string> spellings, const UnitFamily* family, T lower, T upper,
                 int print_group, int decimals, int digits, int significant_digits)
        : DataColHead<T>(std::move(labels), std::move(spellings), family, lower, upper, print_group,
                         decimals, digits, significant_digits),
          field(std::move(field)),
          index(index)
    {
    }

    void set_default(Row& record) const override
    {
        if (T* e = element(record)) *e = missing_cell<T>();
    }
    void set_index(Row& record, int i) const override
    {
        if (T* e = element(record)) *e = static_cast<T>(i);
    }
    T* field_ptr(Row& record) const override { return element(record); }
    const T* field_ptr(const Row& record) const override { return element(const_cast<Row&>(record)); }

    FieldRef<P> field;
    std::size_t index;

private:
    T* element(Row& record) const
    {
        P* array = field(record);
        if (array == nullptr) return nullptr;
        if constexpr (std::is_pointer_v<P>) {
            if (*array == nullptr) return nullptr;
        }
        return &(*array)[index];
    }
};

}  // namespace torquinal
