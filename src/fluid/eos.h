#pragma once

#include "base/ptr_to.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torquinal {

class Charzation;
class Compnent;
class ErrorList;

/// Temperature record: what a model computes once per characterisation and temperature.
/// The characterisation must outlive the record; it caches its records (Charzation::t_parms).
class EOS_T_Parms {
public:
    EOS_T_Parms(const Charzation* charz, double T_K);
    virtual ~EOS_T_Parms() = default;
    EOS_T_Parms(const EOS_T_Parms&) = delete;
    EOS_T_Parms& operator=(const EOS_T_Parms&) = delete;

    /// Copies temperature and inverse_temperature only.
    virtual void assign(const EOS_T_Parms& source);

    const Charzation* charzation = nullptr;
    int n = 0;                    ///< component count of the characterisation when made
    double temperature = 0.0;     ///< K
    double inverse_temperature = 0.0;
};

/// Phase record: one per phase of a calculation, built on a temperature record. Roots are
/// stored as the model's free-volume variable (see the model), not as compressibility factors.
class EOS_C_Parms {
public:
    EOS_C_Parms(EOS_T_Parms* t, ErrorList* errors);
    virtual ~EOS_C_Parms() = default;
    EOS_C_Parms(const EOS_C_Parms&) = delete;
    EOS_C_Parms& operator=(const EOS_C_Parms&) = delete;

    /// Copies every field except errors.
    virtual void assign(const EOS_C_Parms& source);

    ErrorList* errors = nullptr;      ///< receives root-finding and vapour-pressure problems
    EOS_T_Parms* t_parms = nullptr;   ///< not owned; the caller keeps a handle
    double pressure = 0.0;            ///< Pa
    double mol_weight = 0.0;          ///< kg/kmol
    double root_small = 1.0;
    double root_large = 1.0;
    double root = 1.0;
    double uncertainty_small = 0.0;
    double uncertainty_large = 0.0;
    double uncertainty = 0.0;
    /// The last solve_z formed no root it could trust (its round-off failure was posted);
    /// the roots are then those of the trivial solution.
    bool root_failed = false;
};

/// The abstract equation of state. Models are immutable after construction and shared
/// through counted handles. The base behaviour of each operation is the one of a model that
/// cannot calculate (no records, no roots).
///
/// Calling order on one calculation: make_t_parms (or the characterisation's cached record)
/// -> make_c_parms -> set_pressure -> set_composition -> solve_z -> the root, fugacity and
/// comparison operations. A change of pressure needs solve_z again; of composition
/// set_composition and solve_z; of temperature a new record, attach_t_parms, set_composition
/// and solve_z. The derivative operations read what the last ln_fugacity stored.
class EOS {
public:
    EOS();
    virtual ~EOS() = default;
    EOS(const EOS&) = delete;
    EOS& operator=(const EOS&) = delete;

    /// Identity of this object that is never reused by another object of the run, for caches
    /// that must not confuse a new model with a destroyed one at the same address.
    std::uint64_t serial() const { return serial_; }

    /// Display name of the model; empty for the abstract base.
    virtual std::string name() const;

    /// False for a model that carries a name only and builds no parameter records.
    virtual bool can_calculate() const;

    /// One fatal message per illegal property of the component, in the order molecular
    /// weight, critical temperature, critical pressure, volume translation (>= 1), A-Mod,
    /// B-Mod. Changes nothing.
    void check_component(const Compnent& component, ErrorList& errors) const;

    /// A new temperature record of every component of the characterisation at T (K).
    virtual PtrTo<EOS_T_Parms> make_t_parms(const Charzation& charz, double T_K) const;
    /// A new phase record on t: pressure 0, roots 1, uncertainties 0.
    virtual PtrTo<EOS_C_Parms> make_c_parms(EOS_T_Parms& t, ErrorList& errors) const;

    /// c now refers to t (same component count); recompute with set_composition.
    void attach_t_parms(EOS_C_Parms& c, EOS_T_Parms& t) const;
    /// Stores P (Pa); nothing else changes.
    void set_pressure(EOS_C_Parms& c, double P_Pa) const;
    /// Stores mol_weight and every composition-dependent quantity (fractions used as given).
    virtual void set_composition(EOS_C_Parms& c, std::span<const double> x) const;

