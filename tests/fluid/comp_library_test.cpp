#include "fluid/comp_library.h"

#include "base/missing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torquinal {
namespace {

constexpr double kR = 8314.46261815324;

Compnent named(const char* name)
{
    Compnent c;
    c.reset();
    c.name.assign(name);
    return c;
}

struct AliasCase {
    const char* name;
    const char* full_name;  // nullptr: not recognised
};

// Aliases in any letter case, long aliases on their first nine characters,
// mixed-case aromatic aliases, and names that are no alias.
const AliasCase kAliases[] = {
    {"c1", "Methane"},          {"Ch4", "Methane"},        {"methane", "Methane"},
    {"CO", "Carbon Monoxide"},  {"Carbon Monoxide", nullptr},
    {"ISOBUTANE", "Isobutane"}, {"ISOBUTANES", "Isobutane"}, {"ISOBUTAN", nullptr},
    {"cyclopropane", "Cyclopropane"}, {"CYCLOPROPX", "Cyclopropane"},
    {"benzene", "Benzene"},     {"P-XYLENE", "p-Xylene"},  {"naphthalenes", "Naphthalene"},
    {"N-C10", "Decane"},        {"n-decane", "Decane"},    {"H2O", "Water"},
    {"CO2", "Carbon Dioxide"},  {"C7", nullptr},           {"N-C3", nullptr},
    {"N-C", nullptr},           {"X-C12", nullptr},
};

TEST(CompLibrary, looks_names_up_by_alias)
{
    EXPECT_EQ(CompLibrary::instance().spelling_count(), 190u);
    for (const AliasCase& a : kAliases) {
        Compnent c = named(a.name);
        const bool found = fill_from_library(c);
        EXPECT_EQ(found, a.full_name != nullptr) << a.name;
        if (found) {
            EXPECT_EQ(c.full_name.text, a.full_name) << a.name;
        } else {
            EXPECT_EQ(c.mw, kMissing) << a.name;  // unchanged
            EXPECT_TRUE(c.full_name.empty());
        }
    }
}

// One row in full, converted to SI: nitrogen, with VisB and VisC.
TEST(CompLibrary, fills_every_missing_property_in_si)
{
    Compnent c = named("N2");
    ASSERT_TRUE(fill_from_library(c));
    EXPECT_EQ(c.mw, 28.014);
    EXPECT_EQ(c.tb, 77.35);
    EXPECT_EQ(c.tc, 126.2);
    EXPECT_DOUBLE_EQ(c.pc, 33.98e5);
    EXPECT_EQ(c.af, 0.037);
    EXPECT_EQ(c.parachor, 59.1);
    EXPECT_EQ(c.visc_coef_a, 0.1612);
    EXPECT_EQ(c.visc_coef_b, 2.955);
    // 28.014 g/mol / 34.84 cm3/mol at 78 K, over water 0.999024 g/cm3
    EXPECT_DOUBLE_EQ(c.sg, 28.014 / 34.84 / 0.999024);
    EXPECT_EQ(c.sg_temperature, 78.0);
    EXPECT_EQ(c.sg_pressure, 0.0);
    // Vc given: Zc recomputed from Pc Vc / (R Tc), not the row's 0.289.
    EXPECT_DOUBLE_EQ(c.vc, 0.0901);
    EXPECT_NEAR(c.zc, 33.98e5 * 0.0901 / (kR * 126.2), 1e-15);
    EXPECT_NEAR(c.zc, 0.2918, 0.0001);
}

TEST(CompLibrary, keeps_what_the_input_gave)
{
    Compnent c = named("CO2");
    c.tb = 190.0;
    c.mw = 0.0;
    c.full_name = Quote("Mine");
    ASSERT_TRUE(fill_from_library(c));
    EXPECT_EQ(c.tb, 190.0);
    EXPECT_EQ(c.mw, 0.0);  // only exactly missing values are filled
    EXPECT_EQ(c.full_name.text, "Mine");
    EXPECT_EQ(c.sg, 0.0);  // from the input's MW of 0 at the library's molar volume

    Compnent d = named("co2");
    ASSERT_TRUE(fill_from_library(d));
    EXPECT_EQ(d.tb, kMissing);  // the library has no boiling point for CO2

    // Vc given and Zc missing: Zc stays missing (both must be missing).
    Compnent e = named("C1");
    e.vc = 0.1;
    ASSERT_TRUE(fill_from_library(e));
    EXPECT_EQ(e.zc, kMissing);
    EXPECT_EQ(e.vc, 0.1);

    // A different MW changes the SG at the library's molar volume.
    Compnent f = named("N-C5");
    ASSERT_TRUE(fill_from_library(f));
    EXPECT_DOUBLE_EQ(f.sg, 72.15 / 115.22 / 0.999024);
    EXPECT_EQ(f.sg_temperature, 298.15);
}

TEST(CompLibrary, critical_volume_and_z_factor_rules)
{
    Compnent water = named("WATER");
    ASSERT_TRUE(fill_from_library(water));
    EXPECT_NEAR(water.zc, 220.64e5 * 0.05595 / (kR * 647.14), 1e-15);
    EXPECT_NEAR(water.zc, 0.2294, 0.0001);

    Compnent c19 = named("NONADECANE");
    ASSERT_TRUE(fill_from_library(c19));
    EXPECT_EQ(c19.vc, kMissing);
    EXPECT_EQ(c19.zc, kMissing);

    // Vc but no Zc in the row: Zc from Pc Vc / (R Tc).
    Compnent no2 = named("NO2");
    ASSERT_TRUE(fill_from_library(no2));
    EXPECT_NEAR(no2.zc, 101e5 * 0.1678 / (kR * 431.0), 1e-15);
}

TEST(CompLibrary, synthesises_normal_paraffins)
{
    Compnent c25 = named("N-C25");
    ASSERT_TRUE(fill_from_library(c25));
    EXPECT_EQ(c25.mw, 14.026879999999998 * 25 + 2.01588);
    EXPECT_EQ(c25.parachor, 1031.0);
    EXPECT_TRUE(c25.full_name.empty());
    EXPECT_NEAR(c25.zc, c25.pc * c25.vc / (kR * c25.tc), 1e-15);

    // N-C7+ is not a spelling: synthesised with n = 7.
    Compnent c7 = named("N-C7+");
    ASSERT_TRUE(fill_from_library(c7));
    EXPECT_EQ(c7.mw, 14.026879999999998 * 7 + 2.01588);

    // The synthesis of n = 20 against the library's eicosane row (measured data): the Twu
    // n-alkane fits hold Tb to 1.5 K, Tc to 0.5 % and Pc to 6 % there. The row's gravity
    // is at 25 C, the synthesised one at 60 F: about 0.01 denser.
    Compnent c20 = named("N-C20.0");
    ASSERT_TRUE(fill_from_library(c20));
    EXPECT_NEAR(c20.tb, 616.84, 1.5);
    EXPECT_NEAR(c20.tc, 768.0, 0.005 * 768.0);
    EXPECT_NEAR(c20.pc, 10.7e5, 0.06 * 10.7e5);
    EXPECT_GT(c20.sg, 282.554 / 361.18 / 0.999024);
    EXPECT_LT(c20.sg, 282.554 / 361.18 / 0.999024 + 0.015);
}

}  // namespace
}  // namespace torquinal
