#include "equil_fluids.h"
#include "independent_tpd.h"
#include "support/reference_flash.h"

#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "io/file.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace torquinal {
namespace {

using namespace equil_fluids;

std::string report(const PVTCell& cell, const std::string& title, bool scale, char underline)
{
    std::ostringstream text;
    OutFile file(text);
    const OutputList list = make_output_list(&file);
    cell.write_flash_table(list, title, scale, underline);
    file.skip_lines(0);
    return text.str();
}

// The report of the reference flash at 350 K and 5 MPa, in the cell's display units.
TEST(FlashReport, two_phase_report_of_the_reference_flash)
{
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    const std::string expected = std::string("\n\nFlash Calculation 1\n"
                                             "===================\n"
                                             "\n"
                                             "Two Phases at Temperature = 76.85 C, Pressure = 50 bar:\n"
                                             "\n") +
                                 kRefReportTable + "\n";
    EXPECT_EQ(report(f.cell, "Flash Calculation 1", false, '='), expected);
}

// One phase: the feed record gives Z and density, the scale is shown when asked for, and a
// display unit with an offset shows exact values.
TEST(FlashReport, one_phase_report_with_feed_scale)
{
    CellFixture f(six_component());
    f.cell.temperature = UnitValue(200.0, find_unit(Quantity::temperature, "F"));
    f.cell.pressure = UnitValue(1.0, find_unit(Quantity::pressure, "atm"));
    f.cell.init2 = Init2::off;
    f.cell.feed_scale = 0.5;
    f.errors.clear();
    f.cell.flash();
    const std::string text = report(f.cell, "Stage 2", true, '-');
    EXPECT_NE(text.find("\n\nStage 2\n-------\n\nOne Phase at Temperature = 200 F, Pressure = 1 atm:\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nC1               0.50000000   0.50000000   0.50000000   1.00000e+00\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nRel. Moles:      5.0000e-01"), std::string::npos);
    // Z from the feed record; the overall density follows the ideal-gas-like feed at 1 atm.
    char z_line[80];
    std::snprintf(z_line, sizeof z_line, "\nZ-Factor:        %10.4e", f.cell.feed_phase.z);
    EXPECT_NE(text.find(z_line), std::string::npos);
    EXPECT_NEAR(f.cell.feed_phase.density,
                101325.0 * 42.69405 / (f.cell.feed_phase.z * 8314.46261815324 * (200.0 + 459.67) / 1.8), 1e-9);
}

TEST(FlashReport, nothing_without_an_active_file)
{
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    std::ostringstream text;
    OutFile file(text);
    file.output_level = 0;
    file.threshold = 1;
    f.cell.write_flash_table(make_output_list(&file), "Flash Calculation 1", false, '=');
    EXPECT_TRUE(text.str().empty());
}

TEST(FlashReport, three_phase_messages_by_level_and_kind)
{
    struct Case {
        int level;
        double product;
        int kind;
        int severity;   // expected highest severity, 0 none
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {1, 0.2, 1, 1, "Equilibrium should exhibit at least three phases", "A third, lighter phase is also due to appear"},
        {2, 0.0, 2, 2, "Equilibrium is on the verge of at least three phases", "A third, intermediate phase is also due to appear"},
        {3, -0.1, 3, 3, "Equilibrium is on the verge of at least three phases", "A third, heavier phase is also due to appear"},
        {1, 0.2, 0, 1, "Equilibrium should exhibit at least three phases", "A third phase is also due to appear"},
        {0, 0.2, 2, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ErrorList errors;
        PVTCell cell(errors);
        cell.phase_count = 3;
        cell.three_phase_level = c.level;
        cell.warn_three_phase(c.product, ThirdPhase(c.kind));
        EXPECT_EQ(int(cell.third_phase_kind), c.kind);
        EXPECT_EQ(errors.highest_severity, c.severity);
        if (c.first == nullptr) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.messages.size(), 2u);
        EXPECT_EQ(errors.messages[0]->text, c.first);
        EXPECT_EQ(errors.messages[1]->text, c.second);
    }
    // Below three phases nothing is posted, but the kind is kept.
    ErrorList errors;
    PVTCell cell(errors);
    cell.phase_count = 2;
    cell.warn_three_phase(0.2, ThirdPhase::lighter);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(cell.third_phase_kind, ThirdPhase::lighter);
}

// Water with methane, propane and n-decane (water-hydrocarbon kij 0.5) at 300 K and 1 MPa forms
// water, oil and gas. The two-phase flash finds water and a hydrocarbon phase, and the
// three-phase check finds the gas: lighter than both.
TEST(FlashReport, three_phase_check_finds_the_gas_of_water_oil_and_gas)
{
    const CompData water{"H2O", 647.3, 22048000.0, 0.344, 18.015};
    CellFixture f({"water", {kC1, kC3, kNC10, water}, {0.2, 0.1, 0.3, 0.4}});
    for (int j = 0; j < 3; ++j) f.charz->set_bip(0.5, 3, j);
    f.charz->zero_missing_bips();
    f.cell.test2 = TestLevel::always;
    f.flash(300.0, 1e6);
    EXPECT_EQ(f.cell.phase_count, 3);
    EXPECT_EQ(f.cell.third_phase_kind, ThirdPhase::lighter);
    ASSERT_EQ(f.errors.messages.size(), 2u);
    EXPECT_EQ(f.errors.messages[0]->text, "Equilibrium should exhibit at least three phases");
    EXPECT_EQ(f.errors.messages[1]->text, "A third, lighter phase is also due to appear");
    EXPECT_EQ(f.errors.highest_severity, 1);
    // Independently: the two reported phases are not the equilibrium, a third phase lowers
    // the Gibbs energy.
    std::vector<double> x(f.cell.nfl->moles().begin(), f.cell.nfl->moles().end());
    EXPECT_LT(min_tangent_plane_distance(*f.charz, 300.0, 1e6, x), -1e-3);
}

}  // namespace
}  // namespace torquinal
