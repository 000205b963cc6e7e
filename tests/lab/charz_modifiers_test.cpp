/*
 * Tests the commands that modify a fluid characterisation: changes to component properties,
 * changes to binary interaction parameters, and parameters computed from critical volumes. A
 * modifier is built with its operation word and its owner, read() takes the components and the
 * amount from the deck, and apply() changes whatever characterisation is current at that moment
 * and writes an UPDATE line. Because reading and applying are separate, some tests change the
 * fluid in between. The later suites run or interpret whole decks, where completing the block also
 * turns parameters that are still unset into 0.
 */
#include "lab/charz_modifiers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "fluid/comp_col.h"
#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// A command that only gives the modifiers their location line.
struct Located : Command {
    Located() { keyword = "REP"; }
    void parse(Reader&, const std::string&) override {}
};

// A characterisation owner whose current characterisation is a test fluid.
struct Owner {
    // The new characterisation becomes the owner's current one. charz keeps pointing at it even if
    // a test later adds another, which then takes over as current.
    explicit Owner(const std::vector<std::string>& names) { charz = owner.add_charzation(make_test_fluid(names)); }
    Charz_User owner;
    Charzation* charz;
    Located command;
};

struct ColumnCase {
    const char* spelling;
    // A pointer to member, so one test body can reach a different property of the component for
    // each case.
    Compnent::Field field;
    const char* amount;   // with a unit word where the column has a unit family
    // The amount after conversion to the internal unit: 50 bar becomes 5e6 Pa, 100 C becomes
    // 373.15 K and 2 cp becomes 0.002 Pa s, while m3/kmol is kept as it is.
    double si;
    Compnent::Field paired;   // the property discarded when this one is set; null for none
    // The column's name in messages, which need not be the spelling used to find it: "PCRIT" is
    // reported as "Pc".
    const char* label;
};

// GoogleTest finds this overload through the argument's type and prints the spelling for a failing
// case instead of the raw bytes of the structure.
void PrintTo(const ColumnCase& c, std::ostream* out) { *out << c.spelling; }

// Every numeric column of the component table, replaced on C2: the value in SI, recorded as
// given, and its paired property discarded in the component and in its given values.
const std::vector<ColumnCase> kColumns = {
    {"MW", &Compnent::mw, "20", 20.0, nullptr, "MW"},
    {"SG", &Compnent::sg, "0.7", 0.7, nullptr, "SG"},
    {"TB", &Compnent::tb, "300 K", 300.0, nullptr, "Tb"},
    {"LMW", &Compnent::lmw, "15", 15.0, nullptr, "LMW"},
    {"LSG", &Compnent::lsg, "0.5", 0.5, nullptr, "LSG"},
    {"LTB", &Compnent::ltb, "100 C", 373.15, nullptr, "LTb"},
    {"TC", &Compnent::tc, "200 K", 200.0, nullptr, "Tc"},
    {"PCRIT", &Compnent::pc, "50 bar", 5e6, nullptr, "Pc"},
    {"ZC", &Compnent::zc, "0.3", 0.3, &Compnent::vc, "Zc"},
    {"VC", &Compnent::vc, "0.1 m3/kmol", 0.1, &Compnent::zc, "Vc"},
    {"AF", &Compnent::af, "0.02", 0.02, nullptr, "AF"},
    {"VT", &Compnent::vtran, "0.01", 0.01, nullptr, "VTran"},
    {"A", &Compnent::a_parm, "0.45", 0.45, &Compnent::a_mod, "A"},
    {"B", &Compnent::b_parm, "0.07", 0.07, &Compnent::b_mod, "B"},
    {"AMOD", &Compnent::a_mod, "1.1", 1.1, &Compnent::a_parm, "A-Mod"},
    {"B-MOD", &Compnent::b_mod, "0.9", 0.9, &Compnent::b_parm, "B-Mod"},
    {"VISZ", &Compnent::zc_vis, "0.29", 0.29, &Compnent::vc_vis, "ZcVis"},
    {"VCV", &Compnent::vc_vis, "0.2 m3/kmol", 0.2, &Compnent::zc_vis, "VcVis"},
    {"VISCOSITY", &Compnent::visc, "2 cp", 0.002, nullptr, "Visc"},
    {"PARACHOR", &Compnent::parachor, "70", 70.0, nullptr, "Pchor"},
};

class ComponentColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ComponentColumn, is_replaced_in_si_and_marked_as_given)
{
    const ColumnCase& c = GetParam();
    Owner o({"C1", "C2", "C3"});
    Compnent& target = o.charz->edit_component(1);
    target.take_snapshot();
    // Gives the paired property a value first. If it were missing from the start, finding it
    // missing at the end would not show that the modifier discarded it.
    if (c.paired != nullptr) target.*c.paired = 1.0;

    // The lookup asks for a numeric column, so a spelling that belongs to another kind of column
    // gives null and stops the test before the dereference below.
    const auto* column = comp_dictionary().find_as<CompCol<double>>(c.spelling);
    ASSERT_NE(column, nullptr);
    DeckRun run(std::string("OF C2 ") + c.amount + "\n");
    // The deck starts after the operation and the column name, because the modifier gets both
    // through its constructor and reads on from "OF".
    CompMod modifier(nullptr, "REP", o.owner, o.command, *column);
    modifier.read(*run.reader);
    EXPECT_EQ(modifier.description(), std::string(c.label) + " of C2");
    EXPECT_EQ(run.counters.errors, 0);

    modifier.apply(run.writer);
    const Compnent& changed = o.charz->component(1);
    EXPECT_DOUBLE_EQ(changed.*c.field, c.si);
    ASSERT_TRUE(changed.given);
    // The value has to reach the given values as well as the working ones; otherwise the two
    // records of the component would disagree about the replaced property.
    EXPECT_EQ(changed.given.get()->*c.field, changed.*c.field);
    if (c.paired != nullptr) {
        EXPECT_EQ(changed.*c.paired, kMissing);
        // The paired property has to go from both records too. Zc and Vc, for example, describe
        // the same critical volume, so a leftover Vc could contradict a new Zc.
        EXPECT_EQ(changed.given.get()->*c.paired, kMissing);
    }
    // The other components are not touched.
    EXPECT_EQ(o.charz->component(0).tc, make_test_fluid({"C1"}).component(0).tc);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ComponentColumn, ::testing::ValuesIn(kColumns));

TEST(ComponentRange, reversed_range_and_failure_of_one_component)
{
    Owner o({"C1", "C2", "C3"});
    // Takes away the starting value of the middle component, so that multiplying fails for one of
    // three.
    o.charz->edit_component(1).tc = kMissing;
    DeckRun run("OF C3 TO C1 1.05\n");
    CompMod modifier(nullptr, "MUL", o.owner, o.command, comp_catalogue().tc);
    modifier.read(*run.reader);
    // The description keeps the order in which the range was written, although the same components
    // are changed either way round.
    EXPECT_EQ(modifier.description(), "Tc of C3 to C1");
    // Remembers where the output stands, so that the comparison below sees the text of apply()
    // alone.
    const std::size_t mark = run.output().size();
    modifier.apply(run.writer);
    EXPECT_DOUBLE_EQ(o.charz->component(0).tc, 190.555 * 1.05);
    EXPECT_EQ(o.charz->component(1).tc, kMissing);
    // C3 is changed although C2 failed: each component stands on its own, and 369.8 * 1.05 gives
    // 388.29 K.
    EXPECT_DOUBLE_EQ(o.charz->component(2).tc, 369.8 * 1.05);
    // The UPDATE line announces the whole range before any component is tried. The warning then
    // names the one that failed, while C1 and C3 need no line of their own.
    EXPECT_EQ(run.output().substr(mark),
              "\n******  UPDATE: Multiplying Tc of C3 to C1 by 1.05  ******\n"
              "\n######  WARNING: Could not multiply Tc of C2 by 1.05  ######\n"
              "Problem for keyword \"REP\" (line 0, column 0, standard input).\n"
              "The initial value was undefined.\n");
}

