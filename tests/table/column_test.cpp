/*
 * Checks single table columns and their headings: which number format a column picks, how wide it
 * becomes, how its cells grow, compare and copy, and how a heading reaches its field in a row
 * record. Headings come from the shared sample set or, where a special format or range is needed,
 * are built on the spot. Numbers are measured with measure_width before they are printed, because
 * the decimals depend on the values of the whole column.
 */
#include "table/data_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "sample_row_table.h"
#include "io/writer.h"
#include "table/data_col_head.h"

namespace torquinal {
namespace {

using testing::Sample;
using testing::sample_row_headings;

// Sets no stream width, so the text comes back without the padding it would have in a printed
// table.
std::string cell_text(const AnyColumn& column, std::size_t row)
{
    std::ostringstream out;
    column.write_cell(row, out);
    return out.str();
}

// One heading format, the values of a column, and the cell texts and column width expected from
// them. A column with nothing to show still has width 3.
struct FormatCase {
    const char* name;
    // Handed to the heading as they stand. Negative `decimals` ask for scientific notation (-5
    // prints 12.5 as 1.2500e+01, five significant digits), and `digits` of -1 keeps the decimals
    // fixed whatever the values are.
    int decimals, digits, significant;
    std::vector<double> values;
    std::vector<const char*> texts;  // one per value
    int width;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The decimals are shared by the column, so neighbours matter: -0.5 alone is shown with six
// decimals to reach 6 significant digits, while 0.5 beside 100 gets four, as 100.0000 already
// shows enough. The width is that of the longest text, here 8 for 100.0000.
const FormatCase kFormatCases[] = {
    {"no_cells", 4, 8, 6, {}, {}, 3},
    {"only_zeros", 4, 8, 6, {0, 0}, {"0.0", "0.0"}, 3},
    {"only_missing", 4, 8, 6, {kMissing}, {""}, 3},
    {"default_format_mixed_magnitudes", 4, 8, 6, {100, 0.5}, {"100.0000", "0.5000"}, 8},
    {"small_value_gets_more_decimals", 4, 8, 6, {0.00123}, {"0.00123000"}, 10},
    {"too_many_digits_goes_scientific", 4, 8, 6, {1.5e12}, {"1.50000e+12"}, 11},
    {"significant_digits_limit_decimals", 4, 7, 5, {-12.5, 3.25, 1000}, {"-12.500", "3.250", "1000.000"}, 8},
    {"small_integers", 4, 7, 5, {1, 2, 3}, {"1.0000", "2.0000", "3.0000"}, 6},
    {"fixed_decimals_whatever_the_values", 3, -1, 0, {123456.789, 0.001}, {"123456.789", "0.001"}, 10},
    {"negative_decimals_mean_scientific", -5, 0, 0, {12.5}, {"1.2500e+01"}, 10},
    {"precision_zero_keeps_the_point", 0, -1, 0, {12}, {"12."}, 3},
    {"negative_only", 4, 8, 6, {-0.5}, {"-0.500000"}, 9},
    {"failed_and_nan_print_empty_and_are_not_measured", 4, 8, 6, {DBL_MAX, kNaN, 2.5}, {"", "", "2.50000"}, 7},
};

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, chooses_notation_and_decimals_from_values_and_heading)
{
    const FormatCase& c = GetParam();
    DataColHead<double> heading({"Value"}, {"VALUE"}, nullptr, kMissing, kMissing, 0, c.decimals, c.digits,
                                c.significant);
    DataColumn<double> column(heading, 1);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        // Cells are written directly because set_cell ignores a missing value; through it the
        // only_missing case would be left without the row whose empty text is checked.
        column.ensure_row(i);
        column.cells[i] = c.values[i];
    }
    EXPECT_EQ(column.measure_width(), c.width);
    EXPECT_EQ(column.width(), c.width);
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(cell_text(column, i), c.texts[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberFormat, values_are_shown_in_the_column_unit_with_zero_snapping)
{
    DataColumn<double> column(sample_row_headings().temperature, 1);
    const Units* f = find_unit(Quantity::temperature, "F");
    column.unit = f;
    // 0 F is 459.67 / 1.8 = 255.372 K. The next double below converts back to a tiny negative
    // number of degrees, which must not show up as a sign or as extra digits.
    column.set_cell(std::nextafter(f->to_si(0), 0.0), 0);
    column.measure_width();
    EXPECT_EQ(cell_text(column, 0), "0.0");  // not -0.0 or -5.7e-14
    column.set_cell(f->to_si(-40), 1);
    column.measure_width();
    EXPECT_EQ(cell_text(column, 1), "-40.000");
}

TEST(IntColumn, width_counts_digits_and_sign_and_missing_prints_empty)
{
    DataColumn<int> column(sample_row_headings().stage, 1);
    // Row 1 is never set; storing row 2 creates it as a missing cell. The width of 3 comes from
    // the two digits and the sign of -12.
    column.set_cell(5, 0);
    column.set_cell(-12, 2);
    EXPECT_EQ(column.measure_width(), 3);
    std::ostringstream out;
    // A stream width holds for one output only, so it is set again before each cell. The missing
    // cell still fills its three places: three blanks, then two blanks and the 5.
    out.width(3);
    column.write_cell(1, out);
    out.width(3);
    column.write_cell(0, out);
    EXPECT_EQ(out.str(), "     5");
}

TEST(TextColumns, widths_and_quoting)
{
    DataColumn<std::string> text(sample_row_headings().name, 1);
    text.set_cell("C1", 0);
    text.set_cell("NC10", 1);
    EXPECT_EQ(text.measure_width(), 4);
    DataColumn<Quote> quote(sample_row_headings().note, 1);
    quote.set_cell(Quote("light"), 0);
    // Adds a row without a note, which has to print as nothing at all and not as a pair of quote
    // marks. The width of 7 is the five letters of the first note plus its quotes.
    quote.ensure_row(1);
    EXPECT_EQ(quote.measure_width(), 7);
    EXPECT_EQ(cell_text(quote, 0), "\"light\"");
    EXPECT_EQ(cell_text(quote, 1), "");
    DataColumn<UserWord> names(sample_row_headings().label, 1);
    names.set_cell(UserWord("C7PLUSFRACTION"), 0);
    // The label has 14 characters, but only the first 9 are measured and printed.
    EXPECT_EQ(names.measure_width(), 9);
    EXPECT_EQ(cell_text(names, 0), "C7PLUSFRA");
}

TEST(Cells, growing_missing_rows_and_failed_values)
{
    DataColumn<double> column(sample_row_headings().pressure, 1);
    column.set_cell(7.0, 10);
    EXPECT_EQ(column.row_count(), 11u);
    for (std::size_t r = 0; r < 10; ++r) EXPECT_TRUE(column.is_missing(r));
    // A row past the end counts as missing and may be asked for without growing the column.
    EXPECT_TRUE(column.is_missing(11));
    column.set_cell(kMissing, 3);  // a missing value changes nothing
    EXPECT_EQ(column.row_count(), 11u);
    // A failed value differs from a missing one: the cell counts as filled, although it prints
    // just as empty.
    column.set_cell(kFailed, 2);
    EXPECT_FALSE(column.is_missing(2));
    column.measure_width();
    EXPECT_EQ(cell_text(column, 2), "");

    column.insert_missing_row(12);  // grows to 12 first, then inserts
    EXPECT_EQ(column.row_count(), 13u);
    // Inserting at the front moves the 7.0 from row 10 to row 11, and erasing row 0 brings it
    // back. Erasing row 40 lies past the end and changes nothing, so the count stays at 13.
    column.insert_missing_row(0);
    EXPECT_EQ(column.cell(11), 7.0);
    column.erase_row(0);
    column.erase_row(40);
    EXPECT_EQ(column.cell(10), 7.0);
    EXPECT_EQ(column.row_count(), 13u);
}

TEST(Cells, equality_and_copies_follow_the_heading)
{
    const auto& h = sample_row_headings();
    DataColumn<double> a(h.pressure, 1), b(h.pressure, 1), other(h.temperature, 1);
    for (int r = 0; r < 3; ++r) a.set_cell(r + 1.0, static_cast<std::size_t>(r));
    for (int r = 0; r < 5; ++r) b.set_cell(r + 1.0, static_cast<std::size_t>(r));
    b.cells[4] = kMissing;
    // The first row number belongs to the column passed in, the second to the column called on. In
    // (b, 3, 4) the 4.0 in row 3 of b meets row 4 of a, which has three rows only. copy_cell takes
    // its rows in the same order, source first.
    EXPECT_TRUE(a.cells_equal(b, 1, 1));
    EXPECT_FALSE(a.cells_equal(b, 1, 2));
    EXPECT_TRUE(a.cells_equal(b, 4, 4));   // both missing: beyond a's end and missing in b
    EXPECT_FALSE(a.cells_equal(b, 3, 4));  // a value against a missing cell
    other.set_cell(1.0, 0);
    // Both cells hold 1.0; the different headings alone make them unequal.
    EXPECT_FALSE(a.cells_equal(other, 0, 0));

    a.copy_cell(other, 0, 2);  // another heading: nothing
    EXPECT_EQ(a.cell(2), 3.0);
    a.copy_cell(b, 4, 2);  // a missing cell: nothing
    EXPECT_EQ(a.cell(2), 3.0);
    a.copy_cell(b, 3, 6);
    EXPECT_EQ(a.cell(6), 4.0);

    DataColumn<UserWord> n1(h.label, 1), n2(h.label, 1);
    n1.set_cell(UserWord("c7plus"), 0);
    n2.set_cell(UserWord("C7PLUS"), 0);
    // Names compare without regard to case.
    EXPECT_TRUE(n1.cells_equal(n2, 0, 0));
}

TEST(Headings, fields_of_row_records)
{
    const auto& h = sample_row_headings();
    Sample s;
    s.x = {1, 2, 3};
    // set_index stores a whole number in whatever type the field has: 12.0 in a number, "12" in a
    // text, "-3" in a name.
    h.pressure.set_index(s, 12);
    EXPECT_EQ(s.pressure, 12.0);
    h.name.set_index(s, 12);
    EXPECT_EQ(s.name, "12");
    h.label.set_index(s, -3);
    EXPECT_EQ(s.label.name(), "-3");
    h.x2.set_index(s, 7);
    EXPECT_EQ(s.x[1], 7.0);
    h.x2.set_default(s);
    EXPECT_EQ(s.x[1], kMissing);
    // The default is the missing value and not an end of the range: stage is declared with 0 in
    // both range places.
    h.stage.set_default(s);
    EXPECT_EQ(s.stage, kMissingInt);
    // A heading without a field leaves the record alone.
    const Sample before = s;
    h.unplaced.set_default(s);
    h.unplaced.set_index(s, 4);
    EXPECT_EQ(h.unplaced.field_ptr(s), nullptr);
    EXPECT_EQ(s.pressure, before.pressure);
    // A record of another kind has no such field.
    struct Other : Row {};
    Other o;
    EXPECT_EQ(h.pressure.field_ptr(o), nullptr);
}

TEST(Headings, range_texts)
{
    const auto& h = sample_row_headings();
    EXPECT_EQ(h.fraction.range_text(nullptr, 1), "[0:1]");
    EXPECT_EQ(h.temperature.range_text(nullptr, 1), "[*<0:*]");
    EXPECT_EQ(h.x2.range_text(nullptr, 1), "[*:*]");
    // With 0 as the second argument the limits are withheld, so even the fraction's 0 and 1 give
    // way to stars.
    EXPECT_EQ(h.fraction.range_text(nullptr, 0), "[*:*]");
    EXPECT_EQ(h.stage.range_text(nullptr, 1), "[*:*]");
    // In the column's unit, with the zero snap.
    DataColHead<double> t({"T"}, {"T"}, &unit_family(Quantity::temperature), (459.67) / 1.8, 373.15, 0, 4, 8, 6);
    // The limits are held in kelvin: 459.67 / 1.8 is 0 F, and 373.15 K is 671.67 - 459.67 = 212 F.
    EXPECT_EQ(t.range_text(find_unit(Quantity::temperature, "F"), 1), "[0:212]");
    EXPECT_EQ(default_heading().range_text(nullptr, 1), "[*:*]");
}

TEST(Headings, cloned_columns_are_independent)
{
    const auto& h = sample_row_headings();
    DataColumn<double> column(h.pressure, 5);
    column.set_cell(1.0, 0);
    column.unit = find_unit(Quantity::pressure, "bar");
    column.weight = 2.0;
    std::unique_ptr<AnyColumn> copy = h.pressure.clone_column(column);
    EXPECT_EQ(copy->unit, column.unit);
    EXPECT_EQ(copy->start_column, 5u);
    EXPECT_EQ(copy->weight, 2.0);
    copy->clear();
    EXPECT_EQ(copy->row_count(), 0u);
    EXPECT_EQ(column.row_count(), 1u);
    // Both headings hold doubles, so the refusal rests on the heading itself and not on the cell
    // type.
    EXPECT_THROW(h.temperature.clone_column(column), LogicError);
    std::unique_ptr<AnyColumn> placeholder = default_heading().new_column(3);
    EXPECT_FALSE(placeholder->accepts_cells());
    EXPECT_TRUE(placeholder->is_missing(0));
}

}  // namespace
}  // namespace torquinal
