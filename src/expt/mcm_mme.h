#pragma once

#include <string>
#include <vector>

#include "expt/miscibility_expt.h"

namespace torquinal {

/// "MCM": the vaporizing and condensing contact tests of the laboratory's feed and "INJ&" at
/// the cell's temperature and pressure, and the condensing/vaporizing chain when both stay
/// immiscible, printed to the output file.
class MCM_Expt : public MiscExpt {
public:
    using MiscExpt::MiscExpt;

    void run_with_datum(const UnitValue& measured, double weight) override;
    void run() override;
};

/// "MME": the smallest fraction x of the rich injectant in one mole of injection gas (1 - x of
/// the lean one) that develops miscibility with the feed at the cell's temperature and
/// pressure: an enrichment search per drive, each one below the enrichment found before, the
/// result with its relation ("<" miscible already at the lower end, "=", ">" immiscible up to
/// the rich injectant), the difference to a measured enrichment in percentage points as a
/// residual, and the report. "INJ&" is left at the enrichment found; after a run that stops
/// early it is put back as it was.
class MME_Expt : public MiscExpt {
public:
    using MiscExpt::MiscExpt;

    void run_with_datum(const UnitValue& measured, double weight) override;
    void run() override;

    /// A copy of the laboratory's mixture of that name, or one mole of the component of that
    /// name, cleaned as "\"<name>\" injection"; empty (with a fatal message) when neither exists.
    DynPtr<Tank> make_injectant(const std::string& name);
    /// "INJ&" becomes 1 - x mole of the lean and x mole of the rich injectant. BadTank when the
    /// lean injectant holds no moles (or the rich one none while x is not 0).
    void set_enrichment(double x);
    /// BadTank unless the lean injectant holds moles.
    void require_lean() const;
    /// The enrichment scan of one drive (mode 1 or 2) on [x_lo, x_hi]: -1 miscible below x_lo,
    /// 0 bracketed (the range narrows to the part where a later drive could still do better),
    /// 1 immiscible up to x_hi. `fc`: the lowest enrichment found miscible at first contact.
    int enrichment_scan(double& x_lo, double& x_hi, double& enrichment, double& fc, int mode);
    /// The condensing/vaporizing enrichment scan, each test from the saved ln K.
    int cv_enrichment_scan(const std::vector<double>& saved_ln_k, double& x_lo, double& x_hi, double& enrichment,
                           double& fc, int& code);

    std::string lean_name;
    std::string rich_name;
    DynPtr<Tank> lean;
    DynPtr<Tank> rich;

    /// The result of the last run: the enrichment (missing when the run stopped early), the
    /// relation (-1 "<", 0 "=", 1 ">") and the mechanism code.
    double enrichment = kMissing;
    int relation = 0;
    int mechanism = kImmiscible;
};

}  // namespace torquinal
