#pragma once

#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <memory>
#include <string>
#include <vector>

namespace torquinal::equil_fluids {

/// One component given explicitly: Tc (K), Pc (Pa), acentric factor, MW (kg/kmol); no volume
/// translation, A- and B-modifiers 1.
struct CompData {
    const char* name;
    double tc_K;
    double pc_Pa;
    double af;
    double mw;
};

/// A fluid: components with the feed mole fractions.
struct FluidData {
    const char* name;
    std::vector<CompData> comps;
    std::vector<double> z;
};

// Critical data of the pure components (Tc K, Pc Pa, omega, MW); the first six are the ones of
// the six-component reference fluid.
inline const CompData kC1{"C1", 190.555, 4598837.0, 0.01131, 16.0425};
inline const CompData kC2{"C2", 305.4, 4883900.0, 0.098, 30.07};
inline const CompData kC3{"C3", 369.8, 4245500.0, 0.152, 44.097};
inline const CompData kNC4{"NC4", 425.2, 3799700.0, 0.193, 58.124};
inline const CompData kNC5{"NC5", 469.6, 3374100.0, 0.251, 72.151};
inline const CompData kNC10{"NC10", 617.6, 2107600.0, 0.49, 142.286};
inline const CompData kN2{"N2", 126.2, 3394400.0, 0.0372, 28.014};
inline const CompData kCO2{"CO2", 304.12, 7374000.0, 0.225, 44.01};
inline const CompData kIC4{"IC4", 408.14, 3648000.0, 0.177, 58.124};
inline const CompData kIC5{"IC5", 460.43, 3381000.0, 0.2275, 72.151};
inline const CompData kNC6{"NC6", 507.6, 3025000.0, 0.301, 86.178};

/// The six-component reference fluid: C1 to nC5 and nC10.
inline FluidData six_component()
{
    return {"six", {kC1, kC2, kC3, kNC4, kNC5, kNC10}, {0.5, 0.1, 0.1, 0.1, 0.1, 0.1}};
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

/// A completed Peng-Robinson (1979) characterisation of the components, all kij = 0.
inline PtrTo<Charzation> make_charz(const std::vector<CompData>& comps)
{
    auto charz = make_dyn<Charzation>(int(comps.size()));
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Compnent& c = charz->edit_component(int(i));
        c.name.assign(comps[i].name);
        c.tc = comps[i].tc_K;
        c.pc = comps[i].pc_Pa;
        c.af = comps[i].af;
        c.mw = comps[i].mw;
        c.vtran = 0.0;
        c.a_mod = 1.0;
        c.b_mod = 1.0;
    }
    charz->set_count(int(comps.size()));
    charz->set_eos(DynPtr<EOS>(new PR79_EOS()));
    return charz;
}

/// A cell on its own streams and error list, bound to the fluid, with its feed.
struct CellFixture {
    explicit CellFixture(const FluidData& fluid)
        : charz(make_charz(fluid.comps)), cell(errors)
    {
        cell.set_charzation(charz);
        set_feed(fluid.z);
    }

    void set_feed(const std::vector<double>& z)
    {
        cell.feed->reset(charz.get());
        cell.feed->set_moles(z, 1.0);
    }

    /// Flash at T (K) and P (Pa) from a cell that holds no K-values (as a fresh cell does).
    void flash(double T_K, double P_Pa)
    {
        cell.temperature.value = T_K;
        cell.pressure.value = P_Pa;
        std::fill(cell.ln_k.begin(), cell.ln_k.end(), 0.0);
        errors.clear();
        cell.flash();
    }

    PtrTo<Charzation> charz;
    ErrorList errors;
    PVTCell cell;
};

}  // namespace torquinal::equil_fluids
