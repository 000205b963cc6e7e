/*
 * Checks complete program runs, mostly by starting the binary in a temporary folder and comparing
 * its exit code, output file, standard output and standard error with exact message text.
 * BinaryRun handles the plain case of one deck, while tests that need links, several files or a
 * small file system prepare a TempDir and call run_binary themselves. Input is written before the
 * run and results are read back after it has returned. The remaining tests work in process: the
 * death tests run Program in a child process that exits with its code, and others drive OutFile,
 * the keyword table or the banner writer directly.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

#include "fluid/tank.h"
#include "support/deck.h"
#include "support/run_binary.h"

namespace torquinal {
namespace {

using testing::read_file;
using testing::run_binary;
using testing::TempDir;

// The blank lines before and after the box belong to the text, since tests join the next message
// straight onto it. The longest line has 23 characters; with three spaces and a star on both sides
// the box is 31 wide.
const std::string kBanner =
    "\n\n"
    "                        *******************************\n"
    "                        *                             *\n"
    "                        *          Torquinal          *\n"
    "                        *                             *\n"
    "                        *      For Compositional      *\n"
    "                        *   Phase Behavior Modeling   *\n"
    "                        *                             *\n"
    "                        *        Version 2.02         *\n"
    "                        *                             *\n"
    "                        *    Morrane Technologies     *\n"
    "                        *                             *\n"
    "                        *******************************\n"
    "\n\n";

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after a hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The constructor does the whole job: it writes the deck as in.dat, runs the binary in the folder
// and loads the results, so a test only has to inspect the members. The folder stays a member so
// that a test can still look for files in it afterwards.
struct BinaryRun {
    explicit BinaryRun(const std::string& deck, std::vector<std::string> args = {"in.dat", "out.out"},
                 bool redirect_input = false)
    {
        dir.write("in.dat", deck);
        code = run_binary(args, dir.path, redirect_input ? dir.file("in.dat") : std::string(), dir.file("stdout"),
                          dir.file("stderr"));
        // A run that names no out.out leaves this text empty, which the redirected-streams test
        // relies on.
        output = read_file(dir.file("out.out"));
        standard_output = read_file(dir.file("stdout"));
        console = read_file(dir.file("stderr"));
    }
    TempDir dir;
    int code = -1;
    std::string output;
    std::string standard_output;
    std::string console;
};

TEST(ProgramRun, clean_input_begins_with_the_banner_and_ends_normally)
{
    BinaryRun r("! nothing to do\nEND\n");
    EXPECT_EQ(r.code, 0);
    // rfind with position 0 can match only at the very start, so comparing its result with 0 is a
    // test for a prefix. The other prefix checks here work the same way.
    EXPECT_EQ(r.output.rfind(kBanner + "======  NOTE: Now reading file \"in.dat\"  ======\n", 0), 0u) << r.output;
    const std::size_t end = r.output.find("\n======  Execution terminating normally  ======\n\n"
                                          "======  Total execution time: ");
    // This has to be an ASSERT because the next search starts from end. The time itself varies
    // from run to run, so just the text on both sides of it is compared.
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" seconds  ======\n", end), std::string::npos);
    EXPECT_EQ(count(r.output, "Morrane Technologies"), 1);
    // The console (standard error here) has the banner and the messages, too.
    EXPECT_EQ(r.console.rfind(kBanner, 0), 0u);
    EXPECT_NE(r.console.find("Execution terminating normally"), std::string::npos);
    EXPECT_EQ(r.standard_output, "");
}

TEST(ProgramRun, unknown_keyword_is_one_error_and_exit_code_1)
{
    BinaryRun r("FOO 1 2\n3 4\nEND\n");
    EXPECT_EQ(r.code, 1);
    // The count of one also covers the second line: the numbers 3 4 that follow the unknown
    // keyword must not raise an error of their own.
    EXPECT_EQ(count(r.output, "ERROR"), 1);
    EXPECT_NE(r.output.find("######  ERROR: Keyword \"FOO\" not recognized in current context  ######\n"
                            "Problem detected at column 1 of line 1 of the file \"in.dat\".\n"
                            "Most recent line: \"FOO 1 2\".\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("######  Execution terminating due to excessive errors  ######\n"
                            "Total abnormalities: 0 warnings, 1 error.\n"),
              std::string::npos);
}

TEST(ProgramRun, redirected_streams)
{
    // With no arguments the deck comes from standard input and the report goes to standard output,
    // while the messages still appear on standard error as well.
    BinaryRun r("FOO\n", {}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.standard_output.rfind(kBanner + "======  NOTE: Now reading standard input  ======\n", 0), 0u)
        << r.standard_output;
    EXPECT_NE(r.standard_output.find("of line 1 of the standard input."), std::string::npos);
    EXPECT_NE(r.console.find("Keyword \"FOO\""), std::string::npos);
    EXPECT_NE(r.standard_output.find("Total execution time: "), std::string::npos);
}

TEST(ProgramRun, named_input_with_output_on_standard_output)
{
    BinaryRun r("END\n", {"in.dat"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.standard_output.rfind(kBanner, 0), 0u);
    EXPECT_NE(r.standard_output.find("Execution terminating normally"), std::string::npos);
}

TEST(ProgramRun, files_that_cannot_be_opened_are_fatal)
{
    BinaryRun missing("", {"nothere.dat", "out.out"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.console.find("######  FATAL ERROR: Could not open file \"nothere.dat\"  ######\n"),
              std::string::npos)
        << missing.console;
    EXPECT_NE(missing.console.find("######  Execution terminating due to a fatal error  ######\n"
                                   "Total abnormalities: 0 warnings, 1 error.\n"),
              std::string::npos);
    EXPECT_NE(missing.console.find("Total execution time: "), std::string::npos);
    // No out.out may exist here: a missing input has to stop the run before the output file is
    // created.
    EXPECT_FALSE(std::ifstream(missing.dir.file("out.out")).is_open());

    BinaryRun bad_output("END\n", {"in.dat", "no/such/dir/out.out"});
    EXPECT_EQ(bad_output.code, 1);
    EXPECT_NE(bad_output.console.find("Could not open file \"no/such/dir/out.out\""), std::string::npos);
}

// Opening the output file empties it: when it is the input, under any of its names, the
// run is refused before that, and the input keeps what it held.
TEST(ProgramRun, an_output_file_that_is_the_input_is_refused_and_the_input_kept)
{
    const std::string deck = "! a deck to keep\nEND\n";
    // The last name is a hard link, which has nothing in its path to show that it is the input;
    // the identity of the file has to be compared, not the text of the name.
    for (const char* output : {"in.dat", "./in.dat", "sub/../in.dat", "link.dat"}) {
        TempDir dir;
        dir.write("in.dat", deck);
        // Writing sub/x creates the folder sub, without which sub/../in.dat would not resolve.
        dir.write("sub/x", "");
        ASSERT_EQ(link(dir.file("in.dat").c_str(), dir.file("link.dat").c_str()), 0);
        const int code = run_binary({"in.dat", output}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
        const std::string console = read_file(dir.file("stderr"));
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(console.find("######  FATAL ERROR: Could not open file \"" + std::string(output) +
                               "\"  ######\nIt is the input file, which it would overwrite.\n"),
                  std::string::npos)
            << output << console;
        EXPECT_EQ(read_file(dir.file("in.dat")), deck) << output;
    }

    // Standard output redirected to the input: the shell has emptied it already, but the
    // run would read what it writes.
    TempDir dir;
    dir.write("in.dat", deck);
    const int code = run_binary({"in.dat"}, dir.path, "", dir.file("in.dat"), dir.file("stderr"));
    EXPECT_EQ(code, 1);
    EXPECT_NE(read_file(dir.file("stderr"))
                  .find("######  FATAL ERROR: The standard output is the input file  ######\n"
                        "The run would read what it writes.\n"),
              std::string::npos);
    // The file was emptied by the redirection before the program started, so the deck cannot
    // survive. Finding it still empty shows that the refused run wrote nothing into it, not even
    // the banner.
    EXPECT_EQ(read_file(dir.file("in.dat")), "");
}

// The output file is opened before anything is read, but a regular file gets the run's
// output only when the run ends: an include of it, under any of its names, is refused, and
// the file keeps what it held (the output meant for it is dropped; the console has the
// messages). Nothing else is left in the folder.
TEST(ProgramRun, an_included_file_named_as_the_output_is_refused_and_kept)
{
    const std::string fluid = "CHAR GAS\nComp    MW     TC     PC     AF\n               K      bar\nC1\nC3\nEND\n";
    // The column is that of the file name: "INCL " takes five characters, so fluid.inc begins at
    // column 6.
    const std::string message = "######  ERROR  ######\n"
                                "The file \"fluid.inc\" is written by this run and is not included.\n"
                                "Problem detected at column 6 of line 1 of the file \"main.dat\".\n";
    for (const char* output : {"fluid.inc", "sub/../fluid.inc", "soft.inc", "hard.inc"}) {
        TempDir dir;
        dir.write("main.dat", "INCL fluid.inc\nMIX FEED 0.5 0.5\nFLASH 300 K 10 bar\n");
        dir.write("fluid.inc", fluid);
        dir.write("sub/x", "");
        // The target is relative, so it is looked up beside the link, inside the temporary folder.
        ASSERT_EQ(symlink("fluid.inc", dir.file("soft.inc").c_str()), 0);
        ASSERT_EQ(link(dir.file("fluid.inc").c_str(), dir.file("hard.inc").c_str()), 0);
        const int code = run_binary({"main.dat", output}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
        const std::string console = read_file(dir.file("stderr"));
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(console.find(message), std::string::npos) << output << console;
        EXPECT_EQ(console.find("Now including"), std::string::npos) << output;
        EXPECT_EQ(read_file(dir.file("fluid.inc")), fluid) << output;
        // Reading through the output name as well catches a link that was replaced by a new file:
        // fluid.inc would then keep its text, but soft.inc or hard.inc would no longer lead to it.
        EXPECT_EQ(read_file(dir.file(output)), fluid) << output;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        // The directory iterator gives no fixed order, so the names are sorted before the
        // comparison. A scratch file left behind would show up as an extra name; stdout and stderr
        // are the files the streams were redirected to.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fluid.inc", "hard.inc", "main.dat", "soft.inc", "stderr", "stdout",
                                                   "sub"}))
            << output;
    }
}

// A device other than a terminal (/dev/zero never ends) and a directory are no input.
TEST(ProgramRun, a_primary_input_that_would_never_end_is_refused)
{
    const std::string only = "Only a regular file, a pipe, a socket or a terminal is read as input.\n";
    TempDir dir;
    dir.write("sub/x", "");
    for (const char* input : {"/dev/zero", "sub"}) {
        const int code = run_binary({input, "out.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
        EXPECT_EQ(code, 1) << input;
        EXPECT_NE(read_file(dir.file("stderr"))
                      .find("Could not open file \"" + std::string(input) + "\"  ######\n" + only),
                  std::string::npos)
            << input << read_file(dir.file("stderr"));
    }
    // The same rule holds for a device redirected to standard input; the message then has no file
    // name to give.
    const int code = run_binary({}, dir.path, "/dev/zero", dir.file("stdout"), dir.file("stderr"));
    EXPECT_EQ(code, 1);
    EXPECT_NE(read_file(dir.file("stderr")).find("Could not read the standard input  ######\n" + only),
              std::string::npos)
        << read_file(dir.file("stderr"));
}

TEST(ProgramRun, further_arguments_are_ignored)
{
    // Neither extra nor more exists in the folder, so exit code 0 shows that they were not opened
    // as input.
    BinaryRun r("END\n", {"in.dat", "out.out", "extra", "more"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.output.find("Execution terminating normally"), std::string::npos);
}

TEST(ProgramRun, limits_while_reading)
{
    std::string errors;
    for (int i = 0; i < 25; ++i) errors += "FOO\n";
    BinaryRun e(errors);
    EXPECT_EQ(e.code, 1);
    // Of the 25 bad lines the last five must go unreported, because reading stops at the twentieth
    // error.
    EXPECT_EQ(count(e.output, "not recognized"), 20);
    EXPECT_NE(e.output.find("######  Execution terminating due to excessive errors  ######\n"
                            "Total abnormalities: 0 warnings, 20 errors.\n"),
              std::string::npos);

    std::string warnings;
    for (int i = 0; i < 60; ++i) warnings += "TABS 500\n";
    BinaryRun w(warnings);
    EXPECT_EQ(w.code, 1);
    // The limit for warnings is separate and higher: 60 lines with one warning apiece stop at 50,
    // and ending that way still gives exit code 1.
    EXPECT_EQ(count(w.output, "WARNING: Input value too large"), 50);
    EXPECT_NE(w.output.find("######  Execution terminating due to excessive warnings  ######\n"
                            "Total abnormalities: 50 warnings, 0 errors.\n"),
              std::string::npos);

    BinaryRun one_warning("TABS 500\n");
    // A warning below the limit changes the closing line but not the exit code. The total also
    // switches to the singular "1 warning".
    EXPECT_EQ(one_warning.code, 0);
    EXPECT_NE(one_warning.output.find("######  Execution terminating normally, but with warnings  ######\n"
                                      "Total abnormalities: 1 warning, 0 errors.\n"),
              std::string::npos);
}

TEST(ProgramRun, fatal_error_while_reading_still_finishes)
{
    BinaryRun r("INCL& missing.dat\n");
    EXPECT_EQ(r.code, 1);
    // An include that cannot be opened is fatal, whereas an include of the run's own output is an
    // ordinary error. The closing message and the time must still reach the output file.
    EXPECT_NE(r.output.find("FATAL ERROR: Could not open file \"missing.dat\""), std::string::npos);
    EXPECT_NE(r.output.find("Execution terminating due to a fatal error"), std::string::npos);
    EXPECT_NE(r.output.find("Total execution time: "), std::string::npos);
}

// A file system of `size` bytes on a folder, for the cases of a full disk;
// mounting needs root.
struct SmallFileSystem {
    SmallFileSystem(const std::string& folder, const std::string& size) : path(folder)
    {
        std::filesystem::create_directories(folder);
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
        // errno is turned into text at once, since a later library call may overwrite it. Tests
        // put this reason into their skip message.
        if (!mounted) why = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH takes the file system out of the folder tree at once, even if a file on it is
        // still open. The object must be declared after the TempDir that holds the folder, so that
        // it is destroyed, and unmounted, first.
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    std::string path;
    bool mounted = false;
    std::string why;
};

// The files named by "Could not write to file" errors, each as often as named.
std::vector<std::string> unwritten_files(const std::string& console)
{
    std::vector<std::string> files;
    const std::string mark = "Could not write to file \"";
    for (std::size_t p = console.find(mark); p != std::string::npos; p = console.find(mark, p + 1)) {
        const std::size_t start = p + mark.size();
        // The name runs up to the next quote: the message for "fs4k/Run.out" gives fs4k/Run.out.
        // If that quote is absent, npos - start exceeds what is left and substr takes the rest of
        // the text.
        files.push_back(console.substr(start, console.find('"', start) - start));
    }
    return files;
}

// Deck for the full file system cases. It lists three components and feeds them fractions that add
// up to 1; FLASH lines can be appended because it ends on a complete line.
const char* const kReportDeck =
    "PLOT\n"
    "LATEX\n"
    "CHAR GAS\n"
    "LATEX\n"
    "Comp    MW     TC     PC     AF\n"
    "               K      bar\n"
    "C1\n"
    "C3\n"
    "N-C6\n"
    "        X      Y      Y\n"
    "LTX     LTX    LTX    LTX\n"
    "END\n"
    "LMIX FEED 0.8 0.15 0.05\n";

TEST(ProgramRun, a_file_system_that_fills_is_reported_file_by_file_and_fails_the_run)
{
    TempDir dir;
    struct Case {
        const char* size;
        int flashes;  // enough output to fill the room, or none beyond the report
    };
    // At 4k and 12k the report alone has to overflow the room, while 64k needs 400 flashes on top
    // of it.
    for (const Case c : {Case{"4k", 0}, Case{"12k", 0}, Case{"64k", 400}}) {
        SmallFileSystem small(dir.file(std::string("fs") + c.size), c.size);
        // GTEST_SKIP returns from the test, so one failed mount ends the loop for the remaining
        // sizes too. Without the right to mount, the test counts as skipped, not as failed.
        if (!small.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (" << small.why
                                         << "): the cases of a full file system are not run";
        std::string deck = kReportDeck;
        // The temperatures cycle from 200 to 299 K, so 400 flashes go through the range four
        // times.
        for (int i = 0; i < c.flashes; ++i) deck += "FLASH " + std::to_string(200 + i % 100) + " K 40 bar\n";
        dir.write("in.dat", deck);
        const std::string output = small.path + "/Run.out";
        const int code = run_binary({"in.dat", output}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
        const std::string console = read_file(dir.file("stderr"));
        EXPECT_EQ(code, 1) << c.size << console;
        const std::vector<std::string> files = unwritten_files(console);
        ASSERT_FALSE(files.empty()) << c.size << console;
        for (const std::string& file : files) {
            // A file that keeps failing must be named once, not once for every write that fails.
            EXPECT_EQ(std::count(files.begin(), files.end(), file), 1) << "reported more than once: " << file;
            EXPECT_EQ(file.rfind(small.path + "/Run", 0), 0u) << file;
        }
        // One cause line is expected for every file named, so the two counts have to agree.
        EXPECT_EQ(count(console, "No space left on device."), static_cast<int>(files.size()));
        // Write failures count as errors but do not stop the run: the commands finish, the closing
        // line says "normally, but with errors", and the exit code is 1. The total has to equal
        // the number of files named.
        EXPECT_NE(console.find("######  Execution terminating normally, but with errors  ######\n"
                               "Total abnormalities: 0 warnings, " +
                               std::to_string(files.size()) + " error" + (files.size() == 1 ? "" : "s") + ".\n"),
                  std::string::npos)
            << c.size << console;
        // In the two small cases it is left open which files fail. With 400 flashes the main
        // output must be among them, and what was kept of it cannot exceed the 65536 bytes of the
        // file system.
        if (c.flashes > 0) {
            EXPECT_NE(std::find(files.begin(), files.end(), output), files.end()) << console;
            EXPECT_LE(std::filesystem::file_size(output), 64u * 1024u);
        }
    }
}

// A named file is written through a scratch file beside it and gets its text when it is
// closed; the copy gives the scratch file's room back as it goes, so a text that fitted
// still fits when the file system has no room for a second copy of it.
TEST(ProgramRun, a_text_that_fitted_is_written_whole_where_no_second_copy_fits)
{
    TempDir dir;
    SmallFileSystem small(dir.file("fs"), "256k");
    if (!small.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (" << small.why << ")";
    // 256k is 262144 bytes, so this text leaves about 22000 free. Scratch file and full copy
    // together would need 480000.
    const std::string text(240000, 'x');  // several blocks of output, most of the room
    {
        OutFile file(small.path + "/Run.out", std::string());
        ASSERT_TRUE(file.is_active());
        file << text;
        // Closing explicitly, before the object goes out of scope, lets the test ask for the
        // outcome of the final copy, and the text is in place when it is read back below.
        file.close();
        EXPECT_EQ(file.write_error(), 0);
        EXPECT_FALSE(file.fail());
    }
    EXPECT_EQ(read_file(small.path + "/Run.out"), text);
}

TEST(ProgramRun, includes_nested_deeper_than_the_limit_are_refused)
{
    // in.dat includes inc1.dat, which includes inc2.dat, and so on.
    for (const int depth : {100, 150}) {
        TempDir dir;
        dir.write("in.dat", "INCL inc1.dat\n");
        for (int i = 1; i <= depth; ++i) {
            // File i includes file i + 1, and the last one holds a plain command. At depth 100,
            // inc100.dat is level 100 and is still accepted; at depth 150, the include inside
            // inc100.dat would open level 101 and is refused there, which is why the message names
            // inc101.dat but locates the problem in inc100.dat.
            dir.write("inc" + std::to_string(i) + ".dat",
                      i < depth ? "INCL inc" + std::to_string(i + 1) + ".dat\n" : std::string("TEMP 300 K\n"));
        }
        const int code = run_binary({"in.dat", "out.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
        const std::string output = read_file(dir.file("out.out"));
        if (depth == 100) {
            EXPECT_EQ(code, 0);
            EXPECT_NE(output.find("Execution terminating normally"), std::string::npos);
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_NE(output.find("######  FATAL ERROR  ######\n"
                              "Include of file \"inc101.dat\" nested deeper than 100 levels.\n"
                              "Problem detected at column 6 of line 1 of the file \"inc100.dat\".\n"),
                  std::string::npos)
            << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
        EXPECT_NE(output.find("Execution terminating due to a fatal error"), std::string::npos);
    }
}

TEST(ProgramDeathTest, a_keyword_registered_twice_at_start_up_is_fatal_before_any_input)
{
    // In this style the child starts the test binary afresh and runs up to the statement, instead
    // of carrying on from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        // The handler is cleared and both words are entered before a Program exists, as happens
        // with keywords registered at start-up. The duplicate therefore has to be remembered until
        // run can report it.
        set_duplicate_keyword_handler(nullptr);
        Keyword a{"TEMP&"};
        // TEMP& accepts longer words that begin with TEMP, so TEMPERATURE collides with it
        // although the two spellings differ.
        Keyword b{"TEMPERATURE"};
        KeywordTable table;
        table.insert(&a);
        table.insert(&b);
        int code = 0;
        {
            // std::exit does not destroy local objects, so this inner block ends the life of
            // Program before the child exits.
            Program program;
            char name[] = "torquinal";
            // run takes writable char pointers, hence the name array; as for main, a null pointer
            // follows the last argument.
            char* argv[] = {name, nullptr};
            code = program.run(1, argv);
        }
        std::exit(code);
    };
    // The pattern is matched against the child's standard error. The group (.|\n)* spans whatever
    // lines stand between the two messages.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1),
                "FATAL ERROR: Duplicate keyword \"TEMPERATURE\"(.|\n)*Execution terminating due to a fatal error");
}

// A program whose commands end in a data fault that nothing catches.
struct FaultyProgram : Program {
    // The exception leaves run_commands uncaught, so it falls to Program::run to report it and
    // return a code.
    void run_commands(Reader&, Writer&) override { throw BadTank(); }
};

TEST(ProgramDeathTest, a_data_fault_that_nothing_caught_is_named_in_the_fatal_report)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        int code = 0;
        {
            TempDir dir;
            dir.write("in.dat", "END\n");
            // The paths are kept in named strings because argv points into their buffers, which
            // must stay alive until run returns.
            std::string input = dir.file("in.dat");
            std::string output = dir.file("out.out");
            FaultyProgram program;
            char name[] = "torquinal";
            char* argv[] = {name, input.data(), output.data(), nullptr};
            code = program.run(3, argv);
        }
        std::exit(code);
    };
    // Here #+ stands for the closing row of # signs, whatever its length. The report must give
    // both the type of the fault and its own description.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1),
                "FATAL ERROR: Unexpected termination  #+\n"
                "Execution terminated because nothing handled the data fault BadTank:\n"
                "A stream without moles or mass was used as a source.\n");
}

TEST(ProgramRun, a_keyword_refused_during_a_run_is_a_counted_input_error)
{
    // A table built from the input (a component named like a table keyword):
    // an ordinary error with the location, and the run goes on.
    testing::DeckRun run("NAME TEMPERATURE\n");
    std::string token;
    // The first read takes NAME and the second TEMPERATURE, which puts the reader at column 6 with
    // TEMPERATURE as its latest word, just as the message below reports.
    run.reader->read_token(token);
    run.reader->read_token(token);
    // The handler is shared by the whole process, so the earlier one is kept and put back for the
    // tests that follow.
    const DuplicateKeywordHandler before = set_duplicate_keyword_handler(&report_duplicate_in_run);
    // The reporting handler has no reader argument and finds the place in the input through the
    // shell. The swap lends it this run's reader; the second swap returns the reader and restores
    // what the shell held before.
    std::swap(shell().run_reader, run.reader);
    Keyword a{"TEMP&"};
    Keyword b{"TEMPERATURE"};
    KeywordTable table;
    table.insert(&a);
    // The refused insert answers false and returns to the caller, so the run can go on; the same
    // clash at start-up is fatal.
    const bool entered = table.insert(&b);
    std::swap(shell().run_reader, run.reader);
    set_duplicate_keyword_handler(before);
    EXPECT_FALSE(entered);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(run.counters.fatal_errors, 0);
    EXPECT_NE(run.output().find("######  ERROR: Duplicate keyword \"TEMPERATURE\"  ######\n"
                                "Problem detected at column 6 of line 1 of the standard input.\n"
                                "Most recent line: \"NAME TEMPERATURE\".\n"
                                "Most recent word: \"TEMPERATURE\".\n"),
              std::string::npos)
        << run.output();
}

TEST(BannerBox, centred_and_wide_lines_start_in_column_one)
{
    std::ostringstream text;
    OutFile file(text);
    // 72 characters plus three spaces and a star on both sides make exactly 80, so the box fills
    // the line and the indent is 0.
    write_banner_box(make_output_list(&file), {std::string(72, 'w')});
    const std::string rule(80, '*');
    EXPECT_EQ(text.str(), "\n" + rule + "\n*" + std::string(78, ' ') + "*\n*   " + std::string(72, 'w') + "   *\n*" +
                              std::string(78, ' ') + "*\n" + rule + "\n");
    std::ostringstream odd;
    OutFile odd_file(odd);
    // The longer line sets the width: 3 + 8 = 11. "ab" is one character short, and the odd space
    // goes to its right, giving three spaces before it and four after.
    write_banner_box(make_output_list(&odd_file), {"ab", "abc"});
    const std::string indent(34, ' ');  // (80 - 11) / 2
    EXPECT_EQ(odd.str(), "\n" + indent + "***********\n" + indent + "*         *\n" + indent + "*   ab    *\n" +
                             indent + "*   abc   *\n" + indent + "*         *\n" + indent + "***********\n");
}

}  // namespace
}  // namespace torquinal
