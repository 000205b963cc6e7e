#pragma once

#include <string>
#include <vector>

namespace torquinal {

class File;
class Writer;

// What the program shell (app/) tells the layers below it about the program and
// its run. The shell fills it in at start-up and whenever it opens the run's
// files; every other layer only reads it or registers a finish action.

/// The product's display name ("PROGRAM" until the shell sets it); first
/// banner line, also used in side files.
std::string& program_name();
/// The name in lower case ("program" until set).
std::string& program_name_lower();
/// Banner lines under the name.
std::vector<std::string>& subtitle_lines();
/// "1.0" until set.
std::string& program_version();

/// The run's standard output file and primary input as the shell opened them,
/// null while absent: the report's side files are named after them and placed
/// beside them.
struct RunFiles {
    const File* output = nullptr;
    const File* primary_input = nullptr;
};
RunFiles& run_files();

/// An action for the end of the run, given the writer of the finish (the run's
/// counters, the console and the standard output file).
using FinishAction = void (*)(Writer& out);
/// Registers an action for the end of the run, after the termination summary
/// and the time line (the report side files: batch script, gnuplot script,
/// LaTeX files). Actions run in registration order.
void add_finish_action(FinishAction action);
/// The registered actions, in registration order.
const std::vector<FinishAction>& finish_actions();

}  // namespace torquinal
