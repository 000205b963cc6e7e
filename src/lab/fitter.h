#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torquinal {

class ErrorList;
class Writer;

/// Kinds of model evaluation.
enum EvaluationKind : int {
    kInitialEvaluation = 0,
    kStepEvaluation = 1,
    kDerivativeEvaluation = 2,
    kHalvingEvaluation = 3,
    kFinalEvaluation = 4,  // always runs; writes everything
};

/// Bounded nonlinear least-squares regression engine. It holds named
/// variables, each with a current value between a lower and an upper bound,
/// collects the weighted residuals of one model evaluation, and moves the
/// active variables (those with lower < upper) to make the sum of squared
/// residuals S as small as possible. A subclass supplies the model through
/// `evaluate_model`, which must add the same measurements (through
/// `add_residual`) in every evaluation of one regression: one that cannot be
/// calculated still counts, with the model's penalty for a failed value.
///
/// The regression works on scaled values s = (value - lower) / (upper - lower)
/// in [0, 1]: forward-difference Jacobian (step 1e-5, taken towards the middle
/// of the box), Gauss-Newton step from the singular value decomposition with
/// values below 1e-6 of the largest dropped, active-set handling of the bounds,
/// step halving while S grows, and at most 25 iterations. It stops when S = 0,
/// when no scaled value moved more than 1e-4, or when the predicted decrease P
/// and the achieved one agree to 1e-4 S with P <= 1e-4 S.
class Fitter {
public:
    Fitter();
    virtual ~Fitter();

    /// Appends a variable whose bounds are the smallest and the largest of the
    /// three numbers (so they always enclose the initial value) and whose
    /// current value is the initial one. It is active when its bounds differ;
    /// otherwise it keeps its value and is never regressed.
    void add_variable(const std::string& name, double initial, double bound1, double bound2);

    /// Index of the last-defined variable whose name matches `word` under
    /// `keyword_compare`, or -1.
    int find_variable(std::string_view word) const;

    /// Adds e x weight as a residual when weight > 0, else nothing. `label` names the
    /// measurement in messages ("measurement N", its position, when empty). A measurement
    /// whose value could not be calculated still counts, with its penalty as e and
    /// `calculated` false; the regression names it afterwards.
    void add_residual(double e, double weight, std::string_view label = {}, bool calculated = true);

    /// One model evaluation of the given kind. For step, derivative and
    /// halving evaluations of a regression the active variables first take
    /// their values from the scaled values; initial and final evaluations use
    /// the current values as they are. Throws `LogicError` when the number of
    /// active variables changed meanwhile (a model that changed the number
    /// of residuals is stopped by `fit`).
    void evaluate(Writer& out, ErrorList& errors, int kind);

    /// The regression, from one initial evaluation on. Problems go to
    /// `errors` as warnings ("Regression failed to converge" after 25
    /// iterations); a fatal message in `errors` after any evaluation ends it.
    /// An evaluation whose sum of squares, or a derivative, is not finite (an
    /// overflowing weight, say) ends it with an error naming the measurement;
    /// the variables then keep the values of the last evaluation whose sum
    /// was finite. An evaluation that adds another number of residuals than
    /// the first ends it likewise, with an error naming a measurement that
    /// only one of the two counted, back at the values of the last evaluation
    /// that counted the first one's measurements. Otherwise the current values
    /// are left as the last evaluation used them. A warning names each
    /// measurement that could not be calculated in some evaluation, with the
    /// number of such evaluations and its penalty. The caller runs the final
    /// evaluation itself.
    void fit(Writer& out, ErrorList& errors);

    /// The model evaluation of the owner.
    virtual void evaluate_model(Writer& out, ErrorList& errors, int kind) = 0;

    int variable_count() const { return static_cast<int>(names_.size()); }
    const std::string& variable_name(int i) const { return names_[i]; }
    double current_value(int i) const { return current_[i]; }
    double initial_value(int i) const { return initial_[i]; }
    double lower_bound(int i) const { return lower_[i]; }
    double upper_bound(int i) const { return upper_[i]; }
    /// True when the variable's bounds differ, so the regression may move it.
    bool is_regressed(int i) const { return lower_[i] < upper_[i]; }
    int active_count() const { return static_cast<int>(active_.size()); }
    /// True when at least one regression variable is active.
    bool has_active_variables() const { return !active_.empty(); }

