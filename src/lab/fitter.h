#pragma once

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

/// The regression engine's frame: it evaluates the model for an evaluation
/// kind and remembers the kind of the last evaluation. The owner (the
/// laboratory) supplies the model evaluation.
class Fitter {
public:
    Fitter();
    virtual ~Fitter();

    /// Runs one evaluation of kind `kind` through `evaluate_model`.
    void evaluate(Writer& out, ErrorList& errors, int kind);
    /// The model evaluation of the owner.
    virtual void evaluate_model(Writer& out, ErrorList& errors, int kind) = 0;

    /// True when at least one regression variable is active.
    bool has_active_variables() const;
    /// The kind of the evaluation under way or of the last one; -1 before any.
    int kind() const { return kind_; }
    bool evaluating() const { return evaluating_; }

protected:
    int kind_ = -1;
    bool evaluating_ = false;
};

/// True only while the final evaluation of a laboratory run is under way.
bool final_evaluation_running();

}  // namespace torquinal