TEST(ComponentRange, components_missing_at_execution_are_reported_not_indexed)
{
    Owner o({"C1", "C2", "C3"});
    DeckRun run("C2 - C3 2\n");
    CompMod modifier(nullptr, "MUL", o.owner, o.command, comp_catalogue().tc);
    modifier.read(*run.reader);
    // Between reading and applying, a fluid of two components becomes the current one. The range
    // was accepted as components 2 to 3, and component 3 no longer exists.
    o.owner.add_charzation(make_test_fluid({"C1", "C2"}));
    modifier.apply(run.writer);
    // This is an error for the whole command, unlike a missing value, which is a warning for one
    // component.
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("ERROR: Could not multiply Tc of C2 to C3 by 2  ######\n"
                                "Problem for keyword \"REP\" (line 0, column 0, standard input).\n"
                                "Component 3 is not defined in the current characterization.\n"),
              std::string::npos)
        << run.output();
    // C2 does exist in the new fluid but keeps its Tc, so the range is checked before the first
    // change and not applied in part.
    EXPECT_DOUBLE_EQ(o.owner.current_charzation()->component(1).tc, 305.4);
}

// Interaction parameters of five components, k_ij = (i + 1)(j + 1) / 100 off the diagonal.
std::vector<std::vector<double>> numbered_bips(Charzation& charz)
{
    const int n = charz.count();
    // The table starts at 0, and the loop below skips the diagonal, so a component has no
    // interaction with itself.
    std::vector<std::vector<double>> k(std::size_t(n), std::vector<double>(std::size_t(n), 0.0));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The product is the same with i and j exchanged, which makes the matrix symmetric. C2
            // with C3, for instance, gets 2 * 3 / 100 = 0.06 in both places.
            if (i != j) k[size_t(i)][size_t(j)] = (i + 1) * (j + 1) / 100.0;
        }
        // A row is handed over once it is complete. The caller also gets the table back and can
        // work out its expected values from it.
        charz.set_bip_row(k[size_t(i)], i);
    }
    return k;
}

TEST(BIPsMod, overlapping_ranges_change_each_entry_once_and_stay_symmetric)
{
    Owner o({"C1", "C2", "C3", "NC4", "NC5"});
    std::vector<std::vector<double>> expected = numbered_bips(*o.charz);
    // C2 and C3 lie in both ranges, so the pair C2 with C3 comes up twice, once from each side. It
    // must still be raised once, from 0.06 to 1.06 and not to 2.06.
    DeckRun run("OF C1 TO C3 WITH C2 THRU NC4 1\n");
    BIPsMod modifier(nullptr, "INCR", o.owner, o.command);
    modifier.read(*run.reader);
    EXPECT_EQ(modifier.description(), "BIPs of C1 - C3 with C2 - NC4");
    modifier.apply(run.writer);
    // Entries (1,2), (1,3), (1,4), (2,3), (2,4), (3,2), (3,4) (from 1) and their mirrors.
    const int changed[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& pair : changed) {
        // Each pair is raised in both halves of the expected matrix, since the stored one must
        // stay symmetric.
        expected[size_t(pair[0])][size_t(pair[1])] += 1.0;
        expected[size_t(pair[1])][size_t(pair[0])] += 1.0;
    }
    // Comparing the full matrix also shows that the diagonal stays 0 and that the NC5 entries,
    // which lie outside both ranges, are untouched.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(o.charz->bip(i, j), expected[size_t(i)][size_t(j)]) << i << j;
}

