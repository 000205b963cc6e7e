#pragma once

#include <string>
#include <vector>

#include "table/row.h"

namespace torquinal {

/// The row record of every experiment: one stage's values as the measured-data table gives
/// them and as the stage engine completes them, exchanged with the table columns through the
/// experiment heads. Quantities are SI; a member recorded both before and after the stage's
/// removal of fluid has the two forms `_1` (before) and `_2` (after).
///
/// The record also serves as the column-position record of a table: there each member that a
/// column addresses holds that column's index (the leftmost column of the member), every
/// other member its missing value; `requested` tells the two apart.
struct ExptData : Row {
    ExptData() = default;
    /// Composition and K-value vectors of `comps_plus_lumps` zeros, lump vectors of `lumps`.
    ExptData(int lumps, int comps_plus_lumps);

    /// True when a column of the table addresses the member (column-position record).
    static bool requested(double position) { return position >= 0.0; }

    // Stage conditions and injection.
    double temperature = 0.0;                 ///< K
    double pressure = 0.0;                    ///< Pa
    double moles_injected = 0.0;              ///< kmol, cumulative
    double moles_injected_per_volume = 0.0;   ///< kmol per m3 of the basis volume
    double rel_moles_injected = 0.0;          ///< per basis mole
    double mass_injected = 0.0;               ///< kg, cumulative
    double mass_injected_per_volume = 0.0;    ///< kg per m3 of the basis volume
    double rel_mass_injected = 0.0;           ///< per basis mass

    // Saturation conditions, before (1) and after (2) removal.
    double sat_pressure_1 = 0.0, sat_pressure_2 = 0.0;
    double dew_pressure_1 = 0.0, dew_pressure_2 = 0.0;
    double vap_pressure_1 = 0.0, vap_pressure_2 = 0.0;
    double con_pressure_1 = 0.0, con_pressure_2 = 0.0;
    double sat_temperature_1 = 0.0, sat_temperature_2 = 0.0;
    double bub_temperature_1 = 0.0, bub_temperature_2 = 0.0;
    double vap_temperature_1 = 0.0, vap_temperature_2 = 0.0;
    double con_temperature_1 = 0.0, con_temperature_2 = 0.0;

    // Ratios (kmol of gas per m3 of liquid and the reciprocal).
    double gor_1 = 0.0, gor_2 = 0.0;
    double ogr_1 = 0.0, ogr_2 = 0.0;
    double cum_gor_1 = 0.0, cum_gor_2 = 0.0;
    double cum_ogr_1 = 0.0, cum_ogr_2 = 0.0;

    // Amounts: moles, masses, volumes, each absolute and relative to the basis.
    double moles_1 = 0.0, moles_2 = 0.0;
    double gas_moles_1 = 0.0, gas_moles_2 = 0.0;
    double liq_moles_1 = 0.0, liq_moles_2 = 0.0;
    double rel_moles_1 = 0.0, rel_moles_2 = 0.0;
    double gas_rel_moles_1 = 0.0, gas_rel_moles_2 = 0.0;
    double liq_rel_moles_1 = 0.0, liq_rel_moles_2 = 0.0;
    double mass_1 = 0.0, mass_2 = 0.0;
    double gas_mass_1 = 0.0, gas_mass_2 = 0.0;
    double liq_mass_1 = 0.0, liq_mass_2 = 0.0;
    double rel_mass_1 = 0.0, rel_mass_2 = 0.0;
    double gas_rel_mass_1 = 0.0, gas_rel_mass_2 = 0.0;
    double liq_rel_mass_1 = 0.0, liq_rel_mass_2 = 0.0;
    double volume_1 = 0.0, volume_2 = 0.0;
    double gas_volume_1 = 0.0, gas_volume_2 = 0.0;
    double liq_volume_1 = 0.0, liq_volume_2 = 0.0;
    double rel_volume_1 = 0.0, rel_volume_2 = 0.0;
    double gas_rel_volume_1 = 0.0, gas_rel_volume_2 = 0.0;
    double liq_rel_volume_1 = 0.0, liq_rel_volume_2 = 0.0;

