/*
 * Runs a small expansion deck with plotting and LaTeX output switched on, evaluates it once for
 * each kind of evaluation, and checks when the side files appear and what they contain.
 */
#include <gtest/gtest.h>

#include <string>

#include "expt_support.h"
#include "lab/fitter.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/report_support.h"

namespace torquinal {
namespace {

using testing::ExptRun;

// Only the final evaluation of a regression writes the figures and the LaTeX tables; every
// evaluation computes the comparison.
TEST(ExperimentReport, side_files_are_written_in_the_final_evaluation_only)
{
    testing::ReportScope scope;
    ExptRun run("PLOT\nLATEX\n" + testing::kSixCharz + testing::kOilFeed + R"(TEMP 300 K
PRES 0 bar
CCE
  P     RV
  bar
  200   0.95
  100   1.2
  X     Y
  LTX   LTX
END
)",
                false);
    // The run was constructed with run_now false, so the deck is interpreted here and the test
    // picks the kind of each evaluation itself.
    run.lab.interpret(*run.reader);
    for (int kind : {kInitialEvaluation, kStepEvaluation, kDerivativeEvaluation}) {
        run.lab.evaluate(run.writer, run.lab.regression_errors, kind);
        // One residual for each measured RV, 0.95 and 1.2.
        EXPECT_EQ(run.lab.residuals().size(), 2u) << kind;
        EXPECT_FALSE(gnuplot_script_open()) << kind;
        EXPECT_FALSE(latex_started()) << kind;
    }
    run.lab.evaluate(run.writer, run.lab.regression_errors, kFinalEvaluation);
    EXPECT_TRUE(gnuplot_script_open());
    EXPECT_TRUE(latex_started());
    // Closing comes before reading, so that no output is still waiting in a buffer when the text
    // is searched.
    close_gnuplot_script();
    close_latex_files();
    const std::string script = testing::read_file(scope.report_file("gnuplot_file.plt"));
    EXPECT_NE(script.find("$Expt << END"), std::string::npos);
    // Column 2 is the horizontal axis of both curves, with column 3 drawn as the measured points
    // and column 4 as the calculated line.
    EXPECT_NE(script.find("plot [*:*][*:*] $Expt using 2:3 with points title \"Expt\", $Expt using 2:4 with lines "
                          "title \"Calc\""),
              std::string::npos)
        << script;
    const std::string tables = testing::read_file(scope.report_file("tables.tex"));
    EXPECT_NE(tables.find("\\caption{Expansion Without Fluid Removal}"), std::string::npos) << tables;
}

}  // namespace
}  // namespace torquinal
