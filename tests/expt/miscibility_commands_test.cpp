// The miscibility commands: their keywords, what they read, their input errors, and the
// formats of their reports.

#include "expt/miscibility_report.h"
#include "units/unit_catalogue.h"
#include "miscibility_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <typeinfo>

namespace torquinal {
namespace {

using namespace testing;

const std::string kOil = "MIX FEED 0.25 0.30 0.45\nTEMP 370 K\n";

// The deck read into the laboratory, nothing executed. The kinds' counters number the
// commands from the start of the input, as in a run.
void read_deck(LabRun& run)
{
    MCMCmd().reset(run.writer);
    MMPCmd().reset(run.writer);
    MMECmd().reset(run.writer);
    run.lab.interpret(*run.reader);
}

// The laboratory's commands of type Cmd in input order.
template <class Cmd>
std::vector<Cmd*> commands_of(EOSLab& lab)
{
    std::vector<Cmd*> found;
    for (const PtrTo<Command>& command : lab.commands)
        if (auto* typed = dynamic_cast<Cmd*>(command.get())) found.push_back(typed);
    return found;
}

TEST(MiscibilityKeywords, ResolveToTheirCommandsAndSubCommands)
{
    struct Case {
        KeywordTable* table;
        const char* word;
        const std::type_info& type;
    };
    const Case cases[] = {
        {&EOSLab::keyword_table(), "MCM", typeid(UserKey<EOSLab, MCM_Data>)},
        {&EOSLab::keyword_table(), "mmp", typeid(UserKey<EOSLab, MMP_Data>)},
        {&EOSLab::keyword_table(), "MME", typeid(UserKey<EOSLab, MME_Data>)},
        {&MCMCmd::keyword_table(), "ID", typeid(UserKey<MCMCmd, MCM_ID_Data>)},
        {&MCMCmd::keyword_table(), "STAGES", typeid(UserKey<MCMCmd, MCM_Cells_Data>)},
        {&MMPCmd::keyword_table(), "CELLS", typeid(UserKey<MMPCmd, MMP_Cells_Data>)},
        {&MMPCmd::keyword_table(), "DATA", typeid(UserKey<MMPCmd, MMP_Datum_Data>)},
        {&MMPCmd::keyword_table(), "MEASURED", typeid(UserKey<MMPCmd, MMP_Datum_Data>)},
        {&MMECmd::keyword_table(), "id", typeid(UserKey<MMECmd, MME_ID_Data>)},
        {&MMECmd::keyword_table(), "Stages", typeid(UserKey<MMECmd, MME_Cells_Data>)},
        {&MMECmd::keyword_table(), "MEAS", typeid(UserKey<MMECmd, MME_Datum_Data>)},
    };
    for (const Case& c : cases) {
        CmdKey* key = c.table->find_as<CmdKey>(c.word);
        ASSERT_NE(key, nullptr) << c.word;
        EXPECT_EQ(typeid(*key), c.type) << c.word;
    }
    // "MCM" and its sub-keywords do not abbreviate, and "MCM" takes no datum.
    EXPECT_EQ(EOSLab::keyword_table().find_as<CmdKey>("MM"), nullptr);
    EXPECT_EQ(MCMCmd::keyword_table().find_as<CmdKey>("DAT"), nullptr);
    EXPECT_EQ(MMPCmd::keyword_table().find_as<CmdKey>("CELL"), nullptr);
}

TEST(MiscibilityCommands, ReadCellsIdentificationMeasuredValueAndWeight)
{
    LabRun run(ternary_deck() + kOil +
                   "MMP 30\nID 'slim tube'\nDAT 165 bar WT 2\nEND\n"
                   "MMP\nDAT 165 bar\nCELLS 12\n"
                   "MCM STAGES 7\n"
                   "MME C1 NC4 -20\nMEAS 25 % WEIGHT 0.5 ID rich\n"
                   "MMP 12.7\n",
               false);
    read_deck(run);
    const auto mmp = commands_of<MMPCmd>(run.lab);
    const auto mcm = commands_of<MCMCmd>(run.lab);
    const auto mme = commands_of<MMECmd>(run.lab);
    ASSERT_EQ(mmp.size(), 3u);
    ASSERT_EQ(mcm.size(), 1u);
    ASSERT_EQ(mme.size(), 1u);
    EXPECT_EQ(mmp[0]->cells, 30);
    EXPECT_EQ(mmp[0]->id, "slim tube");
    EXPECT_NEAR(mmp[0]->measured.value, 165e5, 1e-6);
    EXPECT_EQ(mmp[0]->measured.unit_label(), "bar");
    EXPECT_EQ(mmp[0]->weight, 2.0);
    // A sub-keyword after the datum leaves the weight at 1 and is read as the next one.
    EXPECT_EQ(mmp[1]->weight, 1.0);
    EXPECT_EQ(mmp[1]->cells, 12);
    EXPECT_EQ(mcm[0]->cells, 7);
    EXPECT_EQ(mme[0]->lean, "C1");
    EXPECT_EQ(mme[0]->rich, "NC4");
    EXPECT_EQ(mme[0]->cells, -20);
    EXPECT_DOUBLE_EQ(mme[0]->measured.value, 0.25);
    EXPECT_EQ(mme[0]->weight, 0.5);
    EXPECT_EQ(mme[0]->id, "rich");
    // A fractional cell count is truncated, with the reader's warning.
    EXPECT_EQ(mmp[2]->cells, 12);
    EXPECT_EQ(run.counters.errors, 0);
    EXPECT_EQ(run.counters.warnings, 1);
}

TEST(MiscibilityCommands, MMEWithoutTwoInjectantsIsAnInputError)
{
    struct Case {
        std::string input;
        std::string box;
    };
    const Case cases[] = {
        {"MME C1 /\n",
         "######  ERROR: Not enough input for \"MME\" command 1  ######\n"
         "Problem for keyword \"MME\" (line 10, column 1, standard input).\n"
         "The \"MME\" command requires the names of two injectants (one lean, one rich).\n"
         "These can be mixture or component names. Only one such name was supplied.\n"},
        {"MMP\nmme /\n",
         "######  ERROR: Not enough input for \"mme\" command 1  ######\n"
         "Problem for keyword \"mme\" (line 11, column 1, standard input).\n"
         "The \"mme\" command requires the names of two injectants (one lean, one rich).\n"
         "These can be mixture or component names. No such names were supplied.\n"},
        {"MME C1 NC4\nMME NC4", "Not enough input for \"MME\" command 2  ######\n"},
    };
    for (const Case& c : cases) {
        LabRun run(ternary_deck() + kOil + c.input, false);
        read_deck(run);
        EXPECT_NE(run.output().find(c.box), std::string::npos) << run.output();
        EXPECT_EQ(run.counters.errors, 1) << c.input;
    }
    // The cell count and sub-keywords of the command are not read.
    LabRun run(ternary_deck() + kOil + "MME C1 /\n40\n", false);
    read_deck(run);
    const auto mme = commands_of<MMECmd>(run.lab);
    ASSERT_EQ(mme.size(), 1u);
    EXPECT_EQ(mme[0]->cells, 0);
}

// A cell count beyond the limit, of either sign, after the keyword or after "CELLS", is an
// input error that names the limit and leaves the count as it was; the limit itself is read.
TEST(MiscibilityCommands, CellCountsBeyondTheLimitAreInputErrors)
{
    const std::string limit = std::to_string(kMaxMiscibilityCells);
    struct Case {
        std::string input;
        int cells;    // of the only command
        int errors;
    };
    const Case cases[] = {
        {"MMP 2147483647\n", 0, 1},
        {"MCM -" + std::to_string(kMaxMiscibilityCells + 1) + "\n", 0, 1},
        {"MME C1 NC4 1e10\n", 0, 1},
        {"MCM 30\nCELLS 100000\n", 30, 1},
        {"MMP 30\nCELLS " + std::to_string(kMaxMiscibilityCells + 1) + "\n", 30, 1},
        {"MMP -2147483648\n", 0, 1},
        {"MME C1 NC4 " + limit + "\n", kMaxMiscibilityCells, 0},
        {"MMP\nSTAGES -" + limit + "\n", -kMaxMiscibilityCells, 0},
    };
    for (const Case& c : cases) {
        LabRun run(ternary_deck() + kOil + c.input, false);
        read_deck(run);
        EXPECT_EQ(run.counters.errors, c.errors) << c.input << run.output();
        int cells = INT_MIN;
        for (const PtrTo<Command>& command : run.lab.commands) {
            if (auto* mcm = dynamic_cast<MCMCmd*>(command.get())) cells = mcm->cells;
            if (auto* mmp = dynamic_cast<MMPCmd*>(command.get())) cells = mmp->cells;
            if (auto* mme = dynamic_cast<MMECmd*>(command.get())) cells = mme->cells;
        }
        EXPECT_EQ(cells, c.cells) << c.input;
        if (c.errors > 0) {
            EXPECT_NE(run.output().find("######  ERROR: The number of cells may not exceed " + limit + "  ######\n"),
                      std::string::npos)
                << run.output();
        }
    }
}

TEST(MiscibilityCommands, MMERefusesAnInjectantThatIsNeitherMixtureNorComponent)
{
    LabRun run(ternary_deck() + kOil + "MIX RICH 0.8 0.2 0\nMME RICH NC4\nMME C1 GAS\nMME c1 rich\n", false);
    read_deck(run);
    const auto mme = commands_of<MMECmd>(run.lab);
    ASSERT_EQ(mme.size(), 3u);
    EXPECT_EQ(run.counters.errors, 1);
    const std::string out = run.output();
    EXPECT_NE(out.find("######  ERROR: Invalid input for \"MME\" command 2  ######\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Most recent word: \"GAS\".\n"
                       "Injectant \"GAS\" is not a properly defined mixture or component.\n"),
              std::string::npos)
        << out;
    // Parsing went on: the names and the command after it are read.
    EXPECT_EQ(mme[1]->rich, "GAS");
    EXPECT_EQ(mme[2]->lean, "c1");
}

TEST(MiscibilityReport, FormatsScanRowsAndComparisons)
{
    EXPECT_EQ(scan_row(pressure_field(254.8662), nullptr, 3.0605e-01), "    254.87           3.0605e-01");
    EXPECT_EQ(scan_row(pressure_field(100.0), nullptr, -1.0), "    100.00          -1.0000e+00");
    EXPECT_EQ(scan_row(pressure_field(101400.0), nullptr, 2.275), "    1.0140e+05       2.2750e+00");
    EXPECT_EQ(scan_row(pressure_field(220.27), "C/V", -5.6427e-05), "    220.27            C/V          -5.6427e-05");
    EXPECT_EQ(scan_row(enrichment_field(0.23244), nullptr, 2.5834e-02), "    0.23244           2.5834e-02");
    EXPECT_EQ(scan_row(enrichment_field(1.0), "FCM", -1.0), "    1.00000            FCM          -1.0000e+00");

    const Units* bar = find_unit(Quantity::pressure, "bar");
    EXPECT_EQ(measured_pair("Minimum Miscibility Pressure", 165e5, 200.029e5, bar),
              "Expt. Minimum Miscibility Pressure = 165.000 bar\nCalc. Minimum Miscibility Pressure = 200.029 bar");
    EXPECT_EQ(measured_pair("Minimum Miscibility Pressure", 300e5, kMissing, bar),
              "Expt. Minimum Miscibility Pressure = 300.000 bar\nCalc. Minimum Miscibility Pressure =");
    EXPECT_EQ(percent_error_text(21.2345, 2.0), "Percent Error = 21.23, Weight Factor = 2");
    EXPECT_EQ(percent_error_text(-3.8932, 1.0), "Percent Error = -3.893");
}

TEST(MiscibilityReport, MCMShowsItsConditionsAndTheFirstContactLine)
{
    // Butane dissolves in the oil in any proportion: no contact table.
    LabRun run(ternary_deck() + kOil + "MIX INJ 0 1 0\nPRES 200 bar\nMCM\nID 'butane slug'\nEND\n");
    EXPECT_NE(run.output().find("MCM Calculation 1: butane slug\n" + std::string(30, '=') + "\n\n"
                                "Temperature = 370 K\nPressure    = 200 bar\n\n"
                                "First-Contact Miscibility.\n"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find("Immiscibility"), std::string::npos);
}

TEST(MiscibilityReport, ScanTablesGoToTheConsoleAndTheOutputFile)
{
    // The first probe lies a ratio 1.0001 above the oil's bubble point, not at the cell's
    // pressure.
    LabRun run(ternary_deck() + kOil + "MIX INJ 1 0 0\nPRES 200 bar\nMMP 1\n");
    const std::string head = "VGD Miscibility Test:\n\n   Pressure        Immiscibility\n"
                             "--------------    ---------------\n    72.091     ";
    EXPECT_NE(run.console().find(head), std::string::npos) << run.console();
    EXPECT_NE(run.output().find(head), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("Results of MMP Calculation 1 at 370 K (using 1 stage):\n"), std::string::npos);
    EXPECT_NE(run.console().find("NOTE: MMP Calculation 1"), std::string::npos);
    // The results themselves only go to the output file.
    EXPECT_EQ(run.console().find("Results of"), std::string::npos);
}

TEST(MiscibilityReport, MessagesFromBeforeTheScansGoToTheSectionSummary)
{
    // The cleaning of the injection gas complains before the scans start; the scans flush
    // their own messages pressure by pressure, but not these.
    LabRun run(ternary_deck() + kOil + "MIX INJ -1 2 0\nPRES 200 bar\nMMP\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("######  ERROR: Doubtful results from MMP calculation 1  ######\n"
                       "Problem for keyword \"MMP\" (line 12, column 1, standard input).\n"
                       "The injection stream held negative component amounts, which were reset to zero.\n"
                       "The injection stream was altered by normalization.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("VGD pressure 1"), std::string::npos) << out;
}

TEST(MiscibilityReport, MMEWritesTheEnrichmentInBothOrders)
{
    // Lean C1 with rich NC4: the enrichment lies in the upper half of the last range, so the
    // rich injectant comes first; lean NC4 with rich C1 finds the same gas from the other
    // end, listed lean part first. The measured line shares the percentages' width.
    for (const char* command : {"MME C1 NC4\nDAT 5 %\nEND\n", "MME NC4 C1\nDAT 95 %\nEND\n"}) {
        LabRun run(ternary_deck() + kOil + "PRES 200 bar\n" + command);
        const std::string out = run.output();
        EXPECT_NE(out.find("Results of MME Calculation 1 at 370 K and 200 bar (using 50 stages):\n\n"
                           "Expt. Minimum Miscibility Enrichment =  5.00% \"NC4\" (with 95.00% \"C1\")\n"),
                  std::string::npos)
            << out;
        double rich = 0.0, lean = 0.0;
        EXPECT_TRUE(enrichment_line(out, "Calc. Minimum Miscibility Enrichment = ", "NC4", "C1", rich, lean)) << out;
        EXPECT_GT(rich, 10.0);
        EXPECT_LT(rich, 20.0);
        EXPECT_NEAR(rich + lean, 100.0, 1e-9);
        EXPECT_NE(out.find("Predicted Mechanism = Condensing Gas Drive Miscibility\n"), std::string::npos) << out;
    }
    // Miscible already with the lean gas: "<" and none of the rich one, listed first;
    // immiscible up to the rich one: ">" and all of it.
    LabRun run(ternary_deck() + kOil + "MIX RICH 0.8 0.2 0\nPRES 280 bar\nMME C1 NC4\nPRES 60 bar\nMME C1 RICH\n");
    EXPECT_NE(run.output().find("Minimum Miscibility Enrichment <   0.00% \"NC4\" (with 100.00% \"C1\")\n"),
              std::string::npos)
        << run.output();
    EXPECT_NE(run.output().find("Minimum Miscibility Enrichment > 100.00% \"RICH\" (with   0.00% \"C1\")\n"),
              std::string::npos)
        << run.output();
}

}  // namespace
}  // namespace torquinal
