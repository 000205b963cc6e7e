#pragma once

#include "base/missing.h"
#include "command/keyword.h"
#include "table/quote.h"
#include "table/row.h"

#include <string>

namespace torquinal {

class Charzation;
class Compnent;

/// A distillation cut: name, molecular weight, boiling point, specific gravity and the lower
/// boundary of the cut. Values in SI (K, kg/kmol); -DBL_MAX (kMissing) marks a missing value,
/// and most rules treat a value <= 0 as not given.
class DistCut : public Row {
public:
    DistCut();

    /// Empties the names and sets every value missing.
    virtual void reset();
    /// Fills missing cut properties of a lump from the basis components weighted by w (one
    /// weight per basis component; only w_i > 0 take part).
    virtual void fill_from_parts(const Charzation& basis, const std::vector<double>& w);
    /// Estimates the missing ones of LMW, LTb and LSG of the cut's lower boundary.
    virtual void complete_lower_boundary();
    /// Estimates the missing ones of MW, Tb and SG from those given; a cut named "C<n>" with
    /// none of them gets the boiling point of its carbon number first. `viscosity_T_K` is the
    /// characterisation's viscosity temperature (missing when it has none).
    virtual void complete_from_correlations(double viscosity_T_K);
    /// Turns remaining missing values into 0.
    virtual void zero_missing();

    UserWord name;            ///< at most 9 characters; matching spelling
    Quote full_name;          ///< descriptive name; may be empty
    double mw = kMissing;     ///< kg/kmol
    double tb = kMissing;     ///< normal boiling temperature, K
    double sg = kMissing;     ///< specific gravity (density / 999.024 kg/m3)
    double lmw = kMissing;    ///< lower boundary of the cut
    double ltb = kMissing;    ///< K
    double lsg = kMissing;
    double sg_temperature = kMissing;   ///< K at which SG was measured (missing: standard)
    double sg_pressure = kMissing;      ///< Pa at which SG was measured (missing: standard)

protected:
    /// Sum of w_i v_i over the basis components with w_i > 0; missing when one of them has
    /// v <= 0 (0 for a basis without components).
    static double weighted_sum(const Charzation& basis, const std::vector<double>& w,
                               double Compnent::*field);
};

}  // namespace torquinal
