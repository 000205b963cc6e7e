#include "fluid/charzation.h"
#include "io/error_list.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torquinal {
namespace {

using namespace testing_fluids;

// Independently computed Peng-Robinson values for a six-component liquid/vapour pair in
// equilibrium at 350 K and 5 MPa (classic mixing, all kij = 0, no volume translation).
const std::vector<double> kLiquid{0.16076239666243600, 0.074466230646094603, 0.12082393139492731,
                                  0.16990369348199802, 0.20899914247511880, 0.26504460533942531};
const std::vector<double> kVapour{0.70221034217749778, 0.11521998795928527, 0.087587418813771814,
                                  0.058332302671056713, 0.035028564993676181, 0.0016213833847122797};
constexpr double kZLiquid = 0.22415868635280486;
constexpr double kZVapour = 0.84873645547797805;

TEST(PengRobinsonReference, z_factors_and_equal_fugacities)
{
    for (const char* model : {"PR77", "PR79"}) {
        SCOPED_TRACE(model);
        auto charz = make_fluid({kC1, kC2, kC3, kNC4, kNC5, kNC10}, make_model(model));
        ErrorList errors;
        PtrTo<EOS_T_Parms> t = charz->t_parms(350.0);
        const EOS& eos = *charz->eos();
        PtrTo<EOS_C_Parms> liq = eos.make_c_parms(*t, errors);
        PtrTo<EOS_C_Parms> vap = eos.make_c_parms(*t, errors);
        std::vector<double> ln_l(6), ln_v(6);
        for (auto* c : {liq.get(), vap.get()}) {
            eos.set_pressure(*c, 5e6);
            eos.set_composition(*c, c == liq.get() ? kLiquid : kVapour);
            int request = 0, label = 0;
            eos.solve_z(*c, request, label, 0);
            eos.ln_fugacity(*c, c == liq.get() ? ln_l : ln_v);
            eos.add_pressure_term(*c, c == liq.get() ? ln_l : ln_v, 1.0);
        }
        EXPECT_NEAR(eos.translated_z(*liq) / kZLiquid, 1.0, 1e-10);
        EXPECT_NEAR(eos.translated_z(*vap) / kZVapour, 1.0, 1e-10);
        EXPECT_LT(eos.phase_label(*liq), 0);
        EXPECT_GT(eos.phase_label(*vap), 0);
        for (int i = 0; i < 6; ++i) {
            const double fl = kLiquid[size_t(i)] * std::exp(ln_l[size_t(i)]);
            const double fv = kVapour[size_t(i)] * std::exp(ln_v[size_t(i)]);
            EXPECT_NEAR(fl / fv, 1.0, 1e-10) << "component " << i;
        }
        EXPECT_TRUE(errors.empty());
    }
}

}  // namespace
}  // namespace torquinal