    /// Both roots at the current T, P and composition, then choose_root: request (in: -1/0/1
    /// for liquid-like / by Gibbs energy / vapour-like; out: the choice), label the phase label.
    virtual void solve_z(EOS_C_Parms& c, int& request, int& label, int fallback) const;
    /// Sets root, uncertainty (and the model's slope) from one of the two roots. Returns -2 or
    /// 2 (two roots, smaller or larger chosen), -1 or 1 (one root, liquid- or vapour-like by
    /// its volume against the critical one; at the critical volume to its rounding vapour-like
    /// unless request asks for a liquid-like root). Request 0 chooses the lower Gibbs energy,
    /// ties to the smaller root; a non-zero fallback decides by its sign when the two energies
    /// cannot be told apart.
    virtual int choose_root(EOS_C_Parms& c, int request, int fallback) const;
    /// +-2 with two roots, +-1 with one; negative liquid-like, positive vapour-like.
    virtual int phase_label(const EOS_C_Parms& c) const;

    /// Translated compressibility factor of the chosen root: root + shift_term.
    double translated_z(const EOS_C_Parms& c) const;
    void translated_roots(const EOS_C_Parms& c, double& z_small, double& z_large) const;
    /// root_small and root_large as stored.
    void free_volume_roots(const EOS_C_Parms& c, double& small, double& large) const;
    /// What turns a stored root into a translated compressibility factor.
    virtual double shift_term(const EOS_C_Parms& c) const;
    /// The volume translation's share C = cP/(RT) of the translated compressibility factor Z of
    /// the composition x (amounts, normalised here) at P (Pa) on the temperature record t:
    /// Z + C is the factor without the translation. 0 for a model without one.
    virtual double translation_term(const EOS_T_Parms& t, std::span<const double> x, double P_Pa) const;
    double root_uncertainty(const EOS_C_Parms& c) const;

    /// ln phi_i at the chosen root less the phase-independent term of add_pressure_term.
    virtual void ln_fugacity(EOS_C_Parms& c, std::span<double> lnphi) const;
    /// ln_fugacity of the composition x at the record's temperature and pressure, in extended
    /// precision throughout (the mixture sums, the root, polished from the record's chosen one,
    /// the logarithms): for equations that must be resolved below the rounding of doubles.
    /// The record must have been solved at x rounded to doubles; it is left unchanged. False
    /// when the model has no such evaluation or the root cannot be polished.
    virtual bool ln_fugacity_extended(const EOS_C_Parms& c, std::span<const long double> x,
                                      std::span<long double> lnphi) const;
    /// P d(ln_fugacity_i)/dP at fixed T and composition; stored, or subtracted from v.
    virtual void ln_fugacity_dlnp(const EOS_C_Parms& c, std::span<double> v, bool subtract) const;
    /// Packed lower triangle (row i holds (i,0)..(i,i)) of n d ln phi_i / d n_j at fixed T, P.
    virtual void ln_fugacity_dn(const EOS_C_Parms& c, std::span<double> packed) const;
    /// Mole-fraction sums of ln_fugacity at the smaller and the larger root.
    virtual void root_gibbs_energies(const EOS_C_Parms& c, double& g_small, double& g_large) const;
    /// lnphi_i += factor * (phase-independent term of component i); factor 1 gives the
    /// complete, volume-translated ln fugacity coefficient.
    virtual void add_pressure_term(const EOS_C_Parms& c, std::span<double> lnphi, double factor) const;

    /// Vapour pressure (Pa) of the fluid of c at its temperature; leaves c at that pressure
    /// with both roots solved.
    virtual double vapor_pressure(EOS_C_Parms& c) const;
    /// ln of a closed-form estimate of the component's vapour pressure in Pa at T (K).
    virtual double estimate_ln_vapor_pressure(const Compnent& component, double T_K) const;
    /// The mixture is below its pseudo-critical temperature (attraction-to-covolume ratio).
    virtual bool above_critical_ratio(const EOS_C_Parms& c) const;
    /// Phase 1 has at least the mass density of phase 2 (same T and P).
    virtual bool is_denser(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const;
    /// Translated Z of phase 1 is not larger than that of phase 2.
    virtual bool has_smaller_volume(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const;
    /// A named constant ("a": Omega-a, "b": Omega-b); missing for any other name.
    virtual double parameter(const char* name) const;

    /// Completes the lumped components of target from source at T (K). weights: per target
    /// component, empty (not a lump) or one weight per source component; basis_index: per
    /// target component, the source component it equals, or negative.
    virtual void lump_components(const Charzation& source, Charzation& target, double T_K,
                                 const std::vector<std::vector<double>>& weights,
                                 const std::vector<int>& basis_index) const;
    /// Fills the model's critical ratios of the component when they are not set.
    virtual void complete_defaults(Compnent& component) const;

private:
    std::uint64_t serial_;
};

}  // namespace torquinal
