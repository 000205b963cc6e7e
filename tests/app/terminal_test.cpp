// The interactive forms of the program: both standard streams on a terminal,
// file names asked for on the console.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/deck.h"

namespace torquinal {
namespace {

using testing::read_file;
using testing::TempDir;

// Runs the program as the child of a pseudo-terminal and plays the user at the other end. The one
// descriptor master_ carries both what the program prints and what the test types. Everything
// printed is gathered in screen_, and seen_ marks how far the expectations have got, so a test is
// a strict dialogue of expect and type calls that ends with exit_code.
class Terminal {
public:
    Terminal(const std::string& directory, const std::string& stdin_path = std::string())
    {
        // forkpty returns twice: the child gets the new terminal as its standard input, output and
        // error, while the parent gets the other end in master_.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            // File names typed by a test are relative, so the child must stand in the test's
            // directory first. Failures leave through _exit, which skips the exit handlers and
            // buffers inherited from the test process; 126 and 127 would then show up as the exit
            // code.
            if (chdir(directory.c_str()) != 0) _exit(126);
            if (!stdin_path.empty()) {
                const int in = open(stdin_path.c_str(), O_RDONLY);
                if (in < 0) _exit(126);
                // Only standard input is replaced; output stays on the terminal, which gives the
                // half-redirected form of the program.
                dup2(in, 0);
            }
            std::string program = TORQUINAL_BINARY;
            char* argv[] = {program.data(), nullptr};
            execv(program.c_str(), argv);
            _exit(127);
        }
    }
    ~Terminal()
    {
        // A failed ASSERT leaves a test while the program may still be waiting for an answer.
        // Killing it first keeps waitpid from blocking, and waitpid then removes the zombie.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads the screen until `text` appears after what was already seen.
    bool expect(const std::string& text, int timeout_ms = 20000)
    {
        // The deadline is fixed once, so the timeout covers the whole call however many small
        // reads arrive.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // The search restarts at seen_ instead of at the newest chunk, so a text split over two
        // reads is still found. It also runs before any read, because an earlier read may already
        // have brought the text.
        while (screen_.find(text, seen_) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            // Once the child has closed its side, read gives an error or 0. All that came before
            // has been searched by then, so the text can no longer appear.
            if (n <= 0) return false;
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        // Moving past the match makes successive calls ordered: a prompt expected twice must
        // really have been printed twice.
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }
    // ASSERT_EQ needs a function returning void, and on a short write it leaves only this
    // function, not the calling test.
    void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), (ssize_t)text.size()); }
    int exit_code()
    {
        // Blocks until the program ends, so the last prompt must have been answered before. A
        // program ended by a signal has no exit status and gives -1.
        int status = 0;
        waited_ = waitpid(pid_, &status, 0) == pid_;
        return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    // True once the child has been reaped; its process number may then belong to another process
    // and must not be signalled.
    bool waited_ = false;
    std::string screen_;
    // Index in screen_ just behind the last match.
    std::size_t seen_ = 0;
};

TEST(TerminalRun, both_files_chosen_on_the_console)
{
    TempDir dir;
    dir.write("case1.dat", "END\n");
    Terminal t(dir.path);
    ASSERT_TRUE(t.expect("Torquinal")) << t.screen();
    ASSERT_TRUE(t.expect("Primary Input File")) << t.screen();
    t.type("case1.dat\n");
    ASSERT_TRUE(t.expect("Standard Output File (proposed: case1.out;")) << t.screen();
    // The input as the output file would be emptied before it is read: asked again.
    t.type("./case1.dat\n");
    // The answer "./case1.dat" is recognised as the input file although it is spelled differently.
    // The text contains "\r\n" because the terminal turns each newline the program writes into
    // that pair.
    ASSERT_TRUE(t.expect("Could not open file \"case1.dat\".\r\nIt is the input file, which it would overwrite."))
        << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" when ready to try again.")) << t.screen();
    t.type("\n");
    ASSERT_TRUE(t.expect("Standard Output File")) << t.screen();
    t.type("result\n");  // the default extension is added
    ASSERT_TRUE(t.expect("Execution terminating normally")) << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" to exit")) << t.screen();
    t.type("\n");
    EXPECT_EQ(t.exit_code(), 0);
    // The typed name "result" had no extension and became "result.Out", whereas the proposal above
    // ended in ".out"; on a case-sensitive file system the difference matters.
    const std::string output = read_file(dir.file("result.Out"));
    EXPECT_NE(output.find("Now reading file \"case1.dat\""), std::string::npos) << output;
    EXPECT_NE(output.find("Morrane Technologies"), std::string::npos);
    // The refused answer must not have emptied the input file.
    EXPECT_EQ(read_file(dir.file("case1.dat")), "END\n");
}

