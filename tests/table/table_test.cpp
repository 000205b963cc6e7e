/*
 * Checks Table through its public calls: finding and adding columns by heading, moving Sample
 * records into and out of rows, and copying or clearing whole tables. Every test takes its
 * headings and dictionary from sample_row_headings() and builds its own tables, so no test depends
 * on cells left by another. Within a test the steps build on each other, and expected counts and
 * indices follow from the calls before them.
 */
#include "table/table.h"

#include <gtest/gtest.h>

#include "sample_row_table.h"
#include "table/data_column.h"

namespace torquinal {
namespace {

using testing::Sample;
using testing::sample_row_headings;

TEST(Table, columns_are_found_by_heading_identity_and_by_word)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    // Without columns the range is inverted, lowest above highest, so no group lies inside it.
    EXPECT_EQ(table.lowest_print_group(), INT_MAX);
    EXPECT_EQ(table.highest_print_group(), INT_MIN);
    EXPECT_EQ(table.find_or_add_column(h.pressure, nullptr), 0);
    // The heading alone decides the match: asking for psia returns the existing column 0, whose
    // unit stays bar.
    EXPECT_EQ(table.find_or_add_column(h.pressure, find_unit(Quantity::pressure, "psia")), 0);
    EXPECT_EQ(table.column_count(), 1u);
    EXPECT_EQ(table.column_at(0)->unit->label(), "bar");  // the family's default
    EXPECT_EQ(table.column_at(0)->start_column, static_cast<std::uint64_t>(INT_MAX));
    EXPECT_EQ(table.find_or_add_column(h.note, nullptr), 1);
    EXPECT_EQ(table.column_at(1)->unit, nullptr);
    EXPECT_EQ(table.lowest_print_group(), -1);
    EXPECT_EQ(table.highest_print_group(), 1);
    EXPECT_EQ(table.find_column("pressure", -1), 0);
    EXPECT_EQ(table.find_column("PRES", 1), -1);
    EXPECT_EQ(table.find_column("VOLUME", -1), -1);
    EXPECT_EQ(table.column(h.note, -1), table.column_at(1));
    EXPECT_EQ(table.column_at(2), nullptr);

    // Two columns of one heading in different units: one column, in the first unit.
    Table source(&h.dictionary);
    for (const char* unit : {"psia", "bar"}) {
        auto column = h.pressure.new_column(1);
        column->unit = find_unit(Quantity::pressure, unit);
        // Unlike find_or_add_column, add_column does not merge equal headings, so source holds
        // pressure twice, psia first.
        source.add_column(std::move(column));
    }
    Table copy(&h.dictionary);
    copy.add_columns_of(source);
    ASSERT_EQ(copy.column_count(), 1u);
    EXPECT_EQ(copy.column_at(0)->unit->label(), "psia");
}

TEST(Table, row_records_in_and_out)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    table.add_columns(h.list);
    EXPECT_EQ(table.column_count(), h.list.headings.size());

    Sample s;
    s.pressure = 1e5;
    s.name = "C1";
    s.x[1] = 0.25;
    // Writing row 5 of an empty table makes six rows, 0 to 5.
    table.set_row(s, 5);
    EXPECT_EQ(table.row_count(), 6u);
    EXPECT_FALSE(table.independent_columns());

    Sample back;
    back.temperature = 300;  // its cell is missing: kept
    table.get_row(5, back);
    EXPECT_EQ(back.pressure, 1e5);
    EXPECT_EQ(back.name, "C1");
    EXPECT_EQ(back.x[1], 0.25);
    EXPECT_EQ(back.temperature, 300);

    Table empty(&h.dictionary);
    empty.add_columns(h.list);
    // Missing fields do not extend the columns, so even row 5 leaves the count at 0.
    empty.set_row(Sample(), 5);  // every field missing
    EXPECT_EQ(empty.row_count(), 0u);
    EXPECT_FALSE(empty.independent_columns());

    table.insert_missing_row(0);
    EXPECT_EQ(table.row_count(), 7u);
    table.insert_row(s, 0);
    EXPECT_EQ(table.row_count(), 8u);
    table.erase_row(8);  // beyond the rows: nothing
    EXPECT_EQ(table.row_count(), 8u);
    // The two erasures undo the two insertions, taking the count from 8 back to 6.
    table.erase_row(0);
    table.erase_row(0);
    EXPECT_EQ(table.row_count(), 6u);

    Sample blank;
    blank.pressure = 3;
    table.reset_record(blank);
    EXPECT_EQ(blank.pressure, kMissing);
    EXPECT_EQ(blank.x[1], kMissing);
}

TEST(Table, index_records_name_the_first_or_last_column_of_each_field)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    table.add_column(h.temperature.new_column(1));
    table.add_column(h.pressure.new_column(2));
    table.add_column(h.pressure.new_column(3));
    Sample s;
    // The record receives column indices in place of values: pressure sits in columns 1 and 2, so
    // this call gives 1 and index_record_last gives 2.
    table.index_record(s);
    EXPECT_EQ(s.temperature, 0);
    EXPECT_EQ(s.pressure, 1);
    EXPECT_EQ(s.fraction, kMissing);  // no column of that heading
    EXPECT_EQ(s.stage, kMissingInt);
    table.index_record_last(s);
    EXPECT_EQ(s.pressure, 2);
}

TEST(Table, copies_hold_their_own_cells)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary, true);
    table.find_or_add_column(h.stage, nullptr);
    // set_cell takes the value first, then the row. The cast is unchecked, so it relies on the
    // stage heading making an int column.
    static_cast<DataColumn<int>*>(table.column_at(0))->set_cell(1, 0);
    PlotLine line;
    line.x.push_back({0, false});
    line.y.push_back({0, true});
    line.y.push_back({0, false});
    table.add_plot_line(line);
    table.add_user_latex_line(LaTeXLine());
    Table copy(table);
    static_cast<DataColumn<int>*>(copy.column_at(0))->set_cell(7, 0);
    EXPECT_EQ(static_cast<DataColumn<int>*>(table.column_at(0))->cell(0), 1);
    EXPECT_EQ(copy.plot_panel_count(), 2u);
    EXPECT_EQ(copy.user_latex_count(), 1u);
    EXPECT_TRUE(copy.weights_allowed());
    // Self-assignment must not release the columns and plot lines before copying them.
    copy = copy;
    EXPECT_EQ(copy.column_count(), 1u);
    EXPECT_EQ(copy.plot_lines().size(), 1u);
    // Clearing drops the contents but keeps the dictionary pointer.
    table.clear();
    EXPECT_EQ(table.column_count(), 0u);
    EXPECT_EQ(table.plot_panel_count(), 0u);
    EXPECT_EQ(table.dictionary(), &h.dictionary);
}

}  // namespace
}  // namespace torquinal
