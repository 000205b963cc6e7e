#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/missing.h"
#include "expt/expt_support.h"
#include "equil/pvt_cell.h"
#include "expt/segregation.h"
#include "base/errors.h"
#include "equil/independent_tpd.h"

namespace torquinal {
namespace {

using testing::ExptRun;
using testing::kOilFeed;
using testing::kSixCharz;

const std::string kReference = kSixCharz + kOilFeed + "TEMP 350 K\nPRES 160 bar\n";

// Rows as (depth, row) in row order; a missing depth is kMissing.
std::vector<DepthRecord> rows_of(const std::vector<double>& depths)
{
    std::vector<DepthRecord> rows;
    for (std::size_t i = 0; i < depths.size(); ++i) rows.push_back({depths[i], static_cast<int>(i)});
    return rows;
}

TEST(SegregationSweeps, rows_above_go_up_from_the_reference_and_rows_below_go_down)
{
    // Row order: 2100, missing, 1850, 2000 (the reference), 1950, 1850, 2100, missing, 2300.
    const std::vector<DepthRecord> rows =
        rows_of({2100, kMissing, 1850, 2000, 1950, 1850, 2100, kMissing, 2300});
    std::vector<DepthPass> up, down;
    plan_sweeps(rows, 2000, up, down);

    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up[0].depth, 2000);   // the reference row, then the rows without depth, last first
    EXPECT_EQ(up[0].rows, (std::vector<int>{3, 7, 1}));
    EXPECT_EQ(up[1].depth, 1950);
    EXPECT_EQ(up[1].rows, (std::vector<int>{4}));
    EXPECT_EQ(up[2].depth, 1850);   // one depth: from the last row to the first
    EXPECT_EQ(up[2].rows, (std::vector<int>{5, 2}));

    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[0].depth, 2000);   // the reference once more, without a row
    EXPECT_TRUE(down[0].rows.empty());
    EXPECT_EQ(down[1].depth, 2100);   // one depth: in row order
    EXPECT_EQ(down[1].rows, (std::vector<int>{0, 6}));
    EXPECT_EQ(down[2].depth, 2300);
    EXPECT_EQ(down[2].rows, (std::vector<int>{8}));
}

TEST(SegregationSweeps, a_table_off_the_reference_starts_each_sweep_with_a_pass_without_row)
{
    std::vector<DepthPass> up, down;
    plan_sweeps(rows_of({1900, 2100}), 2000, up, down);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_TRUE(up[0].rows.empty());
    EXPECT_EQ(up[1].rows, (std::vector<int>{0}));
    ASSERT_EQ(down.size(), 2u);
    EXPECT_TRUE(down[0].rows.empty());
    EXPECT_EQ(down[1].rows, (std::vector<int>{1}));

    // Nothing below: sweep 2 is only its reference pass.
    plan_sweeps(rows_of({1900}), 2000, up, down);
    EXPECT_EQ(down.size(), 1u);
}

TEST(SegregationZones, labels_of_one_and_two_phase_states)
{
    struct Case {
        int phases;
        double vapor, liquid;
        const char* label;
    };
    const Case cases[] = {
        {0, 1.0, 0.0, "  Gas  "}, {0, 0.5, 0.5, "  Oil  "}, {0, 0.0, 1.0, "  Oil  "}, {1, 1.2, -0.2, "  Gas  "},
        {2, 1.0, 0.0, "Gas-Oil"}, {2, 0.0, 1.0, "Oil-Gas"}, {2, 0.7, 0.3, "Gas+Oil"},
        {2, 0.5, 0.5, "Oil+Gas"}, {2, 0.2, 0.8, "Oil+Gas"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zone_text(c.phases, c.vapor, c.liquid), c.label) << c.phases << " " << c.vapor;
}

TEST(SegregationZones, zones_below_the_shallowest_oil_become_tar)
{
    std::vector<std::string> labels{"  Gas  ", "Gas-Oil", "  Oil  ", "Oil+Gas", "  Oil  "};
    mark_tar_labels({1800, 1900, 2000, 2100, 2200}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"  Gas  ", "Gas-Oil", "  Oil  ", "Tar+Oil", "  Tar  "}));

    // List order is not depth order; a contact row at the oil depth keeps its label; an oil
    // above the first changed zone keeps its own.
    labels = {"  Oil  ", "Oil-Gas", "Gas-Oil", "  Gas  ", "Gas+Oil", "  Oil  "};
    mark_tar_labels({2300, 2000, 2000, 1800, 2100, 2050}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"  Tar  ", "Oil-Gas", "Gas-Oil", "  Gas  ", "Oil+Tar", "  Oil  "}));

    // Without oil nothing changes.
    labels = {"  Gas  ", "Gas+Oil"};
    mark_tar_labels({1000, 1100}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"  Gas  ", "Gas+Oil"}));
}

