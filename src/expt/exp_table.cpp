/*
 * Holds an experiment's measured and calculated stages in the same columns, the calculated cell of
 * stage j lying n rows below the measured one. Storing, inserting and erasing keep that offset
 * intact, and the row count stays at n although the columns are twice as long. Once the calculated
 * stages are stored, residuals_and_statistics compares the halves, hands residuals to the fitter
 * and fills one statistics record per column. Print looks those records up by column index, so it
 * must run afterwards for the error lines to appear.
 */
#include "expt/exp_table.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "io/text_format.h"
#include "io/writer.h"
#include "lab/fitter.h"
#include "table/data_column.h"
#include "table/table_labels.h"
#include "units/units.h"

namespace torquinal {

namespace {

bool compared(const AnyColumn& column)
{
    return column.heading->print_group < 0;
}

// An odd spare blank goes to the left: 5 spare blanks become 3 before and 2 after. Text wider than
// the width comes back unchanged.
std::string centred(const std::string& text, std::int64_t width)
{
    const std::int64_t spare = std::max<std::int64_t>(width - static_cast<std::int64_t>(text.size()), 0);
    return std::string(static_cast<std::size_t>(spare - spare / 2), ' ') + text +
           std::string(static_cast<std::size_t>(spare / 2), ' ');
}

std::string right_aligned(const AnyColumn& column, std::size_t row, std::int64_t width)
{
    std::ostringstream text;
    text.width(static_cast<std::streamsize>(width));
    column.write_cell(row, text);
    return text.str();
}

std::string right_trimmed(std::string text)
{
    // For an all-blank text the search returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased as intended.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The printed layout of one column.
struct PrintedColumn {
    AnyColumn* column;
    std::size_t index;
    bool compared;
    std::int64_t w;      // measured cell width
    std::int64_t u;      // sub-width of a compared column
    std::int64_t area;   // width of the cells: 2u + s, or w
    std::int64_t width;  // the whole column
    std::string title;
    std::string subtitle;
};

}  // namespace

ExpTable::ExpTable(const Table& measured) : Table(measured), stages_(measured.row_count())
{
    // Both halves exist from the start, so that storing a stage allocates nothing.
    if (stages_ > 0)
        for (const auto& column : columns_) column->insert_missing_row(2 * stages_ - 1);
    // The columns now have 2n cells, but the table must go on reporting n rows, one per stage.
    row_count_ = stages_;
}

ExpTable::~ExpTable() = default;

void ExpTable::set_row(const Row& record, std::size_t row)
{
    // Checked before any column is touched; a larger row would land beyond the calculated half.
    if (row >= stages_) throw LogicError("An experiment stage beyond the measured rows was stored");
    for (const auto& column : columns_) {
        column->store_from_record(record, stages_ + row);
        // Compared columns keep their measured cell here; overwriting it would lose the data the
        // calculation is judged against.
        if (!compared(*column)) column->store_from_record(record, row);
    }
}

void ExpTable::insert_row(const Row& record, std::size_t row)
{
    if (row >= stages_) throw LogicError("An experiment stage beyond the measured rows was inserted");
    for (const auto& column : columns_) {
        // The calculated half goes first, while stages_ + row still points at the right cell. With
        // n = 3 and row 1, inserting at 4 and then at 1 moves the new calculated cell to 5, which
        // is 4 + 1 for the new n of 4. The reverse order would put it one row too early.
        column->insert_from_record(record, stages_ + row);
        // An inserted stage has no measurement, so its measured cell is marked missing and the
        // statistics skip it.
        if (compared(*column))
            column->insert_missing_row(row);
        else
            column->insert_from_record(record, row);
    }
    ++stages_;
    row_count_ = stages_;
}

void ExpTable::insert_missing_row(std::size_t row)
{
    if (row >= stages_) throw LogicError("An experiment stage beyond the measured rows was inserted");
    for (const auto& column : columns_) {
        column->insert_missing_row(stages_ + row);
        column->insert_missing_row(row);
    }
    ++stages_;
    row_count_ = stages_;
}

void ExpTable::erase_row(std::size_t row)
{
    if (row >= stages_) return;
    for (const auto& column : columns_) {
        // Again the calculated cell first: erasing the measured one would shift the other half up
        // by one and make stages_ + row hit the next stage.
        column->erase_row(stages_ + row);
        column->erase_row(row);
    }
    --stages_;
    row_count_ = stages_;
}

namespace {

// The percent error of a calculated value g against the measured f, clamped to +-9999 (9999
// when the calculation failed, -9999 when it is missing). A negative weight asks for the error
// relative to the measured value itself; otherwise relative to the column's largest, d.
double stage_error(double f, double g, bool relative_to_measured, double d)
{
    if (is_failed(g)) return 9999.0;
    if (is_missing(g)) return -9999.0;
    // With f = 50, g = 55 and d = 200 the error is 2.5 percent of the column's largest value, or
    // 10 percent relative to the measured value.
    const double q = relative_to_measured && f != 0.0 ? f : d;
    double t = 100.0 * (g - f) / q;
    // A difference near the largest double overflows when multiplied first.
    if (std::isinf(t)) t = (g - f) / q * 100.0;
    // NaN needs its own case because clamp would pass it through and spoil every sum it enters. An
    // infinity that survives the second attempt is clamped.
    return std::isnan(t) ? -9999.0 : std::clamp(t, -9999.0, 9999.0);
}

}  // namespace

void ExpTable::residuals_and_statistics(Fitter& fitter, const std::vector<double>* weights,
                                        const std::vector<int>* stages)
{
    statistics.clear();
    const std::size_t n = stages_;
    auto stage_weight = [weights](std::size_t j) {
        // A weight list shorter than the table leaves the remaining stages at weight 1.
        return weights != nullptr && j < weights->size() ? (*weights)[j] : 1.0;
    };
    for (const auto& any : columns_) {
        ColumnStatistics stats;
        const auto* column = dynamic_cast<const DataColumn<double>*>(any.get());
        if (column == nullptr || !compared(*any)) {
            // Columns that are not compared, or do not hold doubles, still get a default record,
            // so that statistics[i] always belongs to columns_[i].
            statistics.push_back(stats);
            continue;
        }
        double largest = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double f = column->cell(j);
            // When weights are given, only stages with a positive weight set the scale, so a
            // switched-off outlier cannot shrink the percent errors of the others.
            if (is_missing(f) || (weights != nullptr && !(stage_weight(j) > 0.0))) continue;
            largest = std::max(largest, std::fabs(f));
        }
        const double d = largest != 0.0 ? largest : 1.0;
        const double e = is_missing(any->weight) ? 1.0 : any->weight;

        double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
        double largest_weight = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double f = column->cell(j);
            if (is_missing(f)) continue;
            const double g = column->cell(n + j);
            const double h = stage_weight(j);
            const double t = stage_error(f, g, h * e < 0.0, d);
            const double m = std::fabs(h * e);
            if (m > 0.0) {
                const std::vector<std::string>& words = any->heading->spellings();
                fitter.add_residual(t, m,
                                    (words.empty() ? std::string("column") : words.front()) + " of stage " +
                                        std::to_string(stages != nullptr && j < stages->size() ? (*stages)[j]
                                                                                               : int(j + 1)),
                                    !is_failed(g) && !is_missing(g) && std::isfinite(g));
            }
            // The column weight is left out here, since a factor common to all stages would cancel
            // in both ratios.
            const double a = std::fabs(h);
            largest_weight = std::max(largest_weight, a);
            ++stats.count;
            s1 += a * t;
            s2 += a * a;
            s3 += a;
            s4 += (a * t) * (a * t);
        }
        // The errors are clamped to 9999, so only the weights can push these sums out of range.
        if (!(std::isfinite(s1) && std::isfinite(s2) && std::isfinite(s4))) {
            // Stage weights near the largest double overflow the sums; the bias and the RMS
            // error do not change when every weight is divided by the largest.
            const double weight_scale = 1.0 / largest_weight;
            s1 = s2 = s3 = s4 = 0.0;
            // This pass repeats the sums alone; residuals and the count were already recorded and
            // must not be added twice.
            for (std::size_t j = 0; j < n; ++j) {
                const double f = column->cell(j);
                if (is_missing(f)) continue;
                const double a = std::fabs(stage_weight(j)) * weight_scale;
                const double t = stage_error(f, column->cell(n + j), stage_weight(j) * e < 0.0, d);
                s1 += a * t;
                s2 += a * a;
                s3 += a;
                s4 += (a * t) * (a * t);
            }
        }
        // Weights 1 and 2 with errors 2 and 4 give s1 = 10, s3 = 3, s4 = 68 and s2 = 5, hence a
        // bias of 3.33 and an RMS of 3.69. When all weights are zero, the other branch divides by
        // the count and avoids 0/0.
        if (s2 > 0.0) {
            stats.bias = s1 / s3;
            stats.rms = std::sqrt(s4 / s2);
        } else if (stats.count > 0) {
            stats.bias = s1 / stats.count;
            stats.rms = std::sqrt(s4 / stats.count);
        }
        stats.weight = e;
        statistics.push_back(stats);
    }
}

