#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/table.h"

namespace torquinal {

class Fitter;

/// Comparison statistics of one column of a result table.
struct ColumnStatistics {
    double weight = 1.0;   ///< the column's weight (1 when not given or not compared)
    double bias = 0.0;     ///< weighted average percent error
    double rms = 0.0;      ///< weighted root-mean-square percent error
    int count = 0;         ///< stages compared
};

/// The result table of one experiment run: a copy of the measured-data table whose every
/// column holds the n measured cells (rows [0, n)) followed by the n calculated ones (rows
/// [n, 2n)). Columns of kind 0 or more (stage, conditions, descriptors) carry the same value
/// in both halves; columns of negative kind are compared.
///
/// Percent errors: t = 100 (calc - expt) / q, clamped to [-9999, 9999]; q is the measured
/// value itself when the product of stage and column weight is negative (and the value is
/// not 0), else the column's largest measured magnitude d (1 when 0). A failed calculated
/// value (+DBL_MAX) counts 9999, a missing one -9999. Residual |h e| t goes to the regression
/// when |h e| > 0; the statistics weigh stage errors by |h|.
class ExpTable : public Table {
public:
    /// The measured table with every column sized for both halves.
    explicit ExpTable(const Table& measured);
    ~ExpTable() override;

    /// The number of stages n.
    std::size_t stage_count() const { return stages_; }

    /// Calculated half of stage `row` (< n; `LogicError` else), and the measured half too for
    /// columns of kind 0 or more.
    void set_row(const Row& record, std::size_t row) override;
    void insert_row(const Row& record, std::size_t row) override;
    void insert_missing_row(std::size_t row) override;
    /// Nothing for row >= n.
    void erase_row(std::size_t row) override;

    /// Fills `statistics` (one record per column) and adds the residuals to `fitter`; the
    /// stage weights default to 1. A residual is named "<column> of stage <s>" with s the
    /// row's entry of `stages` (a segregation's contact rows lie between its stages), or
    /// its position from 1 without them.
    void residuals_and_statistics(Fitter& fitter, const std::vector<double>* weights,
                                  const std::vector<int>* stages = nullptr);

    /// "Expt"/"Calc" sub-columns for the compared quantities, statistics lines under them.
    void print(const OutputList& list, int gap, int margin, int page_width) override;
    /// The data block "$Expt" and one figure per requested panel, measured as points and
    /// calculated as lines; figure files "Expt_<k>...".
    void plot(const std::string& name, std::uint32_t number, Writer& out) override;
    /// The LaTeX tables of the input's "LTX" requests, split into pieces that fit a page.
    void write_latex_tables(const std::vector<LaTeXLine>& lines, const std::string& name,
                            const std::string& caption_suffix, int number, Writer& out) override;

    std::vector<ColumnStatistics> statistics;

private:
    // The printed columns: kinds from the highest to the lowest, table order within a
    // kind, without empty columns and without repeats of a key column.
    std::vector<std::size_t> selected_columns() const;

    std::size_t stages_ = 0;
};

/// A percent error of the statistics lines: two decimals, no sign when it rounds to zero.
std::string percent_text(double percent);

/// Stages per piece of a LaTeX table of `stages` rows: 48 rows on A4 paper, 44 on Letter,
/// 60 on Legal, one fewer with a units row, three fewer for the error rows under the last
/// piece; pieces of equal length but the last, none of them empty.
std::vector<std::size_t> latex_piece_sizes(std::size_t stages, int paper, bool units_row, bool error_rows);

}  // namespace torquinal
