#pragma once

#include "base/missing.h"

namespace torquinal {

/// Damping factor D of the Twu molecular-weight perturbation (1 by default).
extern double twu_mw_damping;

/// One evaluation of the Twu (1984) correlation for a petroleum fraction: the
/// normal-paraffin reference that boils at Tb and the perturbation of its
/// properties by the fraction's specific gravity.
///
/// Internally the correlation's own units are kept (degrees Rankine, psia,
/// ft3/lbmol); the public interface takes and returns K, Pa and m3/kmol. A
/// field holding the lowest finite double is missing; one that is not greater
/// than 0 counts as not computed yet, so repeated queries are free and setting
/// Tb, SG or ln MW clears exactly the fields that depend on it.
class Twu_Props {
public:
    /// Reference paraffin of ln M0 = theta (every other field cleared):
    ///   Tb = exp(E) - 24.7522 theta + 35.3155 theta^2, E a polynomial in theta.
    /// False when theta <= 0 or Tb <= 0. dtb_dtheta receives dTb/dtheta (R).
    bool alkane(double theta, double* dtb_dtheta = nullptr);
    /// Reference critical temperature Tc0 = Tb / (1 - alpha); false without it.
    bool alkane_tc();
    /// Reference paraffin that boils at tb_K (safeguarded Newton on theta).
    bool set_tb(double tb_K);
    /// Specific gravity of the fraction; sg <= 0 selects the reference paraffin.
    bool set_sg(double sg);
    /// ln MW of the fraction for the Tb already set; derives its SG.
    bool set_ln_mw(double ln_mw);
    /// Fraction of given ln MW and SG (either may be <= 0, not both); derives Tb.
    bool set_mw_sg(double ln_mw, double sg);

    /// ln MW of the fraction, missing when it cannot be computed.
    double ln_mw();
    /// Critical temperature (K), pressure (Pa) and volume (m3/kmol) of the
    /// fraction, missing when they cannot be computed.
    double tc();
    double pc();
    double vc();

    /// Boiling temperature in degrees Rankine and specific gravity as held.
    double tb_rankine() const { return tb_; }
    double sg() const { return sg_; }
    /// Specific gravity of the reference paraffin (computed when needed).
    double sg0();
    double theta() const { return theta_; }

private:
    void clear_all();
    bool compute_sg0();

    double tb_ = kMissing;
    double rtb_ = kMissing;
    double alpha_ = kMissing;
    double theta_ = kMissing;
    double sg0_ = kMissing;
    double tc0_ = kMissing;
    double pc0_ = kMissing;
    double vc0_ = kMissing;
    double sg_ = kMissing;
    double lnm_ = kMissing;
    double tc_ = kMissing;
    double pc_ = kMissing;
    double vc_ = kMissing;
    double zc_ = kMissing;
};

/// Specific gravity of a molecular weight by the current MW/SG correlation,
/// falling back to the Twu reference paraffin of that molecular weight.
bool correlated_sg(double mw, double& sg);

/// Fills the missing ones of MW (kg/kmol), Tb (K) and SG from those given. A
/// value not greater than 0 counts as missing; every one that ends not greater
/// than 0 is set to the missing value.
void complete_mw_tb_sg(double& mw, double& tb, double& sg);

}  // namespace torquinal
