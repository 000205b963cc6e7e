/*
 * Checks separator tables from the bottom up: interpolation between hand-built rows, then the
 * tables that deck text produces, their printed report and the splits of a feed. Tests that need a
 * fluid run a whole deck through LabRun with a six-component feed and then inspect the Sep or the
 * laboratory cell. Keys and rows are stored transformed by their interpolation mode, so checks
 * either build transformed values or convert back with from_mode. Splits by K-values are compared
 * with a separate bisection solution, and splits by factors with sums formed in the test.
 */
#include "process/sep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "equil/pvt_cell.h"
#include "fluid/lump.h"
#include "fluid/tank.h"
#include "process_decks.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using process_decks::find_sep;
using process_decks::kSixFluid;
using testing::AllocationCount;
using testing::LabRun;

// Key and row go in exactly as given, with no mode conversion, so a test of logarithmic tables has
// to pass logarithms itself.
SepEntry entry(std::vector<double> key, std::vector<double> row)
{
    SepEntry e;
    e.key = std::move(key);
    e.row.assign(row.size(), 0.0);
    for (std::size_t i = 0; i < row.size(); ++i) e.row[i] = row[i];
    return e;
}

// A section title with its rule.
std::string titled(const std::string& title)
{
    return title + "\n" + std::string(title.size(), '=') + "\n";
}

// Copying into a plain vector allows exact comparison of whole rows, and keeps a result that
// interpolate_rows hands back only by reference.
std::vector<double> values(const ValArray<double>& row)
{
    return std::vector<double>(row.begin(), row.end());
}

// ---------------------------------------------------------------------------------------------
// Interpolation

TEST(InterpolateRows, one_variable_is_linear_in_the_held_values_without_extrapolation)
{
    // Both the key and the row values are logarithms, as a separator in logarithmic mode would
    // hold them; interpolate_rows sees only numbers and interpolates linearly between them.
    const double ln02 = std::log(0.2);
    const double ln04 = std::log(0.4);
    const SepTable table{entry({ln02}, {std::log(10.0), std::log(2.0), std::log(0.5)}),
                         entry({ln04}, {std::log(5.0), std::log(1.5), std::log(0.2)})};
    InterpWork work;
    // One variable and three values per row; the buffers must match the table's shape before the
    // call.
    work.size(1, 3);

    const std::vector<double> x{std::log(0.3)};
    const ValArray<double>& r = interpolate_rows(table, x, 0, work);
    // Weight ln(0.3/0.2) / ln(0.4/0.2) = ln 1.5 / ln 2 = 0.58496 on the 0.4 row.
    const double w = std::log(1.5) / std::log(2.0);
    // For the first value, 10 and 5 give ln 10 - 0.58496 ln 2 = ln 6.667. Interpolating the
    // untransformed numbers would give 7.5, halfway between the rows.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(r[i], (1.0 - w) * table[0].row[i] + w * table[1].row[i], 1e-15);

    // Each list holds a point outside the table and the end key itself. The comparison is exact,
    // because the end row has to come back unchanged, without rounding from a weighting.
    for (double below : {0.1, 0.2}) {
        const std::vector<double> b{std::log(below)};
        EXPECT_EQ(values(interpolate_rows(table, b, 0, work)), values(table[0].row)) << below;
    }
    for (double above : {0.4, 0.9}) {
        const std::vector<double> a{std::log(above)};
        EXPECT_EQ(values(interpolate_rows(table, a, 0, work)), values(table[1].row)) << above;
    }
}

