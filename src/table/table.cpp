/*
 * Keeps a table as an owned list of columns and offers row, column and request operations over it.
 * Row operations pass a record to each column in turn, and the column's heading decides which
 * field it uses. Columns are found by heading address, with the dictionary translating words to
 * headings. Changes made through the row operations refresh the stored row count, but columns can
 * also be filled directly, so row_count() looks at their lengths again.
 */
#include "table/table.h"

#include <algorithm>

#include "command/keyword.h"
#include "table/row.h"
#include "units/units.h"

namespace torquinal {

Table::Table(const KeywordTable* dictionary, bool weights_allowed)
    : dictionary_(dictionary), weights_allowed_(weights_allowed)
{
    // Named with its class because a derived override cannot run while the base part is being
    // constructed.
    Table::clear();
}

Table::Table(const Table& other) : dictionary_(other.dictionary_), weights_allowed_(other.weights_allowed_)
{
    Table::assign(other);
}

Table& Table::operator=(const Table& other)
{
    // This call is virtual, unlike the one in the copy constructor, so a derived class's assign
    // takes part in assignment.
    assign(other);
    return *this;
}

Table::~Table() = default;

void Table::clear()
{
    columns_.clear();
    columns_.reserve(16);
    plot_lines_.clear();
    user_latex_lines_.clear();
    latex_lines_.clear();
    // The limits start crossed over, so the first column added sets both of them through min and
    // max.
    lowest_print_group_ = INT_MAX;
    highest_print_group_ = INT_MIN;
    row_count_ = 0;
    independent_ = true;
}

void Table::assign(const Table& other)
{
    // Needed because clear() would destroy the very columns about to be copied.
    if (this == &other) return;
    clear();
    dictionary_ = other.dictionary_;
    lowest_print_group_ = other.lowest_print_group_;
    highest_print_group_ = other.highest_print_group_;
    row_count_ = other.row_count_;
    independent_ = other.independent_;
    weights_allowed_ = other.weights_allowed_;
    // The heading makes each copy, so no cell type has to be named here. The print-group limits
    // were taken over above, which is why add_column is not needed.
    for (const auto& column : other.columns_) columns_.push_back(column->heading->clone_column(*column));
    plot_lines_ = other.plot_lines_;
    user_latex_lines_ = other.user_latex_lines_;
    latex_lines_ = other.latex_lines_;
}

void Table::add_column(std::unique_ptr<AnyColumn> column)
{
    if (!column) return;
    lowest_print_group_ = std::min(lowest_print_group_, column->heading->print_group);
    highest_print_group_ = std::max(highest_print_group_, column->heading->print_group);
    columns_.push_back(std::move(column));
}

// Starts from zero, so the count can also shrink after an erased row.
void Table::update_row_count()
{
    row_count_ = 0;
    for (const auto& column : columns_) row_count_ = std::max(row_count_, column->row_count());
}

void Table::reset_record(Row& record) const
{
    if (dictionary_ == nullptr) return;
    // Goes through the whole dictionary, not just the columns present, so fields without a column
    // are reset too. Keywords that are not headings are skipped.
    for (const auto& [spelling, keyword] : dictionary_->entries())
        if (const auto* heading = dynamic_cast<const AnyColHead*>(keyword)) heading->set_default(record);
}

void Table::index_record(Row& record) const
{
    reset_record(record);
    // Runs backwards so that the first column writes last and wins: for a heading at columns 1 and
    // 4 the field gets 4, then 1.
    for (std::size_t i = columns_.size(); i-- > 0;) columns_[i]->heading->set_index(record, static_cast<int>(i));
}

void Table::index_record_last(Row& record) const
{
    reset_record(record);
    // Runs forwards, so the same heading at columns 1 and 4 ends with 4.
    for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i]->heading->set_index(record, static_cast<int>(i));
}

void Table::get_row(std::size_t row, Row& record) const
{
    // When a heading has several columns, they share one field and the rightmost one with a
    // present cell wins. Missing cells write nothing, so call reset_record first if the record
    // held another row.
    for (const auto& column : columns_) column->load_into_record(row, record);
}

void Table::set_row(const Row& record, std::size_t row)
{
    // Fields that are missing leave their cells as they were, so this overlays a row rather than
    // blanking it.
    for (const auto& column : columns_) column->store_from_record(record, row);
    update_row_count();
    independent_ = false;
}

void Table::insert_row(const Row& record, std::size_t row)
{
    for (const auto& column : columns_) column->insert_from_record(record, row);
    update_row_count();
    independent_ = false;
}

