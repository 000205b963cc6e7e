/*
 * Builds small characterisations from tabulated component data, so that a test can set up a fluid
 * in one line. A test can copy a CompData constant, change a field, and pass the list to
 * make_fluid() with a model from make_model().
 */
#pragma once

#include "fluid/charzation.h"
#include "fluid/eos_models.h"

#include <memory>
#include <string>
#include <vector>

namespace torquinal::testing_fluids {

struct CompData {
    const char* name;
    double tc_K;
    double pc_Pa;
    double af;
    double mw;
    // Defaulted so that the constants below can leave it out.
    double vtran = 0.0;
};

/// Published critical data of the reference hydrocarbons (Tc K, Pc Pa, omega, MW).
inline const CompData kC1{"C1", 190.555, 4598837.0, 0.01131, 16.0425};
inline const CompData kC2{"C2", 305.4, 4883900.0, 0.098, 30.07};
inline const CompData kC3{"C3", 369.8, 4245500.0, 0.152, 44.097};
inline const CompData kNC4{"NC4", 425.2, 3799700.0, 0.193, 58.124};
inline const CompData kNC5{"NC5", 469.6, 3374100.0, 0.251, 72.151};
inline const CompData kNC10{"NC10", 617.6, 2107600.0, 0.49, 142.286};

/// A completed characterisation of the given components under the given model.
inline std::unique_ptr<Charzation> make_fluid(const std::vector<CompData>& comps, const PtrTo<EOS>& model)
{
    auto charz = std::make_unique<Charzation>(int(comps.size()));
    // List order becomes component index, so compositions and interaction parameters must follow
    // the same order.
    for (size_t i = 0; i < comps.size(); ++i) {
        Compnent& c = charz->edit_component(int(i));
        c.name.assign(comps[i].name);
        c.tc = comps[i].tc_K;
        c.pc = comps[i].pc_Pa;
        c.af = comps[i].af;
        c.mw = comps[i].mw;
        c.vtran = comps[i].vtran;
        c.a_mod = 1.0;
        c.b_mod = 1.0;
    }
    charz->set_count(int(comps.size()));
    charz->set_eos(model);
    return charz;
}

// Each call creates a new model object, so separate calls share none.
inline PtrTo<EOS> make_model(const std::string& name)
{
    if (name == "RK") return DynPtr<EOS>(new RK_EOS());
    if (name == "SRK") return DynPtr<EOS>(new SRK_EOS());
    if (name == "PR77") return DynPtr<EOS>(new PR77_EOS());
    // Any other name, a misspelt one included, gives PR79 without complaint.
    return DynPtr<EOS>(new PR79_EOS());
}

}  // namespace torquinal::testing_fluids
