#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "expt_support.h"
#include "fluid/charzation.h"

namespace torquinal {

/// Test-only "TESTKIJ initial lower upper": a regression variable on the interaction parameter of
/// C1 and NC10, put into the characterisation at every execution, as a modifier of the
/// regression would.
struct TestKij_Data {
    int index = -1;
};

template <>
void UserCmd<EOSLab, TestKij_Data>::parse(Reader& in, const std::string&)
{
    double values[3] = {0.0, 0.0, 0.0};
    for (double& v : values) in.read_double(v);
    owner->add_variable("KIJ", values[0], values[1], values[2]);
    index = owner->find_variable("KIJ");
}

template <>
void UserCmd<EOSLab, TestKij_Data>::execute(Writer&)
{
    Charzation* charz = owner->current_charzation();
    charz->set_bip(owner->current_value(index), 0, 5);
    charz->zero_missing_bips();
}

namespace {

using testing::ExptRun;
using testing::kOilFeed;
using testing::kSixCharz;

const RegisterKey<EOSLab, TestKij_Data> test_kij_key{"TESTKIJ"};

std::string cce_deck(const std::string& kij, const std::string& measured_rv)
{
    return kSixCharz + kOilFeed + "TEMP 300 K\nPRES 0 bar\nTESTKIJ " + kij + "\nCCE\n  P  RV\n  bar\n" + measured_rv +
           "END\n";
}

TEST(ExperimentRegression, a_variable_on_an_interaction_parameter_moves_rv_toward_the_measurements)
{
    // The "measurements": the relative volumes of the oil with kij(C1, NC10) = 0.02.
    ExptRun truth(cce_deck("0.02 0.02 0.02", "  200\n  150\n  100\n  60\n"));
    const std::vector<double> measured = truth.calc("RV");
    ASSERT_EQ(measured.size(), 4u);
    std::string rows;
    const double pressures[] = {200, 150, 100, 60};
    for (std::size_t i = 0; i < 4; ++i) {
        char row[80];
        std::snprintf(row, sizeof row, "  %g %.9f\n", pressures[i], measured[i]);
        rows += row;
    }

    // The model without the parameter, evaluated once.
    ExptRun start(cce_deck("0 0 0", rows));
    const std::vector<double> initial = start.calc("RV");
    ASSERT_EQ(initial.size(), 4u);
    const double initial_rms = start.lab.weighted_rms();

    // The regression from kij = 0 within [0, 0.05].
    ExptRun fitted(cce_deck("0 0 0.05", rows));
    const std::vector<double> final_rv = fitted.calc("RV");
    EXPECT_NEAR(fitted.lab.current_value(0), 0.02, 1e-5);
    EXPECT_LT(fitted.lab.weighted_rms(), 1e-3 * initial_rms);
    ASSERT_EQ(final_rv.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GT(std::fabs(initial[i] - measured[i]), 1e-4) << "stage " << i + 1;
        EXPECT_LT(std::fabs(final_rv[i] - measured[i]), 1e-3 * std::fabs(initial[i] - measured[i]))
            << "stage " << i + 1;
    }
}

}  // namespace
}  // namespace torquinal
