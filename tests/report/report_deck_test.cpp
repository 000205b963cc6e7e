// A whole run of the report side on small decks: the report commands and a
// command that plots and typesets one table are read and executed, then the
// run's finish writes the batch script and closes the side files. The files of
// the report directory are compared byte for byte with the expected ones; the
// real gnuplot and pdflatex process them when they are installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "app/program.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/report_commands.h"
#include "report/report_script.h"
#include "report/reporter.h"
#include "report_support.h"
#include "report_sample_table.h"
#include "support/deck.h"

namespace torquinal {

// A laboratory stand-in: its own table first, then the report commands.
struct TestLab : Reporter {
    CmdKey* find_keyword(const std::string& word) override
    {
        if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
        return Reporter::find_keyword(word);
    }
    static KeywordTable& keyword_table()
    {
        static KeywordTable table;
        return table;
    }
    static void register_keyword(CmdKey* key) { keyword_table().insert(key); }
};

// "SAMPLE title" and a table: plotted and typeset when executed, as the
// characterisation command does with its component table.
struct Sample_Data {
    std::string title;
    Table table{&testing::report_sample_headings().dictionary};
};

namespace {
unsigned sample_count = 0;
}  // namespace

template <>
void UserCmd<TestLab, Sample_Data>::parse(Reader& in, const std::string&)
{
    in.read_word(title);
    table.read(in);
}

template <>
void UserCmd<TestLab, Sample_Data>::execute(Writer& out)
{
    table.plot(title, ++sample_count, out);
    table.write_user_latex("Sample Properties for " + title, "", 0, out);
}

namespace {

using testing::DeckRun;
using testing::read_file;
using testing::ReportScope;

const RegisterKey<TestLab, Sample_Data> sample_key{"SAMPLE"};

const char* const kSample =
    "SAMPLE \"Fluid A\"\n"
    "NAME   PRES   TEMP   DEPTH   ZL\n"
    "       bar    C      m\n"
    "A      10     50     1000    0.5\n"
    "B      20     60     1100\n"
    "C      30     70     1200    0.7\n"
    "       X      Y      Y\n"
    "              LOGX           LOGY\n"
    "LTX    LTX    LTX    LTX     LTX\n"
    "END\n";

// Every file under `root`, by path relative to it, with its text; folders
// are listed with an empty text and a trailing '/'.
std::map<std::string, std::string> tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) files[relative + "/"] = "";
        else files[relative] = read_file(entry.path().string());
    }
    return files;
}

struct DeckResult {
    std::string output;
    int warnings = 0;
    int errors = 0;
};

// Reads and executes the deck once.
DeckResult run_deck_without_finish(const std::string& deck)
{
    sample_count = 0;
    testing::StoredDeck<TestLab> lab(deck);
    lab.evaluate();
    return {lab.run.output(), lab.run.counters.warnings, lab.run.counters.errors};
}

// Reads and executes the deck once, then finishes the report as the end of a
// run does.
DeckResult run_deck(const std::string& deck)
{
    const DeckResult result = run_deck_without_finish(deck);
    DeckRun finish("");
    finish_report(finish.writer);
    return {result.output + finish.output(), result.warnings + finish.counters.warnings,
            result.errors + finish.counters.errors};
}

struct DeckCase {
    const char* name;
    const char* commands;
    const char* output_name;
    const char* report_directory;
    bool figures_folder;  // the (still empty) folder of separate figure files
    bool every_file;      // the expected folder holds every file, not only those that differ
};

const DeckCase kDeckCases[] = {
    // Plots and LaTeX tables: every figure in a file of its own.
    {"latex", "PLOT\nLATEX\n", "Run1.out", "Run1 Report", true, true},
    // Plots only, gathered in all_plots.pdf.
    {"all_plots", "PLOT\n", "run1.out", "run1 report", false, true},
    // Plots only, one file per panel.
    {"individual", "PLOT GROUP IND\n", "RUN1.OUT", "RUN1 REPORT", true, true},
    // The other papers change the preamble only.
    {"latex_letter", "PLOT\nLATEX LETTER\n", "Run1.out", "Run1 Report", true, false},
    {"latex_legal", "PLOT\nLATEX LEGAL\n", "Run1.out", "Run1 Report", true, false},
};

std::string data_dir(const std::string& name)
{
    return std::string(TORQUINAL_REPORT_DATA) + "/" + name;
}

class ReportDeck : public ::testing::TestWithParam<DeckCase> {};