    /// Weighted residuals added so far in the evaluation under way, or those
    /// of the last evaluation padded with zeros to `rows`.
    const std::vector<double>& residuals() const { return residuals_; }
    /// Residuals added by the last evaluation (0 before a regression's first).
    std::size_t residual_count() const { return residual_count_; }
    std::size_t rows() const { return rows_; }
    double sum_squares() const { return sum_squares_; }
    double sum_weights2() const { return sum_weights2_; }
    /// sqrt(sum_squares / sum_weights2), 0 when sum_weights2 is not positive. When the sums
    /// overflow, the same mean taken with the weights scaled by the largest one.
    double weighted_rms() const;

    /// Iterations of the last regression: 0 when none ran, max + 1 when they ran out.
    int iterations() const { return iterations_; }
    /// Evaluations counted since the last regression started.
    int evaluations() const { return evaluations_; }
    int max_iterations() const { return max_iterations_; }
    /// The kind of the evaluation under way or of the last one (0 before any).
    int last_kind() const { return last_kind_; }
    int kind() const { return last_kind_; }
    /// True while `evaluate_model` runs.
    bool evaluating() const { return evaluating_; }
    /// True only while the final evaluation is under way.
    bool in_final_evaluation() const { return evaluating_ && last_kind_ == kFinalEvaluation; }

private:
    void set_from_scaled();

    // The regression's state, and the steps of `fit` on it.
    struct Regression;
    // The error that ends the regression; the variables go back to those of the last
    // evaluation whose sum of squares was finite.
    // `kept` ends the text "the regression stopped with the variables of its last evaluation ...".
    void stop_with(Regression& r, const std::string& problem, const char* kept);
    // False, with an error naming a measurement that only one of them counted, when the
    // evaluation counted other measurements than the regression's first; otherwise true,
    // with the measurements it could not calculate tallied.
    bool same_measurements(Regression& r);
    // False, with that error, when the evaluation's sum of squares is not finite.
    bool bounded(Regression& r);
    // The work arrays for n active variables and the rows of the first evaluation.
    void size_work(Regression& r, int n);
    // The Jacobian's columns and the gradient by forward differences; false when an
    // evaluation or a derivative ended the regression.
    bool differentiate(Regression& r);
    void swap_variables(Regression& r, int a, int b);
    // The least-squares step by singular value decomposition on the variables still free;
    // one that would leave the box first is fixed at its bound and the rest solved again.
    // False, with an error, when the step is not finite: there is nothing to take.
    bool solve_in_box(Regression& r);
    // The variables moved by the solved step, clipped to the box.
    void take_step(Regression& r);
    // A step that made things worse halved until it does not or is below the step
    // tolerance; false when an evaluation ended the regression.
    bool halve_worse_step(Regression& r);
    // Whether the sum, the step or the predicted decrease is negligible.
    bool converged(const Regression& r) const;
    // "Variable ... has no effect on the measurements" for each that moved no residual.
    void warn_ineffective_variables(const Regression& r);
    // "Measurement ... could not be calculated in N of M evaluations" for each measurement
    // that counted with its penalty in some evaluation of the regression.
    void warn_uncalculated_measurements(const Regression& r);
    /// The measurement of residual i, for messages: its label and weight.
    std::string measurement_text(std::size_t i) const;
    /// The first residual at which the sum of squares stops being finite; rows_ when none.
    std::size_t first_unbounded_residual() const;

    std::vector<std::string> names_;
    std::vector<double> residuals_;
    // Per residual of the evaluation under way: the unweighted error, the weight, the label and
    // whether its value was calculated.
    std::vector<double> residual_errors_;
    std::vector<double> residual_weights_;
    std::vector<std::string> residual_labels_;
    std::vector<char> residual_calculated_;
    std::vector<double> current_;
    std::vector<double> lower_;
    std::vector<double> upper_;
    std::vector<double> initial_;
    std::vector<int> active_;          // indices of active variables; the regression reorders it
    double sum_squares_ = 0.0;
    double sum_weights2_ = 0.0;
    std::vector<double> scaled_;       // in the order of active_, during a regression only
    std::size_t residual_count_ = 0;
    std::size_t rows_ = 0;             // max(residual_count_, active count); 0 while evaluating
    int max_iterations_ = 25;
    int iterations_ = 0;
    int evaluations_ = 0;
    int last_kind_ = kInitialEvaluation;
    bool evaluating_ = false;
    bool measurements_changed_ = false;   // the last evaluation added another number of residuals
};

}  // namespace torquinal
