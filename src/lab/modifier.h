#pragma once

#include <string>

namespace torquinal {

class Fitter;
class Reader;
class UnitFamily;
class Units;
class Writer;

/// One change of one model quantity, requested in the input with a verb and applied again at
/// every evaluation, after the quantity has been set afresh, so that the regression can move
/// a variable between evaluations and see the model respond. The amount is a constant or a
/// regression variable of the laboratory's `Fitter`, read afresh at every use.
///
/// The verbs, with t the target and x the amount (a target holding the missing value is
/// undefined):
///   replace   t = x (converted to SI when the amount has a unit)
///   multiply  t = t x; an undefined t: x = 0 gives 0, x = 1 keeps it undefined, else fails
///   divide    t = t / x, x = 0 fails; an undefined t: x = 1 keeps it, else fails
///   increase  t = t + d, d = x converted minus 0 converted (a unit's offset cancels); an
///             undefined t: x = 0 keeps it, else fails
///   decrease  as increase with t - d
/// A failed operation, or one whose result would not be a finite number, leaves the target as
/// it was. Any other verb word (the "CHU&" command passes its own keyword) always fails.
class Modifier {
public:
    /// `verb` is the word the command was invoked with, as typed; "REP&", "MUL&", "DIV&",
    /// "INCR&" and "DECR&" select the verb (keyword comparison, in this order).
    Modifier(Fitter* fitter, const std::string& verb);
    Modifier(const Modifier&) = delete;
    Modifier& operator=(const Modifier&) = delete;
    virtual ~Modifier();

    /// The update note "UPDATE: <Gerund> <description> by <amount> [unit]." (or "...
    /// (variable N, NAME).") to the results list, when that list is active. Subclasses call it
    /// first, then change their targets.
    virtual void apply(Writer& out);
    /// `check_failure` with the description as what is modified.
    virtual void fail(Writer& out, const std::string& location, int severity);
    /// Chooses the reason ("The result would have been undefined." for a division by 0, a
    /// result beyond the doubles or a verb that always fails; else "The initial value was
    /// undefined.") and writes the failure.
    virtual void check_failure(Writer& out, const std::string& location, const std::string& what, int severity);
    /// `write_failure` with the description as what is modified.
    virtual void report_failure(Writer& out, const std::string& reason, const std::string& location, int severity);
    /// "Could not <verb> <what> by <amount> [unit]." with the location and the reason: a note
    /// (severity 0), a warning (1), an error (2) or a fatal error (3); nothing below the
    /// writer's report threshold.
    virtual void write_failure(Writer& out, const std::string& reason, const std::string& location,
                               const std::string& what, int severity);

    /// Stores the description and reads the amount: a number, or a variable name (defined
    /// earlier in the input), either optionally after "BY"; then, for replace, increase and
    /// decrease with a unit family, a unit word of that family (its default unit assumed, with
    /// an input error, when none follows). Called once, at the end of the command's parsing.
    void read_amount(Reader& in, const std::string& description, const UnitFamily* family);

    /// The current amount: the variable's current value, or the constant.
    double value() const;
    /// Applies the verb's arithmetic to `target` with the current amount. False (target
    /// unchanged) when the change could not be made.
    bool operate(double& target) const;

    const Units* unit() const { return unit_; }
    const std::string& description() const { return description_; }

private:
    enum class Verb { replace, multiply, divide, increase, decrease, other };

    std::string amount_text() const;

    Fitter* fitter_;
    std::string infinitive_;
    std::string gerund_;
    Verb verb_;
    std::string description_;
    std::string variable_name_;
    const Units* unit_ = nullptr;
    double constant_ = 0.0;
    int variable_ = -1;  // the amount's regression variable (index into the fitter's tables), -1 for a constant
    bool with_units_ = true;
    // Set by the last failed operation whose result would not have been a finite number.
    mutable bool result_undefined_ = false;
};

}  // namespace torquinal
