#include "fluid/comp_col.h"
#include "fluid/charzation.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "io/file.h"
#include "io/reader.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;

// ---------------------------------------------------------------------------
// The catalogue.

struct CatalogueRow {
    std::vector<std::string> labels;
    std::vector<std::string> spellings;
    std::optional<Quantity> family;
    int print_group;
    int decimals, digits, significant;
    Compnent::Field field;   // null for the two text headings
};

const CatalogueRow kCatalogue[] = {
    {{"Component"}, {"COMP&", "NAME&"}, {}, 1, 5, 8, 6, nullptr},
    {{"Molecular Weight", "Mol Wt", "MW"}, {"MW&"}, {}, 0, 3, -1, 6, &Compnent::mw},
    {{"Specific Gravity", "Sp Gr", "SG"}, {"SG&"}, {}, 0, 5, -1, 6, &Compnent::sg},
    {{"Boiling Temperature", "Boil Temp", "Tb"}, {"TB&"}, Quantity::temperature, 0, 5, 8, 6, &Compnent::tb},
    {{"Lower Molecular Weight", "Lower MW", "LMW"}, {"LMW&"}, {}, 0, 3, -1, 6, &Compnent::lmw},
    {{"Lower Specific Gravity", "Lower SG", "LSG"}, {"LSG&"}, {}, 0, 5, -1, 6, &Compnent::lsg},
    {{"Lower Boiling Temp", "Lower Tb", "LTb"}, {"LTB&"}, Quantity::temperature, 0, 5, 8, 6, &Compnent::ltb},
    {{"Critical Temperature", "Crit Temp", "Tc"}, {"TC", "TCR&"}, Quantity::temperature, 0, 5, 8, 6, &Compnent::tc},
    {{"Critical Pressure", "Crit Pres", "Pc"}, {"PC", "PCR&"}, Quantity::pressure, 0, 5, 8, 6, &Compnent::pc},
    {{"Critical Z-Factor", "Crit Z", "Zc"}, {"ZC", "ZCR&"}, {}, 0, 5, -1, 6, &Compnent::zc},
    {{"Critical Volume", "Crit Vol", "Vc"}, {"VC", "VCR&"}, Quantity::molar_volume, 0, 5, 8, 6, &Compnent::vc},
    {{"Acentric Factor", "Acentric", "AF"}, {"AF&", "AC&"}, {}, 0, 5, -1, 6, &Compnent::af},
    {{"Volume Translation", "Vol Tran", "VTran"}, {"VT&", "VS&"}, {}, 0, 5, -1, 6, &Compnent::vtran},
    {{"A-Parameter", "A"}, {"A"}, {}, 0, 5, 8, 6, &Compnent::a_parm},
    {{"B-Parameter", "B"}, {"B"}, {}, 0, 5, 8, 6, &Compnent::b_parm},
    {{"A-Parameter Modifier", "A-Mod", "A-Mod"}, {"AMOD&", "A-MOD&"}, {}, 0, 5, 8, 6, &Compnent::a_mod},
    {{"B-Parameter Modifier", "B-Mod", "B-Mod"}, {"BMOD&", "B-MOD&"}, {}, 0, 5, 8, 6, &Compnent::b_mod},
    {{"Viscosity Z-Factor", "Visc Zc", "ZcVis"}, {"VISZ&", "VZ&", "ZCV&"}, {}, 0, 5, -1, 6, &Compnent::zc_vis},
    {{"Viscosity Vc", "Visc Vc", "VcVis"}, {"VISV&", "VV&", "VCV&"}, Quantity::molar_volume, 0, 5, 8, 6,
     &Compnent::vc_vis},
    {{"Liquid Viscosity", "Liq Viscosity", "Viscosity", "Liq Visc", "Visc"}, {"LVIS&", "VIS", "VISC&"},
     Quantity::viscosity, 0, 5, 8, 6, &Compnent::visc},
    {{"Parachor", "Pchor"}, {"PCHOR&", "PARA&"}, {}, 0, 4, 7, 5, &Compnent::parachor},
    {{"Full Name", "Full"}, {"FULL&"}, {}, -1, 5, 8, 6, nullptr},
};

class CompCatalogueRow : public ::testing::TestWithParam<int> {};

