#pragma once

#include <string>

#include "command/key_user.h"
#include "io/error_list.h"
#include "lab/fitter.h"

namespace torquinal {

class Reader;
class Writer;

/// The laboratory: the context in which the input is read and whose stored
/// commands every evaluation resets and executes in input order. Its context
/// is not immediate, so every top-level command is stored.
class EOSLab : public Fitter, public virtual Key_User {
public:
    EOSLab();
    ~EOSLab() override;

    /// Reads the whole input under the limits of 20 errors and 50 warnings
    /// (`FatalError` beyond them), then runs the final evaluation; any error
    /// from reading stops the run at that evaluation.
    void run(Reader& in, Writer& out);

    /// One evaluation: the limit check, error limit = errors + 20, the output
    /// levels of the kind, the laboratory's reset, `reset` of every stored
    /// command, then `execute` of every stored command, in input order.
    void evaluate_model(Writer& out, ErrorList& errors, int kind) override;

    /// Returns the laboratory to its fresh state.
    virtual void reset();

    /// The laboratory's own table (its bases' tables join later).
    CmdKey* find_keyword(const std::string& word) override;

    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    /// The calculation list, emptied by every calculation section.
    ErrorList calc_errors;
    /// The regression list, flushed once after the regression.
    ErrorList regression_errors;
};

}  // namespace torquinal
