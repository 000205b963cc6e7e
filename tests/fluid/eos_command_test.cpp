/*
 * Reads short decks of EOS commands through a Charz_User or a Charzation and checks which model
 * the object is left holding, how many errors were counted and what was printed. The selection
 * takes effect during interpret(), so the tests look at it straight after reading, with no
 * evaluation step.
 */
#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "fluid/eos_commands.h"

#include <gtest/gtest.h>

#include "support/deck.h"

namespace torquinal {
namespace {

struct Selection {
    const char* deck;
    const char* model;   // display name of the owner's model; "" for none
    // Tells a refused word (1) from a bare EOS (0), since both leave no model selected.
    int errors;
};

void PrintTo(const Selection& s, std::ostream* os) { *os << '"' << s.deck << '"'; }

// Each spelling, abbreviations down to the part before '&', and what a word that is not a
// model (or a model on the next line) leaves behind.
const Selection kSelections[] = {
    {"EOS SRK\n", "Soave-Redlich-Kwong", 0},
    {"eos soave\n", "Soave-Redlich-Kwong", 0},
    {"EQUA PENG\n", "Peng-Robinson (1979)", 0},
    {"EQUATION-OF-STATE PR\n", "Peng-Robinson (1979)", 0},
    {"EOS PR79\n", "Peng-Robinson (1979)", 0},
    {"EOS PR77\n", "Peng-Robinson (1977)", 0},
    {"EOS RK\n", "Redlich-Kwong", 0},
    {"EOS REDLICH\n", "Redlich-Kwong", 0},
    {"EOS\n", "", 0},
    {"EOS\nSRK\n", "", 1},
    {"EOS FLASH 80\n", "", 1},
    {"EOS SRK\nEOS\n", "", 0},
    {"EOS ZJ\n", "", 1},
    {"EOS ZUDKEVICH\n", "", 1},
    {"EOS SW\n", "", 1},
    {"EOS SCHMIDT\n", "", 1},
};

class EosCommand : public ::testing::TestWithParam<Selection> {};

TEST_P(EosCommand, selects_the_owners_model_while_reading)
{
    const Selection& s = GetParam();
    testing::DeckRun run(s.deck);
    Charz_User owner;
    owner.interpret(*run.reader);
    // The handle is null when nothing is selected, which the table writes as an empty name.
    const PtrTo<EOS> model = owner.eos_handle();
    EXPECT_EQ(model ? model->name() : std::string(), s.model);
    EXPECT_EQ(run.counters.errors, s.errors) << run.output();
}

INSTANTIATE_TEST_SUITE_P(Spellings, EosCommand, ::testing::ValuesIn(kSelections));

TEST(EosCommand, unavailable_model_is_named_in_the_error)
{
    // Both refusals come from one deck, so the second message also shows that reading goes on
    // after the first.
    testing::DeckRun run("EOS ZJ\nEOS SW\n");
    Charz_User owner;
    owner.interpret(*run.reader);
    EXPECT_NE(run.output().find("The Zudkevich-Joffe equation of state is not available"), std::string::npos)
        << run.output();
    EXPECT_NE(run.output().find("The Schmidt-Wenzel equation of state is not available"), std::string::npos);
}

TEST(EosCommand, inside_a_characterisation_changes_only_that_one)
{
    Charz_User owner;
    testing::DeckRun top("EOS SRK\n");
    owner.interpret(*top.reader);
    Charzation charz;
    // The characterisation starts from the owner's handle; the inner command must replace it here
    // and leave the owner's selection alone.
    charz.set_eos(owner.eos_handle());
    testing::DeckRun inner("EOS RK\n");
    charz.interpret(*inner.reader);
    EXPECT_EQ(charz.eos()->name(), "Redlich-Kwong");
    EXPECT_EQ(owner.eos()->name(), "Soave-Redlich-Kwong");
}

}  // namespace
}  // namespace torquinal
