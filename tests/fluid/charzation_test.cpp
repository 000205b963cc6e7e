/*
 * Checks the bookkeeping of a characterisation and its owner: reuse of per-temperature records,
 * storage of interaction parameters, counting of distinct components, name lookup, deep copies,
 * and reference-counted sharing of the model. The tests build their objects directly in memory
 * instead of reading a deck. Apart from the table of distinct-component cases, the steps within a
 * test build on the state left by earlier ones, so their order matters.
 */
#include "fluid/bad_component.h"
#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace torquinal {
namespace {

using namespace testing_fluids;

TEST(TemperatureRecordCache, reuses_drops_and_never_goes_stale)
{
    auto charz = make_fluid({kC1, kC3}, make_model("PR79"));
    // Holding this handle keeps the first record alive after the cache drops it, so a new record
    // cannot reuse its address and the pointer comparisons below stay meaningful.
    PtrTo<EOS_T_Parms> a = charz->t_parms(300.0);
    EXPECT_EQ(charz->t_parms(300.0).get(), a.get());
    // The key is the exact temperature: even the next representable double above 300 gets a record
    // of its own.
    EXPECT_NE(charz->t_parms(std::nextafter(300.0, 400.0)).get(), a.get());
    for (int k = 1; k <= 20; ++k) charz->t_parms(300.0 + k);
    EXPECT_EQ(charz->cached_records(), Charzation::kCacheSize);
    PtrTo<EOS_T_Parms> again = charz->t_parms(300.0);
    EXPECT_NE(again.get(), a.get());   // dropped after 20 others, made anew
    EXPECT_EQ(again->charzation, charz.get());

    // A change of a property, an interaction parameter or the model empties the cache.
    charz->edit_component(0).tc = 191.0;
    EXPECT_EQ(charz->cached_records(), 0);
    // The cache is refilled before each further change; otherwise the count would already be 0 and
    // the check would prove nothing.
    charz->t_parms(300.0);
    charz->set_bip(0.02, 0, 1);
    EXPECT_EQ(charz->cached_records(), 0);
    charz->t_parms(300.0);
    charz->set_eos(make_model("SRK"));
    EXPECT_EQ(charz->cached_records(), 0);

    // A copy never shares records: each record describes the object that made it.
    charz->t_parms(300.0);
    Charzation copy(*charz);
    EXPECT_EQ(copy.cached_records(), 0);
    // A record points back to its characterisation, so one carried over by copying would still
    // refer to the original.
    EXPECT_EQ(copy.t_parms(300.0)->charzation, &copy);
}

TEST(InteractionParameters, set_rules)
{
    Charzation charz(3);
    charz.set_count(3);
    EXPECT_FALSE(charz.has_bips());
    charz.set_bip(kMissing, 99, 0);   // ignored before the indices are checked
    EXPECT_FALSE(charz.has_bips());
    // With three components the valid indices are 0 to 2, so 3 is the first one rejected.
    EXPECT_THROW(charz.set_bip(0.1, 3, 0), BadComponent);
    // A diagonal value is dropped without an error: a component has no interaction with itself.
    charz.set_bip(0.1, 2, 2);
    EXPECT_EQ(charz.bip(2, 2), 0.0);
    // Parameters are symmetric: setting the pair (0, 2) also answers for (2, 0).
    charz.set_bip(0.1, 0, 2);
    EXPECT_EQ(charz.bip(2, 0), 0.1);
    // Storing one pair leaves the others marked as missing, which bip_or_missing keeps apart from
    // a given 0.
    EXPECT_EQ(charz.bip_or_missing(0, 1), kMissing);

    Charzation rows(3);
    rows.set_count(3);
    EXPECT_THROW(rows.set_bip_row(std::vector<double>{0, 0, 0}, -1), BadComponent);
    // Entry k pairs component 1 with component k: the missing entry 0 leaves (0, 1) unset, 0.5
    // falls on the diagonal and is dropped, and 0.2 becomes the pair (1, 2).
    rows.set_bip_row(std::vector<double>{kMissing, 0.5, 0.2}, 1);
    EXPECT_EQ(rows.bip(1, 1), 0.0);
    EXPECT_EQ(rows.bip(2, 1), 0.2);
    EXPECT_EQ(rows.bip_or_missing(0, 1), kMissing);
    EXPECT_EQ(rows.bip_or_missing(0, 2), kMissing);
    rows.zero_missing_bips();
    EXPECT_EQ(rows.bip(0, 2), 0.0);

    // Growing keeps every component and parameter; a smaller request keeps the count.
    rows.edit_component(2).name.assign("C7");
    rows.reserve_components(5);
    EXPECT_EQ(rows.capacity(), 5);
    EXPECT_EQ(rows.bip(2, 1), 0.2);
    // Slots added by growing start as missing, even on the diagonal; the earlier zero_missing_bips
    // did not cover them.
    EXPECT_EQ(rows.bip_or_missing(4, 4), kMissing);
    // A request for 1 shrinks the capacity from 5 only to 3, the component count, so component 2
    // survives.
    rows.reserve_components(1);
    EXPECT_EQ(rows.capacity(), 3);
    EXPECT_EQ(rows.component(2).name.name(), "C7");
}

// A component written as copies (alike in Tc, Pc, omega and the Omega multipliers, none
// between them, the same interaction with every other present component) counts once; a
// difference in any of these, or with another present component, makes two. Interactions with
// absent components, and the molecular weight, play no part; a pair not given counts as 0.
TEST(DistinctComponents, copies_count_once)
{
    CompData c1_copy = kC1;
    c1_copy.name = "C1B";
    // Name and molecular weight differ on purpose, to show that neither stops two components from
    // counting as one.
    c1_copy.mw = 20.0;
    CompData c1_warmer = c1_copy;
    c1_warmer.tc_K = std::nextafter(kC1.tc_K, 1000.0);
    // Amounts below this count as absent: 1e-160 in the table is positive but still drops its
    // component.
    const double floor = 1e-154;
    struct Case {
        const char* what;
        std::vector<CompData> comps;
        std::vector<double> amounts;
        std::vector<std::array<double, 3>> bips;  // {i, j, k}
        int count;
    };
    // In the fifth case C1 has 0.1 with C3 while its copy has no value, hence 0, so all three
    // count. With C3 absent in the sixth, that difference no longer matters and one remains.
    const Case cases[] = {
        {"three distinct", {kC1, kC2, kC3}, {0.5, 0.3, 0.2}, {}, 3},
        {"a copy", {kC1, c1_copy}, {0.5, 0.5}, {}, 1},
        {"a copy beside another", {kC1, kC3, c1_copy}, {0.4, 0.2, 0.4}, {{0, 1, 0.1}, {2, 1, 0.1}}, 2},
        {"a copy interacting with it", {kC1, c1_copy}, {0.5, 0.5}, {{0, 1, 1e-9}}, 2},
        {"a copy interacting otherwise with a third", {kC1, kC3, c1_copy}, {0.4, 0.2, 0.4}, {{0, 1, 0.1}}, 3},
        {"... which is absent", {kC1, kC3, c1_copy}, {0.5, 0.0, 0.5}, {{0, 1, 0.1}}, 1},
        {"a copy one bit warmer", {kC1, c1_warmer}, {0.5, 0.5}, {}, 2},
        {"a copy without amount", {kC1, c1_copy, kC2}, {0.5, 1e-160, 0.5}, {}, 2},
        {"nothing present", {kC1, kC2}, {0.0, 0.0}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Charzation> charz = make_fluid(c.comps, make_model("PR79"));
        // The indices share an array of doubles with the parameter, hence the casts.
        for (const auto& b : c.bips) charz->set_bip(b[2], int(b[0]), int(b[1]));
        EXPECT_EQ(charz->count_distinct_components(c.amounts, floor), c.count);
        // The optional third argument caps the result: three distinct components give 2, while
        // counts of 0 and 1 are unchanged.
        EXPECT_EQ(charz->count_distinct_components(c.amounts, floor, 2), std::min(c.count, 2));
    }
}

TEST(CharzationNames, components_aliases_and_copies)
{
    Charzation charz(2);
    charz.set_name("Oil");
    charz.edit_component(0).name.assign("PSEUDOCOMP1");
    charz.edit_component(1).name.assign("C7");
    charz.set_count(2);
    // Only the first nine characters, PSEUDOCOM, agree, and for long names that is enough to
    // match.
    EXPECT_EQ(charz.find_component("PSEUDOCOMX"), 0);
    EXPECT_EQ(charz.find_component("pseudocomp1"), 0);
    EXPECT_EQ(charz.find_component("c7"), 1);
    EXPECT_EQ(charz.find_component("C8"), -1);
    // An alias equal to the characterisation's own name in another letter case is refused, as is a
    // repeated alias below.
    EXPECT_FALSE(charz.add_alias("OIL"));
    EXPECT_TRUE(charz.add_alias("Crude"));
    EXPECT_FALSE(charz.add_alias("CRUDE"));
    EXPECT_TRUE(charz.has_name("crude"));
    EXPECT_FALSE(charz.has_name("Cru"));

    charz.set_basis_name("Base");
    charz.add_lump(DynPtr<const Lump>(new Lump{"L1", {1.0, 0.0}}));
    charz.add_lump(DynPtr<const Lump>(new Lump{"l1", {0.0, 1.0}}));   // replaces L1
    charz.set_bip(0.03, 0, 1);
    Charzation copy(charz);
    EXPECT_EQ(copy.capacity(), 2);
    EXPECT_EQ(copy.basis_name(), charz.basis_name());   // shared text
    ASSERT_EQ(copy.lumps().size(), 1u);
    // Lumps are duplicated, unlike the basis name, whose text both objects point to. The weight of
    // 1 at index 1 shows that the later definition, l1, is the one kept.
    EXPECT_NE(copy.lumps()[0].get(), charz.lumps()[0].get());
    EXPECT_EQ(copy.lumps()[0]->weights[1], 1.0);
    EXPECT_EQ(copy.bip(1, 0), 0.03);
    EXPECT_TRUE(copy.has_name("CRUDE"));
}

TEST(CharzOwner, list_current_and_lumps)
{
    Charz_User owner;
    EXPECT_EQ(owner.current_charzation(), nullptr);
    owner.add_lump(DynPtr<const Lump>(new Lump{"L", {}}));   // nothing without a current one
    Charzation a(1);
    a.set_name("Same");
    a.edit_component(0).name.assign("C1");
    a.set_count(1);
    Charzation* first = owner.add_charzation(a);
    // Adding the same object twice gives two separate entries, even under one name; the newest
    // goes to the front of the list and becomes current.
    Charzation* second = owner.add_charzation(a);
    EXPECT_NE(first, second);
    EXPECT_EQ(owner.current_charzation(), second);
    EXPECT_EQ(owner.charzations().front().get(), second);
    owner.add_lump(DynPtr<const Lump>(new Lump{"GAS", {1.0}}));
    // The lookup covers both lumps and components of the current characterisation, ignoring letter
    // case.
    EXPECT_TRUE(owner.find_fraction("gas"));
    EXPECT_TRUE(owner.find_fraction("C1"));
    EXPECT_FALSE(owner.find_fraction("C2"));
    ErrorList errors;
    // An owner without a fluid reports one zero per component, here a single one, and no error is
    // needed to signal it.
    EXPECT_EQ(owner.fluid_amounts(*second, errors), std::vector<double>{0.0});
    EXPECT_TRUE(owner.current_temperature().missing());
    owner.reset();
    EXPECT_EQ(owner.current_charzation(), nullptr);
    EXPECT_TRUE(owner.charzations().empty());
}

TEST(EosHolder, default_model_made_on_demand)
{
    Charz_User holder;
    // Asking for the handle does not create a model, whereas eos() does, so this check must come
    // before that call.
    EXPECT_FALSE(holder.eos_handle());
    EXPECT_EQ(holder.eos()->name(), "Peng-Robinson (1979)");
    const PtrTo<EOS> h = holder.eos_handle();
    // Two references: the holder's own and h.
    EXPECT_EQ(h.use_count(), 2);
    PtrTo<EOS> same = h;
    // Assigning a handle to the object it already holds must leave the count balanced: the holder,
    // h and same make 3.
    same = holder.eos_handle();
    EXPECT_EQ(h.use_count(), 3);
}

}  // namespace
}  // namespace torquinal
