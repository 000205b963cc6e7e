/*
 * Checks keyword matching from the bottom up: the comparison of two spellings, the table that
 * looks words up, then headings, user-given names and the registry of live keywords. Throughout, a
 * trailing '&' marks an abbreviation: the part before it must match and anything may follow. The
 * table is tested against a plain scan with keyword_compare, which serves as the definition of a
 * right answer. The duplicate test changes a handler and a list shared by the whole process, so it
 * must put both back when it ends.
 */
#include "command/keyword.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "command/keyword_registry.h"

namespace torquinal {
namespace {

struct CompareCase {
    const char* a;
    const char* b;
    bool equal;
};

// "TEMP&" equals any word that begins with TEMP in either case, while TEM falls one letter short.
// Without '&' the lengths must agree too, so ECHO equals neither ECH nor ECHOX.
const CompareCase kCompareCases[] = {
    {"TEMP&", "TEMP", true},
    {"TEMP&", "temperature", true},
    {"TEMP&", "TEMPXYZ", true},
    {"TEMP&", "TEM", false},
    {"ECHO", "echo", true},
    {"ECHO", "ECHOX", false},
    {"ECHO", "ECH", false},
    {"INCL&", "incl", true},
    {"INCL&", "INCLUDE", true},
    {"INCL&", "Incl.x", true},
    {"INCL&", "INC", false},
    {"TABS", "TAB", false},
    {"TABS", "TABSX", false},
    {"NO&", "NONE", true},
    {"NO&", "N", false},
    {"TEMP&", "TEMPERATURE", true},  // two overlapping spellings are equal
    {"TE&", "TEMP&", true},
    {"", "", true},
    {"A", "", false},
};

TEST(KeywordCompare, spellings_and_abbreviations)
{
    for (const CompareCase& c : kCompareCases) {
        EXPECT_EQ(keyword_compare(c.a, c.b) == 0, c.equal) << c.a << " vs " << c.b;
        // Either side may carry the '&', so equality has to hold with the arguments swapped.
        EXPECT_EQ(keyword_compare(c.b, c.a) == 0, c.equal) << c.b << " vs " << c.a;
        EXPECT_EQ(keyword_compare(std::string_view(c.a), std::string_view(c.b)) == 0, c.equal);
    }
}

TEST(KeywordCompare, null_texts_and_order)
{
    // A null text sorts before any other. The value 256 lies beyond any difference of two byte
    // values, which is at most 255.
    EXPECT_EQ(keyword_compare(nullptr, "A"), -256);
    EXPECT_EQ(keyword_compare("A", nullptr), 256);
    EXPECT_EQ(keyword_compare(static_cast<const char*>(nullptr), nullptr), 0);
    EXPECT_LT(keyword_compare("ABC", "ABD"), 0);
    EXPECT_GT(keyword_compare("abd", "ABC"), 0);
    // Unequal texts give the difference of the first differing characters, here -1.
    EXPECT_EQ(keyword_compare("A", "B"), 'A' - 'B');
}

TEST(CompareNoCase, ignores_case_but_not_ampersand)
{
    EXPECT_EQ(compare_no_case("end", "END"), 0);
    EXPECT_NE(compare_no_case("TEMP&", "TEMP"), 0);
    EXPECT_LT(compare_no_case("ab", "abc"), 0);
    // This byte is a negative number where char is signed; folding its case must not upset the
    // comparison.
    EXPECT_EQ(compare_no_case("\xE9", "\xE9"), 0);
}

// Keywords of a table shaped like the laboratory's: abbreviable and exact
// spellings of varied lengths.
struct TableFixture : ::testing::Test {
    TableFixture()
    {
        for (const char* s : {"TEMP&", "PRES&", "FLASH", "SATP&", "PSAT&", "DEWP&", "MW/SG", "ECHO", "TABS", "EOF",
                              "END", "INCL&", "CD", "DEF&", "P-T", "P-X", "T", "TITL&", "TIM&", "C7+"}) {
            // The table is handed plain pointers, so the keywords are held by unique_ptr: their
            // addresses stay the same when the vector grows.
            keywords.push_back(std::make_unique<Keyword>(std::initializer_list<const char*>{s}));
            EXPECT_TRUE(table.insert(keywords.back().get(), 0)) << s;
        }
    }
    // The definition: the entry whose spelling compares equal to the word.
    Keyword* brute_force(const std::string& word) const
    {
        // Slow but plain: it compares the word with every entry and so shows what find must
        // return, without relying on how the table is searched.
        for (const auto& [spelling, keyword] : table.entries()) {
            if (keyword_compare(spelling, word) == 0) return keyword;
        }
        return nullptr;
    }
    std::vector<std::unique_ptr<Keyword>> keywords;
    KeywordTable table;
};

TEST_F(TableFixture, finds_every_spelling_and_abbreviation)
{
    struct Lookup {
        const char* word;
        const char* spelling;  // null: not found
    };
    // TITL& and TIM& share their first two letters and T stands alone, so "t" is found, "TI"
    // matches none of the three, and "TIME" and "TITLE" must go to different entries.
    const Lookup lookups[] = {
        {"temp", "TEMP&"},        {"Temperature", "TEMP&"}, {"TEM", nullptr},     {"flash", "FLASH"},
        {"FLASHX", nullptr},      {"FLAS", nullptr},        {"mw/sg", "MW/SG"},   {"include", "INCL&"},
        {"Incl.x", "INCL&"},      {"INC", nullptr},         {"TAB", nullptr},     {"TABSX", nullptr},
        {"t", "T"},               {"TI", nullptr},          {"TITLE", "TITL&"},   {"TIME", "TIM&"},
        {"TIMER", "TIM&"},        {"TITL", "TITL&"},        {"p-t", "P-T"},       {"P-", nullptr},
        {"c7+", "C7+"},           {"", nullptr},            {"DEFINE", "DEF&"},   {"DE", nullptr},
        {"psat", "PSAT&"},        {"PSATURATION", "PSAT&"}, {"PS", nullptr},      {"SATPX", "SATP&"},
    };
    for (const Lookup& l : lookups) {
        Keyword* found = table.find(l.word);
        if (l.spelling == nullptr) {
            EXPECT_EQ(found, nullptr) << l.word;
        } else {
            ASSERT_NE(found, nullptr) << l.word;
            EXPECT_EQ(found->name(), l.spelling) << l.word;
        }
    }
}

TEST_F(TableFixture, lookup_agrees_with_the_comparison_for_random_words)
{
    // A fixed seed makes each run draw the same words, so a failure can be repeated.
    std::mt19937 random(12345);
    // All these characters occur in the table's spellings, in one case or the other, which makes
    // hits and near misses more likely than arbitrary letters would.
    const std::string alphabet = "TEMPRSAFLHCDIN&/-+7wxtemp";
    for (int i = 0; i < 20000; ++i) {
        std::string word;
        // Lengths run from 0 to 7, so the empty word is tried too.
        const int length = static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k) word += alphabet[random() % alphabet.size()];
        EXPECT_EQ(table.find(word), brute_force(word)) << word;
    }
}

TEST_F(TableFixture, overlapping_spellings_are_refused)
{
    Keyword temperature{"TEMPERATURE"};
    Keyword te{"TE&"};
    Keyword fl{"FLASH&"};
    Keyword fresh{"NEW&"};
    // Each of the three could match a word that an entry already covers: TEMPERATURE falls under
    // TEMP&, TE& takes in TEMP&, and FLASH& takes in FLASH. Mode 0 refuses them without a report.
    EXPECT_FALSE(table.insert(&temperature, 0));
    EXPECT_FALSE(table.insert(&te, 0));
    EXPECT_FALSE(table.insert(&fl, 0));
    EXPECT_TRUE(table.insert(&fresh, 0));
    EXPECT_EQ(table.find("TEMPERATURE")->name(), "TEMP&");
    // find_conflict takes a spelling that need not be in the table and returns the entry it would
    // collide with.
    EXPECT_EQ(table.find_conflict("TEMPO"), table.find("TEMP"));
    EXPECT_EQ(table.find_conflict("TEMPERATURE&"), table.find("TEMP"));
}

TEST(KeywordTableTest, different_tables_do_not_conflict_and_first_is_kept)
{
    Keyword a{"TEMP&"};
    Keyword b{"TEMPERATURE"};
    KeywordTable one{&a};
    KeywordTable two{&b};
    // The same word leads to different keywords, since a spelling needs to be unique only within
    // its own table.
    EXPECT_EQ(one.find("TEMPERATURE"), &a);
    EXPECT_EQ(two.find("TEMPERATURE"), &b);
    EXPECT_EQ(one.first(), &a);
    KeywordTable empty;
    EXPECT_EQ(empty.find("X"), nullptr);
    EXPECT_EQ(empty.first(), nullptr);
}

// Stands outside the test so that the handler, a lambda without captures, can reach it.
std::vector<std::string> handled_duplicates;

TEST(KeywordTableTest, a_duplicate_is_refused_and_reported_to_the_handler_or_kept)
{
    Keyword a{"TEMP&"};
    Keyword b{"TEMPERATURE"};
    // Without a handler (start-up registration) the text is kept for the program shell.
    const DuplicateKeywordHandler before = set_duplicate_keyword_handler(nullptr);
    std::vector<std::string> kept;
    // Swapping with an empty vector sets aside whatever start-up left in the list, so the check
    // below sees only this test's entry.
    std::swap(kept, unhandled_duplicate_keywords());
    KeywordTable first;
    first.insert(&a);
    EXPECT_FALSE(first.insert(&b));
    EXPECT_EQ(first.find("TEMPERATURE"), &a);
    EXPECT_EQ(unhandled_duplicate_keywords(), std::vector<std::string>{"Duplicate keyword \"TEMPERATURE\"."});

    // With a handler (a run under way) the handler gets it; mode 0 reports nothing.
    set_duplicate_keyword_handler([](const std::string& text) { handled_duplicates.push_back(text); });
    KeywordTable second;
    second.insert(&a);
    EXPECT_FALSE(second.insert(&b));
    EXPECT_FALSE(second.insert(&b, 0));
    // Two inserts were refused but only one was reported, because the second used mode 0. The
    // waiting list keeps its single earlier entry, as a text given to the handler is not stored as
    // well.
    EXPECT_EQ(handled_duplicates, std::vector<std::string>{"Duplicate keyword \"TEMPERATURE\"."});
    EXPECT_EQ(unhandled_duplicate_keywords().size(), 1u);

    set_duplicate_keyword_handler(before);
    // Puts the start-up entries back and drops the one made here.
    std::swap(kept, unhandled_duplicate_keywords());
}

TEST(HeadingTest, label_for_width)
{
    const Heading h({"ZCV&"}, {"Viscosity Z-Factor", "Visc Zc", "ZcVis"});
    EXPECT_EQ(*h.label_for_width(80), "Viscosity Z-Factor");
    // The labels have 18, 7 and 5 characters. A width of 7 takes the exact fit, and 5 takes the
    // last one. At 3 nothing fits, and the shortest label is still returned, so the caller may get
    // one wider than asked for; null means there are no labels at all.
    EXPECT_EQ(*h.label_for_width(7), "Visc Zc");
    EXPECT_EQ(*h.label_for_width(5), "ZcVis");
    EXPECT_EQ(*h.label_for_width(3), "ZcVis");
    const Heading none({"X"}, {});
    EXPECT_EQ(none.label_for_width(10), nullptr);
}

TEST(UserWordTest, long_names_match_on_nine_characters)
{
    const UserWord longer("C7PLUSFRACTION");
    // The 14 characters are cut to nine, and the '&' in the pattern lets any ending match. Eight
    // characters are too few.
    EXPECT_EQ(longer.name(), "C7PLUSFRA");
    EXPECT_EQ(longer.pattern(), "C7PLUSFRA&");
    EXPECT_TRUE(longer.matches("C7PLUSFRAX"));
    EXPECT_TRUE(longer.matches("c7plusfra"));
    EXPECT_FALSE(longer.matches("C7PLUSFR"));

    const UserWord shorter("C7PLUS");
    EXPECT_EQ(shorter.pattern(), "C7PLUS");
    EXPECT_TRUE(shorter.matches("c7plus"));
    EXPECT_FALSE(shorter.matches("C7PLUSX"));

    const UserWord nine("ABCDEFGHI");
    // Exactly nine characters already get the '&', so a longer word with this beginning matches;
    // with eight the name stays exact.
    EXPECT_EQ(nine.pattern(), "ABCDEFGHI&");
    const UserWord eight("ABCDEFGH");
    EXPECT_EQ(eight.pattern(), "ABCDEFGH");

    UserWord copy = longer;
    copy.assign("");
    EXPECT_TRUE(copy.empty());
    // Clearing the copy must leave the word it was copied from untouched.
    EXPECT_EQ(longer.name(), "C7PLUSFRA");
}

// The documentation is checked against the registry: it must hold every keyword made at
// start-up (a command, a unit), each new one in the order of making, and forget a destroyed
// one (copies are not entered).
TEST(KeywordRegistryTest, holds_the_live_keywords_in_the_order_they_were_made)
{
    auto position = [](const Keyword* keyword) {
        // The list is fetched anew on each call, since keywords come and go between the checks; -1
        // means not entered.
        const std::vector<const Keyword*> live = live_keywords();
        const auto at = std::find(live.begin(), live.end(), keyword);
        return at == live.end() ? -1L : static_cast<long>(at - live.begin());
    };
    auto spelled = [](const std::string& spelling) {
        for (const Keyword* keyword : live_keywords()) {
            if (!keyword->spellings().empty() && keyword->spellings().front() == spelling) return true;
        }
        return false;
    };
    // Neither word is made in this test: they come from keywords built at start-up in the
    // program's own code.
    EXPECT_TRUE(spelled("FLASH"));
    EXPECT_TRUE(spelled("PSIA"));
    auto first = std::make_unique<Keyword>(std::initializer_list<const char*>{"REGISTRYA&"});
    auto second = std::make_unique<Heading>(std::initializer_list<const char*>{"REGISTRYB"},
                                            std::initializer_list<const char*>{"B"});
    const Keyword copy(*first);
    ASSERT_GE(position(first.get()), 0);
    EXPECT_GT(position(second.get()), position(first.get()));
    EXPECT_EQ(position(&copy), -1);
    // The address is only compared after the keyword is destroyed, never followed.
    const Keyword* gone = first.get();
    first.reset();
    EXPECT_EQ(position(gone), -1);
    // Removing the first keyword must not take the second one with it.
    EXPECT_GE(position(second.get()), 0);
}

}  // namespace
}  // namespace torquinal
