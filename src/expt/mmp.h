#pragma once

#include "expt/miscibility_expt.h"

namespace torquinal {

/// The minimum miscibility pressure of the laboratory's feed and "INJ&" at the cell's
/// temperature: a pressure search per drive (vaporizing from the feed's saturation pressure,
/// condensing from the injection fluid's, and, with more than three components present and a
/// non-negative cell count, the condensing/vaporizing one), the lowest pressure found and its
/// mechanism, the percent error against a measured value as a residual, and the report. The
/// cell is left at the pressure found (at its own pressure when none is found up to 1e5 atm).
class MMP_Expt : public MiscExpt {
public:
    using MiscExpt::MiscExpt;

    void run_with_datum(const UnitValue& measured, double weight) override;
    void run() override;

    /// The vaporizing (mode 1) or condensing (mode 2) pressure scan between the low pressure
    /// a and the upper limit b, starting at p (in/out: the highest immiscible pressure found)
    /// with the spare probe c. first_contact: the lowest pressure found miscible at first
    /// contact (+DBL_MAX when none). One table row per probe on the console and output file.
    void pressure_scan(double a, double b, double c, double& p, double& first_contact, int mode);
    /// The condensing/vaporizing pressure scan; returns the mechanism code at the pressure found.
    int cv_pressure_scan(double a, double b, double c, double& p, double& first_contact);

    /// The result of the last run: the pressure (Pa; missing when none was found) and the
    /// mechanism code.
    double mmp = kMissing;
    int mechanism = kImmiscible;
    int scans = 0;
};

}  // namespace torquinal
