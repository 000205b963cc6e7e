#include "expt/exp_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "expt/expt_columns.h"
#include "io/error_list.h"
#include "lab/fitter.h"
#include "report/plot_settings.h"
#include "support/deck.h"
#include "table/data_column.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

// A regression engine that only collects residuals.
struct Residuals : Fitter {
    void evaluate_model(Writer&, ErrorList&, int) override {}
};

DataColumn<double>& doubles(Table& table, const char* word)
{
    const int index = table.find_column(word, -1);
    EXPECT_GE(index, 0) << word;
    return dynamic_cast<DataColumn<double>&>(*table.column_at(std::size_t(index)));
}

// A measured table of two to three stages: "P" (bar) and "RV", with the stage column.
Table measured_table(const std::vector<double>& pressures, const std::vector<double>& rv)
{
    const KeywordTable& catalog = ExptColumnCatalog::instance();
    Table table(&catalog, true);
    table.find_or_add_column(*catalog.find_as<AnyColHead>("P"), find_unit(Quantity::pressure, "BAR"));
    table.find_or_add_column(*catalog.find_as<AnyColHead>("RV"), nullptr);
    table.find_or_add_column(stage_head(), nullptr);
    for (std::size_t j = 0; j < pressures.size(); ++j) {
        doubles(table, "P").set_cell(pressures[j] * 1e5, j);
        if (j < rv.size()) doubles(table, "RV").set_cell(rv[j], j);
        dynamic_cast<DataColumn<int>&>(*table.column_at(2)).set_cell(int(j) + 1, j);
    }
    return table;
}

// The calculated half of a result table filled as a stage engine fills it.
ExpTable calculated(const Table& measured, const std::vector<double>& rv)
{
    ExpTable table(measured);
    for (std::size_t j = 0; j < rv.size(); ++j) {
        ExptData row;
        measured.reset_record(row);
        measured.get_row(j, row);
        row.rel_volume_2 = rv[j];
        table.set_row(row, j);
    }
    return table;
}

struct StatisticsCase {
    const char* name;
    double column_weight;                 // kMissing: no weight line
    std::vector<double> stage_weights;    // empty: none given
    double bias, rms;
};

class ExpTableStatistics : public ::testing::TestWithParam<StatisticsCase> {};

// Measured 10, 20 and calculated 11, 18: errors 5 % and -10 % of the largest measured
// magnitude; with a negative column weight 10 % and -10 % of each measured value.
TEST_P(ExpTableStatistics, percent_errors_bias_and_rms)
{
    const StatisticsCase& c = GetParam();
    Table measured = measured_table({100, 50, 20}, {10, 20, 30});
    doubles(measured, "RV").weight = c.column_weight;
    ExpTable table = calculated(measured, {11, 18, 100});
    Residuals fitter;
    std::vector<double> weights = c.stage_weights;
    table.residuals_and_statistics(fitter, weights.empty() ? nullptr : &weights);
    ASSERT_EQ(table.statistics.size(), 3u);
    const ColumnStatistics& rv = table.statistics[1];
    EXPECT_NEAR(rv.bias, c.bias, 1e-12);
    EXPECT_NEAR(rv.rms, c.rms, 1e-12);
    EXPECT_EQ(rv.count, 3);
    EXPECT_EQ(table.statistics[0].count, 0);   // a condition is not compared
    EXPECT_EQ(table.statistics[0].weight, 1.0);
}

