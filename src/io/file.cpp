#include "io/file.h"

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "io/platform.h"

namespace torquinal {

namespace {

bool is_absolute(const std::string& path, char sep)
{
    if (!path.empty() && path[0] == sep) return true;
    return path.size() >= 3 && path[1] == ':' && path[2] == sep;
}

bool directory_exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A directory without its trailing separators (a root keeps its separator).
std::string without_trailing_separator(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool file_status(const InFile& file, struct stat& info)
{
    if (file.on_own_buffer()) return file.is_open() && stat(file.open_path().c_str(), &info) == 0;
    // Standard input may be redirected from a file that the input then includes.
    return file.rdbuf() == std::cin.rdbuf() && fstat(STDIN_FILENO, &info) == 0;
}

}  // namespace

File::File() : working_dir(current_directory()) {}

File::File(const std::string& path, const File& base)
{
    if (&base != this) working_dir = base.working_dir;
    set_path(path, base.directory);
}

File::~File() = default;

void File::set_path(const std::string& path, const std::string& dir)
{
    const char sep = (path.find('\\') != std::string::npos || dir.find('\\') != std::string::npos) ? '\\' : '/';
    if (!dir.empty() && !is_absolute(path, sep)) {
        full_path = dir;
        if (full_path.back() != sep) full_path += sep;
        full_path += path;
    } else {
        full_path = path;
    }
    if (full_path.empty()) {
        directory.clear();
        name.clear();
        return;
    }

    const std::size_t r = (full_path.size() >= 3 && full_path[1] == ':' && full_path[2] == sep) ? 2 : 0;
    const bool rooted = full_path[r] == sep;
    full_path += sep;

    // "/./" becomes "/". Each replacement shortens the path, so this ends.
    const std::string dot{sep, '.', sep};
    for (std::size_t p = full_path.find(dot); p != std::string::npos; p = full_path.find(dot)) {
        full_path.replace(p, 3, 1, sep);
    }

    // Remove "component/../" pairs. Each step either shortens the path or
    // moves s forward, so the loop is bounded by the path length.
    const std::string parent{sep, '.', '.', sep};
    std::size_t s = r;
    while (full_path.size() >= s + 4) {
        const std::size_t p = full_path.find(parent, s);
        if (p == std::string::npos) break;
        std::size_t q = r;
        for (std::size_t i = p; i > r; --i) {
            if (full_path[i - 1] == sep) {
                q = i;
                break;
            }
        }
        const std::size_t length = p - q;
        if (length == 2 && full_path.compare(q, 2, "..") == 0) {
            s = p + 5;
        } else if (length == 1 && full_path[q] == '.') {
            full_path.erase(q, 2);
            s = q + 4;
        } else if (length == 0) {
            break;  // "//.." or a ".." right after the root: leave the rest as it is
        } else {
            full_path.erase(q, length + 4);
            s = q > r ? q - 1 : q;
        }
    }

    if (full_path.size() > r + (rooted ? 1 : 0)) full_path.pop_back();

    const std::size_t last = full_path.rfind(sep);
    if (last == std::string::npos) {
        directory.clear();
        name = full_path;
    } else {
        directory = full_path.substr(0, last + 1);
        name = full_path.substr(last + 1);
    }
}

void File::change_directory(const std::string& dir)
{
    if (dir.empty()) return;
    // The new directory is taken relative to the old working directory; a
    // directory that does not exist leaves the working directory as it was,
    // as a failed change of the current directory would.
    File resolved;
    resolved.set_path(dir, working_dir.empty() || dir[0] == '/' ? std::string() : working_dir + "/");
    const std::string target = without_trailing_separator(resolved.full_path);
    if (directory_exists(target)) working_dir = target;
}

void File::make_relative()
{
    change_directory(directory);
    directory.clear();
    full_path = name;
}

void File::record_current_directory()
{
    working_dir = current_directory();
}

std::string File::side_file_name(const std::string& word) const
{
    const std::size_t cut = name.find_last_of(". _");
    const std::string stem = cut == std::string::npos ? name : name.substr(0, cut);
    const char sep = cut == std::string::npos ? '.' : name[cut];
    bool has_upper = false;
    bool has_lower = false;
    for (char c : stem) {
        has_upper = has_upper || (c >= 'A' && c <= 'Z');
        has_lower = has_lower || (c >= 'a' && c <= 'z');
    }
    std::string w = word;
    for (char& c : w) {
        if (!has_upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (has_upper && !has_lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return stem + sep + w;
}

std::string File::open_path() const
{
    if (full_path.empty() || full_path[0] == '/' || working_dir.empty()) return full_path;
    return working_dir + (working_dir.back() == '/' ? "" : "/") + full_path;
}

IOFile::IOFile(const std::string& name, const std::string& directory_text)
{
    File aux;
    aux.set_path(directory_text, std::string());
    working_dir = aux.working_dir;
    set_path(name, aux.directory);
}

IOFile::~IOFile() = default;

// ---------------------------------------------------------------------------

InFile::InFile() : std::istream(std::cin.rdbuf()) {}

InFile::InFile(std::streambuf* buffer) : std::istream(buffer) {}

InFile::InFile(const std::string& file_name, const std::string& directory_text)
    : IOFile(file_name, directory_text), std::istream(&file_buffer_)
{
    open();
}

InFile::InFile(const std::string& file_name, const File& base)
    : IOFile(file_name, base), std::istream(&file_buffer_)
{
    open();
}

InFile::~InFile()
{
    close();
}

void InFile::open()
{
    if (!on_own_buffer()) {
        line_terminator = 0;
        return;
    }
    if (full_path.empty()) {
        setstate(std::ios::failbit);
        return;
    }
    if (file_buffer_.is_open()) file_buffer_.close();
    // A directory opens like a file on POSIX systems, but its first read fails
    // with an exception from the stream buffer: refuse it here as unreadable.
    const std::string path = open_path();
    if (!directory_exists(path) && file_buffer_.open(path, std::ios::in | std::ios::binary) != nullptr) {
        clear();
        line_terminator = 0;
    } else {
        setstate(std::ios::failbit);
    }
}

bool InFile::same_file(const InFile& other) const
{
    struct stat mine {};
    struct stat theirs {};
    return file_status(*this, mine) && file_status(other, theirs) && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

void InFile::close()
{
    rdbuf(&file_buffer_);
    clear();
    if (file_buffer_.is_open() && file_buffer_.close() == nullptr) setstate(std::ios::failbit);
}

bool InFile::is_open() const
{
    if (rdbuf() == nullptr) return false;
    return !on_own_buffer() || file_buffer_.is_open();
}

// ---------------------------------------------------------------------------

OutFile::OutFile(std::ostream& stream) : std::ostream(stream.rdbuf()) {}

OutFile::OutFile(std::streambuf* buffer) : std::ostream(buffer) {}

OutFile::OutFile(const std::string& file_name, const std::string& directory_text)
    : IOFile(file_name, directory_text), std::ostream(&file_buffer_)
{
    open();
}

OutFile::OutFile(const std::string& file_name, const File& base)
    : IOFile(file_name, base), std::ostream(&file_buffer_)
{
    open();
}

OutFile::~OutFile()
{
    close();
}

void OutFile::open()
{
    if (rdbuf() != &file_buffer_) {
        owed_blank_lines = 0;
        return;
    }
    if (full_path.empty()) {
        setstate(std::ios::failbit);
        return;
    }
    if (file_buffer_.is_open()) file_buffer_.close();
    if (file_buffer_.open(open_path(), std::ios::out | std::ios::trunc | std::ios::binary) != nullptr) {
        clear();
        owed_blank_lines = 0;
    } else {
        setstate(std::ios::failbit);
    }
}

void OutFile::close()
{
    skip_lines(0);
    if (rdbuf() != nullptr) flush();
    rdbuf(&file_buffer_);
    clear();
    if (file_buffer_.is_open() && file_buffer_.close() == nullptr) setstate(std::ios::failbit);
}

void OutFile::attach(std::streambuf* buffer)
{
    if (file_buffer_.is_open()) {
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(buffer);
    clear();
    set_path(std::string(), std::string());
    owed_blank_lines = 0;
}

bool OutFile::is_active() const
{
    if (output_level < threshold) return false;
    const std::streambuf* buffer = rdbuf();
    if (buffer == nullptr) return false;
    return buffer != &file_buffer_ || file_buffer_.is_open();
}

void OutFile::skip_lines(int requested)
{
    if (is_active()) {
        if (page_break) {
            *this << "\n\n\f\n\n";
        } else {
            const int n = requested > owed_blank_lines ? requested : owed_blank_lines;
            for (int i = 0; i < n; ++i) put('\n');
        }
    }
    owed_blank_lines = 0;
    page_break = false;
}

// ---------------------------------------------------------------------------

std::istream& read_line(std::istream& stream, std::string& line, char& terminator)
{
    if (!stream.good()) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    line.clear();
    std::streambuf* buffer = stream.rdbuf();
    bool read_any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            stream.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n' || c == '\r') {
            if (terminator == 0 || terminator == c) {
                terminator = static_cast<char>(c);
                read_any = true;
                break;
            }
            continue;  // the other line-end character of a CR LF file
        }
        line.push_back(static_cast<char>(c));
        read_any = true;
    }
    if (!read_any) stream.setstate(std::ios::failbit);
    return stream;
}

}  // namespace torquinal
