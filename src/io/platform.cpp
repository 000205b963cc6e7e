#include "io/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace torquinal {

std::string current_directory()
{
    std::vector<char> buffer(4096);
    // Paths longer than the buffer are rare; grow a bounded number of times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

bool make_directory(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO) != 0;
}

bool stdout_is_terminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

namespace {

// A terminal is the only character device a person feeds; `terminal` tells whether
// this one is.
InputKind kind_of(const struct stat& info, bool terminal)
{
    if (S_ISREG(info.st_mode)) return InputKind::ends;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return InputKind::fed;
    if (S_ISCHR(info.st_mode) && terminal) return InputKind::fed;
    return InputKind::endless;
}

}  // namespace

InputKind input_kind(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return InputKind::absent;
    bool terminal = false;
    if (S_ISCHR(info.st_mode)) {
        // Opened without becoming the controlling terminal and without waiting.
        const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            terminal = isatty(descriptor) != 0;
            close(descriptor);
        }
    }
    return kind_of(info, terminal);
}

InputKind standard_input_kind()
{
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return InputKind::absent;
    return kind_of(info, stdin_is_terminal());
}

}  // namespace torquinal
