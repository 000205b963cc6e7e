/*
 * Runs short decks through a plain keyword context and checks what the directives leave behind in
 * the output text, the counters and the reader. Most tests build Directives, whose constructor
 * interprets the whole deck, so the checks look at a finished run. Tests that need real files set
 * up writer, input file and reader by hand over a temporary directory, because included names
 * depend on the folder of the including file. Unknown words such as FOO or X serve as probes: the
 * errors they raise show where reading stood and which text reached the interpreter.
 */
#include "command/directives.h"

#include <gtest/gtest.h>

#include "io/file.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::TempDir;

// The spellings of the general table, each resolving to its directive.
TEST(GeneralTable, every_directive_spelling_resolves)
{
    struct Case {
        const char* word;
        const char* spelling;
    };
    const Case cases[] = {{"END", "END"},   {"end", "END"},     {"EOF", "EOF"},   {"INCL", "INCL&"},
                          {"include", "INCL&"}, {"CD", "CD"},   {"echo", "ECHO"}, {"TABS", "TABS"},
                          {"DEF", "DEF&"},  {"define", "DEF&"}};
    for (const Case& c : cases) {
        CmdKey* key = Key_User::keyword_table().find_as<CmdKey>(c.word);
        ASSERT_NE(key, nullptr) << c.word;
        EXPECT_EQ(key->name(), c.spelling);
    }
    // "TABS" has no '&' and must be written in full, "INCL&" needs at least its four letters, and
    // "END" allows nothing after it.
    EXPECT_EQ(Key_User::keyword_table().find("TAB"), nullptr);
    EXPECT_EQ(Key_User::keyword_table().find("INC"), nullptr);
    EXPECT_EQ(Key_User::keyword_table().find("ENDX"), nullptr);
}

// Runs a deck in a plain context and returns the tokens a command would see
// after it, as an interpreter of unknown words would report them.
struct Directives {
    explicit Directives(const std::string& deck) : run(deck) { context.interpret(*run.reader); }
    DeckRun run;
    Key_User context;
};

TEST(DirectiveEcho, echoes_from_the_directive_line_on)
{
    Directives d("* hidden\nECHO\n! comment\nECHO OFF\nDEF& X 1\n");
    EXPECT_EQ(d.run.output().find("hidden"), std::string::npos);
    EXPECT_NE(d.run.output().find("00002:  ECHO\n00003:  ! comment\n00004:  ECHO OFF\n"), std::string::npos)
        << d.run.output();
    EXPECT_EQ(d.run.output().find("00005"), std::string::npos);
}

TEST(DirectiveEcho, a_word_that_is_no_switch_turns_echo_on_and_is_read_next)
{
    Directives d("ECHO MAYBE\nX\n");
    EXPECT_NE(d.run.output().find("00001:  ECHO MAYBE"), std::string::npos);
    // The word is not swallowed by ECHO: it goes back to the interpreter, which reports it as an
    // unknown keyword.
    EXPECT_NE(d.run.output().find("Keyword \"MAYBE\" not recognized"), std::string::npos);
    EXPECT_NE(d.run.output().find("00002:  X"), std::string::npos);
}

TEST(DirectiveTabs, clamped_with_warnings)
{
    Directives low("TABS 0\n");
    // The value 0 is raised to 1 at the cost of one warning; it is not counted as an error.
    EXPECT_EQ(low.run.counters.warnings, 1);
    EXPECT_EQ(low.run.reader->lexer().tab_width, 1);
    EXPECT_NE(low.run.output().find("######  WARNING: Input value too small  ######\n"), std::string::npos);

    Directives high("TABS 500\n");
    EXPECT_EQ(high.run.reader->lexer().tab_width, 100);
    EXPECT_NE(high.run.output().find("WARNING: Input value too large"), std::string::npos);
    EXPECT_NE(high.run.output().find("The input value 500 was replaced by 100."), std::string::npos);
}

TEST(DirectiveTabs, width_sets_message_columns)
{
    Directives d("TABS 8\n\tFOO\n");
    // With a width of 8 the tab fills columns 1 to 8, so FOO starts at 9. Without the directive
    // the same tab fills 100 columns and FOO starts at 101.
    EXPECT_NE(d.run.output().find("column 9 of line 2"), std::string::npos) << d.run.output();
    Directives wide("\tFOO\n");
    EXPECT_NE(wide.run.output().find("column 101 of line 1"), std::string::npos);
}

TEST(DirectiveDef, substitution_redefinition_and_removal)
{
    Directives d("ECHO\nDEF& T 100\nDEF& u 'a b'\nX ?T? ?u? ?Z?\nDEF& T\nY ?t?\n");
    // ?T? becomes 100 and ?u? becomes the quoted text without its quotes, while the undefined ?Z?
    // stays as written.
    EXPECT_NE(d.run.output().find("00004:  X 100 a b ?Z?"), std::string::npos) << d.run.output();
    // A definition without a value makes the name expand to nothing, which leaves "Y" and its
    // blank. The lower-case ?t? shows that names ignore case.
    EXPECT_NE(d.run.output().find("00006:  Y \n"), std::string::npos);
    // The location shows the raw line, before substitution.
    EXPECT_NE(d.run.output().find("Most recent line: \"X ?T? ?u? ?Z?\"."), std::string::npos);
    EXPECT_NE(d.run.output().find("Keyword \"?Z?\" not recognized"), std::string::npos);
}

