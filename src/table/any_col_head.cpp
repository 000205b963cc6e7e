/*
 * Supplies the behaviour of a heading without a cell type: its columns are placeholders, it writes
 * nothing into a record and its plot range is open at both ends. Typed headings override these
 * methods.
 */
#include "table/any_col_head.h"

#include "table/any_column.h"
#include "io/writer.h"

namespace torquinal {

AnyColHead::AnyColHead(std::vector<std::string> labels, std::vector<std::string> spellings,
                       const UnitFamily* family, int print_group, int decimals, int digits,
                       int significant_digits)
    : Heading(std::initializer_list<const char*>{}, std::initializer_list<const char*>{}),
      family(family),
      print_group(print_group),
      decimals(decimals),
      digits(digits),
      significant_digits(significant_digits)
{
    // The base is built from empty lists because its constructor takes C string literals; the real
    // words are moved in afterwards.
    labels_ = std::move(labels);
    spellings_ = std::move(spellings);
}

AnyColHead::~AnyColHead() = default;

std::unique_ptr<AnyColumn> AnyColHead::new_column(int start_column) const
{
    return std::make_unique<AnyColumn>(*this, static_cast<std::uint64_t>(start_column));
}

std::unique_ptr<AnyColumn> AnyColHead::clone_column(const AnyColumn& column) const
{
    // Copies only the AnyColumn part, so a heading with typed cells must override this to keep
    // them.
    return std::make_unique<AnyColumn>(column);
}

void AnyColHead::set_default(Row&) const {}

void AnyColHead::set_index(Row&, int) const {}

std::string AnyColHead::range_text(const Units*, int) const { return "[*:*]"; }

const AnyColHead& default_heading()
{
    static const AnyColHead heading({}, {}, nullptr, 0, 4, 8, 6);
    return heading;
}

}  // namespace torquinal
