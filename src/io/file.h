#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace torquinal {

/// A file-name record. `full_path` is the resolved, normalised path (relative
/// when named relative to an empty directory); `working_dir` is the directory a
/// relative `full_path` is opened from; `directory` is `full_path` up to and
/// including its last separator, `name` the rest.
class File {
public:
    /// `working_dir` = the process's current directory; other fields empty.
    File();
    /// Named relative to `base`: takes the base's working directory, then
    /// `set_path(path, base.directory)`, so the file lands beside the base.
    File(const std::string& path, const File& base);
    File(const File&) = default;
    File& operator=(const File&) = default;
    virtual ~File();

    /// Resolves `path` against `directory` (unless absolute), removes "." and
    /// resolvable ".." components, and splits into `directory` and `name`. The
    /// separator is '\\' when either text holds one, else '/'.
    void set_path(const std::string& path, const std::string& directory);
    /// When `dir` is not empty: `working_dir` = `dir` taken relative to the old
    /// working directory. The process's current directory is not changed.
    void change_directory(const std::string& dir);
    /// `change_directory(directory)`, then the path is the bare name.
    void make_relative();
    /// `working_dir` = the process's current directory.
    void record_current_directory();
    /// The stem of `name`, its separator ('.', ' ' or '_', else '.') and `word`,
    /// the word's letter case following the stem: case1.dat + "Out" = case1.out.
    std::string side_file_name(const std::string& word) const;
    /// The path to hand to the operating system: `full_path` resolved against
    /// `working_dir` when relative.
    std::string open_path() const;

    std::string full_path;
    std::string working_dir;
    std::string directory;
    std::string name;
};

/// A `File` that a stream reads or writes; each direction keeps its own buffer.
class IOFile : public File {
public:
    IOFile() = default;
    IOFile(const std::string& path, const File& base) : File(path, base) {}
    /// Named `name`, resolved against `directory_text` (up to its last separator) from the
    /// current directory.
    IOFile(const std::string& name, const std::string& directory_text);
    ~IOFile() override;
};

/// What the file system says about a path or an open input: whether it names a
/// regular file, and the device and inode that identify the file whatever path
/// names it.
struct FileIdentity {
    bool exists = false;
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    /// Both exist and are one file, whatever paths name them.
    bool same_file(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};
FileIdentity identify_file(const std::string& path);
/// What standard output is redirected to (a file, a pipe, a terminal).
FileIdentity identify_standard_output();

/// True when an `OutFile` of this process has the file `id` open for writing: the
/// output file, a side file, or standard output redirected to a file.
bool is_open_for_output(const FileIdentity& id);
/// `is_open_for_output`, for a file the run names as an input: such a file is kept
/// as it is, and the output meant for it is dropped when it is closed.
bool keep_if_open_for_output(const FileIdentity& id);

/// The input files one reader has opened (its primary input and every include),
/// kept for the reader's life, so that no side file is opened over one of them.
class InputRecord {
public:
    InputRecord();
    InputRecord(const InputRecord&) = delete;
    InputRecord& operator=(const InputRecord&) = delete;
    ~InputRecord();

    void add(const FileIdentity& id);
    bool holds(const FileIdentity& id) const;

private:
    std::vector<FileIdentity> files_;
};

/// True when writing `path` would destroy a file of the run: one that a reader
/// reads or has read as input, or one that an `OutFile` writes.
bool is_run_file(const std::string& path);

/// An input stream on a named file, on standard input, or on any buffer.
class InFile : public IOFile, public std::istream {
public:
    /// On standard input.
    InFile();
    /// On an existing stream buffer (not owned); the names stay empty.
    explicit InFile(std::streambuf* buffer);
    /// Named `name`, resolved against `directory_text` (up to its last
    /// separator) from the current directory; then opened.
    InFile(const std::string& name, const std::string& directory_text);
    /// Named relative to `base` (an include beside its including file); then opened.
    InFile(const std::string& name, const File& base);
    ~InFile() override;

    void open();
    void close();
    bool is_open() const;
    /// The file the stream reads; standard input counts as the file it is
    /// redirected from. Nothing exists for other borrowed buffers.
    FileIdentity identity() const;
    /// Reads on standard input (or another borrowed buffer), not an own file.
    bool on_own_buffer() const { return rdbuf() == &file_buffer_; }

    /// When set, the lexer asks for every line with "Enter the next line:".
    int prompt = 0;
    /// 0 until the first line end of the file is read, then '\n' or '\r'.
    char line_terminator = 0;

private:
    std::filebuf file_buffer_;
};

/// An output stream on a named file or on an existing stream's buffer, with
/// the output level, threshold and owed blank lines through which the output
/// lists decide what to write and how to space it.
///
/// A named regular file opened before the run has read its input (the output
/// file) is not emptied when it is opened: its text goes to a scratch file
/// without a name (beside it, else in the system's folder for temporary files)
/// and replaces what the file holds once the input has been read
/// (`settle_outputs`) or when it is closed, unless the run named the file as an
/// input meanwhile (`keep_if_open_for_output`): then the file is left as it was.
/// So no file that the run reads, whenever it comes to read it, is ever emptied
/// or overwritten. A file opened later, a device or a pipe is written directly.
///
/// A named file, and standard output taken with `on_standard_output`, write
/// through the file's own checked buffer: the first write, flush or close that
/// fails keeps the system's error number, every later write of the file is
/// dropped (a file must not go on with a hole in it), and the handler set with
/// `set_output_failure_handler` hears of it at once, once per file. So every
/// output file gets the check by being an `OutFile`; its owner only has to
/// close it (or let it be destroyed) before the run ends. Buffers of other
/// streams (a terminal's, a test's string stream) are written unchecked.
class OutFile : public IOFile, public std::ostream {
public:
    /// On an existing stream's buffer (standard output, standard error, a test
    /// stream); not opened; level INT_MAX, threshold 0.
    explicit OutFile(std::ostream& stream);
    explicit OutFile(std::streambuf* buffer);
    /// Named `name`, resolved against `directory_text`; then opened (its text
    /// replaced when it is closed).
    OutFile(const std::string& name, const std::string& directory_text);
    /// Named relative to `base`; then opened (its text replaced when it is closed).
    OutFile(const std::string& name, const File& base);
    ~OutFile() override;

