#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/text_format.h"

#include <cmath>
#include <string>
#include <vector>

namespace torquinal {

namespace {

// A conversion through lumps that moves the stream's total by more than this (relative) has
// dropped or doubled part of it; rounding alone stays far below.
constexpr double kLumpTolerance = 1e-4;
// A split whose cuts weigh differently from the plus fraction by more than this (relative)
// changes the fluid; the distribution's own integration stays far below.
constexpr double kSplitTolerance = 1e-3;

// "label: a, b, c" broken into lines of at most 80 characters.
std::string listed(const std::string& label, const std::vector<std::string>& items)
{
    std::string text = label + ":";
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string piece = (k == 0 ? " " : ", ") + items[k];
        if (text.size() - line_start + piece.size() > 80 && k > 0) {
            text += ",\n";
            line_start = text.size();
            text += items[k];
        } else {
            text += piece;
        }
    }
    return text;
}

std::string percent(double share)
{
    return format_general(100.0 * share, 4) + " %";
}

}  // namespace

std::vector<std::string> ConversionReport::warnings(const std::string& subject) const
{
    std::vector<std::string> texts;
    if (source == nullptr || target == nullptr) return texts;
    // "a mass of 300 to 204", "10 to 7.5 moles": the amounts on the given basis.
    const auto amounts = [](bool mass, double from, double to) {
        return mass ? "a mass of " + format_general(from, 6) + " to " + format_general(to, 6)
                    : format_general(from, 6) + " to " + format_general(to, 6) + " moles";
    };
    const std::string target_name = target->name().empty() ? std::string("the current characterization")
                                                           : "characterization \"" + target->name() + "\"";

    if (lumped && std::fabs(after - before) > kLumpTolerance * std::fabs(before)) {
        std::vector<std::string> partly, twice, none;
        for (int i = 0; i < source->count() && std::size_t(i) < carried.size(); ++i) {
            const double share = carried[std::size_t(i)];
            if (std::fabs(share - 1.0) <= kLumpTolerance) continue;
            const std::string& name = source->component(i).name.name();
            if (share <= 0.0)
                none.push_back(name);
            else if (share < 1.0)
                partly.push_back(name + " (" + percent(share) + ")");
            else
                twice.push_back(name + " (" + percent(share) + ")");
        }
        std::string text = subject + " goes from " + amounts(by_mass, before, after) + "\nin the lumped " + target_name;
        if (!partly.empty()) text += "\n" + listed("Only partly lumped", partly);
        if (!twice.empty()) text += "\n" + listed("Lumped more than once", twice);
        if (!none.empty()) text += "\n" + listed("In no lump", none);
        texts.push_back(text);
    }

    if (plus_moles > 0.0 && cut_moles > 0.0) {
        const double plus_mw = plus_mass / plus_moles;
        const double cut_mw = cut_mass / cut_moles;
        if (std::fabs(cut_mw - plus_mw) > kSplitTolerance * plus_mw) {
            const std::string& plus = source->component(plus_component).name.name();
            std::string text =
                "The Gamma split of " + plus + " has a mean molecular weight of " + format_general(cut_mw, 6) +
                ", the plus fraction " + format_general(plus_mw, 6) + ":\n" + subject + " goes from " +
                (by_mass ? amounts(false, moles_before, moles_after) : amounts(true, mass_before, mass_after)) +
                " in " + target_name;
            if (plus_sg > 0.0 && cut_sg > 0.0)
                text += "\nThe split's mass-average SG is " + format_general(cut_sg, 4) + ", the plus fraction's " +
                        format_general(plus_sg, 4);
            texts.push_back(text);
        }
    }
    return texts;
}

}  // namespace torquinal
