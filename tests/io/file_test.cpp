/*
 * Checks how paths are resolved, how lines are split, when output text reaches its file, and how
 * one file is recognised under several names. Tests on real files work in a temporary folder and
 * read it back to see what is on disk at a given moment. Text for a named file is held back until
 * the file is closed or outputs are settled, so the tests write, flush, look for the old text,
 * then close or settle. Settling and the failure handler act on the whole process, so the tests
 * that change them set them back at the end.
 */
#include "io/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "io/platform.h"
#include "support/deck.h"

namespace torquinal {
namespace {

// One row for set_path: path and dir are its arguments, the rest is what the File holds
// afterwards. In the first row "../b.dat" climbs one level from "C:/work/run/" to "C:/work/b.dat",
// which is split after its last slash.
struct PathCase {
    const char* path;
    const char* dir;
    const char* full_path;
    const char* directory;
    const char* name;
};

// A rooted path ignores dir: "C:/x.dat" with "data" stays as it is. A ".." cancels the folder
// before it, but one with nothing to cancel is kept, and "C:/../a/b/../c" is then left whole, even
// its later "b/..". dir may come with or without a final separator.
const PathCase kPathCases[] = {
    {"../b.dat", "C:/work/run/", "C:/work/b.dat", "C:/work/", "b.dat"},
    {"./in.txt", "data", "data/in.txt", "data/", "in.txt"},
    {"C:/x.dat", "data", "C:/x.dat", "C:/", "x.dat"},
    {"a/b/../../c", "", "c", "", "c"},
    {"../../x", "", "../../x", "../../", "x"},
    {"C:/../a/b/../c", "", "C:/../a/b/../c", "C:/../a/b/../", "c"},
    {"//../a", "", "//../a", "//../", "a"},
    {"/dir/", "", "/dir/", "/dir/", ""},
    {"/", "", "/", "/", ""},
    {"x.dat", "/home/u", "/home/u/x.dat", "/home/u/", "x.dat"},
    {"", "", "", "", ""},
};

std::string backslashed(const char* text)
{
    std::string s = text;
    for (char& c : s) {
        if (c == '/') c = '\\';
    }
    return s;
}

TEST(SetPath, resolution_table_with_both_separators)
{
    for (const PathCase& c : kPathCases) {
        File f;
        f.set_path(c.path, c.dir);
        EXPECT_EQ(f.full_path, c.full_path) << c.path;
        EXPECT_EQ(f.directory, c.directory) << c.path;
        EXPECT_EQ(f.name, c.name) << c.path;

        File b;
        b.set_path(backslashed(c.path), backslashed(c.dir));
        EXPECT_EQ(b.full_path, backslashed(c.full_path)) << c.path;
        EXPECT_EQ(b.directory, backslashed(c.directory)) << c.path;
        // No name in the table holds a separator, so the expected name needs no conversion.
        EXPECT_EQ(b.name, c.name) << c.path;
    }
}

// The split into directory and name looks for the backslash alone here, so name keeps the whole of
// "sub/x.dat" and the directory ends right after "work" and its separator.
TEST(SetPath, a_backslash_directory_makes_slashes_ordinary)
{
    File f;
    f.set_path("sub/x.dat", "C:\\work");
    EXPECT_EQ(f.full_path, "C:\\work\\sub/x.dat");
    EXPECT_EQ(f.directory, "C:\\work\\");
    EXPECT_EQ(f.name, "sub/x.dat");
}

// A dot, underscore or blank marks off the last part of the name, which is replaced: "my_case"
// gives "my_out". Without one the suffix is appended after a dot, as in "run7.out". The suffix
// follows the letter case of the name, and a mixed name such as "Case1.dat" takes "Out" as it was
// passed.
TEST(SideFileName, stem_separator_and_letter_case)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"case1.dat", "case1.out"}, {"CASE1.DAT", "CASE1.OUT"}, {"Case1.dat", "Case1.Out"},
                          {"my_case", "my_out"},      {"run7", "run7.out"},     {"CASE", "CASE.OUT"},
                          {"a b", "a out"}};
    for (const Case& c : cases) {
        File f;
        f.set_path(c.name, "");
        EXPECT_EQ(f.side_file_name("Out"), c.expected) << c.name;
    }
}