std::string percent_text(double percent)
{
    // A bias that rounds to zero is shown without a sign.
    return format_fixed(std::fabs(percent) < 0.005 ? 0.0 : percent, 2);
}

std::vector<std::size_t> ExpTable::selected_columns() const
{
    // The descending order puts key columns, kind 0 and up, ahead of the compared ones with
    // negative kinds.
    std::set<int, std::greater<>> kinds;
    for (const auto& column : columns_) kinds.insert(column->heading->print_group);
    std::vector<std::size_t> selected;
    for (int kind : kinds) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const AnyColumn& column = *columns_[i];
            if (column.heading->print_group != kind || column.row_count() == 0) continue;
            bool repeat = false;
            // Only key columns are tested for repeats; two compared columns with the same heading
            // and unit may hold different data and both stay.
            for (std::size_t j = 0; j < i && kind >= 0 && !repeat; ++j)
                repeat = columns_[j]->heading == column.heading && columns_[j]->unit == column.unit;
            if (!repeat) selected.push_back(i);
        }
    }
    return selected;
}

void ExpTable::print(const OutputList& list, int gap, int margin, int page_width)
{
    if (columns_.empty() || !output_list_active(list)) return;
    const std::vector<std::size_t> selected = selected_columns();
    if (selected.empty()) return;
    const std::int64_t b = std::max(margin, 0);
    // Without a margin the gap is at least 1, so neighbouring columns never touch.
    const std::int64_t k = margin < 1 ? std::max(gap, 1) : std::max(gap, 0);
    const std::int64_t s = std::max<std::int64_t>(b + k / 2, 1);
    const std::size_t n = stages_;

    std::vector<PrintedColumn> printed;
    for (std::size_t index : selected) {
        AnyColumn* column = columns_[index].get();
        PrintedColumn p{column, index, compared(*column), column->measure_width(), 0, 0, 0, {}, {}};
        const std::string unit = last_label(column->unit);
        if (p.compared) {
            // At least 4 wide, so that "Expt" and "Calc" fit over their cells.
            p.u = std::max<std::int64_t>(p.w, 4);
            p.area = 2 * p.u + s;
            // The unit is appended as a blank and two parentheses around its name, hence the 3. An
            // area of 16 and a 4-letter unit leave 9 characters for the label.
            const std::int64_t room = unit.empty() ? p.area : p.area - static_cast<std::int64_t>(unit.size()) - 3;
            const std::string* label = column->heading->label_for_width(static_cast<int>(room));
            p.title = (label != nullptr ? *label : std::string()) + (unit.empty() ? "" : " (" + unit + ")");
            // The blanks make "Calc" start u + s after "Expt", the same distance as between the
            // two cells.
            p.subtitle = "Expt" + std::string(static_cast<std::size_t>(p.area - p.u - 4), ' ') + "Calc";
        } else {
            p.area = p.w;
            if (!unit.empty()) {
                p.title = last_label(column->heading);
                p.subtitle = "(" + unit + ")";
            } else {
                // Without a unit the label moves down to the second line, directly above the rule.
                p.subtitle = last_label(column->heading);
            }
        }
        p.width = std::max({static_cast<std::int64_t>(p.title.size()), static_cast<std::int64_t>(p.subtitle.size()),
                            p.area}) +
                  2 * b;
        // An even remainder gives the cells equal margins, which statistics_line relies on when it
        // halves the difference.
        if ((p.width - p.area) % 2 != 0) ++p.width;
        printed.push_back(std::move(p));
    }

    std::int64_t table_width = 0;
    for (std::size_t c = 0; c < printed.size(); ++c) table_width += (c > 0 ? k : 0) + printed[c].width;
    // A table wider than the page gets no indent.
    const std::string indent(static_cast<std::size_t>(std::max<std::int64_t>((page_width - table_width) / 2, 0)), ' ');
    const std::string between(static_cast<std::size_t>(k), ' ');

    std::string titles = indent, subtitles = indent, rule = indent, closing = indent;
    for (std::size_t c = 0; c < printed.size(); ++c) {
        const PrintedColumn& p = printed[c];
        if (c > 0) {
            titles += between;
            subtitles += between;
            rule += between;
            // The closing rule runs on through the gaps between key columns and breaks before each
            // compared column, so that each has its own line above its statistics.
            closing += std::string(static_cast<std::size_t>(k), p.compared ? ' ' : '-');
        }
        titles += centred(p.title, p.width);
        subtitles += centred(p.subtitle, p.width);
        rule += std::string(static_cast<std::size_t>(p.width), '-');
        closing += std::string(static_cast<std::size_t>(p.width), '-');
    }
    write_lines(list, {right_trimmed(titles)}, 1, 0);
    write_plain_line(list, right_trimmed(subtitles));
    write_plain_line(list, rule);

    for (std::size_t j = 0; j < n; ++j) {
        std::string line = indent;
        for (std::size_t c = 0; c < printed.size(); ++c) {
            const PrintedColumn& p = printed[c];
            if (c > 0) line += between;
            // The calculated cell is s wider than the measured one, and that extra width forms the
            // space between them. Key columns are read from the calculated half.
            std::string cells = p.compared ? right_aligned(*p.column, j, p.u) + right_aligned(*p.column, n + j, p.u + s)
                                           : right_aligned(*p.column, n + j, p.w);
            line += centred(cells, p.width);
        }
        write_plain_line(list, right_trimmed(line));
    }
    write_plain_line(list, closing);

    bool any_count = false, any_weight = false;
    for (const PrintedColumn& p : printed) {
        // If the statistics were never computed the list is empty, no count is found and the table
        // ends at the closing rule.
        if (p.index >= statistics.size()) continue;
        any_count = any_count || statistics[p.index].count > 0;
        any_weight = any_weight || statistics[p.index].weight != 1.0;
    }
    if (!any_count) return;
    auto statistics_line = [&](const std::string& label, auto value_of) {
        std::string line = indent;
        std::int64_t at = 0;
        for (std::size_t c = 0; c < printed.size(); ++c) {
            const PrintedColumn& p = printed[c];
            if (c > 0) at += k;
            // Follows the same widths, gaps and half margins as the rows above, so a value ends
            // under the right edge of its column's cells.
            const std::int64_t start = at + (p.width - p.area) / 2;
            at += p.width;
            if (p.index >= statistics.size() || statistics[p.index].count == 0) continue;
            std::string value = value_of(statistics[p.index]);
            if (static_cast<std::int64_t>(value.size()) < p.area)
                value.insert(0, static_cast<std::size_t>(p.area) - value.size(), ' ');
            const std::size_t position = indent.size() + static_cast<std::size_t>(start);
            if (line.size() < position) line.resize(position, ' ');
            line += value;
        }
        // The label stands in the left margin of the first column, or before the line when
        // that margin is too narrow.
        const std::size_t blanks = line.find_first_not_of(' ');
        // The labels are 11 characters long, so 12 leading blanks are needed to keep one between
        // label and value. When there are fewer, the label is put in front and the values lose
        // their alignment with the columns.
        if (blanks != std::string::npos && blanks > label.size())
            line.replace(0, label.size(), label);
        else
            line = label + " " + line.substr(std::min(blanks, line.size()));
        write_plain_line(list, line);
    };
    statistics_line("RMS % Err: ", [](const ColumnStatistics& st) { return percent_text(st.rms); });
    statistics_line("Ave % Bias:", [](const ColumnStatistics& st) { return percent_text(st.bias); });
    // The weights are listed only when some printed column has one other than 1.
    if (any_weight)
        statistics_line("Col Weight:", [](const ColumnStatistics& st) { return format_general(st.weight, 4); });
}

}  // namespace torquinal
