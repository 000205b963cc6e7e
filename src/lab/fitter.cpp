#include "lab/fitter.h"

#include "command/keyword.h"
#include "io/error_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/svd.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace torquinal {

namespace {

constexpr double kDerivativeStep = 1e-5;     // scaled units
constexpr double kSingularCutoff = 1e-6;     // relative to the largest singular value
constexpr double kStepTolerance = 1e-4;      // scaled units, and relative to S
constexpr const char* kFiniteSum = "whose sum was finite";

bool fatal(const ErrorList& errors) { return errors.highest_severity >= 3; }

// A measurement in messages: its label, or its position i from 1 when it has none.
std::string measurement_name(const std::string& label, std::size_t i)
{
    return label.empty() ? std::to_string(i + 1) : "\"" + label + "\"";
}

// "measurement NAME (weight W)", as messages name one.
std::string measurement_phrase(const std::string& label, double weight, std::size_t i)
{
    return "measurement " + measurement_name(label, i) + " (weight " + format_general(weight, 6) + ")";
}

// Keeps `evaluating_` true exactly while the model runs, exceptions included.
class EvaluatingScope {
public:
    explicit EvaluatingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~EvaluatingScope() { flag_ = false; }
    EvaluatingScope(const EvaluatingScope&) = delete;
    EvaluatingScope& operator=(const EvaluatingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

Fitter::Fitter()
{
    names_.reserve(10);
    residuals_.reserve(100);
    residual_errors_.reserve(100);
    residual_weights_.reserve(100);
    residual_labels_.reserve(100);
    residual_calculated_.reserve(100);
    current_.reserve(10);
    lower_.reserve(10);
    upper_.reserve(10);
    initial_.reserve(10);
    active_.reserve(10);
}

Fitter::~Fitter() = default;

void Fitter::add_variable(const std::string& name, double initial, double bound1, double bound2)
{
    const double lo = std::min({initial, bound1, bound2});
    const double hi = std::max({initial, bound1, bound2});
    names_.push_back(name);
    current_.push_back(initial);
    lower_.push_back(lo);
    upper_.push_back(hi);
    initial_.push_back(initial);
    if (lo < hi)
        active_.push_back(static_cast<int>(names_.size()) - 1);
}

int Fitter::find_variable(std::string_view word) const
{
    for (int i = variable_count() - 1; i >= 0; --i)
        if (keyword_compare(names_[i], word) == 0)
            return i;
    return -1;
}

void Fitter::add_residual(double e, double weight, std::string_view label, bool calculated)
{
    if (!(weight > 0.0))
        return;
    const double r = e * weight;
    // The labels' strings are kept from one evaluation to the next, so that assigning the
    // same labels again allocates nothing.
    const std::size_t i = residuals_.size();
    if (i < residual_labels_.size())
        residual_labels_[i].assign(label);
    else
        residual_labels_.emplace_back(label);
    residuals_.push_back(r);
    residual_errors_.push_back(e);
    residual_weights_.push_back(weight);
    residual_calculated_.push_back(calculated ? 1 : 0);
    sum_squares_ += r * r;
    sum_weights2_ += weight * weight;
}

double Fitter::weighted_rms() const
{
    const double rms = sum_weights2_ > 0.0 ? std::sqrt(sum_squares_ / sum_weights2_) : 0.0;
    if (std::isfinite(rms) || !(sum_weights2_ > 0.0))
        return rms;
    // Weights so large that their squares overflow: the mean is a weighted mean of the
    // errors, the same with every weight divided by the largest.
    const double largest = *std::max_element(residual_weights_.begin(), residual_weights_.end());
    double squares = 0.0;
    double weights2 = 0.0;
    for (std::size_t i = 0; i < residual_weights_.size(); ++i) {
        const double w = residual_weights_[i] / largest;
        squares += (residual_errors_[i] * w) * (residual_errors_[i] * w);
        weights2 += w * w;
    }
    return std::sqrt(squares / weights2);
}

std::string Fitter::measurement_text(std::size_t i) const
{
    const bool known = i < residual_weights_.size();
    return measurement_phrase(known ? residual_labels_[i] : std::string(), known ? residual_weights_[i] : 0.0, i);
}

std::size_t Fitter::first_unbounded_residual() const
{
    double sum = 0.0;
    for (std::size_t i = 0; i < residual_weights_.size(); ++i) {
        sum += residuals_[i] * residuals_[i];
        if (!std::isfinite(sum))
            return i;
    }
    return rows_;
}

void Fitter::set_from_scaled()
{
    // Outside a regression there are no scaled values to take.
    if (scaled_.size() != active_.size())
        return;
    for (std::size_t i = 0; i < active_.size(); ++i) {
        const int v = active_[i];
        current_[v] = lower_[v] + (upper_[v] - lower_[v]) * scaled_[i];
    }
}

void Fitter::evaluate(Writer& out, ErrorList& errors, int kind)
{
    ++evaluations_;
    last_kind_ = kind;
    rows_ = 0;
    sum_squares_ = 0.0;
    sum_weights2_ = 0.0;
    residuals_.clear();
    residual_errors_.clear();
    residual_weights_.clear();
    residual_calculated_.clear();
    if (kind == kStepEvaluation || kind == kDerivativeEvaluation || kind == kHalvingEvaluation)
        set_from_scaled();

    const std::size_t active_before = active_.size();
    {
        EvaluatingScope scope(evaluating_);
        evaluate_model(out, errors, kind);
    }
    if (active_.size() != active_before)
        throw LogicError("Active regression variables changed during an evaluation");

    // The regression compares residual vectors row by row; one whose measurements changed
    // in number is stopped by `fit` before it compares anything.
    measurements_changed_ = residual_count_ != 0 && residual_count_ != residuals_.size();
    residual_count_ = residuals_.size();
    rows_ = std::max(residual_count_, active_.size());
    residuals_.resize(rows_, 0.0);
}

// The regression's state. Its work arrays are one block, sized once: the Jacobian is kept as
// column pointers so that retiring a variable only swaps pointers.
struct Fitter::Regression {
    Regression(Writer& out, ErrorList& errors, const std::vector<double>& values, std::size_t variables)
        : out(out), errors(errors), measured_values(values), effective(variables, 0)
    {
    }

    Writer& out;
    ErrorList& errors;
    int n = 0;   // active variables
    int m = 0;   // rows
    std::vector<double> work;
    double* s0 = nullptr;      // scaled variables at the start of the iteration
    double* d = nullptr;       // the solved step
    double* g = nullptr;       // gradient of the sum of squares
    double* w = nullptr;       // singular values, and those kept
    double* wf = nullptr;
    double* V = nullptr;
    double* r0 = nullptr;      // residuals at the start of the iteration
    double* jcopy = nullptr;   // the Jacobian's free columns, decomposed
    double* s = nullptr;       // the scaled variables
    std::vector<double*> col;  // the Jacobian's columns
    // An evaluation whose sum of squares is not finite, or that counted other measurements,
    // gives the step nothing to compare with: the regression ends, back at the values of the
    // last evaluation it could measure.
    std::vector<double> measured_values;
    // The labels and weights of the measurements of the first evaluation; for each, the
    // evaluations in which it could not be calculated and the error it counted with there.
    std::vector<std::string> labels;
    std::vector<double> weights;
    std::vector<int> uncalculated;
    std::vector<double> penalties;
    // Whether each variable moved some residual in a derivative evaluation; one that never
    // does cannot be regressed, and the user is told so.
    std::vector<char> effective;
    bool differentiated = false;
    // The iteration: the sum of squares at its start; its step's largest move, the decrease
    // of the sum the step predicts, and the fraction alpha of the solved step that the first
    // k variables take.
    double S0 = 0.0;
    double hmax = 0.0;
    double predicted = 0.0;
    double alpha = 1.0;
    int k = 0;
};

void Fitter::fit(Writer& out, ErrorList& errors)
{
    const int n = active_count();
    scaled_.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const int v = active_[i];
        scaled_[i] = (current_[v] - lower_[v]) / (upper_[v] - lower_[v]);
    }
    iterations_ = 0;
    evaluations_ = 0;
    residual_count_ = 0;

    evaluate(out, errors, kInitialEvaluation);
    Regression r(out, errors, current_, names_.size());
    // The measurements of the first evaluation are the regression's: every later one must
    // count the same.
    r.labels.assign(residual_labels_.begin(),
                    residual_labels_.begin() + static_cast<std::ptrdiff_t>(residual_count_));
    r.weights.assign(residual_weights_.begin(), residual_weights_.end());
    r.uncalculated.assign(residual_count_, 0);
    r.penalties.assign(residual_count_, 0.0);
    same_measurements(r);
    if (n == 0 || fatal(errors) || !bounded(r) || !(sum_squares_ > 0.0)) {
        std::vector<double>().swap(scaled_);
        return;
    }
    size_work(r, n);

    // Each iteration: the Jacobian by forward differences, the step solved in the box, its
    // evaluation, halved while it makes things worse, until the sum or the step is
    // negligible.
    iterations_ = 1;
    while (iterations_ <= max_iterations_) {
        r.S0 = sum_squares_;
        std::copy(r.s, r.s + n, r.s0);
        std::copy(residuals_.begin(), residuals_.begin() + r.m, r.r0);
        if (!differentiate(r))
            break;
        r.differentiated = true;
        if (!solve_in_box(r))
            break;
        take_step(r);
        evaluate(out, errors, kStepEvaluation);
        if (fatal(errors) || !same_measurements(r) || !bounded(r))
            break;
        r.measured_values = current_;
        if (!halve_worse_step(r) || converged(r))
            break;
        ++iterations_;
    }

    if (iterations_ > max_iterations_)
        errors.add_warning("Regression failed to converge");
    if (r.differentiated && !fatal(errors))
        warn_ineffective_variables(r);
    warn_uncalculated_measurements(r);
    std::vector<double>().swap(scaled_);
}

void Fitter::stop_with(Regression& r, const std::string& problem, const char* kept)
{
    r.errors.add_error(problem + (last_kind_ == kInitialEvaluation
                                      ? ";\nthe regression did not start"
                                      : ";\nthe regression stopped with the variables of its last evaluation " +
                                            std::string(kept)));
    current_ = r.measured_values;
}

bool Fitter::same_measurements(Regression& r)
{
    if (!measurements_changed_) {
        for (std::size_t i = 0; i < residual_count_; ++i) {
            if (residual_calculated_[i]) continue;
            ++r.uncalculated[i];
            r.penalties[i] = residual_errors_[i];
        }
        return true;
    }
    // The first measurement that one evaluation counts and the other does not: the first
    // place where their labels part, or the first beyond the shorter list.
    const std::size_t before = r.labels.size();
    const std::size_t now = residual_count_;
    std::size_t i = 0;
    while (i < before && i < now && r.labels[i] == residual_labels_[i])
        ++i;
    const bool fewer = now < before;
    const std::string which = fewer ? measurement_phrase(r.labels[i], r.weights[i], i) : measurement_text(i);
    stop_with(r,
              "The regression's measurements changed from " + std::to_string(before) + " to " +
                  std::to_string(now) + " between evaluations: " + which + " counted only in the " +
                  (fewer ? "earlier" : "later") + " evaluation",
              "that counted the regression's measurements");
    return false;
}

bool Fitter::bounded(Regression& r)
{
    if (std::isfinite(sum_squares_))
        return true;
    stop_with(r, "The sum of the squared weighted errors was not finite at " +
                     measurement_text(first_unbounded_residual()), kFiniteSum);
    return false;
}

void Fitter::size_work(Regression& r, int n)
{
    r.n = n;
    r.m = static_cast<int>(rows_);
    const std::size_t nn = static_cast<std::size_t>(n);
    const std::size_t mm = static_cast<std::size_t>(r.m);
    r.work.resize(5 * nn + nn * nn + (2 * nn + 1) * mm);
    r.s0 = r.work.data();
    r.d = r.s0 + nn;
    r.g = r.d + nn;
    r.w = r.g + nn;
    r.wf = r.w + nn;
    r.V = r.wf + nn;
    r.r0 = r.V + nn * nn;
    double* jac = r.r0 + mm;
    r.jcopy = jac + nn * mm;
    r.col.resize(nn);
    for (std::size_t j = 0; j < nn; ++j)
        r.col[j] = jac + j * mm;
    r.s = scaled_.data();
}

bool Fitter::differentiate(Regression& r)
{
    // Forward differences, each step taken towards the middle of the box and divided by the
    // step actually represented in doubles.
    double* s = r.s;
    const double* s0 = r.s0;
    const double* r0 = r.r0;
    const int m = r.m;
    for (int j = 0; j < r.n; ++j) {
        s[j] += s0[j] > 0.5 ? -kDerivativeStep : kDerivativeStep;
        evaluate(r.out, r.errors, kDerivativeEvaluation);
        if (fatal(r.errors) || !same_measurements(r) || !bounded(r))
            return false;
        const double taken = s[j] - s0[j];
        double* c = r.col[j];
        double grad = 0.0;
        for (int i = 0; i < m; ++i) {
            c[i] = (residuals_[i] - r0[i]) / taken;
            grad += c[i] * r0[i];
            if (c[i] != 0.0) r.effective[static_cast<std::size_t>(active_[j])] = 1;
        }
        r.g[j] = 2.0 * grad;
        s[j] = s0[j];
        if (!std::isfinite(grad)) {
            int row = 0;
            while (row + 1 < m && std::isfinite(c[row]) && std::isfinite(c[row] * r0[row]))
                ++row;
            stop_with(r, "The derivative of the weighted error of " + measurement_text(std::size_t(row)) +
                             " by the variable \"" + names_[std::size_t(active_[j])] + "\" was not finite",
                         kFiniteSum);
            return false;
        }
    }
    return true;
}

void Fitter::swap_variables(Regression& r, int a, int b)
{
    std::swap(active_[a], active_[b]);
    std::swap(r.s[a], r.s[b]);
    std::swap(r.s0[a], r.s0[b]);
    std::swap(r.g[a], r.g[b]);
    std::swap(r.col[a], r.col[b]);
}

bool Fitter::solve_in_box(Regression& r)
{
    // Solve on the working set; a variable that would leave the box first is fixed at its
    // bound, its move taken out of the residuals, and the rest solved again. The last one
    // left is clipped instead.
    const int m = r.m;
    const std::size_t mm = static_cast<std::size_t>(m);
    r.hmax = 0.0;
    r.predicted = 0.0;
    r.k = r.n;
    for (;;) {
        const int k = r.k;
        for (int j = 0; j < k; ++j)
            std::copy(r.col[j], r.col[j] + m, r.jcopy + static_cast<std::size_t>(j) * mm);
        if (svd_decompose(r.jcopy, r.V, r.w, m, k) != 0)
            r.errors.add_warning("Convergence problems in singular value decomposition");
        const double wmax = *std::max_element(r.w, r.w + k);
        for (int j = 0; j < k; ++j)
            r.wf[j] = r.w[j] < kSingularCutoff * wmax ? 0.0 : r.w[j];
        svd_solve(r.jcopy, r.V, r.wf, r.r0, r.d, m, k);
        if (!std::all_of(r.d, r.d + k, [](double x) { return std::isfinite(x); })) {
            stop_with(r, "The regression's step was not finite", kFiniteSum);
            return false;
        }

        r.alpha = 1.0;
        int blocking = -1;
        for (int i = 0; i < k; ++i) {
            const double x = r.s0[i] - r.alpha * r.d[i];
            if (x > 1.0) {
                r.s[i] = 1.0;
                r.alpha = (r.s0[i] - 1.0) / r.d[i];
                blocking = i;
            } else if (x < 0.0) {
                r.s[i] = 0.0;
                r.alpha = r.s0[i] / r.d[i];
                blocking = i;
            }
        }
        if (blocking < 0 || k == 1)
            return true;
        swap_variables(r, blocking, k - 1);
        const int last = --r.k;
        const double delta = r.s0[last] - r.s[last];
        for (int i = 0; i < m; ++i)
            r.r0[i] -= delta * r.col[last][i];
        r.hmax = std::max(r.hmax, std::fabs(delta));
        r.predicted += delta * r.g[last];
    }
}

void Fitter::take_step(Regression& r)
{
    for (int i = 0; i < r.k; ++i) {
        const double t = r.alpha * r.d[i];
        r.hmax = std::max(r.hmax, std::fabs(t));
        r.predicted += t * r.g[i];
        r.s[i] = std::clamp(r.s0[i] - t, 0.0, 1.0);
    }
}

bool Fitter::halve_worse_step(Regression& r)
{
    // Halve a step that made things worse; below the step tolerance go back to the start of
    // the iteration, which then ends the regression.
    while (sum_squares_ > r.S0 && r.hmax > 0.0) {
        const double f = r.hmax > kStepTolerance ? 0.5 : 0.0;
        r.hmax = 0.0;
        for (int i = 0; i < r.n; ++i) {
            const double delta = (r.s[i] - r.s0[i]) * f;
            r.s[i] = r.s0[i] + delta;
            r.hmax = std::max(r.hmax, std::fabs(delta));
        }
        evaluate(r.out, r.errors, kHalvingEvaluation);
        if (fatal(r.errors) || !same_measurements(r) || !bounded(r))
            return false;
        r.measured_values = current_;
    }
    return true;
}

bool Fitter::converged(const Regression& r) const
{
    const double S = sum_squares_;
    return S == 0.0 || r.hmax <= kStepTolerance ||
           (r.predicted <= kStepTolerance * r.S0 && std::fabs(r.S0 - r.predicted - S) <= kStepTolerance * r.S0);
}

void Fitter::warn_uncalculated_measurements(const Regression& r)
{
    // Named one by one up to a limit, so that a column that fails at every stage of a long
    // table does not bury the regression's other messages.
    constexpr int kNamed = 10;
    int named = 0;
    int more = 0;
    for (std::size_t i = 0; i < r.uncalculated.size(); ++i) {
        if (r.uncalculated[i] == 0) continue;
        if (named == kNamed) {
            ++more;
            continue;
        }
        ++named;
        std::string phrase = measurement_phrase(r.labels[i], r.weights[i], i);
        phrase[0] = 'M';
        r.errors.add_warning(phrase + " could not be calculated in " + std::to_string(r.uncalculated[i]) + " of " +
                             std::to_string(evaluations_) +
                             " evaluations of the regression;\nthere it counted as an error of " +
                             format_general(r.penalties[i], 6) + " %");
    }
    if (more > 0)
        r.errors.add_warning(std::to_string(more) + " more measurement" + (more == 1 ? "" : "s") +
                             " could not be calculated in some evaluations of the regression");
}

void Fitter::warn_ineffective_variables(const Regression& r)
{
    // In definition order: the regression may have reordered the active variables.
    for (std::size_t v = 0; v < names_.size(); ++v) {
        if (lower_[v] < upper_[v] && !r.effective[v])
            r.errors.add_warning("Variable " + names_[v] + " has no effect on the measurements");
    }
}

}  // namespace torquinal
