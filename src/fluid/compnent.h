#pragma once

#include "base/ptr_to.h"
#include "fluid/dist_cut.h"

namespace torquinal {

class EOS;
class ErrorList;

/// A component of a characterisation: the cut properties plus the critical, equation-of-state,
/// viscosity and surface-tension properties. Values in SI (K, Pa, m3/kmol, Pa s, kg/kmol).
class Compnent : public DistCut {
public:
    /// The identity of a numeric property, as the component table's columns address them.
    using Field = double Compnent::*;

    Compnent();

    void reset() override;
    void fill_from_parts(const Charzation& basis, const std::vector<double>& w) override;
    /// As DistCut, then Tc, Pc, Zc/Vc (Twu), the liquid viscosity at the viscosity temperature
    /// and the parachor, each only where missing.
    void complete_from_correlations(double viscosity_T_K) override;
    /// As DistCut, plus Tc, Pc, AF, VTran, Vc, VcVis and Parachor (Zc, ZcVis and Visc stay
    /// missing); releases the given snapshot.
    void zero_missing() override;

    /// Completes A/B, fills the missing values from the component library and, for a library
    /// substance, makes Tb/AF and SG consistent with the model and correlates the rest (the
    /// volume translation is kept); then takes the given snapshot.
    virtual void resolve(const EOS& eos, const Compnent& column_template, double viscosity_T_K,
                         ErrorList& errors);
    /// Records a newly set property in the given snapshot. The members of the pairs Zc/Vc,
    /// ZcVis/VcVis, A-Mod/A and B-Mod/B exclude each other: setting one makes the other
    /// missing in the component and in the snapshot.
    virtual void mark_given(Field field);
    /// The value becomes missing without a column in the template or outside (low, high).
    virtual void check_range(Field field, const Compnent& column_template, double low, double high);
    /// Without an AF column AF = 0, with one AF <= -9 becomes missing; likewise VTran with the
    /// interval (-9, 1).
    virtual void check_acentric_and_shift(const Compnent& column_template);
    /// The last completion step with the characterisation's equation of state.
    virtual void complete_with_eos(const EOS& eos, const Compnent& column_template,
                                   double viscosity_T_K, ErrorList& errors);
    /// A, B, A-Mod and B-Mod from the model's default Omega-a and Omega-b.
    virtual void complete_ab(const EOS& eos);
    /// Tb or AF, and SG or VTran, made consistent with the equation of state.
    virtual void fit_to_eos(const EOS& eos, ErrorList& errors);
    /// Zc/Vc and ZcVis/VcVis completed from each other.
    virtual void complete_viscosity_parms(const EOS& eos, const Compnent& column_template,
                                          double viscosity_T_K, ErrorList& errors);

    /// Takes the given snapshot: a new copy of the component as it now stands.
    void take_snapshot();
    /// True when the template (column positions) has a column for the field.
    static bool has_column(const Compnent& column_template, Field field)
    {
        return column_template.*field >= 0.0;
    }

    double tc = kMissing;          ///< K
    double pc = kMissing;          ///< Pa
    double af = kMissing;          ///< acentric factor; <= -9 counts as missing
    double vtran = kMissing;       ///< volume translation c/b; outside (-9, 1) missing
    double zc = kMissing;
    double vc = kMissing;          ///< m3/kmol
    double zc_vis = kMissing;
    double vc_vis = kMissing;      ///< m3/kmol
    double visc = kMissing;        ///< liquid viscosity at the viscosity temperature, Pa s
    double parachor = kMissing;
    double visc_coef_a = kMissing; ///< cp
    double visc_coef_b = kMissing;
    double a_mod = kMissing;       ///< multiplier of the model's Omega-a
    double b_mod = kMissing;       ///< multiplier of the model's Omega-b
    double a_parm = kMissing;      ///< Omega-a of the component
    double b_parm = kMissing;      ///< Omega-b of the component
    double eos_tc_ratio = kMissing;   ///< model's critical temperature / Tc
    double eos_pc_ratio = kMissing;   ///< model's critical pressure / Pc
    double ln_pc = kMissing;          ///< ln(Pc / Pa), set when a cell prepares the fluid
    PtrTo<Compnent> given;            ///< values the component was defined with
};

/// A is a given acentric factor / volume translation.
inline bool af_given(double af) { return af > -9.0; }
inline bool vtran_given(double vt) { return vt > -9.0 && vt < 1.0; }

}  // namespace torquinal
