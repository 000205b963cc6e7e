/*
 * Reads LBC blocks into a laboratory and checks how the keyword is found, which correlation an
 * evaluation announces and with which coefficients it starts. LBCDeck interprets its deck on
 * construction, and evaluate() returns the text of that one evaluation. The coefficients and the
 * current viscometer live outside the laboratory, so a test that changes them by hand has to
 * restore them.
 */
#include "lab/lbc_command.h"

#include "equil/lbc.h"
#include "equil/viscometer.h"
#include "lab/eos_lab.h"
#include "support/deck.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace torquinal {
namespace {

using testing::DeckRun;

const char* const kStandardNote =
    "======  NOTE: Standard LBC correlation now used for viscosities  ======\n"
    "P0 = 0.1023, P1 = 0.023364, P2 = 0.058533, P3 = -0.040758, P4 = 0.0093324, F0 = 0.1\n";

// The deck read into a laboratory and evaluated once, as a run evaluates it.
struct LBCDeck {
    explicit LBCDeck(const std::string& deck) : run(deck) { lab.interpret(*run.reader); }
    std::string evaluate()
    {
        // Marks the end of the text so far, so that messages from parsing or an earlier evaluation
        // are left out of the result.
        const std::size_t mark = run.output().size();
        lab.evaluate(run.writer, lab.regression_errors, kFinalEvaluation);
        return run.output().substr(mark);
    }
    // Declared before the laboratory, so the reader and writer exist first and are destroyed last.
    DeckRun run;
    EOSLab lab;
};

TEST(LBCCommand, is_a_characterisation_keyword_found_in_the_laboratory)
{
    EOSLab lab;
    CmdKey* key = lab.find_keyword("lbc");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(typeid(*key), typeid(UserKey<Charz_User, LBC_Data>));
}

struct NoteCase {
    const char* deck;
    const char* note;
    // Counts the warnings of reading and evaluation together.
    int warnings;
};

class LBCNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(LBCNote, says_which_correlation_is_used)
{
    const NoteCase& c = GetParam();
    LBCDeck deck(c.deck);
    ASSERT_EQ(deck.run.counters.errors, 0) << deck.run.output();
    const std::string out = deck.evaluate();
    EXPECT_NE(out.find(c.note), std::string::npos) << c.deck << "\n" << out;
    EXPECT_EQ(deck.run.counters.warnings, c.warnings) << c.deck;
    if (c.warnings > 0) {
        EXPECT_NE(out.find("######  WARNING: Physically inconsistent viscosities may be predicted  ######\n"
                           "With its current parameters, the modified LBC viscosity correlation is not a\n"
                           "monotonically increasing function of reduced density.\n"),
                  std::string::npos)
            << out;
    }
    // The cast gives null if no viscometer is set or if it is of another type, so this also shows
    // that the evaluation installed the LBC one.
    EXPECT_NE(dynamic_cast<LBC*>(current_viscometer()), nullptr);
}

// A negative P1 makes the polynomial fall at low density, hence the warning. In the last deck the
// second block keeps the P1 of the first, so both blocks warn. Restating the standard P0, a comma
// in place of a value, or one of the words for the standard set leads back to the standard note.
INSTANTIATE_TEST_SUITE_P(
    Decks, LBCNote,
    ::testing::Values(NoteCase{"LBC\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nEND\n",
                               "======  NOTE: Modified LBC correlation now used for viscosities  ======\n"
                               "P0 = 0.1023, P1 = -0.01, P2 = 0.058533, P3 = -0.040758, P4 = 0.0093324, F0 = 0.1\n",
                               1},
                      NoteCase{"LBC\nP0 0.1023\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP4 0.01 F0 0.2\nEND\n",
                               "======  NOTE: Modified LBC correlation now used for viscosities  ======\n"
                               "P0 = 0.1023, P1 = 0.023364, P2 = 0.058533, P3 = -0.040758, P4 = 0.01, F0 = 0.2\n",
                               0},
                      NoteCase{"LBC\nP1 -0.01\nP1 ,\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nSTAN\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nSTANDARD\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nDEFAULT\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nstd\nEND\n", kStandardNote, 0},
                      NoteCase{"LBC\nP1 -0.01\nEND\nLBC\nP2 0.06\nEND\n",
                               "======  NOTE: Modified LBC correlation now used for viscosities  ======\n"
                               "P0 = 0.1023, P1 = -0.01, P2 = 0.06, P3 = -0.040758, P4 = 0.0093324, F0 = 0.1\n",
                               2}));

TEST(LBCCommand, a_word_that_is_no_sub_keyword_ends_the_block)
{
    // ST is not accepted as a short form of STAN, so the block closes with P1 as its only
    // sub-command.
    LBCDeck deck("LBC\nP1 -0.01\nST\n");
    // front() on an empty list would be undefined, so the test stops here if nothing was stored.
    ASSERT_GE(deck.lab.commands.size(), 1u);
    const auto& lbc = dynamic_cast<const LBC_Cmd&>(*deck.lab.commands.front());
    EXPECT_EQ(lbc.commands.size(), 1u);
    EXPECT_NE(deck.run.output().find("Keyword \"ST\" not recognized in current context"), std::string::npos);
}

TEST(LBCCommand, every_evaluation_starts_from_the_standard_values)
{
    LBCDeck deck("LBC\nP3 -0.05\nEND\n");
    deck.evaluate();
    EXPECT_EQ(lbc_coefficients()[3], -0.05);
    // The next evaluation must print P0 = 0.1023 and not 5, while P3 = -0.05 comes from the deck
    // again.
    lbc_coefficients()[0] = 5.0;   // left over from elsewhere
    const std::string out = deck.evaluate();
    EXPECT_NE(out.find("P0 = 0.1023, P1 = 0.023364, P2 = 0.058533, P3 = -0.05,"), std::string::npos) << out;
    // Other tests in the same process share these coefficients.
    lbc_coefficients() = lbc_standard;
}

}  // namespace
}  // namespace torquinal
