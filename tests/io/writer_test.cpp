/*
 * Drives the message writer into string streams and compares the text, the run counters and the
 * thresholds left behind. Boxes and notes reach their files through an output list, which also
 * settles the blank lines between them. The writer sits above that: it decides whether a message
 * is silenced, counted, kept back or shown, and throws FatalError once a count reaches its limit.
 * A message tally can be attached to collect what was kept back, and the termination summary reads
 * the same counters at the end. The last test uses a device that refuses data instead of a string
 * stream.
 */
#include "io/writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "io/file.h"

namespace torquinal {
namespace {

// Members are initialised in declaration order, so the streams must stand before the files that
// wrap them, and the files and counters before the writer that takes their addresses. Reordering
// them would hand out references to objects not yet constructed.
struct Files {
    std::ostringstream console_text;
    std::ostringstream output_text;
    OutFile console{console_text};
    OutFile output{output_text};
    RunCounters counters;
    Writer writer{&counters, &console, &output};
};

// The forty characters include the full stop, which disappears when the message joins the label
// line and stays when the message has a line of its own.
const std::string kForty = "An error message of exactly forty chars.";

TEST(BoxedMessage, first_line_joins_the_label_when_it_fits)
{
    ASSERT_EQ(kForty.size(), 40u);
    std::ostringstream text;
    OutFile file(text);
    write_boxed_message(make_output_list(&file), "ERROR", {kForty}, 80, '#');
    EXPECT_EQ(text.str(), "\n######  ERROR: An error message of exactly forty chars  ######\n");

    std::ostringstream narrow;
    OutFile small(narrow);
    // A width of 0 leaves no room for a joined title, so the label stands alone and the message
    // follows unchanged.
    write_boxed_message(make_output_list(&small), "ERROR", {kForty}, 0, '#');
    EXPECT_EQ(narrow.str(), "\n######  ERROR  ######\n" + kForty + "\n");
}

TEST(BoxedMessage, join_limit_and_unlimited_width)
{
    // label 5 + 2 + 57 + 16 = 80 joins; one more character does not.
    const std::string fits(57, 'x');
    // The 16 is a bar of six characters and two spaces on either side. With 58 characters the
    // title would need 5 + 2 + 58 + 16 = 81 columns.
    const std::string too_long(58, 'x');
    std::ostringstream a;
    OutFile fa(a);
    // The closing full stop does not count towards the width: this text is 58 characters long, as
    // many as too_long, and still joins.
    write_boxed_message(make_output_list(&fa), "ERROR", {fits + "."}, 80, '#');
    EXPECT_EQ(a.str(), "\n######  ERROR: " + fits + "  ######\n");
    std::ostringstream b;
    OutFile fb(b);
    write_boxed_message(make_output_list(&fb), "ERROR", {too_long}, 80, '#');
    EXPECT_EQ(b.str(), "\n######  ERROR  ######\n" + too_long + "\n");
    std::ostringstream c;
    OutFile fc(c);
    // A negative width means no limit, so a title of 6 + 2 + 200 + 16 = 224 columns is still
    // joined. Just the first line is ever a candidate; "next" goes beneath the box.
    write_boxed_message(make_output_list(&fc), "UPDATE", {std::string(200, 'y'), "next"}, -1, '*');
    EXPECT_EQ(c.str(), "\n******  UPDATE: " + std::string(200, 'y') + "  ******\nnext\n");
}

TEST(BoxedMessage, long_note_has_the_label_alone)
{
    // Joined, the title would take 4 + 2 + 70 + 16 = 92 columns, more than a note allows itself.
    const std::string seventy(70, 'n');
    std::ostringstream text;
    OutFile file(text);
    write_note(make_output_list(&file), {seventy, "second"});
    EXPECT_EQ(text.str(), "\n======  NOTE  ======\n" + seventy + "\nsecond\n");
    // The blank line after a note is not written at once. The file remembers it as owed and pays
    // it when something else follows, so the text above ends right after "second".
    EXPECT_EQ(file.owed_blank_lines, 1);
}

TEST(OutputLists, shared_stream_is_written_once_and_console_only_is_empty)
{
    std::ostringstream shared;
    OutFile console(shared);
    OutFile output(shared);
    RunCounters counters;
    Writer writer(&counters, &console, &output);
    // Two files over one stream count as one destination. Listing both would print each message
    // twice, and nothing remains that the console alone would receive.
    EXPECT_EQ(writer.message_list.files.size(), 1u);
    EXPECT_TRUE(writer.console_only_list.files.empty());
    writer.error({"Once."});
    EXPECT_EQ(shared.str(), "\n######  ERROR: Once  ######\n");
}

TEST(OutputLists, spacing_is_the_larger_of_owed_and_requested)
{
    std::ostringstream text;
    OutFile file(text);
    const OutputList list = make_output_list(&file);
    // The last two arguments are the blank lines requested before and after the text. "a" leaves 3
    // owed and "b" asks for 1, so 3 are written, not 4. "b" leaves none and "c" asks for 2, so 2
    // are written.
    write_lines(list, {"a"}, 0, 3);
    write_lines(list, {"b"}, 1, 0);
    write_line(list, "c", 2, 0);
    write_plain_line(list, "d");
    EXPECT_EQ(text.str(), "a\n\n\n\nb\n\n\nc\nd\n");
}

TEST(OutputLists, inactive_files_are_skipped)
{
    std::ostringstream text;
    OutFile file(text);
    // An output level below the threshold makes the file inactive, and a list whose single file is
    // inactive counts as inactive itself.
    file.output_level = 0;
    file.threshold = 3;
    const OutputList list = make_output_list(&file);
    EXPECT_FALSE(output_list_active(list));
    write_lines(list, {"hidden"}, 1, 1);
    write_note(list, "hidden");
    EXPECT_EQ(text.str(), "");
}

TEST(WriterMessages, report_threshold_silences_warnings_then_errors)
{
    Files f;
    f.writer.report_threshold = 2;
    f.writer.warning({"Quiet."});
    // A message silenced by the report threshold is not counted either, unlike one held back by
    // quiet_messages. Level 2 stops warnings and level 3 stops errors as well.
    EXPECT_EQ(f.counters.warnings, 0);
    EXPECT_EQ(f.output_text.str(), "");
    f.writer.error({"Loud."});
    EXPECT_EQ(f.counters.errors, 1);
    f.writer.report_threshold = 3;
    f.writer.error({"Quiet."});
    EXPECT_EQ(f.counters.errors, 1);
}

TEST(WriterMessages, reach_silenced_files_and_restore_their_thresholds)
{
    Files f;
    // With level 0 under threshold 3 this file would skip ordinary lines. A warning gets through
    // regardless, and the threshold must be back at 3 afterwards or later ordinary output would
    // appear too.
    f.output.output_level = 0;
    f.output.threshold = 3;
    f.writer.warning({"Seen."});
    EXPECT_NE(f.output_text.str().find("WARNING: Seen"), std::string::npos);
    EXPECT_NE(f.console_text.str().find("WARNING: Seen"), std::string::npos);
    EXPECT_EQ(f.output.threshold, 3);
}

TEST(WriterMessages, quiet_messages_are_counted_not_written_unless_they_end_the_run)
{
    Files f;
    f.writer.quiet_messages = true;
    // Quiet errors still move towards the limit: two are counted without a trace, and the third
    // reaches 3, is written and throws.
    f.counters.error_limit = 3;
    f.writer.warning({"Unseen warning."});
    f.writer.error({"Unseen error."});
    EXPECT_EQ(f.counters.warnings, 1);
    EXPECT_EQ(f.counters.errors, 1);
    EXPECT_EQ(f.output_text.str(), "");
    EXPECT_EQ(f.console_text.str(), "");
    f.writer.error({"Unseen error."});
    // The error that reaches the limit is shown, and the files stay open for the summary.
    EXPECT_THROW(f.writer.error({"Last error."}), FatalError);
    // The box of the last error stands alone, so the two earlier errors are not written belatedly.
    EXPECT_EQ(f.output_text.str(), "\n######  ERROR: Last error  ######\n");
    EXPECT_EQ(f.output.threshold, 0);
    // quiet_messages is still set here, yet a fatal error is shown because it ends the run.
    EXPECT_THROW(f.writer.fatal_error({"Gone."}), FatalError);
    EXPECT_NE(f.output_text.str().find("FATAL ERROR: Gone"), std::string::npos);
}

TEST(WriterMessages, a_tally_shows_each_message_only_ever_kept_back_once_with_its_count)
{
    Files f;
    MessageTally tally;
    f.writer.tally = &tally;
    // Written while messages are not quiet, but the tally remembers it, which is why the quiet
    // repeat further down is not listed.
    f.writer.warning({"Written.", "Line."});
    f.writer.quiet_messages = true;
    for (int i = 0; i < 3; ++i) f.writer.warning({"Kept back.", "Line."});
    f.writer.warning({"Written.", "Line."});  // written before: not repeated
    f.writer.error({"Kept back."});           // another label, another message
    f.writer.warning({"Once."});
    f.writer.quiet_messages = false;
    // Keeping a message back does not stop the count: 1 written, 3 kept back, 1 repeat and 1
    // "Once." make 6 warnings.
    EXPECT_EQ(f.counters.warnings, 6);
    EXPECT_EQ(f.counters.errors, 1);

    // Drops the box written at the start, so that the comparison sees the tally's text alone.
    f.output_text.str("");
    tally.write_kept_back(f.writer.messages(), {"Where they came from.", "Second line."});
    // Entries come in the order in which they were first raised. Label and lines together identify
    // a message, so the warning and the error "Kept back" have separate counts.
    EXPECT_EQ(f.output_text.str(), "\n======  NOTE: Where they came from  ======\n"
                                   "Second line.\n"
                                   "\n######  WARNING: Kept back  ######\n"
                                   "Line.\n"
                                   "Raised 3 times.\n"
                                   "\n######  ERROR: Kept back  ######\n"
                                   "Raised once.\n"
                                   "\n######  WARNING: Once  ######\n"
                                   "Raised once.\n");
    // Written boxes are not counted again, and the tally starts afresh.
    EXPECT_EQ(f.counters.warnings, 6);
    EXPECT_TRUE(tally.entries.empty());
    f.output_text.str("");
    // With no entries left, the introductory note is omitted as well.
    tally.write_kept_back(f.writer.messages(), {"Nothing to say."});
    EXPECT_EQ(f.output_text.str(), "");
}

TEST(WriterMessages, limits_end_the_run)
{
    Files f;
    f.counters.error_limit = 20;
    for (int i = 0; i < 19; ++i) f.writer.error({"E."});
    // The twentieth error is counted before the limit is tested, so the counter stands at 20 when
    // the exception leaves.
    EXPECT_THROW(f.writer.error({"E."}), FatalError);
    EXPECT_EQ(f.counters.errors, 20);
    EXPECT_EQ(f.output.threshold, 0);  // left open for the summary

    Files w;
    w.counters.warning_limit = 2;
    w.writer.warning({"W."});
    EXPECT_THROW(w.writer.warning({"W."}), FatalError);

    Files fatal;
    // A fatal error needs no limit to throw, and it raises both the error count and the fatal
    // count.
    EXPECT_THROW(fatal.writer.fatal_error({"Gone."}), FatalError);
    EXPECT_EQ(fatal.counters.errors, 1);
    EXPECT_EQ(fatal.counters.fatal_errors, 1);
    EXPECT_NE(fatal.output_text.str().find("######  FATAL ERROR: Gone  ######"), std::string::npos);
}

TEST(TerminationSummary, lines_by_counts)
{
    // The aggregate initialisers below depend on the member order of RunCounters: fatal errors,
    // errors, warnings, error limit, warning limit.
    struct Case {
        RunCounters counters;
        const char* expected;
    };
    // The reasons have a rank. In the last case 1 error also meets the error limit of 1, but the
    // fatal error is the one named.
    const Case cases[] = {
        {{0, 0, 0, INT_MAX, INT_MAX}, "\n======  Execution terminating normally  ======\n"},
        {{0, 0, 1, INT_MAX, INT_MAX},
         "\n######  Execution terminating normally, but with warnings  ######\n"
         "Total abnormalities: 1 warning, 0 errors.\n"},
        {{0, 1, 2, INT_MAX, INT_MAX},
         "\n######  Execution terminating normally, but with errors  ######\n"
         "Total abnormalities: 2 warnings, 1 error.\n"},
        {{0, 20, 0, 20, 50},
         "\n######  Execution terminating due to excessive errors  ######\n"
         "Total abnormalities: 0 warnings, 20 errors.\n"},
        {{0, 0, 50, 20, 50},
         "\n######  Execution terminating due to excessive warnings  ######\n"
         "Total abnormalities: 50 warnings, 0 errors.\n"},
        {{1, 1, 0, 1, INT_MAX},
         "\n######  Execution terminating due to a fatal error  ######\n"
         "Total abnormalities: 0 warnings, 1 error.\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream text;
        OutFile file(text);
        // Works on a copy because the summary changes the limits and the cases are const.
        RunCounters counters = c.counters;
        Writer writer(&counters, nullptr, &file);
        write_termination_summary(writer);
        EXPECT_EQ(text.str(), c.expected);
        // The summary lifts both limits, so a message raised after it does not end the run a
        // second time.
        EXPECT_EQ(counters.error_limit, INT_MAX);
        EXPECT_EQ(counters.warning_limit, INT_MAX);
    }
}

TEST(WriterMessages, lost_output_is_an_error_on_the_files_that_still_write_and_never_ends_the_run)
{
    std::ostringstream console_text;
    OutFile console(console_text);
    // Linux's /dev/full can be opened like a file but fails writes with ENOSPC.
    OutFile full("/dev/full", std::string());
    RunCounters counters;
    counters.error_limit = 1;  // an ordinary error would end the run now
    Writer writer(&counters, &console, &full);
    writer.report_threshold = 3;  // quiet calculations do not silence it
    console.threshold = 5;        // nor does a silent evaluation
    // The flush pushes the buffered text to the device; without it the failure might not have
    // shown yet.
    full << "text" << std::flush;
    ASSERT_EQ(full.write_error(), ENOSPC);
    // The count reaches the limit of 1 here and still nothing is thrown. The report goes to the
    // console, since the failed file cannot take it.
    EXPECT_NO_THROW(writer.output_failure(full));
    EXPECT_EQ(counters.errors, 1);
    EXPECT_EQ(counters.fatal_errors, 0);
    EXPECT_EQ(console.threshold, 5);
    // The second line is the system's own text for ENOSPC with a full stop added, so it follows
    // the wording of the C library.
    EXPECT_EQ(console_text.str(),
              "\n######  ERROR: Could not write to file \"/dev/full\"  ######\n"
              "No space left on device.\n");
}

}  // namespace
}  // namespace torquinal
