/*
 * Implements the column that holds no cells, which typed columns build on by overriding its
 * methods. Reads take nothing, edits do nothing and each cell counts as missing, so table code can
 * treat a placeholder like any other column. Only the range text and the default unit do real
 * work, both by way of the heading.
 */
#include "table/any_column.h"

#include <ostream>

#include "io/reader.h"
#include "table/any_col_head.h"
#include "units/units.h"

namespace torquinal {

AnyColumn::AnyColumn(const AnyColHead& heading, std::uint64_t start_column)
    : heading(&heading), start_column(start_column)
{
}

AnyColumn::~AnyColumn() = default;

void AnyColumn::clear() {}
bool AnyColumn::accepts_cells() const { return false; }
bool AnyColumn::is_numeric() const { return false; }
std::size_t AnyColumn::row_count() const { return 0; }
int AnyColumn::read_cell(Reader&, std::size_t) { return 0; }
void AnyColumn::write_cell(std::size_t, std::ostream&) const {}
void AnyColumn::store_from_record(const Row&, std::size_t) {}
void AnyColumn::load_into_record(std::size_t, Row&) const {}
void AnyColumn::insert_from_record(const Row&, std::size_t) {}
void AnyColumn::insert_missing_row(std::size_t) {}
void AnyColumn::erase_row(std::size_t) {}
bool AnyColumn::is_missing(std::size_t) const { return true; }
void AnyColumn::copy_cell(const AnyColumn&, std::size_t, std::size_t) {}
// Two missing cells are equal, so a placeholder never makes rows differ.
bool AnyColumn::cells_equal(const AnyColumn&, std::size_t, std::size_t) const { return true; }

std::int64_t AnyColumn::measure_width()
{
    column_width = 0;
    return 0;
}

std::int64_t AnyColumn::width() const { return column_width; }

std::string AnyColumn::range_text(int mode) const { return heading->range_text(unit, mode); }

int AnyColumn::assign_default_unit(Reader& in)
{
    // A unit that is already set is kept, so a repeated call changes nothing and reports nothing.
    if (heading->family == nullptr || unit != nullptr) return 1;
    // Set before the message is written, so input continues with this unit; a family whose default
    // unit has an empty label gets it silently.
    unit = heading->family->default_unit();
    if (unit != nullptr && !unit->label().empty()) {
        // The first label is the longest; a heading without labels is reported with an empty name.
        const std::string label = heading->labels().empty() ? std::string() : heading->labels().front();
        in.error({"No units assigned to \"" + label + "\" column.", in.location(1, false).front(),
                  "To allow further input, units of \"" + unit->label() + "\" will be assumed."},
                 80);
    }
    return 1;
}

}  // namespace torquinal