// Each heading in its place in the list, found by each of its spellings, and addressing its
// own field of a component record.
TEST_P(CompCatalogueRow, heading_matches_the_catalogue)
{
    const int i = GetParam();
    const CatalogueRow& row = kCatalogue[i];
    const CompCatalogue& c = comp_catalogue();
    ASSERT_EQ(c.list.headings.size(), std::size(kCatalogue));
    const AnyColHead* h = c.list.headings[size_t(i)];
    EXPECT_EQ(h->labels(), row.labels);
    EXPECT_EQ(h->spellings(), row.spellings);
    EXPECT_EQ(h->family, row.family ? &unit_family(*row.family) : nullptr);
    EXPECT_EQ(h->print_group, row.print_group);
    EXPECT_EQ(h->decimals, row.decimals);
    EXPECT_EQ(h->digits, row.digits);
    EXPECT_EQ(h->significant_digits, row.significant);
    for (const std::string& spelling : row.spellings) EXPECT_EQ(c.dictionary.find(spelling), h) << spelling;

    EXPECT_EQ(comp_field(*h), row.field);
    Compnent record;
    if (row.field != nullptr) {
        const auto* typed = dynamic_cast<const CompCol<double>*>(h);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->field_ptr(record), &(record.*row.field));
        EXPECT_EQ(typed->lower, kMissing);
        EXPECT_EQ(typed->upper, kMissing);
    }
}

INSTANTIATE_TEST_SUITE_P(AllHeadings, CompCatalogueRow, ::testing::Range(0, int(std::size(kCatalogue))),
                         [](const auto& info) { return std::string(kCatalogue[info.param].spellings[0]).substr(0, 2) +
                                                       std::to_string(info.param); });

TEST(CompCatalogue, text_headings_address_name_and_full_name)
{
    const CompCatalogue& c = comp_catalogue();
    Compnent record;
    EXPECT_EQ(c.name.field_ptr(record), &record.name);
    EXPECT_EQ(c.full_name.field_ptr(record), &record.full_name);
    EXPECT_EQ(c.dictionary.first(), &c.name);
    EXPECT_EQ(c.dictionary.size(), 38u);   // every spelling entered, none refused as duplicate
}

// Exact spellings take only themselves; '&' spellings take every longer word.
TEST(CompCatalogue, heading_words)
{
    const CompCatalogue& c = comp_catalogue();
    const std::pair<const char*, const AnyColHead*> words[] = {
        {"VIS", &c.visc},       {"VISC", &c.visc},     {"viscosity", &c.visc}, {"LVIS", &c.visc},
        {"VISZ", &c.zc_vis},    {"VZ", &c.zc_vis},     {"ZCV", &c.zc_vis},     {"VISV", &c.vc_vis},
        {"TC", &c.tc},          {"tcr", &c.tc},        {"TCRIT", &c.tc},       {"TCX", nullptr},
        {"PCRIT", &c.pc},       {"PCHOR", &c.parachor}, {"Parachor", &c.parachor}, {"A-MOD", &c.a_mod},
        {"a", &c.a_parm},       {"AB", nullptr},       {"VI", nullptr},        {"Component", &c.name},
        {"FULLNAME", &c.full_name}, {"ACENTRIC", &c.af}, {"VSHIFT", &c.vtran}, {"ZCRIT", &c.zc},
    };
    for (const auto& [word, heading] : words) EXPECT_EQ(c.dictionary.find(word), heading) << word;
}

// ---------------------------------------------------------------------------
// Reading a characterisation block.

struct BlockRun : DeckRun {
    explicit BlockRun(const std::string& deck, const std::string& name = "OIL") : DeckRun(deck)
    {
        charz.set_name(name);
        charz.read_component_table(*reader, word);
    }
    Charzation charz;
    std::string word;
};

constexpr double kPsi_Pa = 6894.757293168361;                       // 1 psi
constexpr double kFt3PerLbmol_m3PerKmol = 0.028316846592 / 0.45359237;   // 1 ft3/lbmol
double rankine_K(double F) { return (F + 459.67) / 1.8; }

