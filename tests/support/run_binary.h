#pragma once

#include "support/run_program.h"

#include <string>
#include <vector>

namespace torquinal::testing {

/// Runs the real program with `args` in `directory`, standard input from
/// `stdin_path` (or /dev/null), standard output and error into files.
/// Returns its exit code as run_program does.
inline int run_binary(const std::vector<std::string>& args, const std::string& directory,
                      const std::string& stdin_path, const std::string& stdout_path,
                      const std::string& stderr_path)
{
    return run_program(TORQUINAL_BINARY, directory, args, stdin_path, stdout_path, stderr_path);
}

}  // namespace torquinal::testing