const StatisticsCase kStatisticsCases[] = {
    // The third stage (30 against 100) is weighed out: it changes neither bias nor RMS.
    {"plain", kMissing, {1, 1, 0}, -2.5, std::sqrt(62.5)},
    {"relative_to_each_value", -1.0, {1, 1, 0}, 0.0, 10.0},
    {"stage_weights_scale_the_stages", kMissing, {2, 1, 0}, (2 * 5.0 - 10.0) / 3.0,
     std::sqrt((100.0 + 100.0) / 5.0)},
    // Weights whose squares overflow: only their ratios count, as above.
    {"stage_weights_near_the_largest_double", kMissing, {1e308, 5e307, 0}, (2 * 5.0 - 10.0) / 3.0,
     std::sqrt((100.0 + 100.0) / 5.0)},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExpTableStatistics, ::testing::ValuesIn(kStatisticsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Measured values at the ends of the range of doubles. Against the largest measured value
// (1e308) a calculated 0.999 is -100 % (1e-306 % for the subnormal 4.9e-324 beside it),
// although 100 times the difference overflows; relative to each value (negative column
// weight) the subnormal one's error is beyond every double and counts as the limit 9999.
TEST(ExpTable, percent_errors_of_measured_values_at_the_ends_of_the_doubles)
{
    for (const double weight : {kMissing, -1.0}) {
        Table measured = measured_table({100, 50}, {4.9e-324, 1e308});
        doubles(measured, "RV").weight = weight;
        ExpTable table = calculated(measured, {0.998, 0.999});
        Residuals fitter;
        table.residuals_and_statistics(fitter, nullptr);
        ASSERT_EQ(fitter.residuals().size(), 2u);
        const double first = !is_missing(weight) ? 9999.0 : 99.8 / 1e308;
        const double second = (0.999 - 1e308) / 1e308 * 100.0;   // -100 to rounding
        EXPECT_NEAR(second, -100.0, 1e-13);
        EXPECT_NEAR(fitter.residuals()[0], first, 1e-12 * std::fabs(first)) << weight;
        EXPECT_EQ(fitter.residuals()[1], second) << weight;
        const ColumnStatistics& rv = table.statistics[1];
        EXPECT_NEAR(rv.bias, (first + second) / 2.0, 1e-9) << weight;
        EXPECT_NEAR(rv.rms, std::sqrt((first * first + second * second) / 2.0), 1e-9) << weight;
    }
}

TEST(ExpTable, residuals_go_to_the_regression_with_the_weights)
{
    Table measured = measured_table({100, 50, 20}, {10, 20, 30});
    ExpTable table = calculated(measured, {11, kFailed});
    Residuals fitter;
    const std::vector<double> weights{1, 2, 0.5};
    table.residuals_and_statistics(fitter, &weights);
    // 5 % of the largest magnitude 30; a failed value counts 9999, a missing one -9999.
    ASSERT_EQ(fitter.residuals().size(), 3u);
    EXPECT_NEAR(fitter.residuals()[0], 100.0 / 30.0, 1e-12);
    EXPECT_EQ(fitter.residuals()[1], 2 * 9999.0);
    EXPECT_EQ(fitter.residuals()[2], 0.5 * -9999.0);
    // Without stage weights every stage weighs 1, also in the scale.
    Residuals plain;
    table.residuals_and_statistics(plain, nullptr);
    ASSERT_EQ(plain.residuals().size(), 3u);
    EXPECT_EQ(plain.residuals()[1], 9999.0);
}

// In a regression the table's measurements without a calculated value still count, with the
// penalty of a failed (9999) or missing (-9999) value, and the regression names them by their
// column and the stage number the run gives each row (a segregation's rows are not its stages).
TEST(ExpTable, measurements_without_a_calculated_value_are_named_by_their_stage)
{
    struct Model : Fitter {
        ExpTable* table = nullptr;
        const std::vector<double> weights{1, 2, 0.5};
        const std::vector<int> stages{4, 5, 7};
        void evaluate_model(Writer&, ErrorList&, int) override
        {
            table->residuals_and_statistics(*this, &weights, &stages);
        }
    };
    Table measured = measured_table({100, 50, 20}, {10, 20, 30});
    ExpTable table = calculated(measured, {11, kFailed});
    Model model;
    model.table = &table;
    model.add_variable("X", 1.0, 0.0, 2.0);
    RunCounters counters;
    Writer out{&counters, nullptr, nullptr};
    ErrorList errors;
    model.fit(out, errors);
    std::vector<std::string> texts;
    for (const auto& m : errors.messages) texts.push_back(m->text);
    const std::string n = std::to_string(model.evaluations());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Variable X has no effect on the measurements",
                         "Measurement \"RV of stage 5\" (weight 2) could not be calculated in " + n + " of " + n +
                             " evaluations of the regression;\nthere it counted as an error of 9999 %",
                         "Measurement \"RV of stage 7\" (weight 0.5) could not be calculated in " + n + " of " + n +
                             " evaluations of the regression;\nthere it counted as an error of -9999 %"}));
}