TEST(ComponentBlock, values_in_their_units_quoted_full_names_and_end_left_unread)
{
    BlockRun run(
        "COMP     MW       TC       PC       VC        AF       VISC     FULL\n"
        "                  F        psia     ft3/lbmol          cp\n"
        "C1       16.043   -116.63  667.8    1.59      0.0104   0.01     \"Methane gas\"\n"
        "nC10     142.29   652.1    305.2    9.66      0.49              Decane\n"
        "END\n");
    ASSERT_EQ(run.charz.count(), 2);
    const Compnent& c1 = run.charz.component(0);
    const Compnent& c10 = run.charz.component(1);
    EXPECT_EQ(c1.name.name(), "C1");
    EXPECT_EQ(c10.name.name(), "nC10");
    EXPECT_EQ(c1.mw, 16.043);
    EXPECT_NEAR(c1.tc, rankine_K(-116.63), 1e-12);
    EXPECT_NEAR(c10.pc, 305.2 * kPsi_Pa, 1e-7);
    EXPECT_NEAR(c10.vc, 9.66 * kFt3PerLbmol_m3PerKmol, 1e-14);
    EXPECT_EQ(c10.af, 0.49);
    EXPECT_NEAR(c1.visc, 1e-5, 1e-20);   // cp -> Pa s
    EXPECT_EQ(c10.visc, kMissing);        // empty cell
    EXPECT_EQ(c1.full_name.text, "Methane gas");
    EXPECT_EQ(c10.full_name.text, "Decane");
    EXPECT_EQ(c1.sg, kMissing);           // no column
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_EQ(run.next_word(), "END");

    // The column template comes from the table's columns; copies carry the table.
    Compnent columns;
    columns.reset();
    Charzation copy(run.charz);
    copy.component_table.index_record(columns);
    EXPECT_EQ(columns.tc, 2.0);
    EXPECT_EQ(columns.full_name.text, "7");
    EXPECT_EQ(columns.tb, kMissing);
}

// Keywords of the block act where they stand; a second table (here after a line that begins
// with '/') adds its columns to the first, its rows matched by component name.
TEST(ComponentBlock, keywords_and_a_second_table_merged_by_name)
{
    BlockRun run(
        "EOS SRK\n"
        "COMP  MW\n"
        "C1    16.04\n"
        "C2    30.07\n"
        "C3    44.10\n"
        "/\n"
        "COMP  TC\n"
        "      K\n"
        "c3    369.8\n"
        "C1    190.6\n"
        "END\n");
    EXPECT_EQ(run.charz.eos()->name(), "Soave-Redlich-Kwong");
    ASSERT_EQ(run.charz.count(), 3);
    EXPECT_EQ(run.charz.component(0).tc, 190.6);
    EXPECT_EQ(run.charz.component(1).tc, kMissing);
    EXPECT_EQ(run.charz.component(2).tc, 369.8);
    EXPECT_EQ(run.charz.component(2).mw, 44.10);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_EQ(run.next_word(), "END");
}

struct BlockEnd {
    const char* name;
    const char* deck;
    int components;
    const char* next;   // the word the block leaves for its command
};

void PrintTo(const BlockEnd& b, std::ostream* os) { *os << b.name; }

const BlockEnd kBlockEnds[] = {
    // Names only: the components exist, every property still to be found.
    {"names_only", "NAME\nC1\nC2\nC3\nEND\n", 3, "END"},
    {"keywords_only", "EOS PR\nend\n", 0, "end"},
    // Only the component name may begin a component table.
    {"property_heading_begins_no_table", "MW   COMP\n16   C1\n", 0, "MW"},
    {"heading_without_rows", "COMP  MW\nEND\n", 0, "END"},
    // The interaction-parameter keyword ends the table; it is no component.
    {"bips_line_ends_the_table", "COMP  MW\nC1    16\nBIPS  C1\n", 1, nullptr},
    {"end_of_input", "COMP  MW\nC1    16\n", 1, "<none>"},
};

class ComponentBlockEnd : public ::testing::TestWithParam<BlockEnd> {};

