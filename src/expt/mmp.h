#pragma once

#include "expt/miscibility_expt.h"

namespace torquinal {

/// Spacing in ln P of the probes from which a pressure scan extrapolates the zero of the
/// immiscibility (the scan's bracket is as wide).
inline constexpr double kZeroStepLnP = 1e-4;
/// Rounds of zero_of_immiscibility: each probes at most three pressures.
inline constexpr int kZeroRoundsLnP = 3;

/// The minimum miscibility pressure within the closed bracket of a pressure scan, in ln P
/// (lo immiscible, hi miscible, hi > lo; prev and f_prev the immiscible probe before lo, f_prev
/// <= 0 when there is none), probing above `lowest`. Near the minimum the immiscibility,
/// a squared tie-line length, falls linearly to 0 where the key tie line becomes critical, but
/// within some 1e-5 of it the flashes no longer resolve the short tie lines (they report too
/// long ones, then miscibility). So the zero is taken from three probes kZeroStepLnP, 2 and 3
/// steps short of an estimate (the secant of the scan's last immiscible probes, else hi): the
/// root of the quadratic through them. Probes that are miscible, or a root within half a step
/// of the nearest probe, move the estimate down for another round. NaN when the probes do not
/// fall toward a zero in the bracket (or a tenth of a step past hi, which the flashes may have
/// called miscible unresolved): the immiscibility jumps to miscibility from a finite value, as
/// at a first-contact pressure. probe(ln P) returns the immiscibility there.
double zero_of_immiscibility(const ScanBracket& b, double lowest, const std::function<double(double)>& probe);

/// The minimum miscibility pressure of the laboratory's feed and "INJ&" at the cell's
/// temperature: a pressure search per drive (vaporizing from the feed's saturation pressure,
/// condensing from the injection fluid's, and, with more than three components present and a
/// non-negative cell count, the condensing/vaporizing one), the lowest pressure found and its
/// mechanism, the percent error against a measured value as a residual, and the report. The
/// searches start from the fluids' own pressure range (the higher of their saturation
/// pressures), never from the pressure the cell held, so that the result does not depend on
/// what ran before. The cell is left at the pressure found (at its own pressure when none is
/// found up to 1e5 atm).
class MMP_Expt : public MiscExpt {
public:
    using MiscExpt::MiscExpt;

    void run_with_datum(const UnitValue& measured, double weight) override;
    void run() override;

    /// The vaporizing (mode 1) or condensing (mode 2) pressure scan between the low pressure
    /// a and the upper limit b, starting at p (in/out: the highest immiscible pressure found).
    /// first_contact: the lowest pressure found miscible at first contact (+DBL_MAX when none).
    /// One table row per probe on the console and output file.
    void pressure_scan(double a, double b, double& p, double& first_contact, int mode);
    /// The condensing/vaporizing pressure scan; returns the mechanism code at the pressure found.
    int cv_pressure_scan(double a, double b, double& p, double& first_contact);

    /// True when the last contact test found the pair miscible at first contact at the pressure
    /// p only because the pressure is so low that the mixtures vaporise: every mixture between
    /// the two fluids is a single vapour phase, and either one of the fluids alone is a liquid
    /// (the pair then splits in a band next to it narrower than the mixing line's steps, whose
    /// tie lines shrink to nothing as the pressure falls to that fluid's vapour pressure) or p
    /// is not above vaporisation_limit. Such a pressure lies below the range in which the pair is
    /// immiscible, not above it: the scans search on upward.
    bool vaporised(double p) const;

    /// The lowest vapour pressure at the cell's temperature of a component present in the feed
    /// or the injection fluid (0 when each is at or above its critical temperature): below it
    /// every mixture of the two is a vapour, whose dew point at such pressures lies near
    /// 1/sum(z_i/p_i), above the lowest p_i. The cell's feed and pressure are put back.
    double lowest_vapour_pressure();
    /// The highest critical pressure of a component present in the feed or the injection fluid.
    double highest_critical_pressure() const;

    /// The highest of the saturation pressures found of the feed and the injection fluid and
    /// lowest_vapour_pressure() (0 when none exists): at or below it a mixing line on which
    /// nothing splits is all vapour because the pressure is too low for a liquid, as a fluid
    /// that does not split below its saturation pressure lies below its dew point.
    double vaporisation_limit = 0.0;
    /// Where the scans start: the higher of the fluids' saturation pressures (at least
    /// vaporisation_limit), or the highest critical pressure of a component present when
    /// neither has one. The vaporizing and condensing scans' spare probe.
    double start_pressure = 0.0;
    /// The result of the last run: the pressure (Pa; missing when none was found) and the
    /// mechanism code.
    double mmp = kMissing;
    int mechanism = kImmiscible;
    int scans = 0;

private:
    /// The scans' zero of pressure, the saturation pressures of the injection fluid and of the
    /// feed (that zero when not found) and the higher of those found (0 when none).
    struct SaturationBounds {
        double p_zero, p_inj, p_feed, saturated;
    };
    /// The lowest pressure the scans found immiscible above (the upper limit when none), the
    /// mechanism there, and the lowest pressure found miscible at first contact.
    struct ScanOutcome {
        double best;
        int code;
        double lowest_first_contact;
    };
    /// Searches the two fluids' saturation pressures, each from its own estimate; false when
    /// the calculation failed.
    bool find_saturation_bounds(SaturationBounds& bounds);
    /// The scans from start_pressure, each below what the one before found.
    ScanOutcome run_scans(const SaturationBounds& bounds);
    /// The verdict on the scans' outcome: true with the minimum miscibility pressure in mmp and
    /// the cell; false (a warning, the cell back at h) when the top of the scans or a pressure
    /// below which nothing bounds the miscibility (bounded_below false, best at bottom) is no
    /// minimum miscibility pressure. code becomes the mechanism.
    bool settle_result(const ScanOutcome& scan, bool bounded_below, double bottom, double h, int& code);
    /// The result lines: the measured value and percent error (measured not null) or the
    /// calculated one alone (best missing when none), and the mechanism.
    void write_result(const UnitValue* measured, double error, double weight, double best, const Units* unit);
};

}  // namespace torquinal