TEST(DirectiveDef, names_defined_in_terms_of_each_other_end)
{
    // The second definition line is itself substituted (B becomes ?B?).
    Directives d("DEF& A ?B?\nDEF& B ?A?\nECHO\nX ?A?\n");
    // ?A? expands to ?B?, whose value is ?B? again; expansion must stop there instead of going
    // round for ever.
    EXPECT_NE(d.run.output().find("00004:  X ?B?"), std::string::npos) << d.run.output();
}

TEST(DirectiveEof, ends_the_primary_input)
{
    Directives d("FOO\nEOF rest\nBAR\n");
    // Only FOO is counted: the word after EOF on its line is dropped, and BAR is never read.
    EXPECT_EQ(d.run.counters.errors, 1);
    EXPECT_EQ(d.run.output().find("BAR"), std::string::npos);
}

TEST(DirectiveIncl, relative_to_the_including_file_eof_and_return)
{
    TempDir dir;
    dir.write("main.dat", "INCL& sub/a.dat ignored words\nAFTER\n");
    // This name is relative to sub, the folder of the including file, and needs quotes because of
    // its blank.
    dir.write("sub/a.dat", "ECHO\nINCL \"deeper dir/b.dat\"\nINA\nEOF\nNOTREAD\n");
    dir.write("sub/deeper dir/b.dat", "INB\n");
    std::ostringstream console_text;
    std::ostringstream output_text;
    OutFile console(console_text);
    OutFile output(output_text);
    RunCounters counters;
    // The unknown words are deliberate, so the limit is set far above their number to let the run
    // reach its end.
    counters.error_limit = 1000;
    Writer writer(&counters, &console, &output);
    InFile primary(dir.file("main.dat"), std::string());
    ASSERT_TRUE(primary.is_open());
    Reader reader(writer, primary);
    Key_User context;
    context.interpret(reader);
    const std::string out = output_text.str();
    const std::string expected_order[] = {
        "Now reading file \"" + dir.file("main.dat") + "\"",
        "Now including file \"" + dir.file("sub/a.dat") + "\"",
        "Now including file \"" + dir.file("sub/deeper dir/b.dat") + "\"",
        "Keyword \"INB\"",
        "Now returning to file \"" + dir.file("sub/a.dat") + "\"",
        "Keyword \"INA\"",
        "Now returning to file \"" + dir.file("main.dat") + "\"",
        "Keyword \"AFTER\"",
    };
    // Each search starts at the previous hit, so the pieces must appear in this order and not
    // merely somewhere.
    std::size_t at = 0;
    for (const std::string& piece : expected_order) {
        const std::size_t found = out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << out;
        at = found;
    }
    EXPECT_EQ(out.find("NOTREAD"), std::string::npos);
    // INB, INA and AFTER give one error each; the words behind the first file name give none.
    EXPECT_EQ(counters.errors, 3);
    // The echo of the included file does not reach back into the includer.
    EXPECT_EQ(out.find("AFTER\"\n") == std::string::npos, true);
    // ECHO was switched on inside sub/a.dat, and the includer's next line must still not be
    // listed.
    EXPECT_EQ(out.find(":  AFTER"), std::string::npos);
}

TEST(DirectiveIncl, missing_file_is_fatal_with_location)
{
    DeckRun run("\n  INCL& nothere.dat\n");
    Key_User context;
    // Unlike an unknown word, which is counted and passed over, a file that cannot be opened ends
    // the interpretation. The column is that of the file name: two blanks, five characters of
    // "INCL&" and one more blank put it at 9.
    EXPECT_THROW(context.interpret(*run.reader), FatalError);
    EXPECT_NE(run.output().find("######  FATAL ERROR: Could not open file \"nothere.dat\"  ######\n"
                                "Problem detected at column 9 of line 2 of the standard input.\n"
                                "Most recent line: \"  INCL& nothere.dat\".\n"
                                "Most recent word: \"INCL\".\n"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.counters.fatal_errors, 1);
}

TEST(DirectiveCd, later_includes_use_the_new_directory)
{
    TempDir dir;
    dir.write("main.dat", "CD sub\nINCL x.dat\n");
    dir.write("sub/x.dat", "INX\n");
    std::ostringstream sink;
    OutFile output(sink);
    RunCounters counters;
    counters.error_limit = 1000;
    Writer writer(&counters, nullptr, &output);
    InFile primary(dir.file("main.dat"), std::string());
    Reader reader(writer, primary);
    Key_User context;
    context.interpret(reader);
    EXPECT_NE(sink.str().find("Now including file \"" + dir.file("sub/x.dat") + "\""), std::string::npos)
        << sink.str();
    // CD changes where later names are looked up, but the open file keeps its own path.
    EXPECT_EQ(primary.full_path, dir.file("main.dat"));
}

// An unquoted absolute directory ends at its '/', which leaves no name: as for "INCL", that
// is an input error, not a "CD" silently ignored (later includes would read files of the
// includer's folder).
TEST(DirectiveCd, without_a_directory_name_is_an_input_error)
{
    for (const char* deck : {"CD /abs/dir\nNEXT\n", "CD\nNEXT\n", "CD ''\nNEXT\n"}) {
        DeckRun run(deck);
        Key_User context;
        context.interpret(*run.reader);
        const std::string text = "######  ERROR: A directory name was expected after \"CD\"  ######\nProblem detected";
        const std::size_t at = run.output().find(text);
        ASSERT_NE(at, std::string::npos) << deck << run.output();
        EXPECT_NE(run.output().find(" of line 1 of the standard input.\n", at), std::string::npos) << run.output();
        EXPECT_EQ(run.counters.errors, 2) << deck;  // and the unknown "NEXT"
    }
}

}  // namespace
}  // namespace torquinal
