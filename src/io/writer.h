#pragma once

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "io/output_list.h"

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

/// The warnings and errors of a stretch of the run, each distinct box (label and lines) once:
/// how often it was kept back (`Writer::quiet_messages`) and whether it was also written.
struct MessageTally {
    struct Entry {
        std::string label;  ///< "WARNING" or "ERROR"
        std::vector<std::string> lines;
        int quiet = 0;       ///< times kept back
        bool shown = false;  ///< written at least once
    };
    std::vector<Entry> entries;  // in the order first raised

    void record(const char* label, const std::vector<std::string>& lines, bool written);
    /// Writes every box that was only ever kept back, once, with its count as a last line,
    /// after a note saying where they came from (`origin`); counts nothing. Then forgets
    /// everything.
    void write_kept_back(const OutputList& list, const std::vector<std::string>& origin);
};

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

    /// An output file lost output: the "ERROR" "Could not write to file \"P\"."
    /// with the system's reason, on the files of the messages list that still
    /// write (the failed one may be among them), flushed; counted as an error,
    /// whatever `report_threshold` says. It never ends the run: it may come
    /// from a destructor or from the finish of the run.
    void output_failure(const OutFile& file);
    /// A side file the run was asked for could not be opened: an "ERROR",
    /// written and counted as `output_failure` is (whatever `report_threshold`
    /// and `quiet_messages` say; it never ends the run), and counted with the
    /// files that lost output, so that the run ends with exit code 1. `what` names the file's
    /// kind ("Eclipse"), `path` the file; `open_error` is the system's error
    /// number of the open that failed, or 0 when it was not opened because it
    /// is a file of the run (`is_run_file`):
    ///   Could not open Eclipse file "P".          The Eclipse file "P" would overwrite a file of the run.
    ///   Is a directory.                          It was not opened.
    void unopened_file(const std::string& what, const std::string& path, int open_error);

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
    /// When set, every warning and error is recorded there, written or kept back (not owned).
    MessageTally* tally = nullptr;

private:
    struct Thresholds {
        int console = 0;
        int output = 0;
    };
    Thresholds open_thresholds();
    /// An "ERROR" box on `list` written whatever the output levels say, flushed and
    /// counted; it never ends the run.
    void unconditional_error(const OutputList& list, const std::vector<std::string>& lines);
    void restore_thresholds(const Thresholds& saved);
    void check_limits();
};

/// The closing lines of a run (termination line and, after any warning or
/// error, "Total abnormalities: ..."); afterwards both limits are lifted.
void write_termination_summary(Writer& out);

}  // namespace torquinal
