#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "envelope_test_decks.h"
#include "support/lab_run.h"

// P-T envelopes whose characterisation holds a component at amount 0: once a critical point, or
// the whole boundary past the turn of a dew-point branch, was found or missed depending on it.
// A component at amount 0 is absent, and the envelope is the one of the deck without it, which
// now finds them: the critical point beyond the nearest dew and bubble points that the trace
// reached (the two-liquid test fluid, SRK and PR), and the boundary on past the dew-point
// branch's turn, through a phase inversion and a critical point to the top of the range (water,
// carbon dioxide and methane, PR). The independent values are those of
// absent_component_points.py beside this test (the Helmholtz-energy criticality conditions in
// 40 to 60-digit arithmetic).

namespace torquinal {
namespace {

using envelope_testing::first_pt_tracer;
using testing::LabRun;

struct AbsentCase {
    const char* name;
    std::string deck;    // the characterisation and feed, with {absent}, {bips} and {0} where the
                         // component's row, its interaction parameters and its amount go
    std::string absent;  // the component's row
    std::string bips;    // its row of interaction parameters
    double t, p;         // the independent critical point: K, bar
    const char* line;    // the "Critical Point" line, the independent values rounded
    bool compare;        // the deck without the component is traced too (a cheap trace)
};

void PrintTo(const AbsentCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string written(const AbsentCase& c, bool with_absent)
{
    std::string deck = c.deck;
    for (const auto& [key, text] :
         {std::pair<std::string, std::string>{"{absent}", c.absent}, {"{bips}", c.bips}, {"{0}", " 0"}})
        deck.replace(deck.find(key), key.size(), with_absent ? text : "");
    return deck + "TEMP 300 K\nPRES 10 bar\nP-T\n";
}

std::string section(const std::string& out)
{
    const std::size_t from = out.find("Phase Envelope 1:");
    return out.substr(from, out.find("Execution", from) - from);
}

class AbsentComponentEnvelope : public ::testing::TestWithParam<AbsentCase> {};

// One critical point, at the independent one (the trace solves it to 1e-10 in ln T and ln P),
// and the trace complete without a message; where the case is cheap, the section is the one of
// the deck without the component, character for character.
TEST_P(AbsentComponentEnvelope, finds_the_critical_point_of_the_deck_without_it)
{
    const AbsentCase& c = GetParam();
    LabRun run(written(c, true));
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    int critical = 0;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        if (!pt->critical_point_at(i)) continue;
        ++critical;
        EXPECT_NEAR(pt->temperatures[i].value, c.t, c.t * 1e-8);
        EXPECT_NEAR(pt->pressures[i].value, c.p * 1e5, c.p * 1e5 * 1e-8);
    }
    EXPECT_EQ(critical, 1) << out;
    if (c.compare) {
        LabRun plain(written(c, false));
        EXPECT_EQ(section(out), section(plain.output()));
    }
}

const std::string kTwoLiquids = "CHAR TWO\nEOS {eos}\nComp   MW       Tc      Pc       AF\n"
                                "                K       bar\n"
                                "A      58.124   425.2   37.997   0.193\n"
                                "B      58.124   425.2   37.997   0.193\n{absent}"
                                "BIPS   A     B\nB      0.1\n{bips}END\nMIX FEED 1 2{0}\n";

std::string two_liquids(const char* eos)
{
    std::string deck = kTwoLiquids;
    deck.replace(deck.find("{eos}"), 5, eos);
    return deck;
}

const std::string kWater = "CHAR W\nEOS PR\nComp   MW      TC      PC      AF\n               K       bar\n"
                           "H2O    18.015  647.14  220.64  0.344\n"
                           "CO2    44.01   304.12  73.74   0.225\n"
                           "C1     16.043  190.56  45.99   0.011\n{absent}"
                           "BIPS  H2O  CO2  C1\nCO2   0.2\nC1    0.5  0.1\n{bips}"
                           "END\nMIX FEED 0.693905 0.27978 0.0263152{0}\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsentComponentEnvelope,
    ::testing::Values(
        // The trace once went from the dew point at 414.413 K to the bubble point at 414.437 K
        // and printed them as cricondentherm and cricondenbar; the feed splits at 414.5 K,
        // 37.08 bar (tangent-plane distance -3.3e-7).
        AbsentCase{"two liquids SRK", two_liquids("SRK"), "F1     100      500     30       0.3\n",
                   "F1     0.05  0.06\n", 414.5698551, 37.12480107, "Critical Point: 414.57 K, 37.1248 bar", true},
        // The trace once printed a pass between the dew and the bubble point at 413.75 K as
        // an "Incipient Phase Change" and no critical point.
        AbsentCase{"two liquids PR", two_liquids("PR"), "F1     100      500     30       0.3\n", "F1     0.05  0.06\n",
                   413.8586821, 37.07347931, "Critical Point: 413.859 K, 37.0735 bar", true},
        // The trace once stopped at the dew-point branch's turn at 612.84 K, 536.579 bar
        // ("no saturation pressure was found below the dew-point branch"); the feed is two
        // phases at 600 K from 300 to 10000 bar. About a second in the debug build.
        AbsentCase{"water/CO2/C1 PR", kWater, "N2     28.014  126.2   33.98   0.037\n", "N2    0.3  0.1  0.03\n",
                   612.8912413, 1561.730724, "Critical Point: 612.891 K, 1561.73 bar", false}));

// The heavy oil C1/F300/F700/F1500 0.0391577/0.0955236/0.462657/0.402662 (PR) from 300 K: down its
// bubble points a liquid rich in F700 takes over the boundary at a corner. With a component at
// amount 0 just before F1500 (the fourth of five, the index of the last present component) the
// bubble points' check against a liquid lean in the largest component read the amounts of the
// cell's components by the index of the solver's: it took N2's 0 for F1500's, checked a liquid
// lean in F700, passed the corner and stopped "Doubtful" inside the two-phase region. Now the
// corner is printed in every place of the absent component, at the independent value of
// three_phase_corner.py (168.9561847 K, 0.7765517948 bar), and the section is the plain deck's.
TEST(AbsentComponentCorner, a_component_at_amount_0_before_the_last_keeps_the_second_liquids_corner)
{
    const std::string head = "EOS PR\nCHAR HEAVY\nComp   MW      Tc       Pc       AF\n               K        bar\n"
                             "C1     16.04   190.56   45.99    0.011\nF300   300     850      14       0.95\n"
                             "F700   700     1050     7        1.6\n";
    const std::string tail = "TEMP 300 K\nPRES 50 bar\nP-T\n";
    LabRun plain(head + "F1500  1500    1250     4        2.2\nEND\nMIX FEED 0.0391577 0.0955236 0.462657 0.402662\n" +
                 tail);
    LabRun absent(head + "N2     28.014  126.2    33.98    0.0377\nF1500  1500    1250     4        2.2\nEND\n"
                         "MIX FEED 0.0391577 0.0955236 0.462657 0 0.402662\n" + tail);
    const std::string out = absent.output();
    EXPECT_EQ(absent.counters.errors + absent.counters.warnings, 0) << out;
    EXPECT_NE(out.find("Incipient Phase Change: 168.956 K, 0.776552 bar\n"), std::string::npos) << out;
    EXPECT_EQ(section(out), section(plain.output()));
}

}  // namespace
}  // namespace torquinal
