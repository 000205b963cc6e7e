/*
 * Checks the column heads an experiment table can name: which words find a head, which member of
 * the stage record the head reads, and how it is labelled and formatted. Lookups go through the
 * two catalogue singletons, and heads are mostly compared by address, so two words count as
 * synonyms only when they lead to the same object. The parameterised suite runs one label rule
 * over a table of words. The last test builds component heads from templates directly, without a
 * catalogue.
 */
#include "expt/expt_columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

// The result is null for a word the catalogue doesn't hold, and several tests below rely on that
// to show a word is refused.
const AnyColHead* head(const KeywordTable& catalog, const char* word)
{
    return catalog.find_as<AnyColHead>(word);
}

// The member a double head addresses, as an offset into the stage record.
std::ptrdiff_t member_of(const AnyColHead* heading)
{
    // Each call has its own record, so a raw field address would mean nothing to the caller.
    // Subtracting the record's address gives an offset that can be compared between calls.
    ExptData record;
    const auto* typed = dynamic_cast<const DataColHead<double>*>(heading);
    // No member lies at a negative offset, so -1 can't be mistaken for one.
    if (typed == nullptr) return -1;
    const double* field = typed->field_ptr(static_cast<const Row&>(record));
    return field == nullptr ? -1 : reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&record);
}

TEST(ExptColumnCatalog, holds_176_heads_and_the_segregation_catalogue_164)
{
    const ExptColumnCatalog& stage = ExptColumnCatalog::instance();
    const SegColumnCatalog& seg = SegColumnCatalog::instance();
    EXPECT_EQ(stage.heads().size(), 176u);
    EXPECT_EQ(seg.heads().size(), 164u);
    // The set drops repeated pointers, so its size equals the list's only if no head is listed
    // twice.
    EXPECT_EQ(std::set<const AnyColHead*>(stage.heads().begin(), stage.heads().end()).size(), 176u);
    EXPECT_EQ(stage.first(), &stage_head());
    EXPECT_EQ(seg.first(), &stage_head());
    // Every spelling of every head is in its catalogue and leads back to it.
    for (const auto* catalog : {static_cast<const KeywordTable*>(&stage), static_cast<const KeywordTable*>(&seg)}) {
        // The loop variable is the common base type, so the address decides which catalogue's own
        // head list to walk.
        const auto& heads = catalog == &stage ? stage.heads() : seg.heads();
        for (const AnyColHead* h : heads)
            for (const std::string& spelling : h->spellings()) EXPECT_EQ(catalog->find(spelling), h) << spelling;
    }
    // Number formats: depth and stage weight have their own.
    EXPECT_EQ(depth_head().digits, 8);
    EXPECT_EQ(depth_head().significant_digits, 6);
    const AnyColHead* weight = head(stage, "WGT");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->decimals, 2);
    EXPECT_EQ(weight->digits, 6);
    EXPECT_EQ(weight->significant_digits, 3);
    EXPECT_EQ(head(stage, "RV")->decimals, 4);
    EXPECT_EQ(head(stage, "RV")->digits, 7);
    EXPECT_EQ(head(stage, "RV")->significant_digits, 5);
}

TEST(ExptColumnCatalog, words_name_the_heads_of_the_keyword_rules)
{
    const ExptColumnCatalog& c = ExptColumnCatalog::instance();
    const AnyColHead* temperature = head(c, "TEMP");
    ASSERT_NE(temperature, nullptr);
    EXPECT_EQ(head(c, "TEMPERATURE"), temperature);
    EXPECT_EQ(head(c, "Temp"), temperature);
    EXPECT_EQ(head(c, "t"), temperature);
    // A word must be a complete spelling. TE begins TEMP and extends T, yet it finds nothing,
    // while Temp and t show that case is ignored.
    EXPECT_EQ(head(c, "TE"), nullptr);

    const AnyColHead* moles = head(c, "M");
    EXPECT_EQ(head(c, "MOL"), moles);
    EXPECT_EQ(head(c, "MOLES"), moles);
    // The digit makes no family member here: MOLE1 is the plain amount, whereas MOL1 below is the
    // head of M1.
    EXPECT_EQ(head(c, "MOLE1"), moles);
    EXPECT_EQ(head(c, "MO"), nullptr);
    const AnyColHead* moles_before = head(c, "M1");
    EXPECT_NE(moles_before, moles);
    EXPECT_EQ(head(c, "MOL1"), moles_before);
    EXPECT_EQ(head(c, "MI/MOLES"), head(c, "RMI"));

    // Family members share the member of their plain head.
    EXPECT_EQ(member_of(head(c, "SATP")), member_of(head(c, "SATP1")));
    // Which numbered head shares the plain head's member depends on the family: SATP goes with
    // SATP1, but M goes with M2.
    EXPECT_NE(member_of(head(c, "SATP")), member_of(head(c, "SATP2")));
    EXPECT_EQ(member_of(head(c, "M")), member_of(head(c, "M2")));
    EXPECT_EQ(member_of(head(c, "GS")), member_of(head(c, "GVF")));
    EXPECT_EQ(member_of(head(c, "LS2")), member_of(head(c, "LVF2")));
    EXPECT_EQ(member_of(head(c, "PSAT")), member_of(head(c, "BUBP")));

    const SegColumnCatalog& s = SegColumnCatalog::instance();
    EXPECT_EQ(head(s, "MI"), nullptr);
    EXPECT_EQ(head(s, "MR"), nullptr);
    EXPECT_EQ(head(s, "RMR"), nullptr);
    ASSERT_NE(head(s, "T"), nullptr);
    EXPECT_EQ(head(s, "T")->print_group, -1);
    EXPECT_EQ(member_of(head(s, "T")), member_of(head(c, "T")));
    EXPECT_TRUE(head(s, "DEPTH")->is_key());
    EXPECT_EQ(head(s, "ZONE"), &zone_head());
    // Stronger than the member comparison made for T: the same head object must stand in both
    // catalogues.
    EXPECT_EQ(head(s, "SATP"), head(c, "SATP"));
    EXPECT_EQ(head(s, "IFT"), head(c, "IFT"));
}

