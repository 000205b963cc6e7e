/*
 * Checks the keyword map against a plain sorted list that serves as its model, then against a few
 * fixed examples. Random names and searches go to both containers, and answers, entry counts and
 * final order must agree. The fixed examples cover '&' abbreviations, letter case and the promise
 * that a value's address survives later insertions.
 */
#include "lab/name_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {
namespace {

// The map as a list in keyword order, searched from its start: what
// `keyword_compare` itself defines, and what the map must answer.
struct ListedNames {
    // Sorted by keyword_compare. Both methods rely on that order, and at() keeps it by inserting
    // in place.
    std::vector<std::pair<std::string, int>> entries;

    int* find(const std::string& word)
    {
        for (auto& e : entries) {
            const int order = keyword_compare(std::string_view(e.first), std::string_view(word));
            // The first entry that is not smaller decides: either it matches, or the word is
            // absent, because later entries are greater still.
            if (order >= 0) return order == 0 ? &e.second : nullptr;
        }
        return nullptr;
    }
    // Returns the value for a name, adding it with value 0 when no entry matches. The reference
    // holds only until the next insertion, since the vector may move its elements.
    int& at(const std::string& name)
    {
        auto it = entries.begin();
        for (; it != entries.end(); ++it) {
            const int order = keyword_compare(std::string_view(it->first), std::string_view(name));
            if (order == 0) return it->second;
            if (order > 0) break;
        }
        // Inserting before the first greater entry keeps the order. When there is none, the
        // iterator is at the end and this appends.
        return entries.insert(it, {name, 0})->second;
    }
};

// Random names and words over a few characters, so that they share stems,
// differ in letter case and end in '&'; `unusual` adds '&' inside a text and
// zero bytes.
std::string random_text(std::mt19937& random, bool unusual)
{
    const std::string plain = "aAbB";
    // The zero byte is added as a character, because inside the literal it would end the string.
    const std::string odd = std::string("aAb&") + '\0';
    // Lengths run from 0 to 3 before a possible '&', so the empty name is tested as well and
    // repeated names are frequent.
    std::string text(random() % 4, ' ');
    for (char& c : text) c = unusual ? odd[random() % odd.size()] : plain[random() % plain.size()];
    if (random() % 3 == 0) text += '&';
    return text;
}

void compare_with_the_list(bool unusual, unsigned seed)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        NameMap<int> map;
        ListedNames list;
        int next = 0;
        for (int step = 0; step < 40; ++step) {
            const std::string text = random_text(random, unusual && random() % 8 == 0);
            if (random() % 2 == 0) {
                int& mine = map[text];
                int& theirs = list.at(text);
                // Numbers tie the two containers together. A new list entry gets the next number,
                // and a new map entry (still 0) copies it. If the map wrongly finds an older
                // entry, the numbers differ at once. If it wrongly adds a second entry, the copy
                // hides that here, and the size comparison after the loop reveals it.
                if (theirs == 0) theirs = ++next;
                if (mine == 0) mine = theirs;
                ASSERT_EQ(mine, theirs) << "insert \"" << text << '"';
            } else {
                const int* mine = map.find(text);
                const int* theirs = list.find(text);
                ASSERT_EQ(mine == nullptr, theirs == nullptr) << "find \"" << text << '"';
                if (mine != nullptr) {
                    ASSERT_EQ(*mine, *theirs) << "find \"" << text << '"';
                }
            }
        }
        std::vector<std::string> order;
        map.for_each([&](const NameMap<int>::Entry& e) { order.push_back(e.name); });
        ASSERT_EQ(order.size(), list.entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], list.entries[i].first);
    }
}

TEST(NameMapTest, answers_as_the_list_in_keyword_order)
{
    compare_with_the_list(false, 7);
}

TEST(NameMapTest, answers_as_the_list_also_for_names_with_inner_ampersands_or_zero_bytes)
{
    compare_with_the_list(true, 11);
}

TEST(NameMapTest, abbreviations_of_the_predefined_mixtures)
{
    NameMap<int> map;
    map["FEED"] = 1;
    map["EQL&"] = 2;
    map["M1"] = 3;
    EXPECT_EQ(*map.find("eql"), 2);
    EXPECT_EQ(*map.find("EQLX"), 2);
    EXPECT_EQ(map.find("EQ"), nullptr);
    EXPECT_EQ(*map.find("feed"), 1);
    EXPECT_EQ(map.find("FEEDS"), nullptr);
    // In this comparison the left side goes through operator[], which would insert if EQL& did not
    // match eqlv. The size check below confirms that it did not.
    EXPECT_EQ(&map["eqlv"], map.find("EQL"));  // an abbreviation finds the entry, adds none
    EXPECT_EQ(map.size(), 3u);
}

TEST(NameMapTest, values_keep_their_addresses)
{
    NameMap<int> map;
    int* first = &map["FIRST"];
    *first = 42;
    for (int i = 0; i < 1000; ++i) map["N" + std::to_string(i)] = i;
    EXPECT_EQ(map.find("FIRST"), first);
    map[std::string("A&B")] = 7;  // the map becomes a list
    // The address must also survive the change of internal form, not just growth by a thousand
    // entries.
    EXPECT_EQ(map.find("first"), first);
    EXPECT_EQ(*map.find("N999"), 999);
    map.clear();
    EXPECT_TRUE(map.empty());
    map["N1"] = 1;
    EXPECT_EQ(*map.find("n1"), 1);
}

}  // namespace
}  // namespace torquinal
