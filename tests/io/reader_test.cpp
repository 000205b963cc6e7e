/*
 * Feeds short input texts to a Reader and checks the values it returns, the messages it prints and
 * the counters it raises. DeckRun supplies the text as standard input together with a reader, its
 * counters and the collected output. The number tests cover clamping and truncation, the location
 * tests the lines that say where a problem was found, and the include tests the stack of nested
 * files. Refused includes either throw FatalError or are counted as an error after which reading
 * goes on, and the tests tell the two apart.
 */
#include "io/reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "support/deck.h"

namespace torquinal {
namespace {

using testing::DeckRun;

TEST(ReadDouble, value_above_range_is_clamped_with_warning)
{
    DeckRun run("X 150\n");
    std::string token;
    // Moves past "X", which makes it the most recent word in the message. The number is then
    // located at its own first digit: "X" is column 1, the blank column 2, and "150" starts at
    // column 3.
    run.reader->read_token(token);
    double value = 50;
    EXPECT_EQ(run.reader->read_double(value, 0, 100), 1);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(run.counters.warnings, 1);
    EXPECT_NE(run.output().find("######  WARNING: Input value too large  ######\n"
                                "Problem detected at column 3 of line 1 of the standard input.\n"
                                "Most recent line: \"X 150\".\n"
                                "Most recent word: \"X\".\n"
                                "The input value 150 was replaced by 100.\n"),
              std::string::npos)
        << run.output();
}

TEST(ReadDouble, below_range_and_typed_digits)
{
    DeckRun run("-0.125\n");
    // Lies inside the range, so the 0.5 found afterwards can only come from the clamped input.
    double value = 1;
    run.reader->read_double(value, 0.5, 2);
    EXPECT_EQ(value, 0.5);
    EXPECT_NE(run.output().find("WARNING: Input value too small"), std::string::npos);
    EXPECT_NE(run.output().find("The input value -0.125 was replaced by 0.5."), std::string::npos);
}

TEST(ReadDouble, empty_field_and_unchanged_value_are_not_range_checked)
{
    DeckRun run(",, 500\n");
    double value = 500;  // outside the range, but not changed by the input
    // A return of 1 does not mean that a value was stored. Neither read changes the 500, so the
    // range 0 to 100 is not applied to it and no warning is counted; a caller's own default may
    // therefore lie outside the range.
    EXPECT_EQ(run.reader->read_double(value, 0, 100), 1);
    EXPECT_EQ(run.reader->read_double(value, 0, 100), 1);
    EXPECT_EQ(value, 500);
    EXPECT_EQ(run.counters.warnings, 0);
}

TEST(ReadInt, truncation_clamping_and_the_int_range)
{
    struct Case {
        const char* deck;
        int start;
        int min;
        int max;
        int expected;
        int warnings;
        const char* text;
    };
    // Fractions are cut toward zero, so -2.7 becomes -2, while 2.0 loses nothing and gives no
    // warning. Converting a double beyond the int range is undefined in C++, so 1e10 and 1e300
    // must be clamped before they become an int. The 7 equals its starting value and stays
    // although the maximum is 5, and "abc" leaves the 4 untouched.
    const Case cases[] = {
        {"2.7", 0, INT_MIN, INT_MAX, 2, 1, "The value 2.7 was truncated to 2."},
        {"-2.7", 0, INT_MIN, INT_MAX, -2, 1, "The value -2.7 was truncated to -2."},
        {"2.0", 0, INT_MIN, INT_MAX, 2, 0, ""},
        {"150", 0, 0, 100, 100, 1, "The input value 150 was replaced by 100."},
        {"1e10", 0, INT_MIN, INT_MAX, INT_MAX, 1, "The input value 10000000000 was replaced by 2147483647."},
        {"-1e300", 0, -5, 5, -5, 1, "WARNING: Input value too small"},
        {"1e300", 3, 1, 100, 100, 1, "WARNING: Input value too large"},
        {"7", 7, 0, 5, 7, 0, ""},
        {"abc", 4, 0, 5, 4, 0, ""},
    };
    for (const Case& c : cases) {
        // Each row gets its own run, so the warning count starts from zero.
        DeckRun run(c.deck);
        int value = c.start;
        run.reader->read_int(value, c.min, c.max);
        EXPECT_EQ(value, c.expected) << c.deck;
        EXPECT_EQ(run.counters.warnings, c.warnings) << c.deck;
        EXPECT_NE(run.output().find(c.text), std::string::npos) << c.deck << "\n" << run.output();
    }
    DeckRun fraction("2.7");
    int value = 0;
    fraction.reader->read_int(value);
    EXPECT_NE(fraction.output().find("WARNING: Integer expected, but floating-point number found"),
              std::string::npos);
}

TEST(Location, lines_with_and_without_column)
{
    DeckRun run("A\n  WORD x\n");
    std::string token;
    run.reader->read_token(token);
    run.reader->read_token(token);
    // The first argument is the number of lines wanted, the second asks for the column. Two blanks
    // stand before "WORD", so the column is 3, the start of the word and not the place where
    // reading stopped.
    const std::vector<std::string> three = run.reader->location(3, true);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], "Problem detected at column 3 of line 2 of the standard input.");
    EXPECT_EQ(three[1], "Most recent line: \"  WORD x\".");
    EXPECT_EQ(three[2], "Most recent word: \"WORD\".");
    const std::vector<std::string> one = run.reader->location(1, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], "Problem detected at line 2 of the standard input.");
}

