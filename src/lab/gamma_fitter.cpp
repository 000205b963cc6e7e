/*
 * Fits a Gamma distribution of molecular weight to the heavy fractions of a mixture, or evaluates
 * one with given parameters. `Gamma_Fitter::fit` orders and checks the fractions, sets up four
 * variables (shape, average, bound, origin) and lets the base `Fitter` call `evaluate_model`. It
 * then passes residuals to an outer regression, reports, plots, writes replaced amounts into the
 * mixture and stores the parameters in `gamma_settings`. The two derived classes differ in what
 * they hold fixed: one matches the measured amounts and compares molecular weights, the other
 * keeps the lower MWs of the fractions and compares amounts. The member vectors are indexed by
 * position within the range, not by component.
 */
#include "lab/gamma_fitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/errors.h"
#include "fluid/charzation.h"
#include "fluid/cut_order.h"
#include "fluid/gamma_command.h"
#include "fluid/gamma_settings.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"

namespace torquinal {

namespace {

// Amounts below it count as it in logarithms, so zero amounts give finite deviations.
const double kTinyAmount = std::sqrt(DBL_MIN);
// The bound multiplier stays below 1: the bounding MW below the first fraction's MW.
constexpr double kMaxBoundMultiplier = 1.0 - 0x1p-50;

// Text that is already wide enough comes back uncut, so a long component name pushes the rest of
// its row to the right and loses no letters.
std::string left(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The width is a minimum, and `snprintf` keeps the result within the buffer whatever the width
// asked for.
std::string scientific(double value, int width, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%#*.*e", width, decimals, value);
    return buffer;
}

// The label of the average-MW residual in the regression's messages.
constexpr const char* kAverageMwLabel = "average MW";

// ln(a / b) of two positive amounts, also where their ratio overflows or underflows.
double log_ratio(double a, double b)
{
    // For a = 1e200 and b = 1e-200 the quotient overflows, but the difference of the logarithms
    // gives 460.5 + 460.5 = 921.0. Quotients below DBL_MIN also take the second way, since they
    // have lost digits or become zero.
    const double ratio = a / b;
    return std::isfinite(ratio) && ratio >= DBL_MIN ? std::log(ratio) : std::log(a) - std::log(b);
}

// A number of the report; one that could not be calculated (a share of an empty group, an
// amount beyond the range of the arithmetic) is left blank, and `blank` records that.
std::string fixed(double value, int width, int decimals, bool& blank)
{
    // `blank` is set here but not cleared, so one flag can be passed through a whole report and
    // tested once at its end.
    if (std::isfinite(value)) return format_fixed(value, width, decimals);
    blank = true;
    return std::string(std::size_t(width), ' ');
}

// A number of the plots' data block: gnuplot's "NaN" marks one that could not be calculated.
std::string plotted(const std::string& text, double value, int width)
{
    // The text comes ready formatted and is used only when the value is finite; otherwise a width
    // of 14 gives 11 spaces and "NaN", which keeps the columns in line.
    if (std::isfinite(value)) return text;
    return std::string(std::size_t(std::max(width - 3, 0)), ' ') + "NaN";
}

const char* const kBlankValues = "Values of the Gamma fit that could not be calculated were left blank";

// The MW report shows the conserved basis in the first pair of amount columns, the amount report
// in the second pair, next to its deviation. A column width changed in a report method has to be
// changed in these headings and in `kDashes` too.
const char* const kMwHeadingMoles =
    "Component     Moles       Moles       Mass        Mass         MW          MW          MW       Deviation     Weight";
const char* const kMwHeadingMass =
    "Component     Mass        Mass        Moles       Moles        MW          MW          MW       Deviation     Weight";
const char* const kAmtHeadingMoles =
    "Component      MW          MW          MW         Mass        Mass        Moles       Moles     Deviation     Weight";
const char* const kAmtHeadingMass =
    "Component      MW          MW          MW         Moles       Moles       Mass        Mass      Deviation     Weight";
const char* const kDashes =
    "---------  ----------  ----------  ----------  ----------  ----------  ----------  ----------  -----------  ----------";

// Fractions from `warn_from` on are warned about; the others are filled silently.
void fill_lower_mws(std::vector<double>& lower, const std::vector<double>& mw,
                           const std::vector<std::string>& names, int warn_from, ErrorList& errors)
{
    // Starts at 1 because a midpoint needs the fraction before it; the lower end of the first
    // fraction is a matter for the models. Given positive boundaries are kept.
    for (std::size_t i = 1; i < lower.size(); ++i) {
        if (lower[i] > 0.0) continue;
        // Halfway between neighbours: MWs of 100 and 120 give a boundary of 110. Both MWs lie on
        // either side of it, so a filled value agrees with ascending MWs.
        lower[i] = (mw[i] + mw[i - 1]) / 2.0;
        if (int(i) >= warn_from)
            errors.add_warning("For better results, " + names[i] + "'s lower MW should have been specified");
    }
}

}  // namespace

Gamma_Fitter::Gamma_Fitter() = default;
Gamma_Fitter::~Gamma_Fitter() = default;

// --- ordering and range ------------------------------------------------------------------

void Gamma_Fitter::bind_charzation(const Charzation& charz, int first)
{
    // The pointer is kept without ownership, and a later fit compares it to decide whether the
    // ordering must be built again.
    charzation_ = &charz;
    component_count_ = charz.count();
    order_.resize(std::size_t(component_count_));
    position_.resize(std::size_t(component_count_));
    for (int i = 0; i < component_count_; ++i) order_[std::size_t(i)] = i;
    sort_cuts(order_, first, charz);
    // `order_` leads from position to component, and `position_` is its inverse. An order of 0, 2,
    // 3, 1 gives positions 0, 3, 1, 2, so component 1 stands at position 3.
    for (int p = 0; p < component_count_; ++p) position_[std::size_t(order_[std::size_t(p)])] = p;
}

void Gamma_Fitter::select_range(int first, int ignore, int replace)
{
    // An index that is unset or out of range counts as the end: without an ignore component the
    // whole range is fitted, without a replace component no amount is replaced.
    const auto position_of = [this](int index) {
        return index < 0 || index >= component_count_ ? component_count_ : position_[std::size_t(index)];
    };
    first_position_ = position_[std::size_t(first)];
    replace_position_ = std::max(position_of(replace), first_position_);
    // Limits ahead of the first fraction are moved up to it, so the count cannot be negative. With
    // 10 components in plain order, first 6, ignore 9 and replace 8 give 3 fitted fractions out of
    // 4, with replacement from position 8.
    fitted_count_ = std::max(position_of(ignore), first_position_) - first_position_;
    fraction_count_ = component_count_ - first_position_;
    const std::size_t n = std::size_t(fraction_count_);
    for (auto* v : {&measured_moles_, &measured_masses_, &measured_mw_, &model_mole_fractions_,
                    &model_mass_fractions_, &model_mw_, &lower_mw_})
        v->assign(n, 0.0);
    // One more than the fractions: the last entry is the weight of the average MW.
    weights_.assign(n + 1, 0.0);
    names_.resize(n);
}

// --- checks ------------------------------------------------------------------------------

void Gamma_Fitter::check_mws(ErrorList& errors)
{
    // The negated comparison also catches NaN. The loop runs to the end, so every fraction with a
    // bad MW gets its own message.
    for (int i = 0; i < fraction_count_; ++i)
        if (!(measured_mw_[std::size_t(i)] > 0.0))
            errors.add_fatal(names_[std::size_t(i)] + " did not have a valid molecular weight");
}

// This version expects the lower MWs to be given, so it warns about every boundary it has to fill
// in after the first fraction.
void Gamma_Fitter::check_lower_mws(ErrorList& errors)
{
    fill_lower_mws(lower_mw_, measured_mw_, names_, 1, errors);
}

// Missing boundaries matter only where given ones would be used: past the fitted group, or past
// the first replaced fraction. With first position 6, replacement from position 8 and 4 fitted
// fractions, the smaller of 4 and 3 applies, so fractions 0 to 2 are filled without a warning.
void Gam_MW_Fitter::check_lower_mws(ErrorList& errors)
{
    // The fit sets the boundaries of the fitted group itself.
    fill_lower_mws(lower_mw_, measured_mw_, names_,
                   std::min(fitted_count_, replace_position_ - first_position_ + 1), errors);
}

// Requires each boundary from the second fraction on to lie between the MW before it and its own
// MW, ends included. Both loops stop at the first fatal message, and neither starts when an
// earlier check has already failed.
void Gamma_Fitter::check_consistency(ErrorList& errors)
{
    for (std::size_t i = 1; i < lower_mw_.size() && errors.successful(); ++i)
        if (lower_mw_[i] < measured_mw_[i - 1])
            errors.add_fatal("The MWs and lower MWs of " + names_[i - 1] + " and " + names_[i] + " are inconsistent");
    for (std::size_t i = 1; i < lower_mw_.size() && errors.successful(); ++i)
        if (lower_mw_[i] > measured_mw_[i])
            errors.add_fatal("The MW and lower MW of " + names_[i] + " are inconsistent");
}

// --- the procedure -----------------------------------------------------------------------

void Gamma_Fitter::fit(const Request& request, Tank& mixture, Writer& out, ErrorList& errors)
{
    const Charzation* charz = mixture.charzation();
    // These are preconditions on the caller, not input errors, hence the exception. The weights
    // are indexed by component and need one further entry for the average MW.
    if (charz == nullptr || request.first < 0 || request.first >= charz->count() || request.weights == nullptr ||
        int(request.weights->size()) != charz->count() + 1)
        throw LogicError("Gamma fit of a mixture without its heavy end");
    // Copied once, so that the model, the scaling and the tables of this fit work on the same
    // basis.
    mass_basis_ = conserve_mass;
    if (charz != charzation_ || component_count_ != charz->count()) bind_charzation(*charz, request.first);
    select_range(request.first, request.ignore, request.replace);

    // Must come before the amounts are copied below, so that the measured values are those the
    // mixture really holds afterwards.
    if (mixture.clear_negatives(0x1p-52)) errors.add_warning(kNegativeAmountsReset);

    const std::vector<double>& given_weights = *request.weights;
    range_moles_ = range_mass_ = 0.0;
    for (int i = 0; i < fraction_count_; ++i) {
        const std::size_t f = std::size_t(i);
        // Everything from here on is indexed by fraction `f`; `c` is used only to reach the
        // mixture, the characterisation and the given weights.
        const int c = component_at(i);
        const Compnent& component = charz->component(c);
        measured_moles_[f] = mixture.moles(c);
        measured_masses_[f] = mixture.mass(c);
        measured_mw_[f] = component.mw;
        lower_mw_[f] = component.lmw;
        weights_[f] = given_weights[std::size_t(c)];
        names_[f] = component.name.name();
        range_moles_ += measured_moles_[f];
        range_mass_ += measured_masses_[f];
    }
    // The given lower MW of the first fraction is dropped. The filling, the consistency checks and
    // the later restoring of boundaries all leave index 0 out.
    lower_mw_[0] = 0.0;

    // The order matters: the midpoints need valid MWs, and the consistency check needs the filled
    // boundaries. Fatal messages are gathered here and acted on only after the totals are known.
    check_mws(errors);
    check_lower_mws(errors);
    check_consistency(errors);

    group_moles_ = group_mass_ = 0.0;
    for (std::size_t f = 0; f < std::size_t(fitted_count_); ++f) {
        group_moles_ += measured_moles_[f];
        group_mass_ += measured_masses_[f];
        // A negative weight becomes 1 only inside the fitted group; fractions after it keep what
        // they were given.
        if (weights_[f] < 0.0) weights_[f] = 1.0;
    }
    weights_[std::size_t(fraction_count_)] = given_weights.back();

    // Both totals are divisors later on. An empty range or an empty fitted group is therefore
    // fatal, and the fractions due for replacement are set to zero before leaving. With no fitted
    // fractions there is no group that could be empty.
    if (range_moles_ == 0.0 || (fitted_count_ > 0 && group_moles_ == 0.0)) {
        errors.add_fatal(kEmptyGammaDistribution);
        for (int p = replace_position_; p < component_count_; ++p) mixture.set_component(order_[std::size_t(p)], 0.0, 0.0);
    }
    if (!errors.successful()) return;

    // 500 mass units in 2 moles give an average of 250. This and the first fraction's MW are the
    // reference values that the multipliers of average and bound refer to.
    range_average_mw_ = range_mass_ / range_moles_;
    first_mw_ = measured_mw_[0];

    // Start values and bounds; average and bound given as MWs become multipliers.
    const Gamma_Settings& s = gamma_settings;
    const auto transform = [this](double v, int index) {
        if (index == 1) {
            // Values from the first fraction's MW upward are taken as MWs. With a first MW of 150
            // and an average of 250, 300 becomes 1.2 and 0.8 stays, while 0.5 is raised to 150 /
            // 250 = 0.6, which keeps the model's average from falling below the first fraction.
            if (v >= first_mw_) v /= range_average_mw_;
            return std::max(v, first_mw_ / range_average_mw_);
        }
        if (index == 2) {
            // A bound above 1 is taken as a MW: 135 with a first MW of 150 becomes 0.9. A bound of
            // 150 or more would give at least 1 and is held just below it.
            if (v > 1.0) v /= first_mw_;
            return std::min(v, kMaxBoundMultiplier);
        }
        return v;
    };
    // The order of these variables is what `current_value(0)` to `current_value(3)` rely on. When
    // only a model is wanted, both limits equal the start value, so the fit has no room to move.
    for (int index = 0; index < 4; ++index) {
        const std::size_t j = std::size_t(index);
        const double start = request.fitting ? s.gamma_start[j] : s.gamma_values[j];
        const double lower = request.fitting ? s.gamma_lower[j] : start;
        const double upper = request.fitting ? s.gamma_upper[j] : start;
        add_variable("", transform(start, index), transform(lower, index), transform(upper, index));
    }

    Fitter::fit(out, errors);
    if (!distribution_) return;   // a fatal message before the first model

    // The factor 100 turns relative deviations into percent for the outer regression; the
    // command's weight factor is multiplied into each weight there.
    add_to_regression(request.regression, 100.0, request.weight_factor);
    report(out, errors);
    // Plots are made only in the final evaluation, unlike the report, so a regression does not
    // leave a set of them for every trial.
    if (request.final_evaluation && request.plot_kinds != nullptr) {
        const std::string title = std::string("Gamma ") + (request.fitting ? "Fit of " : "Model of ") +
                                  mixture.name() + " " + names_[0] + "+ " + kind_text();
        plot(title, request.number, *request.plot_kinds, out);
    }

    // Given boundaries of fractions the fit placed itself go back where no amount is replaced.
    bool restored = false;
    // Starts one past the first replaced fraction, whose lower end stays where the fraction before
    // it ends in the fit. The amount fitter does not move given boundaries, so it finds nothing to
    // restore here.
    for (int i = std::max(replace_position_ - first_position_ + 1, 0); i < fitted_count_; ++i) {
        const double given = charz->component(component_at(i)).lmw;
        if (given > 0.0 && given != lower_mw_[std::size_t(i)]) {
            lower_mw_[std::size_t(i)] = given;
            restored = true;
        }
    }
    if (restored) {
        // New boundaries change the amounts and MWs of the intervals, so the mass fractions must
        // be worked out again as well. This comes after report and plot, which therefore show the
        // boundaries of the fit, and it leaves the model shares used for scaling below as they
        // were.
        distribution_->amounts(lower_mw_.data(), model_mole_fractions_.data(), model_mw_.data(), fraction_count_, errors);
        mass_fractions_from_moles(0);
    }

    for (int p = replace_position_; p < component_count_; ++p) {
        const std::size_t f = std::size_t(p - first_position_);
        const int c = order_[std::size_t(p)];
        const double mw = charz->component(c).mw;
        if (mass_basis_) {
            // The scale makes the model's fitted group equal the measured one: a group mass of 40
            // with a model share of 0.8 gives 50, and a mass fraction of 0.1 then becomes a mass
            // of 5. With a share of zero the total of the range is used.
            const double scale = model_mass_share_ > 0.0 ? group_mass_ / model_mass_share_ : range_mass_;
            const double mass = scale * model_mass_fractions_[f];
            if (mw == 0.0) throw BadMW(c);
            mixture.set_component(c, mass / mw, mass);
        } else {
            const double scale = model_mole_share_ > 0.0 ? group_moles_ / model_mole_share_ : range_moles_;
            const double moles = scale * model_mole_fractions_[f];
            // Mass follows from the component's own MW and not from the model's, so the stored
            // moles and mass agree with the characterisation.
            mixture.set_component(c, moles, moles * mw);
        }
    }

    Gamma_Settings& stored = gamma_settings;
    const GammaDis& d = *distribution_;
    // The average and the bound are stored as MWs, the origin as its multiplier. A later model run
    // starts from these values, and its transform turns the MWs back into multipliers. The
    // clamping keeps the stored set within the limits that modifications also obey.
    stored.gamma_values[0] = std::clamp(d.alpha(), gamma_parameter_min(0), gamma_parameter_max(0));
    stored.gamma_values[1] = std::clamp(d.amw(), gamma_parameter_min(1), gamma_parameter_max(1));
    stored.gamma_values[2] = std::clamp(d.bmw(), gamma_parameter_min(2), gamma_parameter_max(2));
    stored.gamma_values[3] = std::clamp(current_value(3), gamma_parameter_min(3), gamma_parameter_max(3));
}

// --- the models ---------------------------------------------------------------------------

double Gamma_Fitter::build_distribution(ErrorList& errors)
{
    // The multipliers have different references: the bound that of the first fraction's MW, the
    // average that of the range's average, the origin that of the bound. With a first MW of 150, a
    // bound multiplier of 0.9 gives 135, and an origin multiplier of 0.5 then gives 67.5.
    const double bound = first_mw_ * current_value(2);
    GammaDis made(current_value(0), current_value(1) * range_average_mw_, bound, bound * current_value(3), errors);
    // Made once per fit; the later evaluations reuse its storage.
    if (distribution_) *distribution_ = made;
    else distribution_ = DynPtr<GammaDis>(new GammaDis(made));
    return bound;
}

void Gamma_Fitter::mass_fractions_from_moles(int k)
{
    // A mole fraction times its MW over the distribution's average: 0.2 x 300 / 250 = 0.24. The
    // mole fractions and MWs from `k` on must already be those of the current distribution.
    const double amw = distribution_->amw();
    for (std::size_t i = std::size_t(k); i < std::size_t(fraction_count_); ++i)
        model_mass_fractions_[i] = model_mole_fractions_[i] * model_mw_[i] / amw;
}

// A relative deviation: a model average of 275 against a measured 250 gives 0.1.
double Gamma_Fitter::average_deviation() const { return distribution_->amw() / range_average_mw_ - 1.0; }

void Gam_MW_Fitter::evaluate_model(Writer&, ErrorList& errors, int)
{
    const double bound = build_distribution(errors);
    const GammaDis& d = *distribution_;
    const int n = fraction_count_;
    if (fitted_count_ < n) {
        // The fitted group as one interval from the bound up to the first fraction after it.
        const std::size_t k = std::size_t(std::max(fitted_count_ - 1, 0));
        // Slot `k` holds the whole group for a moment. With 4 fractions and 3 fitted, `k` is 2:
        // the interval from the bound to `lower_mw_[3]` goes into slot 2 and the last fraction
        // into slot 3. The shares must be read from slot 2 before the steps below overwrite it.
        lower_mw_[k] = bound;
        d.amounts(&lower_mw_[k], &model_mole_fractions_[k], &model_mw_[k], n - int(k), errors);
        mass_fractions_from_moles(int(k));
        model_mole_share_ = model_mole_fractions_[k];
        model_mass_share_ = model_mass_fractions_[k];
    } else {
        // The group covers the whole distribution here, so its share is 1 and there is no later
        // fraction to calculate first.
        model_mole_share_ = model_mass_share_ = 1.0;
    }
    if (fitted_count_ > 0) {
        // Every fraction of the group holds exactly its measured share of the model's group.
        std::vector<double>& target = mass_basis_ ? model_mass_fractions_ : model_mole_fractions_;
        std::vector<double>& other = mass_basis_ ? model_mole_fractions_ : model_mass_fractions_;
        const std::vector<double>& measured = mass_basis_ ? measured_masses_ : measured_moles_;
        const double share = (mass_basis_ ? model_mass_share_ : model_mole_share_) / (mass_basis_ ? group_mass_ : group_moles_);
        // With 40 measured moles in the group and a model share of 0.8, a fraction of 10 moles
        // gets 10 x 0.02 = 0.2.
        for (std::size_t i = 0; i < std::size_t(fitted_count_); ++i) target[i] = measured[i] * share;
        // Works backwards from amounts to boundaries: `target` is the input, in the basis named by
        // the flag, and the boundaries, MWs and fractions in the other basis are found from it.
        // The fractions after the group need their amounts set beforehand, which the first branch
        // above has done.
        d.find_mw_boundaries(target.data(), other.data(), lower_mw_.data(), model_mw_.data(), n, mass_basis_, errors);
    }

    // Trailing fractions without measured mass give no residual.
    double mass_above = 0.0;
    // Runs from the heaviest end so that `mass_above` tells whether anything measured lies at or
    // beyond a fraction. Masses of 5, 0, 3, 0 drop only the last one; the empty second fraction
    // still counts. The residuals are therefore added from last to first.
    for (int i = n - 1; i >= 0; --i) {
        const std::size_t f = std::size_t(i);
        if (measured_masses_[f] > 0.0) mass_above += measured_masses_[f];
        if (!(mass_above > 0.0)) continue;
        add_residual(model_mw_[f] / measured_mw_[f] - 1.0, weights_[f], names_[f]);
    }
    add_residual(average_deviation(), weights_[std::size_t(n)], kAverageMwLabel);
}

void Gam_MW_Fitter::add_to_regression(Fitter* regression, double scale, double factor)
{
    if (regression == nullptr) return;
    // Unlike the inner fit, this includes trailing fractions without mass, so the number is the
    // fraction count plus one whatever the amounts are. The command checks that this number stays
    // the same between executions.
    for (std::size_t f = 0; f < std::size_t(fraction_count_); ++f)
        regression->add_residual((model_mw_[f] / measured_mw_[f] - 1.0) * scale, factor * weights_[f], names_[f]);
    regression->add_residual(average_deviation() * scale, factor * weights_[std::size_t(fraction_count_)],
                             kAverageMwLabel);
}

double Gam_Amt_Fitter::measured(int i) const
{
    return mass_basis_ ? measured_masses_[std::size_t(i)] : measured_moles_[std::size_t(i)];
}

double Gam_Amt_Fitter::model(int i) const
{
    // This is a fraction of the whole distribution, while `measured` gives an amount;
    // `amount_scale` must be applied before the two are compared.
    return mass_basis_ ? model_mass_fractions_[std::size_t(i)] : model_mole_fractions_[std::size_t(i)];
}

double Gam_Amt_Fitter::range_amount() const { return mass_basis_ ? range_mass_ : range_moles_; }

double Gam_Amt_Fitter::amount_scale() const
{
    // A group of 40 with a model share of 0.8 gives 50, the amount that corresponds to the whole
    // distribution. A share of zero would divide by zero, so 1 is returned then.
    const double share = mass_basis_ ? model_mass_share_ : model_mole_share_;
    return share > 0.0 ? (mass_basis_ ? group_mass_ : group_moles_) / share : 1.0;
}

std::string Gam_Amt_Fitter::kind_text() const
{
    return std::string(log_amounts_ ? "Log " : "") + (conserve_mass ? "Masses" : "Moles");
}

void Gam_Amt_Fitter::evaluate_model(Writer&, ErrorList& errors, int)
{
    // The first fraction begins at the bound, which moves with the variables and has to be set
    // again at each evaluation. The other boundaries stay fixed, and the amounts between them are
    // what the model answers with.
    lower_mw_[0] = build_distribution(errors);
    const int n = fraction_count_;
    distribution_->amounts(lower_mw_.data(), model_mole_fractions_.data(), model_mw_.data(), n, errors);
    mass_fractions_from_moles(0);
    if (fitted_count_ < n) {
        // The share of the fitted group is summed in both bases, since the scaling uses the
        // conserved one and `display_factors` may need either.
        model_mole_share_ = model_mass_share_ = 0.0;
        for (std::size_t i = 0; i < std::size_t(fitted_count_); ++i) {
            model_mole_share_ += model_mole_fractions_[i];
            model_mass_share_ += model_mass_fractions_[i];
        }
    } else {
        model_mole_share_ = model_mass_share_ = 1.0;
    }
    const double s = amount_scale();
    const double total = range_amount();
    for (int i = 0; i < n; ++i) {
        const double w = weights_[std::size_t(i)];
        const double m = measured(i);
        const double calculated = s * model(i);
        const std::string& name = names_[std::size_t(i)];
        // Deviations are taken relative to the total of the range and not to the fraction: 12
        // calculated against 10 measured in a total of 50 gives 0.04. Small fractions thus have
        // little pull here, while the logarithmic form below weighs ratios equally.
        if (!log_amounts_) add_residual((calculated - m) / total, w, name);
        else if (m <= 0.0 || calculated <= 0.0) add_residual(0.0, w, name);   // counted, so the count never changes
        else add_residual(log_ratio(calculated, m), w, name);
    }
    add_residual(average_deviation(), weights_[std::size_t(n)], kAverageMwLabel);
}

void Gam_Amt_Fitter::add_to_regression(Fitter* regression, double scale, double factor)
{
    if (regression == nullptr) return;
    const double s = amount_scale();
    const double total = range_amount();
    for (int i = 0; i < fraction_count_; ++i) {
        const double m = measured(i);
        const double calculated = s * model(i);
        // Differs from the inner fit, where an amount of zero gives no deviation: here both
        // amounts are raised to the floor, so zero against a real amount gives a large but finite
        // value, and two amounts below the floor give ln 1 = 0.
        const double e = log_amounts_ ? std::log(std::max(calculated, kTinyAmount) / std::max(m, kTinyAmount))
                                      : (calculated - m) / total;
        regression->add_residual(e * scale, factor * weights_[std::size_t(i)], names_[std::size_t(i)]);
    }
    regression->add_residual(average_deviation() * scale, factor * weights_[std::size_t(fraction_count_)],
                             kAverageMwLabel);
}

// --- report ---------------------------------------------------------------------------------

void Gamma_Fitter::display_factors(double& mole_factor, double& mass_factor) const
{
    // The factors turn model fractions into shares of the measured range, comparable with the
    // reported columns. A group of 36 moles with a model share of 0.8 in a range of 50 gives 36 /
    // 40 = 0.9. The factor of the other basis follows from the ratio of the averages: with a ratio
    // of 1.1, the mass factor is 0.99.
    const double amw_ratio = distribution_->amw() / range_average_mw_;
    if (mass_basis_) {
        mass_factor = model_mass_share_ > 0.0 ? group_mass_ / (model_mass_share_ * range_mass_) : 1.0;
        mole_factor = mass_factor / amw_ratio;
    } else {
        mole_factor = model_mole_share_ > 0.0 ? group_moles_ / (model_mole_share_ * range_moles_) : 1.0;
        mass_factor = mole_factor * amw_ratio;
    }
}

double Gamma_Fitter::relative_weight(int i) const
{
    // The largest weight includes that of the average MW, which has index `fraction_count_`.
    // Weights of 2 and 1 show as 1 and 0.5; negative ones show as 0, and so do all when none is
    // positive.
    const double largest = *std::max_element(weights_.begin(), weights_.end());
    return largest > 0.0 ? std::max(weights_[std::size_t(i)], 0.0) / largest : 0.0;
}

std::string Gamma_Fitter::parameter_block(bool& blank) const
{
    const GammaDis& d = *distribution_;
    const double rms = rms_percent();
    char iterations[16];
    // The count is shown as no more than the allowed maximum. Five digits and six spaces fill the
    // same 11 characters as the numbers above it, which keeps the right-hand column in line.
    std::snprintf(iterations, sizeof iterations, "%5d      ", std::min(this->iterations(), max_iterations()));
    return "Shape Parameter (Alpha) ... :" + fixed(current_value(0), 11, 5, blank) +
           "     Beta Parameter .... :" + fixed(d.beta(), 11, 3, blank) + "\n" +
           "Average MW Multiplier ..... :" + fixed(current_value(1), 11, 5, blank) +
           "     Average Plus MW ... :" + fixed(d.amw(), 11, 3, blank) + "\n" +
           "Bounding MW Multiplier .... :" + fixed(current_value(2), 11, 5, blank) +
           "     Bounding MW ....... :" + fixed(d.bmw(), 11, 3, blank) + "\n" +
           "Origin MW Multiplier ...... :" + fixed(current_value(3), 11, 5, blank) +
           "     Origin MW ......... :" + fixed(d.zmw(), 11, 3, blank) + "\n" +
           "Number of Iterations ...... :" + iterations + "     RMS % Error ....... :" + fixed(rms, 11, 3, blank);
}

void Gamma_Fitter::report(Writer& out, ErrorList& errors) const
{
    // With no active output list nothing is calculated, and the warning about blank values is not
    // given either.
    if (!output_list_active(out.results())) return;
    bool blank = false;
    write_line(out.results(), parameter_block(blank), 1, 1);
    if (blank) errors.add_warning(kBlankValues);
}

void Gamma_Fitter::report_rows(Writer& out, const std::vector<std::string>& heading,
                               const std::vector<std::string>& rows, const std::vector<std::string>& tail) const
{
    const OutputList& list = out.results();
    write_lines(list, heading, 0, 0);
    for (const std::string& row : rows) write_line(list, row, 0, 0);
    write_lines(list, tail, 0, 1);
}

void Gam_MW_Fitter::report(Writer& out, ErrorList& errors) const
{
    if (!output_list_active(out.results())) return;
    bool blank = false;
    write_line(out.results(), parameter_block(blank), 1, 1);
    double mole_factor = 1.0;
    double mass_factor = 1.0;
    display_factors(mole_factor, mass_factor);
    std::vector<std::string> rows;
    for (int i = 0; i < fraction_count_; ++i) {
        const std::size_t f = std::size_t(i);
        // Reported amounts are shown as shares of the whole range, including fractions outside the
        // fitted group, so that their columns add up to 1.
        const double moles = measured_moles_[f] / range_moles_;
        const double mass = measured_masses_[f] / range_mass_;
        const double calc_moles = model_mole_fractions_[f] * mole_factor;
        const double calc_mass = model_mass_fractions_[f] * mass_factor;
        // The conserved basis comes first in each row, and the heading is chosen by the same flag
        // below; the two must be changed together.
        rows.push_back(left(names_[f], 9) + fixed(mass_basis_ ? mass : moles, 11, 6, blank) +
                       fixed(mass_basis_ ? calc_mass : calc_moles, 12, 6, blank) +
                       fixed(mass_basis_ ? moles : mass, 12, 6, blank) +
                       fixed(mass_basis_ ? calc_moles : calc_mass, 12, 6, blank) + fixed(lower_mw_[f], 11, 2, blank) +
                       fixed(measured_mw_[f], 12, 2, blank) + fixed(model_mw_[f], 12, 2, blank) +
                       fixed((model_mw_[f] - measured_mw_[f]) * 100.0 / measured_mw_[f], 12, 2, blank) +
                       fixed(relative_weight(i), 12, 2, blank));
    }
    const double amw = distribution_->amw();
    // The fractions of the whole distribution add up to 1, so the factors themselves are the
    // totals of the calculated columns. They differ from 1 when the model puts another share
    // outside the fitted group than was measured.
    const std::string totals =
        "Totals   " + fixed(1.0, 11, 6, blank) + fixed(mass_basis_ ? mass_factor : mole_factor, 12, 6, blank) +
        fixed(1.0, 12, 6, blank) + fixed(mass_basis_ ? mole_factor : mass_factor, 12, 6, blank) +
        fixed(lower_mw_[0], 11, 2, blank) + fixed(range_average_mw_, 12, 2, blank) + fixed(amw, 12, 2, blank) +
        fixed(average_deviation() * 100.0, 12, 2, blank) + fixed(relative_weight(fraction_count_), 12, 2, blank);
    report_rows(out,
                {"            Reported   Calculated   Reported   Calculated     Lower     Reported   Calculated    Percent     Relative",
                 mass_basis_ ? kMwHeadingMass : kMwHeadingMoles, kDashes},
                rows, {kDashes, totals});
    if (blank) errors.add_warning(kBlankValues);
}

void Gam_Amt_Fitter::report(Writer& out, ErrorList& errors) const
{
    if (!output_list_active(out.results())) return;
    bool blank = false;
    write_line(out.results(), parameter_block(blank), 1, 1);
    double mole_factor = 1.0;
    double mass_factor = 1.0;
    display_factors(mole_factor, mass_factor);
    const double conserved_factor = mass_basis_ ? mass_factor : mole_factor;
    const double other_factor = mass_basis_ ? mole_factor : mass_factor;
    const double total = range_amount();
    const double other_total = mass_basis_ ? range_moles_ : range_mass_;
    std::vector<std::string> rows;
    for (int i = 0; i < fraction_count_; ++i) {
        const std::size_t f = std::size_t(i);
        const double reported = measured(i) / total;
        const double calculated = model(i) * conserved_factor;
        const double reported_other = (mass_basis_ ? measured_moles_[f] : measured_masses_[f]) / other_total;
        const double calculated_other = (mass_basis_ ? model_mole_fractions_[f] : model_mass_fractions_[f]) * other_factor;
        // `calculated` and `reported` are shares of the range, so they are multiplied by `total`
        // to get amounts again before the floor is applied. This gives the same deviation as the
        // one passed to the regression.
        const double deviation =
            log_amounts_ ? 100.0 * std::log(std::max(calculated * total, kTinyAmount) / std::max(reported * total, kTinyAmount))
                         : (calculated - reported) * 100.0;
        rows.push_back(left(names_[f], 9) + fixed(lower_mw_[f], 10, 2, blank) + fixed(measured_mw_[f], 12, 2, blank) +
                       fixed(model_mw_[f], 12, 2, blank) + fixed(reported_other, 13, 6, blank) +
                       fixed(calculated_other, 12, 6, blank) + fixed(reported, 12, 6, blank) +
                       fixed(calculated, 12, 6, blank) + fixed(deviation, 11, 2, blank) +
                       fixed(relative_weight(i), 12, 2, blank));
    }
    // The deviation in this row is that of the average MW, since the amounts have no deviation of
    // their own in total; the stars point to the footnote that says so.
    const std::string totals =
        "Totals   " + fixed(lower_mw_[0], 10, 2, blank) + fixed(range_average_mw_, 12, 2, blank) +
        fixed(distribution_->amw(), 12, 2, blank) + fixed(1.0, 13, 6, blank) + fixed(other_factor, 12, 6, blank) +
        fixed(1.0, 12, 6, blank) + fixed(conserved_factor, 12, 6, blank) +
        fixed(average_deviation() * 100.0, 11, 2, blank) + "*" + fixed(relative_weight(fraction_count_), 12, 2, blank) +
        "*";
    report_rows(out,
                {"              Lower     Reported   Calculated   Reported   Calculated   Reported   Calculated    Percent     Relative",
                 mass_basis_ ? kAmtHeadingMass : kAmtHeadingMoles, kDashes},
                rows,
                {kDashes, totals, "", std::string("* Total deviation is for MW rather than ") + (mass_basis_ ? "mass." : "moles.")});
    if (blank) errors.add_warning(kBlankValues);
}

// --- plots -----------------------------------------------------------------------------------

void Gamma_Fitter::plot(const std::string& title, int number, const std::vector<int>& kinds, Writer& out) const
{
    const PlotSettings& settings = plot_settings();
    // A plot needs a distribution, at least one kind and plotting turned on. An empty base name
    // from the next call also ends the method before anything is written to the script.
    if (!settings.plotting || kinds.empty() || !distribution_) return;
    const std::string base = start_plot_item(out, title, "Gamma", unsigned(std::max(number, 0)));
    if (base.empty()) return;
    const OutputList script = gnuplot_output_list();
    const bool latex = latex_settings().on;

    double mole_factor = 1.0;
    double mass_factor = 1.0;
    display_factors(mole_factor, mass_factor);
    // The measured and calculated values go into a gnuplot data block that all the plots below
    // share. Its columns are 1 lower MW, 2 and 3 MWs, 4 and 5 moles, 6 and 7 mass, with the
    // measured value first in each pair; the `using` clauses rely on this order.
    write_line(script, "$Expt << END", 1, 0);
    write_plain_line(script, "#    Lower     Reported   Calculated    Reported     Calculated     Reported     Calculated");
    write_plain_line(script, "#     MW          MW          MW          Moles         Moles         Mass          Mass");
    write_plain_line(script, "# ----------  ----------  ----------  ------------  ------------  ------------  ------------");
    for (std::size_t f = 0; f < std::size_t(fraction_count_); ++f) {
        const auto number = [](double value, int width, int decimals) {
            return plotted(format_fixed(value, width, decimals), value, width);
        };
        const auto sci = [](double value, int width) { return plotted(scientific(value, width, 4), value, width); };
        write_plain_line(script, number(lower_mw_[f], 10, 2) + number(measured_mw_[f], 12, 2) +
                                     number(model_mw_[f], 12, 2) + sci(measured_moles_[f] / range_moles_, 15) +
                                     sci(model_mole_fractions_[f] * mole_factor, 14) +
                                     sci(measured_masses_[f] / range_mass_, 14) +
                                     sci(model_mass_fractions_[f] * mass_factor, 14));
    }
    // The closing word must stand alone at the start of its line, or gnuplot would read the
    // commands that follow as data.
    write_line(script, "END", 0, 1);

    const OutputList figures = latex_figures_list();
    const bool entries = latex && output_list_active(figures);
    const GammaDis& d = *distribution_;
    static const char* const kSuffix[] = {"_Moles", "_Mass", "_LogMoles", "_LogMass"};
    for (int kind : kinds) {
        // Keeps the kind within `kSuffix` before it is used as an index; kinds 1 and 3 are mass, 2
        // and 3 logarithmic.
        kind = std::clamp(kind, 0, 3);
        const bool mass = kind == 1 || kind == 3;
        const bool log = kind >= 2;
        write_plain_line(script, "set xlabel \"Component Molecular Weight\"");
        write_plain_line(script, mass ? "set ylabel \"Component Mass\"" : "set ylabel \"Component Moles\"");
        if (log) write_plain_line(script, "set logscale y");
        std::string name = base;
        // LaTeX figures refer to a file by name, so each plot then gets its own output even when
        // plots are otherwise grouped.
        if (settings.group_mode == kGroupIndividual || latex) {
            name = unique_label(base + kSuffix[kind]);
            write_plain_line(script, "set output \"" + name + ".pdf\"");
        }
        write_plain_line(script, mass ? "plot [*:*] [*:*] $Expt using 2:6 with points title \"Data\", $Expt using 3:7 with lines title \"Model\""
                                      : "plot [*:*] [*:*] $Expt using 2:4 with points title \"Data\", $Expt using 3:5 with lines title \"Model\"");
        // The logarithmic axis would stay in force for the rest of the script, so it is switched
        // off before the next kind is drawn.
        if (log) write_plain_line(script, "unset logscale y");
        if (entries) {
            const std::string caption = std::string(mass ? "Mass " : "Molar ") + title + "." +
                                        " Gamma Shape = " + format_general(d.alpha(), 5) +
                                        ", Average = " + format_fixed(d.amw(), 2) + ", Bound = " + format_fixed(d.bmw(), 2) +
                                        ", Origin = " + format_fixed(d.zmw(), 2) + ".";
            // Only the caption is escaped, as it holds the free text of the title; the name must
            // match the output file set above.
            write_plain_line(figures, "\\newfig{" + name + "}{" + latex_escape(caption) + "}");
        }
    }
    flush_output_list(script);
    flush_output_list(figures);
}

}  // namespace torquinal
