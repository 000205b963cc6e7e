/*
 * Fills one row of stage results from a cell that has already been flashed, in two passes. The
 * first pass reads the cell's phases and writes the state before removal: phase properties,
 * amounts, ratios, compositions and lumps. The second pass scales those recorded values by the
 * retained fractions, rebuilds the cell's feed from what is left and writes the state after
 * removal. The passes share the row, the cell and the inverse basis factors, so the second is only
 * meaningful on a row the first has filled. Undefined ratios become the failed value instead of
 * dividing by zero.
 */
#include <algorithm>

#include "equil/pvt_cell.h"
#include "equil/tension.h"
#include "equil/viscometer.h"
#include "expt/pvtz_expa.h"
#include "fluid/charzation.h"
#include "base/num_constants.h"
#include "fluid/tank.h"
#include "lab/eos_lab.h"
#include "process/collector.h"

namespace torquinal {

namespace {

// Air (kg/kmol): the reference of the gas specific gravity.
constexpr double kAirMolecularWeight = 28.964;

// a / b, or the failed value when b is 0: an undefined ratio prints blank and counts as a
// failed calculation in the comparison.
double ratio(double a, double b)
{
    return b != 0.0 ? a / b : kFailed;
}

// An empty stream gives 0 here, not the failed value; a later ratio with this weight as divisor
// then turns into the failed value.
double molecular_weight(const Tank& stream)
{
    return stream.total_moles() != 0.0 ? stream.total_mass() / stream.total_moles() : 0.0;
}

double viscosity_of(const Tank& stream, double T, double P, double z)
{
    UnitValue value;
    // Without a current viscometer the result is whatever a default-constructed UnitValue holds.
    if (Viscometer* model = current_viscometer()) model->viscosity(value, stream, T, P, z);
    return value.value;
}

// Mole fractions, mass fractions of one stream into the component elements of three vectors.
void fractions(const Tank& stream, std::vector<double>& moles, std::vector<double>& masses)
{
    // Stops at the shorter of stream and vector, so the lump elements behind the components stay
    // untouched. Only the length of moles is checked: masses must be at least as long. A stream
    // with zero total moles yields failed values.
    const int n = std::min<int>(stream.size(), static_cast<int>(moles.size()));
    const double total_moles = stream.total_moles();
    const double total_mass = stream.total_mass();
    for (int i = 0; i < n; ++i) {
        moles[std::size_t(i)] = ratio(stream.moles(i), total_moles);
        masses[std::size_t(i)] = ratio(stream.mass(i), total_mass);
    }
}

// The properties of one phase of a stage.
struct PhaseProps {
    // References into the row: the struct is passed by value, yet writing through it changes the
    // row. The braces that build it are positional and all members are doubles, so a swapped pair
    // would still compile.
    double& z;
    double& mw;
    double& molar_volume;
    double& molar_density;
    double& sp_volume;
    double& density;
    double& viscosity;
    // A copy of the element from the positions row, used only to test whether the viscosity was
    // requested.
    double viscosity_position;
};

// Everything follows from z and rtp, the ideal molar volume RT/P. With z = 0.9, rtp = 25 and a
// molecular weight of 18, the molar volume is 22.5, the specific volume 22.5 / 18 = 1.25 and the
// density 18 / 22.5 = 0.8. An unrequested viscosity leaves the row's value as it was.
void record_phase(PhaseProps p, const Tank& stream, double z, double rtp, double T, double P)
{
    p.z = z;
    p.mw = molecular_weight(stream);
    p.molar_volume = z * rtp;
    p.molar_density = ratio(1.0, p.molar_volume);
    p.sp_volume = ratio(p.molar_volume, p.mw);
    p.density = ratio(p.mw, p.molar_volume);
    if (ExptData::requested(p.viscosity_position)) p.viscosity = viscosity_of(stream, T, P, z);
}

// Amounts of one phase before removal: moles, mass, volume, their shares and relatives.
struct PhaseAmounts {
    // These also refer to row fields and are filled by position, so the order here must match the
    // initialiser lists in stage_before_removal.
    double& moles;
    double& mass;
    double& volume;
    double& mass_frac;
    double& vol_frac;
    double& rel_moles;
    double& rel_mass;
    double& rel_volume;
};

// The sums of a lump's weights times a stream's mole fractions (s) and masses (b).
struct LumpSums {
    double s = 0.0;
    double b = 0.0;
};

// With weights 0, 1, 0.5, moles 2, 1, 1 and masses 32, 30, 44, s is 0.25 + 0.125 = 0.375 and b is
// (30 + 22) / 4 = 13. The caller gets the lump's molecular weight as 13 / 0.375 = 34.67 and its
// mass fraction as 13 / 26.5 = 0.49, where 26.5 is the stream's molecular weight.
LumpSums lump_sums(const std::vector<double>& weights, const Tank& stream)
{
    LumpSums sums;
    const int n = std::min<int>(stream.size(), static_cast<int>(weights.size()));
    const double total = stream.total_moles();
    for (int i = 0; i < n; ++i) {
        const double w = weights[std::size_t(i)];
        sums.s += w * ratio(stream.moles(i), total);
        sums.b += w * stream.mass(i);
    }
    // Masses of a stream of one kmol: b per kmol of stream.
    sums.b = ratio(sums.b, total);
    return sums;
}

}  // namespace

// With `before` set, records feed, liquid, gas and K-values of each lump; otherwise just the feed
// after removal, and the liquid and gas arguments are not read. A cell without a characterization
// leaves the row unchanged.
void PVTzEXPA::record_lumps(const PVTCell& cell, ExptData& row, const ExptData& positions, const Tank& liquid,
                            const Tank& gas, bool before)
{
    const Charzation* charz = cell.charzation();
    if (charz == nullptr) return;
    const int n = charz->count();
    const auto& lumps = charz->lumps();
    const double bl = cell.liquid.amount;
    const double bv = cell.vapor.amount;
    // The bounds test comes first, so a positions vector that is too short counts as not
    // requested.
    auto asked = [](const std::vector<double>& v, std::size_t i) { return i < v.size() && ExptData::requested(v[i]); };
    for (std::size_t j = 0; j < lumps.size(); ++j) {
        // Lumps are stored behind the n leading elements: with n = 10, lump 2 is element 12.
        // Molecular weights have their own vectors, indexed by j alone. The test below looks at
        // z_1 and lump_mw_1 only, so the other vectors must have matching lengths.
        const std::size_t e = std::size_t(n) + j;
        if (e >= row.z_1.size() || j >= row.lump_mw_1.size()) break;
        const std::vector<double>& w = lumps[j]->weights;
        // The lump's mole fraction, mass fraction and molecular weight in one stream, when one
        // of the three is requested (or `needed` for the K-value).
        auto record = [&](const Tank& stream, std::vector<double> ExptData::*z, std::vector<double> ExptData::*zwt,
                          std::vector<double> ExptData::*mw, bool needed) {
            if (!needed && !asked(positions.*z, e) && !asked(positions.*zwt, e) && !asked(positions.*mw, j)) return;
            const LumpSums sums = lump_sums(w, stream);
            (row.*z)[e] = sums.s;
            (row.*zwt)[e] = ratio(sums.b, molecular_weight(stream));
            (row.*mw)[j] = ratio(sums.b, sums.s);
        };
        if (!before) {
            record(*cell.feed, &ExptData::z_2, &ExptData::zwt_2, &ExptData::lump_mw_2, false);
            continue;
        }
        const bool k_asked = asked(positions.k_values, e);
        record(*cell.feed, &ExptData::z_1, &ExptData::zwt_1, &ExptData::lump_mw_1, false);
        // The K-value below reads row.x[e] when there is vapor and row.y[e] when there is liquid,
        // so they must be computed even if the compositions themselves were not requested.
        record(liquid, &ExptData::x, &ExptData::xwt, &ExptData::lump_liq_mw, k_asked && bv >= 0.0);
        record(gas, &ExptData::y, &ExptData::ywt, &ExptData::lump_gas_mw, k_asked && bl >= 0.0);
        if (k_asked) {
            // With bl = 0, bv = 1 and flag 0, y comes from nfv and x from row.x, which was just
            // recorded from nfl, so both belong to the same split.
            const double y = bl <= 0.0 ? lump_sums(w, *cell.nfv).s : row.y[e];
            const double x = bv <= 0.0 ? lump_sums(w, *cell.nfl).s : row.x[e];
            row.k_values[e] = ratio(y, x);
        }
    }
}

// The row must arrive with its stage and moles_1 set, and the inverse basis factors must be ready,
// because all amounts are scaled from them. A nonzero flag treats both phases as present whatever
// their amounts.
void PVTzEXPA::stage_before_removal(EOSLab& lab, ExptData& row, const ExptData& positions, int flag)
{
    PVTCell& cell = lab.cell();
    const double T = cell.temperature.value;
    const double P = cell.pressure.value;
    const double bl = cell.liquid.amount;
    const double bv = cell.vapor.amount;
    const bool split = cell.phase_count >= 2;
    const double zo = cell.feed_phase.z;

    // A phase present (or any phase when asked for) is the equilibrium phase; an absent one
    // is the incipient phase of the computed split.
    const bool liquid_present = bl > 0.0 || flag != 0;
    const bool gas_present = bv > 0.0 || flag != 0;
    const Tank& liquid = liquid_present ? *cell.eql : *cell.nfl;
    const Tank& gas = gas_present ? *cell.eqv : *cell.nfv;
    // A present phase in an unsplit cell is the feed itself and takes the feed's z; an absent one
    // takes the z of the computed split. For a single liquid with flag 0, zl is zo and zv is
    // cell.vapor.z; with a nonzero flag both are zo.
    const double zl = liquid_present && !split ? zo : cell.liquid.z;
    const double zv = gas_present && !split ? zo : cell.vapor.z;
    const double rtp = kGasConstant * T / P;

    record_phase({row.liq_z, row.liq_mw, row.liq_molar_volume, row.liq_molar_density, row.liq_sp_volume,
                  row.liq_density, row.liq_viscosity, positions.liq_viscosity},
                 liquid, zl, rtp, T, P);
    row.liq_sg = ratio(row.liq_density, kWaterDensity);
    // Standard API gravity: a specific gravity of 0.85 gives 141.5 / 0.85 - 131.5, about 35. Zero
    // is excluded because it is the divisor.
    row.liq_api = row.liq_sg != 0.0 && !is_failed(row.liq_sg) ? 141.5 / row.liq_sg - 131.5 : kFailed;
    record_phase({row.gas_z, row.gas_mw, row.gas_molar_volume, row.gas_molar_density, row.gas_sp_volume,
                  row.gas_density, row.gas_viscosity, positions.gas_viscosity},
                 gas, zv, rtp, T, P);
    row.gas_sg = row.gas_mw / kAirMolecularWeight;

    // The split's amounts can lie outside 0 to 1 when one phase is only incipient: bl = -0.1 and
    // bv = 1.1 become 0 and 1, so no negative amounts reach the row.
    const double xl = std::clamp(bl, 0.0, 1.0);
    const double xv = std::clamp(bv, 0.0, 1.0);
    row.liq_mole_frac_1 = xl;
    row.gas_mole_frac_1 = xv;

    const double mw = molecular_weight(*cell.feed);
    // Mole-weighted z of the whole cell: shares 0.25 and 0.75 with z of 0.8 and 0.9 give 0.2 +
    // 0.675 = 0.875. Both phases share T and P, so z times rtp is the overall molar volume.
    row.z_factor_1 = xl * zl + xv * zv;
    row.mw_1 = mw;
    row.molar_volume_1 = row.z_factor_1 * rtp;
    row.molar_density_1 = ratio(1.0, row.molar_volume_1);
    row.sp_volume_1 = ratio(row.molar_volume_1, mw);
    row.density_1 = ratio(mw, row.molar_volume_1);

    const double amount = row.moles_1;
    row.mass_1 = mw * amount;
    row.volume_1 = row.molar_volume_1 * amount;
    row.rel_moles_1 = amount * inverse_basis_moles;
    row.rel_mass_1 = mw * amount * inverse_basis_mass;
    row.rel_volume_1 = row.molar_volume_1 * amount * inverse_basis_volume;

    // Mass and volume fractions weight the mole share by the phase's molecular weight or molar
    // volume over that of the whole. Continuing with z 0.875 and rtp = 10, the liquid volume
    // fraction is 0.25 * 8 / 8.75 = 0.229 and the gas one 0.75 * 9 / 8.75 = 0.771.
    auto amounts = [&](PhaseAmounts a, double share, double phase_mw, double phase_mv) {
        a.moles = amount * share;
        a.mass = a.moles * phase_mw;
        a.volume = a.moles * phase_mv;
        a.mass_frac = ratio(phase_mw * share, mw);
        a.vol_frac = ratio(phase_mv * share, row.molar_volume_1);
        a.rel_moles = a.moles * inverse_basis_moles;
        a.rel_mass = a.mass * inverse_basis_mass;
        a.rel_volume = a.volume * inverse_basis_volume;
    };
    amounts({row.liq_moles_1, row.liq_mass_1, row.liq_volume_1, row.liq_mass_frac_1, row.liq_vol_frac_1,
             row.liq_rel_moles_1, row.liq_rel_mass_1, row.liq_rel_volume_1},
            xl, row.liq_mw, row.liq_molar_volume);
    amounts({row.gas_moles_1, row.gas_mass_1, row.gas_volume_1, row.gas_mass_frac_1, row.gas_vol_frac_1,
             row.gas_rel_moles_1, row.gas_rel_mass_1, row.gas_rel_volume_1},
            xv, row.gas_mw, row.gas_molar_volume);

    // Moles of gas per volume of liquid, since xl / liq_molar_density is the liquid volume. Shares
    // 0.75 and 0.25 with a density of 8 give 24; ogr_1 is the inverse, 0.25 * 0.125 / 0.75 = 1 /
    // 24. A missing divisor phase gives the failed value.
    row.gor_1 = xl > 0.0 ? xv * row.liq_molar_density / xl : kFailed;
    row.ogr_1 = xv > 0.0 ? xl * row.liq_molar_volume / xv : kFailed;

    // Tension needs a pair of phases, so it uses nfl and nfv with the split's own z values, even
    // when the cell holds one phase. Without a model row.ift keeps its value.
    if (ExptData::requested(positions.ift)) {
        if (Tension* model = current_tension())
            row.ift = model->tension(*cell.nfl, *cell.nfv, T, P, cell.liquid.z, cell.vapor.z).value;
    }

    // Copies component K-values only as far as both vectors reach; record_lumps fills the lump
    // elements behind them.
    const std::size_t n = std::min<std::size_t>(std::size_t(cell.n), row.k_values.size());
    for (std::size_t i = 0; i < n && i < cell.k.size(); ++i) row.k_values[i] = cell.k[i];
    fractions(*cell.feed, row.z_1, row.zwt_1);
    fractions(liquid, row.x, row.xwt);
    fractions(gas, row.y, row.ywt);
    record_lumps(cell, row, positions, liquid, gas, true);

    const int stage = row.stage;
    stage_fluid_names(stage, row.nfv, *cell.nfv, lab, kStoreNFV);
    stage_fluid_names(stage, row.nfl, *cell.nfl, lab, kStoreNFL);
    stage_fluid_names(stage, row.eqv, *cell.eqv, lab, kStoreEQV);
    stage_fluid_names(stage, row.eql, *cell.eql, lab, kStoreEQL);
    // The feed has to be taken now, because apply_removal overwrites *cell.feed and records the
    // result as feed_2.
    stage_fluid_names(stage, row.feed_1, *cell.feed, lab, -1);
}

// This rule removes nothing: with both factors at 1 the amounts after removal equal those before.
// apply_removal reads these members, so they must be set before it runs.
void PVTzEXPA::removal_rule(const ExptData&)
{
    retained_liquid = 1.0;
    retained_gas = 1.0;
    liquid_removal = 0.0;
    gas_removal = 0.0;
}

// Works from the row's values before removal and the cell's equilibrium phases, so
// stage_before_removal must have run on the same row and cell state.
void PVTzEXPA::apply_removal(EOSLab& lab, ExptData& row, const ExptData& positions, int)
{
    PVTCell& cell = lab.cell();
    const double fl = retained_liquid;
    const double fg = retained_gas;

    auto retain = [&](double f, double& moles_frac, double before_moles_frac, double& mass_frac,
                      double before_mass_frac, double& vol_frac, double before_vol_frac, double& moles,
                      double before_moles, double& mass, double before_mass, double& volume, double before_volume,
                      double& rel_moles, double& rel_mass, double& rel_volume) {
        // The three fractions are still relative to the whole before removal at this point and no
        // longer add up to 1 once something is taken out; renormalise corrects that below.
        moles_frac = before_moles_frac * f;
        mass_frac = before_mass_frac * f;
        vol_frac = before_vol_frac * f;
        moles = before_moles * f;
        mass = before_mass * f;
        volume = before_volume * f;
        rel_moles = moles * inverse_basis_moles;
        rel_mass = mass * inverse_basis_mass;
        rel_volume = volume * inverse_basis_volume;
    };
    retain(fl, row.liq_mole_frac_2, row.liq_mole_frac_1, row.liq_mass_frac_2, row.liq_mass_frac_1,
           row.liq_vol_frac_2, row.liq_vol_frac_1, row.liq_moles_2, row.liq_moles_1, row.liq_mass_2,
           row.liq_mass_1, row.liq_volume_2, row.liq_volume_1, row.liq_rel_moles_2, row.liq_rel_mass_2,
           row.liq_rel_volume_2);
    retain(fg, row.gas_mole_frac_2, row.gas_mole_frac_1, row.gas_mass_frac_2, row.gas_mass_frac_1,
           row.gas_vol_frac_2, row.gas_vol_frac_1, row.gas_moles_2, row.gas_moles_1, row.gas_mass_2,
           row.gas_mass_1, row.gas_volume_2, row.gas_volume_1, row.gas_rel_moles_2, row.gas_rel_mass_2,
           row.gas_rel_volume_2);

    row.moles_2 = row.gas_moles_2 + row.liq_moles_2;
    row.mass_2 = row.gas_mass_2 + row.liq_mass_2;
    row.volume_2 = row.gas_volume_2 + row.liq_volume_2;
    row.rel_moles_2 = row.moles_2 * inverse_basis_moles;
    row.rel_mass_2 = row.mass_2 * inverse_basis_mass;
    row.rel_volume_2 = row.volume_2 * inverse_basis_volume;
    // Adds to the totals already in the row, so it must come in carrying those of earlier stages,
    // and a second call for the same stage would count the removal twice. Gas going from 6 to 3
    // moles with the liquid unchanged adds 3.
    row.moles_removed += (row.liq_moles_1 - row.liq_moles_2) + (row.gas_moles_1 - row.gas_moles_2);
    row.mass_removed += (row.liq_mass_1 - row.liq_mass_2) + (row.gas_mass_1 - row.gas_mass_2);
    row.moles_removed_per_volume = row.moles_removed * inverse_basis_volume;
    row.mass_removed_per_volume = row.mass_removed * inverse_basis_volume;
    row.rel_moles_removed = row.moles_removed * inverse_basis_moles;
    row.rel_mass_removed = row.mass_removed * inverse_basis_mass;

    // The shares of what remains.
    auto renormalise = [fl, fg](double& liquid, double& gas) {
        // Shares of 0.4 and 0.6 with half the gas retained arrive as 0.4 and 0.3 and leave as
        // 0.571 and 0.429. When nothing is left the sum is 0, and the retained factors are stored
        // instead of dividing.
        const double sum = liquid + gas;
        if (sum != 0.0) {
            liquid /= sum;
            gas /= sum;
        } else {
            liquid = fl;
            gas = fg;
        }
    };
    renormalise(row.liq_mole_frac_2, row.gas_mole_frac_2);
    renormalise(row.liq_mass_frac_2, row.gas_mass_frac_2);
    renormalise(row.liq_vol_frac_2, row.gas_vol_frac_2);

    // The fluid left in the cell, one kmol.
    Tank& feed = *cell.feed;
    // Needs the renormalised mole fractions, since these are the mixing weights. The liquid part
    // replaces the old feed and the gas part is then added, so the order cannot be swapped.
    feed.assign_scaled(*cell.eql, row.liq_mole_frac_2);
    feed.add_scaled(*cell.eqv, row.gas_mole_frac_2);
    stage_fluid_names(row.stage, row.feed_2, feed, lab, -1);

    const double T = cell.temperature.value;
    const double P = cell.pressure.value;
    row.z_factor_2 = row.gas_mole_frac_2 * row.gas_z + row.liq_mole_frac_2 * row.liq_z;
    row.mw_2 = row.gas_mole_frac_2 * row.gas_mw + row.liq_mole_frac_2 * row.liq_mw;
    // Temperature and pressure have not changed, so molar volume is proportional to z: dividing
    // molar_volume_1 by z_factor_1 gives back RT/P.
    row.molar_volume_2 = ratio(row.z_factor_2 * row.molar_volume_1, row.z_factor_1);
    row.molar_density_2 = ratio(1.0, row.molar_volume_2);
    row.sp_volume_2 = ratio(row.molar_volume_2, row.mw_2);
    row.density_2 = ratio(row.mw_2, row.molar_volume_2);
    if (ExptData::requested(positions.viscosity)) row.viscosity = viscosity_of(feed, T, P, row.z_factor_2);

    row.gor_2 = row.liq_mole_frac_2 > 0.0 ? row.gas_mole_frac_2 * row.liq_molar_density / row.liq_mole_frac_2
                                          : kFailed;
    row.ogr_2 = row.gas_mole_frac_2 > 0.0 ? row.liq_mole_frac_2 * row.liq_molar_volume / row.gas_mole_frac_2
                                          : kFailed;

    // All gas liberated so far (taken out, or still in the cell) per liquid volume.
    const double gas = gas_removal * row.moles_removed + row.gas_moles_2;
    row.cum_gor_1 = row.liq_volume_1 > 0.0 ? gas / row.liq_volume_1 : kFailed;
    row.cum_gor_2 = row.liq_volume_2 > 0.0 ? gas / row.liq_volume_2 : kFailed;
    row.cum_ogr_1 = gas > 0.0 ? row.liq_volume_1 / gas : kFailed;
    row.cum_ogr_2 = gas > 0.0 ? row.liq_volume_2 / gas : kFailed;

    // Reads the mixed feed, so it has to follow the remixing above.
    fractions(feed, row.z_2, row.zwt_2);
    record_lumps(cell, row, positions, *cell.eql, *cell.eqv, false);
}

}  // namespace torquinal
