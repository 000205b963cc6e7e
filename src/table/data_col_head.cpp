/*
 * Gives a heading its cell type, so that the columns it makes and clones hold values of that type.
 * For double headings it also turns the bounds, held in SI, into a gnuplot range in the column's
 * unit. The template bodies are compiled here for the five cell types instantiated at the end;
 * another cell type needs its own line there.
 */
#include "table/data_col_head.h"

#include <type_traits>

#include "io/text_format.h"
#include "io/writer.h"
#include "table/data_column.h"
#include "units/units.h"

namespace torquinal {

namespace {

std::string bound_text(double bound, const Units* unit, bool lower)
{
    // Tested before the conversion, since a scaled missing value would no longer be recognised and
    // would be printed as a huge number.
    if (is_missing(bound)) return "*";
    // The sign test below uses the converted value, which is what the axis shows. A lower bound of
    // -5 gives "*<0", while an upper bound of -5 is printed as a number.
    const double shown = unit != nullptr ? unit->from_si(bound) : bound;
    // A negative lower bound leaves gnuplot an automatic minimum of at most 0.
    if (lower && shown < 0.0) return "*<0";
    return format_general(shown, 6);
}

}  // namespace

template <class T>
DataColHead<T>::DataColHead(std::vector<std::string> labels, std::vector<std::string> spellings,
                            const UnitFamily* family, T lower, T upper, int print_group,
                            int decimals, int digits, int significant_digits)
    : AnyColHead(std::move(labels), std::move(spellings),
                 std::is_arithmetic_v<T> ? family : nullptr, print_group, decimals, digits,
                 significant_digits),
      lower(std::move(lower)),
      upper(std::move(upper))
{
}

template <class T>
DataColHead<T>::~DataColHead() = default;

template <class T>
std::unique_ptr<AnyColumn> DataColHead<T>::new_column(int start_column) const
{
    return std::make_unique<DataColumn<T>>(*this, static_cast<std::uint64_t>(start_column));
}

template <class T>
std::unique_ptr<AnyColumn> DataColHead<T>::clone_column(const AnyColumn& column) const
{
    const auto* typed = dynamic_cast<const DataColumn<T>*>(&column);
    // The cast alone would accept a column of another heading with the same cell type, so the
    // heading's address is compared as well.
    if (typed == nullptr || column.heading != this) throw LogicError("column cloned by another heading");
    return std::make_unique<DataColumn<T>>(*typed);
}

template <class T>
std::string DataColHead<T>::range_text(const Units* unit, int mode) const
{
    // Decided at compile time, because bound_text takes a double and text bounds could not be
    // passed to it.
    if constexpr (std::is_same_v<T, double>) {
        if (mode == 1) {
            // Appended piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on the chained form.
            std::string text = "[";
            text += bound_text(lower, unit, true);
            text += ':';
            text += bound_text(upper, unit, false);
            text += ']';
            return text;
        }
    }
    return AnyColHead::range_text(unit, mode);
}

template <class T>
T* DataColHead<T>::field_ptr(Row&) const
{
    // No field by default: a heading tied to a member of Row must override both overloads, the
    // const one for reading and this one for writing.
    return nullptr;
}

template <class T>
const T* DataColHead<T>::field_ptr(const Row&) const
{
    return nullptr;
}

template class DataColHead<double>;
template class DataColHead<int>;
template class DataColHead<std::string>;
template class DataColHead<Quote>;
template class DataColHead<UserWord>;

}  // namespace torquinal