// The first variable selects two neighbouring blocks of equal first key; the second is
// interpolated inside each block on its own, and the two results are then weighted by the first.
TEST(InterpolateRows, two_variables_interpolate_within_the_blocks_of_the_first)
{
    // f(1, 10) = 1, f(1, 20) = 3, f(2, 10) = 5, f(2, 30) = 11: the second variable's entries
    // differ between the blocks of the first.
    const SepTable table{entry({1, 10}, {1}), entry({1, 20}, {3}), entry({2, 10}, {5}), entry({2, 30}, {11})};
    InterpWork work;
    work.size(2, 1);
    struct Case {
        double a;
        double b;
        double expected;
    };
    // The last case sits on the first block's key with b = 5 below that block's first entry, so
    // the entry's value 1 is taken as it stands.
    const Case cases[] = {
        // In a = 2: 5 + (11 - 5) (15 - 10)/20 = 6.5; in a = 1: 1 + (3 - 1) 5/10 = 2; halfway: 4.25.
        {1.5, 15, 4.25},
        // b = 25 lies beyond the a = 1 block, whose last entry (3) is taken unchanged: (9.5 + 3)/2.
        {1.5, 25, 6.25},
        {0.5, 15, 2.0},   // below the first block: that block alone
        {3.0, 15, 6.5},   // beyond the last block
        {2.0, 10, 5.0},   // an entry itself
        {1.0, 5, 1.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> x{c.a, c.b};
        EXPECT_NEAR(interpolate_rows(table, x, 0, work)[0], c.expected, 1e-14) << c.a << ", " << c.b;
    }
}

TEST(InterpolateRows, allocates_nothing_in_buffers_sized_once)
{
    // The loops append 3 x 3 x 2 = 18 entries in ascending key order, with the first variable
    // changing slowest, so that equal leading keys form contiguous blocks.
    SepTable table;
    for (double a : {1.0, 2.0, 3.0})
        for (double b : {10.0, 20.0, 30.0})
            for (double c : {-1.0, 1.0}) table.push_back(entry({a, b, c}, {a + b, a * b + c, c, 1.0, 2.0, 3.0}));
    InterpWork work;
    work.size(3, 6);
    const std::vector<double> x{1.7, 22.0, 0.25};
    // This first call runs before counting starts; its result is copied so that the second call
    // can be compared with it.
    const std::vector<double> first = values(interpolate_rows(table, x, 0, work));
    AllocationCount count;
    const ValArray<double>& again = interpolate_rows(table, x, 0, work);
    // The count is read before the next check, because values() builds vectors and would itself
    // allocate.
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(values(again), first);
    // Trilinear data are reproduced: a + b at (1.7, 22) and a b + c.
    EXPECT_NEAR(first[0], 23.7, 1e-12);
    // The product a b is linear in each variable separately, so nested linear interpolation
    // reproduces it without error: 1.7 x 22 + 0.25 = 37.65.
    EXPECT_NEAR(first[1], 1.7 * 22.0 + 0.25, 1e-12);
}

TEST(ValArray, sums_grow_the_left_operand_to_the_longer_length)
{
    ValArray<double> a(2, 1.0);
    ValArray<double> b(3, 2.0);
    // Elements missing on the left count as zero: {1, 1} plus {2, 2, 2} gives {3, 3, 2}. The
    // scaled sum below grows the array in the same way, its fourth element being 0 + 0.5 x 1.
    a += b;
    EXPECT_EQ(values(a), (std::vector<double>{3.0, 3.0, 2.0}));
    a.add_scaled(ValArray<double>(4, 1.0), 0.5);
    EXPECT_EQ(values(a), (std::vector<double>{3.5, 3.5, 2.5, 0.5}));
    a /= 0.5;
    EXPECT_EQ(values(a), (std::vector<double>{7.0, 7.0, 5.0, 1.0}));
}

// ---------------------------------------------------------------------------------------------
// Tables as they are read

struct StoreCase {
    const char* name;
    const char* block;               // the separator block after "SEP T"
    // A K-value row has six values, one per component. A factor row has twelve, the six oil
    // factors followed by the six gas factors.
    std::vector<std::vector<double>> linear_rows;   // each row back in linear values
    // Mode of the first six values of each row, whether they are K-values or oil factors.
    int first_mode;
    // Mode of the gas half; 0 where the block gives no gas factors, and such values are read back
    // as linear.
    int gas_mode;
};

// In the case with later gas factors, the first row's oil factor 0.1 gives a gas factor of 0.9,
// and the second row's gas factors 0.6 and 0.5 give oil factors 0.4 and 0.5. The components named
// in neither line get oil 1 and gas 0.
const StoreCase kStoreCases[] = {
    // K-values not given are 10^-99; held logarithmically by default.
    {"k_values_not_given_are_tiny", "KVAL 2 1.5\n", {{2, 1.5, 1e-99, 1e-99, 1e-99, 1e-99}}, kLogMode, 0},
    // Oil factors alone: the gas half is their complement; a component in neither line goes
    // to the liquid.
    {"oil_factors_alone",
     "OIL 0.1 0.2 0.3\n",
     {{0.1, 0.2, 0.3, 1, 1, 1, 0.9, 0.8, 0.7, 0, 0, 0}},
     kLogMode,
     0},
    // Gas factors given in a later entry (held linearly): the first entry's gas half is
    // recomputed from its oil half.
    {"later_gas_factors_fill_the_earlier_rows",
     "MOL C1 0.2\nOIL 0.1\nINTERP LIN\nMOL C1 0.4\nGAS 0.6 0.5\n",
     {{0.1, 1, 1, 1, 1, 1, 0.9, 0, 0, 0, 0, 0}, {0.4, 0.5, 1, 1, 1, 1, 0.6, 0.5, 0, 0, 0, 0}},
     kLogMode,
     kLinearMode},
    // The same variable values again: the later row replaces the earlier.
    {"an_equal_key_replaces_the_row",
     "MOL C1 0.3\nKVAL 4\nMOL C1 0.5\nKVAL 3\nMOL C1 0.3\nKVAL 2\n",
     {{2, 1e-99, 1e-99, 1e-99, 1e-99, 1e-99}, {3, 1e-99, 1e-99, 1e-99, 1e-99, 1e-99}},
     kLogMode,
     0},
    // A word after INTERP that is no mode is the next sub-keyword; the mode stays.
    {"interp_with_another_word", "INTERP KVAL 2 3\n", {{2, 3, 1e-99, 1e-99, 1e-99, 1e-99}}, kLogMode, 0},
    {"inverse_mode", "INTERP INV\nKVAL 2 3 4 5 6 7\n", {{2, 3, 4, 5, 6, 7}}, kInverseMode, 0},
};

// The fixture adds nothing of its own; it only carries the case parameter.
class SepStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(SepStore, rows_hold_the_given_values_in_their_modes)
{
    const StoreCase& c = GetParam();
    LabRun run(kSixFluid + "SEP T\n" + c.block + "END\n");
    // Warnings count as failures too, so each block has to be read without complaint before its
    // rows are examined.
    ASSERT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    const Sep* sep = find_sep(run.lab, "T");
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep->first_half_mode(), c.first_mode);
    EXPECT_EQ(sep->gas_factor_mode(), c.gas_mode);
    ASSERT_EQ(sep->table().size(), c.linear_rows.size());
    for (std::size_t r = 0; r < c.linear_rows.size(); ++r) {
        const ValArray<double>& row = sep->table()[r].row;
        ASSERT_EQ(row.size(), c.linear_rows[r].size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The two halves of a factor row may be held in different modes, so the column decides
            // which mode undoes the transformation. K-value rows end at six and use the first mode
            // alone.
            const int mode = i < 6 ? c.first_mode : c.gas_mode;
            // The factor 1 + value makes the tolerance absolute for small entries and relative for
            // large ones.
            EXPECT_NEAR(from_mode(row[i], mode), c.linear_rows[r][i], 1e-15 * (1.0 + c.linear_rows[r][i]))
                << "row " << r << " value " << i;
        }
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, SepStore, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SepVariables, name_components_lumps_and_ratios)
{
    // Five variable lines precede a single KVAL, so together they form the five-part key of one
    // row. They cover a component, a lump, a ratio of molecular weights, a component's own
    // molecular weight and a whole-stream amount.
    LabRun run(kSixFluid +
               "LUMP LIGHT 1 C1 1 C2\n"
               "SEP T\n"
               "MOL C1 0.5\nMASS LIGHT PER MASS 0.4\nMW PER MW C3 2\nMW NC10 140\nMOL PER MASS 0.02\nKVAL 1\n"
               "END\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    const Sep* sep = find_sep(run.lab, "T");
    ASSERT_NE(sep, nullptr);
    std::vector<std::string> described;
    for (const InterpVar& v : sep->variables()) described.push_back(v.describe());
    EXPECT_EQ(described, (std::vector<std::string>{"Moles C1 per Mole", "Mass LIGHT per Mass", "MW per MW C3",
                                                   "MW NC10", "Moles per Mass"}));

    // On the feed: 0.5 C1; (0.5 x 16.0425 + 0.1 x 30.07) / 42.69405; 42.69405 / 44.097; 142.286;
    // 1 / 42.69405.
    const Tank& feed = *run.lab.cell().feed;
    // The lump adds the masses of C1 and C2: (8.02125 + 3.007) / 42.69405 = 0.2583 of the feed's
    // mass.
    const double expected[] = {0.5, (0.5 * 16.0425 + 0.1 * 30.07) / 42.69405, 42.69405 / 44.097, 142.286,
                               1.0 / 42.69405};
    // The variables are held logarithmically by default, so value() returns a logarithm and
    // from_mode brings back the ratio.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(from_mode(sep->variables()[i].value(feed), kLogMode), expected[i], 1e-13 * expected[i]) << i;

    // A zero denominator: 10^99, -10^99 or 1 by the numerator's sign.
    Tank empty("empty", feed.charzation());
    // A linear copy of "Moles C1 per Mole" is used because a logarithm could not represent the
    // negative result expected below.
    InterpVar ratio = sep->variables()[0];
    ratio.mode = kLinearMode;
    EXPECT_EQ(ratio.value(empty), 1.0);
    Tank negative("negative", feed.charzation());
    // Moles of -1 and +1 cancel to a zero total while the C1 numerator stays at -1. The third tank
    // reverses the signs.
    negative.add_component_moles(0, -1.0);
    negative.add_component_moles(1, 1.0);
    EXPECT_EQ(ratio.value(negative), -sep_limits().big);
    Tank positive("positive", feed.charzation());
    positive.add_component_moles(0, 1.0);
    positive.add_component_moles(1, -1.0);
    EXPECT_EQ(ratio.value(positive), sep_limits().big);
}

TEST(SepVariables, a_lump_that_does_not_fit_the_stream_throws_bad_lump)
{
    LabRun run(kSixFluid);
    const Tank& feed = *run.lab.cell().feed;
    // Two weights against a stream of six components.
    const Lump misfit{"MISFIT", {1.0, 1.0}};
    EXPECT_THROW(variable_amount(feed, 1, &misfit, -1), BadLump);
    // Kind 0 gives 1 without consulting the lump, so the same misfit does not throw here.
    EXPECT_EQ(variable_amount(feed, 0, &misfit, -1), 1.0);
    // A tank constructed without a characterization has no components to sum, and its amount is 0
    // instead of an error.
    EXPECT_EQ(variable_amount(Tank("unbound"), 1, nullptr, -1), 0.0);
}

// ---------------------------------------------------------------------------------------------
// The report

TEST(SepReport, shows_conditions_interpolation_and_values)
{
    // Three kinds of definition: T has two rows of K-values over one variable, F a single row of
    // factors without a variable, and E no table at all, so its report stops after the conditions.
    LabRun run(kSixFluid +
               "TEMP 40 C\nPRES 30 bar\n"
               "SEP T\nINTERP LOG\nMOL C1 0.2\nKVAL 10 2 0.5 0.2 0.1 0.01\n"
               "MOL C1 0.4\nKVAL 5 1.5 0.6 0.3 0.15 0.02\nEND\n"
               "SEP F\nOIL 0.1 0.2 0.3 0.4 0.5 0.6\nINTERP LIN\nGAS 0.9\nEND\n"
               "SEP E\nEND\n");
    // Interpolation modes appear with the first row only; the second row keeps the column and
    // leaves the words out. Values wrap after five per line. In F only the first gas factor was
    // given as 0.9; the others are complements of the oil factors, such as 1 - 0.2 = 0.8.
    const std::string expected =
        "Separator \"T\"\n"
        "=============\n"
        "\n"
        "Temperature = 40 C, Pressure = 30 bar\n"
        "\n"
        "Interpolated Logarithmically,  Moles C1 per Mole = 0.2\n"
        "Interpolated Logarithmically,\n"
        "K-Values =  1.00000e+01  2.00000e+00  5.00000e-01  2.00000e-01  1.00000e-01\n"
        "            1.00000e-02\n"
        "\n"
        "                               Moles C1 per Mole = 0.4\n"
        "\n"
        "K-Values =  5.00000e+00  1.50000e+00  6.00000e-01  3.00000e-01  1.50000e-01\n"
        "            2.00000e-02\n"
        "\n"
        "\n"
        "Separator \"F\"\n"
        "=============\n"
        "\n"
        "Temperature = 40 C, Pressure = 30 bar\n"
        "\n"
        "Oil-Factors =  1.00000e-01  2.00000e-01  3.00000e-01  4.00000e-01  5.00000e-01\n"
        "               6.00000e-01\n"
        "\n"
        "Gas-Factors =  9.00000e-01  8.00000e-01  7.00000e-01  6.00000e-01  5.00000e-01\n"
        "               4.00000e-01\n"
        "\n"
        "\n"
        "Separator \"E\"\n"
        "=============\n"
        "\n"
        "Temperature = 40 C, Pressure = 30 bar\n";
    // One search for the joined text also fixes the order of the three reports and the blank lines
    // between them.
    EXPECT_NE(run.output().find(expected), std::string::npos) << run.output();
}

TEST(SepReport, conditions_not_above_zero_are_the_standard_ones_and_zero_pressure_stays)
{
    // The laboratory cell starts at 0 C and 0 bar; 0 K and a negative pressure are replaced by
    // the standard conditions.
    LabRun run(kSixFluid + "SEP A\nEND\nTEMP 0 K\nSEP B\nEND\nPRES -1 bar\nSEP C\nEND\n");
    // Each separator takes the conditions in force when it is read. B therefore has the replaced
    // temperature with the untouched zero pressure, and C, read after the negative pressure, has
    // both replaced.
    const std::string out = run.output();
    EXPECT_NE(out.find("Separator \"A\"\n=============\n\nTemperature = 0 C, Pressure = 0 bar\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Separator \"B\"\n=============\n\nTemperature = 60 F, Pressure = 0 bar\n"), std::string::npos);
    EXPECT_NE(out.find("Separator \"C\"\n=============\n\nTemperature = 60 F, Pressure = 1 atm\n"), std::string::npos);
    const Sep* b = find_sep(run.lab, "B");
    ASSERT_NE(b, nullptr);
    // 60 F is (60 - 32) / 1.8 + 273.15 = 288.7056 K; the value is held in kelvin although the
    // report prints Fahrenheit.
    EXPECT_NEAR(b->temperature.value, 288.7055555555556, 1e-12);
    EXPECT_EQ(b->pressure.value, 0.0);
    EXPECT_EQ(find_sep(run.lab, "C")->pressure.value, 101325.0);
    // With no option keywords in the deck, the separator carries these flash options as its
    // defaults.
    EXPECT_EQ(b->init2, Init2::newton);
    EXPECT_EQ(b->test1, TestLevel::suspected);
}

// ---------------------------------------------------------------------------------------------
// Splits by tables

// The vapour fraction of the Rachford-Rice split of z at K, by bisection in extended precision.
long double rachford_rice(const std::vector<double>& z, const std::vector<double>& K)
{
    // The Rachford-Rice sum falls steadily as v grows, since its derivative is a negative sum of
    // squares. Its sign therefore tells on which side of the root v lies.
    auto g = [&](long double v) {
        long double s = 0.0L;
        for (std::size_t i = 0; i < z.size(); ++i) s += z[i] * (K[i] - 1.0L) / (1.0L + v * (K[i] - 1.0L));
        return s;
    };
    // The bracket presumes a two-phase split, with g positive at 0 and negative at 1. Otherwise
    // the bisection would settle on one of the ends.
    long double lo = 0.0L;
    long double hi = 1.0L;
    // Two hundred halvings go beyond the resolution of long double, so no convergence test is
    // needed.
    for (int i = 0; i < 200; ++i) {
        const long double mid = 0.5L * (lo + hi);
        (g(mid) > 0.0L ? lo : hi) = mid;
    }
    return 0.5L * (lo + hi);
}

// Checks the vapour fraction and both compositions. At the root, the liquid is x = z / (1 + v (K -
// 1)) and the vapour K x, each summing to one, so nfl and nfv are expected to hold one mole of
// their phase.
void expect_split(const PVTCell& cell, const std::vector<double>& z, const std::vector<double>& K, double tol)
{
    const long double v = rachford_rice(z, K);
    EXPECT_NEAR(cell.vapor.amount, static_cast<double>(v), tol);
    for (std::size_t i = 0; i < z.size(); ++i) {
        const long double x = z[i] / (1.0L + v * (K[i] - 1.0L));
        EXPECT_NEAR(cell.nfl->moles(int(i)), static_cast<double>(x), tol) << i;
        EXPECT_NEAR(cell.nfv->moles(int(i)), static_cast<double>(K[i] * x), tol) << i;
    }
}

TEST(TableSplit, a_one_row_k_table_gives_the_rachford_rice_split_of_its_k_values)
{
    const std::vector<double> K{3.0, 1.2, 0.5, 0.2, 0.05, 0.01};
    // The trailing MOL C1 0.9 is followed by no values, so the table has a single row. The feed
    // holds 0.5 C1, yet the K-values must be used as given.
    LabRun run(kSixFluid + "TEMP 40 C\nPRES 30 bar\nSEP T\nKVAL 3 1.2 0.5 0.2 0.05 0.01\nMOL C1 0.9\nEND\n"
                           "APPLY SEP T\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    expect_split(run.lab.cell(), {0.5, 0.1, 0.1, 0.1, 0.1, 0.1}, K, 1e-12);
    EXPECT_NE(run.output().find(titled("Separation 1 (Separator: \"T\")")), std::string::npos);
}

TEST(TableSplit, log_interpolation_in_the_log_of_the_methane_fraction)
{
    const std::vector<double> K02{10.0, 2.0, 0.5, 0.2, 0.1, 0.01};
    const std::vector<double> K04{5.0, 1.5, 0.6, 0.3, 0.15, 0.02};
    const std::string sep =
        "SEP T\nINTERP LOG\nMOL C1 0.2\nKVAL 10 2 0.5 0.2 0.1 0.01\nMOL C1 0.4\nKVAL 5 1.5 0.6 0.3 0.15 0.02\nEND\n";
    // Each feed is chosen for its C1 fraction: 0.3 lies between the rows, while 0.1 and 0.6 lie
    // outside and take the nearest row whole.
    struct Case {
        const char* feed;
        std::vector<double> z;
        double weight;   // on the 0.4 row
    };
    const Case cases[] = {
        {"MIX FEED 0.3 0.14 0.14 0.14 0.14 0.14\n", {0.3, 0.14, 0.14, 0.14, 0.14, 0.14}, std::log(1.5) / std::log(2.0)},
        {"MIX FEED 0.1 0.18 0.18 0.18 0.18 0.18\n", {0.1, 0.18, 0.18, 0.18, 0.18, 0.18}, 0.0},
        {"MIX FEED 0.6 0.08 0.08 0.08 0.08 0.08\n", {0.6, 0.08, 0.08, 0.08, 0.08, 0.08}, 1.0},
    };
    for (const Case& c : cases) {
        LabRun run(kSixFluid + c.feed + "TEMP 40 C\nPRES 30 bar\n" + sep + "APPLY SEP T\n");
        std::vector<double> K(6);
        for (std::size_t i = 0; i < 6; ++i) {
            const double ln_k = (1.0 - c.weight) * std::log(K02[i]) + c.weight * std::log(K04[i]);
            // The cell keeps the interpolated logarithms, so they can be checked before the split.
            // At 0.3 C1, the K-value of C1 is 10 x 0.5^0.58496 = 6.667.
            EXPECT_NEAR(run.lab.cell().ln_k[i], ln_k, 1e-13) << c.feed << i;
            K[i] = std::exp(ln_k);
        }
        expect_split(run.lab.cell(), c.z, K, 1e-12);
    }
}

TEST(TableSplit, factor_rows_split_each_component_by_its_factors)
{
    const std::vector<double> z{0.5, 0.1, 0.1, 0.1, 0.1, 0.1};
    struct Case {
        const char* block;
        std::vector<double> oil;   // the factors the split uses
    };
    // In the second case C1 has gas 0.6 above oil 0.3, so gas becomes 0.7. C3 has oil 0.9 above
    // gas 0.2, so oil becomes 0.8. Components without factors stay wholly in the oil.
    const Case cases[] = {
        {"OIL 0.1 0.3 0.5 0.7 0.8 0.95\n", {0.1, 0.3, 0.5, 0.7, 0.8, 0.95}},
        // Both given: the larger of the two becomes one minus the smaller (oil on a tie).
        {"OIL 0.3 0.5 0.9\nGAS 0.6 0.5 0.2\n", {0.3, 0.5, 0.8, 1.0, 1.0, 1.0}},
        {"INTERP INV\nGAS 0.2 0.4\n", {0.8, 0.6, 1.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        LabRun run(kSixFluid + "TEMP 300 K\nPRES 10 bar\nSEP T\n" + c.block + "END\nAPPLY SEP T\n");
        ASSERT_EQ(run.counters.errors, 0) << run.output();
        const PVTCell& cell = run.lab.cell();
        double L = 0.0;
        double V = 0.0;
        // L and V are moles per mole of feed. For the second case L = 0.15 + 0.05 + 0.08 + 0.3 =
        // 0.58 and V = 0.35 + 0.05 + 0.02 = 0.42.
        for (std::size_t i = 0; i < 6; ++i) {
            L += c.oil[i] * z[i];
            V += (1.0 - c.oil[i]) * z[i];
        }
        EXPECT_NEAR(cell.vapor.amount, V, 1e-12) << c.block;
        EXPECT_NEAR(cell.liquid.amount, L, 1e-12) << c.block;
        for (std::size_t i = 0; i < 6; ++i) {
            // Dividing by the phase amount turns a component's share into a mole fraction, because
            // nfl and nfv describe one mole of phase whatever the split.
            EXPECT_NEAR(cell.nfl->moles(int(i)), c.oil[i] * z[i] / L, 1e-12) << c.block << i;
            EXPECT_NEAR(cell.nfv->moles(int(i)), (1.0 - c.oil[i]) * z[i] / V, 1e-12) << c.block << i;
        }
    }
}

TEST(TableSplit, a_factor_row_without_vapour_gives_one_phase_of_unit_k_values)
{
    // Oil factors of 1 leave nothing for the vapour, so there is no ratio of compositions to form
    // K-values from.
    LabRun run(kSixFluid + "TEMP 300 K\nPRES 100 bar\nSEP T\nOIL 1 1 1 1 1 1\nEND\nAPPLY SEP T\n");
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    const PVTCell& cell = run.lab.cell();
    // The product is zero whichever name the single phase is given; the test does not depend on
    // how it is labelled.
    EXPECT_EQ(cell.liquid.amount * cell.vapor.amount, 0.0);
    for (double v : cell.ln_k) EXPECT_EQ(v, 0.0);
    EXPECT_NE(run.output().find("One Phase at Temperature = 300 K, Pressure = 100 bar:"), std::string::npos);
}

TEST(TableSplit, a_variable_whose_lump_does_not_fit_is_an_error_and_no_split)
{
    // This deck supplies the laboratory cell with its feed; the separator under test is built by
    // hand below, so that its variable can carry a lump of the wrong length.
    LabRun run(kSixFluid + "SEP T\nMOL C1 0.2\nKVAL 2 2 2 2 2 2\nMOL C1 0.4\nKVAL 3 3 3 3 3 3\nEND\n");
    // The two small decks hold only the numbers that read_k_values takes from its reader, one for
    // each row.
    testing::DeckRun first("0.5\n");
    testing::DeckRun second("0.7\n");
    Sep sep("BAD", run.lab.cell().charzation_handle());
    InterpVar misfit;
    misfit.numerator_lump = DynPtr<const Lump>(new Lump{"MISFIT", {1.0}});
    misfit.numerator_name = "MISFIT";
    misfit.denominator_kind = 1;
    // The calls follow the order of a deck block: a variable with its value, then the K-values for
    // that key, and finish_definition once at the end. The second value, 0.4, opens a second row.
    sep.define_variable(*first.reader, misfit, 0.2);
    sep.read_k_values(*first.reader);
    sep.define_variable(*second.reader, misfit, 0.4);
    sep.read_k_values(*second.reader);
    sep.finish_definition();
    // With two rows the result depends on the feed's value of the variable, which is where the
    // lump is needed.
    ASSERT_EQ(sep.table().size(), 2u);

    PVTCell& cell = run.lab.cell();
    // Messages of the earlier deck run are cleared, so that the count below belongs to this
    // separation alone.
    run.lab.calc_errors.clear();
    EXPECT_FALSE(sep.separate(cell));
    ASSERT_EQ(run.lab.calc_errors.messages.size(), 1u);
    EXPECT_EQ(run.lab.calc_errors.messages[0]->text,
              "The lump of interpolation variable \"Moles MISFIT per Mole\" of separator \"BAD\" does not fit "
              "the feed's components");
    EXPECT_EQ(run.lab.calc_errors.highest_severity, 2);
    // After the failure the cell must hold no phase amounts and empty equilibrium tanks, so that
    // no earlier split can be mistaken for a result.
    EXPECT_EQ(cell.liquid.amount + cell.vapor.amount, 0.0);
    EXPECT_EQ(cell.eql->total_moles(), 0.0);
    EXPECT_EQ(cell.eqv->total_moles(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Flash separators

TEST(FlashSeparator, separates_under_the_options_it_was_given)
{
    // Two phases at 40 C and 30 bar; with INIT2 0 no split is tried (and no retry).
    LabRun split(kSixFluid + "TEMP 40 C\nPRES 30 bar\nSEP HP\nEND\nAPPLY SEP HP\n");
    EXPECT_NEAR(split.lab.cell().vapor.amount, 0.6048259059069159, 1e-9);
    // INIT2 is OFF while the separator is read and NEWTON again before it is applied. One phase at
    // conditions that split above shows that the separator's stored option governs the flash.
    LabRun none(kSixFluid + "TEMP 40 C\nPRES 30 bar\nINIT2 OFF\nSEP HP\nEND\nINIT2 NEWTON\nAPPLY SEP HP\n");
    EXPECT_NE(none.output().find(titled("Separation 1 (Separator: \"HP\")") +
                                 "\nOne Phase at Temperature = 40 C, Pressure = 30 bar:"),
              std::string::npos)
        << none.output();
    EXPECT_EQ(none.lab.cell().init2, Init2::newton);   // the cell's own options are back
}

TEST(FlashSeparator, a_single_phase_is_searched_again_silently_and_left_at_the_separator)
{
    // 300 bar at 300 K is above the bubble point (121.7 bar): the retry finds the bubble point
    // and flashes at 300 bar again. At 500 K and 10 bar the gas has no saturation point: the
    // search fails, which is not reported.
    for (const char* conditions : {"TEMP 300 K\nPRES 300 bar\n", "TEMP 500 K\nPRES 10 bar\n"}) {
        // SEP S takes over the temperature and pressure just set, so the same deck serves both
        // conditions.
        LabRun run(kSixFluid + conditions + "SEP S\nEND\nAPPLY SEP S\n");
        EXPECT_EQ(run.counters.warnings + run.counters.errors, 0) << run.output();
        const PVTCell& cell = run.lab.cell();
        // One phase (a negative flash at most), at the separator's pressure.
        EXPECT_LE(cell.phase_count, 1) << conditions;
        // The product is zero for a plain single phase and negative when a negative flash leaves
        // one amount below zero; two real phases would make it positive.
        EXPECT_EQ(cell.liquid.amount * cell.vapor.amount <= 0.0, true);
        // The search for a saturation point may move the pressure, so the cell must be back at the
        // separator's own value afterwards.
        EXPECT_EQ(cell.pressure.value, find_sep(run.lab, "S")->pressure.value);
        EXPECT_EQ(run.output().find("could not be found"), std::string::npos);
    }
}

}  // namespace
}  // namespace torquinal