TEST_P(ComponentBlockEnd, components_and_the_word_left)
{
    const BlockEnd& b = GetParam();
    BlockRun run(b.deck);
    EXPECT_EQ(run.charz.count(), b.components);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    if (b.next != nullptr) {
        EXPECT_EQ(run.next_word(), b.next);
    }
    for (int i = 0; i < run.charz.count(); ++i) {
        EXPECT_EQ(run.charz.component(i).tc, kMissing);
        EXPECT_TRUE(run.charz.component(i).full_name.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentBlockEnd, ::testing::ValuesIn(kBlockEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// A keyword that begins the line after the last row ends the table and acts as it does before
// the table, reading its option from the rest of its own line; it is no component.
struct AfterTable {
    const char* name;
    const char* lines;                      // after the two rows of C1 and C2
    std::string (*observed)(BlockRun& run);
    const char* expected;
    const char* next;                       // the word the block leaves for its command
};

void PrintTo(const AfterTable& a, std::ostream* os) { *os << a.name; }

std::string model_of(BlockRun& run)
{
    const PtrTo<EOS> model = run.charz.eos_handle();
    return model ? model->name() : std::string();
}
std::string latex_of(BlockRun& run) { return run.charz.latex ? "on" : "off"; }
std::string basis_of(BlockRun& run) { return run.charz.basis_name() ? *run.charz.basis_name() : "<none>"; }
std::string bip_of(BlockRun& run) { return std::to_string(run.charz.bip(0, 1)); }
std::string echo_of(BlockRun& run) { return run.reader->lexer().echo != 0 ? "on" : "off"; }
std::string tab_width_of(BlockRun& run) { return std::to_string(run.reader->lexer().tab_width); }

const AfterTable kAfterTable[] = {
    {"eos_model", "EOS SRK\nEND\n", model_of, "Soave-Redlich-Kwong", "END"},
    {"eos_abbreviated", "EQUA PENG\nEND\n", model_of, "Peng-Robinson (1979)", "END"},
    // The option must stand on the keyword's line: the next line's word is left unread.
    {"eos_option_on_next_line", "EOS\nSRK\nEND\n", model_of, "", "SRK"},
    {"latex_switch", "TEX ON\nEND\n", latex_of, "on", "END"},
    {"basis_name", "BASIS GAS\nEND\n", basis_of, "GAS", "END"},
    {"interaction_parameters", "BIPS  C1    C2\nC1    0     0.05\nEND\n", bip_of, "0.050000", "END"},
    {"echo_switch", "ECHO ON\nEND\n", echo_of, "on", "END"},
    {"tab_width", "TABS 8\nEND\n", tab_width_of, "8", "END"},
};

class ComponentBlockAfterTable : public ::testing::TestWithParam<AfterTable> {};

TEST_P(ComponentBlockAfterTable, keyword_takes_its_same_line_option)
{
    const AfterTable& a = GetParam();
    BlockRun run(std::string("COMP  MW\n"
                             "C1    16\n"
                             "C2    30\n") +
                 a.lines);
    EXPECT_EQ(run.charz.count(), 2);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    EXPECT_EQ(a.observed(run), a.expected);
    EXPECT_EQ(run.next_word(), a.next);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentBlockAfterTable, ::testing::ValuesIn(kAfterTable),
                         [](const auto& info) { return std::string(info.param.name); });

struct IllegalBlock {
    const char* name;
    const char* charz_name;
    const char* deck;
    const char* heading;
    const char* line;
    const char* detail;
};

void PrintTo(const IllegalBlock& b, std::ostream* os) { *os << b.name; }

const IllegalBlock kIllegalBlocks[] = {
    {"same_name_in_other_case", "OIL", "COMP  MW\nC7    100\nc7    110\nEND\n",
     "Illegal fluid characterization \"OIL\"", "4", "Two or more components were given the same name (\"c7\")."},
    {"third_row_without_name", "", "COMP  MW\nC1    16\nC2    30\n      44\nEND\n",
     "Illegal fluid characterization", "5", "Component 3 was not given a name."},
};

class ComponentBlockIllegal : public ::testing::TestWithParam<IllegalBlock> {};

TEST_P(ComponentBlockIllegal, ends_the_run_with_a_fatal_error)
{
    const IllegalBlock& b = GetParam();
    DeckRun run(b.deck);
    Charzation charz;
    charz.set_name(b.charz_name);
    std::string word;
    EXPECT_THROW(charz.read_component_table(*run.reader, word), FatalError);
    EXPECT_EQ(run.counters.fatal_errors, 1);
    // The heading line drops the final period, as every message heading does; the location
    // names the line where the reader stands once the table has been read.
    const std::string text = run.output();
    const std::string head = std::string("FATAL ERROR: ") + b.heading + "  ######\nProblem detected at column ";
    const std::string tail = std::string(" of line ") + b.line + " of the standard input.\n" + b.detail + "\n";
    const std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(tail, at), at + head.size() + 1) << text;   // a one-digit column
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentBlockIllegal, ::testing::ValuesIn(kIllegalBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// The name prints first and the full name last, wherever the input put them. Widths by hand:
// names 2 wide under a 9-letter title make a 12-character cell (11 widened to keep the
// centring even); MW with its fixed 3 decimals is 6 wide, so "Mol Wt" fits; a full name is
// its text plus the two quotes, 13 wide.
TEST(ComponentBlock, printed_name_first_and_full_name_last)
{
    BlockRun run(
        "COMP   FULL                  MW\n"
        "C1     \"Methane gas\"         16.043\n"
        "END\n");
    std::ostringstream text;
    OutFile file{text};
    run.charz.component_table.print(make_output_list(&file), 2, 1, 0);
    EXPECT_EQ(text.str(),
              "\n"
              "  Component    Mol Wt      Full Name\n"
              "------------  --------  ---------------\n"
              "     C1        16.043    \"Methane gas\"\n");
}

}  // namespace
}  // namespace torquinal
