/*
 * Supplies pure-component properties for components that are recognised by name. A fixed table is
 * turned once into shared records indexed by upper-case alias; a lookup finds the record, and its
 * values go only into the fields the component still lacks. A name that the table does not know
 * but that reads as N-C and a carbon number gets values from the Twu paraffin correlation instead.
 * The stored records keep the units of the table, so they are not ordinary component records: the
 * conversion to the units of a component happens when one is filled.
 */
#include "fluid/comp_library.h"

#include "base/num_constants.h"
#include "fluid/twu_props.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace torquinal {

namespace {

// Columns: MW, Tb (K), Tc (K), Pc (bar), Vc (cm3/mol), Zc, AF, VL (cm3/mol), TL (K),
// parachor, liquid viscosity at Tb (cp), viscosity-temperature coefficient.
const CompLibrary::LibraryRow kRows[] = {
    {4.003, 4.3, 5.19, 2.27, 57.3, 0.301, -0.39, 32.54, 4.3, 19.2, kMissing, kMissing, "Helium", {"HE", "HELIUM"}},
    {20.18, 27.07, 44.4, 27.6, 41.7, 0.312, -0.016, 16.76, 27, 41.3, kMissing, kMissing, "Neon", {"NE", "NEON"}},
    {39.948, 87.27, 150.86, 48.98, 74.57, 0.291, -0.002, 29.1, 90, 74.7, kMissing, kMissing, "Argon", {"AR", "ARGON"}},
    {83.8, 119.74, 209.4, 55, 91.2, 0.288, kMissing, 34.63, 120, 148.8, kMissing, kMissing, "Krypton", {"KR", "KRYPTON"}},
    {131.29, 165.01, 289.74, 58.4, 118, 0.286, kMissing, 42.91, 165, 229, kMissing, kMissing, "Xenon", {"XE", "XENON"}},
    {222.018, 209.8, 377, 63, 140, 0.281, kMissing, 50.46, 211.15, 382.3, kMissing, kMissing, "Radon", {"RN", "RADON"}},
    {2.016, 20.27, 32.98, 12.93, 64.2, 0.303, -0.217, 28.39, 20, 35, kMissing, kMissing, "Hydrogen", {"H2", "HYDROGEN"}},
    {28.014, 77.35, 126.2, 33.98, 90.1, 0.289, 0.037, 34.84, 78, 59.1, 0.1612, 2.955, "Nitrogen", {"N2", "NITROGEN"}},
    {28.01, 81.66, 132.85, 34.94, 93.1, 0.292, 0.045, 34.88, 81, 61.7, kMissing, kMissing, "Carbon Monoxide", {"CO"}},
    {31.999, 90.17, 154.58, 50.43, 73.37, 0.288, kMissing, 27.85, 90, 53.1, kMissing, kMissing, "Oxygen", {"O2", "OXYGEN"}},
    {30.006, 121.38, 180, 64.8, 58, 0.251, 0.582, 23.44, 121, 56.6, kMissing, kMissing, "Nitric Oxide", {"NO"}},
    {44.013, 184.67, 309.6, 72.55, 97, 0.273, kMissing, 35.9, 184, 41.3, kMissing, kMissing, "Nitrous Oxide", {"N2O"}},
    {44.01, kMissing, 304.12, 73.74, 94.07, 0.274, 0.225, 48.25, 273.15, 80, 0.5064, 4.232, "Carbon Dioxide", {"CO2"}},
    {34.082, 212.84, 373.4, 89.63, 98, 0.283, 0.09, 34.32, 214, 80.1, 0.2882, 4.516, "Hydrogen Sulfide", {"H2S"}},
    {17.031, 239.82, 405.4, 113.53, 72.47, 0.255, 0.257, 24.96, 239.15, 58, kMissing, kMissing, "Ammonia", {"NH3", "AMMONIA"}},
    {64.065, 263.13, 430.8, 78.84, 122, 0.269, kMissing, 44.03, 263.15, 127.3, kMissing, kMissing, "Sulfur Dioxide", {"SO2"}},
    {46.006, 294.3, 431, 101, 167.8, kMissing, 0.834, 31.73, 293.15, 72.8, kMissing, kMissing, "Nitrogen Dioxide", {"NO2"}},
    {92.011, 302.22, 431.01, 101, 167, kMissing, 1.007, 63.59, 293.15, 145.6, kMissing, kMissing, "Nitrogen Tetroxide", {"N2O4"}},
    {18.015, 373.15, 647.14, 220.64, 55.95, 0.229, 0.344, 18.07, 298.15, 52.8, 0.2646, 4.953, "Water", {"H2O", "WATER"}},
    {16.043, 111.66, 190.56, 45.99, 98.6, 0.286, 0.011, 35.54, 90.68, 71, 0.1171, 2.176, "Methane", {"C1", "CH4", "METHANE"}},
    {30.07, 184.55, 305.32, 48.72, 145.5, 0.279, 0.099, 46.15, 90.36, 111, 0.1703, 1.958, "Ethane", {"C2", "C2H6", "ETHANE"}},
    {44.097, 231.02, 369.83, 42.48, 200, 0.276, 0.152, 74.87, 233.15, 151, 0.2024, 2.194, "Propane", {"C3", "C3H8", "PROPANE"}},
    {42.081, 240.34, 398.25, 55.75, 162.8, 0.274, 0.13, 71.76, 233.15, 132, kMissing, kMissing, "Cyclopropane", {"C-C3", "CYCLO-C3", "C-PROPANE", "CYCLOPROPANE"}},
    {58.123, 261.34, 407.85, 36.4, 262.7, 0.278, 0.186, 104.36, 298.15, 188.8, 0.2323, 2.746, "Isobutane", {"I-C4", "ISO-C4", "I-BUTANE", "ISOBUTANE"}},
    {58.123, 272.66, 425.12, 37.96, 255, 0.274, 0.2, 100.48, 298.15, 191, 0.2055, 2.35, "Butane", {"N-C4", "N-BUTANE", "BUTANE"}},
    {72.15, 282.65, 433.75, 31.99, 303.2, 0.269, 0.197, 122.16, 298.15, 225.9, 0.3055, 3.586, "Neopentane", {"NEO-C5", "NEOPENTANE"}},
    {56.108, 285.64, 460, 49.9, 218, 0.275, 0.185, 81.43, 298.15, 166, kMissing, kMissing, "Cyclobutane", {"C-C4", "CYCLO-C4", "C-BUTANE", "CYCLOBUTANE"}},
    {72.15, 300.99, 460.39, 33.81, 308.3, 0.272, 0.229, 116.46, 298.15, 227.4, 0.2089, 2.765, "Isopentane", {"I-C5", "ISO-C5", "I-PENTANE", "ISOPENTANE"}},
    {72.15, 309.22, 469.7, 33.7, 311, 0.268, 0.252, 115.22, 298.15, 231, 0.1985, 2.41, "Pentane", {"N-C5", "N-PENTANE", "PENTANE"}},
    {70.134, 322.38, 511.6, 45.08, 260, 0.276, kMissing, 94.73, 298.15, 203, 0.323, 3.06, "Cyclopentane", {"C-C5", "CYCLO-C5", "C-PENTANE", "CYCLOPENTANE"}},
    {86.177, 322.87, 488.7, 30.8, 359.1, 0.272, 0.233, 133.73, 298.15, 263, kMissing, kMissing, "2,2-Dimethylbutane", {"22DM-C4", "22DM-BUTANE"}},
    {86.177, 331.12, 499.9, 31.3, 357.6, 0.269, 0.248, 131.17, 298.15, 263.4, kMissing, kMissing, "2,3-Dimethylbutane", {"23DM-C4", "23DM-BUTANE"}},
    {86.177, 333.4, 497.5, 30.1, 366.7, 0.267, 0.278, 132.89, 298.15, 268.8, kMissing, kMissing, "2-Methylpentane", {"2M-C5", "2M-PENTANE"}},
    {86.177, 336.4, 504.4, 31.2, 366.7, 0.273, 0.273, 130.62, 298.15, 267.4, kMissing, kMissing, "3-Methylpentane", {"3M-C5", "3M-PENTANE"}},
    {86.177, 341.88, 507.6, 30.25, 368, 0.264, 0.3, 131.59, 298.15, 271, 0.2041, 2.483, "Hexane", {"N-C6", "N-HEXANE", "HEXANE"}},
    {84.161, 344.98, 532.79, 37.84, 319, 0.272, 0.227, 113.13, 298.15, 243, 0.3008, 2.919, "Methylcyclopentane", {"MC-C5", "MC-PENTANE"}},
    {100.204, 352.32, 520.4, 27.7, 415.8, 0.266, 0.287, 149.67, 298.15, 305.9, kMissing, kMissing, "2,2-Dimethylpentane", {"22DM-C5", "22DM-PENTANE"}},
    {78.114, 353.24, 562.05, 48.95, 256, 0.268, 0.21, 89.41, 298.15, 205.1, 0.3199, 3.453, "Benzene", {"Benzene"}},
    {100.204, 353.62, 519.7, 27.4, 417.5, 0.265, 0.304, 149.95, 298.15, 306.6, kMissing, kMissing, "2,4-Dimethylpentane", {"24DM-C5", "24DM-PENTANE"}},
    {84.161, 353.93, 553.5, 40.73, 308, 0.273, 0.211, 108.75, 298.15, 240.8, 0.4091, 4.189, "Cyclohexane", {"C-C6", "CYCLO-C6", "C-HEXANE", "CYCLOHEXANE"}},
    {100.204, 354.01, 531.1, 29.5, 397.6, 0.266, 0.25, 146.15, 298.15, 299, kMissing, kMissing, "2,2,3-Trimethylbutane", {"223TM-C4", "223TM-BUTANE"}},
    {100.204, 359.19, 536.3, 29.5, 414.1, 0.274, 0.269, 145.4, 298.15, 303, kMissing, kMissing, "3,3-Dimethylpentane", {"33DM-C5", "33DM-PENTANE"}},
    {100.204, 362.91, 537.3, 29.1, 393, 0.256, 0.297, 145.05, 298.15, 303.4, kMissing, kMissing, "2,3-Dimethylpentane", {"23DM-C5", "23DM-PENTANE"}},
    {100.204, 363.18, 530.1, 27.3, 421, 0.261, 0.331, 148.6, 298.15, 308.8, kMissing, kMissing, "2-Methylhexane", {"2M-C6", "2M-HEXANE"}},
    {100.204, 365, 535.2, 28.1, 404, 0.255, 0.323, 146.74, 298.15, 307.4, kMissing, kMissing, "3-Methylhexane", {"3M-C6", "3M-HEXANE"}},
    {100.204, 366.63, 540.5, 28.9, 415.8, 0.267, 0.311, 144.4, 298.15, 305, kMissing, kMissing, "3-Ethylpentane", {"3E-C5", "3E-PENTANE"}},
    {100.204, 371.57, 540.2, 27.4, 428, 0.261, 0.35, 147.47, 298.15, 311, kMissing, kMissing, "Heptane", {"N-C7", "N-HEPTANE", "HEPTANE"}},
    {98.188, 374.09, 572.19, 34.71, 368, 0.268, 0.235, 128.35, 298.15, 280.8, 0.3307, 2.912, "Methylcyclohexane", {"MC-C6", "MC-HEXANE"}},
    {98.188, 376.59, 569.5, 33.97, 375, 0.269, 0.27, 128.83, 298.15, 283, kMissing, kMissing, "Ethylcyclopentane", {"EC-C5", "EC-PENTANE"}},
    {92.141, 383.79, 591.75, 41.08, 316, 0.264, 0.264, 106.87, 298.15, 245.1, 0.2357, 3.062, "Toluene", {"Toluene"}},
    {98.188, 391.95, 604.3, 38.4, 359, 0.274, 0.242, 121.73, 298.15, 280, kMissing, kMissing, "Cycloheptane", {"C-C7", "CYCLO-C7", "C-HEPTANE", "CYCLOHEPTANE"}},
    {114.231, 398.82, 568.7, 24.9, 492, 0.259, 0.399, 163.53, 298.15, 351, kMissing, kMissing, "Octane", {"N-C8", "N-OCTANE", "OCTANE"}},
    {106.167, 409.36, 617.15, 36.09, 374, 0.263, 0.304, 123.08, 298.15, 285.1, 0.2364, 2.677, "Ethylbenzene", {"E-Benzene"}},
    {106.167, 411.53, 616.2, 35.11, 378, 0.259, 0.322, 123.93, 298.15, 285.1, 0.2197, 2.552, "p-Xylene", {"P-Xylene"}},
    {106.167, 412.34, 617, 35.41, 375, 0.259, 0.327, 123.47, 298.15, 285.1, 0.2197, 2.552, "m-Xylene", {"M-Xylene"}},
    {106.167, 417.59, 630.3, 37.32, 370, 0.263, 0.312, 121.25, 298.15, 285.1, 0.2454, 2.833, "o-Xylene", {"O-Xylene"}},
    {128.258, 423.97, 594.6, 22.9, 555, 0.257, 0.445, 179.7, 298.15, 391, kMissing, kMissing, "Nonane", {"N-C9", "N-NONANE", "NONANE"}},
    {112.215, 424.31, 647.2, 35.7, 410, 0.271, 0.254, 134.87, 298.15, 320, kMissing, kMissing, "Cyclooctane", {"C-C8", "CYCLO-C8", "C-OCTANE", "CYCLOOCTANE"}},
    {120.194, 425.52, 631, 32.09, 434.7, 0.261, 0.326, 140.17, 298.15, 322.9, 0.2312, 2.712, "Cumene", {"Cumene", "I-C3-BENZENE", "1ME-BENZENE"}},
    {120.194, 432.35, 638.35, 32, 440, 0.265, 0.345, 140.2, 298.15, 325.1, kMissing, kMissing, "Propylbenzene", {"P-Benzene"}},
    {120.194, 435.13, 640.2, 32.3, 440, 0.259, 0.364, 139.6, 293.15, 325.1, kMissing, kMissing, "1-Ethyl-4-methylbenzene", {"1E4M-Benzene"}},
    {120.194, 437.9, 637.3, 31.27, 430, 0.252, 0.399, 142.99, 298.15, 325.1, kMissing, kMissing, "1,3,5-Trimethylbenzene", {"135TM-Benzene"}},
    {120.194, 442.49, 649.1, 32.32, 435, 0.256, 0.377, 136, 278.7, 325.1, kMissing, kMissing, "1,2,4-Trimethylbenzene", {"124TM-Benzene"}},
    {142.285, 447.3, 617.7, 21.1, 624, 0.256, 0.49, 195.95, 298.15, 431, kMissing, kMissing, "Decane", {"N-C10", "N-DECANE", "DECANE"}},
    {120.194, 449.23, 664.5, 34.54, 435, 0.267, 0.367, 133.22, 278.7, 325.1, kMissing, kMissing, "1,2,3-Trimethylbenzene", {"123TM-Benzene"}},
    {156.312, 469.08, 639, 19.8, 689, 0.257, 0.537, 212.24, 298.15, 471, kMissing, kMissing, "Undecane", {"N-C11", "N-UNDECANE", "UNDECANE"}},
    {170.338, 489.48, 658, 18.2, 754, 0.251, 0.576, 228.59, 298.15, 511, kMissing, kMissing, "Dodecane", {"N-C12", "N-DODECANE", "DODECANE"}},
    {128.174, 491.16, 748.4, 40.5, 407, 0.265, 0.304, 129.13, 333.15, 311.1, 0.2769, 3.211, "Naphthalene", {"Naphthalene"}},
    {184.365, 508.63, 675, 16.8, 823, 0.246, 0.618, 244.94, 298.15, 551, kMissing, kMissing, "Tridecane", {"N-C13", "N-TRIDECANE", "TRIDECANE"}},
    {142.2, 514.2, 761, 35.4, 462, 0.258, 0.374, 145.77, 333.15, 351.1, kMissing, kMissing, "2-Methylnaphthalene", {"2M-Naphthalene"}},
    {142.2, 517.84, 772, 36, 462, 0.259, 0.348, 139.37, 293.15, 351.1, kMissing, kMissing, "1-Methylnaphthalene", {"1M-Naphthalene"}},
    {198.392, 526.76, 693, 15.7, 894, 0.244, 0.644, 261.32, 298.15, 591, kMissing, kMissing, "Tetradecane", {"N-C14", "N-TETRADECANE", "TETRADECANE"}},
    {168.238, 537.65, 760, 27.1, 563, 0.241, 0.481, 167.23, 293.15, 419.2, kMissing, kMissing, "Diphenylmethane", {"DPH-C1", "DPH-METHANE"}},
    {212.419, 543.83, 708, 14.8, 966, 0.243, 0.685, 277.71, 298.15, 631, kMissing, kMissing, "Pentadecane", {"N-C15", "N-PENTADECANE", "PENTADECANE"}},
    {226.446, 559.98, 723, 14, 1034, 0.241, 0.718, 294.11, 298.15, 671, kMissing, kMissing, "Hexadecane", {"N-C16", "N-HEXADECANE", "HEXADECANE"}},
    {240.473, 574.56, 736, 13.4, 1103, 0.242, 0.753, 310.45, 298.15, 711, kMissing, kMissing, "Heptadecane", {"N-C17", "N-HEPTADECANE", "HEPTADECANE"}},
    {254.5, 588.3, 747, 12.9, 1189, 0.247, 0.8, 326.66, 298.15, 751, kMissing, kMissing, "Octadecane", {"N-C18", "N-OCTADECANE", "OCTADECANE"}},
    {268.527, 602.34, 755, 11.6, kMissing, kMissing, 0.845, 343.25, 298.15, 791, kMissing, kMissing, "Nonadecane", {"N-C19", "N-NONADECANE", "NONADECANE"}},
    {230.309, 605.15, 857, 29.9, kMissing, kMissing, kMissing, kMissing, 298.15, 553.3, kMissing, kMissing, "1,2-Diphenylbenzene", {"12DPH-BENZENE"}},
    {178.233, 611.55, 869, 28.7, 554, 0.22, 0.479, 181.87, 277.15, 417.1, kMissing, kMissing, "Phenanthrene", {"PHENANTHRENE"}},
    {178.233, 614.39, 869.3, 28.7, 554, 0.22, 0.501, 138.92, 298.15, 417.1, 0.3156, 2.706, "Anthracene", {"ANTHRACENE"}},
    {282.554, 616.84, 768, 10.7, kMissing, kMissing, 0.865, 361.18, 298.15, 831, kMissing, kMissing, "Eicosane", {"N-C20", "N-EICOSANE", "EICOSANE"}},
    {296.58, 629.65, 778, 10.3, kMissing, kMissing, kMissing, 381.11, 313.15, 871, kMissing, kMissing, "Heneicosane", {"N-C21", "N-HENEICOSANE", "HENEICOSANE"}},
    {230.309, 636.15, 883, 24.8, 724, 0.245, kMissing, kMissing, 298.15, 553.3, kMissing, kMissing, "1,3-Diphenylbenzene", {"13DPH-BENZENE"}},
    {310.607, 641.75, 786, 9.8, kMissing, kMissing, kMissing, 399.14, 318.15, 911, kMissing, kMissing, "Docosane", {"N-C22", "N-DOCOSANE", "DOCOSANE"}},
    {230.309, 649.15, 908, 29.9, 729, 0.289, kMissing, kMissing, 298.15, 553.3, kMissing, kMissing, "1,4-Diphenylbenzene", {"14DPH-BENZENE"}},
    {324.634, 653.35, 790, 9.2, kMissing, kMissing, kMissing, kMissing, 298.15, 951, kMissing, kMissing, "Tricosane", {"N-C23", "N-TRICOSANE", "TRICOSANE"}},
    {338.661, 664.45, 800, 8.7, kMissing, kMissing, kMissing, 434.96, 324.25, 991, kMissing, kMissing, "Tetracosane", {"N-C24", "N-TETRACOSANE", "TETRACOSANE"}},
};

// Used both for storing aliases and for looking names up, so that letter case never matters. The
// cast is needed because toupper is undefined for a negative char.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Builds the library before the input is read, so the first characterisation pays nothing.
[[maybe_unused]] const CompLibrary& built_at_start_up = CompLibrary::instance();

constexpr double kPaPerBar = 1e5;
// 1 m3/kmol is 1000 cm3/mol, so a Vc of 98.6 cm3/mol becomes 0.0986 m3/kmol. The same factor takes
// g/cm3 to kg/m3 in the specific gravity below.
constexpr double kCm3MolPerM3Kmol = 1000.0;

// Completes component c from library record e. Values already present win, with one exception to
// plain field-by-field filling: Zc and Vc are treated as a pair. The result is always true, which
// lets fill_from_library() return it directly as "name recognised".
bool fill_from_entry(Compnent& c, const Compnent& e)
{
    // A value missing in the library as well simply stays missing; carbon dioxide, for example,
    // has no Tb in the table.
    auto fill = [](double& v, double from) {
        if (v == kMissing) v = from;
    };
    if (c.full_name.empty()) c.full_name = e.full_name;
    // Has to come before the specific gravity, which divides c.mw by the liquid volume. Every row
    // has a molecular weight, so c.mw is known from here on.
    fill(c.mw, e.mw);
    fill(c.tb, e.tb);
    fill(c.tc, e.tc);
    // The library value is tested too, because multiplying kMissing by the factor would give a
    // number no longer recognised as missing.
    if (c.pc == kMissing && e.pc != kMissing) c.pc = e.pc * kPaPerBar;
    fill(c.af, e.af);
    fill(c.parachor, e.parachor);
    // Copied without conversion: this coefficient stays in cp, the unit of the table, unlike the
    // SI values of the table headings.
    fill(c.visc_coef_a, e.visc_coef_a);
    fill(c.visc_coef_b, e.visc_coef_b);
    // The library gives a liquid molar volume; at the component's own molecular weight it
    // becomes a density in g/cm3, hence a specific gravity at the row's temperature.
    const double vl = e.sg;
    // For hexane, 86.177 / 131.59 = 0.6549 g/cm3, or 654.9 kg/m3, which is then divided by the
    // density of water. A molecular weight given by the user changes the result, since c.mw is
    // used and not e.mw. The reference temperature and pressure are set only together with the
    // gravity, so a given gravity keeps its own.
    if (c.sg == kMissing && vl > 0.0) {
        c.sg = c.mw / vl * kCm3MolPerM3Kmol / kWaterDensity;
        c.sg_temperature = e.sg_temperature;
        c.sg_pressure = 0.0;
    }
    // If either of the two is given, neither is taken from the library, because a library value
    // beside a given one need not satisfy Zc = Pc Vc / (R Tc).
    if (c.zc == kMissing && c.vc == kMissing) {
        c.zc = e.zc;
        // A missing volume must be passed on unscaled, or it would look like a real one.
        c.vc = e.vc == kMissing ? kMissing : e.vc / kCm3MolPerM3Kmol;
        if (e.tc > 0.0 && e.pc > 0.0) {
            // R Tc / Pc in m3/kmol, from the library's own Tc and Pc even where the component was
            // given others. Methane: with R about 8314 J/(kmol K), 8314 x 190.56 / 45.99e5 =
            // 0.3445.
            const double rt_over_p = kGasConstant * e.tc / (e.pc * kPaPerBar);
            // A measured Vc wins over the tabulated Zc, so both agree with Tc and Pc.
            if (c.vc > 0.0) {
                // Replaces the rounded table value: methane gets 0.0986 / 0.3445 = 0.2862 where
                // the table says 0.286. It also supplies Zc for rows that have none, such as
                // nitrogen dioxide: 0.1678 / 0.3548 = 0.473.
                c.zc = c.vc / rt_over_p;
            } else if (e.zc != kMissing) {
                c.vc = e.zc * rt_over_p;
            }
        }
    }
    return true;
}

// "N-C" followed by a carbon number n > 3: the Twu normal paraffin of molecular weight
// 14.02688 n + 2.01588. The state is built from n alone.
bool synthesise_paraffin(Compnent& c, double n)
{
    // For n = 25 this gives 352.688. A molecular weight given by the user stays in the component
    // but does not enter the correlation, which uses this local value.
    const double mw = 14.026879999999998 * n + 2.01588;
    Twu_Props state;
    // Takes the natural logarithm of the molecular weight, not the weight itself. The properties
    // are read only after this call and set_sg().
    state.alkane(std::log(mw));
    state.set_sg(0.0);
    auto fill = [](double& v, double from) {
        if (v == kMissing) v = from;
    };
    fill(c.mw, mw);
    fill(c.sg, state.sg());
    // Degrees Rankine to kelvin, so 900 becomes 500. A result that is not positive leaves the
    // boiling temperature missing.
    fill(c.tb, state.tb_rankine() > 0.0 ? state.tb_rankine() / 1.8 : kMissing);
    // Kept in locals because Zc below must use the paraffin's own Tc and Pc, while c.tc and c.pc
    // may hold values given by the user.
    const double tc = state.tc();
    const double pc = state.pc();
    fill(c.tc, tc);
    fill(c.pc, pc);
    // The same pair rule as for library records: a given Zc or Vc keeps both from being filled. Zc
    // is left missing when Pc or Vc is not positive.
    if (c.zc == kMissing && c.vc == kMissing) {
        c.vc = state.vc();
        if (pc > 0.0 && c.vc > 0.0) c.zc = pc * c.vc / (kGasConstant * tc);
    }
    // Continues the parachors of the table's normal paraffins: the formula gives 991 at n = 24,
    // the tabulated value for tetracosane, and 1031 at n = 25. The acentric factor, the viscosity
    // coefficients and the full name are not filled for a synthesised paraffin.
    fill(c.parachor, 40.0 * n + 31.0);
    return true;
}

}  // namespace

