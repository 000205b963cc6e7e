#include "lab/eos_lab.h"

#include <climits>

#include "io/file.h"
#include "io/reader.h"
#include "io/writer.h"

namespace torquinal {

EOSLab::EOSLab()
{
    // Top-level commands are stored, to be executed in every evaluation.
    immediate = false;
    reset();
}

EOSLab::~EOSLab() = default;

KeywordTable& EOSLab::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EOSLab::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* EOSLab::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

void EOSLab::reset()
{
}

void EOSLab::run(Reader& in, Writer& out)
{
    RunCounters& counters = *out.counters;
    counters.error_limit = 1;
    counters.warning_limit = 50;
    if (counters.must_stop()) throw FatalError();
    counters.error_limit = 20;

    interpret(in);

    // Any error counted while reading now stops the run at the first evaluation.
    counters.error_limit = 1;
    counters.warning_limit = INT_MAX;

    evaluate(out, regression_errors, kFinalEvaluation);
}

void EOSLab::evaluate_model(Writer& out, ErrorList&, int kind)
{
    RunCounters& counters = *out.counters;
    if (counters.must_stop()) throw FatalError();
    counters.error_limit = counters.errors < INT_MAX - 20 ? counters.errors + 20 : INT_MAX;

    // Only the initial and the final evaluation write; the others run silently
    // except for boxed messages, which open the thresholds while they write.
    const bool loud = kind == kInitialEvaluation || kind == kFinalEvaluation;
    if (out.console != nullptr) {
        out.console->threshold = 1;
        out.console->output_level = loud ? 1 : 0;
    }
    if (out.output != nullptr) {
        out.output->threshold = 3;
        out.output->output_level = loud ? 3 : 0;
    }

    reset();
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->reset(out);
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->execute(out);

    if (out.console != nullptr) out.console->output_level = 1;
    if (out.output != nullptr) out.output->output_level = kind == kDerivativeEvaluation ? 0 : 3;
}

}  // namespace torquinal
