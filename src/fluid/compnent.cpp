#include "fluid/compnent.h"

#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "fluid/eos.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace torquinal {

Compnent::Compnent() = default;

void Compnent::reset()
{
    DistCut::reset();
    for (double* v : {&tc, &pc, &af, &vtran, &zc, &vc, &zc_vis, &vc_vis, &visc, &parachor,
                      &visc_coef_a, &visc_coef_b, &a_mod, &b_mod, &a_parm, &b_parm,
                      &eos_tc_ratio, &eos_pc_ratio, &ln_pc})
        *v = kMissing;
}

void Compnent::fill_from_parts(const Charzation& basis, const std::vector<double>& w)
{
    DistCut::fill_from_parts(basis, w);
    if (zc == kMissing && vc == kMissing) {
        vc = weighted_sum(basis, w, &Compnent::vc);
        if (tc > 0.0 && pc > 0.0 && vc > 0.0) zc = pc * vc / (kGasConstant * tc);
    }
    if (zc_vis == kMissing && vc_vis == kMissing) {
        vc_vis = weighted_sum(basis, w, &Compnent::vc_vis);
        if (tc > 0.0 && pc > 0.0 && vc_vis > 0.0) zc_vis = pc * vc_vis / (kGasConstant * tc);
    }
    if (parachor == kMissing) parachor = weighted_sum(basis, w, &Compnent::parachor);
}

void Compnent::zero_missing()
{
    DistCut::zero_missing();
    for (double* v : {&tc, &pc, &af, &vtran, &vc, &vc_vis, &parachor})
        if (*v == kMissing) *v = 0.0;
    given.release();
}

void Compnent::take_snapshot()
{
    auto* copy = new Compnent(*this);
    copy->given.release();
    given = DynPtr<Compnent>(copy);
}

void Compnent::mark_given(Field field)
{
    if (!given) {
        take_snapshot();
    } else if (given.use_count() > 1) {
        // Copies of a component share the snapshot; a change to one must not reach the others.
        auto* copy = new Compnent(*given);
        given = DynPtr<Compnent>(copy);
    }
    Compnent& snap = *given;
    snap.*field = this->*field;
    static const Field pairs[][2] = {{&Compnent::zc, &Compnent::vc},
                                     {&Compnent::zc_vis, &Compnent::vc_vis},
                                     {&Compnent::a_mod, &Compnent::a_parm},
                                     {&Compnent::b_mod, &Compnent::b_parm}};
    for (const auto& pair : pairs) {
        for (int k = 0; k < 2; ++k) {
            if (field == pair[k]) {
                this->*pair[1 - k] = kMissing;
                snap.*pair[1 - k] = kMissing;
            }
        }
    }
}

void Compnent::check_range(Field field, const Compnent& column_template, double low, double high)
{
    double& v = this->*field;
    if (!has_column(column_template, field) || v <= low || v >= high) v = kMissing;
}

void Compnent::check_acentric_and_shift(const Compnent& column_template)
{
    if (!has_column(column_template, &Compnent::af))
        af = 0.0;
    else if (!af_given(af))
        af = kMissing;
    if (!has_column(column_template, &Compnent::vtran))
        vtran = 0.0;
    else if (!vtran_given(vtran))
        vtran = kMissing;
}

void Compnent::complete_ab(const EOS& eos)
{
    // The model's default Omega-a and Omega-b, asked once per model object in a row. The key
    // is the model's serial, which no later model shares even at the same address.
    struct Defaults {
        std::uint64_t serial = 0;
        double a0 = 0.0;
        double b0 = 0.0;
    };
    static Defaults defaults;
    if (defaults.serial != eos.serial()) {
        defaults.a0 = eos.parameter("a");
        defaults.b0 = eos.parameter("b");
        defaults.serial = eos.serial();
    }
    // A given modifier fixes the parameter, a given parameter the modifier; with neither the
    // model's default holds.
    auto complete = [](double& mod, double& parm, double base) {
        if (mod > 0.0) {
            parm = mod * base;
        } else if (parm > 0.0) {
            mod = parm / base;
        } else {
            parm = base;
            mod = 1.0;
        }
    };
    complete(a_mod, a_parm, defaults.a0);
    complete(b_mod, b_parm, defaults.b0);
}