TEST(SegregationContactRows, a_contact_goes_between_the_rows_that_enclose_it)
{
    // Rows listed from top to bottom.
    const std::vector<DepthRecord> down = rows_of({1850, 1950, 2000, 2100});
    EXPECT_EQ(contact_places(down, 1915.25, true), (std::vector<std::size_t>{0}));
    EXPECT_EQ(contact_places(down, 1915.25, false), (std::vector<std::size_t>{0}));
    // On a row's depth: below it when sweep 1 (climbing) found it, above it in sweep 2.
    EXPECT_EQ(contact_places(down, 1950, true), (std::vector<std::size_t>{0}));
    EXPECT_EQ(contact_places(down, 1950, false), (std::vector<std::size_t>{1}));
    // Rows listed from bottom to top, and a depth met twice.
    const std::vector<DepthRecord> mixed = rows_of({2100, 1900, 2100, kMissing, 1900});
    EXPECT_EQ(contact_places(mixed, 2000, true), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(contact_places(mixed, 1800, true).empty());
}

TEST(SegregationSteps, the_start_of_a_step)
{
    struct Case {
        double target, previous, last_start, product;
        int start;
    };
    const double r = 2000;
    const Case cases[] = {
        {2000, 1900, 1900, 0.2, 0},       // the reference depth itself
        {1900, kMissing, 2000, -1, 0},    // no previous depth
        {2100, 1900, 1900, -1, 0},        // across the reference
        {1800, 1900, 2000, -1, 2},        // on upward from a one-phase depth
        {1800, 1900, 2000, 0.0, 2},       // on upward from a boundary
        {1850, 1800, 1900, -1, 1},        // back toward the reference: the last start lies between
        {1800, 1900, 2000, 0.2, 1},       // two phases at the previous depth: the last start
        {1950, 1900, 1900, 0.2, 0},       // the last start beyond the target
        {2200, 2100, 2000, -1, 2},        // on downward
    };
    for (const Case& c : cases)
        EXPECT_EQ(step_start(c.target, c.previous, r, c.last_start, c.product), c.start)
            << c.target << " from " << c.previous;
}

const PVTzGSEG& segregation_of(ExptRun& run)
{
    for (const PtrTo<Command>& command : run.lab.commands)
        if (auto* c = dynamic_cast<UserCmd<EOSLab, GSEG_Data>*>(command.get()))
            return dynamic_cast<const PVTzGSEG&>(*c->experiment);
    throw std::runtime_error("no segregation");
}

void run_ignoring_verdict(ExptRun& run)
{
    try {
        run.run();
    } catch (const FatalError&) {
    }
}

TEST(SegregationBlock, contact_damping_zone_column_and_depth_records)
{
    for (const char* word : {"SEG", "SEGR", "GRAVITY", "GSEG"}) {
        ExptRun run(kReference + word + R"(
  ID column
  GOC 2350 m WT 2
  DAMP 0.5
  DEPTH  PSAT
  m      bar
  2100   150
  1850   150
          155
  2100   150
END
)",
                    false);
        run_ignoring_verdict(run);
        const PVTzGSEG& seg = segregation_of(run);
        EXPECT_EQ(seg.identifier, "column");
        EXPECT_TRUE(seg.contact_requested);
        EXPECT_DOUBLE_EQ(seg.measured_contact.value, 2350.0);
        EXPECT_EQ(seg.contact_weight, 2.0);
        EXPECT_EQ(seg.damping, 0.5);
        EXPECT_EQ(seg.damping_variable, -1);
        EXPECT_GE(seg.measured.find_column(zone_head(), 0), 0);
        ASSERT_EQ(seg.by_row.size(), 4u);
        EXPECT_EQ(seg.by_row[1].depth, 1850.0);
        EXPECT_TRUE(is_missing(seg.by_row[2].depth));
        ASSERT_EQ(seg.by_depth.size(), 4u);
        const int order[] = {2, 1, 0, 3};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(seg.by_depth[i].row, order[i]) << word;
    }
}

TEST(SegregationBlock, goc_without_value_and_damping_out_of_range_or_by_variable)
{
    ExptRun run(kReference + R"(SEG
  GOC
  DAMP 1.5
  DEPTH
  m
  1900
END
SEG
  DAMP KMIX
END
)",
                false);
    run.lab.add_variable("KMIX", 0.1, 0.0, 1.0);
    run_ignoring_verdict(run);
    const PVTzGSEG& seg = segregation_of(run);
    EXPECT_TRUE(seg.contact_requested);
    EXPECT_TRUE(seg.measured_contact.missing());
    EXPECT_EQ(seg.contact_weight, 1.0);
    EXPECT_EQ(seg.damping, 1.0);   // brought to the upper bound by the reader, with its warning
    EXPECT_NE(run.output().find("Most recent line: \"  DAMP 1.5\".\nMost recent word: \"DAMP\".\n"
                                "The input value 1.5 was replaced by 1.\n"),
              std::string::npos)
        << run.output();
    const PVTzGSEG* second = nullptr;
    int seen = 0;
    for (const PtrTo<Command>& command : run.lab.commands)
        if (auto* c = dynamic_cast<UserCmd<EOSLab, GSEG_Data>*>(command.get()))
            if (seen++ == 1) second = dynamic_cast<const PVTzGSEG*>(c->experiment.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->damping_variable, 0);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// The run's calculated column of the segregation, in display units.
