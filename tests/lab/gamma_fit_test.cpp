/*
 * Checks the Gamma fitting and modelling commands against a Gamma distribution calculated
 * independently here. gamma_cuts() integrates a known distribution between the cut bounds with
 * lower_p(), cut_oil() writes the result as a deck, and LabRun executes it; the tests then compare
 * the stored settings, the mixture amounts and the report with the generating values.
 * gamma_settings and conserve_mass outlive a run, so the fixture resets them around each test and
 * the loops over fit kinds reset the settings again. Further cases cover wrong input, fatal checks
 * and amounts too small for ordinary arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cfloat>
#include <cstdio>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fluid/gamma_settings.h"
#include "fluid/tank.h"
#include "lab/eos_lab.h"
#include "lab/gamma_fit_commands.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::LabRun;

// --- An independent Gamma distribution: regularised lower incomplete Gamma function by its
// series below a + 1 and by the continued fraction of the upper one above.
double lower_p(double a, double x)
{
    // Nothing lies below the origin. This also keeps log(0) out when a bound equals the origin, as
    // the first one does in cut_oil().
    if (x <= 0.0) return 0.0;
    // The common factor x^a e^-x / Gamma(a) is kept as a logarithm, so its parts cannot overflow
    // before they are combined.
    const double log_front = a * std::log(x) - x - std::lgamma(a);
    // Below a + 1 the ratio x / (a + n) is under 1 from the first term on, so the terms shrink at
    // once. For a = 1 the sum is (e^x - 1) / x and the factor x e^-x, which gives 1 - e^-x.
    if (x < a + 1.0) {
        double term = 1.0 / a;
        double sum = term;
        // A term under 1e-17 of the sum no longer changes a double; the limit of 1000 ends the
        // loop in any case.
        for (int n = 1; n < 1000 && term > sum * 1e-17; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return sum * std::exp(log_front);
    }
    // Lentz's evaluation of Q's continued fraction.
    const double tiny = 1e-300;
    double b = x + 1.0 - a;
    // The huge starting value makes an / c negligible in the first step, so c becomes b there.
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 1000; ++i) {
        // For a = 1 the first coefficient is 0, so h stays at 1 / x; times x e^-x that is e^-x,
        // the exact upper part.
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        // A denominator that vanishes is replaced by a tiny number, so that the reciprocal below
        // stays finite. The same holds for c.
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        // Each pass multiplies h by the ratio of successive approximations; a ratio of 1 means
        // that h has settled.
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    // The fraction gives the upper function Q, so the lower one is its complement.
    return 1.0 - std::exp(log_front) * h;
}

// Mole fractions and mean MWs of the intervals from bounds[k] (the first from the origin).
struct Cuts {
    // Both vectors run parallel to the bounds: entry k covers bounds[k] to bounds[k + 1], and the
    // last entry is open upwards.
    std::vector<double> moles;
    std::vector<double> mw;
};
Cuts gamma_cuts(double shape, double average, double origin, const std::vector<double>& bounds)
{
    // The mean of the distribution is origin + shape x beta; for shape 2.2, average 230 and origin
    // 90, beta is 140 / 2.2 = 63.636.
    const double beta = (average - origin) / shape;
    Cuts cuts;
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        const double c0 = (bounds[k] - origin) / beta;
        const double p0 = lower_p(shape, c0);
        // The first moment up to c0 is the shape times the lower function at shape + 1, which
        // avoids a separate integration for the mean MW.
        const double q0 = lower_p(shape + 1.0, c0);
        const bool last = k + 1 == bounds.size();
        // The last interval has no upper bound, so both cumulative values are exactly 1.
        const double p1 = last ? 1.0 : lower_p(shape, (bounds[k + 1] - origin) / beta);
        const double q1 = last ? 1.0 : lower_p(shape + 1.0, (bounds[k + 1] - origin) / beta);
        cuts.moles.push_back(p1 - p0);
        // For shape 1, average 200 and origin 100, the interval from 100 to 200 has p = 0.63212
        // and q = 0.26424, so its mean is 100 + 100 x 0.26424 / 0.63212 = 141.80, the calculated
        // MW expected for F1 in the exponential model below.
        cuts.mw.push_back(origin + beta * shape * (q1 - q0) / (p1 - p0));
    }
    return cuts;
}

// The first bound equals the origin of 90 used with it, so the eight cuts cover the whole
// distribution and their amounts add up to 1.
const std::vector<double> kCutBounds{90, 100, 112, 126, 140, 160, 185, 215};
const char* const kCutNames[] = {"C7", "C8", "C9", "C10", "C11", "C12", "C13", "C14P"};

std::string number(double x)
{
    char text[40];
    // Seventeen significant digits are enough to read back the same double, so writing the deck
    // adds no rounding of its own. The longest such text has 24 characters.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The oil of eight cuts from shape 2.2, average 230, bound = origin 90, amounts x `spoil`.
std::string cut_oil(const std::vector<double>& spoil = std::vector<double>(8, 1.0))
{
    const Cuts cuts = gamma_cuts(2.2, 230.0, 90.0, kCutBounds);
    // Values stand under their headings.
    std::string deck = "CHAR OIL\nCOMP    MW                      LMW\n";
    for (std::size_t k = 0; k < 8; ++k) {
        std::string row = kCutNames[k];
        // Padding to 8 and then to 32 characters sets the MW and the lower MW under their
        // headings.
        row.resize(8, ' ');
        row += number(cuts.mw[k]);
        row.resize(32, ' ');
        deck += row + number(kCutBounds[k]) + "\n";
    }
    deck += "END\nMIX OIL";
    // `spoil` changes the amounts only, never the MWs, and the products are not normalised again.
    for (std::size_t k = 0; k < 8; ++k) deck += " " + number(cuts.moles[k] * spoil[k]);
    return deck + "\n";
}

// The numbers of the report row that starts with `name`, after the name.
std::vector<double> row_of(const std::string& output, const std::string& name, int occurrence = 1)
{
    // Starting at the first Gamma heading keeps earlier lines that begin with the same name from
    // matching. Without a heading the stream is empty, and so is the result.
    const std::size_t report = output.find("Gamma Distribution ");
    std::istringstream lines(report == std::string::npos ? std::string() : output.substr(report));
    std::string line;
    while (std::getline(lines, line)) {
        // The blank after the name keeps a name from matching a longer one that starts with it.
        // The count drops only on matching lines, so occurrence 2 skips the first match and
        // returns the second.
        if (line.rfind(name + " ", 0) != 0 || --occurrence > 0) continue;
        std::istringstream fields(line.substr(name.size()));
        std::vector<double> values;
        // Fields are read as words and not as doubles, so a mark that is no number counts as 0 and
        // does not end the row early.
        std::string field;
        while (fields >> field) values.push_back(std::atof(field.c_str()));
        return values;
    }
    return {};
}

double rms_of(const std::string& output)
{
    const std::string label = "RMS % Error ....... :";
    // The last report in the output counts. A missing label gives -1, which no RMS can be, so a
    // caller can tell it from a perfect fit.
    const std::size_t at = output.rfind(label);
    return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + label.size());
}

class GammaFit : public ::testing::Test {
protected:
    // The settings outlive a run; without this a test would start from the values stored by the
    // one before.
    void SetUp() override { reset_gamma_settings(); }
    void TearDown() override
    {
        // "CONS MASS" in a deck sets this flag. Clearing it here also works when a failed ASSERT
        // leaves the test early.
        conserve_mass = false;
        reset_gamma_settings();
    }
};

TEST_F(GammaFit, reference_distribution_matches_quadrature_and_published_cuts)
{
    // Simpson's rule on the density of shape 2.2, scale 1.
    const double a = 2.2;
    // The points lie on both sides of a + 1 = 3.2, so 0.3 and 2.0 test the series, 3.5 and 9.0 the
    // continued fraction.
    for (double x : {0.3, 2.0, 3.5, 9.0}) {
        const int n = 20000;
        double sum = 0.0;
        for (int i = 0; i <= n; ++i) {
            const double t = x * i / n;
            // log(0) is not finite, but the density at the origin is 0 because the shape is above
            // 1.
            const double f = t == 0.0 ? 0.0 : std::exp((a - 1.0) * std::log(t) - t - std::lgamma(a));
            // Simpson's weights are 1, 4, 2, 4, ..., 4, 1, which needs an even n; the step x / n
            // and the division by 3 follow after the loop.
            sum += f * (i == 0 || i == n ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0));
        }
        EXPECT_NEAR(lower_p(a, x), sum * x / n / 3.0, 1e-9) << x;
    }
    const Cuts cuts = gamma_cuts(2.2, 230.0, 90.0, kCutBounds);
    // Fixed numbers hold the generator in place, since an error in it would otherwise move the
    // decks and the expectations of the other tests together.
    EXPECT_NEAR(cuts.moles[0], 0.006319443380639722, 1e-15);
    EXPECT_NEAR(cuts.mw[0], 96.79371344586606, 1e-11);
    EXPECT_NEAR(cuts.moles[7], 0.4746422414399848, 1e-14);
    EXPECT_NEAR(cuts.mw[7], 305.3714759913491, 1e-10);
}

TEST_F(GammaFit, exponential_model_on_two_fractions)
{
    // Shape 1 is the exponential distribution. With average 200 and origin 100, beta is 100, so F1
    // (100 to 200) holds 1 - e^-1 = 0.63212 and F2 the remaining e^-1 = 0.36788. REP F1 puts these
    // in place of the 0.5 and 0.5 given.
    LabRun run("CHAR TWO\nCOMP MW  LMW\nF1   150 100\nF2   300 200\nEND\nMIX OIL 0.5 0.5\n"
               "GAMMA\nSHAPE 1\nAVE 200\nBOUND 100\nORIG 1\nMOD OIL F1 AM\nREP F1\nEND\nEND\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    const PtrTo<Tank> oil = run.lab.find_mixture("OIL");
    EXPECT_NEAR(oil->moles(0), 0.63212055882855767, 1e-14);
    EXPECT_NEAR(oil->moles(1), 0.36787944117144233, 1e-14);
    // The mass follows from the MW of 150 given in the deck, not from the calculated 141.80.
    EXPECT_NEAR(oil->mass(0), 0.63212055882855767 * 150, 1e-12);
    EXPECT_NEAR(oil->total_moles(), 1.0, 1e-14);
    const std::string out = run.output();
    // The multipliers relate the model to the input: the input's mean MW is 0.5 x 150 + 0.5 x 300
    // = 225, and 200 / 225 = 0.88889; the bound is 100 / 150 = 0.66667 of the MW of F1.
    EXPECT_NE(out.find("Gamma Distribution 1: Model of OIL Moles\n"
                       "========================================\n\n"
                       "Shape Parameter (Alpha) ... :    1.00000     Beta Parameter .... :    100.000\n"
                       "Average MW Multiplier ..... :    0.88889     Average Plus MW ... :    200.000\n"
                       "Bounding MW Multiplier .... :    0.66667     Bounding MW ....... :    100.000\n"
                       "Origin MW Multiplier ...... :    1.00000     Origin MW ......... :    100.000\n"
                       "Number of Iterations ...... :    0           RMS % Error ....... :"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("              Lower     Reported   Calculated   Reported   Calculated   Reported   Calculated    Percent     Relative\n"
                       "Component      MW          MW          MW         Mass        Mass        Moles       Moles     Deviation     Weight\n"
                       "---------  ----------  ----------  ----------  ----------  ----------  ----------  ----------  -----------  ----------\n"
                       "F1           100.00      150.00      141.80"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("*\n\n* Total deviation is for MW rather than moles.\n"), std::string::npos);
    // The model's parameters are stored as molecular weights.
    EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[1], 200.0);
    EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[2], 100.0);
}

struct RecoveryCase {
    const char* kind;
    bool mass;
};

// The deck holds exact cuts of one distribution, so whichever deviation is minimised, on moles or
// on mass, the fit must return to the same parameters with almost no residual.
TEST_F(GammaFit, fits_recover_the_generating_distribution)
{
    for (const RecoveryCase& c : {RecoveryCase{"MW", false}, RecoveryCase{"MW", true}, RecoveryCase{"AM", false},
                                  RecoveryCase{"AM", true}, RecoveryCase{"LOGAM", false}, RecoveryCase{"LOGAM", true}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.mass ? " mass" : " moles"));
        // Without this the solution of the previous round would still be stored, and the checks
        // could pass even if the fit changed nothing.
        reset_gamma_settings();
        LabRun run(cut_oil() + (c.mass ? "CONS MASS\n" : "") + "GAMMA\nFIT OIL C7 " + c.kind + "\nEND\nEND\n");
        ASSERT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
        EXPECT_NEAR(gamma_settings.gamma_values[0], 2.2, 1e-4);
        EXPECT_NEAR(gamma_settings.gamma_values[1], 230.0, 0.01);
        EXPECT_NEAR(gamma_settings.gamma_values[2], 90.0, 0.01);
        // The origin is stored as a multiplier, unlike the average and the bound before it, which
        // are MWs.
        EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[3], 1.0);
        const double rms = rms_of(run.output());
        // Rejects the -1 that rms_of() gives when the report has no RMS.
        EXPECT_GE(rms, 0.0);
        EXPECT_LT(rms, 0.001);
        if (std::string(c.kind) == "MW") {
            // The first bound is left out here because it is the bounding MW, checked above as
            // gamma_values[2].
            for (std::size_t k = 1; k < 8; ++k) {
                const std::vector<double> row = row_of(run.output(), kCutNames[k]);
                ASSERT_EQ(row.size(), 9u);
                EXPECT_NEAR(row[4], kCutBounds[k], 0.01) << kCutNames[k];
            }
        }
        // The flag outlives the run, so a mass round would otherwise turn the following moles
        // round into another mass round.
        conserve_mass = false;
    }
}

TEST_F(GammaFit, ignored_and_replaced_cuts_get_the_generating_amounts)
{
    const Cuts cuts = gamma_cuts(2.2, 230.0, 90.0, kCutBounds);
    std::vector<double> spoil(8, 1.0);
    // C13 and C14P get three times and one fifth of their true amounts. IGN C13 leaves the six
    // cuts below to the fit, and REP C13 overwrites the two wrong ones, so all eight must end at
    // the generating amounts.
    spoil[6] = 3.0;
    spoil[7] = 0.2;
    // The MW fit stops with a weighted RMS near 4e-9 in the six fitted MWs, which leaves the
    // tail it extrapolates to about 1e-6.
    for (const auto& [kind, tolerance] : {std::pair{"MW", 1e-5}, std::pair{"AM", 1e-8}, std::pair{"LOGAM", 1e-8}}) {
        SCOPED_TRACE(kind);
        reset_gamma_settings();
        LabRun run(cut_oil(spoil) + "GAMMA\nFIT OIL C7 " + kind + "\nIGN C13\nREP C13\nEND\nEND\n");
        ASSERT_EQ(run.counters.errors, 0) << run.output();
        const PtrTo<Tank> oil = run.lab.find_mixture("OIL");
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(oil->moles(k), cuts.moles[std::size_t(k)], cuts.moles[std::size_t(k)] * tolerance) << k;
    }
}

TEST_F(GammaFit, model_stores_its_values_and_gives_its_deviations_to_the_laboratory)
{
    // AVE and BOUND are given as multipliers here, and no END follows a fit: the numbers reach the
    // settings as MWs through the model alone.
    LabRun run(cut_oil() + "GAMMA\nSHAPE 2\nAVE 0.3\nBOUND 0.5\nMOD OIL C7\nWT AVE 1\nEND\nEND\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_NE(run.output().find("Number of Iterations ...... :    0      "), std::string::npos);
    // The average below the first MW is raised to it; the bound stays a fraction of the first MW.
    EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[0], 2.0);
    EXPECT_NEAR(gamma_settings.gamma_values[1], 96.79371344586606, 1e-9);
    EXPECT_NEAR(gamma_settings.gamma_values[2], 0.5 * 96.79371344586606, 1e-9);
    // The nine measurements are the eight cuts and the average, which WT AVE 1 gives a weight.
    EXPECT_NE(run.console().find("% RMS average weighted error for 9 measurements"), std::string::npos)
        << run.console();
}

TEST_F(GammaFit, laboratory_regresses_the_shape_through_the_modifier)
{
    // The variable A starts at 1 between the limits 0.5 and 3, and REP GAMMA SHAPE A hands it to
    // the shape. The two MOD commands supply the deviations that pull it to the generating 2.2.
    LabRun run(cut_oil() + "VAR A 1 0.5 3\nGAMMA\nBOUND 90\nEND\nREP GAMMA SHAPE A\n"
                           "GAMMA\nMOD OIL C7 MW\nEND\nMOD OIL C7 MW\nEND\nEND\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_NEAR(run.lab.current_value(0), 2.2, 1e-4);
    EXPECT_NE(run.output().find("Start of regression"), std::string::npos);
    const std::string out = run.output();
    EXPECT_NE(out.find("Gamma Distribution 1: Model of OIL MWs"), std::string::npos);
    EXPECT_NE(out.find("Gamma Distribution 2: Model of OIL MWs"), std::string::npos);
    // A regression evaluates the deck repeatedly, but the numbering starts again each time, so two
    // models never give a third number.
    EXPECT_EQ(out.find("Gamma Distribution 3:"), std::string::npos);
}

TEST_F(GammaFit, a_regression_that_reorders_the_cuts_ends_the_run)
{
    // Without lower MWs the cuts are ordered by MW. The derivative step of X moves C12 (MW
    // 199 at the start) above C13 and so out of the fitted group, which loses its residual.
    const Cuts cuts = gamma_cuts(2.2, 230.0, 90.0, kCutBounds);
    // X starts on its lower limit, so a step can only raise it. The mean MW of C13 is about 199.6,
    // so a rise of less than 1 from 199 already changes the order.
    std::string deck = "VAR X 199 199 1000000\nCHAR OIL\nCOMP    MW\n";
    for (std::size_t k = 0; k < 8; ++k) {
        std::string row = kCutNames[k];
        row.resize(8, ' ');
        deck += row + number(cuts.mw[k]) + "\n";
    }
    deck += "REP MW OF C12 X\nEND\nMIX OIL";
    for (double x : cuts.moles) deck += " " + number(x);
    // With `false` the deck waits for run.run(), so the exception is thrown inside EXPECT_THROW
    // and the output can still be read afterwards.
    LabRun run(deck + "\nGAMMA\nMOD OIL C7 MW\nIGN C13\nEND\nEND\n", false);
    EXPECT_THROW(run.run(), FatalError);
    EXPECT_NE(run.output().find("FATAL ERROR: Unable to perform Gamma modeling of OIL  ###"), std::string::npos);
    EXPECT_NE(run.output().find("The MW ordering of components was altered through regression,\n"
                                "illegally altering the number of Gamma fractions to be modeled."),
              std::string::npos)
        << run.output();
}

TEST_F(GammaFit, gamma_modifier_keeps_the_parameters_within_their_limits)
{
    {
        // The shape is 1 after the reset, so the product is 2000 and is cut to the limit of 1000
        // with a warning.
        LabRun run(cut_oil() + "MUL GAMMA SHAPE 2000\n");
        EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[0], 1000.0);
        EXPECT_EQ(run.counters.warnings, 1);
        EXPECT_NE(run.output().find("WARNING: Illegal modification of Gamma shape  ###"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("The parameter went out of bounds and was reset to 1000."), std::string::npos);
    }
    {
        // The origin multiplier starts at 1, so 1 - 0.5 = 0.5 stays within the limits and gives no
        // warning.
        LabRun run(cut_oil() + "DECR GAMMA ORIG 0.5\n");
        EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[3], 0.5);
        EXPECT_EQ(run.counters.warnings + run.counters.errors, 0) << run.output();
    }
    for (const char* word : {"AVE", "AVERAGE"}) {
        LabRun run(cut_oil() + "REP GAMMA " + word + " 250\n");
        EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[1], 250.0) << word;
    }
    // AVE and AVERAGE are accepted, but a single A is not taken as a short form.
    LabRun run(cut_oil() + "REP GAMMA A 250\n", false);
    EXPECT_THROW(run.run(), FatalError);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("ERROR: Keyword \"A\" not recognized in current context  ###"), std::string::npos);
}

struct InputCase {
    const char* lines;
    const char* message;
};

TEST_F(GammaFit, input_errors_of_the_commands)
{
    const InputCase cases[] = {
        {"GAMMA\nFIT GAS C7\nEND\nEND\n",
         "ERROR: Undefined mixture \"GAS\"  ######\nProblem for keyword \"FIT\" (line 14, column 1, standard input)."},
        {"GAMMA\nFIT OIL C99\nEND\nEND\n",
         "ERROR: Component \"C99\" is undefined for mixture \"OIL\"  ######\nProblem for keyword \"FIT\" (line 14, "
         "column 1, standard input).\nA component of characterization \"OIL\" is required here.\n"},
        {"GAMMA\nFIT OIL C7\nIGN C99\nEND\nEND\n",
         "ERROR: Component \"C99\" is undefined for mixture \"OIL\"  ######\nProblem for keyword \"IGN\" (line 15"},
        {"GAMMA\nFIT OIL C7\nWT XYZ 2\nEND\nEND\n",
         "ERROR: Component \"XYZ\" is undefined for mixture \"OIL\"  ######\nProblem for keyword \"WT\" (line 15, "
         "column 1, standard input).\nA component of characterization \"OIL\", or else\none of the options, "
         "\"AVERAGE\" or \"TOTAL\", is required here.\n"},
        {"CONS VOLUME\n", "ERROR: Keyword \"VOLUME\" not recognized in current context  ###"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.lines);
        LabRun run(cut_oil() + c.lines, false);
        EXPECT_THROW(run.run(), FatalError);
        // One mistake must count once, without further errors caused by the first.
        EXPECT_EQ(run.counters.errors, 1) << run.output();
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
    }
}

struct ParseCase {
    const char* lines;
    int kind;
    double factor;
    // Expected in the last element of the command's weights, behind those of the cuts.
    double average_weight;
    std::vector<int> plots;
};

TEST_F(GammaFit, sub_keywords_fill_the_command_record)
{
    // Without a kind word the kind is 0, with AM 1 and with LOGAM 2. PLOT MASS stores 1, a bare
    // PLOT 2 and PLOT LOGMASS 3, in the order read. A number alone after WT sets the overall
    // factor, where -1 is raised to 0, while WT TOT sets the weight of the average.
    const ParseCase cases[] = {
        {"FIT OIL C7\nEND\n", 0, 1.0, 0.0, {}},
        {"FIT OIL C7 LOGAM\nEND\n", 2, 1.0, 0.0, {}},
        {"MOD OIL C7 AM PLOT MASS\nEND\n", 1, 1.0, 0.0, {1}},
        {"FIT OIL C7\nAM\nEND\n", 0, 1.0, 0.0, {}},   // the kind word only counts on the FIT line
        {"FIT OIL C7\nWT 2.5\nPLOT\nPLOT LOGMASS\nEND\n", 0, 2.5, 0.0, {2, 3}},
        {"FIT OIL C7\nWT TOT 3\nEND\n", 0, 1.0, 3.0, {}},
        {"FIT OIL C7\nWT -1\nEND\n", 0, 0.0, 0.0, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.lines);
        // The END within the case closes the fit; the one added here closes the GAMMA block.
        LabRun run(cut_oil() + "GAMMA\n" + c.lines + "END\n", false);
        run.lab.immediate = false;
        // The deck is interpreted but not evaluated, so the checks see the record as parsing left
        // it.
        run.lab.interpret(*run.reader);
        // The fit is a sub-command of GAMMA, hence the search one level down; it stays null if
        // none was stored.
        const GamFitCmd* fit = nullptr;
        for (const auto& command : run.lab.commands)
            for (const auto& sub : command->commands)
                if (const auto* found = dynamic_cast<const GamFitCmd*>(sub.get())) fit = found;
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->kind, c.kind);
        EXPECT_DOUBLE_EQ(fit->weight_factor, c.factor);
        // Eight cuts and the average make nine weights.
        ASSERT_EQ(fit->weights.size(), 9u);
        EXPECT_DOUBLE_EQ(fit->weights.back(), c.average_weight);
        EXPECT_EQ(fit->plot_kinds, c.plots);
    }
    // "WT C8" alone gives that cut the weight 1.
    LabRun run(cut_oil() + "GAMMA\nFIT OIL C7\nWT C8\nEND\nEND\n", false);
    run.lab.immediate = false;
    run.lab.interpret(*run.reader);
    const auto* fit = dynamic_cast<const GamFitCmd*>(run.lab.commands.back()->commands.back().get());
    ASSERT_NE(fit, nullptr);
    EXPECT_DOUBLE_EQ(fit->weights[1], 1.0);
    // -DBL_MAX marks a cut that was given no weight of its own, which keeps it distinct from a
    // weight of 0.
    EXPECT_EQ(fit->weights[0], -DBL_MAX);
}

TEST_F(GammaFit, fatal_checks_end_the_run)
{
    // In the first deck the lower MW of X2, 130, exceeds its MW of 120. In the second X2 begins at
    // 95, so X1 would span 90 to 95 and could not have a mean of 100. In the third both amounts
    // are 0, which leaves nothing to fit.
    const InputCase cases[] = {
        {"CHAR B\nCOMP MW  LMW\nX1   100 90\nX2   120 130\nEND\nMIX OIL 1 1\nGAMMA\nFIT OIL X1\nEND\nEND\n",
         "The MW and lower MW of X2 are inconsistent"},
        {"CHAR B\nCOMP MW  LMW\nX1   100 90\nX2   120 95\nEND\nMIX OIL 1 1\nGAMMA\nFIT OIL X1\nEND\nEND\n",
         "The MWs and lower MWs of X1 and X2 are inconsistent"},
        {"CHAR B\nCOMP MW  LMW\nX1   100 90\nX2   120 110\nEND\nMIX OIL 0 0\nGAMMA\nFIT OIL X1\nEND\nEND\n",
         "An empty distribution was specified; the Gamma fit was indeterminate"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.lines);
        LabRun run(c.lines, false);
        EXPECT_THROW(run.run(), FatalError);
        EXPECT_EQ(run.counters.fatal_errors, 1) << run.output();
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
        EXPECT_NE(run.output().find("FATAL ERROR: Unable to perform Gamma fitting of OIL  ###"), std::string::npos);
    }
}

TEST_F(GammaFit, a_mixture_on_another_characterisation_is_reported_not_fitted)
{
    LabRun run(cut_oil() + "GAMMA\nFIT OIL C7\nEND\nEND\n", false);
    run.lab.immediate = false;
    run.lab.interpret(*run.reader);
    auto* fit = dynamic_cast<GamFitCmd*>(run.lab.commands.back()->commands.back().get());
    ASSERT_NE(fit, nullptr);
    // As if the command had been read against another characterisation.
    fit->charz_name = "EARLIER";
    // No exception is expected: the mismatch counts as an ordinary error, and the run goes on to
    // its end.
    run.run();
    EXPECT_EQ(run.counters.fatal_errors, 0);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("The mixture \"OIL\" is now on the characterization \"OIL\", but the Gamma fit was\n"
                                "read against the characterization \"EARLIER\""),
              std::string::npos)
        << run.output();
    // 1 is the shape after a reset, so the refused fit has stored nothing.
    EXPECT_DOUBLE_EQ(gamma_settings.gamma_values[0], 1.0);
}

// A cut amount of 1e-320 against a model amount of about 1e-3: the ratio overflows, its
// logarithm (about 730) does not, so the log-amount deviations and their RMS stay numbers.
TEST_F(GammaFit, a_denormal_cut_amount_keeps_the_log_deviations_finite)
{
    std::vector<double> spoil(8, 1.0);
    // The C7 amount becomes 0.0063 x 1e-318 = 6.3e-321, below the smallest normal double of about
    // 2.2e-308 but not yet 0, so its logarithm still exists.
    spoil[0] = 1e-318;
    LabRun run(cut_oil(spoil) + "GAMMA\nMOD OIL C7 LOGAM\nEND\nEND\n");
    const std::string out = run.output();
    for (const char* word : {"inf", "nan"}) EXPECT_EQ(out.find(word), std::string::npos) << out;
    // Eight equally weighted residuals: the C7 one, ln(calculated / measured) with both read
    // from its row (mole fractions of the range), dominates the RMS.
    const std::vector<double> c7 = row_of(out, "C7");
    // Guards the access to c7[6] below.
    ASSERT_GE(c7.size(), 7u) << out;
    const Cuts cuts = gamma_cuts(2.2, 230.0, 90.0, kCutBounds);
    double range = 0.0;
    for (std::size_t k = 0; k < 8; ++k) range += cuts.moles[k] * spoil[k];
    // The logarithms are subtracted because the quotient itself would overflow. Multiplying by
    // `range` turns the reported fraction back into an amount on the deck's scale.
    const double ln_ratio = std::log(c7[6] * range) - std::log(cuts.moles[0] * 1e-318);
    // With one dominant residual r among eight, the RMS is r / sqrt(8); for r near 730 that is
    // about 25800 percent.
    EXPECT_NEAR(rms_of(out), 100.0 * ln_ratio / std::sqrt(8.0), 0.001 * 100.0 * ln_ratio / std::sqrt(8.0)) << out;
    EXPECT_EQ(run.counters.warnings + run.counters.errors, 0) << out;
}

// Values of the report that are not numbers (the factors of a fitted group whose amounts
// underflow) are left blank with a warning, never printed as inf or nan.
TEST_F(GammaFit, values_that_cannot_be_calculated_are_left_blank_with_a_warning)
{
    // The second MIX line redefines OIL with a denormal amount of C7 and nothing else.
    LabRun run(cut_oil() + "MIX OIL 1e-320 0 0 0 0 0 0 0\nGAMMA\nFIT OIL C7 MW\nEND\nEND\n");
    const std::string out = run.output();
    for (const char* word : {"inf", "nan"}) EXPECT_EQ(out.find(word), std::string::npos) << out;
    EXPECT_NE(out.find("######  WARNING: Uncertain results from Gamma fitting of OIL  ######\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Values of the Gamma fit that could not be calculated were left blank.\n"), std::string::npos)
        << out;
    // The C7 row keeps its calculable values around the blank one.
    const std::vector<double> c7 = row_of(out, "C7");
    // One of the nine columns is blank, and splitting at white space drops it, so eight values
    // remain.
    EXPECT_EQ(c7.size(), 8u) << out;
}

}  // namespace
}  // namespace torquinal