namespace {

// A one-component characterisation holding a working copy of the component, with the
// model's records at one temperature; used to evaluate the pure component.
class PureFluid {
public:
    PureFluid(const EOS& eos, const Compnent& component, ErrorList& errors)
        : eos_(eos), charz_(component.name.name()), errors_(errors)
    {
        charz_.edit_component(0) = component;
        charz_.edit_component(0).given.release();
        charz_.set_count(1);
    }

    Compnent& component() { return charz_.edit_component(0); }

    /// Makes the records at T; false when the model makes none.
    bool at(double T_K)
    {
        c_.release();
        t_ = eos_.make_t_parms(charz_, T_K);
        if (!t_) return false;
        c_ = eos_.make_c_parms(*t_, errors_);
        if (!c_) return false;
        const double one = 1.0;
        eos_.set_composition(*c_, {&one, 1});
        return true;
    }

    double vapor_pressure(double T_K) { return at(T_K) ? eos_.vapor_pressure(*c_) : 0.0; }

    EOS_C_Parms& record() { return *c_; }

private:
    const EOS& eos_;
    Charzation charz_;
    ErrorList& errors_;
    PtrTo<EOS_T_Parms> t_;
    PtrTo<EOS_C_Parms> c_;
};

constexpr double kTau = rel_eps;   // sqrt(eps) = 2^-26

// ln(Psat(T)/1 atm) of the pure component: zero at its normal boiling point (0 when the
// model gives no vapour pressure).
double boiling_residual(PureFluid& pure, double T_K)
{
    const double p = pure.vapor_pressure(T_K);
    return p > 0.0 ? std::log(p / kAtmosphere) : 0.0;
}

// The acentric factor that puts the normal boiling point at tb: secant steps inside a bracket
// that is first found by unit steps. r: the residual at the result.
double fit_acentric_factor(PureFluid& pure, double tb, double& r)
{
    double w = 0.0, w_prev = 0.0, r_prev = 0.0;
    double low = -DBL_MAX, high = DBL_MAX, r_low = DBL_MAX, r_high = DBL_MAX;
    r = 0.0;
    for (int round = 0; round < 50; ++round) {
        pure.component().af = w;
        r = boiling_residual(pure, tb);
        if (std::fabs(r) <= kTau) break;
        if (r > 0.0) {
            low = w;
            r_low = std::fabs(r);
        } else {
            high = w;
            r_high = std::fabs(r);
        }
        const double s = w == w_prev ? -1000.0 * std::fabs(r) : (r - r_prev) / (w - w_prev);
        if (std::fabs(s) <= kTau) {
            w = w_prev;
            break;
        }
        double next = w - r / s;
        if (next <= low || next >= high) {
            if (high - low < 5e-7) {
                w = r_high <= r_low ? high + 1e-5 : low - 1e-5;
                break;
            }
            // Bracket first: while one side has no bound yet, step a unit beyond the other.
            if (low == -DBL_MAX)
                next = high - 1.0;
            else if (high == DBL_MAX)
                next = low + 1.0;
            else
                next = 0.5 * (low + high);
        }
        w_prev = w;
        r_prev = r;
        w = next;
    }
    return w;
}

// The normal boiling point of the component as it stands: secant steps on ln T from Tc,
// bisected geometrically once bracketed. r: the residual at the result.
double fit_boiling_point(PureFluid& pure, double tc, double& r)
{
    double T = tc, T_prev = tc, r_prev = 0.0;
    double low = -DBL_MAX, high = DBL_MAX;
    r = 0.0;
    for (int round = 0; round < 50; ++round) {
        r = boiling_residual(pure, T);
        if (std::fabs(r) <= kTau) break;
        if (r > 0.0)
            high = T;
        else
            low = T;
        const double lr = std::log(T / T_prev);
        const double s = lr == 0.0 ? 1000.0 * std::fabs(r) : (r - r_prev) / lr;
        const double d = std::clamp(r / s, -0.5, 0.5);
        double next = T * std::exp(-d);
        if (next <= low || next >= high) {
            if (low > 0.0 && high < DBL_MAX) {
                next = std::sqrt(high) * std::sqrt(low);
                if (next == T) break;
            } else if (high < DBL_MAX) {
                // No lower bound yet: keep stepping down, never through a missing bound.
                next = std::min(T, high) * std::exp(-0.5);
            } else {
                next = std::max(T, low) * std::exp(0.5);
            }
        }
        T_prev = T;
        r_prev = r;
        T = next;
    }
    return T;
}

// Liquid molar volume at (T, P) through the smaller translated root (Z0 with translation vt,
// Z1 the free-volume root); above the vapour pressure the liquid root is taken at the vapour
// pressure itself, returned in P_used. False when the model makes no records.
bool liquid_roots(const EOS& eos, PureFluid& pure, double T_K, double P_Pa, double vt, double& Z0, double& Z1,
                  double& P_used)
{
    pure.component().vtran = vt;
    if (!pure.at(T_K)) return false;
    EOS_C_Parms& c = pure.record();
    eos.set_pressure(c, P_Pa);
    int request = 0, label = 0;
    eos.solve_z(c, request, label, 0);
    P_used = request > 0 ? eos.vapor_pressure(c) : P_Pa;
    double z_large = 0.0, y_large = 0.0;
    eos.translated_roots(c, Z0, z_large);
    eos.free_volume_roots(c, Z1, y_large);
    return true;
}

// The specific gravity at standard conditions from the volume translation, or (fit_sg false)
// the volume translation that gives the specific gravity at its own conditions, the gravity
// then restated at standard conditions.
void fit_liquid_density(Compnent& comp, const EOS& eos, PureFluid& pure, bool fit_sg)
{
    double T = kStandardTemperature, P = kStandardPressure;
    double Z0 = 0.0, Z1 = 0.0, P_used = 0.0;
    if (fit_sg) {
        if (!liquid_roots(eos, pure, T, P, comp.vtran, Z0, Z1, P_used)) return;
        comp.sg = P_used * comp.mw / (kGasConstant * T) / (Z0 * kWaterDensity);
        return;
    }
    if (comp.sg_temperature > 0.0) T = comp.sg_temperature;
    if (comp.sg_pressure >= 0.0) P = comp.sg_pressure;
    if (!liquid_roots(eos, pure, T, P, 0.0, Z0, Z1, P_used)) return;
    const double Q = P_used * comp.mw / (kGasConstant * T);
    double fitted = (Q / (kWaterDensity * comp.sg) - Z0) / (Z1 - Z0);
    if (fitted >= 1.0) {
        fitted = 0.99999;
        P_used = 0.0;
    }
    comp.vtran = fitted;
    if (T != kStandardTemperature || P_used != kStandardPressure) {
        comp.sg_temperature = kStandardTemperature;
        comp.sg_pressure = kStandardPressure;
        if (!liquid_roots(eos, pure, kStandardTemperature, kStandardPressure, comp.vtran, Z0, Z1, P_used)) return;
        comp.sg = P_used * comp.mw / (kGasConstant * kStandardTemperature) / (Z0 * kWaterDensity);
    }
}

}  // namespace