// Built on the first call, which the reference above makes at start-up. That reference stands
// below kRows, so the rows are initialised before it runs the constructor.
const CompLibrary& CompLibrary::instance()
{
    static const CompLibrary library;
    return library;
}

CompLibrary::CompLibrary()
{
    for (const LibraryRow& row : kRows) add_library_entry(row);
}

// Makes one record per row and enters it under each alias, so all spellings of a component lead to
// the same record. The numbers are stored as tabulated, and fill_from_entry() depends on that: a
// conversion added here would be applied twice.
void CompLibrary::add_library_entry(const LibraryRow& row)
{
    auto* entry = new Compnent();
    entry->reset();
    // Takes charge of the record; `entry` is used below only while this handle exists.
    const DynPtr<Compnent> handle(entry);
    entry->full_name = Quote(row.full_name);
    entry->mw = row.mw;
    entry->tb = row.tb_K;
    entry->tc = row.tc_K;
    // In bar, and Vc below in cm3/mol, although the same fields of a component hold Pa and
    // m3/kmol.
    entry->pc = row.pc_bar;
    entry->vc = row.vc_cm3_mol;
    entry->zc = row.zc;
    entry->af = row.af;
    // The gravity field carries the liquid molar volume in cm3/mol here; fill_from_entry() reads
    // it back as such.
    entry->sg = row.vl_cm3_mol;
    entry->sg_temperature = row.tl_K;
    entry->sg_pressure = 0.0;
    entry->parachor = row.parachor;
    entry->visc_coef_a = row.visc_b_cp;
    entry->visc_coef_b = row.visc_c;
    for (const char* alias : row.aliases) {
        // Rows have different numbers of aliases, and unused places are null.
        if (alias == nullptr) continue;
        const std::string text = upper(alias);
        // Aliases of 9 or more characters match on their first 9, like any long name.
        const bool abbreviable = text.size() >= 9;
        // A key that occurs twice ends up with the later row, so long aliases of different
        // components must differ within their first 9 characters.
        spellings_[abbreviable ? text.substr(0, 9) : text] = Spelling{handle, abbreviable};
    }
}

