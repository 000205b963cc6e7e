#pragma once

#include <climits>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {

class OutFile;

/// The process-wide counts of fatal errors, errors and warnings with the error
/// and warning limits. A limit is reached when its count is at least the limit.
struct RunCounters {
    int fatal_errors = 0;
    int errors = 0;        // a fatal error counts here too
    int warnings = 0;
    int error_limit = INT_MAX;
    int warning_limit = INT_MAX;

    /// A fatal error was recorded, or a limit is reached.
    bool must_stop() const
    {
        return fatal_errors != 0 || errors >= error_limit || warnings >= warning_limit;
    }
};

/// The run's counters, shared by every writer of the run.
inline constinit RunCounters run_counters{};

/// Ends the run after a fatal error or a reached limit; its message has always
/// been written before it is thrown.
class FatalError : public std::exception {
public:
    const char* what() const noexcept override { return "fatal error"; }
};

/// An internal inconsistency; the user sees the unexpected-exception box, the
/// developer gets the source position.
class LogicError : public std::logic_error {
public:
    explicit LogicError(const std::string& text,
                        std::source_location where = std::source_location::current());
    const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

/// Files that one write operation writes to at once, skipping every file that
/// is not active. The list does not own its files.
struct OutputList {
    std::vector<OutFile*> files;
};

OutputList make_output_list(OutFile* file);
/// Empties the list, then adds the file (when given).
void set_output_list(OutputList& list, OutFile* file);
/// Appends a, then b; a file is skipped when absent or when a file already in
/// the list writes to the same stream buffer.
void add_to_output_list(OutputList& list, OutFile* a, OutFile* b = nullptr);
bool output_list_active(const OutputList& list);
void flush_output_list(const OutputList& list);

/// The line and a line end to every active file, without spacing.
void write_plain_line(const OutputList& list, const std::string& line);
/// On every active file: the larger of `before` and the owed blank lines, the
/// lines, then at least `after` blank lines owed.
void write_lines(const OutputList& list, const std::vector<std::string>& lines, int before, int after);
void write_line(const OutputList& list, const std::string& line, int before, int after);
/// Six fill characters, two blanks, the text without one final '.', two
/// blanks, six fill characters; then the body lines. At least one blank line
/// before, at least one owed after.
void write_headed_line(const OutputList& list, const std::string& text,
                       const std::vector<std::string>& body, char fill);
/// A labelled message: the first line joins the label ("LABEL: first") when
/// label + 2 + first (without its final period) + 16 fits in `width` columns.
/// A negative width means no limit.
void write_boxed_message(const OutputList& list, const std::string& label,
                         const std::vector<std::string>& lines, int width, char fill);
/// A "NOTE" (width 80, '='); never counted, not affected by the report threshold.
void write_note(const OutputList& list, const std::vector<std::string>& lines);
void write_note(const OutputList& list, const std::string& line);

/// The output side of a run: the run counters, the console and standard output
/// files, and three output lists: console only (empty when console and output
/// file share a stream), messages (console, then output file) and results
/// (output file). The `Reader` and the lexer are writers too.
class Writer {
public:
    Writer(RunCounters* counters, OutFile* console, OutFile* output);
    Writer(const Writer&) = default;
    Writer& operator=(const Writer&) = default;
    virtual ~Writer();

    /// A "WARNING" box to the messages list (not while `quiet_messages`); counted. Nothing
    /// while `report_threshold` > 1. Throws `FatalError` when a limit is reached.
    void warning(const std::vector<std::string>& lines);
    /// An "ERROR" box to the messages list, flushed (not while `quiet_messages`); counted.
    /// Nothing while `report_threshold` > 2. Throws `FatalError` when a limit is reached.
    void error(const std::vector<std::string>& lines, int width = 80);
    /// A "FATAL ERROR" box; counts an error and a fatal error; throws `FatalError`.
    [[noreturn]] void fatal_error(const std::vector<std::string>& lines);

    /// Output levels of the console and the standard output file (-1 when absent).
    std::pair<int, int> output_levels() const;

    OutputList& console_only() { return console_only_list; }
    OutputList& messages() { return message_list; }
    OutputList& results() { return results_list; }
    const OutputList& console_only() const { return console_only_list; }
    const OutputList& messages() const { return message_list; }
    const OutputList& results() const { return results_list; }

    RunCounters* counters;
    OutputList console_only_list;
    OutputList message_list;
    OutputList results_list;
    OutFile* console;
    OutFile* output;
    /// Warnings are written only while it is at most 1, errors while at most 2.
    int report_threshold = 1;
    /// While set (the step, derivative and halving evaluations of a regression), warnings and
    /// errors are counted but not written, except one that reaches a limit and ends the run.
    bool quiet_messages = false;

private:
    struct Thresholds {
        int console = 0;
        int output = 0;
    };
    Thresholds open_thresholds();
    void restore_thresholds(const Thresholds& saved);
    void check_limits();
};

/// The closing lines of a run (termination line and, after any warning or
/// error, "Total abnormalities: ..."); afterwards both limits are lifted.
void write_termination_summary(Writer& out);

}  // namespace torquinal