void Compnent::fit_to_eos(const EOS& eos, ErrorList& errors)
{
    if (!(tc > 0.0 && pc > 0.0) || !eos.can_calculate()) return;
    bool fit_af = tb > 0.0 && !af_given(af);
    bool fit_tb = tb <= 0.0 && af_given(af);
    if (fit_af && (kAtmosphere - pc) * (tb - tc) <= 0.0) {
        errors.add_error("The boiling point of \"" + name.name() +
                         "\" was inconsistent with its critical properties");
        af = 0.0;
        tb = 0.0;
        fit_af = false;
        fit_tb = true;
    }
    PureFluid pure(eos, *this, errors);
    if (fit_af) {
        double r = 0.0;
        af = fit_acentric_factor(pure, tb, r);
        pure.component().af = af;
        if (std::fabs(r) > kTau) fit_tb = true;
    }
    if (fit_tb) {
        pure.component().af = af;
        double r = 0.0;
        const double T = fit_boiling_point(pure, tc, r);
        if (std::fabs(r) > kTau)
            errors.add_warning("The boiling point of \"" + name.name() + "\" could not be found with certainty");
        tb = T;
    }

    const bool fit_vtran = sg > 0.0 && !vtran_given(vtran);
    const bool fit_sg = sg <= 0.0 && vtran_given(vtran);
    if (!(mw > 0.0 && af_given(af) && (fit_vtran || fit_sg))) return;
    pure.component().af = af;
    pure.component().tb = tb;
    fit_liquid_density(*this, eos, pure, fit_sg);
}

