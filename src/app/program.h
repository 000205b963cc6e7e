#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/file.h"
#include "io/program_info.h"
#include "io/writer.h"
#include "lab/eos_lab.h"

namespace torquinal {

class InFile;
class OutFile;
class Reader;

/// The process-wide objects of the program shell. Members are destroyed in
/// reverse order: the reader and writer before the files they use.
struct Shell {
    int instance_count = 0;
    bool wait_for_return = true;
    /// Notes, warnings and errors besides the output file: standard error, or
    /// standard output when that is a terminal.
    std::unique_ptr<OutFile> console_file;
    std::unique_ptr<OutFile> output_file;      // the standard output file, or none
    std::unique_ptr<InFile> primary_input;
    std::unique_ptr<InFile> terminal_input;    // only when standard input is a terminal
    std::unique_ptr<char[]> memory_reserve;    // released when memory runs out
    std::unique_ptr<Writer> run_writer;
    std::unique_ptr<Reader> run_reader;

    Shell();
    ~Shell();

    /// Tells the layers below which output file and primary input the run has
    /// (`run_files`); called whenever either changes.
    void publish_files();
};
Shell& shell();

/// True when `file` is the primary input, whatever path names it: opening it as
/// the output file would empty the input. Only a regular file is compared; a
/// terminal may be input and output at once.
bool is_primary_input(const FileIdentity& file);

/// The handler of keyword spellings refused while a run is under way (a table
/// built from the input, e.g. a component named like a table keyword): an
/// ordinary, counted input error with the location lines, and the run goes on.
void report_duplicate_in_run(const std::string& text);

/// The application shell. The first live object restarts the run clock and
/// creates the console and the memory reserve; destroying the last one
/// finishes the run (termination summary, total execution time, report files,
/// wait for Return in interactive use).
class Program {
public:
    Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    virtual ~Program();

    /// The banner: the name, the subtitle lines, "Version V", the maker lines.
    virtual void banner_lines(std::vector<std::string>& lines);
    /// An empty line and "Morrane Technologies".
    virtual void maker_lines(std::vector<std::string>& lines);
    /// Interprets the whole input; the base uses a plain immediate context in
    /// which only the general directives are known.
    virtual void run_commands(Reader& in, Writer& out);

    /// The whole run: command line, banner, reader and writer, the commands.
    /// 0 after a normal end, 1 after a fatal error, exhausted memory, a data
    /// fault that nothing caught or an unexpected exception. A keyword
    /// registered twice at start-up is the fatal error before anything else.
    int run(int argc, char** argv);
    /// Chooses console, primary input and standard output file and writes the banner.
    void read_command_line(int argc, char** argv);

    /// The end of the run; does its work only when the last object goes.
    static void finish();
};

/// The application: holds the laboratory and runs it.
class Torquinal : public Program {
public:
    Torquinal();
    ~Torquinal() override;

    void run_commands(Reader& in, Writer& out) override;

    EOSLab lab;
};

/// Last-resort reports; both write a "FATAL ERROR" box and throw `FatalError`.
[[noreturn]] void report_memory_exhausted();
[[noreturn]] void report_unexpected_exception();

/// The main routine's work: builds `Torquinal`, sets the product's name,
/// subtitle and version, runs, and returns the exit code.
int torquinal_main(int argc, char** argv);

}  // namespace torquinal
