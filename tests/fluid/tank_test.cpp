#include "fluid/tank.h"

#include "fluid/charzation.h"
#include "fluid/gamma_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {
namespace {

struct Cut {
    const char* name;
    double mw;
    double lmw = kMissing;
};

Charzation make_charz(const char* name, std::initializer_list<Cut> cuts)
{
    Charzation c(static_cast<int>(cuts.size()));
    c.set_name(name);
    int i = 0;
    for (const Cut& cut : cuts) {
        Compnent& comp = c.edit_component(i++);
        comp.name.assign(cut.name);
        comp.mw = cut.mw;
        comp.lmw = cut.lmw;
    }
    c.set_count(i);
    return c;
}

Tank with_moles(const char* name, const Charzation& c, std::vector<double> moles)
{
    Tank t(name, &c);
    t.set_moles(moles, 1.0);
    return t;
}

// Restores the process-wide settings a test changes.
class TankTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        reset_gamma_settings();
        conserve_mass = false;
    }
};

TEST_F(TankTest, amounts_and_their_arithmetic)
{
    const Charzation c = make_charz("A", {{"C1", 16.0}, {"C2", 30.0}, {"C3", 44.0}});
    Tank t = with_moles("feed", c, {1.0, 2.0, 3.0});
    EXPECT_EQ(t.total_moles(), 6.0);
    EXPECT_EQ(t.total_mass(), 16.0 + 60.0 + 132.0);
    EXPECT_EQ(t.mass(2), 132.0);

    Tank u("other", &c);
    u.assign(t);
    EXPECT_EQ(u.name(), "other");  // assign keeps the name
    EXPECT_EQ(u.mass(1), 60.0);

    u.add_scaled(t, 0.5);
    EXPECT_EQ(u.moles(2), 4.5);
    EXPECT_EQ(u.total_mass(), 1.5 * 208.0);
    u.assign_scaled(t, 2.0);
    EXPECT_EQ(u.moles(0), 2.0);
    EXPECT_EQ(u.total_moles(), 12.0);

    u.add_moles_of(t, 6.0);  // 6 kmol more of t's composition: t itself
    EXPECT_EQ(u.moles(1), 6.0);
    u.add_mass_of(t, 208.0);
    EXPECT_EQ(u.total_mass(), 4.0 * 208.0);

    u.add_component_moles(1, 1.0);
    EXPECT_EQ(u.mass(1), 4.0 * 60.0 + 30.0);
    u.add_component_mass(2, 44.0);
    EXPECT_EQ(u.moles(2), 13.0);
    EXPECT_THROW(u.add_component_moles(3, 1.0), BadComponent);
    EXPECT_THROW(u.add_component_mass(-1, 1.0), BadComponent);

    Tank empty("empty", &c);
    EXPECT_THROW(u.add_moles_of(empty, 1.0), BadTank);
    EXPECT_THROW(u.add_mass_of(empty, 1.0), BadTank);
    EXPECT_THROW(empty.normalize(1e-12), BadTank);
    u.add_moles_of(empty, 0.0);  // nothing, so nothing to divide by

    Tank masses("m", &c);
    const double m[] = {32.0, 30.0, 0.0};
    masses.set_masses(m, 0.5);
    EXPECT_EQ(masses.moles(0), 1.0);
    EXPECT_EQ(masses.total_moles(), 1.5);
}

TEST_F(TankTest, zero_molecular_weight)
{
    const Charzation c = make_charz("", {{"A", 10.0}, {"B", 0.0}, {"C", 5.0}});
    Tank t("t", &c);
    const double m[] = {1.0, 1.0, 1.0};
    try {
        t.set_masses(m, 1.0);
        FAIL() << "no BadMW";
    } catch (const BadMW& bad) {
        EXPECT_EQ(bad.index, 1);
    }
    EXPECT_THROW(t.add_component_mass(1, 1.0), BadMW);
}

