/*
 * Checks how EOSLab::compare_measurement turns a measured and a calculated value into a weighted
 * percent error, a residual for the regression and lines of text. A table drives the parameterised
 * test, with a new lab for each entry, so residuals cannot carry over between cases. The last test
 * makes two calls on one lab instead, to show that residuals accumulate and do not depend on the
 * output level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "lab/eos_lab.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;

// Both helpers return pointers from the catalogue, and the tests compare units by pointer.
const Units* bar() { return find_unit(Quantity::pressure, "bar"); }
const Units* pascal() { return find_unit(Quantity::pressure, "Pa"); }

struct ComparisonCase {
    // Used as the suffix of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    UnitValue measured;
    UnitValue calculated;
    // The divisor of the percent error, in Pa for the pressure cases whatever unit is displayed:
    // 1e7 stands for 100 bar.
    double reference;
    // Multiplies the percent error after clamping. For 400 against 2 the error of 19900 becomes
    // 9999, and weight 0.5 gives 4999.5.
    double weight;
    // The weighted residual added; NaN: none.
    double residual;
    // The exact text written to the results list.
    const char* text;
};

// Serves both as the mark for no residual and as a calculated value that is not a number. NaN
// never equals itself, so the mark has to be tested with isnan.
double none() { return std::numeric_limits<double>::quiet_NaN(); }

// Percent errors by hand: (calculated - measured) x 100 / reference, clamped to +-9999, -9999
// for an undefined ratio. The two numbers share the decimals chosen for the larger of them.
const std::vector<ComparisonCase> cases = {
    {"five_percent_low_in_bar", UnitValue(100.0, bar()), UnitValue(95e5, pascal()), 1e7, 1.0, -5.0,
     "\nExpt. P =  100.000 bar,  Weight Factor =   1\n"
     "Calc. P =  95.000 bar,  Percent Error =  -5\n"},
    {"ten_times_larger", UnitValue(2.0, nullptr), UnitValue(20.0, nullptr), 2.0, 1.0, 900.0,
     "\nExpt. P =  2.0000,  Weight Factor =    1\n"
     "Calc. P =  20.0000,  Percent Error =  900\n"},
    {"two_hundred_times_larger_is_clamped", UnitValue(2.0, nullptr), UnitValue(400.0, nullptr), 2.0, 0.5, 4999.5,
     "\nExpt. P =  2.000,  Weight Factor =   0.5\n"
     "Calc. P =  400.000,  Percent Error =  9999\n"},
    {"not_a_number_counts_as_minus_9999", UnitValue(2.0, nullptr), UnitValue(none(), nullptr), 2.0, 1.0, -9999.0,
     "\nExpt. P =  2.00000,  Weight Factor =      1\n"
     "Calc. P =  ,  Percent Error =  -9999\n"},
    {"zero_reference_above", UnitValue(2.0, nullptr), UnitValue(3.0, nullptr), 0.0, 1.0, 9999.0,
     "\nExpt. P =  2.00000,  Weight Factor =     1\n"
     "Calc. P =  3.00000,  Percent Error =  9999\n"},
    {"zero_reference_below", UnitValue(2.0, nullptr), UnitValue(1.0, nullptr), 0.0, 1.0, -9999.0,
     "\nExpt. P =  2.00000,  Weight Factor =      1\n"
     "Calc. P =  1.00000,  Percent Error =  -9999\n"},
    {"zero_reference_equal", UnitValue(2.0, nullptr), UnitValue(2.0, nullptr), 0.0, 1.0, -9999.0,
     "\nExpt. P =  2.00000,  Weight Factor =      1\n"
     "Calc. P =  2.00000,  Percent Error =  -9999\n"},
    // 100 times the difference overflows; the ratio first does not.
    {"measured_near_the_largest_double", UnitValue(1e308, nullptr), UnitValue(1.0, nullptr), 1e308, 1.0, -100.0,
     "\nExpt. P =  1.00000e+308,  Weight Factor =     1\n"
     "Calc. P =  1.00000e+00,  Percent Error =  -100\n"},
    {"failed_calculation_shows_nothing", UnitValue(100.0, bar()), UnitValue(kFailed, pascal()), 1e7, 1.0, 9999.0,
     "\nExpt. P =  100.000 bar,  Weight Factor =     1\n"
     "Calc. P =   bar,  Percent Error =  9999\n"},
    {"weight_zero_writes_both_lines_but_adds_nothing", UnitValue(100.0, bar()), UnitValue(95e5, pascal()), 1e7,
     0.0, none(),
     "\nExpt. P =  100.000 bar,  Weight Factor =   0\n"
     "Calc. P =  95.000 bar,  Percent Error =  -5\n"},
    {"missing_measurement_writes_only_the_calculation", UnitValue(), UnitValue(95.123456, bar()), 1e7, 1.0,
     none(), "\nCalc. P = 95.1235 bar\n"},
    {"missing_measurement_and_calculation", UnitValue(), UnitValue(), 1e7, 1.0, none(), "\nCalc. P =  \n"},
};

// GoogleTest finds this overload through the namespace of the type and shows the case name in
// messages instead of the raw bytes of the structure.
void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << c.name; }

class CompareMeasurement : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(CompareMeasurement, residual_and_lines)
{
    const ComparisonCase& c = GetParam();
    DeckRun run("");
    EOSLab lab;
    // Text written before the comparison is cut off at this position, so the expected text has to
    // match exactly what the call adds.
    const std::size_t mark = run.output().size();
    // A copy is needed because the call changes the unit of its argument and the table entry is
    // const.
    UnitValue calculated = c.calculated;
    lab.compare_measurement(run.writer.results(), "P", "P", c.measured, calculated, c.reference, c.weight);
    if (std::isnan(c.residual)) {
        EXPECT_TRUE(lab.residuals().empty());
        // A case without a residual must also leave the sum of squared weights at zero, so it has
        // no influence on the regression.
        EXPECT_EQ(lab.sum_weights2(), 0.0);
    } else {
        ASSERT_EQ(lab.residuals().size(), 1u);
        EXPECT_DOUBLE_EQ(lab.residuals()[0], c.residual);
        EXPECT_EQ(lab.sum_weights2(), c.weight * c.weight);
    }
    EXPECT_EQ(run.output().substr(mark), c.text);
    // The calculated value takes the measured unit (when the measurement has one).
    EXPECT_EQ(calculated.unit, c.measured.unit != nullptr ? c.measured.unit : c.calculated.unit);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareMeasurement, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ComparisonCase>& info) { return info.param.name; });

// The shorter label is padded to the width of the longer one so that the equals signs line up. 97
// bar against 100 bar is an error of -3, which weight 2 turns into a residual of -6.
TEST(CompareMeasurementLines, labels_are_padded_alike_and_the_residual_is_added_without_output)
{
    DeckRun run("");
    EOSLab lab;
    const std::size_t mark = run.output().size();
    UnitValue calculated(97e5, pascal());
    lab.compare_measurement(run.writer.results(), "Saturation Pressure", "Psat", UnitValue(100.0, bar()), calculated,
                            1e7, 2.0);
    EXPECT_EQ(run.output().substr(mark),
              "\nExpt. Saturation Pressure =  100.000 bar,  Weight Factor =   2\n"
              "Calc. Psat                =  97.000 bar,  Percent Error =  -3\n");

    // A silent list: nothing written, the residual still joins the regression.
    run.output_file.output_level = 0;
    // The output level of 0 is now below the threshold of 3, which silences the results list for
    // the second call.
    run.output_file.threshold = 3;
    lab.compare_measurement(run.writer.results(), "P", "P", UnitValue(100.0, bar()), calculated, 1e7, 1.0);
    // The length is still that of the first comparison, so the second has written nothing.
    EXPECT_EQ(run.output().size() - mark,
              std::string("\nExpt. Saturation Pressure =  100.000 bar,  Weight Factor =   2\n"
                          "Calc. Psat                =  97.000 bar,  Percent Error =  -3\n")
                  .size());
    // Both residuals are kept in call order: -3 times 2 from the written comparison, then -3 times
    // 1 from the silent one.
    ASSERT_EQ(lab.residuals().size(), 2u);
    EXPECT_DOUBLE_EQ(lab.residuals()[0], -6.0);
    EXPECT_DOUBLE_EQ(lab.residuals()[1], -3.0);
}

}  // namespace
}  // namespace torquinal
