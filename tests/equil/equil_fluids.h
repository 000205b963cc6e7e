#pragma once

#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "support/test_fluids.h"

#include <algorithm>
#include <string>
#include <vector>

namespace torquinal::equil_fluids {

using namespace testing_fluids;

/// An interaction parameter k_ij (= k_ji) of a fluid.
struct Bip {
    int i;
    int j;
    double k;
};

/// A fluid: components with the feed mole fractions, the interaction parameters that are not
/// 0 and the equation of state (make_model's short name).
struct FluidData {
    const char* name;
    std::vector<CompData> comps;
    std::vector<double> z;
    std::vector<Bip> bips = {};
    const char* model = "PR79";
};

/// The six-component reference fluid: C1 to nC5 and nC10.
inline FluidData six_component()
{
    return {"six", kSixComponents, kSixFeed};
}

/// A black oil whose C7+ fraction is split into four pseudo-components.
inline FluidData heavy_oil()
{
    return {"heavy_oil",
            {kC1, kC2, kC3, kNC4, kNC5, kNC6,
             {"C7-C9", 565.0, 2900000.0, 0.34, 107.0},
             {"C10-C14", 652.0, 2150000.0, 0.52, 162.0},
             {"C15-C22", 750.0, 1580000.0, 0.78, 256.0},
             {"C23+", 880.0, 1100000.0, 1.15, 440.0}},
            {0.40, 0.06, 0.05, 0.04, 0.03, 0.03, 0.14, 0.11, 0.08, 0.06}};
}

/// A lean gas condensate: N2, CO2, C1 to nC6 and a C7+ fraction split into two
/// pseudo-components.
inline FluidData lean_condensate()
{
    return {"lean_condensate",
            {kN2, kCO2, kC1, kC2, kC3, kIC4, kNC4, kIC5, kNC5, kNC6,
             {"C7-C12", 590.0, 2600000.0, 0.40, 125.0},
             {"C13+", 760.0, 1600000.0, 0.80, 260.0}},
            {0.010, 0.020, 0.840, 0.055, 0.028, 0.006, 0.008, 0.004, 0.004, 0.005, 0.012, 0.008}};
}

/// Water, methane and n-decane (the library's critical data) with a water-hydrocarbon
/// interaction parameter of 0.5: at low pressures a water-rich liquid, a decane-rich liquid
/// and a gas.
inline FluidData water_methane_decane()
{
    return {"water",
            {{"H2O", 647.14, 22064000.0, 0.344, 18.015},
             {"C1", 190.56, 4599000.0, 0.011, 16.043},
             {"N-C10", 617.7, 2110000.0, 0.49, 142.285}},
            {0.4, 0.3, 0.3},
            {{0, 1, 0.5}, {0, 2, 0.5}}};
}

/// A twenty-component oil: N2, CO2, C1 to nC6 and ten pseudo-components from MW 96 to 500.
inline FluidData twenty_component()
{
    FluidData f{"twenty", {kN2, kCO2, kC1, kC2, kC3, kIC4, kNC4, kIC5, kNC5, kNC6},
                {0.005, 0.02, 0.35, 0.07, 0.05, 0.01, 0.025, 0.01, 0.015, 0.02}};
    static const char* names[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10"};
    const double amounts[] = {0.07, 0.06, 0.055, 0.05, 0.045, 0.04, 0.035, 0.03, 0.025, 0.015};
    for (int i = 0; i < 10; ++i) {
        const double t = i / 9.0;
        f.comps.push_back({names[i], 545.0 + 355.0 * t, 3.0e6 - 2.0e6 * t, 0.30 + 0.95 * t, 96.0 + 404.0 * t});
        f.z.push_back(amounts[i]);
    }
    return f;
}

/// A gas condensate of fourteen components whose C7+ is split by a Gamma distribution (the
/// properties as given, with volume shifts), with N2-C1 and CO2-C1 interaction parameters.
/// Below its critical point (-9.92 F, 2354.5 psia) a narrow liquid-liquid-vapour strip lies
/// just under its bubble line near -84 F.
inline FluidData gamma_condensate()
{
    return {"gamma_condensate",
            {{"N2", 126.200, 3398000.0, 0.03700, 28.014, -0.16758},
             {"CO2", 304.120, 7374000.0, 0.22500, 44.010, 0.00191},
             {"C1", 190.560, 4599000.0, 0.01100, 16.043, -0.14996},
             {"C2", 305.320, 4872000.0, 0.09900, 30.070, -0.06280},
             {"C3", 369.830, 4248000.0, 0.15200, 44.097, -0.06381},
             {"I-C4", 407.850, 3640000.0, 0.18600, 58.123, -0.06197},
             {"N-C4", 425.120, 3796000.0, 0.20000, 58.123, -0.05393},
             {"I-C5", 460.390, 3381000.0, 0.22900, 72.150, -0.05646},
             {"N-C5", 469.700, 3370000.0, 0.25200, 72.150, -0.02928},
             {"N-C6", 507.600, 3025000.0, 0.30000, 86.177, -0.01176},
             {"C7", 577.311, 2924000.0, 0.30795, 107.794, 0.02644},
             {"C10", 671.561, 2189150.0, 0.46390, 158.344, 0.10621},
             {"C15", 765.262, 1587190.0, 0.67187, 231.364, 0.18923},
             {"C20", 859.617, 1137260.0, 0.95536, 340.000, 0.25831}},
            {0.005, 0.020, 0.750, 0.085, 0.050, 0.010, 0.020, 0.008, 0.010, 0.012, 0.014597, 0.010606, 0.003532,
             0.001264},
            {{0, 2, 0.025}, {1, 2, 0.105}}};
}

/// A cell on its own streams and error list, bound to the fluid, with its feed (or the feed z
/// given instead).
struct CellFixture {
    explicit CellFixture(const FluidData& fluid) : CellFixture(fluid, fluid.z) {}
    CellFixture(const FluidData& fluid, const std::vector<double>& z)
        : charz(make_charz(fluid.comps, fluid.model)), cell(errors)
    {
        if (!fluid.bips.empty()) {
            for (const Bip& b : fluid.bips) charz->set_bip(b.k, b.i, b.j);
            charz->zero_missing_bips();
        }
        cell.set_charzation(charz);
        set_feed(z);
    }

    void set_feed(const std::vector<double>& z)
    {
        cell.feed->reset(charz.get());
        cell.feed->set_moles(z, 1.0);
    }

    /// The cell's temperature (K) and pressure (Pa).
    void set_conditions(double T_K, double P_Pa)
    {
        cell.temperature.value = T_K;
        cell.pressure.value = P_Pa;
    }

    /// Flash at T (K) and P (Pa) from a cell that holds no K-values (as a fresh cell does).
    void flash(double T_K, double P_Pa)
    {
        set_conditions(T_K, P_Pa);
        std::fill(cell.ln_k.begin(), cell.ln_k.end(), 0.0);
        errors.clear();
        cell.flash();
    }

    /// Whether the error list holds a message of exactly this text.
    bool has_message(const std::string& text) const
    {
        for (const auto& m : errors.messages)
            if (m->text == text) return true;
        return false;
    }

    PtrTo<Charzation> charz;
    ErrorList errors;
    PVTCell cell;
};

}  // namespace torquinal::equil_fluids