TEST_F(TankTest, clean_up_and_normalisation)
{
    const Charzation c = make_charz("A", {{"C1", 16.0}, {"C2", 30.0}, {"C3", 44.0}});
    Tank t = with_moles("t", c, {0.5, -0.01, 0.5 + 4e-16});
    EXPECT_TRUE(t.clear_negatives(0.001));  // 0.01 removed of a total of 1
    EXPECT_EQ(t.moles(1), 0.0);
    EXPECT_EQ(t.total_moles(), 1.0);  // 1 + 4e-16 snaps to exactly 1
    EXPECT_FALSE(t.clear_negatives(0.001));

    Tank u = with_moles("u", c, {0.5, -1e-6, 0.5 + 1e-15});
    EXPECT_FALSE(u.clear_negatives(0.001));
    EXPECT_GT(u.total_moles(), 1.0 + 5e-16);  // too far from 1 to snap

    Tank v = with_moles("v", c, {1.0, 2.0, 1.0});
    EXPECT_TRUE(v.normalize(1e-12));
    EXPECT_EQ(v.total_moles(), 1.0);
    EXPECT_EQ(v.moles(1), 0.5);
    EXPECT_DOUBLE_EQ(v.total_mass(), (16.0 + 60.0 + 44.0) / 4.0);

    // Exactly 1 mole: unchanged even though the masses do not sum to 1.
    Tank w = with_moles("w", c, {0.25, 0.25, 0.5});
    const double mass_before = w.total_mass();
    EXPECT_FALSE(w.normalize(1e-12));
    EXPECT_EQ(w.total_mass(), mass_before);

    // 100 moles counts as normalised, but is scaled to 1 all the same.
    Tank h = with_moles("h", c, {25.0, 25.0, 50.0});
    EXPECT_FALSE(h.normalize(1e-12));
    EXPECT_EQ(h.total_moles(), 1.0);
}

TEST_F(TankTest, conversion_by_name_and_by_lump)
{
    Charzation s = make_charz("S", {{"C1", 16.0}, {"CO2", 44.0}, {"C2", 30.0}, {"C3", 44.0}});
    s.add_lump(DynPtr<const Lump>(new Lump{"C2-3", {0.0, 0.0, 1.0, 0.5}}));
    const Charzation t = make_charz("T", {{"c3", 44.0}, {"c2-3", 37.0}, {"N2", 28.0}, {"c1", 16.0}});
    Tank feed = with_moles("feed", s, {4.0, 1.0, 2.0, 3.0});

    Tank converted(feed);
    converted.convert(&t);
    EXPECT_EQ(converted.charzation(), &t);
    EXPECT_EQ(converted.name(), "feed");
    ASSERT_EQ(converted.size(), 4);
    EXPECT_EQ(converted.moles(0), 3.0);
    EXPECT_EQ(converted.moles(1), 2.0 + 0.5 * 3.0);  // the lump's weighted sum
    EXPECT_EQ(converted.moles(2), 0.0);             // no component or lump of that name
    EXPECT_EQ(converted.moles(3), 4.0);
    EXPECT_EQ(converted.mass(1), 37.0 * 3.5);
    EXPECT_EQ(converted.total_moles(), 10.5);

    // On a mass basis the masses carry over and the moles follow the target's MWs.
    conserve_mass = true;
    Tank by_mass(feed);
    by_mass.convert(&t);
    EXPECT_EQ(by_mass.mass(1), 60.0 + 0.5 * 132.0);
    EXPECT_EQ(by_mass.moles(1), (60.0 + 66.0) / 37.0);
    conserve_mass = false;

    // Own characterisation: unchanged; no characterisation: emptied.
    Tank same(feed);
    same.convert(&s);
    EXPECT_EQ(same.moles(2), 2.0);
    same.convert(nullptr);
    EXPECT_EQ(same.size(), 0);
    EXPECT_EQ(same.total_moles(), 0.0);

    // Arithmetic across characterisations converts a copy; the other stream is untouched.
    Tank sum = with_moles("sum", t, {1.0, 0.0, 0.0, 0.0});
    sum.add_scaled(feed, 2.0);
    EXPECT_EQ(sum.moles(0), 7.0);
    EXPECT_EQ(feed.charzation(), &s);
    Tank zero("zero", &t);
    zero.assign_scaled(feed, 0.0);
    EXPECT_EQ(zero.charzation(), &t);
    EXPECT_EQ(zero.total_moles(), 0.0);
}