TEST(Location, names_the_file)
{
    testing::TempDir dir;
    dir.write("deck.dat", "X\n");
    std::ostringstream sink;
    // Built by hand because the input must be a named file. The reader works through the writer
    // and the writer through output and counters, so they are declared first and destroyed last.
    OutFile output(sink);
    RunCounters counters;
    Writer writer(&counters, nullptr, &output);
    InFile in(dir.file("deck.dat"), std::string());
    Reader reader(writer, in);
    std::string token;
    reader.read_token(token);
    EXPECT_EQ(reader.location(1, true)[0],
              "Problem detected at column 1 of line 1 of the file \"" + dir.file("deck.dat") + "\".");
    EXPECT_NE(sink.str().find("Now reading file \"" + dir.file("deck.dat") + "\""), std::string::npos);
}

TEST(UnknownKeyword, error_box_with_two_location_lines_counted)
{
    DeckRun run("FOO\n");
    std::string token;
    run.reader->read_token(token);
    // Reports and counts the error but does not throw, so the run can go on with the next word.
    run.reader->unknown_keyword(token);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("\n######  ERROR: Keyword \"FOO\" not recognized in current context  ######\n"
                                "Problem detected at column 1 of line 1 of the standard input.\n"
                                "Most recent line: \"FOO\".\n"),
              std::string::npos)
        << run.output();
}

TEST(Include, continues_after_the_directive_line_and_inherits_settings)
{
    testing::TempDir dir;
    dir.write("a.dat", "INNER\n");
    DeckRun run("X\nAFTER\n");
    std::string token;
    run.reader->read_token(token);
    // Set through the reader's current lexer before the include, to show that the included file is
    // read with the same settings: the tab width is checked directly, echo by the numbered "INNER"
    // line in the output.
    run.reader->lexer().tab_width = 4;
    run.reader->lexer().echo = 1;
    EXPECT_TRUE(run.reader->include_file(dir.file("a.dat")));
    EXPECT_EQ(run.reader->include_depth(), 1);
    EXPECT_EQ(run.reader->lexer().tab_width, 4);
    EXPECT_EQ(run.reader->read_token(token), 1);
    EXPECT_EQ(token, "INNER");
    // One call crosses the end of the included file: it returns to the standard input, prints the
    // note and delivers the next word there, so the caller sees no end of input in between.
    EXPECT_EQ(run.reader->read_token(token), 1);
    EXPECT_EQ(token, "AFTER");
    EXPECT_TRUE(run.reader->at_primary());
    EXPECT_NE(run.output().find("NOTE: Now returning to standard input  ======"), std::string::npos);
    EXPECT_NE(run.output().find("00001:  INNER"), std::string::npos);
    // The primary input is not an include and cannot be popped, hence false.
    EXPECT_FALSE(run.reader->pop_include());
}

TEST(Include, files_that_cannot_be_read_end_the_run_at_the_directive)
{
    // A directory opens like a file but cannot be read; a file already being read,
    // under any spelling of its path, would include itself without end.
    testing::TempDir dir;
    dir.write("self.dat", "X\n");
    dir.write("sub/other.dat", "Y\n");
    struct Case {
        std::string first;   // opened first (empty: none)
        std::string second;  // must be refused
        const char* text;
    };
    const Case cases[] = {
        {"", dir.path, "Could not open file \""},
        {"", dir.file("sub"), "Could not open file \""},
        {dir.file("self.dat"), dir.file("self.dat"), "Recursive include of file \""},
        {dir.file("self.dat"), dir.file("sub/../self.dat"), "Recursive include of file \""},
    };
    for (const Case& c : cases) {
        DeckRun run("INCL& name\n");
        std::string token;
        run.reader->read_token(token);
        if (!c.first.empty()) {
            ASSERT_TRUE(run.reader->include_file(c.first));
        }
        // The refusal comes before the new file is added to the stack: the depth stays at 1 if a
        // first file was opened, otherwise at 0.
        EXPECT_THROW(run.reader->include_file(c.second), FatalError) << c.second;
        EXPECT_EQ(run.counters.fatal_errors, 1) << c.second;
        EXPECT_NE(run.output().find(c.text), std::string::npos) << run.output();
        EXPECT_EQ(run.reader->include_depth(), c.first.empty() ? 0 : 1);
    }
    // A different file of the same name is no recursion.
    DeckRun run("INCL& name\n");
    ASSERT_TRUE(run.reader->include_file(dir.file("self.dat")));
    EXPECT_TRUE(run.reader->include_file(dir.file("sub/other.dat")));
}

