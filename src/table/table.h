#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "table/any_col_head.h"
#include "table/any_column.h"
#include "table/heading_list.h"

namespace torquinal {

class KeywordTable;
class Reader;
class Row;
class Writer;
struct OutputList;

/// A plot request: one panel for every pair of an x item and a y item.
class PlotLine {
public:
    struct Item {
        int column = -1;   // column index in the table
        bool log = false;  // logarithmic scale
    };
    virtual ~PlotLine() = default;

    std::vector<Item> x;
    std::vector<Item> y;
};

/// A LaTeX table request: the columns of one LaTeX table, in order.
class LaTeXLine {
public:
    virtual ~LaTeXLine() = default;

    std::vector<int> columns;
};

/// What an input table does with the "END" that closes it. A table read at
/// the top level consumes it; a table read inside a command block leaves it
/// to that block, so that one "END" closes both.
enum class EndWord { consume, leave };

/// The one structure through which every tabular input is read and every
/// result table printed: an ordered list of typed columns, each described by
/// a heading of the table kind's dictionary, with plot and LaTeX requests.
/// Input tables are positional: a word belongs to the rightmost column whose
/// heading word begins at or before the word's last character.
class Table {
public:
    /// An empty table over the kind's heading dictionary (not owned; may be null).
    explicit Table(const KeywordTable* dictionary = nullptr, bool weights_allowed = false);
    Table(const Table& other);
    Table& operator=(const Table& other);
    virtual ~Table();

    /// Destroys every column and request; the dictionary and weights flag stay.
    virtual void clear();
    /// Appends a column (the table owns it) and widens the print-group range.
    virtual void add_column(std::unique_ptr<AnyColumn> column);

    // Input (reading and merging).

    /// Reads one table, or merges a second reading into a table with rows.
    /// `stops` holds the enclosing command's sub-keywords, at which the table
    /// ends with the word left unread. Returns >0 when a table was read, 0 when
    /// the next word begins none (left unread), the end-of-input status else.
    virtual int read(Reader& in, const KeywordTable* stops = nullptr, EndWord end_word = EndWord::consume);
    /// The heading line beginning with `word` and the units row after it: the
    /// number of columns recognised; 0 when `word` begins no heading line (it
    /// is pushed back).
    virtual int read_headings(Reader& in, const std::string& word);
    /// The optional units row; the number of its words (0: none, pushed back).
    virtual int read_units_row(Reader& in);
    /// A weights line ("WT&", "WGT&", "WEIG&", "WGH&") beginning with `word`: 1 taken, 0 not one.
    virtual int read_weights(Reader& in, const std::string& word);
    /// A plot line ("X", "Y", "LOGX"/"XLOG", "LOGY"/"YLOG"): 1 taken, 0 not one.
    virtual int read_plot_line(Reader& in, const std::string& word);
    /// A LaTeX line ("LTX"): 1 taken, 0 not one.
    virtual int read_latex_line(Reader& in, const std::string& word);
    /// A data row beginning with `word` into `row`: the number of its words, 0 not a row.
    virtual int read_row(Reader& in, const std::string& word, std::size_t row);
    /// Appends the columns of `second`, matching its rows to this table's rows
    /// on the key columns (in order when there are none); an unmatched row is
    /// the error "Table merger incomplete.".
    virtual void merge(Reader& in, const Table& second);

    // Row records.

    /// Every field that a heading of the dictionary addresses becomes missing.
    virtual void reset_record(Row& record) const;
    /// Each field takes the index of the first column of its heading.
    virtual void index_record(Row& record) const;
    /// Each field takes the index of the last column of its heading.
    virtual void index_record_last(Row& record) const;
    /// Present cells of `row` into the record's fields.
    virtual void get_row(std::size_t row, Row& record) const;
    virtual void set_row(const Row& record, std::size_t row);
    virtual void insert_row(const Row& record, std::size_t row);
    virtual void insert_missing_row(std::size_t row);
    virtual void erase_row(std::size_t row);

    // Columns.

