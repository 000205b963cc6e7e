/*
 * Holds the typed cells of one table column and moves them between input text, row records, other
 * columns and printed output. Doubles are kept in SI: read_cell converts on the way in through the
 * column's unit, write_cell and measure_width convert back on the way out. Most writes pass
 * through set_cell, which ignores missing values, while read_cell stores whatever it read. For
 * numeric columns measure_width also picks the format flags, and for doubles the precision, that
 * write_cell prints with, so it has to run after the last change of cells and before printing.
 */
#include "table/data_column.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "io/reader.h"
#include "table/data_col_head.h"
#include "units/unit_reading.h"
#include "units/units.h"

namespace torquinal {

namespace {

// One name for the missing test of each cell type, so the templates below need no branches. The
// name differs from is_missing because, inside DataColumn, that name finds the member taking a row
// number.
bool cell_missing(double v) { return is_missing(v); }
bool cell_missing(int v) { return is_missing(v); }
bool cell_missing(const std::string& v) { return v.empty(); }
bool cell_missing(const Quote& v) { return v.empty(); }
bool cell_missing(const UserWord& v) { return v.empty(); }

bool cells_match(double a, double b) { return a == b; }
bool cells_match(int a, int b) { return a == b; }
bool cells_match(const std::string& a, const std::string& b) { return a == b; }
bool cells_match(const Quote& a, const Quote& b) { return a == b; }
// Two names are equal when keyword_compare finds their patterns equal, not by comparing the name()
// text that write_cell prints.
bool cells_match(const UserWord& a, const UserWord& b) { return keyword_compare(a.pattern(), b.pattern()) == 0; }

// A missing or failed value (magnitude DBL_MAX) and anything that is not a
// finite number print empty.
bool printable(double v) { return std::isfinite(v) && std::fabs(v) != DBL_MAX; }

// Without a unit the stored number is shown as it is.
double shown(double si, const Units* unit) { return unit != nullptr ? unit->from_si(si) : si; }

// Formats on a private stream with the flags and precision that write_cell will use, so the length
// of the result is the width the printed number needs.
std::string text_of(double v, std::ios_base::fmtflags flags, std::streamsize precision)
{
    std::ostringstream out;
    out.flags(flags);
    out.precision(precision);
    out << v;
    return out.str();
}

// Number of decimal digits of a non-negative value (a minus sign of the
// caller's -10 x C counts as one digit).
int decimal_digits(std::int64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

double power_of_ten(int k)
{
    double p = 1.0;
    for (int i = 0; i < k; ++i) p *= 10.0;  // exact up to 10^22
    return p;
}

}  // namespace

template <class T>
DataColumn<T>::DataColumn(const DataColHead<T>& heading, std::uint64_t start_column)
    : AnyColumn(heading, start_column)
{
    cells.reserve(16);
}

template <class T>
DataColumn<T>::~DataColumn() = default;

// The cast is unchecked. It holds because the constructor accepts only a DataColHead of the same
// T, so heading must not be pointed at a heading of another cell type.
template <class T>
const DataColHead<T>& DataColumn<T>::typed_heading() const
{
    return static_cast<const DataColHead<T>&>(*heading);
}

template <class T>
void DataColumn<T>::clear()
{
    cells.clear();
}

template <class T>
bool DataColumn<T>::accepts_cells() const
{
    return true;
}

template <class T>
bool DataColumn<T>::is_numeric() const
{
    return std::is_arithmetic_v<T>;
}

template <class T>
std::size_t DataColumn<T>::row_count() const
{
    return cells.size();
}

// Rows are numbered from 0, so row 4 needs five cells. Existing cells are kept, and a column that
// is already long enough is left alone.
template <class T>
void DataColumn<T>::ensure_row(std::size_t row)
{
    if (cells.size() <= row) cells.resize(row + 1, missing_cell<T>());
}

template <class T>
void DataColumn<T>::set_cell(const T& value, std::size_t row)
{
    // Returning before ensure_row means a missing value neither lengthens the column nor blanks a
    // cell that already has a value.
    if (cell_missing(value)) return;
    ensure_row(row);
    cells[row] = value;
}

template <class T>
T DataColumn<T>::cell(std::size_t row) const
{
    return row < cells.size() ? cells[row] : missing_cell<T>();
}

template <class T>
int DataColumn<T>::read_cell(Reader& in, std::size_t row)
{
    T value = missing_cell<T>();
    int status = 0;
    if constexpr (std::is_same_v<T, double>) {
        // Starting from the missing value, an empty comma field or a bare
        // repeat count leaves the cell missing rather than 0 in the column's unit.
        status = in.read_double(value, -DBL_MAX, DBL_MAX);
        if (status > 0 && unit != nullptr) value = input_to_si(in, *unit, value);
    } else if constexpr (std::is_same_v<T, int>) {
        status = in.read_int(value, INT_MIN, INT_MAX);
    } else if constexpr (std::is_same_v<T, Quote>) {
        status = in.read_word(value.text);
    } else {
        std::string token;
        status = read_data_token(in, token);
        if constexpr (std::is_same_v<T, UserWord>)
            value.assign(token);
        else
            value = token;
    }
    // On a status of 0 or less neither the cell nor the length of the column changes, and the
    // caller gets the status as it came.
    if (status <= 0) return status;
    // A cell takes one value of its word: copies of a repeat count left over
    // would otherwise be taken by the next cell of the row.
    if constexpr (std::is_arithmetic_v<T>) in.lexer().pending = 0;
    // Stored directly rather than through set_cell: a field that was read but left empty must
    // still create its row, and it replaces an earlier value with the missing one.
    ensure_row(row);
    cells[row] = value;
    return status;
}

template <class T>
void DataColumn<T>::write_cell(std::size_t row, std::ostream& out) const
{
    // Flags and precision are put back at the end, so a column's format does not leak into what
    // the caller prints next.
    const std::ios_base::fmtflags saved_flags = out.flags(format_flags);
    const std::streamsize saved_precision = out.precision();
    const T value = cell(row);
    if constexpr (std::is_same_v<T, double>) {
        out.precision(precision);
        // The markers of magnitude DBL_MAX are kept out of the unit conversion, which could turn
        // them into ordinary-looking numbers. The result is tested again because the conversion
        // itself may give something not finite.
        const double v = printable(value) ? shown(value, unit) : value;
        if (printable(v))
            out << v;
        else
            out << "";
    } else if constexpr (std::is_same_v<T, int>) {
        if (cell_missing(value))
            out << "";
        else
            out << value;
    } else if constexpr (std::is_same_v<T, Quote>) {
        // Joined into one string first, so that a field width applies to the text together with
        // its quotes.
        out << (value.empty() ? std::string() : "\"" + value.text + "\"");
    } else if constexpr (std::is_same_v<T, UserWord>) {
        out << value.name();
    } else {
        out << value;
    }
    out.flags(saved_flags);
    out.precision(saved_precision);
}

template <class T>
void DataColumn<T>::store_from_record(const Row& record, std::size_t row)
{
    // A null field pointer skips the column. A missing field leaves the cell's old value, since
    // set_cell ignores it.
    if (const T* field = typed_heading().field_ptr(record)) set_cell(*field, row);
}

template <class T>
void DataColumn<T>::load_into_record(std::size_t row, Row& record) const
{
    T* field = typed_heading().field_ptr(record);
    // A missing cell leaves the field untouched, so a record reused for several rows keeps the
    // value of an earlier row unless it is reset in between.
    if (field != nullptr && row < cells.size() && !cell_missing(cells[row])) *field = cells[row];
}

template <class T>
void DataColumn<T>::insert_from_record(const Row& record, std::size_t row)
{
    // The empty row goes in first, whether or not the record has a value for this column;
    // otherwise the later rows would shift in some columns only and cells of one row would drift
    // apart.
    insert_missing_row(row);
    store_from_record(record, row);
}

template <class T>
void DataColumn<T>::insert_missing_row(std::size_t row)
{
    // A short column is first filled up to the insertion point, since inserting beyond the end is
    // undefined. With 2 cells and row 5 it grows to 5 cells and then gets the sixth.
    if (cells.size() < row) cells.resize(row, missing_cell<T>());
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(row), missing_cell<T>());
}

template <class T>
void DataColumn<T>::erase_row(std::size_t row)
{
    if (row < cells.size()) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(row));
}

