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
// Cuts whose mass-average SG differs from the plus fraction's by more than this (relative)
// are a denser or lighter fluid than the one measured: their SGs come from the correlation
// or the table, not from the plus fraction.
constexpr double kSplitSGTolerance = 1e-2;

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

    const auto changed = [](double from, double to) { return std::fabs(to - from) > kLumpTolerance * std::fabs(from); };
    // On the mole basis a lump that carries every mole can still weigh what its parts did
    // not: its molecular weight is that of the fluid it was formed from, or of its weights
    // alone when the feed had none of its parts.
    const bool amount_changed = changed(before, after);
    const bool mass_changed = !by_mass && changed(mass_before, mass_after);
    if (lumped && (amount_changed || mass_changed)) {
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
        std::string text = subject + " goes from " +
                           (amount_changed ? amounts(by_mass, before, after) : amounts(true, mass_before, mass_after)) +
                           "\nin the lumped " + target_name;
        if (!partly.empty()) text += "\n" + listed("Only partly lumped", partly);
        if (!twice.empty()) text += "\n" + listed("Lumped more than once", twice);
        if (!none.empty()) text += "\n" + listed("In no lump", none);
        if (!amount_changed) {
            std::vector<std::string> unlike;
            for (const auto& [c, parts_mw] : lump_parts_mw) {
                const double mw = target->component(c).mw;
                if (parts_mw > 0.0 && changed(parts_mw, mw))
                    unlike.push_back(target->component(c).name.name() + " (" + format_general(mw, 6) + " against " +
                                     format_general(parts_mw, 6) + ")");
            }
            if (!unlike.empty()) text += "\n" + listed("MW not that of the parts lumped", unlike);
        }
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
        } else if (plus_sg > 0.0 && cut_sg > 0.0 && std::fabs(cut_sg - plus_sg) > kSplitSGTolerance * plus_sg) {
            const std::string& plus = source->component(plus_component).name.name();
            texts.push_back("The Gamma split of " + plus + " has a mass-average SG of " + format_general(cut_sg, 4) +
                            ", the plus fraction " + format_general(plus_sg, 4) + ":\n" + subject +
                            " takes the cuts' SGs in " + target_name);
        }
    }
    return texts;
}

}  // namespace torquinal
