#include "lab/mix_commands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/num_constants.h"
#include "fluid/bad_component.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/mixture_report.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Mix_Data> mix_key{"MIX&", "QMIX&", "QIX&", "LMIX&", "LIX&"};

// Kind words, in the order of their kind numbers 1 to 5.
const char* const kKindWords[] = {"TANK&", "MOLE&", "MASS&", "TMOLE&", "TMASS&"};

// Names a user-defined mixture may not start with: the kind words and the cell's phases.
const char* const kReservedNames[] = {"TANK&", "MOLE&", "MASS&", "TMOLE&", "TMASS&",
                                      "EQL&",  "EQV&",  "NFL&",  "NFV&"};

// A negative amount of at most this share of the mixture's amounts (their magnitudes summed)
// is the rounding of a subtraction or a total that meant 0 (C3 TMOLE 0.3 after 0.1 and 0.2).
constexpr double kNegativeShare = machine_tolerance;
// The warning names this many components; the rest are counted.
constexpr int kNamedNegatives = 10;

// A mixture may hold negative amounts on purpose while it is a step of a subtraction, so it is
// kept as built; but a negative amount in a mixture meant as a fluid is nearly always a
// misplaced TMOLE or TMASS, or a subtraction of too much, and the cell would later clear it
// with no word of where it came from: the warning names it at its source.
void warn_of_negative_amounts(Writer& out, const std::string& name, const std::string& location,
                              const Charzation* charz, const Tank& mixture)
{
    if (charz == nullptr) return;
    double magnitude = 0.0;
    for (int i = 0; i < mixture.size(); ++i) magnitude += std::fabs(mixture.moles(i));
    std::vector<int> negatives;
    for (int i = 0; i < mixture.size(); ++i) {
        if (mixture.moles(i) < -kNegativeShare * magnitude) negatives.push_back(i);
    }
    if (negatives.empty()) return;
    std::vector<std::string> lines{"Mixture \"" + name + "\" holds negative component amounts.", location};
    const int shown = std::min(static_cast<int>(negatives.size()), kNamedNegatives);
    for (int k = 0; k < shown; ++k) {
        const int i = negatives[std::size_t(k)];
        lines.push_back("Component \"" + charz->component(i).name.name() + "\": " + format_general(mixture.moles(i)) +
                        " moles, mass " + format_general(mixture.mass(i)) + ".");
    }
    if (static_cast<int>(negatives.size()) > shown)
        lines.push_back("And " + std::to_string(negatives.size() - std::size_t(shown)) + " more components.");
    lines.push_back("The mixture is kept as built; a calculation on it resets these amounts to zero.");
    out.warning(lines);
}

int kind_of(const std::string& word)
{
    for (int k = 0; k < 5; ++k) {
        if (keyword_compare(word, kKindWords[k]) == 0) return k + 1;
    }
    return 0;
}

}  // namespace

template <>
void UserCmd<EOSLab, Mix_Data>::parse(Reader& in, const std::string&)
{
    valid = true;
    const LineAllowance any_lines(in, -1);

    auto name_error = [&](const std::string& message) {
        std::vector<std::string> lines{"Mixture \"" + name + "\" cannot be defined."};
        for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
        lines.push_back(message);
        in.error(lines, 80);
        valid = false;
    };

    double scratch = 0.0;
    const int number = in.read_double(scratch);
    int token = -1;
    if (number >= 0) {
        // A number (or an empty field) standing where the name belongs is shown as read.
        if (number > 0) in.push_back();
        token = read_data_token(in, name);
    }
    if (number > 0 || token <= 0 || name.empty()) name_error("Mixture names cannot appear empty or numerical.");
    if (token <= 0) return;
    for (const char* reserved : kReservedNames) {
        if (!valid) break;
        if (keyword_compare(name, reserved) == 0) {
            const std::size_t k = std::string_view(reserved).find('&');
            name_error("Names beginning with \"" + name.substr(0, std::min(k, name.size())) +
                       "\" are not allowed for user-defined mixtures.");
        }
    }

    const Charzation* charz = owner->current_charzation();
    const int n = charz != nullptr ? charz->count() : 0;
    Ingredient current, next;
    int numbers = 0, kinds = 0, names = 0;
    int default_kind = 1;
    int sequence = 0;
    bool ended = false;
    bool named = false;
    // Each pass consumes at least one item or completes an ingredient, and the input is finite.
    for (;;) {
        while (!ended && numbers < 2 && kinds < 2 && names < 2) {
            double value = 1.0;
            const int status = in.read_double(value);
            if (status > 0) {
                (++numbers == 1 ? current : next).amount = value;
                continue;
            }
            std::string item;
            if (status < 0 || read_data_token(in, item) <= 0) {
                ended = true;
                break;
            }
            if (const int kind = kind_of(item)) {
                (++kinds == 1 ? current : next).kind = kind;
                continue;
            }
            int index = -1;
            for (int i = 0; i < n && index < 0; ++i) {
                if (charz->component(i).name.matches(item)) index = i;
            }
            if (index >= 0) {
                named = true;
                Ingredient& target = ++names == 1 ? current : next;
                target.component = index;
                target.mixture.clear();
                continue;
            }
            if (owner->find_mixture(item)) {
                named = true;
                Ingredient& target = ++names == 1 ? current : next;
                target.component = -1;
                target.mixture = item;
                continue;
            }
            // Not part of the composition: the next keyword.
            in.push_back();
            ended = true;
        }
        if (numbers == 0 && kinds == 0 && names == 0) break;

        if (numbers > 0) --numbers;
        if (kinds > 0) {
            --kinds;
        } else {
            current.kind = default_kind;
        }
        if (names > 0) {
            --names;
        } else {
            current.component = sequence;
        }
        if (current.component >= 0) sequence = current.component + 1;
        default_kind = current.kind;

        if (current.component < n) {
            if (valid) ingredients.push_back(current);
        } else if (current.amount != 0.0 || current.kind == 4 || current.kind == 5) {
            in.error({"Invalid ingredient for mixture \"" + name + "\".", location(),
                      "Undefined component " + std::to_string(current.component + 1) +
                          " cannot be added to the final mixture."},
                     80);
        }
        current = next;
        next = Ingredient();
        // A zero amount past the last component is ignored, and so would be every further
        // copy of a repeated zero: skip them rather than read them one by one.
        if (numbers == 1 && kinds == 0 && names == 0 && current.amount == 0.0 && sequence >= n &&
            default_kind < 4)
            in.skip_copies_of(0.0);
    }

    positional_amounts = valid && !named ? static_cast<int>(ingredients.size()) : 0;
    if (valid) owner->get_mixture(name);
}

