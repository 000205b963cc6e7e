/*
 * Collects the messages of a calculation and turns them into one block of lines for a `Writer`.
 * Each `add` path ends in the overload taking a message pointer, which merges equal texts and
 * raises the list's severity. `flush` then builds the heading and message lines, resets the list
 * and picks the writer call by severity.
 */
#include "io/error_list.h"

#include "io/writer.h"

namespace torquinal {

std::string verdict_heading(const std::string& subject, int severity)
{
    if (subject.empty()) {
        switch (severity) {
        case 1: return "Uncertain results.";
        case 2: return "Doubtful results.";
        default: return "Unable to continue.";
        }
    }
    switch (severity) {
    case 1: return "Uncertain results from " + subject + ".";
    case 2: return "Doubtful results from " + subject + ".";
    default: return "Unable to perform " + subject + ".";
    }
}

// The unnamed severity is ignored; it keeps the signature a `HeadingFunction` needs.
std::string validity_heading(const std::string& subject, int)
{
    return subject.empty() ? "Input not valid." : "Input not valid for " + subject + ".";
}

std::string subject_heading(const std::string& subject, int)
{
    return subject;
}

std::string message_line(const ErrorMsg& message)
{
    if (message.count < 2) return message.text + ".";
    if (message.count == 2) return message.text + " (twice).";
    return message.text + " (" + std::to_string(message.count) + " times).";
}

ErrorList::ErrorList()
{
    messages.reserve(5);
}

ErrorList::~ErrorList() = default;

void ErrorList::add(const DynPtr<ErrorMsg>& message, int severity)
{
    // Raised before the null check, so a null message still counts towards severity.
    if (severity > highest_severity) highest_severity = severity;
    if (!message) return;
    for (const DynPtr<ErrorMsg>& held : messages) {
        if (held->text == message->text) {
            // Adds one whatever count the new message carries: held 2 plus an incoming 3 gives 3.
            ++held->count;
            return;
        }
    }
    messages.push_back(message);
}

void ErrorList::add(const std::string& text, Severity severity)
{
    add(make_dyn<ErrorMsg>(ErrorMsg{text, 1}), static_cast<int>(severity));
}

void ErrorList::add_warning(const std::string& text)
{
    if (collect_warnings) add(text, Severity::warning);
}

void ErrorList::add_error(const std::string& text)
{
    if (collect_errors) add(text, Severity::error);
}

void ErrorList::add_fatal(const std::string& text)
{
    add(text, Severity::fatal);
}

void ErrorList::clear()
{
    messages.clear();
    highest_severity = 0;
    // Switches turned off by a caller come back on after each flush that gets past its threshold
    // test.
    collect_warnings = true;
    collect_errors = true;
}

void ErrorList::flush(Writer& out, const std::string& subject, const std::string& context,
                      HeadingFunction heading)
{
    // Returning here keeps the messages, so they can appear in a later flush once the severity is
    // high enough.
    if (messages.empty() || highest_severity < out.report_threshold) return;
    std::vector<std::string> lines;
    lines.reserve(messages.size() + 2);
    lines.push_back(heading != nullptr ? heading(subject, highest_severity) : subject);
    if (!context.empty()) lines.push_back(context);
    for (const DynPtr<ErrorMsg>& message : messages) lines.push_back(message_line(*message));
    // Saved first because `clear` sets the severity to 0, which would select no box below.
    const int severity = highest_severity;
    clear();
    switch (severity) {
    case 1: out.warning(lines); break;
    case 2: out.error(lines, 80); break;
    case 3: out.fatal_error(lines);
    // A severity outside 1 to 3 writes nothing, though the list is already emptied.
    default: break;
    }
}

}  // namespace torquinal
