/*
 * Carries one requested change from the input to the number it alters. The constructor fixes the
 * verb and its wording, and read_amount stores the amount, its unit and the description while the
 * input is parsed. At an evaluation, apply writes the note, operate does the arithmetic on the
 * caller's number, and the failure methods word the message when operate returns false.
 * check_failure relies on the flag left by the latest operate and on the current amount, so it has
 * to run before either changes.
 */
#include "lab/modifier.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "command/keyword.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/fitter.h"
#include "units/unit_reading.h"
#include "units/units.h"

namespace torquinal {

namespace {

constexpr const char* kUndefinedResult = "The result would have been undefined.";
constexpr const char* kUndefinedInitial = "The initial value was undefined.";

// The unit's last display label before the first empty one ("" when the first is empty).
std::string last_label(const Units& unit)
{
    std::string last;
    for (const std::string& label : unit.labels()) {
        if (label.empty()) break;
        last = label;
    }
    return last;
}

}  // namespace

Modifier::Modifier(Fitter* fitter, const std::string& verb) : fitter_(fitter)
{
    struct VerbForm {
        const char* spelling;
        Verb verb;
        const char* infinitive;
        const char* gerund;
    };
    // The table is searched from the top and the first spelling that matches wins.
    static const VerbForm forms[] = {
        {"REP&", Verb::replace, "replace ", "Replacing "},
        {"MUL&", Verb::multiply, "multiply ", "Multiplying "},
        {"DIV&", Verb::divide, "divide ", "Dividing "},
        {"INCR&", Verb::increase, "increase ", "Increasing "},
        {"DECR&", Verb::decrease, "decrease ", "Decreasing "},
    };
    for (const VerbForm& form : forms) {
        if (keyword_compare(form.spelling, verb) == 0) {
            verb_ = form.verb;
            infinitive_ = form.infinitive;
            gerund_ = form.gerund;
            // A factor has no unit, and it starts at 1, the value that leaves a product or
            // quotient as it was. The other verbs start at 0 and may read a unit.
            if (verb_ == Verb::multiply || verb_ == Verb::divide) {
                constant_ = 1.0;
                with_units_ = false;
            }
            return;
        }
    }
    // An unknown word is quoted in the messages: chu gives "chu" for the infinitive and "Chu"-ing
    // for the gerund.
    verb_ = Verb::other;
    infinitive_ = "\"" + verb + "\" ";
    std::string capital = verb;
    // toupper is defined only for unsigned char values and EOF, hence the inner cast.
    if (!capital.empty()) capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    gerund_ = "\"" + capital + "\"-ing ";
}

Modifier::~Modifier() = default;

double Modifier::value() const
{
    return variable_ >= 0 && fitter_ != nullptr ? fitter_->current_value(variable_) : constant_;
}

// The new value is built in a local copy and stored at the end, so a false return leaves the
// target untouched. True can also mean that nothing changed: an undefined target with a neutral
// amount counts as done.
bool Modifier::operate(double& target) const
{
    // Cleared first, so that the flag describes this call and not an earlier one.
    result_undefined_ = false;
    const double x = value();
    const bool defined = !is_missing(target);
    double result = target;
    switch (verb_) {
    case Verb::replace:
        // The missing value is stored as it is: it has no unit.
        result = unit_ != nullptr && !is_missing(x) ? unit_->to_si(x) : x;
        break;
    case Verb::multiply:
        if (defined) result = target * x;
        else if (x == 0.0) result = 0.0;
        else return x == 1.0;
        break;
    case Verb::divide:
        // Tested before the zero divisor, so a missing target is never divided; x = 0 fails here
        // as well.
        if (!defined) return x == 1.0;
        if (x == 0.0) return false;
        result = target / x;
        break;
    case Verb::increase:
    case Verb::decrease: {
        if (!defined) return x == 0.0;
        // A difference: the unit's factor acts, its offset cancels.
        const double d = unit_ != nullptr ? unit_->to_si(x) - unit_->to_si(0.0) : x;
        // With Fahrenheit converted to kelvin, an amount of 18 changes the target by 10, because
        // the 32 degree offset has dropped out.
        result = verb_ == Verb::increase ? target + d : target - d;
        break;
    }
    case Verb::other:
        return false;
    }
    // An overflow would hand infinities to the model; the target keeps its value instead.
    if (!std::isfinite(result)) {
        result_undefined_ = true;
        return false;
    }
    target = result;
    return true;
}

std::string Modifier::amount_text() const { return format_general(value(), 6); }

void Modifier::apply(Writer& out)
{
    if (!output_list_active(out.results())) return;
    std::string text = gerund_ + description_ + " by " + amount_text();
    if (unit_ != nullptr && !unit_->label().empty()) text += " " + unit_->label();
    // The index counts from 0 and the message from 1, so index 2 is shown as variable 3.
    text += variable_ >= 0 ? " (variable " + std::to_string(variable_ + 1) + ", " + variable_name_ + ")." : ".";
    write_boxed_message(out.results(), "UPDATE", {text}, -1, '*');
}

void Modifier::fail(Writer& out, const std::string& location, int severity)
{
    check_failure(out, location, description_, severity);
}

void Modifier::check_failure(Writer& out, const std::string& location, const std::string& what, int severity)
{
    if (severity < out.report_threshold) return;
    // For a division the zero is looked up again in the current amount, so a missing target
    // divided by 0 is also reported as an undefined result.
    const bool undefined_result =
        (verb_ == Verb::divide && value() == 0.0) || verb_ == Verb::other || result_undefined_;
    write_failure(out, undefined_result ? kUndefinedResult : kUndefinedInitial, location, what, severity);
}

void Modifier::report_failure(Writer& out, const std::string& reason, const std::string& location, int severity)
{
    write_failure(out, reason, location, description_, severity);
}

void Modifier::write_failure(Writer& out, const std::string& reason, const std::string& location,
                             const std::string& what, int severity)
{
    if (severity < out.report_threshold) return;
    std::string first = "Could not " + infinitive_ + what + " by " + amount_text();
    if (unit_ != nullptr) {
        const std::string label = last_label(*unit_);
        if (!label.empty()) first += " " + label;
    }
    first += ".";
    std::vector<std::string> lines{first};
    if (!location.empty()) lines.push_back(location);
    if (!reason.empty()) lines.push_back(reason);
    // Severity 1, and any value without a case of its own, becomes a warning.
    switch (severity) {
    case 0: write_note(out.messages(), lines); break;
    case 2: out.error(lines, 80); break;
    case 3: out.fatal_error(lines);
    default: out.warning(lines); break;
    }
}

// Tries a number first, then a word. If the word is BY, it tries a number and a word once more, so
// "2.5", "BY 2.5" and "BY NAME" are all accepted.
void Modifier::read_amount(Reader& in, const std::string& description, const UnitFamily* family)
{
    description_ = description;
    bool number = in.read_double(constant_) > 0;
    if (!number) {
        if (read_data_token(in, variable_name_) <= 0) variable_name_.clear();
        if (keyword_compare("BY", variable_name_) == 0) {
            number = in.read_double(constant_) > 0;
            if (!number && read_data_token(in, variable_name_) <= 0) variable_name_.clear();
        }
    }
    if (!number) {
        variable_ = fitter_ != nullptr ? fitter_->find_variable(variable_name_) : -1;
        // After this error variable_ stays negative, so value() falls back on constant_.
        if (variable_ < 0) {
            std::vector<std::string> lines{"\"" + variable_name_ + "\" not recognized as a variable."};
            for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
            in.error(lines, 80);
        }
    }

    unit_ = nullptr;
    // With unit_ null, operate uses the amount as it stands.
    if (family == nullptr || !with_units_) return;
    if (Units* given = read_unit(in, family)) {
        unit_ = given;
        return;
    }
    // The default unit is kept even when it has no label; the conversion then still applies, but
    // no error is raised because there is no unit name to ask for.
    unit_ = family->default_unit();
    if (unit_ == nullptr || unit_->label().empty()) return;
    // The name only supplies the message text here: a number leaves variable_ at -1, so the field
    // is not used as a variable.
    if (number) variable_name_ = format_general(constant_, 6);
    std::vector<std::string> lines{"Cannot " + infinitive_ + description_ + " by " + variable_name_ +
                                   " without valid units."};
    for (std::string& line : in.location(3, false)) lines.push_back(std::move(line));
    lines.push_back("To allow further input, units of \"" + unit_->label() + "\" will be assumed.");
    in.error(lines, 80);
}

}  // namespace torquinal