// The first line end met decides which character ends lines from then on, and terminator carries
// that choice from call to call; zero means not yet known. In "a\nb\rc\n" it is LF, so the CR
// vanishes and "bc" comes out as one line.
TEST(ReadLine, line_ends)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // In a CR LF text the CR ends the line and the LF after it is dropped. Text after the last
    // line end is a line only if something is left of it: "a\n\r" gives one line, not a second
    // empty one.
    const Case cases[] = {
        {"lf", "a\nb\n", {"a", "b"}},
        {"cr", "a\rb\r", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"crlf_empty_line", "a\r\n\r\nb", {"a", "", "b"}},
        {"lf_first_then_cr_dropped", "a\nb\rc\n", {"a", "bc"}},
        {"no_final_end", "a", {"a"}},
        {"only_other_end", "a\n\r", {"a"}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        char terminator = 0;
        std::vector<std::string> got;
        std::string line;
        while (read_line(in, line, terminator)) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// The other line-end character is dropped everywhere; only where it ended a line
// for whoever wrote the file (not as the partner of a CR LF pair) are lines joined.
TEST(ReadLine, notes_lines_joined_by_a_dropped_line_end)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        std::vector<bool> joined;
    };
    // In "a\r\nb\nc\r\nd\r\n" CR ends the lines, and the LF after "b" follows no CR, so "b" and
    // "c" are joined and flagged. In "b\r\r\nc" only the second CR is the partner of the LF; the
    // first stands alone and sets the flag. A CR as the very last character has nothing after it
    // to join.
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}, {false, false}},
        {"cr", "a\rb\r", {"a", "b"}, {false, false}},
        {"crlf_line_in_lf_file", "a\nb\r\nc\n", {"a", "b", "c"}, {false, false, false}},
        {"cr_at_the_end_of_an_lf_file", "a\nb\r", {"a", "b"}, {false, false}},
        {"lf_alone_in_crlf_file", "a\r\nb\nc\r\nd\r\n", {"a", "bc", "d"}, {false, true, false}},
        {"empty_lf_line_in_crlf_file", "a\r\n\nb\r\n", {"a", "b"}, {false, true}},
        {"cr_alone_in_lf_file", "a\nb\rc\n", {"a", "bc"}, {false, true}},
        {"two_crs_in_lf_file", "a\nb\r\r\nc\n", {"a", "b", "c"}, {false, true, false}},
        // Lines are read in blocks of 8192 characters: a pair or a join across a block's end.
        {"crlf_pair_across_blocks",
         "a\n" + std::string(8190, 'x') + "\r\nc\n",
         {"a", std::string(8190, 'x'), "c"},
         {false, false, false}},
        {"cr_alone_at_a_block_end",
         "a\n" + std::string(8190, 'x') + "\ry\n",
         {"a", std::string(8190, 'x') + "y"},
         {false, true}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        char terminator = 0;
        std::vector<std::string> got;
        std::vector<bool> joined;
        std::string line;
        // One object serves all calls, so read_line must set its flags afresh each time: after the
        // joined "bc", the flag has to be false again for "d".
        LineNotes notes;
        while (read_line(in, line, terminator, &notes)) {
            got.push_back(line);
            joined.push_back(notes.joined);
            EXPECT_FALSE(notes.too_long) << c.name;
        }
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(joined, c.joined) << c.name;
    }
}

TEST(ReadLine, keeps_only_the_beginning_of_a_line_beyond_the_limit)
{
    // Past the first line, whose end decides the terminator, lines are read in blocks.
    std::istringstream in("first\n" + std::string(kMaxInputLine + 5, 'x') + "\nnext\n");
    char terminator = 0;
    std::string line;
    LineNotes notes;
    ASSERT_TRUE(read_line(in, line, terminator, &notes));
    // The line is cut to kMaxInputLine characters, but the 5 beyond the limit must still be
    // consumed up to the line end, or the next call would return them instead of "next".
    ASSERT_TRUE(read_line(in, line, terminator, &notes));
    EXPECT_TRUE(notes.too_long);
    EXPECT_EQ(line.size(), kMaxInputLine);
    ASSERT_TRUE(read_line(in, line, terminator, &notes));
    EXPECT_FALSE(notes.too_long);
    EXPECT_EQ(line, "next");

    std::istringstream exact(std::string(kMaxInputLine, 'y') + "\n");
    ASSERT_TRUE(read_line(exact, line, terminator, &notes));  // the terminator is known: in blocks
    EXPECT_FALSE(notes.too_long);
    EXPECT_EQ(line.size(), kMaxInputLine);
}

