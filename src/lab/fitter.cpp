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

bool fatal(const ErrorList& errors) { return errors.highest_severity >= 3; }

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

void Fitter::add_residual(double e, double weight, std::string_view label)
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
    const std::string name = i < residual_weights_.size() && !residual_labels_[i].empty()
                                 ? "\"" + residual_labels_[i] + "\""
                                 : std::to_string(i + 1);
    const double weight = i < residual_weights_.size() ? residual_weights_[i] : 0.0;
    return "measurement " + name + " (weight " + format_general(weight, 6) + ")";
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
    if (kind == kStepEvaluation || kind == kDerivativeEvaluation || kind == kHalvingEvaluation)
        set_from_scaled();

    const std::size_t active_before = active_.size();
    {
        EvaluatingScope scope(evaluating_);
        evaluate_model(out, errors, kind);
    }
    // The regression compares residual vectors row by row between
    // evaluations; a model that changes their number cannot be regressed.
    if (residual_count_ != 0 && residual_count_ != residuals_.size())
        throw LogicError("Regression residual count changed from " +
                         std::to_string(residual_count_) + " to " +
                         std::to_string(residuals_.size()));
    if (active_.size() != active_before)
        throw LogicError("Active regression variables changed during an evaluation");

    residual_count_ = residuals_.size();
    rows_ = std::max(residual_count_, active_.size());
    residuals_.resize(rows_, 0.0);
}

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

    // An evaluation whose sum of squares is not finite gives the step nothing to compare
    // with: the regression ends, back at the values of the last evaluation it could measure.
    std::vector<double> measured_values(current_);
    const auto stop_with = [&](const std::string& problem) {
        errors.add_error(problem + (last_kind_ == kInitialEvaluation
                                        ? ";\nthe regression did not start"
                                        : ";\nthe regression stopped with the variables of its last evaluation "
                                          "whose sum was finite"));
        current_ = measured_values;
    };
    const auto bounded = [&]() {
        if (std::isfinite(sum_squares_))
            return true;
        stop_with("The sum of the squared weighted errors was not finite at " +
                  measurement_text(first_unbounded_residual()));
        return false;
    };
    if (n == 0 || fatal(errors) || !bounded() || !(sum_squares_ > 0.0)) {
        std::vector<double>().swap(scaled_);
        return;
    }

    // All work of the regression in one block, sized once: the Jacobian is
    // kept as column pointers so that retiring a variable only swaps pointers.
    const int m = static_cast<int>(rows_);
    const std::size_t nn = static_cast<std::size_t>(n);
    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> work(5 * nn + nn * nn + (2 * nn + 1) * mm);
    double* s0 = work.data();
    double* d = s0 + nn;
    double* g = d + nn;
    double* w = g + nn;
    double* wf = w + nn;
    double* V = wf + nn;
    double* r0 = V + nn * nn;
    double* jac = r0 + mm;
    double* jcopy = jac + nn * mm;
    std::vector<double*> col(nn);
    for (std::size_t j = 0; j < nn; ++j)
        col[j] = jac + j * mm;
    double* s = scaled_.data();

    const auto swap_variables = [&](int a, int b) {
        std::swap(active_[a], active_[b]);
        std::swap(s[a], s[b]);
        std::swap(s0[a], s0[b]);
        std::swap(g[a], g[b]);
        std::swap(col[a], col[b]);
    };

    // Whether each variable moved some residual in a derivative evaluation; one that never
    // does cannot be regressed, and the user is told so.
    std::vector<char> effective(names_.size(), 0);
    bool differentiated = false;

    iterations_ = 1;
    bool stop = false;
    while (!stop && iterations_ <= max_iterations_) {
        const double S0 = sum_squares_;
        std::copy(s, s + n, s0);
        std::copy(residuals_.begin(), residuals_.begin() + m, r0);

        // Forward differences, each step taken towards the middle of the box
        // and divided by the step actually represented in doubles.
        for (int j = 0; j < n && !stop; ++j) {
            s[j] += s0[j] > 0.5 ? -kDerivativeStep : kDerivativeStep;
            evaluate(out, errors, kDerivativeEvaluation);
            if (fatal(errors) || !bounded()) {
                stop = true;
                break;
            }
            const double taken = s[j] - s0[j];
            double grad = 0.0;
            for (int i = 0; i < m; ++i) {
                col[j][i] = (residuals_[i] - r0[i]) / taken;
                grad += col[j][i] * r0[i];
                if (col[j][i] != 0.0) effective[static_cast<std::size_t>(active_[j])] = 1;
            }
            g[j] = 2.0 * grad;
            s[j] = s0[j];
            if (!std::isfinite(grad)) {
                int row = 0;
                while (row + 1 < m && std::isfinite(col[j][row]) && std::isfinite(col[j][row] * r0[row]))
                    ++row;
                stop_with("The derivative of the weighted error of " + measurement_text(std::size_t(row)) +
                          " by the variable \"" + names_[std::size_t(active_[j])] + "\" was not finite");
                stop = true;
                break;
            }
        }
        if (stop)
            break;
        differentiated = true;

        double hmax = 0.0;
        double predicted = 0.0;
        double alpha = 1.0;
        int k = n;
        // Solve on the working set; a variable that would leave the box first
        // is fixed at its bound, its move taken out of the residuals, and the
        // rest solved again. The last one left is clipped instead.
        for (;;) {
            for (int j = 0; j < k; ++j)
                std::copy(col[j], col[j] + m, jcopy + static_cast<std::size_t>(j) * mm);
            if (svd_decompose(jcopy, V, w, m, k) != 0)
                errors.add_warning("Convergence problems in singular value decomposition");
            const double wmax = *std::max_element(w, w + k);
            for (int j = 0; j < k; ++j)
                wf[j] = w[j] < kSingularCutoff * wmax ? 0.0 : w[j];
            svd_solve(jcopy, V, wf, r0, d, m, k);

            alpha = 1.0;
            int blocking = -1;
            for (int i = 0; i < k; ++i) {
                const double x = s0[i] - alpha * d[i];
                if (x > 1.0) {
                    s[i] = 1.0;
                    alpha = (s0[i] - 1.0) / d[i];
                    blocking = i;
                } else if (x < 0.0) {
                    s[i] = 0.0;
                    alpha = s0[i] / d[i];
                    blocking = i;
                }
            }
            if (blocking < 0 || k == 1)
                break;
            swap_variables(blocking, k - 1);
            --k;
            const double delta = s0[k] - s[k];
            for (int i = 0; i < m; ++i)
                r0[i] -= delta * col[k][i];
            hmax = std::max(hmax, std::fabs(delta));
            predicted += delta * g[k];
        }
        for (int i = 0; i < k; ++i) {
            const double t = alpha * d[i];
            hmax = std::max(hmax, std::fabs(t));
            predicted += t * g[i];
            s[i] = std::clamp(s0[i] - t, 0.0, 1.0);
        }

        evaluate(out, errors, kStepEvaluation);
        if (fatal(errors) || !bounded())
            break;
        measured_values = current_;

        // Halve a step that made things worse; below the step tolerance go
        // back to the start of the iteration, which then ends the regression.
        while (sum_squares_ > S0 && hmax > 0.0) {
            const double f = hmax > kStepTolerance ? 0.5 : 0.0;
            hmax = 0.0;
            for (int i = 0; i < n; ++i) {
                const double delta = (s[i] - s0[i]) * f;
                s[i] = s0[i] + delta;
                hmax = std::max(hmax, std::fabs(delta));
            }
            evaluate(out, errors, kHalvingEvaluation);
            if (fatal(errors) || !bounded()) {
                stop = true;
                break;
            }
            measured_values = current_;
        }
        if (stop)
            break;

        const double S = sum_squares_;
        if (S == 0.0 || hmax <= kStepTolerance ||
            (predicted <= kStepTolerance * S0 && std::fabs(S0 - predicted - S) <= kStepTolerance * S0))
            break;
        ++iterations_;
    }

    if (iterations_ > max_iterations_)
        errors.add_warning("Regression failed to converge");
    if (differentiated && !fatal(errors)) {
        // In definition order: the regression may have reordered the active variables.
        for (std::size_t v = 0; v < names_.size(); ++v) {
            if (lower_[v] < upper_[v] && !effective[v])
                errors.add_warning("Variable " + names_[v] + " has no effect on the measurements");
        }
    }
    std::vector<double>().swap(scaled_);
}

}  // namespace torquinal