// A C7+ of MW 200 re-split into three cuts with lower boundaries 100, 200 and 300 by an
// exponential (shape 1) starting at 100: beta = 100 and the mole fractions are
// 1 - 1/e, 1/e - 1/e^2 and 1/e^2 of the heavy moles.
TEST_F(TankTest, gamma_split_conversion)
{
    const Charzation s = make_charz("lumped", {{"C1", 16.0}, {"C7+", 200.0}});
    const Charzation t = make_charz("split", {{"C1", 16.0}, {"C7+", 150.0}, {"F1", 140.0, 100.0},
                                              {"F3", 360.0, 300.0}, {"F2", 240.0, 200.0}});
    gamma_settings.gamma_split_from = "C7+";
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 100.0, 1.0};  // origin 1 x bound = 100
    const Tank feed = with_moles("feed", s, {0.3, 0.7});
    const double e1 = std::exp(-1.0), e2 = std::exp(-2.0);

    Tank moles(feed);
    moles.convert(&t);
    EXPECT_EQ(moles.moles(0), 0.3);
    EXPECT_EQ(moles.moles(1), 0.0);  // its source amount went into the split
    EXPECT_NEAR(moles.moles(2), 0.7 * (1.0 - e1), 1e-14);
    EXPECT_NEAR(moles.moles(4), 0.7 * (e1 - e2), 1e-14);
    EXPECT_NEAR(moles.moles(3), 0.7 * e2, 1e-14);

    // Mass basis: shares f_k w_k, with the exponential's interval means
    //   w = a + beta - (b - a) e^-(b-a)/beta / (1 - e^-(b-a)/beta)  on [a, b], and 400 above 300.
    conserve_mass = true;
    Tank mass(feed);
    mass.convert(&t);
    const double w1 = 100.0 + 100.0 - 100.0 * e1 / (1.0 - e1);
    const double w2 = 200.0 + 100.0 - 100.0 * e1 / (1.0 - e1);
    const double fw[] = {(1.0 - e1) * w1, (e1 - e2) * w2, e2 * 400.0};
    const double total = fw[0] + fw[1] + fw[2];  // the mean, 200
    EXPECT_NEAR(total, 200.0, 1e-12);
    EXPECT_NEAR(mass.mass(2), 140.0 * fw[0] / total, 1e-12);
    EXPECT_NEAR(mass.mass(4), 140.0 * fw[1] / total, 1e-12);
    EXPECT_NEAR(mass.mass(3), 140.0 * fw[2] / total, 1e-12);
    EXPECT_NEAR(mass.total_mass(), 0.3 * 16.0 + 140.0, 1e-12);
    conserve_mass = false;

    // The default settings read as multipliers: bound 0.95 x 200, origin = bound, average
    // 1 x the heavy mean 200: beta = 10, and the first cut holds 190 to 200.
    gamma_settings.gamma_values = Gamma_Settings{}.gamma_values;
    Tank defaults(feed);
    defaults.convert(&t);
    EXPECT_NEAR(defaults.moles(2), 0.7 * (1.0 - std::exp(-1.0)), 1e-14);
    EXPECT_NEAR(defaults.moles(4), 0.7 * (std::exp(-1.0) - std::exp(-11.0)), 1e-14);
    EXPECT_NEAR(defaults.moles(3), 0.7 * std::exp(-11.0), 1e-14);
}

// The source holds 4, 1, 2 and 3 mol of C1 (16), CO2 (44), C2 (30) and C3 (44): 10 mol,
// 300 kg; the target keeps C1 and the lump. CO2, C2 and C3 whole weigh 44 + 60 + 132 = 236
// for 6 mol, so a lump of them with MW 236/6 = 39.3333 keeps the mass as well.
constexpr double kPartsMW = 236.0 / 6.0;

struct LumpReportCase {
    const char* name;
    std::vector<double> weights;  // of the lump on C1, CO2, C2, C3
    bool by_mass;
    const char* warning;          // null: none
    double lump_mw = kPartsMW;    // of the lump in the target
};

const LumpReportCase kLumpReportCases[] = {
    {"whole_components_keep_the_moles", {0.0, 1.0, 1.0, 1.0}, false, nullptr},
    {"a_rounding_loss_is_no_loss", {0.0, 1.0, 1.0, 0.99999}, false, nullptr},
    {"mole_fractions_as_weights_lose_moles", {0.0, 1.0, 0.5, 0.5}, false,
     "The feed stream goes from 10 to 7.5 moles\nin the lumped characterization \"T\"\n"
     "Only partly lumped: C2 (50 %), C3 (50 %)"},
    {"doubled_and_missing_components", {0.0, 0.0, 1.0, 2.0}, false,
     "The feed stream goes from 10 to 12 moles\nin the lumped characterization \"T\"\n"
     "Lumped more than once: C3 (200 %)\nIn no lump: CO2"},
    {"on_a_mass_basis_the_mass", {0.0, 1.0, 0.5, 0.5}, true,
     "The feed stream goes from a mass of 300 to 204\nin the lumped characterization \"T\"\n"
     "Only partly lumped: C2 (50 %), C3 (50 %)"},
    // Every mole carried, but the lump weighs 40 per mole (an equimolar lump of CO2 and C3
    // would): 4 x 16 + 6 x 40 = 304.
    {"a_lump_unlike_its_parts_keeps_the_moles_but_not_the_mass", {0.0, 1.0, 1.0, 1.0}, false,
     "The feed stream goes from a mass of 300 to 304\nin the lumped characterization \"T\"\n"
     "MW not that of the parts lumped: HEAVY (40 against 39.3333)",
     40.0},
    {"on_a_mass_basis_such_a_lump_keeps_the_mass", {0.0, 1.0, 1.0, 1.0}, true, nullptr, 40.0},
    // 64 + 6 x 39.333 = 299.998: a lump MW rounded to its printed digits is no change.
    {"a_rounded_lump_mw_is_no_change", {0.0, 1.0, 1.0, 1.0}, false, nullptr, 39.333},
};

