#include "fluid/comp_library.h"
#include "fluid/compnent.h"
#include "fluid/dist_cut.h"
#include "base/num_constants.h"
#include "fluid/twu_props.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace torquinal {

namespace {

// A name "C<n>" (either letter case, trailing text ignored) with n > 3: its carbon number;
// 0 for every other name (C3, CO2, X7).
double carbon_number(const std::string& name)
{
    if (name.empty() || (name[0] != 'C' && name[0] != 'c')) return 0.0;
    const double n = std::strtod(name.c_str() + 1, nullptr);
    return n > 3.0 && std::isfinite(n) ? n : 0.0;
}

// Boiling point of a single-carbon-number cut, or of its lower boundary half a carbon number
// lighter: the reference paraffin, shifted down by up to one carbon number as far as the
// correlated gravity exceeds the paraffin's.
double carbon_number_tb(double n, bool lower_boundary)
{
    const double mw = 14.026879999999998 * n + 2.01588;
    double delta = 0.0;
    double sg = 0.0;
    Twu_Props paraffin;
    if (correlated_sg(mw, sg) && paraffin.set_mw_sg(std::log(mw), 0.0))
        delta = std::clamp(0.7 * (sg - paraffin.sg()) / (0.2456 - 1.77 / mw), 0.0, 1.0);
    if (lower_boundary) delta += 0.5;
    Twu_Props shifted;
    shifted.set_mw_sg(std::log(mw - delta * 14.02688), 0.0);
    return shifted.tb_rankine() > 0.0 ? shifted.tb_rankine() / 1.8 : kMissing;
}

void estimate_cut(const std::string& name, double& mw, double& tb, double& sg, bool lower_boundary)
{
    if (!(mw > 0.0) && !(tb > 0.0) && !(sg > 0.0)) {
        const double n = carbon_number(name);
        if (n > 0.0) tb = carbon_number_tb(n, lower_boundary);
    }
    complete_mw_tb_sg(mw, tb, sg);
}

}  // namespace

void DistCut::complete_lower_boundary()
{
    estimate_cut(name.name(), lmw, ltb, lsg, true);
}

void DistCut::complete_from_correlations(double)
{
    estimate_cut(name.name(), mw, tb, sg, false);
}

void Compnent::complete_from_correlations(double viscosity_T_K)
{
    DistCut::complete_from_correlations(viscosity_T_K);
    Twu_Props twu;
    twu.set_tb(tb);
    twu.set_sg(sg);
    if (!(tc > 0.0)) tc = twu.tc();
    if (!(pc > 0.0)) pc = twu.pc();
    if (!(zc > 0.0) && !(vc > 0.0)) {
        vc = twu.vc();
        const double twu_pc = twu.pc();
        zc = twu_pc > 0.0 ? twu_pc * vc / (kGasConstant * twu.tc()) : kMissing;
    }
    if (!(visc > 0.0)) {
        const double tv = viscosity_T_K;
        if (tv > 0.0 && tb > 0.0 && mw > 0.0 && sg > 0.0) {
            // Atmospheric liquid viscosity A exp(B (Tb/T - 1)) in cp; without library
            // coefficients A and B are correlated from MW and SG.
            const double a = visc_coef_a > 0.0
                                 ? visc_coef_a
                                 : 0.234 + 0.002597 * (mw / sg - 45.89) * (sg - 0.8232);
            const double b = visc_coef_b > 0.0 ? visc_coef_b
                                               : 2.519 + 0.3713 * std::tanh(20.17 * (sg - 0.6536));
            visc = a * std::exp(b * (tb / tv - 1.0)) / 1000.0;
        } else {
            visc = kMissing;
        }
    }
    if (!(parachor > 0.0) && mw > 0.0) parachor = 2.4 * mw + 35.0;
}

void Compnent::resolve(const EOS& eos, const Compnent&, double viscosity_T_K, ErrorList& errors)
{
    complete_ab(eos);
    if (fill_from_library(*this)) {
        // Resolution never changes the volume translation: only the input sets it.
        const double kept = vtran;
        fit_to_eos(eos, errors);
        complete_from_correlations(viscosity_T_K);
        vtran = kept;
    }
    take_snapshot();
}

}  // namespace torquinal