// Returns null for an unknown or empty name. The record belongs to the library and is in table
// units, so it should reach a component through fill_from_entry().
const Compnent* CompLibrary::find(std::string_view name) const
{
    const std::string word = upper(name);
    // Settles short aliases, and long ones typed with exactly 9 characters.
    if (auto it = spellings_.find(word); it != spellings_.end()) return it->second.entry.get();
    // An abbreviable spelling also takes every longer word that begins with its stem.
    for (std::size_t len = word.size(); len-- > 1;) {
        // Tries ever shorter beginnings, so the longest stem wins. "Cyclohexane" has 11
        // characters; its first 9, CYCLOHEXA, are a stored stem and match. "C10" shortens to C1,
        // an alias of methane, but that one is not abbreviable, so the search fails as it should.
        auto it = spellings_.find(std::string_view(word).substr(0, len));
        if (it != spellings_.end() && it->second.abbreviable) return it->second.entry.get();
    }
    return nullptr;
}

// Returns true when the name was recognised, by the table or as a paraffin, even if no field
// needed filling. On false the component is unchanged.
bool fill_from_library(Compnent& component)
{
    const std::string& name = component.name.name();
    // The table comes first, so N-C4 to N-C24 get tabulated values and not correlated ones.
    if (const Compnent* entry = CompLibrary::instance().find(name))
        return fill_from_entry(component, *entry);
    // The length is tested first so that the three characters can be read.
    if (name.size() < 3 || std::toupper(static_cast<unsigned char>(name[0])) != 'N' || name[1] != '-'
        || std::toupper(static_cast<unsigned char>(name[2])) != 'C')
        return false;
    // Reads the leading number and ignores what follows: "N-C30H62" gives 30, "N-C7.5" gives 7.5,
    // and "N-C" alone gives 0.
    const double n = std::strtod(name.c_str() + 3, nullptr);
    // Written as a negated comparison so that NaN is refused as well; strtod also accepts the
    // words "nan" and "inf", and the second test stops infinity. Exactly 3 is refused too.
    if (!(n > 3.0) || !std::isfinite(n)) return false;
    return synthesise_paraffin(component, n);
}

}  // namespace torquinal
