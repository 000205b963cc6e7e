#pragma once

#include <string>

namespace torquinal {

class Command;
class EOSLab;
class Writer;

/// The scope of one numbered calculation of a command. Opening announces the title on the
/// console (level 1; level 2 flushes at once, before a long calculation) and empties the
/// laboratory's calculation list; closing writes the verdict when the list holds a message
/// at or above the writer's report threshold:
///   "Uncertain results from T." (warning box), "Doubtful results from T." (error box) or
///   "Unable to perform T." (fatal box), then the command's location line and the messages,
/// with T the lower-case title and number.
///
/// Every command closes its section explicitly as the last step of its execution:
///   CalcSection section(*this, *owner, out, "Flash Calculation", "flash calculation", n, 1);
///   ... the calculation and its report ...
///   section.close();
/// A verdict that ends the run (a fatal message or a reached limit) is a `FatalError` from
/// `close`, which the program shell turns into the finish of the run and exit code 1. When
/// an exception leaves the calculation before `close`, the destructor still writes the
/// verdict of what was collected, without throwing: the run is ending anyway.
class CalcSection {
public:
    /// `number` > 0 is appended to both titles; `level` 0 quiet, 1 announce, 2 announce now.
    CalcSection(const Command& command, EOSLab& lab, Writer& out, const std::string& title,
                const std::string& lower_title, int number, int level);
    CalcSection(const CalcSection&) = delete;
    CalcSection& operator=(const CalcSection&) = delete;
    ~CalcSection();

    /// Writes the verdict, then leaves two blank lines owed after an announced section's
    /// output. May throw `FatalError`. A second call does nothing.
    void close();

    /// The verdict block of what the list holds now, when there is something to report (the
    /// list is then emptied); may throw `FatalError`. For a command that reports one part of
    /// its calculation before it goes on with the next.
    void report_errors();

    const std::string& title() const { return title_; }
    const std::string& lower_title() const { return lower_title_; }

private:

    Writer* writer_;
    EOSLab* lab_;
    const Command* command_;
    std::string title_;
    std::string lower_title_;
    int level_;
    bool closed_ = false;
};

}  // namespace torquinal
