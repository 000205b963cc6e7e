/*
 * Builds the table of display units, grouped into families, and the constants computed through it.
 * build() makes the units with by_size, by_factor and reciprocals and appends one family per
 * Quantity value; catalogue() keeps the result for the whole process, and unit_family and
 * find_unit search it. A unit shows an SI value as si * factor + offset. Some unit objects sit in
 * two families at once, and units.cpp later rewrites factors and offsets through the pointers
 * handed out here, so such a change shows in both.
 */
#include "units/unit_catalogue.h"

#include <cmath>
#include <vector>

#include "base/num_constants.h"

namespace torquinal {

namespace {

// Exact decimal definitions of the base sizes, in SI.
constexpr double kFt = 0.3048;                 // m
constexpr double kIn = 0.0254;                 // m
constexpr double kYd = 0.9144;                 // m
constexpr double kMi = 1609.344;               // m
constexpr double kFt3 = 0.028316846592;        // m3
constexpr double kGal = 0.003785411784;        // m3
constexpr double kBbl = 0.158987294928;        // m3
constexpr double kAcre = 4046.8564224;         // m2
constexpr double kLbm = 0.45359237;            // kg (and lbmol in kmol)
constexpr double kLbf = 4.4482216152605;       // N
// One pound-force spread over a square inch: 4.4482216152605 / 0.00064516 gives about 6894.76 Pa.
constexpr double kPsi = kLbf / (kIn * kIn);    // Pa
// A pressure, unlike kLbf, which is a force: do not divide it by an area again.
constexpr double kKgf = 98066.5;               // Pa per kgf/cm2
constexpr double kMcf = 1000.0 * kFt3;
constexpr double kMMcf = 1e6 * kFt3;
// m3 of gas per kmol at 60 F and 1 atm: the field standard-volume units rest on it.
constexpr double kV = 23.690417461829064;

// The position in the vector is the numeric value of the Quantity, which is how unit_family finds
// a family.
struct Catalogue {
    std::vector<UnitFamily*> families;
};

// Units live for the whole process, like the keywords.
Units* by_size(std::initializer_list<const char*> spellings, const char* label, double size)
{
    // The size is how much SI one unit holds, while Units stores units per SI, hence the
    // reciprocal. For FT, 1 / 0.3048 is about 3.2808, so 10 ft converts to 10 / 3.2808 = 3.048 m.
    return new Units(spellings, {label}, 1.0 / size);
}

// Takes units per SI unit directly, with the offset added after scaling. For F, 300 K shows as 300
// * 1.8 - 459.67 = 80.33. Passing a size here instead of a factor would invert the conversion.
Units* by_factor(std::initializer_list<const char*> spellings, const char* label, double factor,
                 double offset = 0.0)
{
    return new Units(spellings, {label}, factor, offset);
}

// Makes the inverse of each unit, matching spellings and labels to it by position, so both lists
// need an entry for each unit. MOL/CM3 has factor 0.001, so its partner CM3/MOL gets 1000. Offsets
// are not carried over, so this suits pure scales only.
std::vector<Units*> reciprocals(const std::vector<Units*>& units,
                                const std::vector<std::vector<const char*>>& spellings,
                                const std::vector<const char*>& labels)
{
    std::vector<Units*> out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::vector<const char*> words = spellings[i];
        // The array constructor of Units receives no length; the null pointer marks the end of the
        // list.
        words.push_back(nullptr);
        const char* label[] = {labels[i], nullptr};
        out.push_back(new Units(words.data(), label, 1.0 / units[i]->factor));
    }
    return out;
}

// The order of the family calls below must follow the order of the Quantity enumerators, because
// the link between them is the position alone. A family inserted in the middle needs its
// enumerator at the same place.
Catalogue build()
{
    Catalogue c;
    // Without dflt the unit listed first serves as the default, so reordering a list can change
    // which unit is assumed for a bare number.
    auto family = [&c](const char* quantity, const std::vector<Units*>& units, Units* dflt = nullptr) {
        c.families.push_back(new UnitFamily(quantity, units, dflt));
    };

    std::vector<Units*> fraction = {
        by_size({""}, "", 1.0),
        by_size({"%"}, "%", 0.01),
        by_size({"PPM"}, "ppm", 1e-6),
    };
    family("fraction", fraction);

    // A year is 365.25 days, 31557600 s, and a month is a twelfth of that, 2629800 s or 30.4375
    // days. Calendar lengths play no part.
    family("time", {
        by_size({"D", "DAY&"}, "d", 86400.0),
        by_size({"S", "SEC&"}, "s", 1.0),
        by_size({"MIN&"}, "min", 60.0),
        by_size({"H", "HR&", "HOUR&"}, "h", 3600.0),
        by_size({"WK&", "WEEK&"}, "wk", 604800.0),
        by_size({"MO&"}, "mo", 2629800.0),
        by_size({"YR&", "YEAR&"}, "yr", 31557600.0),
        by_size({"A"}, "a", 31557600.0),
    });

    family("distance", {
        by_size({"M"}, "m", 1.0),
        by_size({"CM"}, "cm", 0.01),
        by_size({"MM"}, "mm", 0.001),
        by_size({"KM"}, "km", 1000.0),
        by_size({"FT", "FEET", "FOOT"}, "ft", kFt),
        by_size({"IN", "INCH&"}, "in", kIn),
        by_size({"YD", "YARD&"}, "yd", kYd),
        by_size({"MI&"}, "mi", kMi),
    });

    family("area", {
        by_size({"M2"}, "m2", 1.0),
        by_size({"CM2"}, "cm2", 1e-4),
        by_size({"MM2"}, "mm2", 1e-6),
        by_size({"KM2"}, "km2", 1e6),
        by_size({"HA", "HECT&"}, "ha", 1e4),
        by_size({"FT2"}, "ft2", kFt * kFt),
        by_size({"IN2"}, "in2", kIn * kIn),
        by_size({"YD2"}, "yd2", kYd * kYd),
        by_size({"MI2", "MILE2"}, "mi2", kMi * kMi),
        by_size({"ACRE&"}, "acre", kAcre),
    });

    // MCF is a thousand cubic feet and MMCF a million, not a mega-unit of a thousand. The acre
    // units multiply an area by a depth: an acre-ft is 4046.8564224 * 0.3048, about 1233.48 m3.
    family("volume", {
        by_size({"M3"}, "m3", 1.0),
        by_size({"DM3"}, "dm3", 1e-3),
        by_size({"CM3", "CC"}, "cm3", 1e-6),
        by_size({"MM3"}, "mm3", 1e-9),
        by_size({"L"}, "l", 1e-3),
        by_size({"DL"}, "dl", 1e-4),
        by_size({"ML"}, "ml", 1e-6),
        by_size({"FT3", "CF&"}, "ft3", kFt3),
        by_size({"IN3", "CI&"}, "in3", kIn * kIn * kIn),
        by_size({"YD3", "CY&"}, "yd3", kYd * kYd * kYd),
        by_size({"GAL&"}, "gal", kGal),
        by_size({"BBL"}, "bbl", kBbl),
        by_size({"MCF"}, "Mcf", kMcf),
        by_size({"MMCF"}, "MMcf", kMMcf),
        by_size({"ACRE-I&"}, "acre-in", kAcre * kIn),
        by_size({"ACRE-F&"}, "acre-ft", kAcre * kFt),
    });

    // T and TON differ: T is 1000 kg, TON is 2000 lbm or 907.18474 kg.
    family("mass", {
        by_size({"KG"}, "kg", 1.0),
        by_size({"G"}, "g", 0.001),
        by_size({"LBM", "LB"}, "lbm", kLbm),
        by_size({"T", "TONNE"}, "t", 1000.0),
        by_size({"TON"}, "ton", 2000.0 * kLbm),
    });

    // Standard volumes count as amounts of substance: 1 kmol shows as about 23.69 sm3, or 23.69 /
    // 0.0283168 = about 836.62 scf. A change of standard conditions rescales SM3 but leaves the
    // SCF units at 60 F and 1 atm.
    family("mole", {
        by_size({"KMOL&", "KGMOL&", "KG-MOL&"}, "kmol", 1.0),
        by_size({"MOL&", "GMOL&", "G-MOL&"}, "mol", 0.001),
        by_size({"LBMOL&", "LB-MOL&"}, "lbmol", kLbm),
        by_factor({"SM3"}, "sm3", kV),
        by_factor({"SCF", "SFT3"}, "scf", kV / kFt3),
        by_factor({"MSCF"}, "Mscf", kV / kMcf),
        by_factor({"MMSCF"}, "MMscf", kV / kMMcf),
    });

    // K and R have no offset, so the same two objects can serve the absolute temperature family as
    // well.
    Units* kelvin = by_factor({"K", "KEL&"}, "K", 1.0);
    Units* rankine = by_factor({"R", "RAN&"}, "R", 1.8);
    family("temperature", {
        by_factor({"C", "CEL&"}, "C", 1.0, -273.15),
        kelvin,
        by_factor({"F", "FAH&"}, "F", 1.8, -459.67),
        rankine,
    });
    family("absolute temperature", {kelvin, rankine});

    // Kept as a list of its own because these units, the same objects, go into both pressure
    // families.
    const std::vector<Units*> absolute = {
        by_size({"BARA", "BAR"}, "bar", 1e5),
        by_size({"PAA", "PA"}, "Pa", 1.0),
        by_size({"KPAA", "KPA"}, "kPa", 1e3),
        by_size({"MPAA", "MPA"}, "MPa", 1e6),
        by_size({"ATMA", "ATM"}, "atm", kAtmosphere),
        by_size({"PSIA", "PSI"}, "psia", kPsi),
        by_size({"KGF/CM2", "KGF/CM2A", "KG/CM2", "KG/CM2A"}, "kgf/cm2", kKgf),
        by_size({"TORRA", "TORR"}, "torr", kAtmosphere / 760.0),
    };
    // A gauge unit shows (SI pressure - zero) in its own scale; the zero starts at 1 atm.
    auto gauge = [](std::initializer_list<const char*> spellings, const char* label, double size) {
        // For barg the factor is 1e-5 and the offset -1.01325, so 201325 Pa shows as 2.01325 -
        // 1.01325 = 1 barg. set_zero_gauge later replaces the offset.
        return by_factor(spellings, label, 1.0 / size, -kAtmosphere / size);
    };
    // A copy, so that the gauge units appended below stay out of the absolute family. Starting
    // with the absolute ones also keeps bar as the default.
    std::vector<Units*> pressure = absolute;
    for (Units* u : {
             gauge({"BARG"}, "barg", 1e5),
             gauge({"PAG"}, "Pag", 1.0),
             gauge({"KPAG"}, "kPag", 1e3),
             gauge({"MPAG"}, "MPag", 1e6),
             gauge({"ATMG"}, "atmg", kAtmosphere),
             gauge({"PSIG"}, "psig", kPsi),
             gauge({"KG/CM2G", "KGF/CM2G"}, "kgf/cm2g", kKgf),
             gauge({"TORRG"}, "torrg", kAtmosphere / 760.0),
         })
        pressure.push_back(u);
    family("pressure", pressure);
    family("absolute pressure", absolute);

    family("pressure gradient", {
        by_size({"BAR/M"}, "bar/m", 1e5),
        by_size({"PA/M"}, "Pa/m", 1.0),
        by_size({"KPA/M"}, "kPa/m", 1e3),
        by_size({"MPA/M"}, "MPa/m", 1e6),
        by_size({"ATM/M"}, "atm/m", kAtmosphere),
        by_size({"ATM/FT"}, "atm/ft", kAtmosphere / kFt),
        by_size({"PSI/FT"}, "psi/ft", kPsi / kFt),
        by_size({"KGF/CM2/M", "KGF/CM2-M", "KG/CM2/M", "KG/CM2-M"}, "kgf/cm2/m", kKgf),
    });

    // The position of G/CM3 matters: the family call below picks its default by index.
    std::vector<Units*> density = {
        by_size({"KG/M3"}, "kg/m3", 1.0),
        by_size({"G/CM3", "G/CC"}, "g/cm3", 1000.0),
        by_size({"G/L"}, "g/l", 1.0),
        by_size({"KG/DM3"}, "kg/dm3", 1000.0),
        by_size({"KG/L"}, "kg/l", 1000.0),
        by_size({"LBM/FT3", "LB/FT3", "LBM/CF", "LB/CF"}, "lbm/ft3", kLbm / kFt3),
        by_size({"LBM/GAL", "LB/GAL"}, "lbm/gal", kLbm / kGal),
        by_size({"LBM/BBL", "LB/BBL"}, "lbm/bbl", kLbm / kBbl),
        by_size({"LBM/MCF", "LB/MCF"}, "lbm/Mcf", kLbm / kMcf),
        by_size({"LBM/MMCF", "LB/MMCF"}, "lbm/MMcf", kLbm / kMMcf),
    };
    // Passes g/cm3 as the default although kg/m3 stands first in the list.
    family("density", density, density[1]);

    family("specific volume", {
        by_size({"M3/KG"}, "m3/kg", 1.0),
        by_size({"CM3/G", "CC/G"}, "cm3/g", 0.001),
        by_size({"L/G"}, "l/g", 1.0),
        by_size({"DM3/KG"}, "dm3/kg", 0.001),
        by_size({"L/KG"}, "l/kg", 0.001),
        by_size({"FT3/LBM", "FT3/LB", "CF/LBM", "CF/LB"}, "ft3/lbm", kFt3 / kLbm),
        by_size({"GAL/LBM", "GAL/LB"}, "gal/lbm", kGal / kLbm),
        by_size({"BBL/LBM", "BBL/LB"}, "bbl/lbm", kBbl / kLbm),
        by_size({"MCF/LBM", "MCF/LB"}, "Mcf/lbm", kMcf / kLbm),
        by_size({"MMCF/LBM", "MMCF/LB"}, "MMcf/lbm", kMMcf / kLbm),
    });

    // The metric standard-volume units take V as a factor directly (and are
    // rescaled by the standard conditions); the field ones rest on 60 F, 1 atm.
    const std::vector<Units*> molar_density = {
        by_size({"KMOL/M3", "KGMOL/M3"}, "kmol/m3", 1.0),
        by_size({"MOL/CM3", "MOL/CC", "GMOL/CM3", "GMOL/CC"}, "mol/cm3", 1000.0),
        by_size({"MOL/L", "GMOL/L"}, "mol/l", 1.0),
        by_size({"KMOL/DM3", "KGMOL/DM3"}, "kmol/dm3", 1000.0),
        by_size({"KMOL/L", "KGMOL/L"}, "kmol/l", 1000.0),
        by_size({"LBMOL/FT3", "LBMOL/CF"}, "lbmol/ft3", kLbm / kFt3),
        by_size({"LBMOL/GAL"}, "lbmol/gal", kLbm / kGal),
        by_size({"LBMOL/BBL"}, "lbmol/bbl", kLbm / kBbl),
        by_size({"LBMOL/MCF"}, "lbmol/Mcf", kLbm / kMcf),
        by_size({"LBMOL/MMCF"}, "lbmol/MMcf", kLbm / kMMcf),
        by_factor({"SM3/CM3", "SM3/CC"}, "sm3/cm3", kV * 1e-6),
        by_factor({"SM3/DM3"}, "sm3/dm3", kV * 1e-3),
        by_factor({"SM3/L"}, "sm3/l", kV * 1e-3),
        by_factor({"SM3/M3"}, "sm3/m3", kV),
        by_factor({"SCF/FT3", "SCF/CF&", "MSCF/MCF"}, "scf/ft3", kV),
        by_factor({"MSCF/FT3", "MSCF/CF&", "MMSCF/MCF"}, "Mscf/ft3", kV / 1000.0),
        by_factor({"MMSCF/FT3", "MMSCF/CF&"}, "MMscf/ft3", kV / 1e6),
        by_factor({"SCF/GAL"}, "scf/gal", kV * kGal / kFt3),
        by_factor({"MSCF/GAL"}, "Mscf/gal", kV * kGal / kMcf),
        by_factor({"MMSCF/GAL"}, "MMscf/gal", kV * kGal / kMMcf),
        by_factor({"SCF/BBL"}, "scf/bbl", kV * kBbl / kFt3),
        by_factor({"MSCF/BBL"}, "Mscf/bbl", kV * kBbl / kMcf),
        by_factor({"MMSCF/BBL"}, "MMscf/bbl", kV * kBbl / kMMcf),
    };
    // The spellings and labels run parallel to the 23 entries of molar_density. A unit added there
    // needs its entry at the same position in both lists here, and the indices 10 to 13 used below
    // must still point at the SM3 units.
    std::vector<Units*> molar_volume = reciprocals(
        molar_density,
        {{"M3/KMOL", "M3/KGMOL"}, {"CM3/MOL", "CC/MOL", "CM3/GMOL", "CC/GMOL"}, {"L/MOL", "L/GMOL"},
         {"DM3/KMOL", "DM3/KGMOL"}, {"L/KMOL", "L/KGMOL"}, {"FT3/LBMOL", "CF/LBMOL"}, {"GAL/LBMOL"},
         {"BBL/LBMOL"}, {"MCF/LBMOL"}, {"MMCF/LBMOL"}, {"CM3/SM3", "CC/SM3"}, {"DM3/SM3"}, {"L/SM3"},
         {"M3/SM3"}, {"FT3/SCF", "CF/SCF", "MCF/MSCF"}, {"FT3/MSCF", "CF/MSCF", "MCF/MMSCF"},
         {"FT3/MMSCF", "CF/MMSCF"}, {"GAL/SCF"}, {"GAL/MSCF"}, {"GAL/MMSCF"}, {"BBL/SCF"}, {"BBL/MSCF"},
         {"BBL/MMSCF"}},
        {"m3/kmol", "cm3/mol", "l/mol", "dm3/kmol", "l/kmol", "ft3/lbmol", "gal/lbmol", "bbl/lbmol",
         "Mcf/lbmol", "MMcf/lbmol", "cm3/sm3", "dm3/sm3", "l/sm3", "m3/sm3", "ft3/scf", "ft3/Mscf",
         "ft3/MMscf", "gal/scf", "gal/Mscf", "gal/MMscf", "bbl/scf", "bbl/Mscf", "bbl/MMscf"});
    // The metric ones divide by V itself, as they are rescaled later.
    molar_volume[10]->factor = 1e6 / kV;
    // Entries 10 to 13 are CM3/SM3, DM3/SM3, L/SM3 and M3/SM3. Dividing a scale by V is the form
    // set_standard_conditions uses too, whereas the reciprocal of a rounded product such as kV *
    // 1e-6 could differ in the last bit.
    molar_volume[11]->factor = 1000.0 / kV;
    molar_volume[12]->factor = 1000.0 / kV;
    molar_volume[13]->factor = 1.0 / kV;
    family("molar density", molar_density);
    family("molar volume", molar_volume);
    // The gas families reuse the unit objects of the two families above and differ in the default,
    // index 13: sm3/m3 here and m3/sm3 in the next call. Rescaling a unit therefore reaches both
    // of its families.
    family("", molar_density, molar_density[13]);
    family("", molar_volume, molar_volume[13]);

    // MPA-S is a millipascal second, size 0.001, although MPA in the pressure family is 1e6 Pa. A
    // word has a meaning only within its family.
    family("viscosity", {
        by_size({"CP"}, "cp", 0.001),
        by_size({"P", "POISE"}, "P", 0.1),
        by_size({"PA-S&"}, "Pa-s", 1.0),
        by_size({"MPA-S&"}, "mPa-s", 0.001),
        by_size({"PSI-S&"}, "psi-s", kPsi),
        by_size({"LBM/FT-S", "LB/FT-S"}, "lbm/ft-s", kLbm / kFt),
        by_size({"LBM/FT-H", "LB/FT-H"}, "lbm/ft-h", kLbm / (kFt * 3600.0)),
    });

    // MN/M is likewise a millinewton per metre, the same size as DYN/CM.
    family("interfacial tension", {
        by_size({"DYN/CM", "DYNE/CM", "DYNES/CM"}, "dyn/cm", 0.001),
        by_size({"N/M"}, "N/m", 1.0),
        by_size({"MN/M"}, "mN/m", 0.001),
        by_size({"LBF/FT"}, "lbf/ft", kLbf / kFt),
    });

    // The SI value is a plain ratio of volumes, so 100 scf/stb becomes 100 * 0.0283168 / 0.158987,
    // about 17.81. SM3/SM3 is also accepted by the oil-gas ratio, so a lookup needs the right
    // quantity.
    family("gas-oil ratio", {
        by_factor({"SM3/STM3", "SM3/SM3", "SM3/M3"}, "sm3/stm3", 1.0),
        by_size({"SCF/STB"}, "scf/stb", kFt3 / kBbl),
        by_size({"MSCF/STB"}, "Mscf/stb", kMcf / kBbl),
        by_size({"MMSCF/STB"}, "MMscf/stb", kMMcf / kBbl),
    });
    // Both units divide like by like, m3 by m3 or barrel by barrel, so the number is the same and
    // both factors are 1. The inverse family after it follows the same rule.
    family("", {
        by_factor({"RM3/STM3", "RM3/SM3", "RM3/M3"}, "rm3/stm3", 1.0),
        by_factor({"RB/STB"}, "rb/stb", 1.0),
    });
    family("", {
        by_factor({"STM3/RM3", "SM3/RM3", "M3/RM3"}, "stm3/rm3", 1.0),
        by_factor({"STB/RB"}, "stb/rb", 1.0),
    });
    family("oil-gas ratio", {
        by_factor({"STM3/SM3", "SM3/SM3", "M3/SM3"}, "stm3/sm3", 1.0),
        by_size({"STB/SCF"}, "stb/scf", kBbl / kFt3),
        by_size({"STB/MSCF"}, "stb/Mscf", kBbl / kMcf),
        by_size({"STB/MMSCF"}, "stb/MMscf", kBbl / kMMcf),
    });
    // Here a barrel stands over a cubic foot, so the factor is not 1: 1 rb/scf is 0.158987 /
    // 0.0283168, about 5.6146 rm3/sm3.
    family("", {
        by_factor({"RM3/SM3"}, "rm3/sm3", 1.0),
        by_size({"RB/SCF"}, "rb/scf", kBbl / kFt3),
        by_size({"RB/MSCF"}, "rb/Mscf", kBbl / kMcf),
        by_size({"RB/MMSCF"}, "rb/MMscf", kBbl / kMMcf),
    });
    family("", {
        by_factor({"SM3/RM3"}, "sm3/rm3", 1.0),
        by_size({"SCF/RB"}, "scf/rb", kFt3 / kBbl),
        by_size({"MSCF/RB"}, "Mscf/rb", kMcf / kBbl),
        by_size({"MMSCF/RB"}, "MMscf/rb", kMMcf / kBbl),
    });
    // By now 26 families have been appended, the value of kQuantityCount.
    return c;
}

// Never destroyed: units and families live until the process ends, and
// other static objects may still convert values while the process exits.
const Catalogue& catalogue()
{
    // A static local is built on the first call, so a static initialiser in another source file
    // can already ask for a unit, whichever file is initialised first.
    static const Catalogue* c = new Catalogue(build());
    return *c;
}

// Build the families during static initialisation, so that a duplicate
// spelling ends the program before it reads any input.
[[maybe_unused]] const bool catalogue_built = (catalogue(), true);

// Goes through the unit table rather than repeating conversion factors, so the families must be
// complete before it runs; find_unit sees to that by building them on demand.
UnitConstants build_constants()
{
    // The result of find_unit is used without a null test, so each word below must be a spelling
    // held by the family named beside it.
    auto to_si = [](Quantity q, const char* word, double value) { return find_unit(q, word)->to_si(value); };
    UnitConstants k{};
    // Fixed at 60 F and 1 atm. The molar volume that follows set_standard_conditions is the one in
    // unit_state().
    k.standard_molar_volume = kV;
    k.inverse_standard_molar_volume = 1.0 / kV;
    // 2^-52 is a power of two with an even exponent, so its root 2^-26, about 1.49e-8, is exact.
    k.numerical_tolerance = std::sqrt(std::ldexp(1.0, -52));
    k.highest_pressure = to_si(Quantity::pressure, "ATM", 1e5);
    k.lowest_pressure = to_si(Quantity::pressure, "ATM", 1e-13);
    k.envelope_pressure_limit = to_si(Quantity::pressure, "BAR", 1000.0);
    // Natural logarithms of the limits in Pa, about 23.04 and -18.41, so the two pressures must be
    // set first.
    k.ln_highest_pressure = std::log(k.highest_pressure);
    k.ln_lowest_pressure = std::log(k.lowest_pressure);
    k.water_density = to_si(Quantity::density, "G/CM3", 0.999024);
    // (60 + 459.67) / 1.8 gives 288.7056 K.
    k.standard_temperature = to_si(Quantity::temperature, "F", 60.0);
    k.standard_pressure = to_si(Quantity::pressure, "ATM", 1.0);
    return k;
}

}  // namespace

const UnitFamily& unit_family(Quantity quantity)
{
    // The index is not range checked: quantity must be one of the enumerators, not a count or an
    // arbitrary cast.
    return *catalogue().families[static_cast<std::size_t>(quantity)];
}

// The pointer is to the shared, modifiable unit, which is how units.cpp rescales units in place.
Units* find_unit(Quantity quantity, std::string_view word) { return unit_family(quantity).find_unit(word); }

const UnitConstants& unit_constants()
{
    // Computed on first use and constant afterwards; later changes of the standard conditions or
    // of zero gauge do not reach these values.
    static const UnitConstants constants = build_constants();
    return constants;
}

}  // namespace torquinal
