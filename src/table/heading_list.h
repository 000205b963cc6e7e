#pragma once

#include <initializer_list>
#include <vector>

#include "command/keyword.h"
#include "table/any_col_head.h"

namespace torquinal {

/// The headings of one table kind, in catalogue order. The kind's heading
/// dictionary is built from it, and `Table::add_columns` adds a column for each.
class HeadingList {
public:
    HeadingList() = default;
    HeadingList(std::initializer_list<AnyColHead*> headings) : headings(headings) {}

    /// Enters every spelling of every heading into `dictionary`; the first
    /// heading becomes its first. A spelling met twice is reported as a
    /// duplicate keyword.
    void fill_dictionary(KeywordTable& dictionary) const;

    std::vector<AnyColHead*> headings;
};

}  // namespace torquinal
