#include "fluid/charz_commands.h"

#include "fluid/charz_user.h"
#include "io/reader.h"
#include "charz_evaluation.h"

#include <gtest/gtest.h>

#include <string>

namespace torquinal {
namespace {

using testing::Evaluation;

// A lean gas of library components only, under SRK. Every number is a library value
// (Tc in K, Pc in bar as the units row asks), each column with the decimals its format
// rule gives for these values: MW fixed 3; Tc 3 (the smallest magnitude, 126.2, needs 3 for
// 6 significant digits); Pc 4; AF fixed 5. Pc (bar) is 8 wide over 7-wide numbers: the odd
// difference widens its cell to 11.
TEST(CharCommand, lean_gas_report_is_laid_out_exactly)
{
    const Evaluation e(R"(EOS SRK
CHAR& GAS
COMP  MW  TC  PC   AF
          K   bar
N2
CO2
C1
C2
C3
BIPS  N2   CO2
C1    0.02 0.1
END
)");
    EXPECT_EQ(e.report(),
              "Fluid Characterization \"GAS\"\n"
              "============================\n"
              "\n"
              "EOS: Soave-Redlich-Kwong\n"
              "\n"
              "Critical Properties:\n"
              "\n"
              " Component    Mol Wt     Tc (K)     Pc (bar)       AF\n"
              "-----------  --------  ---------  -----------  ---------\n"
              "    N2        28.014    126.200     33.9800     0.03700\n"
              "    CO2       44.010    304.120     73.7400     0.22500\n"
              "    C1        16.043    190.560     45.9900     0.01100\n"
              "    C2        30.070    305.320     48.7200     0.09900\n"
              "    C3        44.097    369.830     42.4800     0.15200\n"
              "\n"
              "Binary Interaction Parameters:\n"
              "\n"
              "                N2       CO2        C1        C2        C3\n"
              "            --------- --------- --------- --------- ---------\n"
              "N2           0.0       0.00000   0.02000   0.00000   0.00000\n"
              "CO2          0.00000   0.0       0.10000   0.00000   0.00000\n"
              "C1           0.02000   0.10000   0.0       0.00000   0.00000\n"
              "C2           0.00000   0.00000   0.00000   0.0       0.00000\n"
              "C3           0.00000   0.00000   0.00000   0.00000   0.0    \n");
    EXPECT_EQ(e.run.counters.errors, 0);
    EXPECT_NE(e.run.console().find("======  NOTE: Now defining fluid characterization \"GAS\"  ======"),
              std::string::npos);
}

struct BadDeck {
    const char* name;
    const char* deck;
    std::vector<std::string> lines;   // the fatal box's lines after its heading
};

void PrintTo(const BadDeck& d, std::ostream* os) { *os << d.name; }

const BadDeck kBadDecks[] = {
    {"same_name", "CHAR& OIL\nCOMP\nC1\nC2\nc1\nEND\n",
     {"######  FATAL ERROR: Illegal fluid characterization \"OIL\"  ######",
      "Problem detected at column 1 of line 6 of the standard input.",
      "Two or more components were given the same name (\"c1\")."}},
    {"unnamed_row", "CHAR&\nCOMP  MW\nC1\n      30\nEND\n",
     {"######  FATAL ERROR: Illegal fluid characterization  ######", "Problem detected at column",
      "Component 2 was not given a name."}},
    {"undefined_basis", "CHAR& B\nBAS& NOPE\nCOMP\nC1\nEND\n",
     {"######  FATAL ERROR: Undefined basis, \"NOPE\", for characterization \"B\"  ######"}},
    {"own_basis", "CHAR& B\nBAS& b\nCOMP\nC1\nEND\n",
     {"######  FATAL ERROR: Characterization \"B\" cannot be based on itself  ######"}},
};

class CharCommandError : public ::testing::TestWithParam<BadDeck> {};

TEST_P(CharCommandError, is_fatal_with_its_exact_message)
{
    const BadDeck& d = GetParam();
    Evaluation e(d.deck, false);
    EXPECT_THROW(e.read_and_evaluate(), FatalError);
    // The box's lines in order (the location line only by its start).
    std::size_t at = 0;
    for (const std::string& line : d.lines) {
        at = e.run.console().find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << e.run.console();
    }
    EXPECT_EQ(e.run.counters.fatal_errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Decks, CharCommandError, ::testing::ValuesIn(kBadDecks),
                         [](const auto& info) { return std::string(info.param.name); });

// One "END" closes the interaction-parameter table and the block: the next CHAR& is a
// command of its own, not read into the first characterisation. The table ignores a value
// on the diagonal, keeps what an empty cell leaves, and a later entry of a pair replaces the
// earlier one in both places.
TEST(CharCommand, interaction_parameter_table_and_block_end)
{
    const Evaluation e(R"(CHAR& A
COMP
C1
C2
C3
BIPS  C1    C2    C3
C3    0.3   ,     0.9
C2    0.1   5.0
c1          0.2
END
CHAR& B
COMP
C1
END
)");
    ASSERT_EQ(e.owner.charzations().size(), 2u);
    const Charzation& a = *e.owner.charzations().back();
    EXPECT_EQ(a.name(), "A");
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.bip(2, 0), 0.3);
    EXPECT_EQ(a.bip(0, 2), 0.3);
    EXPECT_EQ(a.bip(0, 1), 0.2);  // replaced by the later row
    EXPECT_EQ(a.bip(1, 1), 0.0);
    EXPECT_EQ(a.bip(2, 2), 0.0);
    EXPECT_EQ(a.bip(1, 2), 0.0);  // never given: 0 after completion
    EXPECT_EQ(e.owner.charzations().front()->name(), "B");
    EXPECT_EQ(e.run.counters.errors, 0);
}

// A table ends at a line that does not begin with a component name; that word is read as
// the next keyword (here the block's own LATEX switch, then its END).
TEST(CharCommand, table_ends_at_a_word_that_names_no_component)
{
    const Evaluation e("CHAR& A\nCOMP\nC1\nC2\nBIPS C2\nC1 0.05\nLATEX\nEND\n");
    const Charzation& a = *e.owner.charzations().front();
    EXPECT_EQ(a.bip(0, 1), 0.05);
    EXPECT_TRUE(a.latex);
    const Evaluation off("CHAR& A\nLATEX OFF\nCOMP\nC1\nEND\n");
    EXPECT_FALSE(off.owner.charzations().front()->latex);
}

TEST(CharCommand, unnamed_characterisation_and_name_on_the_next_line)
{
    // The word on the next line is no name: it begins the component table.
    const Evaluation e("CHAR&\nCOMP\nC1\nEND\n");
    const Charzation& c = *e.owner.charzations().front();
    EXPECT_EQ(c.name(), "");
    EXPECT_EQ(c.count(), 1);
    EXPECT_EQ(e.report().rfind("Fluid Characterization\n======================\n\nEOS: Peng-Robinson (1979)\n", 0), 0u);
    EXPECT_NE(e.run.console().find("NOTE: Now defining fluid characterization  ======"), std::string::npos);
}

// "CORR&" follows the definition inside the block (it ends a component table and an
// interaction-parameter table); written after "END" it is no keyword.
TEST(CharCommand, correlation_sub_command)
{
    const Evaluation direct("CHAR& A\nCOMP\nC1\nC2\nCORR\nEND\n");
    EXPECT_EQ(direct.owner.charzations().front()->count(), 2);
    EXPECT_NE(direct.run.output().find("UPDATE: Correlating unspecified component properties"), std::string::npos);
    EXPECT_EQ(direct.run.counters.errors, 0);

    const Evaluation e("CHAR& A\nCOMP\nC1\nC2\nBIPS C2\nC1 0.1\nCORR\nEND\nCORR\n");
    EXPECT_NE(e.run.output().find(
                  "******  UPDATE: Correlating unspecified component properties with MW, TB and SG  ******"),
              std::string::npos);
    EXPECT_NE(e.run.console().find("ERROR: Keyword \"CORR\" not recognized in current context  ######\n"
                                   "Problem detected at column 1 of line 9"),
              std::string::npos);
    EXPECT_EQ(e.run.counters.errors, 1);
}

}  // namespace
}  // namespace torquinal
