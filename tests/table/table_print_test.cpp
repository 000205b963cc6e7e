#include "table/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/file.h"
#include "io/writer.h"
#include "sample_row_table.h"
#include "table/data_column.h"

namespace torquinal {
namespace {

using testing::sample_row_headings;

struct Printout {
    std::ostringstream text;
    OutFile file{text};
    OutputList list = make_output_list(&file);
};

template <class T>
DataColumn<T>* add(Table& table, const DataColHead<T>& heading, const char* unit_word = nullptr)
{
    const int i = table.find_or_add_column(heading, nullptr);
    auto* column = static_cast<DataColumn<T>*>(table.column_at(static_cast<std::size_t>(i)));
    if (unit_word != nullptr) column->unit = heading.family->find_unit(unit_word);
    return column;
}

// Stages, names, pressures in psia, temperatures in C and notes, with missing cells.
Table mixed_table()
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    auto* name = add(table, h.name);
    auto* pres = add(table, h.pressure, "psia");
    auto* temp = add(table, h.temperature, "C");
    auto* stage = add(table, h.stage);
    auto* note = add(table, h.note);
    for (int r = 0; r < 3; ++r) stage->set_cell(r + 1, static_cast<std::size_t>(r));
    name->set_cell("C1", 0);
    name->set_cell("NC10", 1);
    name->ensure_row(2);
    pres->set_cell(pres->unit->to_si(14.7), 0);
    pres->set_cell(pres->unit->to_si(1000), 1);
    temp->set_cell(temp->unit->to_si(15), 0);
    temp->set_cell(temp->unit->to_si(-12.5), 2);
    note->set_cell(Quote("light"), 0);
    note->set_cell(Quote("x"), 2);
    // Rows were stored from code, as a result table's are.
    table.set_independent(true);
    return table;
}

TEST(TablePrint, columns_ordered_by_print_group_and_centred_in_their_cells)
{
    Table table = mixed_table();
    Printout out;
    table.print(out.list, 2, 1, 0);
    // Widths measured by hand: Stage 1 (cell 7), Comp 4 (cell 6), P (psia) 7 with
    // 2 decimals (cell 11, widened from 10 to centre evenly), T (C) 7 with 3
    // decimals (cell 9), Note 7 (cell 9); group 2 first, then 1, 0 and -1.
    // Title pieces: blanks carried from the previous cell plus the gap, then
    // the larger half of the cell's spare room; cells centred the same way.
    const std::string expected = std::string("\n") +
        " Stage" + "    Comp" + "     P (psia)" + "     T (C)" + "       Note" + "\n" +
        "-------" + "  " + "------" + "  " + "-----------" + "  " + "---------" + "  " + "---------" + "\n" +
        "   1" + "      " + "C1  " + "     " + "  14.70" + "     " + " 15.000" + "    " + "\"light\"" + "\n" +
        "   2" + "      " + "NC10" + "     " + "1000.00" + "     " + "       " + "    " + "       " + "\n" +
        "   3" + "      " + "    " + "     " + "       " + "     " + "-12.500" + "    " + "\"x\"    " + "\n";
    EXPECT_EQ(out.text.str(), expected);
}

TEST(TablePrint, page_width_centres_title_rule_and_rows)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    auto* stage = add(table, h.stage);
    stage->set_cell(12, 0);
    // Stage: width 2, title 5, cell 2 + 5 = 7, odd difference 5 widened to 8.
    Printout out;
    table.print(out.list, 2, 1, 18);
    EXPECT_EQ(out.text.str(),
              "\n"
              "       Stage\n"
              "     --------\n"
              "        12\n");
}

TEST(TablePrint, short_labels_make_room_for_the_unit)
{
    const auto& h = sample_row_headings();
    Table table(&h.dictionary);
    auto* pres = add(table, h.pressure, "psia");
    pres->set_cell(pres->unit->to_si(1234.5), 0);
    pres->set_cell(pres->unit->to_si(-5.25), 1);
    // 4 decimals, 7 digits, 5 significant: the search stops at 3 decimals, where
    // 5.250 shows 4 significant digits and 1234.500 at least 5; width 8, room 1
    // for the label: P.
    Printout out;
    table.print(out.list, 0, 0, 0);
    EXPECT_EQ(out.text.str(),
              "\n"
              "P (psia)\n"
              "--------\n"
              "1234.500\n"
              "  -5.250\n");
}

TEST(TablePrint, columns_without_cells_and_repeated_record_fields_are_left_out)
{
    const auto& h = sample_row_headings();
    Table empty(&h.dictionary);
    add(empty, h.pressure);
    Printout nothing;
    empty.print(nothing.list, 2, 1, 0);
    EXPECT_EQ(nothing.text.str(), "");

    // Two columns of one heading and unit: both printed when read from the
    // input, only the first after rows were stored from records.
    Table table(&h.dictionary);
    for (int i = 0; i < 2; ++i) {
        auto column = h.stage.new_column(1 + 6 * i);
        static_cast<DataColumn<int>&>(*column).set_cell(i + 1, 0);
        table.add_column(std::move(column));
    }
    add(table, h.temperature);  // no cells: not printed
    Printout both;
    table.print(both.list, 2, 1, 0);
    EXPECT_EQ(both.text.str(), "\n Stage    Stage\n-------  -------\n   1        2\n");
    table.set_independent(false);
    Printout first;
    table.print(first.list, 2, 1, 0);
    EXPECT_EQ(first.text.str(), "\n Stage\n-------\n   1\n");
}

TEST(TablePrint, inactive_output_writes_nothing)
{
    Table table = mixed_table();
    Printout out;
    out.file.output_level = -1;
    table.print(out.list, 2, 1, 0);
    EXPECT_EQ(out.text.str(), "");
}

}  // namespace
}  // namespace torquinal
