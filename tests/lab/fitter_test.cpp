#include "lab/fitter.h"

#include "io/error_list.h"
#include "io/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {
namespace {

// A Fitter whose model is a function of the fitter's current values.
class TestFitter : public Fitter {
public:
    using Model = std::function<void(TestFitter&, int kind)>;
    explicit TestFitter(Model m) : model(std::move(m)) {}
    void evaluate_model(Writer&, ErrorList&, int kind) override
    {
        kinds.push_back(kind);
        model(*this, kind);
    }
    Model model;
    std::vector<int> kinds;
};

struct Session {
    RunCounters counters;
    Writer out{&counters, nullptr, nullptr};
    ErrorList errors;
};

std::vector<std::string> message_texts(const ErrorList& list)
{
    std::vector<std::string> texts;
    for (const auto& m : list.messages)
        texts.push_back(m->text);
    return texts;
}

struct BoundsCase {
    const char* name;
    double initial, bound1, bound2;
    double lower, upper;
    bool active;
};

class FitterBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(FitterBounds, BoundsAlwaysEncloseTheInitialValue)
{
    const BoundsCase c = GetParam();
    TestFitter f([](TestFitter&, int) {});
    f.add_variable("X", c.initial, c.bound1, c.bound2);
    EXPECT_EQ(f.lower_bound(0), c.lower);
    EXPECT_EQ(f.upper_bound(0), c.upper);
    EXPECT_EQ(f.current_value(0), c.initial);
    EXPECT_EQ(f.initial_value(0), c.initial);
    EXPECT_EQ(f.is_regressed(0), c.active);
    EXPECT_EQ(f.active_count(), c.active ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitterBounds,
    ::testing::Values(BoundsCase{"ordered", 1.0, 0.0, 2.0, 0.0, 2.0, true},
                      BoundsCase{"reversed", 1.0, 2.0, 0.0, 0.0, 2.0, true},
                      BoundsCase{"initial_above", 5.0, 0.0, 2.0, 0.0, 5.0, true},
                      BoundsCase{"initial_below", -1.0, 2.0, 0.0, -1.0, 2.0, true},
                      BoundsCase{"equal", 3.0, 3.0, 3.0, 3.0, 3.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fitter, FindVariableTakesTheLastMatchingName)
{
    TestFitter f([](TestFitter&, int) {});
    f.add_variable("alpha", 1.0, 0.0, 2.0);
    f.add_variable("BETA", 1.0, 1.0, 1.0);
    f.add_variable("ALPHA", 1.0, 0.0, 2.0);
    EXPECT_EQ(f.find_variable("Alpha"), 2);
    EXPECT_EQ(f.find_variable("beta"), 1);
    EXPECT_EQ(f.find_variable("ALP"), -1);
    EXPECT_EQ(f.find_variable("GAMMA"), -1);
}

TEST(Fitter, ResidualsKeepOnlyPositiveWeightsAndArePaddedToRows)
{
    // Weighted residuals 2 x 0.5 = 1 and -1 x 2 = -2: S = 5, sum of squared
    // weights 0.25 + 4 = 4.25; three active variables pad the rows to 3.
    TestFitter f([](TestFitter& t, int) {
        t.add_residual(2.0, 0.5);
        t.add_residual(3.0, 0.0);
        t.add_residual(-1.0, 2.0);
        t.add_residual(5.0, -1.0);
    });
    for (const char* name : {"A", "B", "C"})
        f.add_variable(name, 0.5, 0.0, 1.0);
    Session run;
    f.evaluate(run.out, run.errors, kFinalEvaluation);
    EXPECT_EQ(f.residuals(), (std::vector<double>{1.0, -2.0, 0.0}));
    EXPECT_EQ(f.residual_count(), 2u);
    EXPECT_EQ(f.rows(), 3u);
    EXPECT_EQ(f.sum_squares(), 5.0);
    EXPECT_EQ(f.sum_weights2(), 4.25);
    EXPECT_DOUBLE_EQ(f.weighted_rms(), std::sqrt(5.0 / 4.25));
    EXPECT_EQ(f.last_kind(), kFinalEvaluation);
    EXPECT_EQ(f.evaluations(), 1);
}

TEST(Fitter, RecoversParametersOfExponentialModel)
{
    // Data of y = 2 exp(0.3 x); the model's percent errors vanish only at
    // a = 2, b = 0.3. A third variable with equal bounds must stay put.
    const std::vector<double> xs{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    std::vector<double> seen(3, 0.0);
    TestFitter f([&](TestFitter& t, int) {
        const double a = t.current_value(0);
        const double b = t.current_value(1);
        const double c = t.current_value(2);
        seen = {a, b, c};
        for (double x : xs) {
            const double measured = 2.0 * std::exp(0.3 * x);
            t.add_residual((c * a * std::exp(b * x) - measured) * 100.0 / measured, 1.0);
        }
    });
    f.add_variable("A", 1.0, 0.5, 5.0);
    f.add_variable("B", 0.0, -1.0, 1.0);
    f.add_variable("C", 1.0, 1.0, 1.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_NEAR(f.current_value(0), 2.0, 1e-7);
    EXPECT_NEAR(f.current_value(1), 0.3, 1e-7);
    EXPECT_EQ(f.current_value(2), 1.0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_GE(f.iterations(), 1);
    EXPECT_LE(f.iterations(), 25);
    // The values left behind are those the last evaluation used.
    EXPECT_EQ(seen[0], f.current_value(0));
    EXPECT_EQ(seen[1], f.current_value(1));
    // One initial evaluation, then per iteration two derivatives and a step
    // (halvings would come on top).
    EXPECT_EQ(f.kinds.front(), kInitialEvaluation);
    EXPECT_GE(f.evaluations(), 1 + 3 * f.iterations());
    EXPECT_EQ(f.evaluations(), static_cast<int>(f.kinds.size()));
}

TEST(Fitter, VariableBlockedByItsBoundIsFixedAndOthersRefitted)
{
    // Residuals a + b x - (2 + 3 x), x = 0..4, with b at most 2.5: the best
    // fit holds b at 2.5 and takes a = mean(2 + 0.5 x) = 3.
    TestFitter f([](TestFitter& t, int) {
        for (int i = 0; i < 5; ++i)
            t.add_residual(t.current_value(0) + t.current_value(1) * i - (2.0 + 3.0 * i), 1.0);
    });
    f.add_variable("A", 0.0, -10.0, 10.0);
    f.add_variable("B", 1.0, 0.0, 2.5);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.current_value(1), 2.5);
    EXPECT_NEAR(f.current_value(0), 3.0, 1e-9);
    // The model is linear: with the residuals corrected for b's move to its
    // bound, the first iteration lands on the answer and the second only
    // confirms it.
    EXPECT_EQ(f.iterations(), 2);
    EXPECT_EQ(f.active_count(), 2);
}

TEST(Fitter, DependentDirectionIsDropped)
{
    // Almost only a + b matters: the second singular value is about 1e-8 of
    // the first, below the cutoff of 1e-6, so that direction is dropped and
    // the step is the one of least length, moving both alike to a + b = 3
    // (solving it instead would drive b to 0 and a to 3).
    TestFitter f([](TestFitter& t, int) {
        const double a = t.current_value(0);
        const double b = t.current_value(1);
        for (int x = 1; x <= 3; ++x)
            t.add_residual((a + b * (1.0 + 1e-8 * x) - 3.0) * x, 1.0);
    });
    f.add_variable("A", 1.0, 0.0, 4.0);
    f.add_variable("B", 1.0, 0.0, 4.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_NEAR(f.current_value(0), 1.5, 1e-6);
    EXPECT_NEAR(f.current_value(1), 1.5, 1e-6);
}

TEST(Fitter, SingleVariableIsClippedToItsBound)
{
    // x - 5 with x in [0, 2]: the full step would reach 5; the variable is
    // clipped to 2 and stays active. No evaluation, not even a derivative
    // taken at the bound, may leave the box.
    double lowest = 1.0;
    double highest = 1.0;
    TestFitter f([&](TestFitter& t, int) {
        lowest = std::min(lowest, t.current_value(0));
        highest = std::max(highest, t.current_value(0));
        t.add_residual(t.current_value(0) - 5.0, 1.0);
    });
    f.add_variable("X", 1.0, 0.0, 2.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.current_value(0), 2.0);
    EXPECT_EQ(f.active_count(), 1);
    EXPECT_EQ(f.iterations(), 2);
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 2.0);
}

TEST(Fitter, ExactModelRunsNoIteration)
{
    TestFitter f([](TestFitter& t, int) { t.add_residual(t.current_value(0) - 1.0, 1.0); });
    f.add_variable("X", 1.0, 0.0, 2.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.iterations(), 0);
    EXPECT_EQ(f.evaluations(), 1);
    EXPECT_EQ(f.current_value(0), 1.0);
}

TEST(Fitter, SmallAgreeingDecreaseEndsTheRegression)
{
    // Residuals 1 + 0.01 u and 1 - 0.01 u, u = x - 0.8, from x = 0.5: the
    // step of 0.3 lands on the minimum S = 2 at once; the predicted decrease
    // 4e-4 u^2 and the achieved 2e-4 u^2 are both below 1e-4 S0, so the
    // regression stops after one iteration although the step was large.
    TestFitter f([](TestFitter& t, int) {
        const double u = t.current_value(0) - 0.8;
        t.add_residual(1.0 + 0.01 * u, 1.0);
        t.add_residual(1.0 - 0.01 * u, 1.0);
    });
    f.add_variable("X", 0.5, 0.0, 1.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_NEAR(f.current_value(0), 0.8, 1e-6);   // differences of residuals near 1
    EXPECT_EQ(f.iterations(), 1);
    EXPECT_EQ(f.evaluations(), 3);
}

TEST(Fitter, StepThatOnlyIncreasesTheSumIsHalvedThenAbandoned)
{
    // |x - 0.3| + 0.01 has its minimum on the kink at the start value 0.3.
    // The forward difference sees slope +1 and proposes x = 0.29; halving from
    // a move of 0.01 goes 0.005, ..., 7.8e-5 (7 halvings), then one return to
    // the start: 1 initial + 1 derivative + 1 step + 8 halvings.
    TestFitter f([](TestFitter& t, int) {
        t.add_residual(std::fabs(t.current_value(0) - 0.3) + 0.01, 1.0);
    });
    f.add_variable("X", 0.3, 0.0, 1.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.current_value(0), 0.3);
    EXPECT_EQ(f.evaluations(), 11);
    EXPECT_EQ(f.iterations(), 1);
    EXPECT_EQ(f.kinds.back(), kHalvingEvaluation);
    EXPECT_TRUE(run.errors.empty());
}

TEST(Fitter, RunningOutOfIterationsWarns)
{
    // Residual (x - 0.95)^10: Gauss-Newton removes a tenth of the distance per
    // iteration, so after 25 iterations the step is still about 0.006.
    const auto model = [](TestFitter& t, int) {
        t.add_residual(std::pow(t.current_value(0) - 0.95, 10), 1.0);
    };
    TestFitter f(model);
    f.add_variable("X", 0.05, 0.0, 1.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.iterations(), 26);
    EXPECT_EQ(f.evaluations(), 1 + 25 * 2);
    EXPECT_EQ(message_texts(run.errors), std::vector<std::string>{"Regression failed to converge"});
    EXPECT_EQ(run.errors.highest_severity, 1);

    TestFitter quiet(model);
    quiet.add_variable("X", 0.05, 0.0, 1.0);
    Session silent;
    silent.errors.collect_warnings = false;
    quiet.fit(silent.out, silent.errors);
    EXPECT_EQ(quiet.iterations(), 26);
    EXPECT_TRUE(silent.errors.empty());
}

TEST(Fitter, VariableThatMovesNoResidualIsNamed)
{
    // The residuals depend on A only: B's derivative is 0 for every measurement, which
    // leaves it where it started and is said in the regression's list (C has equal bounds
    // and is not regressed at all).
    TestFitter f([](TestFitter& t, int) {
        for (int x = 1; x <= 3; ++x) t.add_residual(t.current_value(0) * x - 2.0 * x, 1.0);
    });
    f.add_variable("A", 1.0, 0.0, 4.0);
    f.add_variable("B", 1.0, 0.0, 4.0);
    f.add_variable("C", 1.0, 1.0, 1.0);
    Session run;
    f.fit(run.out, run.errors);
    EXPECT_NEAR(f.current_value(0), 2.0, 1e-9);
    EXPECT_EQ(f.current_value(1), 1.0);
    EXPECT_EQ(message_texts(run.errors), std::vector<std::string>{"Variable B has no effect on the measurements"});
    EXPECT_EQ(run.errors.highest_severity, 1);

    // Without an iteration there is no derivative to judge by.
    TestFitter exact([](TestFitter& t, int) { t.add_residual(t.current_value(0) - 1.0, 1.0); });
    exact.add_variable("A", 1.0, 0.0, 2.0);
    exact.add_variable("B", 1.0, 0.0, 2.0);
    Session none;
    exact.fit(none.out, none.errors);
    EXPECT_TRUE(none.errors.empty());
}

// A sum of squares or a gradient beyond the range of the arithmetic gives the step nothing
// to work with: the regression ends with an error naming the measurement and its weight, and
// the variable keeps the value of the last step (or initial) evaluation whose sum was finite.
TEST(Fitter, NotFiniteSumOrDerivativeStopsAtTheLastFiniteValues)
{
    struct Case {
        const char* name;
        double start, lower, upper;
        std::function<double(double)> error;   // the one residual's error at x, weight `weight`
        double weight;
        int evaluations;
        const char* message;
    };
    const Case cases[] = {
        // 1e200 squared overflows at once: nothing is regressed.
        {"initial", 1.0, 0.0, 3.0, [](double) { return 1e200; }, 1.0, 1,
         "The sum of the squared weighted errors was not finite at measurement \"M\" (weight 1);\n"
         "the regression did not start"},
        {"weight", 1.0, 0.0, 3.0, [](double x) { return x - 2.0; }, 1e300, 1,
         "The sum of the squared weighted errors was not finite at measurement \"M\" (weight 1e+300);\n"
         "the regression did not start"},
        // Steps of a cubic from 1 toward 2 are a third of the distance: the first ends near
        // 1.33, the second beyond 1.5, where the error overflows.
        {"second_step", 1.0, 0.0, 3.0,
         [](double x) { return x <= 1.5 ? (x - 2.0) * (x - 2.0) * (x - 2.0) : 1e200; }, 1.0, 5,
         "The sum of the squared weighted errors was not finite at measurement \"M\" (weight 1);\n"
         "the regression stopped with the variables of its last evaluation whose sum was finite"},
        // S = 1e308 and, 1e-5 further, 1.69e308 are finite, but the gradient 2 J r = 6e312 is not.
        {"derivative", 0.0, 0.0, 1.0, [](double x) { return 1e154 + 3e158 * x; }, 1.0, 2,
         "The derivative of the weighted error of measurement \"M\" (weight 1) by the variable \"X\" was not "
         "finite;\nthe regression stopped with the variables of its last evaluation whose sum was finite"},
    };
    for (const Case& c : cases) {
        double last_finite = c.start;
        TestFitter f([&](TestFitter& t, int kind) {
            const double x = t.current_value(0);
            const double e = c.error(x);
            if ((kind == kStepEvaluation || kind == kHalvingEvaluation) && std::isfinite(e * e * c.weight * c.weight))
                last_finite = x;
            t.add_residual(e, c.weight, "M");
        });
        f.add_variable("X", c.start, c.lower, c.upper);
        Session run;
        f.fit(run.out, run.errors);
        EXPECT_EQ(message_texts(run.errors), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(run.errors.highest_severity, 2) << c.name;
        EXPECT_EQ(f.evaluations(), c.evaluations) << c.name;
        EXPECT_EQ(f.current_value(0), last_finite) << c.name;
        if (std::string(c.name) == "second_step") {
            EXPECT_GT(last_finite, 1.2);
        }
    }
}

TEST(Fitter, WeightedRmsOfOverflowingWeightsIsStillTheWeightedMean)
{
    // Errors 3 and 6 with weights 1e300 and 2e300: S and the sum of squared weights both
    // overflow, the mean is sqrt((9 + 4 x 36) / (1 + 4)) = sqrt(30.6).
    TestFitter f([](TestFitter& t, int) {
        t.add_residual(3.0, 1e300);
        t.add_residual(6.0, 2e300);
    });
    f.add_variable("X", 1.0, 1.0, 1.0);
    Session run;
    f.evaluate(run.out, run.errors, kFinalEvaluation);
    EXPECT_FALSE(std::isfinite(f.sum_squares()));
    EXPECT_NEAR(f.weighted_rms(), std::sqrt(30.6), 1e-14);
}

TEST(Fitter, FatalMessageEndsTheRegression)
{
    // A fatal problem in the first derivative evaluation stops everything.
    Session run;
    TestFitter f([&run](TestFitter& t, int kind) {
        t.add_residual(t.current_value(0) - 5.0, 1.0);
        if (kind == kDerivativeEvaluation)
            run.errors.add_fatal("Model failed");
    });
    f.add_variable("X", 1.0, 0.0, 2.0);
    f.fit(run.out, run.errors);
    EXPECT_EQ(f.evaluations(), 2);
    EXPECT_EQ(f.iterations(), 1);
    EXPECT_EQ(f.kinds.back(), kDerivativeEvaluation);
}

// A model must count the same measurements in every evaluation; one that does not is stopped
// with an error naming a measurement that only one of the two evaluations counted, back at the
// values of the last evaluation that counted the regression's measurements. A model that
// changes the variables themselves is an internal error.
TEST(Fitter, ChangedMeasurementsEndTheRegressionAndChangedVariablesAreAnInternalError)
{
    struct Case {
        const char* name;
        int kind;                 // the kind of evaluation whose measurements differ
        std::vector<const char*> labels;
        int evaluations;
        const char* message;
    };
    // The model's error x - 2 from x = 1 has its step to 2 in the first iteration: the
    // derivative evaluation is the second, the step evaluation the third.
    const Case cases[] = {
        {"more_in_derivative", kDerivativeEvaluation, {"A", "B", "C"}, 2,
         "The regression's measurements changed from 2 to 3 between evaluations: measurement \"C\" "
         "(weight 1) counted only in the later evaluation;\nthe regression stopped with the variables of its "
         "last evaluation that counted the regression's measurements"},
        {"fewer_in_step", kStepEvaluation, {"A"}, 3,
         "The regression's measurements changed from 2 to 1 between evaluations: measurement \"B\" "
         "(weight 1) counted only in the earlier evaluation;\nthe regression stopped with the variables of its "
         "last evaluation that counted the regression's measurements"},
        {"other_in_step", kStepEvaluation, {"A", "C", "D"}, 3,
         "The regression's measurements changed from 2 to 3 between evaluations: measurement \"C\" "
         "(weight 1) counted only in the later evaluation;\nthe regression stopped with the variables of its "
         "last evaluation that counted the regression's measurements"},
    };
    for (const Case& c : cases) {
        TestFitter f([&c](TestFitter& t, int kind) {
            const std::vector<const char*> labels = kind == c.kind ? c.labels : std::vector<const char*>{"A", "B"};
            for (const char* label : labels)
                t.add_residual(t.current_value(0) - 2.0, 1.0, label);
        });
        f.add_variable("X", 1.0, 0.0, 3.0);
        Session run;
        EXPECT_NO_THROW(f.fit(run.out, run.errors)) << c.name;
        EXPECT_EQ(message_texts(run.errors), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(run.errors.highest_severity, 2) << c.name;
        EXPECT_EQ(f.evaluations(), c.evaluations) << c.name;
        EXPECT_EQ(f.current_value(0), 1.0) << c.name;
        EXPECT_FALSE(f.evaluating()) << c.name;
    }

    TestFitter adds([](TestFitter& t, int) {
        t.add_residual(1.0, 1.0);
        t.add_variable("Y", 1.0, 0.0, 2.0);
    });
    Session run;
    EXPECT_THROW(adds.evaluate(run.out, run.errors, kFinalEvaluation), LogicError);
}

// A measurement whose value exists only for some values of the variables counts in every
// evaluation, with its penalty where it could not be calculated, and the regression names it
// with the number of those evaluations.
TEST(Fitter, AMeasurementThatComesAndGoesCountsWithItsPenaltyAndIsNamed)
{
    // "P" exists only below x = 1.5; "Q" always. From x = 1 the first step aims at 2 (the
    // minimum of "Q", where "P" fails), is halved back below 1.5 and goes on from there.
    int failed = 0;
    TestFitter f([&failed](TestFitter& t, int) {
        const double x = t.current_value(0);
        if (x < 1.5) {
            t.add_residual(x - 1.4, 1.0, "P");
        } else {
            ++failed;
            t.add_residual(9999.0, 1.0, "P", false);
        }
        t.add_residual(x - 2.0, 1.0, "Q");
        t.add_residual(5.0, 2.0, "R", false);
    });
    f.add_variable("X", 1.0, 0.0, 3.0);
    Session run;
    f.fit(run.out, run.errors);
    ASSERT_GT(failed, 0);
    EXPECT_EQ(f.residual_count(), 3u);
    EXPECT_LT(f.current_value(0), 1.5);
    EXPECT_EQ(message_texts(run.errors),
              (std::vector<std::string>{
                  "Measurement \"P\" (weight 1) could not be calculated in " + std::to_string(failed) + " of " +
                      std::to_string(f.evaluations()) + " evaluations of the regression;\nthere it counted as an "
                      "error of 9999 %",
                  "Measurement \"R\" (weight 2) could not be calculated in " + std::to_string(f.evaluations()) +
                      " of " + std::to_string(f.evaluations()) + " evaluations of the regression;\nthere it "
                      "counted as an error of 5 %"}));
    EXPECT_EQ(run.errors.highest_severity, 1);

    // Beyond ten such measurements the rest are counted, not named.
    TestFitter many([](TestFitter& t, int) {
        t.add_residual(t.current_value(0) - 2.0, 1.0, "Q");
        for (int i = 0; i < 12; ++i)
            t.add_residual(-9999.0, 1.0, "M" + std::to_string(i), false);
    });
    many.add_variable("X", 1.0, 0.0, 3.0);
    Session crowd;
    many.fit(crowd.out, crowd.errors);
    const std::vector<std::string> texts = message_texts(crowd.errors);
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[9].substr(0, 17), "Measurement \"M9\" ");
    EXPECT_NE(texts[9].find("counted as an error of -9999 %"), std::string::npos) << texts[9];
    EXPECT_EQ(texts[10], "2 more measurements could not be calculated in some evaluations of the regression");
}

TEST(Fitter, FinalEvaluationIsSeenOnlyWhileItRuns)
{
    std::vector<bool> seen;
    TestFitter f([&seen](TestFitter& t, int) { seen.push_back(t.in_final_evaluation()); });
    Session run;
    f.evaluate(run.out, run.errors, kInitialEvaluation);
    f.evaluate(run.out, run.errors, kFinalEvaluation);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(f.in_final_evaluation());
}

}  // namespace
}  // namespace torquinal
