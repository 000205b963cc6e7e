/*
 * Fills an ErrorList, flushes it through a Writer into a string, and compares the text written,
 * the error counter and what stays in the list. Equal messages are merged and counted as they are
 * added, and the highest severity among them picks the heading of the whole block. The words of
 * that heading come from a function handed to flush, so the heading functions are also tested on
 * their own.
 */
#include "io/error_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/file.h"
#include "io/writer.h"

namespace torquinal {
namespace {

// Members are built in the order declared: file is made from text, and writer takes the addresses
// of counters and file, so writer has to come last.
struct Sink {
    std::ostringstream text;
    OutFile file{text};
    RunCounters counters;
    Writer writer{&counters, nullptr, &file};
};

TEST(ErrorListTest, merged_messages_written_as_the_highest_severity)
{
    Sink s;
    ErrorList list;
    for (int i = 0; i < 3; ++i) list.add_warning("Slow convergence");
    list.add_error("Negative pressure");
    list.add_error("Negative pressure");
    list.add_warning("slow convergence");  // letter case matters
    EXPECT_EQ(list.messages.size(), 3u);
    EXPECT_EQ(list.highest_severity, 2);
    list.flush(s.writer, "flash calculation", "Problem for keyword \"FLASH\" (line 3, column 1, standard input).",
               verdict_heading);
    EXPECT_EQ(s.text.str(),
              "\n######  ERROR: Doubtful results from flash calculation  ######\n"
              "Problem for keyword \"FLASH\" (line 3, column 1, standard input).\n"
              "Slow convergence (3 times).\n"
              "Negative pressure (twice).\n"
              "slow convergence.\n");
    // Six add calls, three lines and two severities, yet the block counts as one error.
    EXPECT_EQ(s.counters.errors, 1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.highest_severity, 0);
}

TEST(ErrorListTest, switches_and_direct_add)
{
    ErrorList list;
    list.collect_warnings = false;
    list.collect_errors = false;
    list.add_warning("w");
    list.add_error("e");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.highest_severity, 0);
    // The switches act on add_warning and add_error; add itself goes past them.
    list.add("w", Severity::warning);
    EXPECT_EQ(list.highest_severity, 1);
    Sink s;
    list.flush(s.writer, "", "", verdict_heading);
    // A flush that writes also turns both switches on again.
    EXPECT_TRUE(list.collect_warnings);
    EXPECT_TRUE(list.collect_errors);
}

TEST(ErrorListTest, below_the_report_threshold_nothing_is_written_or_emptied)
{
    Sink s;
    s.writer.report_threshold = 2;
    ErrorList list;
    list.add_warning("only a warning");
    list.flush(s.writer, "x", "", verdict_heading);
    EXPECT_EQ(s.text.str(), "");
    // The held-back warning stays in the list, so it appears in the block once an error lifts the
    // severity to the threshold.
    EXPECT_EQ(list.messages.size(), 1u);
    list.add_error("an error");
    list.flush(s.writer, "x", "", verdict_heading);
    EXPECT_NE(s.text.str().find("only a warning.\nan error.\n"), std::string::npos);
}

TEST(ErrorListTest, fatal_flush_throws_and_empty_subject)
{
    Sink s;
    ErrorList list;
    list.add_fatal("No components");
    EXPECT_THROW(list.flush(s.writer, "", "", verdict_heading), FatalError);
    // The block is written before the exception leaves flush.
    EXPECT_EQ(s.text.str(), "\n######  FATAL ERROR: Unable to continue  ######\nNo components.\n");
}

TEST(Headings, verdict_validity_subject)
{
    EXPECT_EQ(verdict_heading("flash", 1), "Uncertain results from flash.");
    EXPECT_EQ(verdict_heading("flash", 2), "Doubtful results from flash.");
    EXPECT_EQ(verdict_heading("flash", 3), "Unable to perform flash.");
    EXPECT_EQ(verdict_heading("", 1), "Uncertain results.");
    EXPECT_EQ(verdict_heading("", 2), "Doubtful results.");
    EXPECT_EQ(verdict_heading("", 3), "Unable to continue.");
    EXPECT_EQ(validity_heading("separator", 2), "Input not valid for separator.");
    EXPECT_EQ(validity_heading("", 1), "Input not valid.");
    EXPECT_EQ(subject_heading("As is", 3), "As is");
    EXPECT_EQ(message_line(ErrorMsg{"a", 1}), "a.");
    EXPECT_EQ(message_line(ErrorMsg{"a", 2}), "a (twice).");
    EXPECT_EQ(message_line(ErrorMsg{"a", 12}), "a (12 times).");
}

}  // namespace
}  // namespace torquinal