    /// The process's standard output through the checked buffer (its
    /// descriptor, not the C++ stream): for an output file that standard
    /// output is redirected to. The names stay empty.
    static std::unique_ptr<OutFile> on_standard_output();
    /// Every file the run reads is known (its input has been read): the files that keep
    /// their text until they are closed take what was written to them now and are written
    /// directly from here on, as are the files opened later; a file the run named as an
    /// input stays as it was. So the output file shows the calculations as they go.
    static void settle_outputs();
    /// Files opened from now on keep their text until `settle_outputs` or their close (the
    /// state of a process that has not read its input yet).
    static void unsettle_outputs();

    void open();
    /// Writes the owed blank lines, then closes: a named file's text is replaced
    /// by what was written.
    void close();
    /// Writes to `buffer` instead; refused (fail state) while an own file is open.
    void attach(std::streambuf* buffer);
    /// Level at or above threshold and the stream open.
    bool is_active() const;
    /// When active, writes max(requested, owed) line ends (or the pending page
    /// break); in every case nothing is owed afterwards.
    void skip_lines(int requested);
    /// Raises the owed blank lines to at least `n` (never lowers them).
    void owe_blank_lines(int n)
    {
        if (owed_blank_lines < n) owed_blank_lines = n;
    }

    /// The system's error number of the first failed write, flush or close
    /// since the file was opened; 0 while nothing was lost.
    int write_error() const { return buffer_.error(); }
    /// The system's error number of the last `open` that failed; 0 after one that worked.
    int open_error() const { return open_error_; }
    /// " file \"P\"" (P the path it was opened with) or " standard output",
    /// for messages about the file.
    std::string description() const;

    int owed_blank_lines = 0;
    int output_level = INT_MAX;
    int threshold = 0;
    /// A page break ("\n\n\f\n\n") is emitted by the next `skip_lines`.
    bool page_break = false;

private:
    // A write buffer on a file descriptor that remembers its first failure.
    class CheckedBuffer : public std::streambuf {
    public:
        explicit CheckedBuffer(OutFile& file);
        ~CheckedBuffer() override;
        CheckedBuffer(const CheckedBuffer&) = delete;
        CheckedBuffer& operator=(const CheckedBuffer&) = delete;

        /// Opens `path` for writing (a regular file through a scratch file);
        /// false when it cannot be.
        bool open(const std::string& path);
        /// Writes to `descriptor`, which stays open when the buffer closes.
        void borrow(int descriptor);
        bool is_open() const { return descriptor_ >= 0; }
        /// Writes what is buffered, replaces the named file's text unless it is
        /// kept, and closes; false when anything failed.
        bool close();
        /// Gives a file written through a scratch file its text and writes it directly
        /// from here on (nothing for a file the run keeps).
        void settle();
        int error() const { return error_; }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        bool drain();
        bool replace_target();
        void fail(int error_number);

        OutFile& file_;
        int descriptor_ = -1;  // where the text is written: the file, or its scratch file
        int target_ = -1;      // a regular file written through a scratch file
        bool owned_ = false;
        int error_ = 0;
        std::unique_ptr<char[]> space_;
    };

    struct StandardOutput {};
    explicit OutFile(StandardOutput);

    CheckedBuffer buffer_{*this};
    bool on_standard_output_ = false;
    int open_error_ = 0;
};

/// Hears of an output file that lost output: called once per file, at its
/// first failed write, flush or close, while the run's files are still in use.
/// It must not write to that file. Null: nobody hears of it.
using OutputFailureHandler = void (*)(const OutFile& file);
void set_output_failure_handler(OutputFailureHandler handler);
/// How many output files of this process have lost output, or could not be
/// opened though the run was asked to write them (`count_unopened_output`).
int output_failure_count();
/// A side file the run was asked for could not be opened: like a file that lost
/// output, it makes the run end with exit code 1.
void count_unopened_output();

/// The longest line read from an input file; the rest of a longer line is
/// skipped without being kept.
inline constexpr std::size_t kMaxInputLine = std::size_t{1} << 20;

/// What `read_line` noticed besides the line's text.
struct LineNotes {
    /// The other line-end character stood inside the line (not as the partner
    /// of a CR LF pair): lines that it ended elsewhere were read as one.
    bool joined = false;
    /// The line was longer than `kMaxInputLine`; `line` holds its beginning.
    bool too_long = false;
};

/// Reads one line into `line`. The first line end met decides the file's
/// terminator ('\n' or '\r'); the other character is dropped wherever it occurs,
/// so LF, CR and CR LF files read alike. Sets the fail state when nothing was read.
std::istream& read_line(std::istream& stream, std::string& line, char& terminator, LineNotes* notes = nullptr);

}  // namespace torquinal
