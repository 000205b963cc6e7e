#include "app/program.h"

#include <cstdio>
#include <iostream>
#include <new>

#include "app/file_dialogs.h"
#include "command/keyword.h"
#include "io/file.h"
#include "io/platform.h"
#include "io/reader.h"
#include "io/run_clock.h"
#include "io/text_format.h"

namespace torquinal {

namespace {

char stderr_buffer[4096];
char stdout_buffer[4096];

// Console text is written in blocks; the finish flushes it.
void buffer_stream(std::FILE* stream, char* buffer)
{
    std::fflush(stream);
    std::setvbuf(stream, buffer, _IOFBF, 4096);
}

[[noreturn]] void report_last_resort(const std::vector<std::string>& lines)
{
    Shell& s = shell();
    s.memory_reserve.reset();
    if (!s.output_file && !s.console_file) {
        std::cerr << lines.front() << '\n';
        throw FatalError();
    }
    Writer local(&run_counters, s.console_file.get(), s.output_file.get());
    if (s.console_file) s.console_file->threshold = 0;
    if (s.output_file) s.output_file->threshold = 0;
    write_boxed_message(local.message_list, "FATAL ERROR", lines, 80, '#');
    ++run_counters.errors;
    ++run_counters.fatal_errors;
    throw FatalError();
}

// Keywords registered twice while the program started up: a fault of the
// program itself, reported as the fatal error before any input is read.
void report_start_up_duplicates()
{
    const std::vector<std::string>& texts = unhandled_duplicate_keywords();
    if (texts.empty()) return;
    Shell& s = shell();
    // Only an interactive user is asked to press Return.
    s.wait_for_return = stdin_is_terminal() && stdout_is_terminal();
    Writer out(&run_counters, s.console_file.get(), nullptr);
    out.fatal_error(texts);
}

// An output file that lost output is reported on the run's console and output file.
void report_lost_output(const OutFile& file)
{
    Shell& s = shell();
    Writer local(&run_counters, s.console_file.get(), s.output_file.get());
    local.output_failure(file);
}

}  // namespace

void report_duplicate_in_run(const std::string& text)
{
    Shell& s = shell();
    if (s.run_reader) s.run_reader->input_error(text);
    else if (s.run_writer) s.run_writer->error({text});
}

Shell::Shell() = default;

Shell::~Shell() = default;

void Shell::publish_files()
{
    RunFiles& files = run_files();
    files.output = output_file.get();
    files.primary_input = primary_input.get();
}

Shell& shell()
{
    static Shell instance;
    return instance;
}

bool is_primary_input(const FileIdentity& file)
{
    const Shell& s = shell();
    if (!s.primary_input) return false;
    const FileIdentity input = s.primary_input->identity();
    return input.regular && input.same_file(file);
}

// ---------------------------------------------------------------------------

Program::Program()
{
    Shell& s = shell();
    if (s.instance_count++ == 0) RunClock::resume();
    if (!s.console_file) {
        buffer_stream(stderr, stderr_buffer);
        s.console_file = std::make_unique<OutFile>(std::cerr);
    }
    if (!s.memory_reserve) s.memory_reserve.reset(new char[8192]);
    set_output_failure_handler(&report_lost_output);
}

Program::~Program()
{
    finish();
}

void Program::banner_lines(std::vector<std::string>& lines)
{
    lines.push_back(program_name());
    bool any_subtitle = false;
    for (const std::string& line : subtitle_lines()) any_subtitle = any_subtitle || !line.empty();
    if (any_subtitle) {
        lines.emplace_back();
        for (const std::string& line : subtitle_lines()) {
            if (!line.empty()) lines.push_back(line);
        }
    }
    if (!program_version().empty()) {
        lines.emplace_back();
        lines.push_back("Version " + program_version());
    }
    maker_lines(lines);
}

void Program::maker_lines(std::vector<std::string>& lines)
{
    lines.emplace_back();
    lines.emplace_back("Morrane Technologies");
}

void Program::run_commands(Reader& in, Writer&)
{
    Key_User general;
    general.interpret(in);
}

int Program::run(int argc, char** argv)
{
    RunClock::resume();
    Shell& s = shell();
    try {
        report_start_up_duplicates();
        read_command_line(argc, argv);
        s.run_reader.reset();
        s.run_writer.reset();
        s.run_writer = std::make_unique<Writer>(&run_counters, s.console_file.get(), s.output_file.get());
        s.run_reader = std::make_unique<Reader>(*s.run_writer, *s.primary_input);
        set_duplicate_keyword_handler(&report_duplicate_in_run);
        // The run's time counts from here: command line, dialogs and banner excluded.
        RunClock::resume();
        run_commands(*s.run_reader, *s.run_writer);
        return 0;
    } catch (const FatalError&) {
        return 1;
    } catch (const std::bad_alloc&) {
        try {
            report_memory_exhausted();
        } catch (const FatalError&) {
        }
        return 1;
    } catch (const DataFault& fault) {
        try {
            report_last_resort({"Unexpected termination.",
                                std::string("Execution terminated because nothing handled the data fault ") +
                                    fault.what() + ":",
                                fault.meaning(), "Please report this problem to Morrane Technologies."});
        } catch (const FatalError&) {
        }
        return 1;
    } catch (const LogicError& fault) {
        try {
            report_unexpected_exception();
        } catch (const FatalError&) {
        }
        std::cerr << "Internal error: " << fault.what() << " (" << fault.where().file_name() << ':'
                  << fault.where().line() << ")\n";
        return 1;
    } catch (...) {
        try {
            report_unexpected_exception();
        } catch (const FatalError&) {
        }
        return 1;
    }
}

void Program::read_command_line(int argc, char** argv)
{
    Shell& s = shell();
    s.terminal_input.reset();
    s.primary_input.reset();
    s.output_file.reset();
    s.publish_files();

    const bool input_terminal = stdin_is_terminal();
    const bool output_terminal = stdout_is_terminal();
    s.wait_for_return = input_terminal && output_terminal && argc <= 2;

    if (output_terminal) {
        if (s.console_file) s.console_file->flush();
        buffer_stream(stdout, stdout_buffer);
        s.console_file = std::make_unique<OutFile>(std::cout);
    }

    std::vector<std::string> lines;
    banner_lines(lines);

    Writer local(&run_counters, s.console_file.get(), nullptr);
    owe_blank_lines(local.message_list, 2);
    write_banner_box(local.message_list, lines);
    owe_blank_lines(local.message_list, 2);
    flush_output_list(local.message_list);

    if (input_terminal) {
        s.terminal_input = std::make_unique<InFile>();
        s.terminal_input->prompt = 1;
    }

    // A device other than a terminal (/dev/zero) would be read without end, and a
    // directory is no text: only what ends or what someone feeds is read.
    const std::string only_these = "Only a regular file, a pipe, a socket or a terminal is read as input.";
    if (argc >= 2) {
        const std::string name = argv[1];
        const IOFile named(name, std::string());
        if (input_kind(named.open_path()) == InputKind::endless)
            local.fatal_error({"Could not open file \"" + name + "\".", only_these});
        s.primary_input = std::make_unique<InFile>(name, std::string());
        s.publish_files();
        if (!s.primary_input->is_open()) local.fatal_error({"Could not open file \"" + name + "\"."});
    } else if (!input_terminal) {
        if (standard_input_kind() == InputKind::endless)
            local.fatal_error({"Could not read the standard input.", only_these});
        s.primary_input = std::make_unique<InFile>();
    } else {
        s.primary_input = std::make_unique<InFile>(std::string(), std::string());
        if (!open_input_dialog(*s.primary_input, "Primary Input File")) {
            // Cancelled: the lines are typed at the terminal.
            s.primary_input = std::make_unique<InFile>();
            s.primary_input->prompt = 1;
        }
    }

    s.publish_files();

    // The output file is compared with the input before it is opened: the run's
    // output would replace the input when the run ends.
    if (argc >= 3) {
        const std::string name = argv[2];
        if (is_primary_input(identify_file(IOFile(name, std::string()).open_path())))
            local.fatal_error(
                {"Could not open file \"" + name + "\".", "It is the input file, which it would overwrite."});
        s.output_file = std::make_unique<OutFile>(name, std::string());
        s.publish_files();
        if (!s.output_file->is_active()) local.fatal_error({"Could not open file \"" + name + "\"."});
    } else if (!output_terminal) {
        if (is_primary_input(identify_standard_output()))
            local.fatal_error({"The standard output is the input file.", "The run would read what it writes."});
        s.output_file = OutFile::on_standard_output();
    } else {
        auto chosen = std::make_unique<OutFile>(std::string(), std::string());
        if (open_output_dialog(*chosen, "Standard Output File", "Out")) s.output_file = std::move(chosen);
    }

    s.publish_files();

    // The banner again at the top of the output file, unless that file is the console.
    if (s.output_file && s.output_file->rdbuf() != s.console_file->rdbuf()) {
        set_output_list(local.message_list, s.output_file.get());
        owe_blank_lines(local.message_list, 2);
        write_banner_box(local.message_list, lines);
        owe_blank_lines(local.message_list, 2);
    }
}

void Program::finish()
{
    Shell& s = shell();
    if (--s.instance_count != 0) return;

    const std::string elapsed =
        "Total execution time: " + format_fixed(RunClock::elapsed_seconds(), 2) + " seconds.";

    // The report side files (batch script, gnuplot script, LaTeX files) are
    // written and closed before the summary, so that one that could not be
    // written is counted there.
    {
        Writer side(&run_counters, s.console_file.get(), s.output_file.get());
        for (FinishAction action : finish_actions()) action(side);
    }

    // The output file takes its summary first and is closed, so that a failure
    // to write its last lines is still counted in the console's summary (the
    // file's own summary is lost with them). Its summary is chosen on a copy of
    // the counters, so that the limits are still in force for the console's.
    const bool output_apart = s.output_file && s.console_file && s.output_file->rdbuf() != s.console_file->rdbuf();
    if (output_apart) {
        RunCounters seen = run_counters;
        Writer file_only(&seen, nullptr, s.output_file.get());
        write_termination_summary(file_only);
        write_headed_line(file_only.message_list, elapsed, {}, '=');
        s.output_file->skip_lines(0);
        s.output_file->close();
    }
    Writer local(&run_counters, s.console_file.get(), output_apart ? nullptr : s.output_file.get());
    write_termination_summary(local);
    write_headed_line(local.message_list, elapsed, {}, '=');
    skip_lines(local.message_list, 0);

    if (s.wait_for_return && s.console_file) {
        const OutputList console = make_output_list(s.console_file.get());
        write_headed_line(console, "Hit \"Return\" to exit.", {}, '=');
        flush_output_list(console);
    }
    skip_lines(local.results_list, 0);
    flush_output_list(local.message_list);
    if (s.output_file) s.output_file->close();
    set_output_failure_handler(nullptr);

    if (s.wait_for_return) {
        std::string line;
        std::getline(std::cin, line);
    }
}

// ---------------------------------------------------------------------------

Torquinal::Torquinal() = default;

Torquinal::~Torquinal() = default;

void Torquinal::run_commands(Reader& in, Writer& out)
{
    lab.run(in, out);
}

// ---------------------------------------------------------------------------


void report_memory_exhausted()
{
    report_last_resort({"Dynamic memory exhausted.", "Try to increase the memory available to the program.",
                        "Otherwise, the problem size will have to be reduced."});
}

void report_unexpected_exception()
{
    report_last_resort({"Unexpected termination.", "Execution terminated because of an unexpected exception.",
                        "Please report this problem to Morrane Technologies."});
}

int torquinal_main(int argc, char** argv)
{
    int code = 1;
    {
        Torquinal application;
        program_name() = "Torquinal";
        program_name_lower() = "torquinal";
        subtitle_lines() = {"For Compositional", "Phase Behavior Modeling"};
        program_version() = "2.02";
        code = application.run(argc, argv);
    }
    // Output that could not be written fails the run, however it ended otherwise.
    return output_failure_count() > 0 ? 1 : code;
}

}  // namespace torquinal
