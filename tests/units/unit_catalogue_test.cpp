/*
 * Checks the unit catalogue against a hand-written table that gives each unit's family, label,
 * accepted spellings and SI size. One test walks the table to look up each spelling and compare
 * factors; another uses it to work out which units each family should hold, including four
 * families that borrow from others. Units are compared by address, so repeated lookups must hand
 * back the same object. The remaining tests pin typed-in factors and offsets, matching rules and
 * derived constants. A value in a unit is the SI value times the unit's factor, plus its offset.
 */
#include "units/unit_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace torquinal {
namespace {

// Sizes in SI, written from the exact definitions of the customary units
// (NIST SP 811 appendix B), independently of the catalogue's own arithmetic.
constexpr double ft = 0.3048, in = 0.0254, yd = 3 * ft, mi = 5280 * ft;
// A gallon is exactly 231 cubic inches and a barrel 42 gallons, so a barrel is 42 * 231 / 1728 =
// 5.614583 cubic feet. The scf/stb factor checked further down is this same ratio.
constexpr double ft3 = ft * ft * ft, gal = 231 * in * in * in, bbl = 42 * gal;
constexpr double acre = 43560 * ft * ft;
// The pound-force is the pound mass times standard gravity, 9.80665 m/s2, which brings psi to
// about 6894.76 Pa. The order matters, since lbf needs lbm and psi needs lbf.
constexpr double lbm = 0.45359237, lbf = lbm * 9.80665, psi = lbf / (in * in), atm = 101325;
// One kilogram-force, 9.80665 N, acting on 1e-4 m2 gives 98066.5 Pa.
constexpr double kgf_cm2 = 9.80665e4;
// m3/kmol of an ideal gas at 60 F and 1 atm: R T / P with R = 8314.46261815324 J/(kmol K).
const double V = 8314.46261815324 * (60 + 459.67) / 1.8 / atm;

// One expected unit. The size holds the scale alone and says nothing of an offset, so C and K both
// have size 1, and bar and barg both have 1e5. Offsets are pinned in
// published_factors_and_offsets.
struct UnitCase {
    // The family that owns the unit. Families that reuse another's units, such as
    // absolute_pressure, have no rows here; their contents are put together in the second test.
    Quantity family;
    const char* label;
    // Words that must all find this unit. A trailing & lets longer words match too, so MIN& also
    // accepts MINUTES. The first entry is the one used to look the unit up, so the list must not
    // be empty.
    std::vector<const char*> spellings;
    double size;  // SI size of one unit (temperatures: 1 / factor)
};

std::vector<UnitCase> all_units()
{
    using Q = Quantity;
    // Standard gas volumes count in two ways. In molar_density a scf is an amount, so scf/bbl is
    // ft3 / V / bbl; in gas_oil_ratio it is a volume, so scf/stb is ft3 / bbl = 0.178108 and V
    // must stay out. A month is a twelfth of a 365.25-day year, 2629800 s. Adding or removing a
    // row means changing the counts 182 and 238 in the tests.
    return {
        {Q::fraction, "", {""}, 1}, {Q::fraction, "%", {"%"}, 0.01}, {Q::fraction, "ppm", {"PPM"}, 1e-6},

        {Q::time, "d", {"D", "DAY&"}, 86400}, {Q::time, "s", {"S", "SEC&"}, 1}, {Q::time, "min", {"MIN&"}, 60},
        {Q::time, "h", {"H", "HR&", "HOUR&"}, 3600}, {Q::time, "wk", {"WK&", "WEEK&"}, 7 * 86400},
        {Q::time, "mo", {"MO&"}, 365.25 * 86400 / 12}, {Q::time, "yr", {"YR&", "YEAR&"}, 365.25 * 86400},
        {Q::time, "a", {"A"}, 365.25 * 86400},

        {Q::distance, "m", {"M"}, 1}, {Q::distance, "cm", {"CM"}, 0.01}, {Q::distance, "mm", {"MM"}, 0.001},
        {Q::distance, "km", {"KM"}, 1000}, {Q::distance, "ft", {"FT", "FEET", "FOOT"}, ft},
        {Q::distance, "in", {"IN", "INCH&"}, in}, {Q::distance, "yd", {"YD", "YARD&"}, yd},
        {Q::distance, "mi", {"MI&"}, mi},

        {Q::area, "m2", {"M2"}, 1}, {Q::area, "cm2", {"CM2"}, 1e-4}, {Q::area, "mm2", {"MM2"}, 1e-6},
        {Q::area, "km2", {"KM2"}, 1e6}, {Q::area, "ha", {"HA", "HECT&"}, 1e4}, {Q::area, "ft2", {"FT2"}, ft * ft},
        {Q::area, "in2", {"IN2"}, in * in}, {Q::area, "yd2", {"YD2"}, yd * yd},
        {Q::area, "mi2", {"MI2", "MILE2"}, mi * mi}, {Q::area, "acre", {"ACRE&"}, acre},

        {Q::volume, "m3", {"M3"}, 1}, {Q::volume, "dm3", {"DM3"}, 1e-3}, {Q::volume, "cm3", {"CM3", "CC"}, 1e-6},
        {Q::volume, "mm3", {"MM3"}, 1e-9}, {Q::volume, "l", {"L"}, 1e-3}, {Q::volume, "dl", {"DL"}, 1e-4},
        {Q::volume, "ml", {"ML"}, 1e-6}, {Q::volume, "ft3", {"FT3", "CF&"}, ft3},
        {Q::volume, "in3", {"IN3", "CI&"}, in * in * in}, {Q::volume, "yd3", {"YD3", "CY&"}, yd * yd * yd},
        {Q::volume, "gal", {"GAL&"}, gal}, {Q::volume, "bbl", {"BBL"}, bbl}, {Q::volume, "Mcf", {"MCF"}, 1e3 * ft3},
        {Q::volume, "MMcf", {"MMCF"}, 1e6 * ft3}, {Q::volume, "acre-in", {"ACRE-I&"}, acre * in},
        {Q::volume, "acre-ft", {"ACRE-F&"}, acre * ft},

        {Q::mass, "kg", {"KG"}, 1}, {Q::mass, "g", {"G"}, 0.001}, {Q::mass, "lbm", {"LBM", "LB"}, lbm},
        {Q::mass, "t", {"T", "TONNE"}, 1000}, {Q::mass, "ton", {"TON"}, 2000 * lbm},

        {Q::mole, "kmol", {"KMOL&", "KGMOL&", "KG-MOL&"}, 1}, {Q::mole, "mol", {"MOL&", "GMOL&", "G-MOL&"}, 1e-3},
        {Q::mole, "lbmol", {"LBMOL&", "LB-MOL&"}, lbm}, {Q::mole, "sm3", {"SM3"}, 1 / V},
        {Q::mole, "scf", {"SCF", "SFT3"}, ft3 / V}, {Q::mole, "Mscf", {"MSCF"}, 1e3 * ft3 / V},
        {Q::mole, "MMscf", {"MMSCF"}, 1e6 * ft3 / V},

        {Q::temperature, "C", {"C", "CEL&"}, 1}, {Q::temperature, "K", {"K", "KEL&"}, 1},
        {Q::temperature, "F", {"F", "FAH&"}, 1 / 1.8}, {Q::temperature, "R", {"R", "RAN&"}, 1 / 1.8},

        {Q::pressure, "bar", {"BARA", "BAR"}, 1e5}, {Q::pressure, "Pa", {"PAA", "PA"}, 1},
        {Q::pressure, "kPa", {"KPAA", "KPA"}, 1e3}, {Q::pressure, "MPa", {"MPAA", "MPA"}, 1e6},
        {Q::pressure, "atm", {"ATMA", "ATM"}, atm}, {Q::pressure, "psia", {"PSIA", "PSI"}, psi},
        {Q::pressure, "kgf/cm2", {"KGF/CM2", "KGF/CM2A", "KG/CM2", "KG/CM2A"}, kgf_cm2},
        {Q::pressure, "torr", {"TORRA", "TORR"}, atm / 760},
        {Q::pressure, "barg", {"BARG"}, 1e5}, {Q::pressure, "Pag", {"PAG"}, 1}, {Q::pressure, "kPag", {"KPAG"}, 1e3},
        {Q::pressure, "MPag", {"MPAG"}, 1e6}, {Q::pressure, "atmg", {"ATMG"}, atm},
        {Q::pressure, "psig", {"PSIG"}, psi}, {Q::pressure, "kgf/cm2g", {"KG/CM2G", "KGF/CM2G"}, kgf_cm2},
        {Q::pressure, "torrg", {"TORRG"}, atm / 760},

        {Q::pressure_gradient, "bar/m", {"BAR/M"}, 1e5}, {Q::pressure_gradient, "Pa/m", {"PA/M"}, 1},
        {Q::pressure_gradient, "kPa/m", {"KPA/M"}, 1e3}, {Q::pressure_gradient, "MPa/m", {"MPA/M"}, 1e6},
        {Q::pressure_gradient, "atm/m", {"ATM/M"}, atm}, {Q::pressure_gradient, "atm/ft", {"ATM/FT"}, atm / ft},
        {Q::pressure_gradient, "psi/ft", {"PSI/FT"}, psi / ft},
        {Q::pressure_gradient, "kgf/cm2/m", {"KGF/CM2/M", "KGF/CM2-M", "KG/CM2/M", "KG/CM2-M"}, kgf_cm2},

        {Q::density, "kg/m3", {"KG/M3"}, 1}, {Q::density, "g/cm3", {"G/CM3", "G/CC"}, 1000},
        {Q::density, "g/l", {"G/L"}, 1}, {Q::density, "kg/dm3", {"KG/DM3"}, 1000}, {Q::density, "kg/l", {"KG/L"}, 1000},
        {Q::density, "lbm/ft3", {"LBM/FT3", "LB/FT3", "LBM/CF", "LB/CF"}, lbm / ft3},
        {Q::density, "lbm/gal", {"LBM/GAL", "LB/GAL"}, lbm / gal},
        {Q::density, "lbm/bbl", {"LBM/BBL", "LB/BBL"}, lbm / bbl},
        {Q::density, "lbm/Mcf", {"LBM/MCF", "LB/MCF"}, lbm / (1e3 * ft3)},
        {Q::density, "lbm/MMcf", {"LBM/MMCF", "LB/MMCF"}, lbm / (1e6 * ft3)},

        {Q::specific_volume, "m3/kg", {"M3/KG"}, 1}, {Q::specific_volume, "cm3/g", {"CM3/G", "CC/G"}, 1e-3},
        {Q::specific_volume, "l/g", {"L/G"}, 1}, {Q::specific_volume, "dm3/kg", {"DM3/KG"}, 1e-3},
        {Q::specific_volume, "l/kg", {"L/KG"}, 1e-3},
        {Q::specific_volume, "ft3/lbm", {"FT3/LBM", "FT3/LB", "CF/LBM", "CF/LB"}, ft3 / lbm},
        {Q::specific_volume, "gal/lbm", {"GAL/LBM", "GAL/LB"}, gal / lbm},
        {Q::specific_volume, "bbl/lbm", {"BBL/LBM", "BBL/LB"}, bbl / lbm},
        {Q::specific_volume, "Mcf/lbm", {"MCF/LBM", "MCF/LB"}, 1e3 * ft3 / lbm},
        {Q::specific_volume, "MMcf/lbm", {"MMCF/LBM", "MMCF/LB"}, 1e6 * ft3 / lbm},

        {Q::molar_density, "kmol/m3", {"KMOL/M3", "KGMOL/M3"}, 1},
        {Q::molar_density, "mol/cm3", {"MOL/CM3", "MOL/CC", "GMOL/CM3", "GMOL/CC"}, 1000},
        {Q::molar_density, "mol/l", {"MOL/L", "GMOL/L"}, 1},
        {Q::molar_density, "kmol/dm3", {"KMOL/DM3", "KGMOL/DM3"}, 1000},
        {Q::molar_density, "kmol/l", {"KMOL/L", "KGMOL/L"}, 1000},
        {Q::molar_density, "lbmol/ft3", {"LBMOL/FT3", "LBMOL/CF"}, lbm / ft3},
        {Q::molar_density, "lbmol/gal", {"LBMOL/GAL"}, lbm / gal},
        {Q::molar_density, "lbmol/bbl", {"LBMOL/BBL"}, lbm / bbl},
        {Q::molar_density, "lbmol/Mcf", {"LBMOL/MCF"}, lbm / (1e3 * ft3)},
        {Q::molar_density, "lbmol/MMcf", {"LBMOL/MMCF"}, lbm / (1e6 * ft3)},
        {Q::molar_density, "sm3/cm3", {"SM3/CM3", "SM3/CC"}, 1e6 / V},
        {Q::molar_density, "sm3/dm3", {"SM3/DM3"}, 1e3 / V}, {Q::molar_density, "sm3/l", {"SM3/L"}, 1e3 / V},
        {Q::molar_density, "sm3/m3", {"SM3/M3"}, 1 / V},
        {Q::molar_density, "scf/ft3", {"SCF/FT3", "SCF/CF&", "MSCF/MCF"}, 1 / V},
        {Q::molar_density, "Mscf/ft3", {"MSCF/FT3", "MSCF/CF&", "MMSCF/MCF"}, 1e3 / V},
        {Q::molar_density, "MMscf/ft3", {"MMSCF/FT3", "MMSCF/CF&"}, 1e6 / V},
        {Q::molar_density, "scf/gal", {"SCF/GAL"}, ft3 / V / gal},
        {Q::molar_density, "Mscf/gal", {"MSCF/GAL"}, 1e3 * ft3 / V / gal},
        {Q::molar_density, "MMscf/gal", {"MMSCF/GAL"}, 1e6 * ft3 / V / gal},
        {Q::molar_density, "scf/bbl", {"SCF/BBL"}, ft3 / V / bbl},
        {Q::molar_density, "Mscf/bbl", {"MSCF/BBL"}, 1e3 * ft3 / V / bbl},
        {Q::molar_density, "MMscf/bbl", {"MMSCF/BBL"}, 1e6 * ft3 / V / bbl},

        {Q::molar_volume, "m3/kmol", {"M3/KMOL", "M3/KGMOL"}, 1},
        {Q::molar_volume, "cm3/mol", {"CM3/MOL", "CC/MOL", "CM3/GMOL", "CC/GMOL"}, 1e-3},
        {Q::molar_volume, "l/mol", {"L/MOL", "L/GMOL"}, 1},
        {Q::molar_volume, "dm3/kmol", {"DM3/KMOL", "DM3/KGMOL"}, 1e-3},
        {Q::molar_volume, "l/kmol", {"L/KMOL", "L/KGMOL"}, 1e-3},
        {Q::molar_volume, "ft3/lbmol", {"FT3/LBMOL", "CF/LBMOL"}, ft3 / lbm},
        {Q::molar_volume, "gal/lbmol", {"GAL/LBMOL"}, gal / lbm},
        {Q::molar_volume, "bbl/lbmol", {"BBL/LBMOL"}, bbl / lbm},
        {Q::molar_volume, "Mcf/lbmol", {"MCF/LBMOL"}, 1e3 * ft3 / lbm},
        {Q::molar_volume, "MMcf/lbmol", {"MMCF/LBMOL"}, 1e6 * ft3 / lbm},
        {Q::molar_volume, "cm3/sm3", {"CM3/SM3", "CC/SM3"}, 1e-6 * V},
        {Q::molar_volume, "dm3/sm3", {"DM3/SM3"}, 1e-3 * V}, {Q::molar_volume, "l/sm3", {"L/SM3"}, 1e-3 * V},
        {Q::molar_volume, "m3/sm3", {"M3/SM3"}, V},
        {Q::molar_volume, "ft3/scf", {"FT3/SCF", "CF/SCF", "MCF/MSCF"}, V},
        {Q::molar_volume, "ft3/Mscf", {"FT3/MSCF", "CF/MSCF", "MCF/MMSCF"}, 1e-3 * V},
        {Q::molar_volume, "ft3/MMscf", {"FT3/MMSCF", "CF/MMSCF"}, 1e-6 * V},
        {Q::molar_volume, "gal/scf", {"GAL/SCF"}, gal * V / ft3},
        {Q::molar_volume, "gal/Mscf", {"GAL/MSCF"}, gal * V / (1e3 * ft3)},
        {Q::molar_volume, "gal/MMscf", {"GAL/MMSCF"}, gal * V / (1e6 * ft3)},
        {Q::molar_volume, "bbl/scf", {"BBL/SCF"}, bbl * V / ft3},
        {Q::molar_volume, "bbl/Mscf", {"BBL/MSCF"}, bbl * V / (1e3 * ft3)},
        {Q::molar_volume, "bbl/MMscf", {"BBL/MMSCF"}, bbl * V / (1e6 * ft3)},

        {Q::viscosity, "cp", {"CP"}, 1e-3}, {Q::viscosity, "P", {"P", "POISE"}, 0.1},
        {Q::viscosity, "Pa-s", {"PA-S&"}, 1}, {Q::viscosity, "mPa-s", {"MPA-S&"}, 1e-3},
        {Q::viscosity, "psi-s", {"PSI-S&"}, psi}, {Q::viscosity, "lbm/ft-s", {"LBM/FT-S", "LB/FT-S"}, lbm / ft},
        {Q::viscosity, "lbm/ft-h", {"LBM/FT-H", "LB/FT-H"}, lbm / ft / 3600},

        {Q::interfacial_tension, "dyn/cm", {"DYN/CM", "DYNE/CM", "DYNES/CM"}, 1e-3},
        {Q::interfacial_tension, "N/m", {"N/M"}, 1}, {Q::interfacial_tension, "mN/m", {"MN/M"}, 1e-3},
        {Q::interfacial_tension, "lbf/ft", {"LBF/FT"}, lbf / ft},

        {Q::gas_oil_ratio, "sm3/stm3", {"SM3/STM3", "SM3/SM3", "SM3/M3"}, 1},
        {Q::gas_oil_ratio, "scf/stb", {"SCF/STB"}, ft3 / bbl},
        {Q::gas_oil_ratio, "Mscf/stb", {"MSCF/STB"}, 1e3 * ft3 / bbl},
        {Q::gas_oil_ratio, "MMscf/stb", {"MMSCF/STB"}, 1e6 * ft3 / bbl},
        {Q::oil_fvf, "rm3/stm3", {"RM3/STM3", "RM3/SM3", "RM3/M3"}, 1}, {Q::oil_fvf, "rb/stb", {"RB/STB"}, 1},
        {Q::inverse_oil_fvf, "stm3/rm3", {"STM3/RM3", "SM3/RM3", "M3/RM3"}, 1},
        {Q::inverse_oil_fvf, "stb/rb", {"STB/RB"}, 1},
        {Q::oil_gas_ratio, "stm3/sm3", {"STM3/SM3", "SM3/SM3", "M3/SM3"}, 1},
        {Q::oil_gas_ratio, "stb/scf", {"STB/SCF"}, bbl / ft3},
        {Q::oil_gas_ratio, "stb/Mscf", {"STB/MSCF"}, bbl / (1e3 * ft3)},
        {Q::oil_gas_ratio, "stb/MMscf", {"STB/MMSCF"}, bbl / (1e6 * ft3)},
        {Q::gas_fvf, "rm3/sm3", {"RM3/SM3"}, 1}, {Q::gas_fvf, "rb/scf", {"RB/SCF"}, bbl / ft3},
        {Q::gas_fvf, "rb/Mscf", {"RB/MSCF"}, bbl / (1e3 * ft3)},
        {Q::gas_fvf, "rb/MMscf", {"RB/MMSCF"}, bbl / (1e6 * ft3)},
        {Q::inverse_gas_fvf, "sm3/rm3", {"SM3/RM3"}, 1}, {Q::inverse_gas_fvf, "scf/rb", {"SCF/RB"}, ft3 / bbl},
        {Q::inverse_gas_fvf, "Mscf/rb", {"MSCF/RB"}, 1e3 * ft3 / bbl},
        {Q::inverse_gas_fvf, "MMscf/rb", {"MMSCF/RB"}, 1e6 * ft3 / bbl},
    };
}

// Changes letters only: KG-MOL& becomes kg-mol&, while digits, slashes and the & mark stay as they
// are, so the word still fits its entry.
std::string lower(const char* s)
{
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative arguments
    // other than EOF, and a plain char may be negative.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The units a family holds, each once.
std::set<const Units*> units_of(const UnitFamily& family)
{
    std::set<const Units*> out;
    // The entries pair each spelling with its keyword, so FT, FEET and FOOT yield the same pointer
    // three times and the set keeps one. The downcast holds only as long as each keyword stored in
    // a unit family is a Units object.
    for (const auto& [spelling, keyword] : family.entries()) out.insert(static_cast<const Units*>(keyword));
    return out;
}

// For each row the first spelling finds the unit; then each spelling, as written and in lower
// case, must lead to that same object, and factor times size must be 1 to within 6e-16. Offsets
// play no part here.
TEST(UnitCatalogue, every_unit_word_resolves_to_its_unit_with_an_independent_factor)
{
    const std::vector<UnitCase> cases = all_units();
    // Guards the table itself: a row lost in an edit would otherwise simply go untested.
    ASSERT_EQ(cases.size(), 182u);
    std::set<const Units*> distinct;
    for (const UnitCase& c : cases) {
        // Names the row in a failure message, since the source line is the same for all 182 rows.
        SCOPED_TRACE(std::string("unit \"") + c.label + "\"");
        const UnitFamily& family = unit_family(c.family);
        const Units* unit = family.find_unit(c.spellings.front());
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer. A miss therefore ends the test and leaves the later rows unchecked.
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->label(), c.label);
        // A unit with several spellings, such as LBM and LB, still has a single label.
        EXPECT_EQ(unit->labels().size(), 1u);
        for (const char* spelling : c.spellings) {
            // This compares addresses, so a second object with equal numbers behind another
            // spelling would fail.
            EXPECT_EQ(family.find_unit(spelling), unit) << spelling;
            // Lookup must ignore case: dyne/cm has to find the same unit as DYNE/CM.
            EXPECT_EQ(family.find_unit(lower(spelling)), unit) << spelling;
        }
        // The factor is the reciprocal of the size to double precision.
        EXPECT_NEAR(unit->factor * c.size, 1.0, 6e-16);
        // The second member of the insert result is false when the address is already in the set.
        // That catches two rows resolving to one unit, even when they belong to different
        // families.
        EXPECT_TRUE(distinct.insert(unit).second) << "unit listed twice";
    }
    EXPECT_EQ(distinct.size(), 182u);
}

// Compares the units reached through each family's spellings with the set expected from the table,
// then checks the family's default. The sets must be equal, so a unit too many fails just as one
// too few does.
TEST(UnitCatalogue, families_hold_exactly_their_units_and_defaults)
{
    using Q = Quantity;
    const std::vector<UnitCase> cases = all_units();
    // Families made of other families' units.
    auto expected_units = [&](Q q) {
        std::set<const Units*> out;
        // Adds units of one family to the set: all of them when no labels are given, otherwise
        // only those named. With the labels K and R, the temperature rows C and F are passed over.
        auto add = [&](Q from, std::vector<const char*> labels = {}) {
            for (const UnitCase& c : cases) {
                if (c.family != from) continue;
                if (!labels.empty() &&
                    std::find_if(labels.begin(), labels.end(), [&](const char* l) { return std::string(l) == c.label; }) ==
                        labels.end())
                    continue;
                // The lookup goes to the family that owns the unit, not to q, so a borrowing
                // family must hold the very same object and not a copy with equal numbers.
                out.insert(unit_family(from).find_unit(c.spellings.front()));
            }
        };
        // The absolute families leave out the units with an offset: C and F for temperature, the
        // gauge units for pressure. The two gas molar families take all 23 units of their
        // counterparts, and the remaining families hold just their own rows.
        if (q == Q::absolute_temperature) add(Q::temperature, {"K", "R"});
        else if (q == Q::absolute_pressure) add(Q::pressure, {"bar", "Pa", "kPa", "MPa", "atm", "psia", "kgf/cm2", "torr"});
        else if (q == Q::gas_molar_density) add(Q::molar_density);
        else if (q == Q::gas_molar_volume) add(Q::molar_volume);
        else add(q);
        return out;
    };
    // The default belongs to the family, not to the unit: molar_density and gas_molar_density hold
    // the same units but default to kmol/m3 and sm3/m3. A default need not be the SI unit either,
    // as bar is 1e5 Pa and d is 86400 s.
    const std::vector<std::pair<Q, const char*>> defaults = {
        {Q::fraction, ""}, {Q::time, "d"}, {Q::distance, "m"}, {Q::area, "m2"}, {Q::volume, "m3"},
        {Q::mass, "kg"}, {Q::mole, "kmol"}, {Q::temperature, "C"}, {Q::absolute_temperature, "K"},
        {Q::pressure, "bar"}, {Q::absolute_pressure, "bar"}, {Q::pressure_gradient, "bar/m"},
        {Q::density, "g/cm3"}, {Q::specific_volume, "m3/kg"}, {Q::molar_density, "kmol/m3"},
        {Q::molar_volume, "m3/kmol"}, {Q::gas_molar_density, "sm3/m3"}, {Q::gas_molar_volume, "m3/sm3"},
        {Q::viscosity, "cp"}, {Q::interfacial_tension, "dyn/cm"}, {Q::gas_oil_ratio, "sm3/stm3"},
        {Q::oil_fvf, "rm3/stm3"}, {Q::inverse_oil_fvf, "stm3/rm3"}, {Q::oil_gas_ratio, "stm3/sm3"},
        {Q::gas_fvf, "rm3/sm3"}, {Q::inverse_gas_fvf, "sm3/rm3"},
    };
    // A quantity without a line in this table would go unchecked, so the number of lines must
    // match kQuantityCount.
    ASSERT_EQ(defaults.size(), static_cast<std::size_t>(kQuantityCount));
    std::size_t memberships = 0;
    for (const auto& [q, label] : defaults) {
        SCOPED_TRACE(static_cast<int>(q));
        const UnitFamily& family = unit_family(q);
        EXPECT_EQ(units_of(family), expected_units(q));
        memberships += units_of(family).size();
        ASSERT_NE(family.default_unit(), nullptr);
        EXPECT_EQ(family.default_unit()->label(), label);
    }
    // The 182 units plus those held by a second family: 2 absolute temperatures, 8 absolute
    // pressures, 23 gas molar densities and 23 gas molar volumes make 238.
    EXPECT_EQ(memberships, 238u);

    // A sample of the names, not the full list. An empty name is expected for gas_molar_density.
    const std::vector<std::pair<Q, const char*>> names = {
        {Q::fraction, "fraction"}, {Q::time, "time"}, {Q::temperature, "temperature"},
        {Q::absolute_temperature, "absolute temperature"}, {Q::absolute_pressure, "absolute pressure"},
        {Q::gas_oil_ratio, "gas-oil ratio"}, {Q::oil_gas_ratio, "oil-gas ratio"},
        {Q::interfacial_tension, "interfacial tension"}, {Q::gas_molar_density, ""},
    };
    for (const auto& [q, name] : names) EXPECT_EQ(unit_family(q).quantity(), name);
}

// The expected numbers are typed in as literals and none is built from the constants at the top,
// so this test does not lean on the same arithmetic as the table.
TEST(UnitCatalogue, published_factors_and_offsets)
{
    struct Check {
        Quantity family;
        const char* word;
        // How many of the unit make one SI unit: a metre is 3.28084 ft.
        double factor;
        // Added after the factor and expressed in the unit itself: 273.15 K * 1.8 - 459.67 gives
        // 32 F.
        double offset;
    };
    // A gauge unit has the factor of its absolute partner and minus one atmosphere as its offset,
    // in its own scale: -1.01325 for barg, -760 for torrg. So 101325 Pa reads as 0 in each of
    // them.
    const Check checks[] = {
        {Quantity::distance, "ft", 3.2808398950131235, 0},
        {Quantity::pressure, "psia", 0.00014503773773020921, 0},
        {Quantity::mole, "scf", 836.61919715742704, 0},
        {Quantity::molar_density, "scf/bbl", 133.01182304089443, 0},
        {Quantity::gas_oil_ratio, "scf/stb", 5.614583333333333, 0},
        {Quantity::viscosity, "lbm/ft-s", 0.67196897513950682, 0},
        {Quantity::interfacial_tension, "lbf/ft", 0.068521765856791761, 0},
        {Quantity::time, "mo", 3.8025705376834734e-07, 0},
        {Quantity::temperature, "C", 1, -273.15},
        {Quantity::temperature, "F", 1.8, -459.67},
        {Quantity::temperature, "R", 1.8, 0},
        {Quantity::pressure, "barg", 1e-5, -1.01325},
        {Quantity::pressure, "Pag", 1, -101325},
        {Quantity::pressure, "kPag", 1e-3, -101.325},
        {Quantity::pressure, "MPag", 1e-6, -0.101325},
        {Quantity::pressure, "atmg", 1 / 101325.0, -1},
        {Quantity::pressure, "psig", 0.00014503773773020921, -14.695948775513449},
        {Quantity::pressure, "kgf/cm2g", 1 / 98066.5, -1.0332274527998859},
        {Quantity::pressure, "torrg", 760 / 101325.0, -760},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.word);
        const Units* unit = find_unit(c.family, c.word);
        ASSERT_NE(unit, nullptr);
        // The margin is relative because the factors run from about 4e-7 to 837; a fixed margin
        // that suits the large ones would say little about the small ones.
        EXPECT_NEAR(unit->factor, c.factor, 4e-16 * c.factor);
        // For a unit without an offset the margin becomes 0, so its offset must be exactly 0.
        EXPECT_NEAR(unit->offset, c.offset, 4e-16 * std::fabs(c.offset));
        // The tolerance grows with the offset: 2^-51 is about 4.44e-16, so F gets 459.67 *
        // 4.44e-16 = 2.04e-13, and a unit without an offset gets 0.
        EXPECT_DOUBLE_EQ(unit->zero_tolerance, std::fabs(c.offset) * std::ldexp(1.0, -51));
    }
}

