#pragma once

#include "command/ptr_to.h"
#include "io/error_list.h"

namespace torquinal {

class Charzation;

/// The equilibrium cell on which every calculation runs: bound to one characterisation, it
/// reports its problems to the calculation error list it was given.
class PVTCell {
public:
    /// errors: the calculation list (the laboratory's); it must outlive the cell.
    explicit PVTCell(ErrorList& errors);

    /// Binds the cell to a characterisation (an empty handle unbinds it).
    void set_charzation(const PtrTo<Charzation>& charz);
    Charzation* charzation() const { return charz_.get(); }
    ErrorList& errors() { return *errors_; }

    /// Prepares the characterisation for calculation, once per characterisation: every
    /// component checked by the equation of state (fatal messages for illegal properties),
    /// the model's defaults completed and ln Pc set. Fatal messages without a
    /// characterisation, without components, or with a model that cannot calculate.
    /// True when the list holds no fatal message. A characterisation that failed its checks
    /// is not marked prepared, so every later calculation on it fails again.
    bool prepare();

private:
    PtrTo<Charzation> charz_;
    ErrorList* errors_;
};

}  // namespace torquinal
