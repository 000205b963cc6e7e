#include "io/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

FileIdentity identity_of(const struct stat& info)
{
    FileIdentity id;
    id.exists = true;
    id.regular = S_ISREG(info.st_mode);
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    return id;
}

OutputFailureHandler failure_handler = nullptr;
int failure_count = 0;

// A file that an output buffer has open, and whether the run named it as an input.
struct OpenOutput {
    const void* buffer = nullptr;
    FileIdentity file;
    bool kept = false;
};

// The files that output buffers have open. Like the next registry, it is never
// destroyed: files and readers held by other statics (the program shell's) leave it
// at the very end of the process.
std::vector<OpenOutput>& open_outputs()
{
    static auto* const outputs = new std::vector<OpenOutput>;
    return *outputs;
}

void forget_open_output(const void* buffer)
{
    auto& outputs = open_outputs();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].buffer == buffer) {
            outputs.erase(outputs.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void record_open_output(const void* buffer, int descriptor)
{
    forget_open_output(buffer);
    struct stat info {};
    if (fstat(descriptor, &info) == 0) open_outputs().push_back({buffer, identity_of(info), false});
}

bool output_kept(const void* buffer)
{
    for (const OpenOutput& output : open_outputs()) {
        if (output.buffer == buffer) return output.kept;
    }
    return false;
}

// Whether the run has read its input: until then a named regular output file keeps its
// text, which goes to a scratch file (the buffers in `scratch_buffers`).
bool& inputs_known()
{
    static bool known = false;
    return known;
}

std::vector<void*>& scratch_buffers()
{
    static auto* const buffers = new std::vector<void*>;
    return *buffers;
}

void forget_scratch_buffer(const void* buffer)
{
    auto& buffers = scratch_buffers();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        if (buffers[i] == buffer) {
            buffers.erase(buffers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// A file for the text of an output until it is closed, with no name, so that nothing
// is left behind by a run that is stopped: beside the output (its file system takes
// the text, and fills as the output would), else in the system's folder for
// temporary files. -1 when neither can be made.
int scratch_file(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) {
        unlink(pattern.c_str());
    } else {
        std::FILE* elsewhere = std::tmpfile();
        if (elsewhere == nullptr) return -1;
        descriptor = dup(fileno(elsewhere));
        std::fclose(elsewhere);
        if (descriptor < 0) return -1;
    }
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return descriptor;
}

std::vector<const InputRecord*>& live_input_records()
{
    static auto* const records = new std::vector<const InputRecord*>;
    return *records;
}

// Gives the room of a part of a scratch file back: the last part by cutting the file
// short, another, where the system can, as a hole. What the system cannot give back
// stays taken.
void release_scratch(int descriptor, off_t at, off_t length, bool last)
{
    int result = 0;
    if (last) {
        result = ftruncate(descriptor, at);
    } else {
#ifdef FALLOC_FL_PUNCH_HOLE
        result = fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, length);
#else
        static_cast<void>(length);
#endif
    }
    static_cast<void>(result);
}

// Output is written in blocks of this size.
constexpr std::size_t kOutputBufferSize = 65536;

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

FileIdentity identify_file(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return FileIdentity();
    return identity_of(info);
}

bool is_open_for_output(const FileIdentity& id)
{
    for (const OpenOutput& output : open_outputs()) {
        if (output.file.same_file(id)) return true;
    }
    return false;
}

bool keep_if_open_for_output(const FileIdentity& id)
{
    bool open = false;
    for (OpenOutput& output : open_outputs()) {
        if (output.file.same_file(id)) output.kept = open = true;
    }
    return open;
}

InputRecord::InputRecord()
{
    live_input_records().push_back(this);
}

InputRecord::~InputRecord()
{
    auto& records = live_input_records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i] == this) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

void InputRecord::add(const FileIdentity& id)
{
    if (id.exists && !holds(id)) files_.push_back(id);
}

bool InputRecord::holds(const FileIdentity& id) const
{
    for (const FileIdentity& file : files_) {
        if (file.same_file(id)) return true;
    }
    return false;
}

bool is_run_file(const std::string& path)
{
    const FileIdentity id = identify_file(path);
    if (!id.exists) return false;
    if (is_open_for_output(id)) return true;
    for (const InputRecord* record : live_input_records()) {
        if (record->holds(id)) return true;
    }
    return false;
}

FileIdentity identify_standard_output()
{
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0) return FileIdentity();
    return identity_of(info);
}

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

FileIdentity InFile::identity() const
{
    if (on_own_buffer()) return is_open() ? identify_file(open_path()) : FileIdentity();
    // Standard input may be redirected from a file that the input then includes.
    struct stat info {};
    if (rdbuf() != std::cin.rdbuf() || fstat(STDIN_FILENO, &info) != 0) return FileIdentity();
    return identity_of(info);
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
    : IOFile(file_name, directory_text), std::ostream(&buffer_)
{
    open();
}

OutFile::OutFile(const std::string& file_name, const File& base)
    : IOFile(file_name, base), std::ostream(&buffer_)
{
    open();
}

OutFile::OutFile(StandardOutput) : std::ostream(&buffer_), on_standard_output_(true)
{
    buffer_.borrow(STDOUT_FILENO);
}

std::unique_ptr<OutFile> OutFile::on_standard_output()
{
    return std::unique_ptr<OutFile>(new OutFile(StandardOutput{}));
}

OutFile::~OutFile()
{
    close();
}

void OutFile::open()
{
    if (rdbuf() != &buffer_ || on_standard_output_) {
        owed_blank_lines = 0;
        return;
    }
    if (full_path.empty()) {
        open_error_ = ENOENT;
        setstate(std::ios::failbit);
        return;
    }
    buffer_.close();
    if (buffer_.open(open_path())) {
        clear();
        owed_blank_lines = 0;
        open_error_ = 0;
    } else {
        open_error_ = errno != 0 ? errno : EIO;
        setstate(std::ios::failbit);
    }
}

void OutFile::close()
{
    skip_lines(0);
    if (rdbuf() != nullptr) flush();
    rdbuf(&buffer_);
    clear();
    if (!buffer_.close()) setstate(std::ios::failbit);
}

void OutFile::attach(std::streambuf* buffer)
{
    if (buffer_.is_open()) {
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
    return buffer != &buffer_ || buffer_.is_open();
}

std::string OutFile::description() const
{
    if (on_standard_output_) return " standard output";
    return " file \"" + open_path() + "\"";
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

OutFile::CheckedBuffer::CheckedBuffer(OutFile& file) : file_(file) {}

OutFile::CheckedBuffer::~CheckedBuffer()
{
    if (descriptor_ >= 0) forget_open_output(this);
    if (owned_ && descriptor_ >= 0) ::close(descriptor_);
    if (target_ >= 0) {
        forget_scratch_buffer(this);
        ::close(target_);
    }
}

bool OutFile::CheckedBuffer::open(const std::string& path)
{
    close();
    error_ = 0;
    errno = 0;
    // Not truncated: a regular file keeps what it holds until the output is closed, so
    // that a file the run names as an input later is still whole (and then kept).
    const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (target < 0) return false;
    struct stat info {};
    const bool regular = fstat(target, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && !inputs_known()) {
        const int scratch = scratch_file(path);
        if (scratch < 0) {
            const int error_number = errno != 0 ? errno : EIO;
            ::close(target);
            errno = error_number;
            return false;
        }
        descriptor_ = scratch;
        target_ = target;
        scratch_buffers().push_back(this);
    } else if (regular && ftruncate(target, 0) != 0) {
        const int error_number = errno;
        ::close(target);
        errno = error_number;
        return false;
    } else {
        // A device or a pipe: nothing written to it can be read back as a file.
        descriptor_ = target;
    }
    owned_ = true;
    record_open_output(this, target);
    return true;
}

void OutFile::CheckedBuffer::borrow(int descriptor)
{
    close();
    error_ = 0;
    descriptor_ = descriptor;
    owned_ = false;
    record_open_output(this, descriptor_);
}

bool OutFile::CheckedBuffer::close()
{
    if (descriptor_ < 0) return true;
    bool ok = drain();
    if (target_ >= 0) {
        forget_scratch_buffer(this);
        // What the scratch file holds replaces the file's text: after a failed write,
        // the part written before it, as a file written directly would hold.
        if (!output_kept(this)) ok = replace_target() && ok;
        if (::close(target_) != 0) {
            fail(errno);
            ok = false;
        }
        target_ = -1;
    }
    if (owned_ && ::close(descriptor_) != 0) {
        // The descriptor is released whatever close says; only the report remains.
        fail(errno);
        ok = false;
    }
    forget_open_output(this);
    descriptor_ = -1;
    owned_ = false;
    setp(nullptr, nullptr);
    return ok && error_ == 0;
}

void OutFile::CheckedBuffer::settle()
{
    if (target_ < 0 || output_kept(this)) return;
    forget_scratch_buffer(this);
    drain();
    replace_target();
    // The file takes the rest of the text directly, after what the scratch file held; a
    // failure above is kept and reported as any failed write is.
    if (owned_) ::close(descriptor_);
    descriptor_ = target_;
    target_ = -1;
}

void OutFile::settle_outputs()
{
    inputs_known() = true;
    const std::vector<void*> buffers = scratch_buffers();
    for (void* buffer : buffers) static_cast<CheckedBuffer*>(buffer)->settle();
}

void OutFile::unsettle_outputs() { inputs_known() = false; }

// Empties the named file and copies the scratch file's text into it: the file stays
// the one it was (its links, its permissions, the file a link names). Each part read
// leaves the scratch file before it is written, so that where the file system is full
// the copy needs no more room than the scratch file held.
bool OutFile::CheckedBuffer::replace_target()
{
    struct stat info {};
    if (ftruncate(target_, 0) != 0 || fstat(descriptor_, &info) != 0) {
        fail(errno);
        return false;
    }
    if (!space_) space_ = std::make_unique<char[]>(kOutputBufferSize);
    char* const block = space_.get();
    const off_t size = info.st_size;
    off_t at = 0;
    while (at < size) {
        const std::size_t wanted =
            size - at < static_cast<off_t>(kOutputBufferSize) ? static_cast<std::size_t>(size - at) : kOutputBufferSize;
        const ssize_t got = pread(descriptor_, block, wanted, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            fail(got < 0 ? errno : EIO);
            return false;
        }
        release_scratch(descriptor_, at, got, at + got >= size);
        at += got;
        const char* next = block;
        const char* const end = block + got;
        while (next < end) {
            const ssize_t written = ::write(target_, next, static_cast<std::size_t>(end - next));
            if (written > 0) {
                next += written;
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                fail(written < 0 ? errno : EIO);
                return false;
            }
        }
    }
    return true;
}

std::streambuf::int_type OutFile::CheckedBuffer::overflow(int_type c)
{
    if (descriptor_ < 0 || error_ != 0) return traits_type::eof();
    if (!space_) {
        space_ = std::make_unique<char[]>(kOutputBufferSize);
        setp(space_.get(), space_.get() + kOutputBufferSize);
    } else if (!drain()) {
        return traits_type::eof();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutFile::CheckedBuffer::sync()
{
    if (descriptor_ < 0) return 0;
    return drain() ? 0 : -1;
}

// Writes the buffered text. After a failure nothing more is written: the
// buffered text and everything after it is dropped.
bool OutFile::CheckedBuffer::drain()
{
    const char* next = pbase();
    const char* const end = pptr();
    while (error_ == 0 && next < end) {
        const ssize_t written = ::write(descriptor_, next, static_cast<std::size_t>(end - next));
        if (written > 0) {
            next += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            fail(written < 0 ? errno : EIO);
        }
    }
    // After a failure every write comes to `overflow`, which refuses it.
    if (error_ != 0 || !space_) setp(nullptr, nullptr);
    else setp(space_.get(), space_.get() + kOutputBufferSize);
    return error_ == 0;
}

void OutFile::CheckedBuffer::fail(int error_number)
{
    if (error_ != 0) return;
    error_ = error_number != 0 ? error_number : EIO;
    ++failure_count;
    if (failure_handler != nullptr) failure_handler(file_);
}

void set_output_failure_handler(OutputFailureHandler handler)
{
    failure_handler = handler;
}

int output_failure_count()
{
    return failure_count;
}

void count_unopened_output()
{
    ++failure_count;
}

// ---------------------------------------------------------------------------

namespace {

// One line being read: its text (up to the length limit) and what was noticed.
struct LineScan {
    std::string& line;
    bool read_any = false;
    bool joined = false;
    bool too_long = false;
    bool at_start = true;     // nothing consumed yet: right after the previous line end
    bool dropped_cr = false;  // a CR was just dropped (a file whose lines end with LF)

    void text(const char* begin, std::size_t count)
    {
        joined = joined || dropped_cr;
        dropped_cr = false;
        at_start = false;
        read_any = true;
        const std::size_t room = line.size() < kMaxInputLine ? kMaxInputLine - line.size() : 0;
        too_long = too_long || count > room;
        line.append(begin, count < room ? count : room);
    }

    // The other line-end character is dropped. Only the partner of a CR LF pair
    // stands where it ends nothing: the LF right after the CR that ended the
    // previous line, or the CR right before the LF that ends this one. Anywhere
    // else it ended a line for whoever wrote the file.
    void other_end(char c)
    {
        joined = joined || (c == '\n' ? !at_start : dropped_cr);
        dropped_cr = c == '\r';
        at_start = false;
    }

    // Text that may hold the other line-end character, taken a run at a time.
    void text_with(const char* begin, std::size_t count, char other)
    {
        while (count > 0) {
            const void* hit = std::memchr(begin, other, count);
            const std::size_t run =
                hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - begin) : count;
            if (run > 0) text(begin, run);
            if (hit == nullptr) return;
            other_end(other);
            begin += run + 1;
            count -= run + 1;
        }
    }
};

// The first line of a file, whose end decides the terminator: a character at a time.
void scan_first_line(std::istream& stream, char& terminator, LineScan& scan)
{
    std::streambuf* buffer = stream.rdbuf();
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            stream.setstate(std::ios::eofbit);
            return;
        }
        if (c == '\n' || c == '\r') {
            terminator = static_cast<char>(c);
            scan.read_any = true;
            return;
        }
        const char ch = static_cast<char>(c);
        scan.text(&ch, 1);
    }
}

// A later line: taken in blocks up to the terminator, so a long line costs little
// more than copying it.
void scan_line(std::istream& stream, char terminator, LineScan& scan)
{
    const char other = terminator == '\n' ? '\r' : '\n';
    char block[8192];
    for (;;) {
        stream.getline(block, sizeof block, terminator);
        const std::size_t extracted = static_cast<std::size_t>(stream.gcount());
        if (!stream.fail() && !stream.eof()) {
            // The terminator was taken (and counted) but not stored.
            scan.text_with(block, extracted - 1, other);
            scan.read_any = true;
            return;
        }
        scan.text_with(block, extracted, other);
        if (stream.eof()) {
            stream.clear(std::ios::eofbit);
            return;
        }
        stream.clear();  // the block is full: the line goes on
    }
}

}  // namespace

std::istream& read_line(std::istream& stream, std::string& line, char& terminator, LineNotes* notes)
{
    if (!stream.good()) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    line.clear();
    LineScan scan{line};
    if (terminator == 0)
        scan_first_line(stream, terminator, scan);
    else
        scan_line(stream, terminator, scan);
    if (!scan.read_any) stream.setstate(std::ios::failbit);
    if (notes != nullptr) {
        notes->joined = scan.joined;
        notes->too_long = scan.too_long;
    }
    return stream;
}

}  // namespace torquinal
