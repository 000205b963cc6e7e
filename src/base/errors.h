#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace torquinal {

/// Ends the run after a fatal error or a reached limit; its message has always
/// been written before it is thrown. The program shell catches it, finishes the
/// run (termination summary, side files) and exits with code 1.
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

/// The common base of the faults in the data a calculation was given (a stream
/// without moles, a component without molecular weight, parameters that define
/// no distribution, a failed conversion). Each is thrown where it is found and
/// caught by the command that reports it; one that nothing catches reaches the
/// program shell, which names it in the fatal report. `what()` is the fault's
/// class name.
class DataFault : public std::exception {
public:
    explicit DataFault(const char* name) noexcept : name_(name) {}
    const char* what() const noexcept override { return name_; }
    /// What the fault means, for the fatal report of one that nothing caught.
    virtual std::string meaning() const = 0;

private:
    const char* name_;
};

}  // namespace torquinal