TEST(BIPsMod, missing_parameters_can_be_replaced_but_not_multiplied)
{
    Owner o({"C1", "C2", "C3"});
    ASSERT_FALSE(o.charz->has_bips());
    // Two modifiers read one line each from the same reader, so their read() calls must come in
    // deck order. The second line also shows that "OF" may be left out.
    DeckRun run("BIP OF C1 WITH C2 0.1\nC1 WITH C3 2\n");
    std::string word;
    // Consumes "BIP" by hand, because the modifier expects to start after the word that names its
    // target.
    run.reader->read_token(word);
    BIPsMod replace(nullptr, "REP", o.owner, o.command);
    replace.read(*run.reader);
    replace.apply(run.writer);
    // Replacing needs no starting value, so it works on a fluid that had no parameters at all, and
    // it sets both mirror entries.
    EXPECT_EQ(o.charz->bip_or_missing(0, 1), 0.1);
    EXPECT_EQ(o.charz->bip_or_missing(1, 0), 0.1);
    EXPECT_EQ(o.charz->bip_or_missing(0, 2), kMissing);   // completion zeroes it later

    BIPsMod multiply(nullptr, "MUL", o.owner, o.command);
    multiply.read(*run.reader);
    multiply.apply(run.writer);
    // The failed multiplication leaves the pair missing; it does not store a 0 or a product of the
    // missing marker.
    EXPECT_EQ(o.charz->bip_or_missing(0, 2), kMissing);
    EXPECT_NE(run.output().find("WARNING: Could not multiply BIP of C1 with C3 by 2  ######"), std::string::npos);
}

// A pair that neither the BIPS table nor a basis gives has no value while the block's
// modifications run and becomes 0 only when the characterisation is completed. Replacing it
// works; an operation whose result would depend on the start value (anything but multiplying
// by 0 or 1, dividing by 1, increasing or decreasing by 0) warns and leaves it to become 0,
// unlike a pair given as 0. The UPDATE line announces the attempt and precedes the warning;
// the interaction matrix exists either way, so its section is printed.
struct UnsetBipCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* table;   // the BIPS lines, if any
    const char* modification;
    double k13;   // k(C1, C3) of the completed characterisation
    const char* warning;   // the warning's first and last lines, or null for none
};

void PrintTo(const UnsetBipCase& c, std::ostream* out) { *out << c.name; }

const std::vector<UnsetBipCase> kUnsetBips = {
    {"rep_unset", "", "REP BIP OF C1 WITH C3 0.05", 0.05, nullptr},
    {"incr_unset", "", "INCR BIP OF C1 WITH C3 0.05", 0.0,
     "Could not increase BIP of C1 with C3 by 0.05  ######\n"
     "Problem for keyword \"INCR\" (line 7, column 1, standard input).\nThe initial value was undefined.\n"},
    {"decr_unset", "", "DECR BIP OF C1 WITH C3 0.05", 0.0,
     "Could not decrease BIP of C1 with C3 by 0.05  ######\n"
     "Problem for keyword \"DECR\" (line 7, column 1, standard input).\nThe initial value was undefined.\n"},
    {"mul_unset", "", "MUL BIP OF C1 WITH C3 2", 0.0,
     "Could not multiply BIP of C1 with C3 by 2  ######\n"
     "Problem for keyword \"MUL\" (line 7, column 1, standard input).\nThe initial value was undefined.\n"},
    {"div_unset", "", "DIV BIP OF C1 WITH C3 2", 0.0,
     "Could not divide BIP of C1 with C3 by 2  ######\n"
     "Problem for keyword \"DIV\" (line 7, column 1, standard input).\nThe initial value was undefined.\n"},
    {"div_unset_by_0", "", "DIV BIP OF C1 WITH C3 0", 0.0,
     "Could not divide BIP of C1 with C3 by 0  ######\n"
     "Problem for keyword \"DIV\" (line 7, column 1, standard input).\nThe result would have been undefined.\n"},
    {"mul_unset_by_0", "", "MUL BIP OF C1 WITH C3 0", 0.0, nullptr},
    {"mul_unset_by_1", "", "MUL BIP OF C1 WITH C3 1", 0.0, nullptr},
    {"div_unset_by_1", "", "DIV BIP OF C1 WITH C3 1", 0.0, nullptr},
    {"incr_unset_by_0", "", "INCR BIP OF C1 WITH C3 0", 0.0, nullptr},
    // A table that gives another pair leaves this one unset all the same.
    {"incr_unset_beside_a_table", "BIPS  C2\nC1    0.01\n", "INCR BIP OF C1 WITH C3 0.05", 0.0,
     "Could not increase BIP of C1 with C3 by 0.05  ######\n"
     "Problem for keyword \"INCR\" (line 9, column 1, standard input).\nThe initial value was undefined.\n"},
    {"incr_given_0", "BIPS  C3\nC1    0\n", "INCR BIP OF C1 WITH C3 0.05", 0.05, nullptr},
    {"mul_given_0", "BIPS  C3\nC1    0\n", "MUL BIP OF C1 WITH C3 2", 0.0, nullptr},
    {"rep_given", "BIPS  C3\nC1    0.02\n", "REP BIP OF C1 WITH C3 0.05", 0.05, nullptr},
    {"incr_given", "BIPS  C3\nC1    0.02\n", "INCR BIP OF C1 WITH C3 0.05", 0.07, nullptr},
    {"decr_given", "BIPS  C3\nC1    0.02\n", "DECR BIP OF C1 WITH C3 0.05", -0.03, nullptr},
    {"mul_given", "BIPS  C3\nC1    0.02\n", "MUL BIP OF C1 WITH C3 2", 0.04, nullptr},
    {"div_given", "BIPS  C3\nC1    0.02\n", "DIV BIP OF C1 WITH C3 2", 0.01, nullptr},
};