TEST_P(ReportDeck, side_files_are_written_byte_for_byte)
{
    const DeckCase& c = GetParam();
    ReportScope scope(c.output_name);
    const DeckResult result = run_deck(std::string(c.commands) + kSample);
    EXPECT_EQ(result.errors, 0) << result.output;
    EXPECT_EQ(result.warnings, 0) << result.output;
    auto actual = tree(scope.dir.file(c.report_directory));
    EXPECT_EQ(actual.erase("Figures/"), c.figures_folder ? 1u : 0u);
    const std::string expected_dir = data_dir(c.name);
    // Blessing rewrites the expected files (a reviewed change): every file, or
    // those the expected folder already holds.
    if (std::getenv("TORQUINAL_BLESS") != nullptr) {
        const auto kept = tree(expected_dir);
        if (c.every_file) std::filesystem::remove_all(expected_dir);
        std::filesystem::create_directories(expected_dir);
        for (const auto& [path, text] : actual) {
            if (c.every_file || kept.count(path) != 0) std::ofstream(expected_dir + "/" + path, std::ios::binary) << text;
        }
    }
    const auto expected = tree(expected_dir);
    ASSERT_FALSE(expected.empty());
    if (c.every_file) {
        EXPECT_EQ(actual.size(), expected.size());
    }
    for (const auto& [path, text] : expected) {
        const auto found = actual.find(path);
        ASSERT_NE(found, actual.end()) << path;
        EXPECT_EQ(found->second, text) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Decks, ReportDeck, ::testing::ValuesIn(kDeckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportDeckFiles, a_deck_without_plots_or_latex_writes_no_side_files)
{
    ReportScope scope("Run1.out");
    const DeckResult result = run_deck(std::string("PLOT OFF\nLATEX OFF\nCLEARPAGE\n") + kSample);
    EXPECT_EQ(result.errors, 0) << result.output;
    EXPECT_EQ(tree(scope.dir.path), (std::map<std::string, std::string>{{"Run1.out", ""}}));
}

TEST(ReportDeckFiles, the_end_of_the_run_writes_the_batch_script_before_closing_the_side_files)
{
    ReportScope scope("Run1.out");
    const DeckResult result = run_deck_without_finish(std::string("PLOT\nLATEX\n") + kSample);
    ASSERT_EQ(result.errors, 0) << result.output;
    ASSERT_TRUE(gnuplot_script_open());
    ASSERT_TRUE(latex_started());
    shell().wait_for_return = false;
    {
        Program last;  // the only program object: destroying it finishes the run
    }
    EXPECT_FALSE(gnuplot_script_open());
    EXPECT_FALSE(latex_started());
    const std::string batch = read_file(scope.report_file("make_report.bat"));
    EXPECT_EQ(batch.rfind("gnuplot gnuplot_file.plt\npdflatex pdflatex_file.tex\npdflatex pdflatex_file.tex\n", 0), 0u)
        << batch;
    EXPECT_TRUE(read_file(scope.report_file("gnuplot_file.plt")).ends_with("unset logscale x\n\nset output\n\n"));
    EXPECT_TRUE(read_file(scope.report_file("tables.tex")).ends_with("\\stoptable\n\n"));
}

// The tools that build the report from its side files, when installed.
bool have_tool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `command` through the shell in `directory`, its output into tool.log
// there; the exit code, or -1.
int run_in(const std::string& directory, const std::string& command)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int log = open("tool.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        if (log < 0 || none < 0) _exit(126);
        dup2(none, 0);
        dup2(log, 1);
        dup2(log, 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ToolCase {
    const char* name;
    const char* commands;
    const char* output_name;
    const char* title;
    std::vector<std::string> products;
};

class ReportTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ReportTools, gnuplot_and_pdflatex_build_the_report)
{
    if (!have_tool("gnuplot") || !have_tool("pdflatex")) GTEST_SKIP() << "gnuplot or pdflatex not installed";
    const ToolCase& c = GetParam();
    ReportScope scope(c.output_name);
    std::string deck = std::string(c.commands) + kSample;
    deck.replace(deck.find("\"Fluid A\""), 9, c.title);
    const DeckResult result = run_deck(deck);
    ASSERT_EQ(result.errors, 0) << result.output;
    const std::string report = scope.dir.file(report_directory_name());
    EXPECT_EQ(run_in(report, "gnuplot gnuplot_file.plt"), 0) << read_file(report + "/tool.log");
    if (std::filesystem::exists(report + "/pdflatex_file.tex")) {
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(run_in(report, "pdflatex -interaction=nonstopmode -halt-on-error pdflatex_file.tex"), 0)
                << read_file(report + "/tool.log");
        }
        const std::string log = read_file(report + "/pdflatex_file.log");
        EXPECT_EQ(log.find("LaTeX Warning: Reference"), std::string::npos);
        EXPECT_EQ(log.find("undefined"), std::string::npos);
    }
    for (const std::string& product : c.products) {
        EXPECT_TRUE(std::filesystem::exists(report + "/" + product)) << product;
    }
}

const ToolCase kToolCases[] = {
    {"latex", "PLOT\nLATEX\n", "Run1.out", "\"Fluid A\"",
     {"Figures/Table_001_TEMP_vs_PRES_1.pdf", "Figures/Table_001_DEPTH_vs_PRES_1.pdf",
      "Figures/Table_001_ZL_vs_TEMP_1.pdf", "pdflatex_file.pdf"}},
    {"all_plots", "PLOT\n", "Run1.out", "\"Fluid A\"", {"all_plots.pdf"}},
    {"experiment", "PLOT GROUP EXP\n", "Run1.out", "\"Fluid A\"", {"Figures/Table_001.pdf"}},
    {"individual_monochrome", "PLOT GROUP IND MONO GRID OFF FONT Courier\n", "Run1.out", "\"Fluid A\"",
     {"Figures/Table_001_ZL_vs_TEMP_1.pdf"}},
    // Names with characters special to every file's language still build.
    {"awkward_names", "PLOT\nLATEX\n", "Awk 50%_A&B's #1.out",
     "\"Fluid_1 50% A&B \"\"x\"\" ``y'' it's {z} $5 #2 ^~ <a|b> C:\\tmp\\new\"",
     {"Figures/Table_001_TEMP_vs_PRES_1.pdf", "pdflatex_file.pdf"}},
};

INSTANTIATE_TEST_SUITE_P(Decks, ReportTools, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