template <>
void UserCmd<EOSLab, Mix_Data>::execute(Writer& out)
{
    if (!valid) return;
    const Charzation* charz = owner->current_charzation();
    Tank work(name, charz);
    Tank before(name, charz);
    Tank converted;
    ErrorList conversions;

    if (positional_amounts > 0 && charz != nullptr && positional_amounts < charz->count())
        write_note(out.messages(),
                   {"Mixture \"" + name + "\" lists " + std::to_string(positional_amounts) + " amount" +
                        (positional_amounts == 1 ? "" : "s") + " for " + std::to_string(charz->count()) +
                        " components; the rest are 0.",
                    location()});

    for (const Ingredient& ing : ingredients) {
        const double a = ing.amount;
        std::string problem;
        before.assign(work);
        try {
            if (ing.component < 0) {
                const PtrTo<Tank> mixture = owner->find_mixture(ing.mixture);
                if (!mixture) {
                    problem = "Ingredient \"" + ing.mixture + "\" is no longer a defined mixture.";
                } else {
                    try {
                        // An ingredient on another characterisation is converted here rather
                        // than inside the addition, so that what the conversion did can be told.
                        // A zero addition converts nothing, as before.
                        const double x = ing.kind == 4   ? a - work.total_moles()
                                         : ing.kind == 5 ? a - work.total_mass()
                                                         : a;
                        const Tank* source = mixture.get();
                        ConversionReport report;
                        if (x != 0.0 && mixture->charzation() != charz) {
                            converted.assign(*mixture);
                            converted.convert(charz, &report);
                            source = &converted;
                        }
                        switch (ing.kind) {
                        case 1: work.add_scaled(*source, a); break;
                        case 2: work.add_moles_of(*source, a); break;
                        case 3: work.add_mass_of(*source, a); break;
                        case 4: work.add_moles_of(*source, a - work.total_moles()); break;
                        default: work.add_mass_of(*source, a - work.total_mass()); break;
                        }
                        for (const std::string& text : report.warnings("Ingredient \"" + ing.mixture + "\""))
                            conversions.add_warning(text);
                    } catch (const UnconvertedTank& failure) {
                        problem = mixture->conversion_message("Ingredient \"" + ing.mixture + "\"", charz,
                                                              failure.reason) +
                                  ".";
                    }
                }
            } else {
                const int i = ing.component;
                // A zero amount adds nothing, whatever the component.
                if (a == 0.0 && ing.kind <= 3) continue;
                switch (ing.kind) {
                case 1:
                case 2: work.add_component_moles(i, a); break;
                case 3: work.add_component_mass(i, a); break;
                case 4: work.add_component_moles(i, a - work.total_moles()); break;
                default: work.add_component_mass(i, a - work.total_mass()); break;
                }
            }
        } catch (const BadMW& bad) {
            problem = "Component \"" + charz->component(bad.index).name.name() +
                      "\" had a nonphysical molecular weight.";
        } catch (const BadTank&) {
            problem = "Ingredient \"" + ing.mixture + "\" was void of total moles, total mass, or both.";
        } catch (const BadComponent&) {
            problem = "Undefined component " + std::to_string(ing.component + 1) +
                      " cannot be added to the final mixture.";
        }
        // Amounts near the largest double overflow the totals, and every fraction formed from
        // them would be lost: the ingredient is refused like any other that cannot be added.
        if (problem.empty() && !(std::isfinite(work.total_moles()) && std::isfinite(work.total_mass()))) {
            work.assign(before);
            problem = "The ingredient would overflow the mixture's total moles or total mass.";
        }
        if (!problem.empty()) {
            out.error({"Could not add an ingredient to mixture \"" + name + "\".", location(), problem}, 80);
        }
    }

    conversions.flush(out, "mixture \"" + name + "\"", location(), verdict_heading);
    warn_of_negative_amounts(out, name, location(), charz, work);
    owner->get_mixture(name)->assign(work);
    write_mixture_report(out, keyword, name, work, owner->last_kind() == kFinalEvaluation);
}

}  // namespace torquinal
