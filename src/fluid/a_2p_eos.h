#pragma once

#include "fluid/eos.h"

#include <memory>

namespace torquinal {

class ErrorList;

/// Cubic equations of state; adds nothing to EOS.
class Cubic_EOS : public EOS {};

/// The two-parameter cubic family
///   P = RT/(v - b) - a/((v - b + delta1 b)(v - b + delta2 b)).
/// With A = aP/(RT)^2, B = bP/(RT), C = cP/(RT) (c the volume translation), u = delta1 B,
/// w = delta2 B, the engine solves for y = Z - B = P(v - b)/(RT), the root of
///   F(y) = y^3 + (u + w - 1) y^2 + (A + uw - u - w) y - uw = (y + u)(y + w)(y - 1) + A y,
/// and stores y as a root; the translated compressibility factor is Z = y + B - C.
/// Models supply only their temperature dependence through the hooks below.
class A_2P_EOS : public Cubic_EOS {
public:
    /// Temperature record: per-component a/(RT)^2 (packed triangle, interaction parameters
    /// included), b/(RT) and c/(RT) in 1/Pa, and the molecular weights, in one block.
    class T_Parms : public EOS_T_Parms {
    public:
        T_Parms(const Charzation* charz, double T_K, int n_components);
        void assign(const EOS_T_Parms& source) override;
        void assign_all(const T_Parms& source);
        /// Doubles in the block: n(n+1)/2 + 3n.
        long storage_size() const;

        double* c_hat = nullptr;   ///< n
        double* b_hat = nullptr;   ///< n
        double* a_hat = nullptr;   ///< n(n+1)/2, row i holds (i,0)..(i,i)
        double* mw = nullptr;      ///< n, kg/kmol

    private:
        std::unique_ptr<double[]> block_;
    };

    /// Phase record: mixture parameters, the solver's slopes and what ln_fugacity stores for
    /// the derivative operations. psi_hat is sized once, when the record is made.
    class C_Parms : public EOS_C_Parms {
    public:
        C_Parms(T_Parms* t, ErrorList* errors);
        void assign(const EOS_C_Parms& source) override;
        void assign_all(const C_Parms& source);

        double a_mix_hat = 0.0;   ///< sum x_i x_j a_hat_ij
        double b_mix_hat = 0.0;   ///< sum x_i b_hat_i
        double c_mix_hat = 0.0;   ///< sum x_i c_hat_i
        double A = 0.0, B = 0.0, C = 0.0;
        double inv_slope_small = 1.0, inv_slope_large = 1.0, inv_slope = 1.0;
        double s1 = 1.0, s2 = 1.0;   ///< y + u, y + w at the chosen root (ln_fugacity)
        double log_term = 0.0;       ///< ln(s1/s2)/(B (delta2 - delta1)) (ln_fugacity)
        int n = 0;
        double* psi_hat = nullptr;   ///< n: sum_j a_hat_ij x_j

    private:
        std::unique_ptr<double[]> psi_;
    };

    A_2P_EOS(double delta1, double delta2);