TEST(Include, only_regular_files_are_opened)
{
    // A device would be read without end; opening a pipe waits for a writer.
    // Should the pipe ever be opened, the alarm ends the test instead of a hang.
    testing::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Unless handled, the alarm signal ends the whole process, so it is switched off again after
    // the loop; left running, it would stop whatever test is active 20 seconds later.
    alarm(20);
    for (const std::string& path : {std::string("/dev/zero"), dir.file("pipe")}) {
        DeckRun run("INCL& name\n");
        std::string token;
        run.reader->read_token(token);
        EXPECT_THROW(run.reader->include_file(path), FatalError) << path;
        // The box joins the short message to its label, the long one goes below it.
        EXPECT_NE(run.output().find("Could not open file \"" + path + "\""), std::string::npos) << run.output();
        EXPECT_EQ(run.reader->include_depth(), 0);
    }
    alarm(0);
}

// A file that the run writes (the output file, a side file) is refused as an include under
// any of its names, and reading goes on in the including file. The file keeps what it held
// before the run: the output meant for it is dropped when it is closed.
TEST(Include, a_file_that_the_run_writes_is_not_read_and_is_kept)
{
    testing::TempDir dir;
    const std::string before = "! a fluid to keep\nEND\n";
    dir.write("out.dat", before);
    // Creates the folder "sub", without which the path "sub/../out.dat" would not exist.
    dir.write("sub/x", "");
    ASSERT_EQ(symlink(dir.file("out.dat").c_str(), dir.file("soft.dat").c_str()), 0);
    ASSERT_EQ(link(dir.file("out.dat").c_str(), dir.file("hard.dat").c_str()), 0);
    OutFile written(dir.file("out.dat"), std::string());
    ASSERT_TRUE(written.is_active());
    written << "output\n";
    written.flush();
    EXPECT_EQ(testing::read_file(dir.file("out.dat")), before);  // nothing replaced while the run goes on
    for (const char* name : {"out.dat", "./out.dat", "sub/../out.dat", "soft.dat", "hard.dat"}) {
        const std::string path = dir.file(name);
        DeckRun run("INCL&\nNEXT\n");
        std::string token;
        run.reader->read_token(token);
        // Returns false and counts an ordinary error instead of throwing. Nothing is added to the
        // stack, and reading resumes on the line after the directive, with "NEXT".
        EXPECT_FALSE(run.reader->include_file(path)) << path;
        EXPECT_EQ(run.reader->include_depth(), 0);
        EXPECT_EQ(run.counters.errors, 1);
        EXPECT_NE(run.output().find("######  ERROR  ######\nThe file \"" + path +
                                    "\" is written by this run and is not included.\n"
                                    "Problem detected at column 1 of line 1 of the standard input.\n"),
                  std::string::npos)
            << run.output();
        EXPECT_EQ(run.next_word(), "NEXT");
    }
    written << "more output\n";
    // The refused includes have marked the file as one to keep, so closing it discards "output"
    // and "more output" alike. That is not a write failure, and the stream stays good.
    written.close();
    EXPECT_FALSE(written.fail());
    EXPECT_EQ(testing::read_file(dir.file("out.dat")), before);
    EXPECT_EQ(testing::read_file(dir.file("hard.dat")), before);
}

TEST(Include, nesting_is_limited_and_the_same_file_may_follow_itself)
{
    testing::TempDir dir;
    const int limit = Reader::kMaxIncludeDepth;
    // The files need different names, since including one that is still being read would be
    // refused as recursion before the depth limit is reached. One more than the limit is made, so
    // the last include fails for its depth and not for a missing file.
    for (int i = 1; i <= limit + 1; ++i) dir.write("inc" + std::to_string(i) + ".dat", "X\n");
    DeckRun run("INCL& name\n");
    std::string token;
    run.reader->read_token(token);
    for (int i = 1; i <= limit; ++i) {
        ASSERT_TRUE(run.reader->include_file(dir.file("inc" + std::to_string(i) + ".dat")));
    }
    EXPECT_EQ(run.reader->include_depth(), limit);
    // The name and the message below are written out for a limit of 100, so they have to change
    // together with kMaxIncludeDepth.
    EXPECT_THROW(run.reader->include_file(dir.file("inc101.dat")), FatalError);
    EXPECT_NE(run.output().find("FATAL ERROR  ######\nInclude of file \"" + dir.file("inc101.dat") +
                                "\" nested deeper than 100 levels.\n"),
              std::string::npos)
        << run.output().substr(run.output().size() - 400);

    // A file read to its end may be included again, as often as wanted.
    DeckRun again("INCL&\n");
    again.reader->read_token(token);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(again.reader->include_file(dir.file("inc1.dat")));
        EXPECT_EQ(again.reader->read_token(token), 1);
        EXPECT_EQ(token, "X");
        // Nothing follows the directive, so this read runs past the end of both the included file
        // and the primary input and returns -1. The depth is then 0, and the next round may
        // include the same file without it being taken for recursion.
        EXPECT_EQ(again.reader->read_token(token), -1);
        EXPECT_EQ(again.reader->include_depth(), 0);
    }
}

}  // namespace
}  // namespace torquinal
