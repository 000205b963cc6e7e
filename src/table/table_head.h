#pragma once

#include <functional>
#include <string>
#include <vector>

#include "table/data_col_head.h"
#include "table/row.h"

namespace torquinal {

/// Where a value of type T lives in a row record, or nowhere. Made from a
/// data member of a record kind; a record of another kind has no such field.
template <class T>
class FieldRef {
public:
    FieldRef() = default;
    template <class Record>
    FieldRef(T Record::*member)
        : get_([member](Row& row) -> T* {
              auto* record = dynamic_cast<Record*>(&row);
              return record != nullptr ? &(record->*member) : nullptr;
          })
    {
    }

    T* operator()(Row& row) const { return get_ ? get_(row) : nullptr; }
    explicit operator bool() const { return static_cast<bool>(get_); }

private:
    std::function<T*(Row&)> get_;
};

/// A heading whose value lives in a field of the table kind's row record.
/// A heading without a field takes part in reading and printing only.
template <class T>
class TableHead : public DataColHead<T> {
public:
    TableHead(FieldRef<T> field, std::vector<std::string> labels, std::vector<std::string> spellings,
              const UnitFamily* family, T lower, T upper, int print_group, int decimals, int digits,
              int significant_digits)
        : DataColHead<T>(std::move(labels), std::move(spellings), family, lower, upper, print_group,
                         decimals, digits, significant_digits),
          field(std::move(field))
    {
    }

    void set_default(Row& record) const override
    {
        if (T* f = field(record)) *f = missing_cell<T>();
    }
    void set_index(Row& record, int i) const override;
    T* field_ptr(Row& record) const override { return field(record); }
    const T* field_ptr(const Row& record) const override { return field(const_cast<Row&>(record)); }

    FieldRef<T> field;
};

template <>
inline void TableHead<double>::set_index(Row& record, int i) const
{
    if (double* f = field(record)) *f = i;
}
template <>
inline void TableHead<int>::set_index(Row& record, int i) const
{
    if (int* f = field(record)) *f = i;
}
template <>
inline void TableHead<std::string>::set_index(Row& record, int i) const
{
    if (std::string* f = field(record)) *f = std::to_string(i);
}
template <>
inline void TableHead<Quote>::set_index(Row& record, int i) const
{
    if (Quote* f = field(record)) f->text = std::to_string(i);
}
template <>
inline void TableHead<UserWord>::set_index(Row& record, int i) const
{
    if (UserWord* f = field(record)) f->assign(std::to_string(i));
}

}  // namespace torquinal
