#pragma once

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace torquinal::testing {

/// Runs `program` with `args` in `directory`, standard input from `stdin_path` (or
/// /dev/null), standard output and error into files. Returns the exit code, 128 + the
/// signal number when a signal ended it, or -1 when it could not be run or waited for.
inline int run_program(const std::string& program, const std::string& directory,
                       const std::vector<std::string>& args, const std::string& stdin_path,
                       const std::string& stdout_path, const std::string& stderr_path)
{
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        std::string path = program;
        argv.push_back(path.data());
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace torquinal::testing