TEST(OutFileTest, owed_lines_page_break_and_activity)
{
    std::ostringstream text;
    OutFile file(text);
    EXPECT_TRUE(file.is_active());
    file.owe_blank_lines(2);
    file.owe_blank_lines(1);  // never lowers
    // Writes the larger of the debt and the argument, not their sum: with 2 lines owed and 1 asked
    // for, 2 line feeds come out.
    file.skip_lines(1);
    EXPECT_EQ(text.str(), "\n\n");
    // A pending page break changes the count too: asking for 3 lines adds two line feeds, the form
    // feed and two more line feeds.
    file.page_break = true;
    file.skip_lines(3);
    EXPECT_EQ(text.str(), "\n\n\n\n\f\n\n");
    // At level -1 nothing more reaches the stream, and no debt is left after skip_lines that could
    // come out as blank lines later.
    file.output_level = -1;
    EXPECT_FALSE(file.is_active());
    file.owe_blank_lines(4);
    file.skip_lines(4);
    EXPECT_EQ(file.owed_blank_lines, 0);
    EXPECT_EQ(text.str(), "\n\n\n\n\f\n\n");
}

TEST(OutFileTest, named_files_open_truncate_and_refuse_attach)
{
    testing::TempDir dir;
    dir.write("out.txt", "old content");
    {
        OutFile file(dir.file("out.txt"), std::string());
        ASSERT_TRUE(file.is_active());
        file << "new";
        std::ostringstream other;
        file.attach(other.rdbuf());
        EXPECT_TRUE(file.fail());
        // Inserts do nothing while a stream is in its fail state, so it is cleared before the
        // destructor has to write the owed line, the line feed after "new".
        file.clear();
        file.owe_blank_lines(1);
    }
    EXPECT_EQ(testing::read_file(dir.file("out.txt")), "new\n");
    OutFile missing(dir.file("no/such/dir/out.txt"), std::string());
    EXPECT_FALSE(missing.is_active());
    InFile absent(dir.file("absent.dat"), std::string());
    EXPECT_FALSE(absent.is_open());
    EXPECT_TRUE(absent.fail());
}

