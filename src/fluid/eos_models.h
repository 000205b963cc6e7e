#pragma once

#include "fluid/a_2p_eos.h"

namespace torquinal {

/// Redlich-Kwong family: (delta1, delta2) = (1, 2).
class A_RK_EOS : public A_2P_EOS {
protected:
    A_RK_EOS() : A_2P_EOS(1.0, 2.0) {}
};

/// Peng-Robinson family: (delta1, delta2) = (2 - sqrt 2, 2 + sqrt 2).
class A_PR_EOS : public A_2P_EOS {
protected:
    A_PR_EOS();
};

/// "Redlich-Kwong": alpha = Tr^-1/2, independent of the acentric factor.
class RK_EOS : public A_RK_EOS {
public:
    std::string name() const override;
    void fill_t_parms(T_Parms& t) const override;
    void sqrt_alpha(double Tr, double omega, double& sqrt_a, double& beta) const override;
    void omega_from_slope(double gr, double st, double& omega, double& Tr) const override;
    void complete_tc_ratio(Compnent& component) const override;
};

/// "Soave-Redlich-Kwong": Soave alpha with m = 0.48 + 1.574 w - 0.176 w^2.
class SRK_EOS : public A_RK_EOS {
public:
    std::string name() const override;
    void fill_t_parms(T_Parms& t) const override;
    double m_of_omega(double omega) const override;
    double dm_domega(double omega) const override;
    double omega_upper() const override;   // 1.574/0.352
};

/// "Zudkevich-Joffe": carries its name; no temperature dependence is defined for it, so it
/// makes no parameter records and cannot calculate.
class ZJRK_EOS : public A_RK_EOS {
public:
    std::string name() const override;
    bool can_calculate() const override;
    PtrTo<EOS_T_Parms> make_t_parms(const Charzation& charz, double T_K) const override;
    PtrTo<EOS_C_Parms> make_c_parms(EOS_T_Parms& t, ErrorList& errors) const override;
};

/// "Peng-Robinson (1977)": Soave alpha with m = 0.37464 + 1.54226 w - 0.26992 w^2.
class PR77_EOS : public A_PR_EOS {
public:
    std::string name() const override;
    void fill_t_parms(T_Parms& t) const override;
    double m_of_omega(double omega) const override;
    double dm_domega(double omega) const override;
    double omega_upper() const override;   // 1.54226/0.53984
};

/// "Peng-Robinson (1979)": as 1977 for w <= 0.49, above it
/// m = 0.379642 + 1.48503 w - 0.164423 w^2 + 0.016666 w^3.
class PR79_EOS : public A_PR_EOS {
public:
    std::string name() const override;
    void fill_t_parms(T_Parms& t) const override;
    double m_of_omega(double omega) const override;
    double dm_domega(double omega) const override;
};

/// "Schmidt-Wenzel": carries its name only; every other operation is the base behaviour.
class SW_EOS : public Cubic_EOS {
public:
    std::string name() const override;
};

}  // namespace torquinal
