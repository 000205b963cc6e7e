#pragma once

#include "command/keyword.h"
#include "table/heading_list.h"
#include "table/row.h"
#include "table/table_head.h"

namespace torquinal {

/// One row of an envelope table. Temperatures in K, pressures in Pa, densities in kg/m3; a
/// field that the table does not show keeps its missing value.
struct EnvRow : Row {
    double temperature = kMissing;
    double feed_mole_fraction = kMissing;
    double injectant_mole_fraction = kMissing;
    double feed_mass_fraction = kMissing;
    double injectant_mass_fraction = kMissing;
    double saturation_pressure = kMissing;
    double liquid_mole_fraction = kMissing;
    double liquid_z = kMissing;
    double gas_z = kMissing;
    double liquid_mw = kMissing;
    double gas_mw = kMissing;
    double liquid_density = kMissing;
    double gas_density = kMissing;
    double k_ratio = kMissing;   ///< Kmin/Kmax
    int phases = kMissingInt;
};

/// A heading of the envelope tables; its fields are fields of `EnvRow`.
template <class T>
class EnvCol : public TableHead<T> {
public:
    using TableHead<T>::TableHead;
};

/// The column catalogue of the envelope tables (all in print group 0, without plotting
/// bounds), with the heading dictionary of the pressure-temperature table.
struct EnvCatalogue {
    EnvCatalogue();
    EnvCatalogue(const EnvCatalogue&) = delete;
    EnvCatalogue& operator=(const EnvCatalogue&) = delete;

    EnvCol<double> temperature;
    EnvCol<double> feed_mole_fraction;
    EnvCol<double> injectant_mole_fraction;
    EnvCol<double> feed_mass_fraction;
    EnvCol<double> injectant_mass_fraction;
    EnvCol<double> saturation_pressure;
    EnvCol<double> liquid_mole_fraction;
    EnvCol<double> liquid_z;
    EnvCol<double> gas_z;
    EnvCol<double> liquid_mw;
    EnvCol<double> gas_mw;
    EnvCol<double> liquid_density;
    EnvCol<double> gas_density;
    EnvCol<double> k_ratio;
    EnvCol<int> phases;

    /// The headings of the pressure-temperature table, in dictionary order.
    HeadingList pt_list;
    KeywordTable pt_dictionary;
    /// The headings of the pressure-composition table, in dictionary order.
    HeadingList px_list;
    KeywordTable px_dictionary;
};

/// The process-wide catalogue, built on first use and never destroyed.
const EnvCatalogue& env_catalogue();

}  // namespace torquinal