// Covers the matching rules: longer words allowed by the & mark, upper and lower case, and words
// whose meaning depends on the family searched.
TEST(UnitCatalogue, abbreviations_and_spellings_shared_between_families)
{
    EXPECT_EQ(find_unit(Quantity::mole, "KMOLE"), find_unit(Quantity::mole, "kmol"));
    EXPECT_EQ(find_unit(Quantity::time, "minutes")->label(), "min");
    EXPECT_EQ(find_unit(Quantity::distance, "miles")->label(), "mi");
    // MI& takes any word that starts with MI, even one that is no unit at all. A caller that may
    // meet ordinary words has to reckon with such matches.
    EXPECT_EQ(find_unit(Quantity::distance, "MIXED")->label(), "mi");
    EXPECT_EQ(find_unit(Quantity::mole, "SFT3"), find_unit(Quantity::mole, "scf"));
    // A pressure word without a suffix means the absolute unit; gauge pressure needs the G.
    EXPECT_EQ(find_unit(Quantity::pressure, "PSI")->label(), "psia");
    EXPECT_EQ(find_unit(Quantity::pressure, "Psig")->label(), "psig");
    // The typed word must contain the whole stem, and km is shorter than KMOL. The distance unit
    // km is not found either, since only the mole family is searched.
    EXPECT_EQ(find_unit(Quantity::mole, "km"), nullptr);
    // PSI carries no & mark, so PSIG cannot pass as a longer form of it, and the absolute family
    // holds no gauge units.
    EXPECT_EQ(find_unit(Quantity::absolute_pressure, "PSIG"), nullptr);
    // The same spelling names different units in different families.
    EXPECT_EQ(find_unit(Quantity::gas_oil_ratio, "SM3/SM3")->label(), "sm3/stm3");
    EXPECT_EQ(find_unit(Quantity::oil_gas_ratio, "SM3/SM3")->label(), "stm3/sm3");
    // Here SM3/M3 is an amount per volume, 1 / V = 0.0422 kmol/m3. In the gas-oil ratio below the
    // same word is a plain ratio of size 1.
    EXPECT_EQ(find_unit(Quantity::molar_density, "SM3/M3")->label(), "sm3/m3");
    EXPECT_EQ(find_unit(Quantity::gas_oil_ratio, "SM3/M3")->label(), "sm3/stm3");
    // Only the fraction family holds the empty word.
    EXPECT_EQ(find_unit(Quantity::fraction, "")->label(), "");
    EXPECT_EQ(find_unit(Quantity::pressure, ""), nullptr);
}