std::vector<double> seg_column(const PVTzGSEG& seg, const std::string& word)
{
    return testing::column_values(seg, word, true);
}

TEST(SegregationRun, the_graded_column_of_the_six_component_oil)
{
    ExptRun run(kReference + R"(DEPTH 2000 m
SEG
  GOC
  DEPTH  PRES  PSAT  Z-C1
  m      bar   bar
  1850
  1950
  2000
  2100
END
)",
                false);
    run.run_checked();
    const PVTzGSEG& seg = segregation_of(run);
    const std::vector<double> depth = seg_column(seg, "DEPTH");
    const std::vector<double> pressure = seg_column(seg, "PRES");
    const std::vector<double> psat = seg_column(seg, "PSAT");
    const std::vector<double> c1 = seg_column(seg, "Z-C1");
    std::string text;
    for (std::size_t i = 0; i < depth.size(); ++i)
        text += std::to_string(depth[i]) + " " + std::to_string(pressure[i]) + " " + std::to_string(psat[i]) + " " +
                std::to_string(c1[i]) + "\n";
    ASSERT_EQ(depth.size(), 5u) << text << run.output();
    // Independent solution of ln f_i(x(D), P(D)) = ln f_i(z0, P0) + M_i g (D - D0)/(R T).
    const double rows[5][4] = {
        {1850, 155.288597518, 151.032715684, 0.726187118},
        {1915.2502408, 156.563184, 156.563184, kMissing},
        {1950, 157.953426397, 154.510326130, 0.509689713},
        {2000, 160, 152.055918706, 0.5},
        {2100, 164.218938347, 148.094203806, 0.485093538},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(depth[i], rows[i][0], 1e-5) << text;
        EXPECT_NEAR(pressure[i], rows[i][1], 2e-6) << text;
        EXPECT_NEAR(psat[i], rows[i][2], 2e-6) << text;
        if (!is_missing(rows[i][3])) {
            EXPECT_NEAR(c1[i], rows[i][3], 2e-8) << text;
        }
    }
    EXPECT_NE(run.output().find("Calc. Gas-Oil Contact Depth = 1915.25 m"), std::string::npos) << run.output();
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

std::vector<std::string> seg_zones(const PVTzGSEG& seg)
{
    std::vector<std::string> zones;
    const ExpTable* table = seg.results();
    const auto* column = dynamic_cast<const DataColumn<std::string>*>(table->column("ZONE", -1));
    if (column == nullptr) return zones;
    const std::size_t n = table->stage_count();
    for (std::size_t j = 0; j < n; ++j) zones.push_back(column->cell(n + j));
    return zones;
}

TEST(SegregationRun, zones_of_the_graded_oil_column)
{
    ExptRun run(kReference + "DEPTH 2000 m\nSEG\n  GOC\n  DEPTH\n  m\n  1850\n  1950\n  2000\n  2100\nEND\n", false);
    run.run_checked();
    const std::vector<std::string> zones = seg_zones(segregation_of(run));
    ASSERT_EQ(zones.size(), 5u);
    EXPECT_EQ(zones[0], "  Gas  ");
    EXPECT_TRUE(zones[1] == "Gas-Oil" || zones[1] == "Oil-Gas") << zones[1];
    EXPECT_EQ(zones[2], "  Oil  ");
    EXPECT_EQ(zones[3], "  Oil  ");
    EXPECT_EQ(zones[4], "  Oil  ");
}

TEST(SegregationRun, a_hot_column_graded_and_damped_to_a_hydrostatic_one)
{
    ExptRun run(kSixCharz + kOilFeed + R"(TEMP 400 K
PRES 300 bar
DEPTH 2500 m
SEG
  DEPTH  PRES  Z-C1  Z-NC10
  m      Pa
  2300
END
)" + kOilFeed + R"(PRES 300 bar
DEPTH 2500 m
SEG
  DAMP 0
  DEPTH  PRES  Z-C1  Z-NC10
  m      Pa
  3000
END
)",
                false);
    run.run_checked();
    const PVTzGSEG* seg[2] = {nullptr, nullptr};
    int seen = 0;
    for (const PtrTo<Command>& command : run.lab.commands)
        if (auto* c = dynamic_cast<UserCmd<EOSLab, GSEG_Data>*>(command.get()))
            if (seen < 2) seg[seen++] = dynamic_cast<const PVTzGSEG*>(c->experiment.get());
    ASSERT_NE(seg[1], nullptr);
    ASSERT_EQ(seg_column(*seg[0], "PRES").size(), 1u);
    EXPECT_NEAR(seg_column(*seg[0], "PRES")[0], 29184281.467744198, 1e-3);
    EXPECT_NEAR(seg_column(*seg[0], "Z-C1")[0], 0.51311599, 1e-8);
    EXPECT_NEAR(seg_column(*seg[0], "Z-NC10")[0], 0.09221773, 1e-8);
    ASSERT_EQ(seg_column(*seg[1], "PRES").size(), 1u);
    EXPECT_NEAR(seg_column(*seg[1], "PRES")[0], 32092221.10907855, 1e-3);
    EXPECT_NEAR(seg_column(*seg[1], "Z-C1")[0], 0.5, 1e-12);
    EXPECT_NEAR(seg_column(*seg[1], "Z-NC10")[0], 0.1, 1e-12);
    EXPECT_NE(run.output().find("Compositional damping factor: 0\n"), std::string::npos) << run.output();
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