class UnsetBip : public ::testing::TestWithParam<UnsetBipCase> {};

TEST_P(UnsetBip, starts_without_a_value_and_is_zeroed_at_completion)
{
    const UnsetBipCase& c = GetParam();
    LabRun run(std::string("CHAR& G\nCOMP  MW  TC  PC   AF\n          K   bar\nC1\nC2\nC3\n") + c.table +
               c.modification + "\nEND\n");
    const Charzation* charz = run.lab.current_charzation();
    ASSERT_NE(charz, nullptr);
    // Parameters must exist in each case, even where the modification failed and there was no
    // table.
    ASSERT_TRUE(charz->has_bips());
    // Indexes 0 and 2 are C1 and C3. Both orders are read, so a change that reached one half of
    // the matrix would fail.
    EXPECT_DOUBLE_EQ(charz->bip_or_missing(0, 2), c.k13);
    EXPECT_DOUBLE_EQ(charz->bip_or_missing(2, 0), c.k13);
    // No case gives C2 with C3, so its 0 can come only from completing the characterisation.
    EXPECT_EQ(charz->bip_or_missing(1, 2), 0.0);
    const std::string out = run.output();
    const std::size_t update = out.find("UPDATE: ");
    ASSERT_NE(update, std::string::npos) << out;
    // Searches for any warning at all, so the cases that expect none also fail on an unrelated
    // one.
    const std::size_t warning = out.find("WARNING: ");
    if (c.warning == nullptr) {
        EXPECT_EQ(warning, std::string::npos) << out;
    } else {
        EXPECT_NE(out.find(std::string("WARNING: ") + c.warning), std::string::npos) << out;
        // Positions in the text stand for order in time: the attempt is announced before its
        // failure is reported.
        EXPECT_LT(update, warning);
    }
    EXPECT_NE(out.find("Binary Interaction Parameters:"), std::string::npos);
}