    virtual void add_columns(const HeadingList& headings);
    /// The first column of `heading`, else a new one in `unit` (or the
    /// family's default unit) at INT_MAX; its index.
    virtual int find_or_add_column(const AnyColHead& heading, const Units* unit);
    virtual void add_columns_of(const Table& other);
    /// Rows read, or the length of the longest column when that is more.
    virtual std::size_t row_count() const;
    virtual std::size_t column_count() const;
    /// The first column at or after `first` (0 for -1) of the heading named
    /// by `word` / of `heading`; -1 when none.
    virtual int find_column(const std::string& word, int first) const;
    virtual int find_column(const AnyColHead& heading, int first) const;
    virtual AnyColumn* column(const std::string& word, int first) const;
    virtual AnyColumn* column(const AnyColHead& heading, int first) const;
    virtual AnyColumn* column_at(std::size_t index) const;
    virtual void set_independent(bool flag);

    // Output.

    /// The table as text to every active file of `list`: titles with units, a
    /// rule of dashes and one line per row, `gap` blanks between cells,
    /// `side_space` blanks on each side of a cell's content, centred in
    /// `page_width` (0 or less: not centred).
    virtual void print(const OutputList& list, int gap, int side_space, int page_width);
    /// The table's requested plots into the gnuplot script.
    virtual void plot(const std::string& title, std::uint32_t number, Writer& out);
    /// The gnuplot data rows of the table's own columns.
    virtual void write_plot_data(const OutputList& list);
    /// The gnuplot data rows of `columns`.
    virtual void write_plot_data(const std::vector<AnyColumn*>& columns, const OutputList& list);
    virtual void add_plot_line(const PlotLine& line);
    virtual void add_user_latex_line(const LaTeXLine& line);
    virtual void add_latex_line(const LaTeXLine& line);
    /// The LaTeX tables of the input's "LTX" lines. The writer (the reader
    /// while parsing, the run's writer while executing) receives the warnings
    /// of opening the LaTeX files.
    virtual void write_user_latex(const std::string& caption, const std::string& second_caption,
                                  int number, Writer& out);
    virtual std::size_t user_latex_count() const;
    /// The LaTeX tables that the table kind asked for.
    virtual void write_latex(const std::string& caption, const std::string& second_caption,
                             int number, Writer& out);
    virtual std::size_t latex_count() const;
    /// The number of plot panels: the sum of x items times y items over the requests.
    virtual std::uint32_t plot_panel_count() const;
    virtual void assign(const Table& other);
    virtual void write_latex_tables(const std::vector<LaTeXLine>& lines, const std::string& caption,
                                    const std::string& second_caption, int number, Writer& out);

    const KeywordTable* dictionary() const { return dictionary_; }
    int lowest_print_group() const { return lowest_print_group_; }
    int highest_print_group() const { return highest_print_group_; }
    bool independent_columns() const { return independent_; }
    bool weights_allowed() const { return weights_allowed_; }
    const std::vector<PlotLine>& plot_lines() const { return plot_lines_; }
    const std::vector<LaTeXLine>& user_latex_lines() const { return user_latex_lines_; }

protected:
    /// Places a word ending at text column `end_column`, going on from the
    /// next free column `next_free`: the index of its column (and `next_free`
    /// moves past it), or -1 when it has none.
    int place(int end_column, std::size_t& next_free) const;
    /// The column of the word just read, placed as `place` places it: nullptr when it has
    /// none; c receives its index or -1.
    AnyColumn* column_of_word(const Reader& in, std::size_t& next_free, int& c) const;
    /// After a word that was reported as unrecognised: when no column is left to the right
    /// (next_free at the end), the rest of the line is skipped and the result is true.
    bool skip_beyond_last_column(Reader& in, std::size_t next_free) const;
    /// A line of column marks beginning with `first_word` (a plot or LaTeX line): every word
    /// is placed under its column; is_mark(word) tells a mark of this line, usable(column)
    /// whether the column can take it, and take(c) takes it. Marks under a placeholder are
    /// ignored, any other word is reported. Returns 1. Defined beside its uses in the reading
    /// of tables.
    template <class IsMark, class Usable, class Take>
    int read_mark_line(Reader& in, const std::string& first_word, IsMark is_mark, Usable usable, Take take);
    void update_row_count();

    const KeywordTable* dictionary_;
    std::vector<std::unique_ptr<AnyColumn>> columns_;
    std::vector<PlotLine> plot_lines_;
    std::vector<LaTeXLine> user_latex_lines_;
    std::vector<LaTeXLine> latex_lines_;
    std::size_t row_count_ = 0;
    int lowest_print_group_ = INT_MAX;
    int highest_print_group_ = INT_MIN;
    bool independent_ = true;
    bool weights_allowed_;
};

}  // namespace torquinal
