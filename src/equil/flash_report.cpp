/*
 * Turns the state of a cell after an equilibrium calculation into text: messages about a third
 * phase, and a fixed-width table of compositions, K-values and bulk properties. The table is
 * computed from the cell as it stands and changes nothing in it, so the flash has to come first.
 * Each row is a padded name followed by number fields, and the small helpers keep those fields
 * aligned whatever the values are.
 */
#include "equil/pvt_cell.h"

#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "units/unit_catalogue.h"

#include <cmath>
#include <cstdio>

namespace torquinal {

namespace {

// A value beyond the range of the arithmetic (a Z-factor of a state whose covolume term
// overflows) is left blank in its field: the error that made it is reported with the table.
std::string printed(const char* format, double value)
{
    char buffer[64];
    // The width is taken before the finite test so that blanks fill the same field: an infinity
    // under "%12.4e" gives 12 spaces, and the columns to its right stay in place.
    const int width = std::snprintf(buffer, sizeof buffer, format, value);
    if (!std::isfinite(value)) return std::string(std::size_t(width > 0 ? width : 0), ' ');
    return buffer;
}

std::string padded_name(const std::string& name)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%-15s", name.c_str());
    // A name of 15 characters or more is returned whole, never cut, and pushes the rest of its row
    // to the right.
    return name.size() >= 15 ? name : std::string(buffer);
}

// kg/m3 shown in g/cm3 (a missing value passes unchanged).
double grams_per_cm3(double density)
{
    static const Units* unit = find_unit(Quantity::density, "g/cm3");
    return unit->from_si(density);
}

std::string property_row(const char* label, const char* format_12, const char* format_13, double overall,
                         double liquid, double vapor)
{
    return padded_name(label) + printed(format_12, overall) + printed(format_13, liquid) +
           printed(format_13, vapor);
}

}  // namespace

// The product is that of the two phase amounts: positive means both are present, while zero or
// less gives the "on the verge" wording. Level 1 reports warnings, 2 errors, and 3 or more fatal
// errors.
void PVTCell::warn_three_phase(double product, ThirdPhase kind)
{
    if (phase_count > 2 && three_phase_level > 0) {
        const std::string first = product > 0.0 ? "Equilibrium should exhibit at least three phases"
                                                : "Equilibrium is on the verge of at least three phases";
        std::string second = "A third";
        if (kind == ThirdPhase::lighter) second += ", lighter";
        if (kind == ThirdPhase::intermediate) second += ", intermediate";
        if (kind == ThirdPhase::heavier) second += ", heavier";
        second += " phase is also due to appear";
        const Severity severity = three_phase_level <= 1   ? Severity::warning
                                  : three_phase_level == 2 ? Severity::error
                                                           : Severity::fatal;
        for (const std::string& text : {first, second}) {
            if (severity == Severity::warning)
                errors().add_warning(text);
            else if (severity == Severity::error)
                errors().add_error(text);
            else
                errors().add_fatal(text);
        }
    }
    // Stored even when nothing is reported, so the cell's kind follows the argument at every
    // level.
    third_phase_kind = kind;
}

void PVTCell::write_flash_table(const OutputList& out, const std::string& title, bool feed_scale_shown,
                                char underline) const
{
    if (!output_list_active(out)) return;
    write_lines(out, {title, std::string(title.size(), underline)}, 2, 1);

    // Strictly positive: a saturated state with one amount at zero, or a negative flash, is titled
    // as one phase.
    const bool two = liquid.amount * vapor.amount > 0.0;
    std::string phases = two ? "Two Phases at " : "One Phase at ";
    phases += "Temperature = " + format_general(temperature.display(), 6) + " " + temperature.unit_label() +
              ", Pressure = " + format_general(pressure.display(), 6) + " " + pressure.unit_label() + ":";
    write_lines(out, {phases}, 1, 1);

    std::vector<std::string> rows;
    rows.push_back(padded_name("Component") + "    Overall      Liquid        Vapor       K-Value");
    // The dashes mark the field widths used below: 12, 13, 13 and 14 after the 15 of the name.
    rows.push_back(padded_name("---------") + "  ----------   ----------   ----------   -----------");
    const Charzation* charz = charzation();
    const int m = charz != nullptr ? charz->count() : 0;
    // A tank that is absent or shorter than the component list shows 0 for that component.
    auto amount = [](const PtrTo<Tank>& s, int i) { return s && i < s->size() ? s->moles(i) : 0.0; };
    for (int i = 0; i < m; ++i) {
        const double ki = i < int(k.size()) ? k[std::size_t(i)] : 1.0;
        rows.push_back(padded_name(charz->component(i).name.name()) + printed("%#12.8f", amount(feed, i)) +
                       printed("%#13.8f", amount(nfl, i)) + printed("%#13.8f", amount(nfv, i)) +
                       printed("%14.5e", ki));
    }
    write_lines(out, rows, 1, 1);

    auto mass = [](const PtrTo<Tank>& s) { return s ? s->total_mass() : 0.0; };
    const double z_overall = overall_z();
    double density_overall = feed_phase.density;
    if (two) {
        // Amount times Z is proportional to volume at common temperature and pressure, so this is
        // a volume-weighted mean. With amounts 0.4 and 0.6, Z 0.2 and 0.9, densities 600 and 100,
        // and an overall Z of 0.62, it gives (48 + 54) / 0.62, about 164.5.
        density_overall = (liquid.amount * liquid.z * liquid.density + vapor.amount * vapor.z * vapor.density) /
                          z_overall;
    }
    const std::vector<std::string> props{
        property_row("Rel. Moles:", "%12.4e", "%13.4e", feed_scale_shown ? feed_scale : 1.0, liquid.amount,
                     vapor.amount),
        property_row("Mol. Weight:", "%#12.3f", "%#13.3f", mass(feed), mass(nfl), mass(nfv)),
        property_row("Z-Factor:", "%12.4e", "%13.4e", z_overall, liquid.z, vapor.z),
        property_row("Density (g/cc):", "%12.4e", "%13.4e", grams_per_cm3(density_overall),
                     grams_per_cm3(liquid.density), grams_per_cm3(vapor.density)),
    };
    write_lines(out, props, 1, 1);
}

}  // namespace torquinal
