#pragma once

#include <string>

#include "base/errors.h"

namespace torquinal {

class ErrorList;

/// Thrown by GammaDis for parameters that define no distribution.
struct BadGamma : DataFault {
    BadGamma() : DataFault("BadGamma") {}
    std::string meaning() const override;
};

/// Integral record of the distribution at one molecular weight M, with
/// c = (M - ZMW) / beta, P and Q the regularised lower and upper incomplete
/// Gamma functions, p the density per unit molecular weight and p1 = p c / alpha
/// the density of the distribution of shape alpha + 1. Each value is followed
/// by its derivative with respect to M.
struct GammaIntegrals {
    double p_alpha = 0.0;    ///< P(alpha, c)
    double density = 0.0;    ///< p(M) = c^(alpha-1) exp(-c) / (beta Gamma(alpha))
    double q_alpha = 1.0;    ///< Q(alpha, c)
    double d_q_alpha = 0.0;  ///< -p(M)
    double p_alpha1 = 0.0;   ///< P(alpha + 1, c)
    double density1 = 0.0;   ///< p1(M)
    double q_alpha1 = 1.0;   ///< Q(alpha + 1, c)
    double d_q_alpha1 = 0.0; ///< -p1(M)
};

/// Three-parameter Gamma distribution of molecular weight: shape alpha, scale
/// beta, origin ZMW (density zero below it). Only the part above the bounding
/// molecular weight BMW is used, renormalised, and beta is chosen so that its
/// mean above BMW is AMW:
///   ZMW + beta alpha Q(alpha + 1, cb) / Q(alpha, cb) = AMW,  cb = (BMW - ZMW)/beta.
/// Iteration trouble is posted as warnings to the ErrorList passed in.
class GammaDis {
public:
    /// Throws BadGamma unless alpha > 0, AMW > 0, ZMW < AMW and BMW < AMW.
    GammaDis(double alpha, double amw, double bmw, double zmw, ErrorList& errors);

    /// The integral record at molecular weight M.
    void integrals(double mw, GammaIntegrals& rec, ErrorList& errors) const;

    /// Mole fraction f[k] of the distribution above BMW in interval k and its
    /// average molecular weight w[k]; interval k runs from b[k] to b[k+1], the
    /// last from b[n-1] upward. Boundaries below BMW are raised to BMW.
    void amounts(const double* b, double* f, double* w, int n, ErrorList& errors) const;

    /// Lower boundaries b[k] of n intervals (light to heavy) such that the
    /// fraction above b[k] equals x[k] + ... + x[n-1]; y[k] receives each
    /// interval's fraction on the other basis and w[k] its average molecular
    /// weight. x are mole fractions, or mass fractions when mass_basis is set.
    /// b[0] is BMW.
    void find_mw_boundaries(const double* x, double* y, double* b, double* w, int n,
                            bool mass_basis, ErrorList& errors) const;

    double alpha() const { return alpha_; }
    double beta() const { return beta_; }
    double amw() const { return amw_; }
    double bmw() const { return bmw_; }
    double zmw() const { return zmw_; }
    double mole_normaliser() const { return mole_norm_; }

private:
    double tail(const GammaIntegrals& r, bool mass_basis) const;
    double tail_slope(const GammaIntegrals& r, bool mass_basis) const;

    double alpha_;
    double beta_ = 0.0;
    double amw_;
    double bmw_;
    double zmw_;
    double ln_gamma_alpha_ = 0.0;
    double beta_alpha_ = 0.0;
    double mole_norm_ = 0.0;
    double mass_norm_ = 0.0;
    GammaIntegrals at_bmw_;
};

/// ln Gamma(x) for x > 0 by W. J. Cody's rational Chebyshev approximations
/// (ALGAMA; Cody and Hillstrom, Math. Comp. 21 (1967) 198-203).
double ln_gamma(double x);

}  // namespace torquinal
