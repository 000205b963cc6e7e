#include "lab/fitter.h"

#include "app/program.h"

namespace torquinal {

Fitter::Fitter() = default;

Fitter::~Fitter() = default;

void Fitter::evaluate(Writer& out, ErrorList& errors, int kind)
{
    kind_ = kind;
    evaluating_ = true;
    try {
        evaluate_model(out, errors, kind);
    } catch (...) {
        evaluating_ = false;
        throw;
    }
    evaluating_ = false;
}

bool Fitter::has_active_variables() const
{
    return false;
}

bool final_evaluation_running()
{
    return current_fitter != nullptr && current_fitter->evaluating() &&
           current_fitter->kind() == kFinalEvaluation;
}

}  // namespace torquinal
