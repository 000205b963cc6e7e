/*
 * Reports the warnings and errors of a run as boxed messages, counts them in the shared
 * RunCounters and throws FatalError once must_stop holds. Warnings and errors take one path: the
 * report level may drop them uncounted, then the file thresholds are opened, the count rises, the
 * tally is told, the box is written, the limits are checked and the thresholds are put back.
 * Failed or unopened output files take a second path that counts but does not check the limits.
 * The closing summary judges the run from the same counters, so it has to come after the messages
 * it sums up.
 */
#include "io/writer.h"

#include <cstring>

#include "io/file.h"

namespace torquinal {

Writer::Writer(RunCounters* run, OutFile* console_file, OutFile* output_file)
    : counters(run), console(console_file), output(output_file)
{
    console_only_list = make_output_list(nullptr);
    message_list = make_output_list(nullptr);
    results_list = make_output_list(output_file);
    // Console-only text must never land in the output file.
    if (console_file != nullptr &&
        (output_file == nullptr || console_file->rdbuf() != output_file->rdbuf())) {
        console_only_list.files.push_back(console_file);
    }
    add_to_output_list(message_list, console_file, output_file);
}

Writer::~Writer() = default;

Writer::Thresholds Writer::open_thresholds()
{
    // A message reaches both files whatever output level the current
    // evaluation gave them.
    Thresholds saved;
    if (console != nullptr) {
        saved.console = console->threshold;
        console->threshold = 0;
    }
    if (output != nullptr) {
        saved.output = output->threshold;
        output->threshold = 0;
    }
    return saved;
}

void Writer::restore_thresholds(const Thresholds& saved)
{
    if (console != nullptr) console->threshold = saved.console;
    if (output != nullptr) output->threshold = saved.output;
}

void Writer::check_limits()
{
    // The thresholds stay open: the termination summary must reach both files.
    if (counters->must_stop()) throw FatalError();
}

void Writer::warning(const std::vector<std::string>& lines)
{
    if (report_threshold > 1) return;
    const Thresholds saved = open_thresholds();
    // Counted first, so that must_stop already sees this warning: with a warning_limit of 3 the
    // third one is written even while quiet_messages is set, and check_limits then throws.
    ++counters->warnings;
    // The message that ends the run is always shown.
    const bool written = !quiet_messages || counters->must_stop();
    // Recorded before check_limits can throw, so the message that ends the run is in the tally
    // too.
    if (tally != nullptr) tally->record("WARNING", lines, written);
    if (written) write_boxed_message(message_list, "WARNING", lines, 80, '#');
    check_limits();
    restore_thresholds(saved);
}

void Writer::error(const std::vector<std::string>& lines, int width)
{
    if (report_threshold > 2) return;
    const Thresholds saved = open_thresholds();
    ++counters->errors;
    const bool written = !quiet_messages || counters->must_stop();
    if (tally != nullptr) tally->record("ERROR", lines, written);
    if (written) {
        write_boxed_message(message_list, "ERROR", lines, width, '#');
        // Flushed before check_limits may throw.
        flush_output_list(message_list);
    }
    check_limits();
    restore_thresholds(saved);
}

void Writer::fatal_error(const std::vector<std::string>& lines)
{
    // The saved thresholds are discarded because the function leaves by a throw. Below,
    // fatal_errors rises as well as errors, which keeps must_stop true whatever the limits are.
    open_thresholds();
    write_boxed_message(message_list, "FATAL ERROR", lines, 80, '#');
    flush_output_list(message_list);
    ++counters->errors;
    ++counters->fatal_errors;
    throw FatalError();
}

void Writer::output_failure(const OutFile& file)
{
    // A separate list leaves out the failed file and any other with a recorded write error. If no
    // file remains, the error is still counted.
    OutputList list;
    for (OutFile* held : message_list.files) {
        if (held != &file && held->write_error() == 0) list.files.push_back(held);
    }
    unconditional_error(list, {"Could not write to" + file.description() + ".",
                               std::string(std::strerror(file.write_error())) + "."});
}

void Writer::unopened_file(const std::string& what, const std::string& path, int open_error)
{
    // As a write failure: written once, whatever the output levels say (the callers
    // report each file once, maybe in a silent evaluation), and never the end of the run.
    const std::vector<std::string> lines =
        open_error == 0
            ? std::vector<std::string>{"The " + what + " file \"" + path + "\" would overwrite a file of the run.",
                                       "It was not opened."}
            : std::vector<std::string>{"Could not open " + what + " file \"" + path + "\".",
                                       std::string(std::strerror(open_error)) + "."};
    count_unopened_output();
    unconditional_error(message_list, lines);
}

// Passes by report_threshold, quiet_messages, the tally and check_limits. The count still rises,
// so an error that reaches the limit here makes the next counted warning or error throw.
void Writer::unconditional_error(const OutputList& list, const std::vector<std::string>& lines)
{
    const Thresholds saved = open_thresholds();
    write_boxed_message(list, "ERROR", lines, 80, '#');
    flush_output_list(list);
    ++counters->errors;
    restore_thresholds(saved);
}

std::pair<int, int> Writer::output_levels() const
{
    return {console != nullptr ? console->output_level : -1, output != nullptr ? output->output_level : -1};
}

void MessageTally::record(const char* label, const std::vector<std::string>& lines, bool written)
{
    // Boxes match on the label and on all their lines. Once shown is set it stays set, even if
    // later repeats are kept back and raise quiet.
    for (Entry& held : entries) {
        if (held.label != label || held.lines != lines) continue;
        if (written) {
            held.shown = true;
        } else {
            ++held.quiet;
        }
        return;
    }
    entries.push_back(Entry{label, lines, written ? 0 : 1, written});
}

void MessageTally::write_kept_back(const OutputList& list, const std::vector<std::string>& origin)
{
    bool any = false;
    for (const Entry& held : entries) any = any || (!held.shown && held.quiet > 0);
    if (any) {
        write_note(list, origin);
        for (const Entry& held : entries) {
            // A box written at least once is left out however often it was also kept back: quiet 4
            // with shown set gives nothing, quiet 4 without it gives "Raised 4 times."
            if (held.shown || held.quiet == 0) continue;
            std::vector<std::string> lines = held.lines;
            lines.push_back(held.quiet == 1 ? std::string("Raised once.")
                                            : "Raised " + std::to_string(held.quiet) + " times.");
            write_boxed_message(list, held.label, lines, 80, '#');
        }
    }
    // Cleared even when nothing was listed, so the next stretch starts empty.
    entries.clear();
}

// ---------------------------------------------------------------------------

void write_termination_summary(Writer& out)
{
    // Copied before the limits are lifted, since the tests below compare against the limits the
    // run had. Lifting them does not undo a fatal error: must_stop stays true through
    // fatal_errors.
    const RunCounters seen = *out.counters;
    out.counters->error_limit = INT_MAX;
    out.counters->warning_limit = INT_MAX;

    std::string line;
    // The first match wins. fatal_error raises errors too, so the fatal case has to be tested
    // before the error cases; one error with an error_limit of 1 reads as excessive errors, not as
    // a normal end.
    if (seen.fatal_errors != 0) line = "Execution terminating due to a fatal error.";
    else if (seen.errors >= seen.error_limit) line = "Execution terminating due to excessive errors.";
    else if (seen.warnings >= seen.warning_limit) line = "Execution terminating due to excessive warnings.";
    else if (seen.errors > 0) line = "Execution terminating normally, but with errors.";
    else if (seen.warnings > 0) line = "Execution terminating normally, but with warnings.";
    else line = "Execution terminating normally.";

    if (seen.warnings > 0 || seen.errors > 0) {
        const std::string body = "Total abnormalities: " + std::to_string(seen.warnings) + " warning" +
                                 (seen.warnings == 1 ? "" : "s") + ", " + std::to_string(seen.errors) +
                                 " error" + (seen.errors == 1 ? "" : "s") + ".";
        write_headed_line(out.message_list, line, {body}, '#');
    } else {
        write_headed_line(out.message_list, line, {}, '=');
    }
}

}  // namespace torquinal
