#include "app/file_dialogs.h"

#include <fstream>
#include <iostream>

#include "app/program.h"
#include "io/file.h"
#include "io/platform.h"
#include "io/run_clock.h"
#include "io/writer.h"

namespace torquinal {

namespace {

// The names of the last output file chosen in a Save dialog.
File& last_output()
{
    static File file;
    return file;
}

// Writes the question to the console and reads the answer from the terminal.
// When standard input is redirected (it then carries the input deck), the
// answer comes from the controlling terminal instead. An empty answer, the end
// of input or no terminal at all means cancelled.
bool ask(const std::string& question, std::string& answer)
{
    OutFile* console = shell().console_file.get();
    if (console != nullptr) {
        console->skip_lines(0);
        *console << question;
        console->flush();
    }
    answer.clear();
    bool got = false;
    if (stdin_is_terminal()) {
        got = static_cast<bool>(std::getline(std::cin, answer));
        if (!got && !std::cin.eof()) std::cin.clear();
    } else {
        std::ifstream terminal("/dev/tty");
        got = terminal.is_open() && static_cast<bool>(std::getline(terminal, answer));
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return got && !answer.empty();
}

// After a failed choice: the wait before the question is asked again.
void wait_before_retry()
{
    if (!shell().terminal_input) return;
    OutFile* console = shell().console_file.get();
    if (console != nullptr) {
        *console << "Hit \"Return\" when ready to try again.";
        console->flush();
    }
    std::string line;
    if (!std::getline(std::cin, line) && !std::cin.eof()) std::cin.clear();
}

// The chosen path made absolute against the dialog's directory.
std::string chosen_path(const std::string& answer, const std::string& dialog_directory)
{
    File chosen;
    chosen.set_path(answer, answer.front() == '/' || dialog_directory.empty() ? std::string()
                                                                               : dialog_directory + "/");
    return chosen.full_path;
}

}  // namespace

bool open_input_dialog(InFile& file, const std::string& title)
{
    RunCounters fresh;
    Writer local(&fresh, shell().console_file.get(), nullptr);
    file.working_dir = current_directory();
    RunClock::pause();
    bool opened = false;
    // Each pass takes one answer from the terminal; the end of input cancels.
    for (;;) {
        file.close();
        std::string answer;
        if (!ask(title + " (file name; empty answer cancels): ", answer)) break;
        File chosen;
        chosen.set_path(chosen_path(answer, file.working_dir), std::string());
        file.set_path(chosen.name, std::string());
        file.working_dir = chosen.directory.size() > 1 ? chosen.directory.substr(0, chosen.directory.size() - 1)
                                                       : chosen.directory;
        file.open();
        file.make_relative();
        if (file.is_open()) {
            opened = true;
            break;
        }
        local.error({"Could not open file \"" + chosen.name + "\"."}, 0);
        wait_before_retry();
    }
    RunClock::resume();
    return opened;
}

bool open_output_dialog(OutFile& file, const std::string& title, const std::string& extension)
{
    Shell& s = shell();
    RunCounters fresh;
    Writer local(&fresh, s.console_file.get(), nullptr);
    File& last = last_output();

    const File* base = &last;
    if (last.full_path.empty()) {
        if (s.output_file) base = s.output_file.get();
        else if (s.primary_input) base = s.primary_input.get();
    }
    std::string proposed = base->name;
    if (proposed.empty()) proposed = last.name;
    if (proposed.empty() && s.output_file) proposed = s.output_file->name;
    if (proposed.empty() && s.primary_input) proposed = s.primary_input->name;
    if (proposed.empty()) proposed = program_name_lower();
    File aux;
    aux.working_dir = base->working_dir;
    aux.set_path(proposed, base->directory);
    std::string proposal = aux.side_file_name(extension);
    if (proposal.size() > 259) proposal.resize(259);

    file.change_directory(base->directory);
    RunClock::pause();
    file.close();
    bool opened = false;
    for (;;) {
        std::string answer;
        const std::string question = title + " (proposed: " + proposal +
                                     "; \"@\" for the console; empty answer cancels): ";
        if (!ask(question, answer)) break;
        // As the Save dialog does, a name without extension gets the default one.
        File typed;
        typed.set_path(answer, std::string());
        if (typed.name.find('.') == std::string::npos && !extension.empty()) answer += "." + extension;

        file.set_path(chosen_path(answer, file.working_dir), std::string());
        file.change_directory(file.directory);
        const bool to_console = file.name == "@" || file.name.rfind("@.", 0) == 0;
        const bool is_input = !to_console && is_primary_input(identify_file(file.open_path()));
        if (to_console) {
            if (s.console_file) file.attach(s.console_file->rdbuf());
        } else if (!is_input) {
            file.open();
            file.make_relative();
        }
        if (file.is_active()) {
            if (!file.full_path.empty()) last = static_cast<const File&>(file);
            opened = true;
            break;
        }
        std::vector<std::string> problem{"Could not open file \"" + file.name + "\"."};
        if (is_input) problem.emplace_back("It is the input file, which it would overwrite.");
        local.error(problem, 0);
        wait_before_retry();
        file.close();
    }
    RunClock::resume();
    return opened;
}

}  // namespace torquinal
