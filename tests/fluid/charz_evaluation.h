#pragma once

#include "fluid/charz_deck.h"
#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "fluid/eos.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "support/deck.h"

#include <string>

namespace torquinal::testing {

/// A deck read into a characterisation owner and evaluated once, at construction unless
/// `now` is false (then by read_and_evaluate, or step by step by the test).
struct Evaluation : CharzDeck {
    explicit Evaluation(const std::string& deck, bool now = true) : CharzDeck(deck, false)
    {
        if (now) read_and_evaluate();
    }
    void read_and_evaluate()
    {
        owner.interpret(*run.reader);
        evaluate();
    }
    /// The output from the first characterisation report on.
    std::string report() const
    {
        const std::string out = run.output();
        const std::size_t at = out.find("Fluid Characterization");
        return at == std::string::npos ? std::string() : out.substr(at);
    }
    /// The current characterisation after the evaluation.
    Charzation& charz() { return *owner.current_charzation(); }
};

/// One component alone under a model, at one temperature: its vapour pressure and its
/// translated compressibility factors, evaluated independently of the completion code.
struct PureComponent {
    PureComponent(const EOS& eos, const Compnent& c, double T_K) : model(eos), charz(c.name.name())
    {
        charz.edit_component(0) = c;
        charz.edit_component(0).given.release();
        charz.set_count(1);
        t = model.make_t_parms(charz, T_K);
        phase = model.make_c_parms(*t, errors);
        const double one = 1.0;
        model.set_composition(*phase, {&one, 1});
    }
    double vapor_pressure() { return model.vapor_pressure(*phase); }
    /// The smaller (liquid-like) translated Z at P.
    double liquid_z(double P_Pa)
    {
        model.set_pressure(*phase, P_Pa);
        int request = -1, label = 0;
        model.solve_z(*phase, request, label, 0);
        double small = 0.0, large = 0.0;
        model.translated_roots(*phase, small, large);
        return small;
    }

    const EOS& model;
    Charzation charz;
    ErrorList errors;
    PtrTo<EOS_T_Parms> t;
    PtrTo<EOS_C_Parms> phase;
};

}  // namespace torquinal::testing
