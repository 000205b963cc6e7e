/*
 * Defines the columns of the envelope tables once and groups them into a pressure-temperature and
 * a pressure-composition set. Each column ties a field of EnvRow to its titles, its input
 * spellings and its number format. The two lists hold addresses of the same column members, and
 * each list fills its own dictionary, so the words accepted for one table are kept apart from
 * those of the other. All of it belongs to a single object that env_catalogue builds on its first
 * call.
 */
#include "envelope/env_col.h"

#include "units/unit_catalogue.h"

#include <utility>

namespace torquinal {

namespace {

// The default number format serves every double column but liquid_mole_fraction, which passes 0, 6
// and 5 instead. A null family marks a column without units.
EnvCol<double> column(double EnvRow::*member, std::vector<std::string> labels, std::vector<std::string> spellings,
                      const UnitFamily* family, int decimals = 5, int digits = 8, int significant_digits = 6)
{
    return EnvCol<double>(FieldRef<double>(member), std::move(labels), std::move(spellings), family, kMissing,
                          kMissing, 0, decimals, digits, significant_digits);
}

const UnitFamily* family(Quantity q) { return &unit_family(q); }

}  // namespace

// Members are initialised in the order of their declaration, so the columns, declared first, are
// complete when the lists take their addresses. Those addresses also rule out copying the
// catalogue: the lists of a copy would still point at the columns of the original.
EnvCatalogue::EnvCatalogue()
    : temperature(column(&EnvRow::temperature, {"Temperature", "Temp"}, {"TEMP&"}, family(Quantity::temperature))),
      feed_mole_fraction(column(&EnvRow::feed_mole_fraction, {"Mole Fraction Feed", "Mole Frac Feed"}, {"XFEED&"},
                                nullptr)),
      injectant_mole_fraction(column(&EnvRow::injectant_mole_fraction,
                                     {"Mole Fraction Injectant", "Mole Frac Inj"}, {"XINJ&"}, nullptr)),
      feed_mass_fraction(column(&EnvRow::feed_mass_fraction, {"Mass Fraction Feed", "Mass Frac Feed"}, {"WFEED&"},
                                nullptr)),
      injectant_mass_fraction(column(&EnvRow::injectant_mass_fraction,
                                     {"Mass Fraction Injectant", "Mass Frac Inj"}, {"WINJ&"}, nullptr)),
      saturation_pressure(column(&EnvRow::saturation_pressure, {"Saturation Pressure", "Sat Pres"}, {"SATP&"},
                                 family(Quantity::pressure))),
      liquid_mole_fraction(column(&EnvRow::liquid_mole_fraction, {"Liquid Mole Fraction", "Liq Mole Frac"}, {"LMF"},
                                  family(Quantity::fraction), 0, 6, 5)),
      liquid_z(column(&EnvRow::liquid_z, {"Liquid Phase Z-Factor", "Liq Z-Factor"}, {"LZ&"}, nullptr)),
      gas_z(column(&EnvRow::gas_z, {"Gas Phase Z-Factor", "Gas Z-Factor"}, {"GZ&"}, nullptr)),
      liquid_mw(column(&EnvRow::liquid_mw, {"Liquid Phase Molecular Weight", "Liq MW"}, {"LMW"}, nullptr)),
      gas_mw(column(&EnvRow::gas_mw, {"Gas Phase Molecular Weight", "Gas MW"}, {"GMW"}, nullptr)),
      liquid_density(column(&EnvRow::liquid_density, {"Liquid Phase Density", "Liq Den"}, {"LDEN&"},
                            family(Quantity::density))),
      gas_density(column(&EnvRow::gas_density, {"Gas Phase Density", "Gas Den"}, {"GDEN&"},
                         family(Quantity::density))),
      k_ratio(column(&EnvRow::k_ratio, {"Kmin/Kmax"}, {"RANGE&"}, nullptr)),
      phases(FieldRef<int>(&EnvRow::phases), {"Phases"}, {"PH&"}, nullptr, kMissingInt, kMissingInt, 0, 5, 8, 6),
      pt_list{&temperature, &saturation_pressure, &liquid_mole_fraction, &liquid_z, &gas_z, &liquid_mw,
              &gas_mw,      &liquid_density,      &gas_density,          &k_ratio,  &phases},
      px_list{&injectant_mole_fraction, &feed_mole_fraction, &injectant_mass_fraction, &feed_mass_fraction,
              &saturation_pressure,     &liquid_mole_fraction, &liquid_z,             &gas_z,
              &liquid_mw,               &gas_mw,             &liquid_density,          &gas_density,
              &k_ratio,                 &phases}
{
    // Spellings within one list must not overlap, because a KeywordTable refuses the later one: an
    // added "L&" would collide with LMF, LZ&, LMW and LDEN&.
    pt_list.fill_dictionary(pt_dictionary);
    px_list.fill_dictionary(px_dictionary);
}

const EnvCatalogue& env_catalogue()
{
    // Never destroyed: tables held by static objects may refer to the headings until the end.
    static const EnvCatalogue* catalogue = new EnvCatalogue();
    return *catalogue;
}

}  // namespace torquinal
