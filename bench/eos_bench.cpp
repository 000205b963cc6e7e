// One phase's compressibility-factor root plus every ln fugacity coefficient, at a cached
// temperature record, for 6, 20 and 50 components (Peng-Robinson 1979).
#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "io/error_list.h"
#include "support/reference_flash.h"
#include "support/test_fluids.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace torquinal {
namespace {

struct Fluid {
    std::unique_ptr<Charzation> charz;
    std::vector<double> liquid;
    std::vector<double> vapour;
};

// n = 6: the reference gas condensate pair at 350 K, 5 MPa. Larger n: a methane-to-heavy
// series with interaction parameters to methane, and oil- and gas-like compositions.
Fluid make_fluid(int n)
{
    Fluid f;
    f.charz = std::make_unique<Charzation>(n);
    for (int i = 0; i < n; ++i) {
        Compnent& c = f.charz->edit_component(i);
        c.name.assign(std::string(1, 'C').append(std::to_string(i + 1)));
        if (n == 6) {
            const testing_fluids::CompData& d = testing_fluids::kSixComponents[std::size_t(i)];
            c.tc = d.tc_K, c.pc = d.pc_Pa, c.af = d.af, c.mw = d.mw;
        } else {
            const double s = double(i) / (n - 1);
            c.tc = 190.0 + 700.0 * s;
            c.pc = 4.6e6 - 3.4e6 * s;
            c.af = 0.01 + 1.1 * s;
            c.mw = 16.0 + 600.0 * s;
        }
        c.a_mod = c.b_mod = 1.0;
        c.vtran = 0.0;
    }
    f.charz->set_count(n);
    f.charz->set_eos(DynPtr<EOS>(new PR79_EOS()));
    if (n != 6)
        for (int j = 1; j < n; ++j) f.charz->set_bip(0.02 + 0.03 * j / n, 0, j);
    if (n == 6) {
        f.liquid = testing_fluids::kRefLiquid;
        f.vapour = testing_fluids::kRefVapour;
    } else {
        double sl = 0.0, sv = 0.0;
        for (int i = 0; i < n; ++i) {
            f.liquid.push_back(i == 0 ? 0.3 : 0.7 / (n - 1));
            f.vapour.push_back(std::exp(-0.4 * i));
            sl += f.liquid.back();
            sv += f.vapour.back();
        }
        for (double& x : f.liquid) x /= sl;
        for (double& y : f.vapour) y /= sv;
    }
    return f;
}

// Alternates the liquid and the vapour composition on one phase record, so every solve
// starts from the other phase's root, as a flash iteration does at worst.
void BM_RootAndLnPhi(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fluid f = make_fluid(n);
    ErrorList errors;
    const EOS& eos = *f.charz->eos();
    PtrTo<EOS_T_Parms> t = f.charz->t_parms(350.0);
    PtrTo<EOS_C_Parms> c = eos.make_c_parms(*t, errors);
    std::vector<double> lnphi(size_t(n), 0.0);
    bool liquid = false;
    for (auto _ : state) {
        liquid = !liquid;
        t = f.charz->t_parms(350.0);
        eos.set_pressure(*c, 5e6);
        eos.set_composition(*c, liquid ? f.liquid : f.vapour);
        int request = 0, label = 0;
        eos.solve_z(*c, request, label, 0);
        eos.ln_fugacity(*c, lnphi);
        benchmark::DoNotOptimize(lnphi.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootAndLnPhi)->Arg(6)->Arg(20)->Arg(50);

// The same with the composition derivatives (the Newton steps of the flash).
void BM_RootLnPhiAndDerivatives(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fluid f = make_fluid(n);
    ErrorList errors;
    const EOS& eos = *f.charz->eos();
    PtrTo<EOS_T_Parms> t = f.charz->t_parms(350.0);
    PtrTo<EOS_C_Parms> c = eos.make_c_parms(*t, errors);
    std::vector<double> lnphi(size_t(n), 0.0), dlnp(size_t(n), 0.0);
    std::vector<double> dn(size_t(n) * size_t(n + 1) / 2, 0.0);
    bool liquid = false;
    for (auto _ : state) {
        liquid = !liquid;
        eos.set_pressure(*c, 5e6);
        eos.set_composition(*c, liquid ? f.liquid : f.vapour);
        int request = 0, label = 0;
        eos.solve_z(*c, request, label, 0);
        eos.ln_fugacity(*c, lnphi);
        eos.ln_fugacity_dlnp(*c, dlnp, false);
        eos.ln_fugacity_dn(*c, dn);
        benchmark::DoNotOptimize(dn.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootLnPhiAndDerivatives)->Arg(6)->Arg(20)->Arg(50);

}  // namespace
}  // namespace torquinal

