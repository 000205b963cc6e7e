#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptr_to.h"
#include "fluid/gamma_dis.h"
#include "lab/fitter.h"

namespace torquinal {

class Charzation;
class ErrorList;
class Tank;
class Writer;

/// The texts of the fit's checks.
inline constexpr const char* kEmptyGammaDistribution =
    "An empty distribution was specified; the Gamma fit was indeterminate";
inline constexpr const char* kNegativeAmountsReset =
    "The input mixture held negative component amounts, which were reset to zero";

/// Fits the three-parameter Gamma molecular-weight distribution to the heavy fractions of one
/// mixture: the components from a first component to the last, in molecular-weight (cut)
/// order. Its own regression has four variables: the shape, the average as a multiple of the
/// range's measured mean MW, the bounding MW as a multiple of the first fraction's MW, and the
/// origin as a multiple of the bounding MW.
///
/// The *fitted group* is the fractions below the ignored component; the *replaced fractions*
/// those from the replaced component on. The conserved basis is mass while `conserve_mass` is
/// set, else moles. A fitter lives for one execution of a "FIT&"/"MOD&" command.
class Gamma_Fitter : public Fitter {
public:
    /// What `fit` needs of its command besides the mixture.
    struct Request {
        int number = 0;            ///< the command's sequence number in this evaluation
        bool fitting = true;       ///< FIT (regressed) or MOD (evaluated as the parameters stand)
        int first = -1;            ///< component indices of the mixture's characterisation
        int ignore = -1;           ///< -1 or out of range: none
        int replace = -1;          ///< -1 or out of range: none
        const std::vector<double>* weights = nullptr;   ///< one per component plus the average's
        const std::vector<int>* plot_kinds = nullptr;
        Fitter* regression = nullptr;                   ///< the laboratory's, or null
        double weight_factor = 1.0;
        bool final_evaluation = false;                  ///< plots are written only then
    };

    Gamma_Fitter();
    ~Gamma_Fitter() override;

    /// The whole procedure on `mixture`: ordering, checks (fatal messages to `errors` stop it),
    /// the regression, the residuals to the laboratory, the report, the plots in the final
    /// evaluation, the replaced amounts and the stored parameters. The mixture must have a
    /// characterisation and hold `first` (else `LogicError`). May throw `BadGamma`, `BadMW`
    /// and `BadComponent`.
    void fit(const Request& request, Tank& mixture, Writer& out, ErrorList& errors);

    void bind_charzation(const Charzation& charz, int first);
    void select_range(int first, int ignore, int replace);
    virtual void check_mws(ErrorList& errors);
    virtual void check_lower_mws(ErrorList& errors);
    virtual void check_consistency(ErrorList& errors);
    /// One residual per fraction and one for the average MW, values x `scale`, weights x
    /// `factor`; nothing without a regression.
    virtual void add_to_regression(Fitter* regression, double scale, double factor) = 0;
    /// The parameter block and the table, to the results list while it is active; a value
    /// that could not be calculated is left blank with a warning to `errors`.
    virtual void report(Writer& out, ErrorList& errors) const;
    /// The data block and one plot per kind to the gnuplot script, with figure lines in LaTeX.
    void plot(const std::string& title, int number, const std::vector<int>& kinds, Writer& out) const;

    /// "MWs", or the amount kind ("Moles", "Log Masses", ...).
    virtual std::string kind_text() const = 0;

    // Results, for the report and for tests.
    const GammaDis* distribution() const { return distribution_.get(); }
    int fraction_count() const { return fraction_count_; }
    int fitted_count() const { return fitted_count_; }
    int component_at(int fraction) const { return order_[std::size_t(first_position_ + fraction)]; }
    double lower_mw(int fraction) const { return lower_mw_[std::size_t(fraction)]; }
    double model_mw(int fraction) const { return model_mw_[std::size_t(fraction)]; }
    double model_mole_fraction(int fraction) const { return model_mole_fractions_[std::size_t(fraction)]; }
    double model_mass_fraction(int fraction) const { return model_mass_fractions_[std::size_t(fraction)]; }
    double range_average_mw() const { return range_average_mw_; }
    /// 100 x the weighted RMS of the own regression's residuals.
    double rms_percent() const { return 100.0 * weighted_rms(); }

protected:
    /// The distribution from the variables' current values; returns the bounding MW.
    double build_distribution(ErrorList& errors);
    /// Mass fractions of fractions k.. from the mole fractions and average MWs.
    void mass_fractions_from_moles(int k);
    /// Mole and mass factors of the display (E, D).
    void display_factors(double& mole_factor, double& mass_factor) const;
    /// Relative weight of weights_[i].
    double relative_weight(int i) const;
    /// The average-MW residual's value, (AMW / range mean - 1).
    double average_deviation() const;
    /// The parameter block; `blank` is set when a value could not be calculated.
    std::string parameter_block(bool& blank) const;
    void report_rows(Writer& out, const std::vector<std::string>& heading,
                     const std::vector<std::string>& rows, const std::vector<std::string>& tail) const;

    DynPtr<GammaDis> distribution_;
    const Charzation* charzation_ = nullptr;
    std::vector<double> measured_moles_;
    std::vector<double> measured_masses_;
    std::vector<double> measured_mw_;
    std::vector<double> model_mole_fractions_;
    std::vector<double> model_mass_fractions_;
    std::vector<double> model_mw_;
    std::vector<double> lower_mw_;
    std::vector<double> weights_;
    std::vector<int> order_;
    std::vector<int> position_;
    std::vector<std::string> names_;   // component names of the fractions, for the messages
    double range_average_mw_ = 0.0;
    double first_mw_ = 0.0;
    double group_moles_ = 0.0;
    double group_mass_ = 0.0;
    double model_mole_share_ = 0.0;
    double model_mass_share_ = 0.0;
    double range_moles_ = 0.0;
    double range_mass_ = 0.0;
    std::int32_t component_count_ = 0;
    std::int32_t fraction_count_ = 0;
    std::int32_t fitted_count_ = 0;
    std::int32_t first_position_ = 0;
    std::int32_t replace_position_ = 0;
    bool mass_basis_ = false;   // the conservation setting at the start of the fit
};

/// Fits the measured molecular weights: the measured shares of the fitted group fix the MW
/// boundaries; the residuals are the relative deviations of the fractions' mean MWs.
class Gam_MW_Fitter : public Gamma_Fitter {
public:
    void evaluate_model(Writer& out, ErrorList& errors, int kind) override;
    void check_lower_mws(ErrorList& errors) override;
    void add_to_regression(Fitter* regression, double scale, double factor) override;
    void report(Writer& out, ErrorList& errors) const override;
    std::string kind_text() const override { return "MWs"; }
};

/// Fits the measured amounts (or their logarithms) between the given lower MWs.
class Gam_Amt_Fitter : public Gamma_Fitter {
public:
    explicit Gam_Amt_Fitter(bool log_amounts) : log_amounts_(log_amounts) {}
    void evaluate_model(Writer& out, ErrorList& errors, int kind) override;
    void add_to_regression(Fitter* regression, double scale, double factor) override;
    void report(Writer& out, ErrorList& errors) const override;
    std::string kind_text() const override;

private:
    /// Measured group amount over the model's group share, conserved basis (1 without share).
    double amount_scale() const;
    /// Measured amount and model fraction of fraction i in the conserved basis.
    double measured(int i) const;
    double model(int i) const;
    double range_amount() const;

    bool log_amounts_;
};

}  // namespace torquinal
