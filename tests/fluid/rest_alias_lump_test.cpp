/*
 * Runs short input decks through the LUMP, REST and ALIAS commands and checks both the stored
 * state and the exact messages. A small TESTCHAR command supplies the characterisations that those
 * commands act on. Most tests go through CharzDeck: reading the deck already changes the owner and
 * reports errors, and evaluate() then runs the stored commands again and returns what they print.
 * The last test calls interpret() directly, where commands take effect at once and none are kept.
 */
#include "fluid/rest_alias_lump.h"

#include "io/reader.h"

#include <gtest/gtest.h>

#include "fluid/charz_deck.h"

namespace torquinal {
namespace {

// A stand-in for the characterisation command: "TESTCHAR NAME COMP..." stores a
// characterisation of those components while the input is read and again at every
// evaluation, as the real command does.
struct TestChar_Data {
    std::vector<std::string> words;   // name, then the component names
};

// The first word is the name and the rest are components, so {"F", "C1", "C2"} gives two
// components. An empty list is handled apart, since size minus one would give a count of -1.
Charzation make_charzation(const std::vector<std::string>& words)
{
    const int n = words.empty() ? 0 : int(words.size()) - 1;
    Charzation charz(n);
    if (!words.empty()) charz.set_name(words[0]);
    for (int i = 0; i < n; ++i) charz.edit_component(i).name.assign(words[std::size_t(i) + 1]);
    charz.set_count(n);
    return charz;
}

}  // namespace

// An explicit specialisation must stand in a namespace that encloses its template, so the unnamed
// namespace is closed around these two. They also have to come before the key registration below,
// which may instantiate the command.
template <>
void UserCmd<Charz_User, TestChar_Data>::parse(Reader& in, const std::string&)
{
    // With the budget at 0, reading stops at the end of the command's own line; otherwise a
    // keyword on the next line, such as LUMP, would be taken as another component. The old value
    // is put back because the lexer also serves the commands that follow.
    const int saved = in.lexer().line_budget;
    in.lexer().line_budget = 0;
    std::string word;
    while (in.read_word(word) == 1) words.push_back(word);
    in.lexer().line_budget = saved;
    // Storing during parsing gives the later LUMP, ALIAS and REST commands of the deck something
    // to work on while they are being read.
    owner->add_charzation(make_charzation(words));
}

template <>
void UserCmd<Charz_User, TestChar_Data>::execute(Writer&)
{
    // The characterisation is built anew from the saved words, so it starts without lumps or
    // aliases; the later commands must put them back at each evaluation.
    owner->add_charzation(make_charzation(words));
}

namespace {

const RegisterKey<Charz_User, TestChar_Data> test_char_key{"TESTCHAR"};

using testing::CharzDeck;
using testing::lines_of;

// Returns a non-owning pointer to the first lump whose name matches exactly, including case, or
// null if there is no characterisation or no such lump.
const Lump* find_lump(const Charzation* charz, const std::string& name)
{
    if (charz == nullptr) return nullptr;
    for (const PtrTo<const Lump>& lump : charz->lumps())
        if (lump->name == name) return lump.get();
    return nullptr;
}

// --- LUMP& -------------------------------------------------------------------

struct LumpCase {
    // Also becomes part of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* items;
    std::vector<double> weights;   // of C1, C2, C3
    // Number of errors expected from reading the whole deck; the weights are checked even when
    // this is not zero.
    int errors;
};

void PrintTo(const LumpCase& c, std::ostream* os) { *os << c.name; }

// L = 0.5 C1 + 0.25 C2 is an earlier lump; the pairing rule gives the weights by hand.
const LumpCase kLumpCases[] = {
    {"number_then_component", "0.5 C1 0.3 C3", {0.5, 0, 0.3}, 0},
    {"component_then_number", "C1 0.5 C3 0.3", {0.5, 0, 0.3}, 0},
    {"numbers_only", "0.2 0.3 0.5", {0.2, 0.3, 0.5}, 0},
    {"components_only", "C1 C2", {1, 1, 0}, 0},
    {"last_factor_pairs_back", "C1 C2 0.5", {1, 0.5, 0}, 0},
    {"earlier_lump", "2 L C3", {1, 0.5, 1}, 0},
    {"number_after_component_term", "C2 0.5 0.7", {0, 0.5, 0.7}, 0},
    {"repeat_count", "3*0.5", {0.5, 0.5, 0.5}, 0},
    {"empty_field_counts_as_one", "0.5,,0.25", {0.5, 1, 0.25}, 0},
    {"zero_beyond_last_component", "1 1 1 0", {1, 1, 1}, 0},
    // The largest repeat count: its zeros past C3 are not read one by one (that took minutes).
    {"huge_repeated_zero_beyond_last_component", "1 2147483647*0 2 C2", {1, 2, 0}, 0},
    {"across_lines_any_case", "c3 0.5\n  C1", {1, 0, 0.5}, 0},
    {"ends_at_slash", "C1 / C2", {1, 0, 0}, 0},
    {"beyond_last_component", "1 1 1 1", {1, 1, 1}, 1},
    {"after_last_named", "C3 2 3", {0, 0, 2}, 1},
};

class LumpTerms : public ::testing::TestWithParam<LumpCase> {};

TEST_P(LumpTerms, weights_follow_the_pairing_rule)
{
    const LumpCase& c = GetParam();
    CharzDeck deck(std::string("TESTCHAR F C1 C2 C3\nLUMP L 0.5 C1 0.25 C2\nLUMP X ") + c.items + "\n");
    EXPECT_EQ(deck.errors(), c.errors) << deck.run.output();
    const Lump* lump = find_lump(deck.owner.current_charzation(), "X");
    ASSERT_NE(lump, nullptr);
    // Comparing whole vectors also fixes the length: one weight per component, with zeros for
    // those not named.
    EXPECT_EQ(lump->weights, c.weights);
}

INSTANTIATE_TEST_SUITE_P(Items, LumpTerms, ::testing::ValuesIn(kLumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumpCommand, undefined_component_is_reported_with_the_command)
{
    // Three bare numbers go to components 1, 2 and 3, but only two exist. The message gives the
    // position of the LUMP keyword rather than that of the offending number.
    CharzDeck deck("TESTCHAR F C1 C2\nLUMP X 1 1 1\n");
    const std::vector<std::string> expected{
        "",
        "######  ERROR: Invalid component for lumped fraction \"X\"  ######",
        "Problem for keyword \"LUMP\" (line 2, column 1, standard input).",
        "Undefined component 3 cannot be included in the lumping.",
    };
    EXPECT_EQ(testing::messages_after_opening(deck.run), expected);
}

struct RefusedCase {
    const char* deck;
    std::vector<std::string> expected;
};

// A refused name stores no lump; its terms are still read, so they raise no unknown-keyword
// error, and undefined components are still reported.
TEST(LumpCommand, refused_names)
{
    // The names fail for being numerical, for matching component C2 regardless of case, and for
    // being empty because the slash ends the list at once. In the second deck C2 takes the first
    // 2, and the other 2 falls on missing component 3, hence a second error.
    const RefusedCase cases[] = {
        {"TESTCHAR F C1 C2\nLUMP 12 C1 C2\n",
         {"", "######  ERROR: Lumped fraction \"12\" cannot be defined  ######",
          "Problem detected at column 6 of line 2 of the standard input.", "Most recent line: \"LUMP 12 C1 C2\".",
          "Most recent word: \"12\".", "Lumped fraction names cannot appear empty or numerical."}},
        {"TESTCHAR F C1 C2\nLUMP c2 C2 2 2\n",
         {"", "######  ERROR: Lumped fraction \"c2\" cannot be defined  ######",
          "Problem detected at column 6 of line 2 of the standard input.", "Most recent line: \"LUMP c2 C2 2 2\".",
          "Most recent word: \"c2\".", "Lumped fraction names cannot match component names.", "",
          "######  ERROR: Invalid component for lumped fraction \"c2\"  ######",
          "Problem for keyword \"LUMP\" (line 2, column 1, standard input).",
          "Undefined component 3 cannot be included in the lumping."}},
        {"TESTCHAR F C1\nLUMP / C1\n",
         {"", "######  ERROR: Lumped fraction \"\" cannot be defined  ######",
          "Problem detected at column 1 of line 2 of the standard input.", "Most recent line: \"LUMP / C1\".",
          "Most recent word: \"LUMP\".", "Lumped fraction names cannot appear empty or numerical."}},
    };
    for (const RefusedCase& c : cases) {
        CharzDeck deck(c.deck);
        EXPECT_EQ(testing::messages_after_opening(deck.run), c.expected) << c.deck;
        EXPECT_TRUE(deck.owner.current_charzation()->lumps().empty()) << c.deck;
    }
}

// A definition ends at a word that names nothing; that word is read as the next keyword.
TEST(LumpCommand, definition_ends_at_the_next_keyword)
{
    CharzDeck deck("TESTCHAR F C1 C2\nLUMP X C2\nALIAS G\n");
    EXPECT_EQ(deck.errors(), 0) << deck.run.output();
    EXPECT_EQ(find_lump(deck.owner.current_charzation(), "X")->weights, (std::vector<double>{0, 1}));
    EXPECT_TRUE(deck.owner.current_charzation()->has_name("G"));
}

// Every evaluation puts the one shared lump into the fresh characterisation and notes it.
TEST(LumpCommand, evaluation_stores_the_shared_lump_and_notes_it)
{
    CharzDeck deck("TESTCHAR F C1 C2 C3\nLUMP X 0.5 C1 C3\n");
    const Lump* parsed = find_lump(deck.owner.current_charzation(), "X");
    for (int evaluation = 0; evaluation < 2; ++evaluation) {
        const std::vector<std::string> expected{"", "======  NOTE: New lumped fraction definition  ======",
                                                "Lump X = C1 (0.5), C3"};
        EXPECT_EQ(lines_of(deck.evaluate()), expected);
        // This compares addresses, so a fresh copy with the same weights would fail. The second
        // round shows that the lump survives the replacement of the characterisation that held it.
        EXPECT_EQ(find_lump(deck.owner.current_charzation(), "X"), parsed);
    }
}

TEST(LumpNote, terms_weights_and_line_breaks)
{
    Charzation charz(4);
    const char* names[] = {"PSEUDO001", "PSEUDO002", "PSEUDO003", "PSEUDO004"};
    for (int i = 0; i < 4; ++i) charz.edit_component(i).name.assign(names[i]);
    charz.set_count(4);

    // The first line reaches exactly 80 characters and stays; the fourth term would pass 80.
    const Lump heavy{"HEAVY", {0.123456789, 0.123456789, 0.1234, 0.5}};
    const std::vector<std::string> wrapped{
        "Lump HEAVY = PSEUDO001 (0.12345679), PSEUDO002 (0.12345679), PSEUDO003 (0.1234),",
        "             PSEUDO004 (0.5)"};
    // The comma that ends the line counts towards the 80: 13 for the heading, 22 + 2 + 22 + 2 for
    // two terms with separators, then 18 + 1. Continuation lines are indented by 13 to align with
    // the first term.
    EXPECT_EQ(wrapped[0].size(), 80u);
    EXPECT_EQ(lump_note_lines(heavy, &charz), wrapped);

    // A weight that prints as 1 at 8 significant digits has no parentheses; a negative one has.
    const Lump near_one{"N", {1.000000001, 0, -1, 2.0 / 3.0}};
    // PSEUDO002 is missing because terms of weight zero are left out.
    EXPECT_EQ(lump_note_lines(near_one, &charz),
              (std::vector<std::string>{"Lump N = PSEUDO001, PSEUDO003 (-1), PSEUDO004 (0.66666667)"}));

    const Lump none{"Z", {0, 0, 0, 0}};
    EXPECT_EQ(lump_note_lines(none, &charz), (std::vector<std::string>{"Lump Z /"}));
}

// --- REST and ALIAS ----------------------------------------------------------

TEST(RestoreAndAlias, notes_of_an_evaluation)
{
    // Only three of these commands produce a note. "ALIAS a" repeats the name A in another case,
    // "REST A" and "REST b" ask for what is already current, and the second "ALIAS A1" repeats an
    // existing alias. CHREST acts as another keyword for REST.
    CharzDeck deck("TESTCHAR A C1\nALIAS a1\nALIAS a\nTESTCHAR B C1 C2\nREST A1\nREST A\n"
                   "ALIAS A1\nCHREST B\nREST b\n");
    EXPECT_EQ(deck.errors(), 0) << deck.run.output();
    const std::vector<std::string> expected{
        "",
        "======  NOTE: Characterization \"A\" now has the alias \"a1\"  ======",
        "",
        "======  NOTE: Now restoring characterization \"A\" via alias \"A1\"  ======",
        "",
        "======  NOTE: Now restoring characterization \"B\"  ======",
    };
    EXPECT_EQ(lines_of(deck.evaluate()), expected);
    EXPECT_EQ(deck.owner.current_charzation()->name(), "B");
    // Messages go to the console as well.
    EXPECT_NE(deck.run.console().find("via alias \"A1\""), std::string::npos);
}

TEST(RestoreAndAlias, most_recent_of_equal_names_is_restored)
{
    // The current characterisation stands at the front of the list. Before REST the order is B, A
    // with two components, A with one; REST moves the newer A to the front, leaving B second. The
    // second pass sees the list after an evaluation, which must again hold three entries and not
    // six.
    CharzDeck deck("TESTCHAR A C1\nTESTCHAR A C1 C2\nTESTCHAR B C1\nREST A\n");
    for (int pass = 0; pass < 2; ++pass) {
        const std::list<DynPtr<Charzation>>& list = deck.owner.charzations();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(deck.owner.current_charzation(), list.front().get());
        EXPECT_EQ(list.front()->count(), 2);
        EXPECT_EQ((*std::next(list.begin()))->name(), "B");
        deck.evaluate();
    }
}

TEST(RestoreAndAlias, unknown_names_and_missing_characterisation)
{
    CharzDeck deck("REST A\nALIAS X\nTESTCHAR A C1\nREST 'Q R'\n");
    const std::vector<std::string> expected{
        "",
        "######  ERROR: Cannot restore nonexistent characterization \"A\"  ######",
        "Problem detected at column 6 of line 1 of the standard input.",
        "Most recent line: \"REST A\".",
        "Most recent word: \"REST\".",
        "",
        "######  ERROR: No characterization exists for alias \"X\"  ######",
        "Problem detected at column 7 of line 2 of the standard input.",
        "Most recent line: \"ALIAS X\".",
        "Most recent word: \"ALIAS\".",
        "",
        "######  ERROR: Cannot restore nonexistent characterization \"Q R\"  ######",
        "Problem detected at column 6 of line 4 of the standard input.",
        "Most recent line: \"REST 'Q R'\".",
        "Most recent word: \"REST\".",
    };
    EXPECT_EQ(testing::messages_after_opening(deck.run), expected);
    // Commands that failed while being read stay silent at evaluation, and alias X is not attached
    // to the A defined after it.
    EXPECT_EQ(deck.evaluate(), "");
    EXPECT_EQ(deck.owner.current_charzation()->name(), "A");
    EXPECT_TRUE(deck.owner.current_charzation()->aliases().empty());
}

// In an immediate context the commands act at once: REST still reports an unknown name,
// ALIAS without a characterisation reports nothing.
TEST(RestoreAndAlias, immediate_context)
{
    testing::DeckRun run("ALIAS X\nTESTCHAR A C1\nTESTCHAR B C1\nREST A\nREST Q\nALIAS W\nLUMP L C1\n");
    Charz_User owner;
    owner.interpret(*run.reader);
    EXPECT_TRUE(owner.commands.empty());
    // The one error comes from "REST Q". It leaves A current, so the ALIAS and LUMP that follow
    // still apply to A.
    EXPECT_EQ(run.counters.errors, 1) << run.output();
    EXPECT_EQ(owner.current_charzation()->name(), "A");
    EXPECT_TRUE(owner.current_charzation()->has_name("w"));
    EXPECT_NE(find_lump(owner.current_charzation(), "L"), nullptr);
    const std::string out = run.output();
    // The two blanks after the closing quote belong to the end of the note, so a restoration "via
    // alias" would not match.
    EXPECT_NE(out.find("Now restoring characterization \"A\"  "), std::string::npos) << out;
    EXPECT_NE(out.find("Characterization \"A\" now has the alias \"W\"  "), std::string::npos) << out;
    EXPECT_NE(out.find("Lump L = C1\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace torquinal
