#pragma once

#include "base/ptr_to.h"
#include "fluid/charzation.h"
#include "fluid/eos_models.h"

#include <memory>
#include <string>
#include <vector>

namespace torquinal::testing_fluids {

/// One component given explicitly: Tc (K), Pc (Pa), acentric factor, MW (kg/kmol) and the
/// volume translation (c/b); A- and B-modifiers 1.
struct CompData {
    const char* name;
    double tc_K;
    double pc_Pa;
    double af;
    double mw;
    double vtran = 0.0;
};

// Published critical data of the pure components (Tc K, Pc Pa, omega, MW); the first six are
// the ones of the six-component reference fluid.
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

/// The six-component reference fluid: C1 to nC5 and nC10 with z = 0.5, 0.1, ..., 0.1.
inline const std::vector<CompData> kSixComponents{kC1, kC2, kC3, kNC4, kNC5, kNC10};
inline const std::vector<double> kSixFeed{0.5, 0.1, 0.1, 0.1, 0.1, 0.1};

/// Gives the characterisation the components (names, critical data, volume translations,
/// modifiers 1) and makes their number its count; no model is set.
inline void fill_components(Charzation& charz, const std::vector<CompData>& comps)
{
    for (std::size_t i = 0; i < comps.size(); ++i) {
        Compnent& c = charz.edit_component(int(i));
        c.name.assign(comps[i].name);
        c.tc = comps[i].tc_K;
        c.pc = comps[i].pc_Pa;
        c.af = comps[i].af;
        c.mw = comps[i].mw;
        c.vtran = comps[i].vtran;
        c.a_mod = 1.0;
        c.b_mod = 1.0;
    }
    charz.set_count(int(comps.size()));
}

/// A completed characterisation of the given components under the given model, all kij = 0.
inline std::unique_ptr<Charzation> make_fluid(const std::vector<CompData>& comps, const PtrTo<EOS>& model)
{
    auto charz = std::make_unique<Charzation>(int(comps.size()));
    fill_components(*charz, comps);
    charz->set_eos(model);
    return charz;
}

/// The model of the given short name: "RK", "SRK", "PR77", anything else Peng-Robinson (1979).
inline PtrTo<EOS> make_model(const std::string& name)
{
    if (name == "RK") return DynPtr<EOS>(new RK_EOS());
    if (name == "SRK") return DynPtr<EOS>(new SRK_EOS());
    if (name == "PR77") return DynPtr<EOS>(new PR77_EOS());
    return DynPtr<EOS>(new PR79_EOS());
}

/// make_fluid in a counted handle, as a cell holds its characterisation.
inline PtrTo<Charzation> make_charz(const std::vector<CompData>& comps, const std::string& model = "PR79")
{
    return DynPtr<Charzation>(make_fluid(comps, make_model(model)).release());
}

}  // namespace torquinal::testing_fluids
