/*
 * Runs faulty separator and process decks and checks that each ends the run with the right
 * message, location and quoted input. A table of decks drives one parameterised test, which runs
 * every deck in-process through LabRun and a few of them again through the program itself. The
 * expected lines are joined into one block and searched for in the output, so their order and
 * adjacency count as well as their wording. A separate test follows a failed flash into a process
 * calculation, using the program only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_decks.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "support/run_binary.h"

namespace torquinal {
namespace {

using process_decks::kSixFluid;
using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// One faulty deck with the message it must produce. The deck is a std::string because most are
// joined from a shared fluid and a few lines of their own.
struct ErrorDeck {
    const char* name;
    std::string deck;
    std::vector<std::string> expected;   // consecutive lines of the output; {file} stands for the input
    bool run_binary;                     // also through the program, for its exit code 1
};

const std::string kSeps = kSixFluid + "SEP A\nEND\n";

// Line numbers count the six-component fluid's eleven lines.
const ErrorDeck kErrorDecks[] = {
    {"separator_without_characterization",
     "SEP HP\n",
     {"######  FATAL ERROR: Illegal \"SEP\" command  ######", "Problem detected at column 1 of line 1 of the {file}.",
      "Most recent line: \"SEP HP\".", "Most recent word: \"SEP\".",
      "Separators cannot be defined without a prior fluid characterization."},
     true},
    {"separator_without_name",
     kSixFluid + "SEP\nEND\nFLASH 300 K 10 bar\n",
     {"######  ERROR: A separator name is required  ######", "Problem detected at column 1 of line 12 of the {file}."},
     false},
    {"variable_after_the_first_row",
     kSixFluid + "SEP T\nMOL C1 0.3\nKVAL 2\nMOL C1 0.5\nKVAL 3\nMOL C2 0.1\nEND\n",
     {"######  ERROR: Illegal interpolation variable for separator \"T\"  ######",
      "Problem detected at column 8 of line 17 of the {file}.", "Most recent line: \"MOL C2 0.1\".",
      "Most recent word: \"0.1\".", "New interpolation variables cannot be defined after the first table entry."},
     false},
    {"k_values_after_factors",
     kSixFluid + "SEP T\nOIL 0.5\nKVAL 2\nEND\n",
     {"######  FATAL ERROR: K-values not allowed for separator \"T\"  ######",
      "Problem detected at column 1 of line 14 of the {file}."},
     false},
    {"oil_factors_after_k_values",
     kSixFluid + "SEP T\nMOL C1 0.3\nKVAL 2\nMOL C1 0.5\nOIL 0.5\nEND\n",
     {"######  FATAL ERROR: Oil factors not allowed for separator \"T\"  ######"},
     false},
    {"gas_factors_after_k_values",
     kSixFluid + "SEP T\nKVAL 2\nGAS 0.5\nEND\n",
     {"######  FATAL ERROR: Gas factors not allowed for separator \"T\"  ######"},
     false},
    {"wrong_word_after_per",
     kSixFluid + "SEP T\nMW PER MASS 2\nKVAL 2\nEND\n",
     {"######  ERROR: Keyword \"MASS\" not recognized in current context  ######"},
     false},
    {"undefined_separator_of_a_stage",
     kSeps + "PROC P\nSTAGE S1\nSEP XX\nEND\n",
     {"######  ERROR: Separator \"XX\" is undefined  ######", "Problem detected at column 5 of line 16 of the {file}.",
      "Most recent line: \"SEP XX\".", "", "######  FATAL ERROR: No separator for process stage \"S1\"  ######"},
     false},
    {"stage_without_separator",
     kSeps + "PROC P\nSTAGE S1\nFEED IN\nEND\n",
     {"######  FATAL ERROR: No separator for process stage \"S1\"  ######"},
     false},
    {"unknown_source",
     kSeps + "PROC P\nSTAGE S1\nSEP A\nSTAGE S2\nSEP A\nFEED S1 AND S9 LIQ\nEND\n",
     {"######  FATAL ERROR: Process stage \"S9\" not recognized  ######",
      "Problem for keyword \"AND\" (line 19, column 9, {file})."},
     false},
    {"duplicate_stage",
     kSeps + "PROC P\nSTAGE S1\nSEP A\nSTAGE s1\nSEP A\nEND\n",
     {"######  FATAL ERROR: Duplicate process stage \"s1\"  ######"},
     false},
    {"duplicate_product",
     kSeps + "PROC P\nSTAGE S1\nSEP A\nPROD LPG\nPROD LPG\nEND\n",
     {"######  FATAL ERROR: Duplicate process product \"LPG\"  ######"},
     false},
    {"negative_feed_fraction",
     kSeps + "PROC P\nSTAGE S1\nSEP A\nSTAGE S2\nSEP A\nFEED S1 VAP -0.5\nEND\n",
     {"######  ERROR: Feed fractions cannot be negative  ######"},
     false},
    {"undefined_separator_applied",
     kSeps + "APPLY SEP B\n",
     {"######  ERROR: Cannot apply undefined separator \"B\"  ######",
      "Problem detected at column 11 of line 14 of the {file}.", "Most recent line: \"APPLY SEP B\"."},
     true},
    {"undefined_process_applied",
     kSeps + "APPLY PROC Q\n",
     {"######  ERROR: Cannot apply undefined process \"Q\"  ######"},
     false},
};

// Builds the block to search for, with input as the way the messages name their source: "standard
// input" for LabRun, or the quoted file name for the program.
std::string expected_text(const ErrorDeck& c, const std::string& input)
{
    std::string text;
    // Each line gets its newline, so a match must reach the end of the output line, and an empty
    // entry stands for the blank line between two messages.
    for (const std::string& line : c.expected) text += line + "\n";
    // The search resumes where the replacement starts, so input must not contain "{file}" itself,
    // or the loop would not end.
    for (std::size_t at = text.find("{file}"); at != std::string::npos; at = text.find("{file}", at))
        text.replace(at, 6, input);
    return text;
}

class InputErrors : public ::testing::TestWithParam<ErrorDeck> {};

// Every deck ends the run before or at its first evaluation: an input error stops it before,
// a fatal message at once.
TEST_P(InputErrors, report_their_text_with_the_location_and_end_the_run)
{
    const ErrorDeck& c = GetParam();
    testing::LabRun run(c.deck, false);
    // The exception is caught here, which leaves the output written up to that point available for
    // the searches below.
    EXPECT_THROW(run.run(), FatalError);
    EXPECT_NE(run.output().find(expected_text(c, "standard input")), std::string::npos) << run.output();
    // No stage table may appear, which shows that no process result was printed before the run
    // ended.
    EXPECT_EQ(run.output().find("Process Stage"), std::string::npos);

    // Only decks marked for it start the program as well; the others are finished here.
    if (!c.run_binary) return;
    TempDir dir;
    dir.write("input.dat", c.deck);
    // The input is given by its bare name with the temporary directory passed alongside, so the
    // messages quote "input.dat" and not a path that changes from run to run.
    const int code = run_binary({"input.dat", "output.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
    EXPECT_EQ(code, 1);
    const std::string out = read_file(dir.file("output.out"));
    EXPECT_NE(out.find(expected_text(c, "file \"input.dat\"")), std::string::npos) << out;
}

// The name of each deck becomes part of its test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Decks, InputErrors, ::testing::ValuesIn(kErrorDecks),
                         [](const auto& info) { return std::string(info.param.name); });

// A process on a feed whose flash fails is not run, and no table of the failed flash is
// printed; the verdict ends the run.
TEST(ProcessInput, a_failed_input_flash_stops_the_process_and_the_run)
{
    TempDir dir;
    dir.write("input.dat", kSeps + "PROC P\nSTAGE S1\nSEP A\nEND\nPRES -5 bar\nAPPLY PROC P\nFLASH 300 K 10 bar\n");
    const int code = run_binary({"input.dat", "output.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
    EXPECT_EQ(code, 1);
    const std::string out = read_file(dir.file("output.out"));
    // The three lines must follow one another: the process calculation that failed, the keyword
    // that asked for it, and the cause in the flash.
    EXPECT_NE(out.find("######  FATAL ERROR: Unable to perform process calculation 1  ######\n"
                       "Problem for keyword \"PROC\" (line 19, column 7, file \"input.dat\").\n"
                       "The pressure (-5 bar) was nonphysical.\n"),
              std::string::npos)
        << out;
    // The search is case-sensitive and includes the line end, so it looks for the calculation's
    // title and does not match the lower-case words in the fatal message.
    EXPECT_EQ(out.find("Process Calculation 1\n"), std::string::npos);
    EXPECT_EQ(out.find("Two Phases"), std::string::npos);
    EXPECT_EQ(out.find("Process Stage"), std::string::npos);
    // The FLASH command on the deck's last line must leave no trace, since the run ended before
    // it.
    EXPECT_EQ(out.find("Flash Calculation"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
