#include "fluid/charz_commands.h"

#include "charz_evaluation.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report/report_support.h"

#include <gtest/gtest.h>

#include <string>

namespace torquinal {
namespace {

using testing::read_file;
using testing::ReportScope;

// An immediate context: the CHAR& command runs as soon as it is read and writes its LaTeX
// tables, as in the final evaluation.
class CharzLaTeX : public ::testing::Test {
protected:
    void SetUp() override { latex_settings().on = true; }
    std::string tables(const std::string& deck)
    {
        testing::DeckRun run(deck);
        Charz_User owner;
        owner.interpret(*run.reader);
        EXPECT_EQ(run.counters.errors, 0) << run.console();
        close_latex_files();
        return read_file(scope.report_file("tables.tex"));
    }
    static std::size_t occurrences(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    ReportScope scope{"Run1.out"};
};

const char* const kSevenComponents = "COMP  MW\nC1\nC2\nC3\nN-C4\nN-C5\nN-C6\nN-C7\n";

// Seven components with one parameter, between the last two: the lower triangle needs
// columns 0 to 5, in groups of 3; each group fits one part.
TEST_F(CharzLaTeX, interaction_parameters_in_column_groups)
{
    const std::string tex =
        tables("CHAR& S\nLATEX\n" + std::string(kSevenComponents) + "BIPS  N-C7\nN-C6  0.1\nEND\n");
    EXPECT_EQ(occurrences(tex, "Binary Interaction Parameters for Characterization ``S''"), 2u);
    EXPECT_NE(tex.find("\\starttable\n\\ContinuedFloat*\n"
                       "\\caption{Binary Interaction Parameters for Characterization ``S''}\n"
                       "\\label{tab:BIPS_1}\n\\preptable\n\\def;{\\kern\\digitwidth}\n"
                       "\\begin{tabular}{lccc}\n\\toprule\n"
                       "\t& \\textbf{;C1}\t& \\textbf{;C2}\t& \\textbf{;C3}\t\\tabularnewline\n\\midrule\n"
                       "\\textbf{C2}\t& ;0.00000\t&\t&\t\\tabularnewline\n"),
              std::string::npos)
        << tex;
    EXPECT_NE(tex.find("\\caption[]{Binary Interaction Parameters for Characterization ``S'' (cont.)}\n"),
              std::string::npos);
    EXPECT_NE(tex.find("\t& \\textbf{;N-C4}\t& \\textbf{;N-C5}\t& \\textbf{;N-C6}\t\\tabularnewline\n\\midrule\n"
                       "\\textbf{N-C5}\t& ;0.00000\t&\t&\t\\tabularnewline\n"
                       "\\textbf{N-C6}\t& ;0.00000\t& ;0.00000\t&\t\\tabularnewline\n"
                       "\\textbf{N-C7}\t& ;0.00000\t& ;0.00000\t& ;0.10000\t\\tabularnewline\n"
                       "\\bottomrule\n\\end{tabular}\n\\stoptable\n"),
              std::string::npos)
        << tex;
    // The essential properties: one table of eight columns without A and B columns.
    EXPECT_NE(tex.find("\\caption{Essential Properties for Characterization ``S''}"), std::string::npos);
}

TEST_F(CharzLaTeX, six_components_form_one_group_and_zeros_none)
{
    const std::string six =
        tables("CHAR& S\nLATEX\nCOMP\nC1\nC2\nC3\nN-C4\nN-C5\nN-C6\nBIPS  N-C6\nN-C5  0.1\nEND\n");
    EXPECT_EQ(occurrences(six, "Binary Interaction Parameters"), 1u);
    EXPECT_NE(six.find("\\begin{tabular}{lccccc}\n"), std::string::npos);

    const std::string zeros = tables("CHAR& Z\nLATEX\nCOMP\nC1\nC2\nBIPS  C2\nC1  0.0\nEND\n");
    EXPECT_EQ(zeros.find("Binary Interaction Parameters"), std::string::npos);
}

// Without the LaTeX switch only the input's own "LTX" lines are written.
TEST_F(CharzLaTeX, without_the_switch_only_requested_columns)
{
    const std::string tex = tables("CHAR& S\nCOMP  MW\nLTX   LTX\nC1\nEND\n");
    EXPECT_NE(tex.find("\\caption{Component Properties for Characterization ``S''}"), std::string::npos);
    EXPECT_EQ(tex.find("Essential"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
