#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/writer.h"
#include "lab/eos_lab.h"

namespace torquinal {

class Fitter;
class InFile;
class OutFile;
class Reader;

/// The product's display name ("PROGRAM" until the main routine sets it);
/// first banner line, also used in side files.
std::string& program_name();
/// The name in lower case ("program" until set).
std::string& program_name_lower();
/// Banner lines under the name.
std::vector<std::string>& subtitle_lines();
/// "1.0" until set.
std::string& program_version();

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
};
Shell& shell();

/// The laboratory's regression part while a laboratory runs, else null.
inline constinit Fitter* current_fitter = nullptr;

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
    /// 0 after a normal end, 1 after a fatal error, exhausted memory or an
    /// unexpected exception.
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

/// Registers an action for the end of the run, after the termination summary
/// and the time line (the report side files: batch script, gnuplot script,
/// LaTeX files). Actions run in registration order.
void add_finish_action(void (*action)());

/// The starred banner box, centred in 80 columns, on every active file of the list.
void write_banner_box(const OutputList& list, const std::vector<std::string>& lines);

/// Last-resort reports; both write a "FATAL ERROR" box and throw `FatalError`.
[[noreturn]] void report_memory_exhausted();
[[noreturn]] void report_unexpected_exception();

/// The main routine's work: builds `Torquinal`, sets the product's name,
/// subtitle and version, runs, and returns the exit code.
int torquinal_main(int argc, char** argv);

}  // namespace torquinal