// EXPECT_EQ asks for the identical double, while EXPECT_DOUBLE_EQ allows four units in the last
// place and so leaves room for a different order of rounding.
TEST(UnitCatalogue, derived_constants)
{
    const UnitConstants& k = unit_constants();
    // The divisor is V from the top written out as a number, in m3/kmol, so the constant is about
    // 0.0422 kmol/m3.
    EXPECT_DOUBLE_EQ(k.inverse_standard_molar_volume, 1 / 23.690417461829064);
    // This number is 2^-26, the square root of the double epsilon 2^-52. As a power of two it is
    // held exactly.
    EXPECT_EQ(k.numerical_tolerance, 1.4901161193847656e-08);
    // The two pressure bounds are 1e5 and 1e-13 times 101325 Pa. The logarithms checked below must
    // change along with them.
    EXPECT_DOUBLE_EQ(k.highest_pressure, 1.01325e10);
    EXPECT_DOUBLE_EQ(k.lowest_pressure, 1.01325e-08);
    EXPECT_DOUBLE_EQ(k.envelope_pressure_limit, 1e8);
    EXPECT_DOUBLE_EQ(k.ln_highest_pressure, std::log(1.01325e10));
    EXPECT_DOUBLE_EQ(k.ln_lowest_pressure, std::log(1.01325e-08));
    EXPECT_DOUBLE_EQ(k.water_density, 999.024);
    EXPECT_DOUBLE_EQ(k.standard_temperature, (60 + 459.67) / 1.8);
    EXPECT_EQ(k.standard_pressure, 101325.0);
}

}  // namespace
}  // namespace torquinal
