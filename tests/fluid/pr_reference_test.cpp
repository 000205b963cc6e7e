/*
 * Solves the two phases of a stored reference flash with the equation of state and checks their Z
 * factors, phase labels and fugacities. Both models must reproduce the same stored numbers.
 */
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "support/reference_flash.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torquinal {
namespace {

using namespace testing_fluids;

// The liquid/vapour pair of the reference flash is in equilibrium.
TEST(PengRobinsonReference, z_factors_and_equal_fugacities)
{
    for (const char* model : {"PR77", "PR79"}) {
        SCOPED_TRACE(model);
        auto charz = make_fluid(kSixComponents, make_model(model));
        ErrorList errors;
        PtrTo<EOS_T_Parms> t = charz->t_parms(350.0);
        const EOS& eos = *charz->eos();
        PtrTo<EOS_C_Parms> liq = eos.make_c_parms(*t, errors);
        PtrTo<EOS_C_Parms> vap = eos.make_c_parms(*t, errors);
        std::vector<double> ln_l(6), ln_v(6);
        // Both phases share the temperature parameters and the pressure and differ in composition.
        // Pressure and composition are set before the Z factor is solved, and the fugacity terms
        // are taken from that solved state.
        for (auto* c : {liq.get(), vap.get()}) {
            eos.set_pressure(*c, 5e6);
            eos.set_composition(*c, c == liq.get() ? kRefLiquid : kRefVapour);
            int request = 0, label = 0;
            eos.solve_z(*c, request, label, 0);
            eos.ln_fugacity(*c, c == liq.get() ? ln_l : ln_v);
            eos.add_pressure_term(*c, c == liq.get() ? ln_l : ln_v, 1.0);
        }
        EXPECT_NEAR(eos.translated_z(*liq) / kRefZLiquid, 1.0, 1e-10);
        EXPECT_NEAR(eos.translated_z(*vap) / kRefZVapour, 1.0, 1e-10);
        EXPECT_LT(eos.phase_label(*liq), 0);
        EXPECT_GT(eos.phase_label(*vap), 0);
        for (int i = 0; i < 6; ++i) {
            // A component's fugacity is its mole fraction times the exponential of its logarithmic
            // term. Comparing the ratio with 1 holds scarce components to the same relative
            // tolerance as abundant ones.
            const double fl = kRefLiquid[size_t(i)] * std::exp(ln_l[size_t(i)]);
            const double fv = kRefVapour[size_t(i)] * std::exp(ln_v[size_t(i)]);
            EXPECT_NEAR(fl / fv, 1.0, 1e-10) << "component " << i;
        }
        EXPECT_TRUE(errors.empty());
    }
}

}  // namespace
}  // namespace torquinal