TEST(SegregationRun, contact_comparison_and_a_damping_variable_out_of_range)
{
    ExptRun run(kReference + R"(DEPTH 2000 m
SEG
  GOC 1900 m WT 2
  DAMP KDAMP
  DEPTH
  m
  1950
END
)",
                false);
    run.lab.add_variable("KDAMP", -0.5, -1.0, 1.0);
    run.run_checked();
    const std::string& text = run.output();
    EXPECT_NE(text.find("The requested damping factor (-0.5) was changed to the lower limit of 0"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Gas-Oil Contact Depth"), std::string::npos) << text;
    EXPECT_NE(text.find("Expt. Gas-Oil Contact Depth =  1900.00 m,  Weight Factor =       2\n"), std::string::npos)
        << text;
    // Scale: the measured depth, beyond 1000 m.
    EXPECT_NE(text.find("Calc. Gas-Oil Contact Depth =  1807.02 m,  Percent Error =  -4.894\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("350 K and 160 bar\nCompositional damping factor: 0 (variable 1, KDAMP)\n"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// ln f_i = ln(x_i P) + ln phi_i(x, P).
std::vector<double> ln_fugacities(Charzation& charz, double t, double p, const std::vector<double>& x)
{
    std::vector<double> ln_f;
    equil_fluids::LnPhi(charz, t, p)(x, ln_f);
    for (std::size_t i = 0; i < x.size(); ++i) ln_f[i] += std::log(x[i] * p);
    return ln_f;
}

TEST(SegregationRun, every_row_is_in_gravity_chemical_equilibrium_with_the_reference)
{
    struct Reference {
        const char* feed;
        double t, p, depth;
        bool shifted;
    };
    // The six components with volume shifts (fractions of b): they enter the fugacities
    // and the density, so the column differs from the unshifted one.
    std::string shifted_charz = kSixCharz;
    for (const char* vt : {"-0.154", "-0.1002", "-0.0850", "-0.0641", "-0.0418", "0.0536"})
        shifted_charz.replace(shifted_charz.find("   0\n"), 5, "   " + std::string(vt) + "\n");
    const Reference references[] = {
        {"MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n", 350.0, 160e5, 2000.0, false},
        {"MIX FEED 0.82 0.05 0.04 0.03 0.02 0.04\n", 380.0, 300e5, 2500.0, false},
        {"MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n", 350.0, 160e5, 2000.0, true},
    };
    const double mw[] = {16.0425, 30.07, 44.097, 58.124, 72.151, 142.286};
    const char* const names[] = {"Z-C1", "Z-C2", "Z-C3", "Z-NC4", "Z-NC5", "Z-NC10"};
    for (const Reference& r : references) {
        const std::string deck = (r.shifted ? shifted_charz : kSixCharz) + r.feed + "TEMP " + std::to_string(r.t) + " K\nPRES " +
                                 std::to_string(r.p) + " Pa\nDEPTH " + std::to_string(r.depth) +
                                 R"( m
SEG
  GOC
  DEPTH  PRES  PSAT  Z-C1  Z-C2  Z-C3  Z-NC4  Z-NC5  Z-NC10
  m      Pa    Pa
  1700
  1850
  1950
  2100
  2400
  2700
END
)";
        ExptRun run(deck, false);
        run.run_checked();
        const PVTzGSEG& seg = segregation_of(run);
        const std::vector<double> depth = testing::column_values(seg, "DEPTH");
        const std::vector<double> pressure = testing::column_values(seg, "PRES");
        const std::vector<double> psat = testing::column_values(seg, "PSAT");
        std::vector<std::vector<double>> z;
        for (const char* name : names) z.push_back(testing::column_values(seg, name));
        Charzation& charz = *run.lab.cell().charzation();
        // The reference composition from the deck's feed line.
        std::vector<double> z0;
        std::istringstream words(std::string(r.feed).substr(9));
        for (double v = 0.0; words >> v;) z0.push_back(v);
        const std::vector<double> reference = ln_fugacities(charz, r.t, r.p, z0);
        const std::vector<std::string> zones = seg_zones(seg);
        ASSERT_GE(depth.size(), 6u);
        for (std::size_t row = 0; row < depth.size(); ++row) {
            std::vector<double> x;
            for (std::size_t i = 0; i < 6; ++i) x.push_back(z[i][row]);
            const std::vector<double> now = ln_fugacities(charz, r.t, pressure[row], x);
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_NEAR(now[i] - reference[i], mw[i] * 9.80665 * (depth[row] - r.depth) / (8314.46261815324 * r.t),
                            1e-9)
                    << r.feed << " depth " << depth[row] << " component " << i;
            }
            if (zones[row] == "Gas-Oil" || zones[row] == "Oil-Gas") {
                EXPECT_NEAR(psat[row], pressure[row], 1e-7 * pressure[row]) << depth[row];
            }
        }
        // Above the contact the zones are gas-like, below it oil-like (or tar); without a
        // contact (the condensate turns into an oil far below the rows, through a critical
        // point, not at a saturated contact) every zone is of one kind.
        const std::string label = "Calc. Gas-Oil Contact Depth = ";
        const std::size_t at = run.output().find(label);
        const double contact = at != std::string::npos
                                   ? std::strtod(run.output().c_str() + at + label.size(), nullptr)
                                   : kMissing;
        const auto gas_like = [&zones](std::size_t row) {
            return zones[row].compare(zones[row].find_first_not_of(' '), 3, "Gas") == 0;
        };
        for (std::size_t row = 0; row < depth.size(); ++row) {
            if (is_missing(contact)) {
                EXPECT_EQ(gas_like(row), gas_like(0)) << r.feed << depth[row] << " without contact";
            } else if (std::fabs(depth[row] - contact) >= 0.01) {
                EXPECT_EQ(gas_like(row), depth[row] < contact) << r.feed << depth[row] << " contact " << contact;
            }
        }
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

TEST(SegregationComparison, the_contact_error_is_relative_to_1000_m_or_the_deeper_measured_depth)
{
    struct Case {
        double measured, calculated, percent;
    };
    for (const Case& c : {Case{2500.0, 2510.0, 0.4}, Case{500.0, 510.0, 1.0}}) {
        const double scale = contact_depth_scale(UnitValue(c.measured, nullptr));
        EXPECT_NEAR(100.0 * (c.calculated - c.measured) / scale, c.percent, 1e-12) << c.measured;
    }
    EXPECT_EQ(contact_depth_scale(UnitValue()), 1000.0);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// The k-th segregation of a run (the deck may hold other experiments too).
const PVTzGSEG& segregation_at(ExptRun& run, std::size_t k)
{
    for (const PtrTo<Command>& command : run.lab.commands)
        if (auto* c = dynamic_cast<UserCmd<EOSLab, GSEG_Data>*>(command.get()))
            if (k-- == 0) return dynamic_cast<const PVTzGSEG&>(*c->experiment);
    throw std::runtime_error("no such segregation");
}

// The reference comparisons: a value after "SATP"/"GOC" is a measurement with its residual
// (the calculated saturation pressure in the measured unit), none gives the "Calc." line only.
TEST(SegregationComparison, reference_saturation_pressure_and_contact_with_and_without_measurement)
{
    struct Case {
        const char* block;
        std::vector<std::string> lines;
        std::size_t residuals;
    };
    const Case cases[] = {
        {"  GOC\n  SATP\n",
         {"\nCalc. Bubble Point Pressure = 152.056 bar\n", "\nCalc. Gas-Oil Contact Depth = 1915.25 m\n"},
         0},
        {"  GOC 1900 m\n  SATP 152 bar\n",
         {"\nExpt. Saturation Pressure   =  152.000 bar,  Weight Factor =        1\n"
          "Calc. Bubble Point Pressure =  152.056 bar,  Percent Error =  0.03679\n",
          "\nExpt. Gas-Oil Contact Depth =  1900.00 m,  Weight Factor =       1\n"
          "Calc. Gas-Oil Contact Depth =  1915.25 m,  Percent Error =  0.8026\n"},
         2},
    };
    for (const Case& c : cases) {
        ExptRun run(kReference + "DEPTH 2000 m\nSEG\n" + c.block + "  DEPTH\n  m\n  1950\nEND\n", false);
        run.run_checked();
        for (const std::string& line : c.lines)
            EXPECT_NE(run.output().find(line), std::string::npos) << line << run.output();
        if (c.residuals == 0) {
            EXPECT_EQ(run.output().find("Expt. "), std::string::npos) << run.output();
        }
        ASSERT_EQ(run.lab.residuals().size(), c.residuals) << c.block;
        if (c.residuals == 2) {
            // Independent bubble point at the reference: 152.055918706 bar.
            EXPECT_NEAR(run.lab.residuals()[0], 100.0 * (152.055918706 - 152.0) / 152.0, 2e-7);
            EXPECT_NEAR(run.lab.residuals()[1], 100.0 * (1915.2502408 - 1900.0) / 1900.0, 1e-6);
        }
    }
}

// Without grading the condensate below its reference stays above its dew point: the contact
// search finds none, and the measured contact still sends its one residual, that of a failed
// calculation, with the search's warnings.
TEST(SegregationComparison, a_measured_contact_that_is_not_found_is_a_failed_calculation)
{
    ExptRun run(kSixCharz + testing::kCondensateFeed + R"(TEMP 380 K
PRES 300 bar
DEPTH 2500 m
SEG
  GOC 3000 m
  DAMP 0
  DEPTH
  m
  2600
END
)",
                false);
    run.run_checked();
    const std::string& text = run.output();
    EXPECT_NE(text.find("Expt. Gas-Oil Contact Depth =  3000.00 m,  Weight Factor =     1\n"
                        "Calc. Gas-Oil Contact Depth =   m,  Percent Error =  9999\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("No gas-oil contact could be found from the given reference conditions.\n"
                        "The compositional damping factor (0) was probably too small\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(run.lab.residuals().size(), 1u);
    EXPECT_EQ(run.lab.residuals()[0], 9999.0);
}

// Far below its reference the condensate turns from dew-point to bubble-point behaviour
// through a critical point (undersaturated on both sides): the transition is found between
// the rows, becomes the contact and gives one contact row, whichever side of the change its
// state lies on.
TEST(SegregationRun, a_transition_through_the_critical_point_gives_one_contact_row)
{
    ExptRun run(kSixCharz + testing::kCondensateFeed + R"(TEMP 380 K
PRES 300 bar
DEPTH 2500 m
SEG
  GOC
  DEPTH  PRES  PSAT
  m      bar   bar
  3080
  3090
  3100
END
)",
                false);
    run.run_checked();
    const PVTzGSEG& seg = segregation_of(run);
    const std::vector<double> depth = seg_column(seg, "DEPTH");
    const std::vector<double> pressure = seg_column(seg, "PRES");
    const std::vector<double> psat = seg_column(seg, "PSAT");
    const std::vector<std::string> zones = seg_zones(seg);
    ASSERT_EQ(depth.size(), 4u) << run.output();
    EXPECT_GT(depth[1], 3080.0);
    EXPECT_LT(depth[1], 3090.0 + 0.01);
    EXPECT_EQ(zones[0], "  Gas  ");
    EXPECT_EQ(zones[2], "  Oil  ");
    EXPECT_EQ(zones[3], "  Oil  ");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(pressure[i] - psat[i], 50.0) << depth[i];
    char line[64];
    std::snprintf(line, sizeof line, "Calc. Gas-Oil Contact Depth = %.6g m\n", depth[1]);
    EXPECT_NE(run.output().find(line), std::string::npos) << line << run.output();
}

// A climb from 100000 m to a row at 2141.4 m ends on a phase boundary there, a few 1e-12 m
// off in rounding: the boundary gives one contact row, and the row itself is computed, in
// a written evaluation as in a silent one. (The leftover once sent the climb back to the
// reference 51 times and left the row without values and out of the regression.)
TEST(SegregationRun, a_boundary_reached_at_a_rows_depth_gives_one_contact_row_and_the_row)
{
    ExptRun run(R"(CHAR TWO
Comp   MW       Tc      Pc       AF
                K       bar
A      58.124   425.2   37.997   0.193
B      58.124   425.2   37.997   0.193
BIPS A
B      0.5
END
MIX FEED 0.5 1
TEMP 300 K
PRES 10000 bar
DEPTH 100000 m
SEG
  DEPTH   DEWP   DEN
  m       bar    g/cm3
  2015.9  336.6  2.45059
  2141.4  283.9  1.28951
END
)",
                false);
    run.run_checked();
    const PVTzGSEG& seg = segregation_of(run);
    const std::vector<double> depth = seg_column(seg, "DEPTH");
    const std::vector<double> dew = seg_column(seg, "DEWP");
    const std::vector<double> density = seg_column(seg, "DEN");
    ASSERT_EQ(depth.size(), 3u) << run.output();
    EXPECT_EQ(depth[1], 2141.4);
    EXPECT_EQ(depth[2], 2141.4);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(is_missing(dew[i]) || is_failed(dew[i])) << i;
        EXPECT_FALSE(is_missing(density[i]) || is_failed(density[i])) << i;
    }
    // The contact row has no stage number; the second measured row is stage 2.
    const std::string& text = run.output();
    EXPECT_NE(text.find("\n         2141.40  "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  2      2141.40  "), std::string::npos) << text;
    EXPECT_EQ(run.lab.residual_count(), 4u);
}

// A reference on its bubble point (no pressure given) and a reference inside the two-phase
// region both put the contact at the reference depth; contact rows there are saturated.
TEST(SegregationRun, saturated_and_two_phase_references_hold_the_contact)
{
    ExptRun run(kReference + R"(PRES 0 bar
DEPTH 2000 m
SEG
  GOC
  DEPTH  PRES  PSAT
  m      bar   bar
  2000
  1950
END
)" + kOilFeed + R"(PRES 140 bar
DEPTH 2000 m
SEG
  GOC
  DEPTH  PRES  PSAT
  m      bar   bar
  1950
  2100
END
)",
                false);
    run.run_checked();
    const std::string& text = run.output();
    EXPECT_NE(text.find("Basis: 1 mol, 2000 m deep, at 350 K and 152.056 bar\n"), std::string::npos) << text;
    const std::vector<double> pressure = seg_column(segregation_at(run, 0), "PRES");
    const std::vector<double> psat = seg_column(segregation_at(run, 0), "PSAT");
    ASSERT_EQ(pressure.size(), 2u);
    EXPECT_NEAR(pressure[0], 152.055918706, 2e-6);
    EXPECT_NEAR(psat[0], 152.055918706, 2e-6);
    EXPECT_EQ(seg_zones(segregation_at(run, 0))[0], "Oil-Gas");

    const PVTzGSEG& two_phase = segregation_at(run, 1);
    const std::vector<double> depth = seg_column(two_phase, "DEPTH");
    const std::vector<double> p2 = seg_column(two_phase, "PRES");
    const std::vector<double> s2 = seg_column(two_phase, "PSAT");
    std::size_t contact_rows = 0;
    for (std::size_t i = 0; i < depth.size(); ++i) {
        if (depth[i] != 2000.0) continue;
        ++contact_rows;
        EXPECT_NEAR(p2[i], 140.0, 1e-9);
        EXPECT_NEAR(s2[i], 140.0, 1e-7 * 140.0);
    }
    EXPECT_GE(contact_rows, 1u);
    std::size_t first = text.find("Calc. Gas-Oil Contact Depth = 2000 m\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Calc. Gas-Oil Contact Depth = 2000 m\n", first + 1), std::string::npos) << text;
}

// Rows of one depth are evaluated from the same depth state, and a reference that the flash
// leaves as one phase from a negative flash (the cell's state after a previous run) is not a
// two-phase reference: the contact is searched, not put at the reference depth.
TEST(SegregationRun, equal_depths_and_a_one_phase_reference_after_a_previous_run)
{
    const std::string first_run = kReference + R"(DEPTH 2000 m
SEG
  DEPTH  PRES  PSAT  Z-C1
  m      bar   bar
  1950
  2100
  1950
END
SEG
  GOC
  DAMP 0
  DEPTH  PRES  PSAT
  m      bar   bar
)";
    // The second run starts from the last row of the first (1950 m, one phase: a negative
    // flash there). Without grading the bubble point is that of the 1950 m fluid at every
    // depth, and the contact lies where the column's pressure has fallen to it, whichever
    // rows are asked for: with rows around it a contact row, with the reference depth only
    // the end-of-sweep search.
    // (One run at a time: a new run makes the column heads afresh.)
    char line[64];
    {
        ExptRun around(first_run + "  1900\n  1800\nEND\n", false);
        around.run_checked();

        const PVTzGSEG& first = segregation_at(around, 0);
        for (const char* word : {"PRES", "PSAT", "Z-C1"}) {
            const std::vector<double> v = seg_column(first, word);
            ASSERT_EQ(v.size(), 3u) << word;
            EXPECT_EQ(v[0], v[2]) << word;
        }
        EXPECT_NEAR(seg_column(first, "PRES")[0], 157.953426397, 2e-6);
        EXPECT_NEAR(seg_column(first, "PSAT")[0], 154.510326130, 2e-6);
        EXPECT_NEAR(seg_column(first, "PRES")[1], 164.218938347, 2e-6);

        const PVTzGSEG& second = segregation_at(around, 1);
        const std::vector<double> depth = seg_column(second, "DEPTH");
        const std::vector<double> pressure = seg_column(second, "PRES");
        const std::vector<double> psat = seg_column(second, "PSAT");
        const std::vector<std::string> zones = seg_zones(second);
        ASSERT_EQ(depth.size(), 3u) << around.output();
        EXPECT_TRUE(zones[1] == "Gas-Oil" || zones[1] == "Oil-Gas") << zones[1];
        EXPECT_GT(depth[1], 1800.0);
        EXPECT_LT(depth[1], 1900.0);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(psat[i], 154.510326130, 2e-6) << depth[i];
        EXPECT_NEAR(pressure[1], 154.510326130, 2e-6);
        EXPECT_GT(pressure[0], 154.510326130);
        EXPECT_LT(pressure[2], 154.510326130);

        std::snprintf(line, sizeof line, "Calc. Gas-Oil Contact Depth = %.6g m\n", depth[1]);
        EXPECT_NE(around.output().find(line), std::string::npos) << line << around.output();
    }
    ExptRun at_reference(first_run + "  1950\nEND\n", false);
    at_reference.run_checked();
    EXPECT_NE(at_reference.output().find(line), std::string::npos) << line << at_reference.output();
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

int solver_options(const PVTCell& cell)
{
    return static_cast<int>(cell.init2) * 100 + static_cast<int>(cell.test1) * 10 + static_cast<int>(cell.test2);
}

// The run sets its own split starts and tests for the steps and searches; the cell's own
// options are back afterwards, with and without a contact search.
TEST(SegregationRun, the_cell_keeps_its_split_options)
{
    ExptRun plain(kReference + "DEPTH 2000 m\nFLASH\n", false);
    plain.run_checked();
    const int options = solver_options(plain.lab.cell());
    for (const char* rows : {"  DEPTH\n  m\n  1850\n  2100\n", "  GOC\n  DEPTH\n  m\n  1850\n  1950\n  2100\n"}) {
        ExptRun run(kReference + "DEPTH 2000 m\nSEG\n" + rows + "END\n", false);
        run.run_checked();
        EXPECT_EQ(solver_options(run.lab.cell()), options) << rows;
    }
}


// A gas far above its cricondentherm has no saturation point at any depth: every depth's
// search fails. Each row keeps the failed value (printed blank, 9999 % against its measured
// value), not the pressure the failed search left; the walk goes on from the all-vapour
// fallback, every row a gas in gravity-chemical equilibrium with the reference, and the
// measured contact and reference saturation pressure send failed residuals too.
TEST(SegregationRun, a_depth_without_saturation_point_keeps_the_failed_value_and_the_walk_goes_on)
{
    ExptRun run(kSixCharz + R"(MIX FEED 0.9 0.1 0 0 0 0
TEMP 350 K
PRES 200 bar
DEPTH 2000 m
SEG
  GOC 2100 m
  SATP 100 bar
  DEPTH  PRES   PSAT   Z-C1   Z-C2
  m      bar    bar
  1900   199    100
  2100   201    100
  2300   203    100
END
FLASH
)",
                false);
    run.run_checked();
    const std::string& text = run.output();
    const PVTzGSEG& seg = segregation_of(run);
    const std::vector<double> depth = testing::column_values(seg, "DEPTH");
    const std::vector<double> pressure = testing::column_values(seg, "PRES");
    const std::vector<double> psat = testing::column_values(seg, "PSAT");
    const std::vector<double> c1 = testing::column_values(seg, "Z-C1");
    const std::vector<double> c2 = testing::column_values(seg, "Z-C2");
    const std::vector<std::string> zones = seg_zones(seg);
    ASSERT_EQ(depth.size(), 3u) << text;
    Charzation& charz = *run.lab.cell().charzation();
    const std::vector<double> z0{0.9, 0.1, 0, 0, 0, 0};
    const std::vector<double> reference = ln_fugacities(charz, 350.0, 200e5, z0);
    const double mw[] = {16.0425, 30.07};
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(is_failed(psat[row])) << depth[row] << ": " << psat[row];
        EXPECT_EQ(zones[row], "  Gas  ") << depth[row];
        const std::vector<double> now = ln_fugacities(charz, 350.0, pressure[row], {c1[row], c2[row], 0, 0, 0, 0});
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(now[i] - reference[i], mw[i] * 9.80665 * (depth[row] - 2000.0) / (8314.46261815324 * 350.0),
                        1e-9)
                << depth[row] << " component " << i;
    }
    // Printed rows: stage, depth, zone, two pressures, the measured saturation pressure with
    // a blank calculated one, two fractions.
    for (const char* stage : {"\n  1  ", "\n  2  ", "\n  3  "}) {
        const std::size_t at = text.find(stage);
        ASSERT_NE(at, std::string::npos) << stage << text;
        std::istringstream words(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
        std::size_t count = 0;
        for (std::string word; words >> word;) ++count;
        EXPECT_EQ(count, 8u) << text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    }
    EXPECT_NE(text.find("Calc. Gas-Oil Contact Depth =   m,  Percent Error =  9999\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WARNING: Uncertain results from experiment 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Flash Calculation 1"), std::string::npos) << text;
    // Three saturation pressures, the reference one and the contact fail; the pressures count.
    int failed = 0;
    for (double r : run.lab.residuals()) failed += r == 9999.0;
    EXPECT_EQ(failed, 5);
    EXPECT_EQ(run.lab.residuals().size(), 8u);
}

// A reference the equation of state cannot evaluate ends the experiment before any row with
// the fatal verdict; the cell's split start and tests set for the run are put back all the same.
TEST(SegregationRun, a_fatal_reference_calculation_ends_the_run_with_the_cell_options_back)
{
    ExptRun plain(kReference + "DEPTH 2000 m\nFLASH\n", false);
    plain.run_checked();
    const int options = solver_options(plain.lab.cell());
    ExptRun run(kSixCharz + kOilFeed + "TEMP 0 K\nPRES 160 bar\nDEPTH 2000 m\nSEG\n  GOC\n  DEPTH\n  m\n  1900\nEND\n",
                false);
    EXPECT_THROW(run.run(), FatalError);
    const std::string& text = run.output();
    EXPECT_NE(text.find("FATAL ERROR: Unable to perform experiment 1"), std::string::npos) << text;
    EXPECT_NE(text.find("The temperature (0 K) was nonphysical.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Basis:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Gas-Oil Contact"), std::string::npos) << text;
    EXPECT_EQ(solver_options(run.lab.cell()), options);
    EXPECT_NE(options, 113);
}

}  // namespace
}  // namespace torquinal