struct FamilyCase {
    const char* word;
    int kind;
    const char* long_label;
    const char* short_label;   // null: a single label
};

class ExptFamilies : public ::testing::TestWithParam<FamilyCase> {};

// The first label is the long form and the last is the short one. A null short label demands
// exactly one label, which label_for_width must return at width 1 as well as at 1000.
TEST_P(ExptFamilies, labels_and_kinds_follow_the_rule_of_three)
{
    const FamilyCase& f = GetParam();
    const AnyColHead* h = head(ExptColumnCatalog::instance(), f.word);
    ASSERT_NE(h, nullptr) << f.word;
    EXPECT_EQ(h->print_group, f.kind);
    ASSERT_FALSE(h->labels().empty());
    EXPECT_EQ(h->labels().front(), f.long_label);
    if (f.short_label == nullptr) {
        EXPECT_EQ(h->labels().size(), 1u);
        EXPECT_EQ(*h->label_for_width(1), f.long_label);
        EXPECT_EQ(*h->label_for_width(1000), f.long_label);
    } else {
        EXPECT_EQ(h->labels().back(), f.short_label);
    }
}

const FamilyCase kFamilyCases[] = {
    {"RV", -2, "Relative Volume", "Rel Vol"},
    {"RV1", -2, "Relative Volume, Before Removal", "Rel Vol 1"},
    {"RVOL2", -2, "Relative Volume, After Removal", "Rel Vol 2"},
    {"SATP1", -1, "Saturation Pressure, Before Removal", "Sat Pres 1"},
    {"PBUB2", -2, "Saturation Pressure, After Removal", "Sat Pres 2"},
    {"DEWT", -1, "Saturation Temperature", "Sat Temp"},
    {"M1", -2, "Amount, Before Removal", "Tot Amt 1"},
    {"MASS2", -2, "Amount, After Removal", "Tot Amt 2"},
    {"V1", -2, "Volume, Before Removal", "Tot Vol 1"},
    {"GM2", -2, "Gas Amt 2", nullptr},
    {"GMASS2", -2, "Gas Amt 2", nullptr},
    {"MW2", -2, "MW 2", nullptr},
    {"MW1", -2, "Overall Molecular Weight, Before Removal", "MW 1"},
    {"FEED2", 0, "Feed Stream, After Removal", "Feed 2"},
    {"STG", 2, "Stage", "Stg"},
    {"MINJECTED", 1, "Amount Injected", "Injected"},
    {"WGT", 0, "Stage Weight", "Stg Wgt"},
    {"GSG", -2, "Gas Specific Gravity", "Gas SG"},
};

// The word becomes part of the test name, and googletest accepts only letters, digits and
// underscores there and wants each name unique. A word such as MI/MOLES, or one listed twice,
// would need another name generator.
INSTANTIATE_TEST_SUITE_P(Heads, ExptFamilies, ::testing::ValuesIn(kFamilyCases),
                         [](const auto& info) { return std::string(info.param.word); });

TEST(ExptComponentHeads, templates_make_eleven_heads_per_component_and_five_more_per_lump)
{
    const auto& templates = component_templates();
    ASSERT_EQ(templates.size(), 16u);
    int composition = 0;
    // Templates marked lump_only are left out of the count, so 16 in total with 11 counted leaves
    // 5 for lumps alone.
    for (const CompTemplate& t : templates) composition += t.lump_only ? 0 : 1;
    EXPECT_EQ(composition, 11);

    const DynPtr<ExptCompCol> k = make_component_head(templates[0], 2, "C1", "C1");
    EXPECT_EQ(k->spellings(), std::vector<std::string>{"K-C1"});
    EXPECT_EQ(k->labels(), (std::vector<std::string>{"Equilibrium C1 K-Value", "C1 K-Value"}));
    EXPECT_EQ(k->print_group, -2);
    EXPECT_EQ(k->index, 2u);
    EXPECT_EQ(k->family, nullptr);

    // A long name is known by its first nine characters; the input may give it whole.
    const DynPtr<ExptCompCol> y = make_component_head(templates[5], 0, "PSEUDOCOM", "PSEUDOCOM&");
    // The labels take the third argument, and matching takes the fourth. Its trailing & lets any
    // remainder follow, so PONENT1 after Y-PSEUDOCOM is accepted.
    EXPECT_EQ(y->labels(), (std::vector<std::string>{"Gas PSEUDOCOM Mole Fraction", "PSEUDOCOM y"}));
    EXPECT_TRUE(y->matches("Y-PSEUDOCOMPONENT1"));
    EXPECT_EQ(y->family, &unit_family(Quantity::fraction));

    const DynPtr<ExptCompCol> lmw = make_component_head(templates[14], 1, "C7+", "C7+");
    EXPECT_EQ(lmw->labels(), (std::vector<std::string>{"Liquid C7+ MW", "Liq C7+ MW"}));
    EXPECT_TRUE(lmw->matches("LMW-C7+"));
    // Without a trailing & the name must end where the spelling does, so the extra X is refused.
    EXPECT_FALSE(lmw->matches("LMW-C7+X"));
}

}  // namespace
}  // namespace torquinal