    bool can_calculate() const override;
    PtrTo<EOS_T_Parms> make_t_parms(const Charzation& charz, double T_K) const override;
    PtrTo<EOS_C_Parms> make_c_parms(EOS_T_Parms& t, ErrorList& errors) const override;
    void set_composition(EOS_C_Parms& c, std::span<const double> x) const override;
    void solve_z(EOS_C_Parms& c, int& request, int& label, int fallback) const override;
    int choose_root(EOS_C_Parms& c, int request, int fallback) const override;
    int phase_label(const EOS_C_Parms& c) const override;
    double shift_term(const EOS_C_Parms& c) const override;
    double translation_term(const EOS_T_Parms& t, std::span<const double> x, double P_Pa) const override;
    void ln_fugacity(EOS_C_Parms& c, std::span<double> lnphi) const override;
    bool ln_fugacity_extended(const EOS_C_Parms& c, std::span<const long double> x,
                              std::span<long double> lnphi) const override;
    void ln_fugacity_dlnp(const EOS_C_Parms& c, std::span<double> v, bool subtract) const override;
    void ln_fugacity_dn(const EOS_C_Parms& c, std::span<double> packed) const override;
    void root_gibbs_energies(const EOS_C_Parms& c, double& g_small, double& g_large) const override;
    void add_pressure_term(const EOS_C_Parms& c, std::span<double> lnphi, double factor) const override;
    double vapor_pressure(EOS_C_Parms& c) const override;
    double estimate_ln_vapor_pressure(const Compnent& component, double T_K) const override;
    bool above_critical_ratio(const EOS_C_Parms& c) const override;
    bool is_denser(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const override;
    bool has_smaller_volume(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const override;
    double parameter(const char* name) const override;
    void lump_components(const Charzation& source, Charzation& target, double T_K,
                         const std::vector<std::vector<double>>& weights,
                         const std::vector<int>& basis_index) const override;
    void complete_defaults(Compnent& component) const override;

    // Model hooks.
    /// Fills b_hat, a_hat, c_hat and mw of the record (common form: fill_common).
    virtual void fill_t_parms(T_Parms& t) const;
    /// The m(omega) of a Soave-type alpha function and its derivative.
    virtual double m_of_omega(double omega) const;
    virtual double dm_domega(double omega) const;
    /// The acentric factor beyond which m(omega) stops rising (DBL_MAX when it never does).
    virtual double omega_upper() const;
    /// sqrt(alpha) at Tr and beta = Tr d sqrt(alpha)/dTr (both 0 when sqrt(alpha) <= 0).
    virtual void sqrt_alpha(double Tr, double omega, double& sqrt_a, double& beta) const;
    /// Acentric factor and reduced temperature of a lump whose sqrt(alpha)/sqrt(Tr) at the
    /// reference temperature is gr and whose d ln sqrt(a)/d ln T there is st.
    virtual void omega_from_slope(double gr, double st, double& omega, double& Tr) const;
    /// The model's critical temperature and pressure of the component relative to Tc, Pc.
    virtual void complete_tc_ratio(Compnent& component) const;
    virtual void complete_pc_ratio(Compnent& component) const;

    double delta1() const { return delta1_; }
    double delta2() const { return delta2_; }
    /// x_c = (v_c - b)/b at the model's critical point.
    double critical_free_volume() const { return critical_free_volume_; }
    double omega_a() const { return omega_a_; }
    double omega_b() const { return omega_b_; }

    /// Root of F(y) = y^3 + a1 y^2 + a2 y + a3 on [lo, hi], where the caller guarantees one
    /// increasing root (F(lo) <= 0 <= F(hi)). x: start value in, root out; g: slope estimate
    /// at the root (rounding included); unc: relative uncertainty of the root. False (nothing
    /// changed) when lo > hi. At most 100 steps; then a warning to errors (may be null).
    static bool solve_cubic(double a1, double a2, double a3, double lo, double hi, double& x,
                            double& g, double& unc, ErrorList* errors);
    /// Relative displacement of x at which the first-, second- or third-order Taylor term of
    /// F reaches the rounding bound h.
    static double root_uncertainty_estimate(double a1, double a2, double x, double h);

protected:
    /// Common form of fill_t_parms given sqrt(a_hat_ii) of every component in sqrt_a.
    void fill_common(T_Parms& t, const double* sqrt_a) const;
    /// fill_t_parms of a Soave-type alpha with the model's m_of_omega:
    ///   sqrt(a_hat_ii) = sqrt(omega_a A-Mod theta^2/Pc) max(1 + m(AF)(1 - sqrt Tr), 0),
    /// theta = Tc/T, then the common form.
    void fill_soave_alpha(T_Parms& t) const;

private:
    double delta1_;
    double delta2_;
    double critical_free_volume_;
    double omega_a_;
    double omega_b_;
};

}  // namespace torquinal
