// A FLASH, a P-T or a P-X gives the same section whatever the cell held before: each calculation
// of a table of fluids runs alone and after calculations that leave K-values, phase records and
// third-phase records of other states in the cell, and the two sections must agree to the last
// printed digit (warning boxes aside, which report on the run rather than on the result).
// Every case here gave another section after the earlier calculation before the calculations
// started from their own estimates.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::LabRun;

// Library components: the constants of the program's component table.
const std::string kHeader = "Comp    MW     TC     PC     AF\n               K      bar\n";

const std::string kWaterCO2Methane = "CHAR W\n" + kHeader +
                                     "H2O\nCO2\nC1\nBIPS H2O CO2\nCO2 0.2\nC1 0.5 0.1\nEND\n"
                                     "MIX FEED 0.4 0.5 0.1\n";
const std::string kCO2Decane = "CHAR A\n" + kHeader + "CO2\nN-C10\nBIPS CO2\nN-C10 0.1\nEND\nMIX FEED 0.6 0.4\n";
const std::string kAttractiveMethaneDecane =
    "CHAR A\n" + kHeader + "C1\nN-C10\nBIPS C1\nN-C10 -10\nEND\nMIX FEED 0.999 0.001\n";

// The section of the calculation after the banner "@@", warning boxes and closing lines left out.
std::string last_section(const std::string& output)
{
    const std::size_t at = output.rfind("@@");
    std::string kept;
    bool in_box = false;
    std::size_t pos = at == std::string::npos ? 0 : at;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("######", 0) == 0) {
            in_box = true;
            continue;
        }
        if (in_box) {
            if (line.find_first_not_of(' ') == std::string::npos) in_box = false;
            continue;
        }
        if (line.find("Total ") != std::string::npos || line.find("Execution terminating") != std::string::npos)
            continue;
        kept += line + "\n";
    }
    // The calculation's number counts the sections of its kind before it.
    for (const char* word : {"Calculation ", "Envelope ", "envelope ", "calculation "})
        for (std::size_t p = kept.find(word); p != std::string::npos; p = kept.find(word, p + 1)) {
            const std::size_t digit = p + std::string(word).size();
            std::size_t stop = digit;
            while (stop < kept.size() && std::isdigit(static_cast<unsigned char>(kept[stop]))) ++stop;
            kept.replace(digit, stop - digit, "N");
        }
    return kept;
}

struct StartCase {
    const char* name;
    const std::string* fluid;
    const char* options;      // solver options of both runs
    const char* before;       // the calculations that run first, then the conditions are set again
    const char* calculation;  // with the conditions it needs
};

const StartCase kStartCases[] = {
    // The trace after a three-phase flash lost the phase inversion at 586.674 K, 1480.23 bar.
    {"water_co2_methane_pt_after_three_phase_flash", &kWaterCO2Methane, "", "FLASH 190.5 K 10 bar\n",
     "TEMP 350 K\nPRES 10 bar\nP-T\n"},
    // A compressed liquid: the K-values of a cold flash led to a negative flash, printed with
    // its phases instead of the one phase the flash reports alone.
    {"co2_decane_flash_after_cold_flash", &kCO2Decane, "", "FLASH 190.5 K 10 bar\n", "FLASH 250 K 20 bar\n"},
    {"co2_decane_flash_after_bubble_point", &kCO2Decane, "", "BUBP 150 K\n", "FLASH 250 K 20 bar\n"},
    // Unstable (tests/equil/attractive_binary_split.py): one phase alone, two after other flashes.
    {"attractive_binary_flash_after_flash", &kAttractiveMethaneDecane, "", "FLASH 190.5 K 50 bar\n",
     "FLASH 300 K 50 bar\n"},
    {"attractive_binary_flash_after_compressed_flash", &kAttractiveMethaneDecane, "", "FLASH 300 K 1000 bar\n",
     "FLASH 450 K 200 bar\n"},
    {"attractive_binary_flash_with_test2_always", &kAttractiveMethaneDecane, "TEST2 ALWAYS\n", "FLASH 190.5 K 50 bar\n",
     "FLASH 300 K 50 bar\n"},
};

