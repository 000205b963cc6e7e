/*
 * Reads a table from free text, placing each word under a heading by its position on the line.
 * read() takes the headings, an optional units row, then rows mixed with weight, plot and LaTeX
 * lines until an end word, a stop keyword or a word that fits no row. All line readers share
 * place(), which moves from left to right and hands out a column at most once per line. They keep
 * to one input line through the lexer's line budget, which must be renewed after each line. A
 * table that already has rows reads the new one separately and merges it as further columns.
 */
#include "table/table.h"

#include <algorithm>

#include "command/keyword.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "units/unit_reading.h"
#include "units/units.h"

namespace torquinal {

namespace {

bool is_placeholder_word(const std::string& word)
{
    return !word.empty() && (word[0] == '~' || word[0] == '_' || word[0] == '?');
}

// Every row, units, weights, plot and LaTeX line is one input line; after it
// exactly one further line may be read.
void allow_next_line(Reader& in) { in.lexer().line_budget = 1; }

int end_column(const Reader& in) { return in.lexer().token_end_column; }

}  // namespace

int Table::place(int end, std::size_t& next_free) const
{
    // Counts the headings that start at or before the word's last character, which takes the
    // columns to be in order of their starts. With starts 1, 10 and 20, a word ending at 12 gives
    // k = 2 and so index 1.
    std::size_t k = 0;
    for (const auto& column : columns_)
        if (end >= 1 && column->start_column <= static_cast<std::uint64_t>(end)) ++k;
    // The word lies left of the first heading, or under a column already used or passed on this
    // line. After the word ending at 12, another ending at 15 again gives 2 and is refused; one
    // ending at 25 gives 3.
    if (k <= next_free) return -1;
    next_free = k;
    return static_cast<int>(k) - 1;
}

AnyColumn* Table::column_of_word(const Reader& in, std::size_t& next_free, int& c) const
{
    c = place(end_column(in), next_free);
    return c >= 0 ? columns_[static_cast<std::size_t>(c)].get() : nullptr;
}

bool Table::skip_beyond_last_column(Reader& in, std::size_t next_free) const
{
    // Once the last column is used no later word can have a place, so the rest of the line is
    // dropped in one go, and a single message stands for it.
    if (next_free < columns_.size()) return false;
    in.lexer().skip_rest_of_line();
    return true;
}

// Reads one line of marks, such as axis names, and hands each good one to take() with its column
// index. The result is 1 even if no mark was taken, because the line has been used up.
template <class IsMark, class Usable, class Take>
int Table::read_mark_line(Reader& in, const std::string& first_word, IsMark is_mark, Usable usable, Take take)
{
    std::size_t next = 0;
    std::string word = first_word;
    for (;;) {
        const bool mark = is_mark(word);
        int c = -1;
        // The column is claimed before the word is judged, so a rejected word still uses up its
        // place.
        const AnyColumn* column = column_of_word(in, next, c);
        if (column != nullptr && mark && !column->accepts_cells()) {
            // under a placeholder: ignored
        } else if (mark && column != nullptr && !usable(*column)) {
            // A word belongs to the last heading that starts at or before its last character:
            // one written a column too far left falls under the heading before its own.
            const std::vector<std::string>& labels = column->heading->labels();
            in.input_error("The plot word \"" + word + "\" falls under the heading \"" +
                           (labels.empty() ? std::string() : labels.back()) +
                           "\", which holds no numbers to plot:\na word belongs to the last heading that starts at "
                           "or before its last character.");
        } else if (column == nullptr || !mark || !usable(*column)) {
            in.unknown_keyword(word);
            if (column == nullptr && skip_beyond_last_column(in, next)) break;
        } else {
            take(c, word);
        }
        if (read_data_token(in, word) <= 0) break;
    }
    allow_next_line(in);
    return 1;
}

int Table::read(Reader& in, const KeywordTable* stops, EndWord end_word)
{
    if (row_count() > 0) {
        // The second table starts without rows, so this goes one level deep only. On a status of 0
        // or below nothing is merged and the present table stays as it was.
        Table second(dictionary_, weights_allowed_);
        const int status = second.read(in, stops, end_word);
        if (status > 0) merge(in, second);
        return status;
    }

    const LineAllowance any_lines(in, -1);
    std::string word;
    const int status = read_data_token(in, word);
    if (status <= 0) return status;
    if (read_headings(in, word) == 0) return 0;

    // Every pass consumes at least one word, so the input bounds the loop.
    for (;;) {
        if (read_data_token(in, word) <= 0) break;
        // These lines are tried before rows, so a line starting with "X", "Y" or "LTX" in upper or
        // lower case is not read as cells.
        if ((weights_allowed_ && read_weights(in, word) > 0) || read_plot_line(in, word) > 0 ||
            read_latex_line(in, word) > 0)
            continue;
        if (compare_no_case(word, "END") == 0) {
            if (end_word == EndWord::leave) in.push_back();
            break;
        }
        // These words belong to whoever reads next, so they are handed back; "END" is used up
        // unless the caller asks to leave it.
        if (compare_no_case(word, "EOF") == 0 || (stops != nullptr && stops->find(word) != nullptr)) {
            in.push_back();
            break;
        }
        if (read_row(in, word, row_count_) == 0) break;
        // The row counts only after it was read; until then read_row() fills the index just past
        // the last row.
        ++row_count_;
    }
    // Reports that a table was begun, whatever ended its rows.
    return status;
}

int Table::read_headings(Reader& in, const std::string& first_word)
{
    const int budget = in.lexer().line_budget;
    // Headings must all stand on the line of the first one. The old budget is put back only when
    // no table begins; otherwise read_units_row() sets a new one.
    in.lexer().line_budget = 0;
    int recognised = 0;
    bool first = true;
    std::string word = first_word;
    for (;;) {
        // Taken now because read_unit() may move the lexer on to another token.
        const int start = in.lexer().token_start_column;
        AnyColHead* heading = dictionary_ != nullptr ? dictionary_->find_as<AnyColHead>(word) : nullptr;
        // Only a key heading may begin a table.
        if (first && heading != nullptr && !heading->is_key()) heading = nullptr;
        if (heading != nullptr) {
            // Old contents go only once a first heading or placeholder is certain, so a failed
            // attempt leaves the table untouched.
            if (first) clear();
            std::unique_ptr<AnyColumn> column = heading->new_column(start);
            if (heading->family != nullptr)
                if (const Units* unit = read_unit(in, heading->family)) column->unit = unit;
            add_column(std::move(column));
            ++recognised;
        } else if (is_placeholder_word(word)) {
            if (first) clear();
            add_column(default_heading().new_column(start));
            ++recognised;
        } else if (first) {
            in.push_back();
            in.lexer().line_budget = budget;
            return 0;
        } else {
            // Keeps later words of the table in line with their headings.
            add_column(default_heading().new_column(start));
            in.unknown_keyword(word);
        }
        first = false;
        if (read_data_token(in, word) <= 0) break;
    }
    read_units_row(in);
    return recognised;
}

int Table::read_units_row(Reader& in)
{
    allow_next_line(in);
    std::size_t next = 0;
    int count = 0;
    std::string word;
    if (read_data_token(in, word) > 0) {
        for (;;) {
            int c = -1;
            AnyColumn* column = column_of_word(in, next, c);
            const Units* unit = nullptr;
            if (column != nullptr && column->accepts_cells() && column->heading->family != nullptr)
                unit = column->heading->family->find_unit(word);
            // Without a dictionary or a family for the heading a word cannot be a unit; under a
            // placeholder it is passed over whatever it says.
            if (column != nullptr && !column->accepts_cells()) {
                // under a placeholder: skipped
            } else if (unit != nullptr) {
                column->unit = unit;
            } else if (count == 0) {
                // A first word that is no unit means that this line is already data, so it goes
                // back for read_row(). Later in the line a misfit can only be reported.
                in.push_back();
                break;
            } else {
                in.unknown_keyword(word);
                if (skip_beyond_last_column(in, next)) {
                    ++count;
                    break;
                }
            }
            ++count;
            if (read_data_token(in, word) <= 0) break;
        }
    }
    // Runs with or without a units row, and after the units given in the input have been set.
    for (const auto& column : columns_) column->assign_default_unit(in);
    // Without a units row the line allowed above is the first data row itself; a further allowance
    // would let that row run on.
    if (count > 0) allow_next_line(in);
    return count;
}

int Table::read_weights(Reader& in, const std::string& word)
{
    static const Keyword weights({"WT&", "WGT&", "WEIG&", "WGH&"});
    // Returning 0 leaves the word unused, so read() can try it as another kind of line.
    if (!weights_allowed_ || !weights.matches(word)) return 0;
    std::size_t next = 0;
    for (;;) {
        double value = kMissing;
        const int status = in.read_double(value, -DBL_MAX, DBL_MAX);
        if (status < 0) break;
        if (status == 0) {
            std::string other;
            // Reading the word as plain text moves past what is not a number. It claims no column,
            // so the next number is still placed by its own position.
            if (read_data_token(in, other) <= 0) break;
            in.unknown_keyword(other);
            continue;
        }
        const int c = place(end_column(in), next);
        if (c < 0) {
            in.unknown_keyword(is_missing(value) ? std::string() : format_general(value, 6));
            if (skip_beyond_last_column(in, next)) break;
            continue;
        }
        // Columns without a number above them keep the weight they had.
        columns_[static_cast<std::size_t>(c)]->weight = value;
    }
    allow_next_line(in);
    return 1;
}

int Table::read_plot_line(Reader& in, const std::string& first_word)
{
    enum Axis { none, x, x_log, y, y_log };
    auto axis_of = [](const std::string& w) {
        if (compare_no_case(w, "X") == 0) return x;
        if (compare_no_case(w, "LOGX") == 0 || compare_no_case(w, "XLOG") == 0) return x_log;
        if (compare_no_case(w, "Y") == 0) return y;
        if (compare_no_case(w, "LOGY") == 0 || compare_no_case(w, "YLOG") == 0) return y_log;
        return none;
    };
    if (axis_of(first_word) == none) return 0;

    bool appended = false;
    return read_mark_line(
        in, first_word, [&](const std::string& w) { return axis_of(w) != none; },
        [](const AnyColumn& column) { return column.is_numeric(); },
        [&](int c, const std::string& w) {
            // The plot line is added with its first accepted mark, so a line of rejected words
            // leaves no empty request behind.
            if (!appended) plot_lines_.emplace_back();
            appended = true;
            const Axis axis = axis_of(w);
            // "X" under column 0 and "LOGY" under column 2 give the x item {0, false} and the y
            // item {2, true}.
            const PlotLine::Item item{c, axis == x_log || axis == y_log};
            if (axis == x || axis == x_log)
                plot_lines_.back().x.push_back(item);
            else
                plot_lines_.back().y.push_back(item);
        });
}

int Table::read_latex_line(Reader& in, const std::string& first_word)
{
    auto is_ltx = [](const std::string& w) { return compare_no_case(w, "LTX") == 0; };
    if (!is_ltx(first_word)) return 0;
    bool appended = false;
    return read_mark_line(
        in, first_word, is_ltx, [](const AnyColumn&) { return true; },
        [&](int c, const std::string&) {
            if (!appended) user_latex_lines_.emplace_back();
            appended = true;
            user_latex_lines_.back().columns.push_back(c);
        });
}

// Reads one line of cells into the given row and returns the number of words dealt with. A result
// of 0 means that the line is no row, which ends the table in read().
int Table::read_row(Reader& in, const std::string& first_word, std::size_t row)
{
    std::size_t next = 0;
    int count = 0;
    std::string word = first_word;
    for (;;) {
        int c = -1;
        AnyColumn* column = column_of_word(in, next, c);
        if (column != nullptr && !column->accepts_cells()) {
            // under a placeholder: skipped
        } else if (column != nullptr) {
            // The column reads its own kind of value from the word.
            in.push_back();
            const int status = column->read_cell(in, row);
            if (status < 0) break;
            if (status == 0) {
                // A misfit in first place means that this is not a row at all. Further on it is
                // reported and passed over, and its column stays used.
                if (count == 0) return 0;
                std::string bad;
                read_data_token(in, bad);
                in.unknown_keyword(bad);
            }
        } else {
            if (count == 0) {
                // Only the first word can get here, when it ends left of the first heading; it
                // goes back for the caller.
                in.push_back();
                return 0;
            }
            in.unknown_keyword(word);
            if (skip_beyond_last_column(in, next)) {
                ++count;
                break;
            }
        }
        ++count;
        if (read_data_token(in, word) <= 0) break;
    }
    allow_next_line(in);
    return count;
}

// Adds the columns of the second table to this one, matching rows by their key headings, or by row
// number if the second table has none. Cells go to existing rows only, so the number of rows does
// not grow.
void Table::merge(Reader& in, const Table& second)
{
    // Both counts are taken before columns are added: c1 marks where the new columns begin, and r1
    // also serves as the sign for no match.
    const std::size_t c1 = columns_.size();
    const std::size_t r1 = row_count();

    // Per key heading: its cells in this table (later columns overwrite
    // earlier ones where they hold a value) and in the second one.
    struct KeyCells {
        std::unique_ptr<AnyColumn> here;
        std::unique_ptr<AnyColumn> there;
    };
    std::vector<KeyCells> keys;
    for (const auto& column : second.columns_) {
        std::unique_ptr<AnyColumn> copy = column->heading->clone_column(*column);
        // The copy starts empty because its cells must follow this table's row order, not that of
        // the second.
        copy->clear();
        add_column(std::move(copy));
        const AnyColHead* heading = column->heading;
        if (!heading->is_key()) continue;
        // A key heading that occurs in several columns is gathered once, from all of them.
        if (std::any_of(keys.begin(), keys.end(), [&](const KeyCells& k) { return k.here->heading == heading; }))
            continue;
        KeyCells k{heading->new_column(INT_MAX), heading->new_column(INT_MAX)};
        // The bound c1 keeps out the columns being added by this very loop.
        for (std::size_t i = 0; i < c1; ++i)
            for (std::size_t q = 0; q < columns_[i]->row_count(); ++q) k.here->copy_cell(*columns_[i], q, q);
        for (const auto& other : second.columns_)
            for (std::size_t r = 0; r < other->row_count(); ++r) k.there->copy_cell(*other, r, r);
        keys.push_back(std::move(k));
    }

    for (std::size_t r = 0; r < second.row_count(); ++r) {
        std::size_t match = r1;
        if (!keys.empty()) {
            // All key headings must agree, and the first such row wins. With keys 10, 20 and 30
            // here, a second row keyed 20 goes to index 1, while one keyed 40 leaves match at 3,
            // that is r1.
            for (std::size_t q = 0; q < r1 && match == r1; ++q)
                if (std::all_of(keys.begin(), keys.end(),
                                [&](const KeyCells& k) { return k.here->cells_equal(*k.there, r, q); }))
                    match = q;
        } else if (r < r1) {
            match = r;
        }
        if (match == r1) {
            std::vector<std::string> lines{"Table merger incomplete."};
            for (std::string& line : in.location(2, false)) lines.push_back(std::move(line));
            lines.push_back("Row " + std::to_string(r + 1) + " of the most recent table had no corresponding");
            lines.push_back("row in the previously existing table.");
            in.error(lines, 80);
            // The unmatched row is left out and the remaining rows are still merged.
            continue;
        }
        for (std::size_t i = 0; i < second.columns_.size(); ++i)
            columns_[c1 + i]->copy_cell(*second.columns_[i], r, match);
    }

    // Column indices of the second table move up by the old column count: with 4 columns here, its
    // index 1 becomes 5.
    const int shift = static_cast<int>(c1);
    for (PlotLine line : second.plot_lines_) {
        // A request without an x or without a y would draw nothing, so it is dropped.
        if (line.x.empty() || line.y.empty()) continue;
        for (auto& item : line.x) item.column += shift;
        for (auto& item : line.y) item.column += shift;
        plot_lines_.push_back(std::move(line));
    }
    auto append_shifted = [shift](std::vector<LaTeXLine>& to, const std::vector<LaTeXLine>& from) {
        for (LaTeXLine line : from) {
            for (int& index : line.columns) index += shift;
            to.push_back(std::move(line));
        }
    };
    append_shifted(user_latex_lines_, second.user_latex_lines_);
    append_shifted(latex_lines_, second.latex_lines_);
}

}  // namespace torquinal
