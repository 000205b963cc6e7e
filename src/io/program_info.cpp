/*
 * Holds what is known about the program and its run in function-local statics, which are built at
 * first use and so can be called even during static initialization.
 */
#include "io/program_info.h"

namespace torquinal {

namespace {

std::vector<FinishAction>& actions()
{
    static std::vector<FinishAction> registered;
    return registered;
}

}  // namespace

std::string& program_name()
{
    static std::string name = "PROGRAM";
    return name;
}

std::string& program_name_lower()
{
    static std::string name = "program";
    return name;
}

std::vector<std::string>& subtitle_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

std::string& program_version()
{
    static std::string version = "1.0";
    return version;
}

RunFiles& run_files()
{
    static RunFiles files;
    return files;
}

void add_finish_action(FinishAction action)
{
    // Null is dropped here, so finish_actions() holds only callable pointers; registering an
    // action twice keeps both entries.
    if (action != nullptr) actions().push_back(action);
}

const std::vector<FinishAction>& finish_actions()
{
    return actions();
}

}  // namespace torquinal