// Uses the name of the case in place of a running number, so a failing test can be recognised from
// its name.
INSTANTIATE_TEST_SUITE_P(Cases, UnsetBip, ::testing::ValuesIn(kUnsetBips),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChuehCase {
    const char* name;
    const char* input;
    // Zero-based indexes of the pair that is checked, not the ranges of the input line: 0 and 5
    // are C1 and NC10.
    int j, k;
    double expected;
};

void PrintTo(const ChuehCase& c, std::ostream* out) { *out << c.name; }

// Critical volumes Zc R Tc / Pc: C1 with Zc 0.2862 and NC10 with Zc 0.2465 give
// k = 1 - 2 (v1 v2)^(1/6) / (v1^(1/3) + v2^(1/3)) = 0.043689590361351116 (computed apart).
const std::vector<ChuehCase> kChueh = {
    {"zc_column", "C1 WITH NC10 1", 0, 5, 0.043689590361351116},
    {"exponent_zero", "C1 TO C3 WITH C2 TO NC10 0", 1, 1, 0.0},
    {"exponent_zero_cross", "C1 TO C3 WITH C2 TO NC10 0", 0, 5, 0.0},
    {"equal_volumes", "OF C2 WITH C3 1.5", 1, 2, 0.0},
};

class ChuehRelation : public ::testing::TestWithParam<ChuehCase> {};

TEST_P(ChuehRelation, sets_the_parameters_and_their_mirrors)
{
    const ChuehCase& c = GetParam();
    Owner o({"C1", "C2", "C3", "NC4", "NC5", "NC10"});
    // Starts from parameters that differ from 0 off the diagonal, such as 0.06 for C1 with NC10.
    // An expected 0 there therefore shows that the value was replaced.
    numbered_bips(*o.charz);
    o.charz->column_template.zc = 1.0;   // the table has a Zc column
    o.charz->edit_component(0).zc = 0.2862;
    o.charz->edit_component(5).zc = 0.2465;
    // C2 takes C3's critical data: equal critical volumes.
    Compnent& c2 = o.charz->edit_component(1);
    // With equal volumes v the fraction is 2 v^(1/3) / (2 v^(1/3)) = 1, and 1 to any power is
    // still 1, so k is 0 for the exponent 1.5. An exponent of 0 also gives 1 - 1 = 0, whatever the
    // volumes are.
    c2.tc = 369.8;
    c2.pc = 4245500.0;
    c2.af = 0.152;
    DeckRun run(std::string(c.input) + "\n");
    Chueh modifier(nullptr, "CHU", o.owner, o.command);
    modifier.read(*run.reader);
    modifier.apply(run.writer);
    // The tolerance is absolute and leaves room for rounding in the last few bits of a value near
    // 0.04.
    EXPECT_NEAR(o.charz->bip(c.j, c.k), c.expected, 1e-16);
    // The mirrors are compared exactly, since both entries should hold one computed number and not
    // two separately rounded ones.
    EXPECT_EQ(o.charz->bip(c.k, c.j), o.charz->bip(c.j, c.k));
    EXPECT_EQ(run.counters.warnings, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChuehRelation, ::testing::ValuesIn(kChueh),
                         [](const ::testing::TestParamInfo<ChuehCase>& info) { return info.param.name; });

TEST(ChuehRelationVolumes, vc_column_then_zc_then_the_acentric_estimate)
{
    Compnent c;
    c.tc = 300.0;
    c.pc = 5e6;
    c.vc = 0.2;
    // The second argument gives the component's Vc first place. With false, as below, Vc is used
    // only when Zc is missing.
    EXPECT_EQ(chueh_critical_volume(c, true), 0.2);
    c.zc = 0.25;
    // Vc is still 0.2 here, but Zc comes first: 0.25 * 8314.46 * 300 / 5e6 is about 0.1247
    // m3/kmol. The gas constant is per kmol, which matches the unit of Vc.
    EXPECT_DOUBLE_EQ(chueh_critical_volume(c, false), 0.25 * 8314.46261815324 * 300.0 / 5e6);
    c.zc = kMissing;
    EXPECT_EQ(chueh_critical_volume(c, false), 0.2);
    c.vc = kMissing;
    c.af = 0.5;
    // With neither Zc nor Vc, Zc is estimated from the acentric factor: 0.5 lowers 0.291 by 0.04
    // to 0.251, a volume of about 0.1252 m3/kmol.
    EXPECT_DOUBLE_EQ(chueh_critical_volume(c, false), (0.291 - 0.04) * 8314.46261815324 * 300.0 / 5e6);
    c.af = kMissing;
    // A missing acentric factor does not stop the estimate; it counts as 0 and leaves 0.291.
    EXPECT_DOUBLE_EQ(chueh_critical_volume(c, false), 0.291 * 8314.46261815324 * 300.0 / 5e6);
    c.tc = kMissing;
    // Without Tc no volume can be formed, and the result is the missing marker, which callers have
    // to test for before calculating with it.
    EXPECT_EQ(chueh_critical_volume(c, false), kMissing);
}

TEST(ChuehRelationVolumes, a_component_without_critical_volume_keeps_its_parameters_and_warns)
{
    Owner o({"C1", "C2", "C3"});
    numbered_bips(*o.charz);
    // Without Tc there is no critical volume for C2, which affects each of its pairs but not C1
    // with C3.
    o.charz->edit_component(1).tc = kMissing;
    DeckRun run("C1 WITH C2 TO C3 1\n");
    Chueh modifier(nullptr, "CHU", o.owner, o.command);
    modifier.read(*run.reader);
    const std::size_t mark = run.output().size();
    modifier.apply(run.writer);
    // The pair with C2 keeps its old 1 * 2 / 100 = 0.02 instead of becoming missing or 0.
    EXPECT_EQ(o.charz->bip(0, 1), 0.02);
    EXPECT_GT(o.charz->bip(0, 2), 0.0);
    // C1 with C3 started at 0.03, so a different positive value shows that the failure of C2 did
    // not stop the remaining pairs.
    EXPECT_NE(o.charz->bip(0, 2), 0.03);
    // The warning names the component at fault rather than the pairs, and the UPDATE line quotes
    // the operation word because this modifier has no verb of its own.
    EXPECT_EQ(run.output().substr(mark),
              "\n******  UPDATE: \"CHU\"-ing BIPs of C1 with C2 - C3 by 1  ******\n"
              "\n######  WARNING: Uncertain results from Chueh-Prausnitz correlation  ######\n"
              "Problem for keyword \"REP\" (line 0, column 0, standard input).\n"
              "Binary interaction parameters could not be calculated for C2\n"
              "because its critical volume was nonphysical or indeterminate.\n");
}

TEST(CharzModifierInput, unknown_targets_and_components_are_input_errors)
{
    // Each entry holds a line for the block and the message it must cause. K fails in the third
    // one because no variable of that name is declared in this deck.
    const char* const cases[][2] = {
        {"MUL XYZ\n", "ERROR: Keyword \"XYZ\" not recognized in current context  "},
        {"MUL TC OF C9 2\n", "ERROR: \"C9\" not recognized as a component  "},
        {"REP BIP OF C1 WITH C2 K\n", "ERROR: \"K\" not recognized as a variable  "},
    };
    for (const auto& c : cases) {
        // The false holds back the run, so that the deck is read by the direct call below.
        LabRun run(std::string("CHAR A\nCOMP\nC1\nC2\n") + c[0] + "END\n", false);
        run.lab.interpret(*run.reader);
        // Exactly one error means that the rest of the block, including END, is still understood
        // after the faulty line.
        EXPECT_EQ(run.counters.errors, 1) << c[0] << run.output();
        EXPECT_NE(run.output().find(c[1]), std::string::npos) << c[0];
    }
}

TEST(CharzModifierInput, sub_keywords_follow_the_component_table_directly)
{
    // No END or other mark closes the component table before VAR. The keyword itself has to end
    // it.
    LabRun run("CHAR A\nCOMP\nC1\nC2\nVAR K 0.1\nREP BIN C1 C2 K\nCHU C1 C2 1\nEND\nFLASH\n", false);
    run.lab.interpret(*run.reader);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_EQ(run.lab.find_variable("K"), 0);
    // CHAR and FLASH are the two commands at the top level. Checking the count first guards the
    // index used on the next line.
    ASSERT_EQ(run.lab.commands.size(), 2u);
    // The commands inside the block belong to CHAR and do not stand beside it in the lab's own
    // list.
    EXPECT_EQ(run.lab.commands[0]->commands.size(), 3u);
    // Still two components, so none of the keywords after C2 was taken for a component name.
    EXPECT_EQ(run.lab.charzations().front()->count(), 2);
}

}  // namespace
}  // namespace torquinal