// A named file keeps its text while it is written and gets the new text when it is closed,
// as the same file: a hard link sees it, a symbolic link stays one and its target gets it,
// the permissions stay. Nothing else is left in the folder. A file that the run named as an
// input meanwhile keeps its text.
TEST(OutFileTest, a_named_file_is_replaced_when_closed_and_stays_the_same_file)
{
    testing::TempDir dir;
    dir.write("out.txt", "old content\n");
    ASSERT_EQ(chmod(dir.file("out.txt").c_str(), 0640), 0);
    ASSERT_EQ(link(dir.file("out.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("out.txt", dir.file("soft.txt").c_str()), 0);
    const FileIdentity before = identify_file(dir.file("out.txt"));
    // A folder is listed in no particular order, hence the sort before lists are compared. Equal
    // lists show that no helper file lies beside the output, while it is written or afterwards.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> listed = entries();
    {
        OutFile file(dir.file("soft.txt"), std::string());
        ASSERT_TRUE(file.is_active());
        EXPECT_TRUE(is_open_for_output(before));
        file << std::string(100000, 'n') << '\n';  // more than one buffer
        file.flush();
        EXPECT_EQ(testing::read_file(dir.file("out.txt")), "old content\n");
        EXPECT_EQ(entries(), listed);
        file.close();
        EXPECT_FALSE(file.fail());
    }
    const std::string expected = std::string(100000, 'n') + "\n";
    // Reading through the hard link shows that the text went into the existing file; a new file
    // renamed over "out.txt" would leave this name with the old content.
    EXPECT_EQ(testing::read_file(dir.file("hard.txt")), expected);
    EXPECT_TRUE(identify_file(dir.file("out.txt")).same_file(before));
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("soft.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(dir.file("out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), listed);

    {
        OutFile file(dir.file("hard.txt"), std::string());
        file << "dropped\n";
        // Gives up the new text as a whole, what was written before the call as well as what
        // follows. It returns true because an OutFile is writing this file; after the block the
        // same call returns false.
        EXPECT_TRUE(keep_if_open_for_output(identify_file(dir.file("out.txt"))));
        file << "dropped too\n";
    }
    EXPECT_EQ(testing::read_file(dir.file("out.txt")), expected);
    EXPECT_FALSE(keep_if_open_for_output(identify_file(dir.file("out.txt"))));  // nothing writes it now
    EXPECT_EQ(entries(), listed);
}

// Once the run has read its input, the output file takes what was written so far and shows
// the rest as it is written; a file the input named stays as it was, and a file opened then is
// written directly.
TEST(OutFileTest, settled_files_are_written_directly_and_kept_ones_stay)
{
    testing::TempDir dir;
    dir.write("out.txt", "old content\n");
    dir.write("kept.txt", "kept content\n");
    OutFile::unsettle_outputs();
    {
        OutFile out(dir.file("out.txt"), std::string());
        OutFile kept(dir.file("kept.txt"), std::string());
        out << "read\n";
        kept << "dropped\n";
        EXPECT_TRUE(keep_if_open_for_output(identify_file(dir.file("kept.txt"))));
        out.flush();
        EXPECT_EQ(testing::read_file(dir.file("out.txt")), "old content\n");
        // Acts at once on files already open: "read" is in out.txt with no further flush or close,
        // while the kept file is passed over.
        OutFile::settle_outputs();
        EXPECT_EQ(testing::read_file(dir.file("out.txt")), "read\n");
        out << "calculated\n";
        out.flush();
        EXPECT_EQ(testing::read_file(dir.file("out.txt")), "read\ncalculated\n");
        dir.write("later.txt", "old later\n");
        OutFile later(dir.file("later.txt"), std::string());
        later << "new";
        later.flush();
        EXPECT_EQ(testing::read_file(dir.file("later.txt")), "new");
        kept << "dropped too\n";
    }
    EXPECT_EQ(testing::read_file(dir.file("out.txt")), "read\ncalculated\n");
    EXPECT_EQ(testing::read_file(dir.file("kept.txt")), "kept content\n");
    // Goes back to holding text until close, which the test that expects old content after a flush
    // depends on.
    OutFile::unsettle_outputs();
}

TEST(FileTest, relative_to_a_base_and_change_directory)
{
    testing::TempDir dir;
    dir.write("sub/inner/x.dat", "x");
    File base;
    base.set_path(dir.file("sub/main.dat"), "");
    const File beside("inner/x.dat", base);
    EXPECT_EQ(beside.full_path, dir.file("sub/inner/x.dat"));
    EXPECT_EQ(beside.working_dir, base.working_dir);

    File f;
    f.working_dir = dir.path;
    f.change_directory("sub");
    EXPECT_EQ(f.working_dir, dir.file("sub"));
    f.change_directory("not-there");
    EXPECT_EQ(f.working_dir, dir.file("sub"));
    f.set_path("inner/x.dat", "");
    // Moves the directory part into working_dir and leaves the bare name: "sub" with "inner/x.dat"
    // becomes "sub/inner" with "x.dat". open_path joins the two, so the same file is still meant.
    f.make_relative();
    EXPECT_EQ(f.full_path, "x.dat");
    EXPECT_EQ(f.working_dir, dir.file("sub/inner"));
    EXPECT_EQ(f.open_path(), dir.file("sub/inner/x.dat"));
    InFile in(f.name, f);
    EXPECT_TRUE(in.is_open());  // opened from the base's working directory
}

TEST(Platform, directories)
{
    testing::TempDir dir;
    EXPECT_FALSE(current_directory().empty());
    EXPECT_TRUE(make_directory(dir.file("made")));
    // A folder that already exists counts as success; missing parents, as in the next check, are
    // not created.
    EXPECT_TRUE(make_directory(dir.file("made")));
    EXPECT_FALSE(make_directory(dir.file("no/parent")));
}

// The files the handler heard of, in order.
std::vector<const OutFile*>& failed_files()
{
    // The handler is a plain function that receives only the file, so it shares its list with the
    // test through this function. The list outlives a test and has to be cleared before use.
    static std::vector<const OutFile*> files;
    return files;
}

// Keeps only the address, without owning the file: it may be compared while the OutFile lives, and
// later only the number of entries counts.
void record_failure(const OutFile& file)
{
    failed_files().push_back(&file);
}

TEST(OutFileChecks, a_file_that_cannot_be_written_is_reported_once_and_drops_the_rest)
{
    failed_files().clear();
    set_output_failure_handler(&record_failure);
    const int before = output_failure_count();
    {
        // This Linux device opens normally but fails writes with ENOSPC, so the error appears only
        // once the buffer is flushed.
        OutFile full("/dev/full", std::string());
        ASSERT_TRUE(full.is_active());
        EXPECT_EQ(full.write_error(), 0);
        EXPECT_EQ(full.description(), " file \"/dev/full\"");
        full << "lost" << std::endl;  // the flush fails
        EXPECT_EQ(full.write_error(), ENOSPC);
        EXPECT_TRUE(full.bad());
        // Resets the state bits of the stream but not the recorded loss: later text is dropped,
        // the stream fails again, and the handler is not called a second time.
        full.clear();
        full << std::string(200000, 'x');  // more than a buffer: dropped, not written again
        full.flush();
        full.close();
        EXPECT_TRUE(full.fail());
        ASSERT_EQ(failed_files().size(), 1u);
        EXPECT_EQ(failed_files()[0], &full);
        EXPECT_EQ(output_failure_count(), before + 1);
        // Opened again it is a new file with nothing lost yet.
        full.open();
        EXPECT_EQ(full.write_error(), 0);
    }
    // A file that takes its output is never reported, neither on close.
    testing::TempDir dir;
    {
        OutFile fine(dir.file("fine.txt"), std::string());
        fine << std::string(200000, 'y') << '\n';
    }
    EXPECT_EQ(testing::read_file(dir.file("fine.txt")).size(), 200001u);
    EXPECT_EQ(failed_files().size(), 1u);
    EXPECT_EQ(output_failure_count(), before + 1);
    set_output_failure_handler(nullptr);
}

TEST(FileIdentityTest, regular_files_devices_folders_and_names_of_one_file)
{
    testing::TempDir dir;
    dir.write("a.dat", "A\n");
    const FileIdentity a = identify_file(dir.file("a.dat"));
    EXPECT_TRUE(a.exists && a.regular);
    const FileIdentity again = identify_file(dir.file("sub/../a.dat"));
    EXPECT_FALSE(again.exists);  // "sub" does not exist, so neither does the path
    dir.write("sub/b.dat", "B\n");
    const FileIdentity same = identify_file(dir.file("sub/../a.dat"));
    // Inode numbers are unique only within one device, so both numbers must match for it to be the
    // same file.
    EXPECT_TRUE(same.exists && same.device == a.device && same.inode == a.inode);
    const FileIdentity device = identify_file("/dev/zero");
    EXPECT_TRUE(device.exists && !device.regular);
    const FileIdentity folder = identify_file(dir.path);
    EXPECT_TRUE(folder.exists && !folder.regular);
    EXPECT_FALSE(identify_file(dir.file("none.dat")).exists);
    EXPECT_FALSE(identify_file("").exists);
    const InFile in(dir.file("a.dat"), std::string());
    EXPECT_EQ(in.identity().inode, a.inode);
}

// A file that an OutFile writes, or that a live reader's record holds, is a file of the run
// under any of its names; closing the one and destroying the other let it go.
TEST(FileIdentityTest, files_of_the_run_are_those_written_and_those_read)
{
    testing::TempDir dir;
    dir.write("in.dat", "A\n");
    ASSERT_EQ(link(dir.file("in.dat").c_str(), dir.file("hard.dat").c_str()), 0);
    {
        OutFile out(dir.file("out.dat"), std::string());
        ASSERT_TRUE(out.is_active());
        EXPECT_TRUE(is_open_for_output(identify_file(dir.file("./out.dat"))));
        EXPECT_TRUE(is_run_file(dir.file("out.dat")));
        EXPECT_FALSE(is_run_file(dir.file("in.dat")));
        out.close();
        EXPECT_FALSE(is_open_for_output(identify_file(dir.file("out.dat"))));
        EXPECT_FALSE(is_run_file(dir.file("out.dat")));
    }
    {
        // What the record holds counts as a file of the run while the record lives, so the end of
        // this block lets in.dat go. Being read does not make it open for output.
        InputRecord record;
        record.add(identify_file(dir.file("in.dat")));
        EXPECT_TRUE(is_run_file(dir.file("hard.dat")));
        EXPECT_FALSE(is_open_for_output(identify_file(dir.file("in.dat"))));
        EXPECT_FALSE(is_run_file(dir.file("none.dat")));
    }
    EXPECT_FALSE(is_run_file(dir.file("in.dat")));
}

TEST(Platform, kinds_of_primary_input)
{
    testing::TempDir dir;
    dir.write("in.dat", "A\n");
    // Nothing writes to this pipe, so a blocking open for reading would hang; its kind has to be
    // found from the file type alone.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(input_kind(dir.file("in.dat")), InputKind::ends);
    EXPECT_EQ(input_kind(dir.file("fifo")), InputKind::fed);
    EXPECT_EQ(input_kind("/dev/zero"), InputKind::endless);
    EXPECT_EQ(input_kind(dir.path), InputKind::endless);
    EXPECT_EQ(input_kind(dir.file("none.dat")), InputKind::absent);
}

}  // namespace
}  // namespace torquinal