TEST(TerminalRun, cancelled_dialogs_read_typed_lines_without_output_file)
{
    TempDir dir;
    Terminal t(dir.path);
    ASSERT_TRUE(t.expect("Primary Input File")) << t.screen();
    t.type("\n");
    ASSERT_TRUE(t.expect("Standard Output File")) << t.screen();
    t.type("\n");
    ASSERT_TRUE(t.expect("Enter the next line:")) << t.screen();
    t.type("FOO 1\n");
    ASSERT_TRUE(t.expect("Keyword \"FOO\" not recognized")) << t.screen();
    ASSERT_TRUE(t.expect("Enter the next line:")) << t.screen();
    // Character 4 is the terminal's end-of-file key. Typed at the start of a line, it makes the
    // program's read return nothing, which ends the typed input.
    t.type("\x04");
    ASSERT_TRUE(t.expect("Execution terminating due to excessive errors")) << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" to exit")) << t.screen();
    t.type("\n");
    EXPECT_EQ(t.exit_code(), 1);
}

TEST(TerminalRun, an_empty_output_answer_writes_the_results_nowhere)
{
    // The prompts as the README quotes them; cancelled, the output file is none: the
    // mixture's table reaches no file and not the terminal, the notes and summary do.
    TempDir dir;
    dir.write("in.dat", "CHAR GAS\nComp  MW  TC  PC  AF\n          K   bar\nC1\nC7    96  550 30  0.35\nEND\n"
                        "MIX FEED 0.5 0.5\n");
    Terminal t(dir.path);
    ASSERT_TRUE(t.expect("Primary Input File (file name; empty answer cancels): ")) << t.screen();
    t.type("in.dat\n");
    ASSERT_TRUE(t.expect("Standard Output File (proposed: in.out; \"@\" for the console; empty answer cancels): "))
        << t.screen();
    t.type("\n");
    ASSERT_TRUE(t.expect("Now reading file \"in.dat\"")) << t.screen();
    ASSERT_TRUE(t.expect("Execution terminating normally")) << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" to exit")) << t.screen();
    t.type("\n");
    EXPECT_EQ(t.exit_code(), 0);
    // screen() holds only what expect has read. As the exit prompt was matched, all that was
    // printed before it is included, and the absence of the table means something.
    EXPECT_EQ(t.screen().find("Compositions"), std::string::npos) << t.screen();
    // Both endings are checked, since the proposal uses ".out" and the added default extension is
    // ".Out".
    EXPECT_FALSE(std::filesystem::exists(dir.file("in.out")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("in.Out")));
}

TEST(TerminalRun, retry_after_a_file_that_cannot_be_opened_and_console_output)
{
    TempDir dir;
    dir.write("in.dat", "END\n");
    Terminal t(dir.path);
    ASSERT_TRUE(t.expect("Primary Input File")) << t.screen();
    t.type("absent.dat\n");
    ASSERT_TRUE(t.expect("######  ERROR  ######\r\nCould not open file \"absent.dat\".")) << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" when ready to try again.")) << t.screen();
    t.type("\n");
    // After the failed open the whole question is put again, so the next answer is a fresh file
    // name.
    ASSERT_TRUE(t.expect("Primary Input File")) << t.screen();
    t.type("in.dat\n");
    ASSERT_TRUE(t.expect("Standard Output File")) << t.screen();
    t.type("@\n");
    ASSERT_TRUE(t.expect("Now reading file \"in.dat\"")) << t.screen();
    ASSERT_TRUE(t.expect("Hit \"Return\" to exit")) << t.screen();
    t.type("\n");
    EXPECT_EQ(t.exit_code(), 0);
    // The banner was written once: output file and console share the terminal.
    std::size_t banners = 0;
    // Counts every occurrence up to the exit prompt; a second banner would come from treating
    // console and output file as separate targets.
    for (std::size_t p = t.screen().find("Morrane"); p != std::string::npos; p = t.screen().find("Morrane", p + 1)) {
        ++banners;
    }
    EXPECT_EQ(banners, 1u);
}

TEST(TerminalRun, redirected_input_asks_only_for_the_output_file_on_the_terminal)
{
    TempDir dir;
    dir.write("deck.dat", "END\n");
    Terminal t(dir.path, dir.file("deck.dat"));
    // With no input file name to derive a proposal from, the program's own name is used.
    ASSERT_TRUE(t.expect("Standard Output File (proposed: torquinal.out;")) << t.screen();
    // The answer reaches the program through the terminal although its standard input is the deck
    // file. The name has an extension already and is kept as typed.
    t.type("run.txt\n");
    EXPECT_EQ(t.exit_code(), 0);  // no wait for Return: standard input is not a terminal
    const std::string output = read_file(dir.file("run.txt"));
    EXPECT_NE(output.find("Now reading standard input"), std::string::npos) << output;
}

}  // namespace
}  // namespace torquinal
