/*
 * Enters the headings into a KeywordTable in list order, setting its first keyword only when none
 * exists.
 */
#include "table/heading_list.h"

namespace torquinal {

void HeadingList::fill_dictionary(KeywordTable& dictionary) const
{
    if (dictionary.first() == nullptr && !headings.empty()) dictionary.set_first(headings.front());
    for (AnyColHead* heading : headings) dictionary.insert(heading);
}

}  // namespace torquinal