class ConversionReportLumps : public TankTest, public ::testing::WithParamInterface<LumpReportCase> {};

// Converts the feed into `target` and checks the report's warnings about it: none when
// `warning` is null, else exactly that one.
void expect_conversion_warning(Tank& feed, const Charzation& target, const char* warning)
{
    ConversionReport report;
    feed.convert(&target, &report);
    const std::vector<std::string> warnings = report.warnings("The feed stream");
    if (warning == nullptr) {
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
        EXPECT_EQ(warnings, std::vector<std::string>{warning});
    }
}

TEST_P(ConversionReportLumps, tell_what_part_of_the_stream_the_lumps_carry_over)
{
    const LumpReportCase& c = GetParam();
    Charzation s = make_charz("S", {{"C1", 16.0}, {"CO2", 44.0}, {"C2", 30.0}, {"C3", 44.0}});
    s.add_lump(DynPtr<const Lump>(new Lump{"HEAVY", c.weights}));
    const Charzation t = make_charz("T", {{"C1", 16.0}, {"HEAVY", c.lump_mw}});
    conserve_mass = c.by_mass;
    Tank feed = with_moles("feed", s, {4.0, 1.0, 2.0, 3.0});
    expect_conversion_warning(feed, t, c.warning);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionReportLumps, ::testing::ValuesIn(kLumpReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TankTest, conversion_report_of_a_split_that_changes_the_mass)
{
    // The split of gamma_split_conversion into cuts whose given MWs (140, 240, 360) are not
    // the distribution's interval means: the heavy 0.7 mol keep their number and weigh
    // 140 (1 - 1/e) + 240 (1/e - 1/e^2) + 360/e^2 = 193.028 per mole instead of 200, so the
    // feed goes from 0.3 x 16 + 0.7 x 200 = 144.8 to 4.8 + 0.7 x 193.028 = 139.92.
    const Charzation s = make_charz("lumped", {{"C1", 16.0}, {"C7+", 200.0}});
    const Charzation t = make_charz("split", {{"C1", 16.0}, {"C7+", 150.0}, {"F1", 140.0, 100.0},
                                              {"F3", 360.0, 300.0}, {"F2", 240.0, 200.0}});
    gamma_settings.gamma_split_from = "C7+";
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 100.0, 1.0};
    Tank feed = with_moles("feed", s, {0.3, 0.7});
    ConversionReport report;
    Tank converted(feed);
    converted.convert(&t, &report);
    EXPECT_EQ(report.warnings("The feed stream"),
              std::vector<std::string>{"The Gamma split of C7+ has a mean molecular weight of 193.028, the plus "
                                       "fraction 200:\nThe feed stream goes from a mass of 144.8 to 139.92 in "
                                       "characterization \"split\""});
    // Converting onto its own characterisation leaves the report as it was.
    ConversionReport untouched;
    converted.convert(&t, &untouched);
    EXPECT_EQ(untouched.source, nullptr);
    EXPECT_TRUE(untouched.warnings("The feed stream").empty());
}

struct SplitSGCase {
    const char* name;
    double plus_sg;
    std::vector<double> cut_mws;  // of F1, F2, F3
    const char* warning;          // null: none
};