template <class T>
bool DataColumn<T>::is_missing(std::size_t row) const
{
    return row >= cells.size() || cell_missing(cells[row]);
}

template <class T>
void DataColumn<T>::copy_cell(const AnyColumn& other, std::size_t from, std::size_t to)
{
    // Cells are copied only between columns of the same heading object. A missing source cell
    // leaves the target as it was.
    if (other.heading != heading) return;
    const auto* typed = dynamic_cast<const DataColumn<T>*>(&other);
    if (typed != nullptr && from < typed->cells.size()) set_cell(typed->cells[from], to);
}

template <class T>
bool DataColumn<T>::cells_equal(const AnyColumn& other, std::size_t other_row, std::size_t row) const
{
    if (other.heading != heading) return false;
    const auto* typed = dynamic_cast<const DataColumn<T>*>(&other);
    if (typed == nullptr) return false;
    const T a = typed->cell(other_row);
    const T b = cell(row);
    // Two missing cells are equal, a missing and a present one are not. Rows beyond the end count
    // as missing here, because cell() supplies the missing value for them.
    if (cell_missing(a) || cell_missing(b)) return cell_missing(a) && cell_missing(b);
    return cells_match(a, b);
}

template <class T>
std::int64_t DataColumn<T>::measure_width()
{
    std::size_t widest = 0;
    if constexpr (std::is_same_v<T, double>) {
        // Starts afresh on each call, keeping only showpoint, so the fixed or scientific choice of
        // an earlier measurement cannot linger.
        format_flags = (format_flags & std::ios_base::showpoint) | std::ios_base::right;
        auto plain = [this](std::int64_t decimals) {
            format_flags |= std::ios_base::fixed;
            precision = decimals;
            // Three characters are the width of "0.0".
            column_width = 3;
            return column_width;
        };
        if (cells.empty()) return plain(1);

        double D = 0.0, L = 0.0;             // largest (>= 0), smallest (<= 0)
        double G = DBL_MAX, H = -DBL_MAX;    // smallest positive, largest negative
        double E = 0.0, F = DBL_MAX;         // largest and smallest nonzero magnitude
        for (double si : cells) {
            if (!printable(si)) continue;
            const double v = shown(si, unit);
            if (!printable(v)) continue;
            D = std::max(D, v);
            L = std::min(L, v);
            if (v > 0.0) G = std::min(G, v);
            if (v < 0.0) H = std::max(H, v);
            if (v != 0.0) {
                E = std::max(E, std::fabs(v));
                F = std::min(F, std::fabs(v));
            }
        }
        // D is never below 0 and L never above it, so they are equal only when both are 0: every
        // printable value is zero, or there is none.
        if (D == L) return plain(1);

        const int d = heading->decimals, n = heading->digits, s = heading->significant_digits;
        bool fixed = true;
        if (d < 0) {
            fixed = false;
            // A negative d asks for scientific notation: -4 gives 3 decimals, thus 4 significant
            // digits.
            precision = -d - 1;
        } else if (n < d) {
            precision = d;
        } else {
            // The most decimals such that the smallest magnitude shows d
            // significant digits, without the largest needing more than n
            // digits or showing more than s significant digits.
            int m = -1;
            // The 0.5 allows for rounding: with d = 3, 9.995 already passes at k = 1 because it
            // prints as 10.0. Example with d = 3, n = 5, s = 4 and the single value 12.34: k = 0
            // fails (below 99.95), k = 1 sets m = 1, k = 2 sets m = 2 and stops as 12.34 exceeds
            // 9.9995, so two decimals are used.
            for (int k = 0; k <= n; ++k) {
                if (E >= (power_of_ten(n) - 0.5) / power_of_ten(k)) break;
                if (d == 0 || F >= (power_of_ten(d) - 0.5) / power_of_ten(k + 1)) m = k;
                if (m >= 0 && E >= (power_of_ten(s) - 0.5) / power_of_ten(k + 1)) break;
            }
            if (m >= 0) {
                precision = m;
            } else {
                fixed = false;
                // No number of decimals suits both extremes, so the column turns to scientific
                // notation with s significant digits.
                precision = std::max(s - 1, 0);
            }
        }
        format_flags |= fixed ? std::ios_base::fixed : std::ios_base::scientific;

        auto consider = [&](double v) { widest = std::max(widest, text_of(v, format_flags, precision).size()); };
        if (D > 0.0) consider(D);
        // The values nearest zero are measured too, because in scientific notation they can be the
        // longer ones: 1.00e-100 takes one character more than 1.00e+00.
        if (D > 0.0 && D > G) consider(G);
        if (L < 0.0) consider(L);
        if (L < 0.0 && H > L) consider(H);
    } else if constexpr (std::is_same_v<T, int>) {
        format_flags = (format_flags & ~std::ios_base::adjustfield) | std::ios_base::right;
        std::int64_t B = 0, C = 0;
        for (int v : cells) {
            if (cell_missing(v)) continue;
            B = std::max<std::int64_t>(B, v);
            C = std::min<std::int64_t>(C, v);
        }
        // The factor 10 makes room for the minus sign: with B = 7 and C = -42 the larger of 7 and
        // 420 has 3 digits, the length of "-42". The 64-bit type keeps the product from
        // overflowing.
        widest = static_cast<std::size_t>(decimal_digits(std::max(B, -10 * C)));
    } else {
        for (const T& v : cells) {
            if constexpr (std::is_same_v<T, Quote>)
                widest = std::max(widest, v.text.size());
            else if constexpr (std::is_same_v<T, UserWord>)
                widest = std::max(widest, v.name().size());
            else
                widest = std::max(widest, v.size());
        }
        // Room for the two quotes that write_cell adds.
        if constexpr (std::is_same_v<T, Quote>) widest += 2;
    }
    column_width = static_cast<std::int64_t>(widest);
    return column_width;
}

// The member templates are defined in this source file, so other sources can link only these five
// types. A further cell type needs a line here and its extern counterpart in the header.
template class DataColumn<double>;
template class DataColumn<int>;
template class DataColumn<std::string>;
template class DataColumn<Quote>;
template class DataColumn<UserWord>;

}  // namespace torquinal