    // Phase shares; the volume fractions are also the saturations.
    double gas_mole_frac_1 = 0.0, gas_mole_frac_2 = 0.0;
    double liq_mole_frac_1 = 0.0, liq_mole_frac_2 = 0.0;
    double gas_mass_frac_1 = 0.0, gas_mass_frac_2 = 0.0;
    double liq_mass_frac_1 = 0.0, liq_mass_frac_2 = 0.0;
    double gas_vol_frac_1 = 0.0, gas_vol_frac_2 = 0.0;
    double liq_vol_frac_1 = 0.0, liq_vol_frac_2 = 0.0;
    double z_factor_1 = 0.0, z_factor_2 = 0.0;

    // Phase properties.
    double gas_z = 0.0;
    double liq_z = 0.0;
    double mw_1 = 0.0, mw_2 = 0.0;
    double gas_mw = 0.0;
    double liq_mw = 0.0;
    double density_1 = 0.0, density_2 = 0.0;    ///< kg/m3
    double gas_density = 0.0;
    double liq_density = 0.0;
    double sp_volume_1 = 0.0, sp_volume_2 = 0.0;  ///< m3/kg
    double gas_sp_volume = 0.0;
    double liq_sp_volume = 0.0;
    double molar_density_1 = 0.0, molar_density_2 = 0.0;  ///< kmol/m3
    double gas_molar_density = 0.0;
    double liq_molar_density = 0.0;
    double molar_volume_1 = 0.0, molar_volume_2 = 0.0;  ///< m3/kmol
    double gas_molar_volume = 0.0;
    double liq_molar_volume = 0.0;
    double viscosity = 0.0;   ///< Pa s
    double gas_viscosity = 0.0;
    double liq_viscosity = 0.0;
    double gas_sg = 0.0;
    double liq_sg = 0.0;
    double liq_api = 0.0;
    double ift = 0.0;         ///< N/m

    // Cumulative removal.
    double moles_removed = 0.0;
    double moles_removed_per_volume = 0.0;
    double rel_moles_removed = 0.0;
    double mass_removed = 0.0;
    double mass_removed_per_volume = 0.0;
    double rel_mass_removed = 0.0;

    double stage_weight = 0.0;
    double depth = 0.0;       ///< m
    double mole_frac_injectant = 0.0;
    double mass_frac_injectant = 0.0;

    /// Components first, then lumps.
    std::vector<double> k_values;
    std::vector<double> z_1;
    std::vector<double> z_2;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> zwt_1;
    std::vector<double> zwt_2;
    std::vector<double> xwt;
    std::vector<double> ywt;
    /// One per lump.
    std::vector<double> lump_mw_1;
    std::vector<double> lump_mw_2;
    std::vector<double> lump_liq_mw;
    std::vector<double> lump_gas_mw;

    /// Names under which the stage stores its fluids, and the zone label of a depth.
    std::string zone;
    std::string feed_1;
    std::string feed_2;
    std::string eql;
    std::string eqv;
    std::string nfl;
    std::string nfv;

    int stage = 0;
};

inline ExptData::ExptData(int lumps, int comps_plus_lumps)
{
    const std::size_t n = comps_plus_lumps > 0 ? std::size_t(comps_plus_lumps) : 0;
    const std::size_t l = lumps > 0 ? std::size_t(lumps) : 0;
    for (std::vector<double>* v : {&k_values, &z_1, &z_2, &x, &y, &zwt_1, &zwt_2, &xwt, &ywt}) v->assign(n, 0.0);
    for (std::vector<double>* v : {&lump_mw_1, &lump_mw_2, &lump_liq_mw, &lump_gas_mw}) v->assign(l, 0.0);
}

}  // namespace torquinal