TEST(ExpTable, rows_address_the_measured_and_the_calculated_halves)
{
    Table measured = measured_table({100, 50}, {1, 2});
    ExpTable table(measured);
    EXPECT_EQ(table.stage_count(), 2u);
    ExptData row;
    measured.reset_record(row);
    row.pressure = 3e6;
    row.rel_volume_2 = 7;
    row.stage = 9;
    table.set_row(row, 1);
    // A condition goes into both halves, a compared quantity into the calculated one only.
    EXPECT_EQ(doubles(table, "P").cell(1), 3e6);
    EXPECT_EQ(doubles(table, "P").cell(3), 3e6);
    EXPECT_EQ(doubles(table, "RV").cell(1), 2.0);
    EXPECT_EQ(doubles(table, "RV").cell(3), 7.0);
    EXPECT_THROW(table.set_row(row, 2), LogicError);
    table.insert_row(row, 0);
    EXPECT_EQ(table.stage_count(), 3u);
    EXPECT_TRUE(doubles(table, "RV").is_missing(0));
    EXPECT_EQ(doubles(table, "RV").cell(3), 7.0);
    table.insert_missing_row(1);
    EXPECT_EQ(table.stage_count(), 4u);
    table.erase_row(0);
    table.erase_row(9);
    EXPECT_EQ(table.stage_count(), 3u);
    EXPECT_TRUE(doubles(table, "RV").is_missing(0));
    EXPECT_EQ(doubles(table, "RV").cell(1), 1.0);
}

TEST(ExpTable, prints_expt_and_calc_columns_with_statistics)
{
    Table measured = measured_table({100, 50, 20}, {10, 20});
    ExpTable table = calculated(measured, {11, 18, 25});
    Residuals fitter;
    table.residuals_and_statistics(fitter, nullptr);
    testing::DeckRun run("");
    const std::size_t mark = run.output().size();
    table.print(run.writer.results(), 3, 1, 0);
    EXPECT_EQ(run.output().substr(mark),
              "\n"
              "          Pres          Rel Vol\n"
              " Stg      (bar)      Expt    Calc\n"
              "-----   --------   ----------------\n"
              "  1      100.00     10.000  11.000\n"
              "  2       50.00     20.000  18.000\n"
              "  3       20.00             25.000\n"
              "----------------   ----------------\n"
              "RMS % Err:                    7.91\n"
              "Ave % Bias:                  -2.50\n");
    // A column weight other than 1 adds its line.
    doubles(table, "RV").weight = -1;
    table.residuals_and_statistics(fitter, nullptr);
    testing::DeckRun weighted("");
    table.print(weighted.writer.results(), 3, 1, 0);
    EXPECT_NE(weighted.output().find("RMS % Err: " + std::string(18, ' ') + "10.00\n" + "Ave % Bias:" +
                                     std::string(19, ' ') + "0.00\n" + "Col Weight:" + std::string(21, ' ') + "-1\n"),
              std::string::npos)
        << weighted.output();
}

TEST(ExpTableLaTeX, pieces_fit_the_page_and_none_is_empty)
{
    EXPECT_EQ(latex_piece_sizes(100, kPaperA4, false, true), (std::vector<std::size_t>{35, 35, 30}));
    EXPECT_EQ(latex_piece_sizes(40, kPaperA4, false, true), (std::vector<std::size_t>{40}));
    EXPECT_EQ(latex_piece_sizes(45, kPaperA4, false, true), (std::vector<std::size_t>{45}));
    EXPECT_EQ(latex_piece_sizes(48, kPaperA4, false, false), (std::vector<std::size_t>{48}));
    for (int paper : {kPaperA4, kPaperLetter, kPaperLegal}) {
        for (bool units : {false, true}) {
            for (std::size_t n = 1; n <= 3600; ++n) {
                const std::vector<std::size_t> pieces = latex_piece_sizes(n, paper, units, true);
                std::size_t total = 0;
                for (std::size_t p : pieces) {
                    ASSERT_GT(p, 0u) << n << " stages, paper " << paper;
                    total += p;
                }
                ASSERT_EQ(total, n);
            }
        }
    }
    // Around 1,800 stages on Letter paper the share of the last piece came out empty.
    const std::vector<std::size_t> letter = latex_piece_sizes(1804, kPaperLetter, false, true);
    EXPECT_GT(letter.back(), 0u);
}

}  // namespace
}  // namespace torquinal