void Table::insert_missing_row(std::size_t row)
{
    for (const auto& column : columns_) column->insert_missing_row(row);
    update_row_count();
    independent_ = false;
}

void Table::erase_row(std::size_t row)
{
    // Uses row_count(), not the stored count, so that rows of directly filled columns can be
    // erased as well.
    if (row >= row_count()) return;
    for (const auto& column : columns_) column->erase_row(row);
    update_row_count();
}

void Table::add_columns(const HeadingList& headings)
{
    for (const AnyColHead* heading : headings.headings)
        if (heading != nullptr) find_or_add_column(*heading, nullptr);
}

int Table::find_or_add_column(const AnyColHead& heading, const Units* unit)
{
    const int found = find_column(heading, -1);
    // An existing column is returned with the unit it already has, even if another was asked for.
    if (found >= 0) return found;
    std::unique_ptr<AnyColumn> column = heading.new_column(INT_MAX);
    // The order of choice is the unit asked for, then the default of the heading's family, then
    // none, in which case numbers pass unconverted.
    column->unit = unit != nullptr ? unit : (heading.family != nullptr ? heading.family->default_unit() : nullptr);
    add_column(std::move(column));
    return static_cast<int>(columns_.size()) - 1;
}

void Table::add_columns_of(const Table& other)
{
    for (const auto& column : other.columns_) find_or_add_column(*column->heading, column->unit);
}

std::size_t Table::row_count() const
{
    // Result columns may be filled cell by cell; the rows then reach as far
    // as the longest column.
    std::size_t rows = row_count_;
    for (const auto& column : columns_) rows = std::max(rows, column->row_count());
    return rows;
}

std::size_t Table::column_count() const { return columns_.size(); }

// The result -1 does not tell an unknown word from a known heading that has no column, or from a
// table without a dictionary.
int Table::find_column(const std::string& word, int first) const
{
    if (dictionary_ == nullptr) return -1;
    const auto* heading = dictionary_->find_as<AnyColHead>(word);
    return heading != nullptr ? find_column(*heading, first) : -1;
}

int Table::find_column(const AnyColHead& heading, int first) const
{
    // Headings are matched by address, so an equal copy would not be found. To go on to the next
    // column of the same heading, pass the last result plus 1.
    for (std::size_t i = first < 0 ? 0 : static_cast<std::size_t>(first); i < columns_.size(); ++i)
        if (columns_[i]->heading == &heading) return static_cast<int>(i);
    return -1;
}

// The table still owns the column. The pointer survives the adding of further columns but not
// clear() or assign().
AnyColumn* Table::column(const std::string& word, int first) const
{
    const int i = find_column(word, first);
    return i >= 0 ? columns_[static_cast<std::size_t>(i)].get() : nullptr;
}

AnyColumn* Table::column(const AnyColHead& heading, int first) const
{
    const int i = find_column(heading, first);
    return i >= 0 ? columns_[static_cast<std::size_t>(i)].get() : nullptr;
}

AnyColumn* Table::column_at(std::size_t index) const
{
    return index < columns_.size() ? columns_[index].get() : nullptr;
}

void Table::set_independent(bool flag) { independent_ = flag; }

void Table::add_plot_line(const PlotLine& line) { plot_lines_.push_back(line); }

void Table::add_user_latex_line(const LaTeXLine& line) { user_latex_lines_.push_back(line); }

void Table::add_latex_line(const LaTeXLine& line) { latex_lines_.push_back(line); }

void Table::write_user_latex(const std::string& caption, const std::string& second_caption, int number,
                             Writer& out)
{
    // Both LaTeX writers share write_latex_tables and differ only in the list of requests they
    // hand over.
    write_latex_tables(user_latex_lines_, caption, second_caption, number, out);
}

std::size_t Table::user_latex_count() const { return user_latex_lines_.size(); }

void Table::write_latex(const std::string& caption, const std::string& second_caption, int number, Writer& out)
{
    write_latex_tables(latex_lines_, caption, second_caption, number, out);
}

std::size_t Table::latex_count() const { return latex_lines_.size(); }

std::uint32_t Table::plot_panel_count() const
{
    std::uint32_t panels = 0;
    // A request with 2 x items and 3 y items adds 6 panels; one with an empty x or y list adds
    // none.
    for (const PlotLine& line : plot_lines_) panels += static_cast<std::uint32_t>(line.x.size() * line.y.size());
    return panels;
}

void Table::write_plot_data(const OutputList& list)
{
    // The list only borrows the columns, in table order, for the duration of the call.
    std::vector<AnyColumn*> all;
    for (const auto& column : columns_) all.push_back(column.get());
    write_plot_data(all, list);
}

}  // namespace torquinal