// The split of the previous test with cuts of SG 0.80, 0.85 and 0.90. With the interval means
// of the exponential as MWs (200 - 100/(e - 1) = 141.802, 241.802 and 400) the cuts weigh the
// plus fraction's 200 per mole, and their masses 0.7 f_k MW_k (f = 1 - 1/e, 1/e - 1/e^2, 1/e^2)
// mix to SG 140 / sum(m_k / SG_k) = 0.839113 (mpmath, 30 digits); with the MWs 140, 240 and
// 360 to 0.837742.
const SplitSGCase kSplitSGCases[] = {
    {"cuts_lighter_than_the_plus_fraction", 0.85, {141.80232931306736, 241.80232931306736, 400.0},
     "The Gamma split of C7+ has a mass-average SG of 0.8391, the plus fraction 0.85:\n"
     "The feed stream takes the cuts' SGs in characterization \"split\""},
    // 0.839113 / 0.8475 - 1 = -0.99 %.
    {"within_one_percent_no_warning", 0.8475, {141.80232931306736, 241.80232931306736, 400.0}, nullptr},
    // A split that changes the mass as well says so once, with both SGs.
    {"with_the_mass_one_warning", 0.85, {140.0, 240.0, 360.0},
     "The Gamma split of C7+ has a mean molecular weight of 193.028, the plus fraction 200:\n"
     "The feed stream goes from a mass of 144.8 to 139.92 in characterization \"split\"\n"
     "The split's mass-average SG is 0.8377, the plus fraction's 0.85"},
};

class ConversionReportSplitSG : public TankTest, public ::testing::WithParamInterface<SplitSGCase> {};

TEST_P(ConversionReportSplitSG, tells_when_the_cuts_are_not_as_dense_as_the_plus_fraction)
{
    const SplitSGCase& c = GetParam();
    Charzation s = make_charz("lumped", {{"C1", 16.0}, {"C7+", 200.0}});
    s.edit_component(1).sg = c.plus_sg;
    Charzation t = make_charz("split", {{"C1", 16.0}, {"F1", c.cut_mws[0], 100.0}, {"F2", c.cut_mws[1], 200.0},
                                        {"F3", c.cut_mws[2], 300.0}});
    const double cut_sg[] = {0.80, 0.85, 0.90};
    for (int k = 0; k < 3; ++k) t.edit_component(1 + k).sg = cut_sg[k];
    gamma_settings.gamma_split_from = "C7+";
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 100.0, 1.0};
    Tank feed = with_moles("feed", s, {0.3, 0.7});
    expect_conversion_warning(feed, t, c.warning);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionReportSplitSG, ::testing::ValuesIn(kSplitSGCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TankTest, failed_conversion_leaves_the_stream_unchanged)
{
    const Charzation s = make_charz("lumped", {{"C1", 16.0}, {"C7+", 200.0}});
    const Charzation t = make_charz("split", {{"C1", 16.0}, {"F1", 140.0, 100.0}, {"F2", 0.0, 200.0}});
    gamma_settings.gamma_split_from = "C7+";
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 200.0, 0.5};  // bound equal to the average
    Tank feed = with_moles("feed", s, {0.3, 0.7});
    try {
        feed.convert(&t);
        FAIL() << "no UnconvertedTank";
    } catch (const UnconvertedTank& bad) {
        EXPECT_EQ(bad.reason,
                  "invalid Gamma parameters\n(shape = 1, average = 200, bound = 200, origin = 0.5)");
        EXPECT_EQ(feed.conversion_message("", &t, bad.reason),
                  "The \"feed\" mixture could not be converted from its \"lumped\" characterization\n"
                  "to the \"split\" characterization because of invalid Gamma parameters\n"
                  "(shape = 1, average = 200, bound = 200, origin = 0.5)");
    }
    EXPECT_EQ(feed.charzation(), &s);
    EXPECT_EQ(feed.size(), 2);
    EXPECT_EQ(feed.moles(1), 0.7);

    // Mass basis onto a component of MW 0: BadMW part-way, and still nothing changed.
    gamma_settings.gamma_values = {1.0, 200.0, 100.0, 1.0};
    conserve_mass = true;
    EXPECT_THROW(feed.convert(&t), BadMW);
    EXPECT_EQ(feed.charzation(), &s);
    EXPECT_EQ(feed.mass(1), 140.0);
    EXPECT_EQ(feed.total_moles(), 1.0);

    const Charzation unnamed = make_charz("", {{"C1", 16.0}});
    EXPECT_EQ(feed.conversion_message("The feed stream", &unnamed, ""),
              "The feed stream could not be converted from its \"lumped\" characterization\n"
              "to the current characterization");
}

}  // namespace
}  // namespace torquinal