class StartIndependence : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartIndependence, a_calculation_reports_the_same_alone_and_after_others)
{
    const StartCase& c = GetParam();
    const std::string tail = std::string("TITLE '@@'\n") + c.calculation;
    LabRun alone(*c.fluid + c.options + tail);
    LabRun after(*c.fluid + c.options + c.before + tail);
    const std::string expected = last_section(alone.output());
    ASSERT_NE(expected.find("Phase"), std::string::npos) << alone.output();
    EXPECT_EQ(last_section(after.output()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartIndependence, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The flash of the attractive binary against the independent split (mpmath, to 30 digits in
// ln K, tests/equil/attractive_binary_split.py): the feed lies 11.95 below its tangent plane at
// 300 K and 50 bar and 2.27 below at 450 K and 200 bar; the liquid's amount and composition and
// the K-values as printed (rounded, so to half a unit of the last printed digit); at 1 bar the
// feed lies 14.68 below its plane.
struct SplitCase {
    const char* flash;
    const char* liquid_line;
    const char* decane_line;
    const char* amounts_line;
};

const SplitCase kSplitCases[] = {
    {"FLASH 300 K 50 bar", "C1               0.99900000   0.95241203   1.00000000   1.04997e+00",
     "N-C10            0.00100000   0.04758797   0.00000000   7.57934e-52",
     "Rel. Moles:      1.0000e+00   2.1014e-02   9.7899e-01"},
    {"FLASH 450 K 200 bar", "C1               0.99900000   0.93879674   1.00000000   1.06519e+00",
     "N-C10            0.00100000   0.06120326   0.00000000   6.87696e-14",
     "Rel. Moles:      1.0000e+00   1.6339e-02   9.8366e-01"},
    // At 1 bar the substitution step from the decane-rich trial phase leaps far past the basin
    // (14.68 below the plane at 31 % decane).
    {"FLASH 300 K 1 bar", "C1               0.99900000   0.90527780   1.00000000   1.10463e+00",
     "N-C10            0.00100000   0.09472220   0.00000000   1.06845e-39",
     "Rel. Moles:      1.0000e+00   1.0557e-02   9.8944e-01"},
    // At 150 K and 0.1 bar (54.92 below the plane at 33 % decane) the equilibrium liquid holds
    // far less decane than the test phase: the split starts between the two.
    {"FLASH 150 K 0.1 bar", "C1               0.99900000   0.95756232   1.00000000   1.04432e+00",
     "N-C10            0.00100000   0.04243768   0.00000000  3.44125e-187",
     "Rel. Moles:      1.0000e+00   2.3564e-02   9.7644e-01"},
};

TEST(StartIndependence, an_attractive_binary_splits_into_its_equilibrium_phases_from_a_first_flash)
{
    for (const char* options : {"", "STAB ON\n", "TEST2 ALWAYS\n"})
        for (const SplitCase& c : kSplitCases) {
            LabRun run(kAttractiveMethaneDecane + options + c.flash + "\n");
            const std::string out = run.output();
            const std::string where = std::string(options) + c.flash + "\n" + out;
            EXPECT_NE(out.find("Two Phases at"), std::string::npos) << where;
            EXPECT_NE(out.find(c.liquid_line), std::string::npos) << where;
            EXPECT_NE(out.find(c.decane_line), std::string::npos) << where;
            EXPECT_NE(out.find(c.amounts_line), std::string::npos) << where;
        }
}

// Explicit requests keep the cell's K-values: KVAL& gives the next flash its start, and INIT2
// PREVIOUS starts every flash from the cell's. From K-values of a compressed liquid the flash
// reports the negative flash it converges to, as the user asked.
TEST(StartIndependence, init2_previous_and_kval_still_start_from_the_cells_k_values)
{
    for (const char* request : {"INIT2 PREVIOUS\n", ""}) {
        LabRun run(kCO2Decane + request + "FLASH 190.5 K 10 bar\n" +
                   (std::string(request).empty() ? "KVAL 0.713533 17.5146\n" : "") + "FLASH 250 K 20 bar\n");
        EXPECT_NE(run.output().find("Rel. Moles:      1.0000e+00  -3.5999e-01   1.3600e+00"), std::string::npos)
            << request << run.output();
    }
}

}  // namespace
}  // namespace torquinal