void Compnent::complete_viscosity_parms(const EOS&, const Compnent& tpl, double, ErrorList&)
{
    const double rtp = (tc > 0.0 && pc > 0.0) ? kGasConstant * tc / pc : 0.0;
    auto over_rtp = [rtp](double v) { return rtp != 0.0 ? v / rtp : kMissing; };
    auto times_rtp = [rtp](double v) { return rtp != 0.0 ? v * rtp : kMissing; };
    const bool has_zc = has_column(tpl, &Compnent::zc);
    const bool has_vc = has_column(tpl, &Compnent::vc);
    bool estimate = !(has_zc || has_vc) || (zc <= 0.0 && vc <= 0.0);
    if (!estimate) {
        if (!has_zc) {
            if (vc > 0.0)
                zc = over_rtp(vc);
            else
                vc = times_rtp(zc);
        } else if (zc > 0.0) {
            vc = times_rtp(zc);
        } else {
            zc = over_rtp(vc);
        }
    } else {
        zc = af_given(af) ? 0.291 - 0.08 * af : 0.291;
        vc = times_rtp(zc);
    }

    const bool has_zv = has_column(tpl, &Compnent::zc_vis);
    const bool has_vv = has_column(tpl, &Compnent::vc_vis);
    if (!has_zv && !has_vv) {
        zc_vis = zc;
        vc_vis = vc;
        return;
    }
    if (given) {
        zc_vis = given->zc_vis;
        vc_vis = given->vc_vis;
    }
    if (rtp > 0.0) {
        if ((!has_zv && has_vv) || zc_vis <= 0.0) {
            if (vc_vis > 0.0)
                zc_vis = vc_vis / rtp;
            else if (zc_vis > 0.0)
                vc_vis = zc_vis * rtp;
        } else {
            vc_vis = zc_vis * rtp;
        }
    }
    if (zc_vis <= 0.0) zc_vis = zc;
    if (vc_vis <= 0.0) vc_vis = vc;
}

void Compnent::complete_with_eos(const EOS& eos, const Compnent& tpl, double viscosity_T_K, ErrorList& errors)
{
    if (full_name.empty()) full_name.text = name.name();
    complete_ab(eos);
    if (tc > 0.0 && pc > 0.0) {
        const bool critical = has_column(tpl, &Compnent::tc) && has_column(tpl, &Compnent::pc);
        if (critical && af_given(af))
            tb = 0.0;   // derived from AF below
        else if (!af_given(af) && tb <= 0.0)
            af = 0.0;
        if (!has_column(tpl, &Compnent::tb) && tb <= 0.0 && viscosity_T_K <= 0.0) tb = 1.0;
        const bool derive = (has_column(tpl, &Compnent::af) && !af_given(af)) ||
                            ((has_column(tpl, &Compnent::tb) || viscosity_T_K > 0.0) && tb <= 0.0);
        if (mw <= 0.0) {
            if (derive) fit_to_eos(eos, errors);
        } else {
            if (critical && has_column(tpl, &Compnent::mw) && vtran_given(vtran))
                sg = 0.0;   // derived from VTran below
            else if (!vtran_given(vtran) && sg <= 0.0)
                vtran = 0.0;
            if (!has_column(tpl, &Compnent::sg) && sg <= 0.0) sg = 1.0;
            const bool skip = !derive &&
                              (!has_column(tpl, &Compnent::vtran) || vtran_given(vtran)) &&
                              (!has_column(tpl, &Compnent::sg) || sg > 0.0);
            if (!skip) fit_to_eos(eos, errors);
        }
    }
    complete_viscosity_parms(eos, tpl, viscosity_T_K, errors);
    for (Field f : std::initializer_list<Field>{&Compnent::mw, &Compnent::tb, &Compnent::sg, &Compnent::lmw, &Compnent::ltb,
                    &Compnent::lsg, &Compnent::tc, &Compnent::pc, &Compnent::visc, &Compnent::parachor})
        check_range(f, tpl, 0.0, DBL_MAX);
}

}  // namespace torquinal
