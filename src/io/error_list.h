#pragma once

#include <string>
#include <vector>

#include "base/ptr_to.h"

namespace torquinal {

class Writer;

enum class Severity { warning = 1, error = 2, fatal = 3 };

/// One collected message with the number of times it was added.
struct ErrorMsg {
    std::string text;  // normally without a final period
    int count = 1;
};

/// Builds the heading of a flushed list from its subject and highest severity.
using HeadingFunction = std::string (*)(const std::string& subject, int severity);

/// "Uncertain results from S." (1), "Doubtful results from S." (2), "Unable to
/// perform S." (3); with an empty subject "Uncertain results.", "Doubtful
/// results.", "Unable to continue.".
std::string verdict_heading(const std::string& subject, int severity);
/// "Input not valid for S." or "Input not valid.".
std::string validity_heading(const std::string& subject, int severity);
/// The subject unchanged.
std::string subject_heading(const std::string& subject, int severity);

/// The printed line of one message: text + "." (once), " (twice)." or " (N times).".
std::string message_line(const ErrorMsg& message);

/// The problems of one calculation: equal texts merged and counted, the highest
/// severity kept (0 none, 1 warning, 2 error, 3 fatal), written as one box.
class ErrorList {
public:
    ErrorList();
    ~ErrorList();

    /// Merges a message at `severity` (ignores the switches); an equal text
    /// (case-sensitive) only raises the held message's count.
    void add(const DynPtr<ErrorMsg>& message, int severity);
    void add(const std::string& text, Severity severity);
    void add_warning(const std::string& text);  // only while collect_warnings
    void add_error(const std::string& text);    // only while collect_errors
    void add_fatal(const std::string& text);

    /// When not empty and the highest severity reaches the writer's report
    /// threshold: writes heading(subject, severity), the context line (when not
    /// empty) and every message line as a warning, error or fatal-error box,
    /// after emptying the list. May throw `FatalError` (always at severity 3).
    void flush(Writer& out, const std::string& subject, const std::string& context,
               HeadingFunction heading);

    /// Drops every message; severity 0; both switches on.
    void clear();

    bool empty() const { return messages.empty(); }
    bool successful() const { return highest_severity < 3; }

    std::vector<DynPtr<ErrorMsg>> messages;
    int highest_severity = 0;
    bool collect_warnings = true;
    bool collect_errors = true;
};

}  // namespace torquinal
