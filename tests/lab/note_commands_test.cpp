/*
 * Checks the text boxes made from titles and notes, and the line that reports elapsed time. The
 * banner and box layouts are first fixed character by character. The command tests then run decks
 * and look for such boxes in the output, or stop after interpretation to see how unquoted words
 * end a text. TITLE and NOTE lines each gather into a block, which later lines of the same kind
 * extend.
 */
#include "lab/note_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "io/file.h"
#include "io/writer.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// Renders a banner into a string through the same writer that the commands' output is compared
// with. The stream and file are locals that outlive the call using them.
std::string banner(const std::vector<std::string>& lines)
{
    std::ostringstream text;
    OutFile file(text);
    write_title_banner(make_output_list(&file), lines);
    return text.str();
}

TEST(TitleBanner, short_title_is_centred_in_a_box_of_forty)
{
    // 15 characters: width 40, indent 20, 11 blanks before and 12 after the text.
    const std::string indent(20, ' ');
    // With 20 blanks on either side, a box of 40 is centred in 80 columns. Inside the stars 38
    // columns remain, and 38 - 15 = 23 blanks split into 11 and 12, the odd one going to the
    // right.
    const std::string border = indent + std::string(40, '*') + "\n";
    const std::string empty = indent + "*" + std::string(38, ' ') + "*\n";
    EXPECT_EQ(banner({"Reservoir Fluid"}),
              "\n" + border + empty + indent + "*" + std::string(11, ' ') + "Reservoir Fluid" + std::string(12, ' ') +
                  "*\n" + empty + border);
}

TEST(TitleBanner, long_line_gets_no_indent_and_empty_line_is_framed)
{
    const std::string line(80, 'x');
    const std::string text = banner({line, ""});
    // The box grows with its longest line: 80 characters plus a star and three blanks on each side
    // make 88. That is wider than 80 columns, so no indent is left.
    const std::string border = std::string(88, '*') + "\n";
    const std::string empty = "*" + std::string(86, ' ') + "*\n";
    // Two empty rows follow the text: one is the empty title line itself, the other the row that
    // precedes the lower border.
    EXPECT_EQ(text, "\n" + border + empty + "*   " + line + "   *\n" + empty + empty + border);
}

TEST(TitleCommand, sub_titles_make_one_banner_written_to_console_and_output)
{
    LabRun run("TITLE 'A'\nSUBTITLE 'B'\nTITLE 'C'\n");
    EXPECT_EQ(run.lab.title_lines, (std::vector<std::string>{"A", "B", "C"}));
    const std::string box = banner({"A", "B", "C"});
    // substr(1) drops the newline at the start of the banner, so the test does not depend on what
    // stands before the box.
    EXPECT_NE(run.output().find(box.substr(1)), std::string::npos) << run.output();
    EXPECT_NE(run.console().find(box.substr(1)), std::string::npos);
}

TEST(TitleCommand, unquoted_words_end_the_title)
{
    DeckRun run("TITLE Reservoir Fluid\n");
    EOSLab lab;
    // Interpretation alone is enough here: title_lines is filled while reading, and the unknown
    // word is reported without an exception.
    lab.interpret(*run.reader);
    EXPECT_EQ(lab.title_lines, std::vector<std::string>{"Reservoir"});
    EXPECT_NE(run.output().find("Keyword \"Fluid\" not recognized in current context"), std::string::npos);
}

TEST(TitleCommand, sub_title_outside_a_title_block_is_not_recognised)
{
    // The NOTE line closes the title block, and SUBTITLE is a keyword only inside one.
    DeckRun run("TITLE 'A'\nNOTE x\nSUBTITLE 'B'\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_NE(run.output().find("Keyword \"SUBTITLE\" not recognized in current context"), std::string::npos);
}

TEST(NoteCommand, lines_form_one_box_of_the_longest_width)
{
    LabRun run("NOTE 'First line'\nCOMM 'A longer second line'\nEND\n");
    // The longest line has 20 characters; a star and a blank on each side make 24. The shorter
    // line is padded to the same width, and COMM extends the box that NOTE began.
    const std::string border(24, '*');
    const std::string box = border + "\n* First line           *\n* A longer second line *\n" + border + "\n";
    EXPECT_NE(run.output().find("\n\n" + box), std::string::npos) << run.output();
    EXPECT_EQ(run.counters.errors, 0);
}

TEST(NoteCommand, a_plain_word_ends_the_line_and_the_rest_is_read_as_keywords)
{
    DeckRun run("NOTE Hello world\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    // The count of one shows that the leftover word produced no command of its own.
    ASSERT_EQ(lab.commands.size(), 1u);
    const auto& note = dynamic_cast<const NoteCmd&>(*lab.commands[0]);
    // The command already holds its finished box after reading: five letters plus four give nine
    // columns.
    EXPECT_EQ(note.lines, (std::vector<std::string>{"*********", "* Hello *", "*********"}));
    EXPECT_NE(run.output().find("Keyword \"world\" not recognized in current context"), std::string::npos);
}

TEST(NoteCommand, empty_text_gives_a_box_four_wide)
{
    EXPECT_EQ(note_box({""}), (std::vector<std::string>{"****", "*  *", "****"}));
}

TEST(TimingCommand, writes_the_elapsed_time_as_a_headed_line)
{
    LabRun run("TIME\n");
    // The seconds are printed with two decimals: "<digits>.<2 digits>".
    const std::string head = "======  Execution time so far: ";
    const std::string tail = " seconds  ======\n";
    const std::string& out = run.output();
    const auto at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    // Searching from the head onwards keeps a similar tail earlier in the output from being taken.
    const auto end = out.find(tail, at);
    ASSERT_NE(end, std::string::npos) << out;
    const std::string seconds = out.substr(at + head.size(), end - at - head.size());
    const auto dot = seconds.find('.');
    ASSERT_NE(dot, std::string::npos) << seconds;
    EXPECT_GT(dot, 0u) << seconds;
    // Counted from the dot, three characters remain: in "0.02" the size is 4 and the dot stands at
    // 1. The value itself varies from run to run, so only its form is checked.
    EXPECT_EQ(seconds.size() - dot, 3u) << seconds;
    EXPECT_EQ(seconds.find_first_not_of("0123456789."), std::string::npos) << seconds;
}

}  // namespace
}  // namespace torquinal
