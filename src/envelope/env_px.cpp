#include "envelope/env_px.h"

#include "lab/eos_lab.h"

namespace torquinal {

EnvPX::EnvPX()
    : plot_names{"P_vs_Xi",       "P_vs_Wi",       "P_vs_Xf",        "P_vs_Wf",        "LogP_vs_Xi",   "LogP_vs_Wi",
                 "LogP_vs_Xf",    "LogP_vs_Wf",    "P_vs_LogXi",     "P_vs_LogWi",     "P_vs_LogXf",   "P_vs_LogWf",
                 "LogP_vs_LogXi", "LogP_vs_LogWi", "LogP_vs_LogXf",  "LogP_vs_LogWf"}
{
}

EnvPX::~EnvPX() = default;

KeywordTable& EnvPX::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EnvPX::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* EnvPX::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return Envelope::find_keyword(word);
}

std::string EnvPX::title() const
{
    return "Pressure-Composition Phase Envelope";
}

void EnvPX::trace(Command&, EOSLab&, Writer&)
{
    incomplete = "Pressure-composition envelopes are not traced by this version of the program";
}

}  // namespace torquinal
