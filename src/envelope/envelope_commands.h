#pragma once

#include <string>

#include "base/ptr_to.h"
#include "command/key_user.h"
#include "envelope/env_pt.h"
#include "envelope/env_px.h"
#include "lab/eos_lab.h"

namespace torquinal {

/// "P-T" [sub-keywords] [END]: the pressure-temperature envelope of the current fluid, traced
/// in the final evaluation. "P-X" and "P-W": the pressure-composition envelopes of the feed
/// with "INJ&" on a mole or mass basis. The sub-keywords: "ID" word (the title of the section
/// and plots) and the plot kinds of the tracer; "END" or any other word ends the block.
struct PT_Data {
    DynPtr<EnvPT> tracer;
};
/// "P-X" and "P-W" share their record: the keyword gives the basis.
struct PX_Data {
    DynPtr<EnvPX> tracer;
};
/// "ID" word of every envelope.
struct Env_ID_Data {};
/// The plot kinds of "P-T" ("P_VS_T", "P_VS_1/T"/"P_VS_TI", "LOGP_VS_T", "LOGP_VS_1/T"/
/// "LOGP_VS_TI") and of "P-X"/"P-W" (sixteen kinds); the kind follows from the spelling.
struct PT_Plot_Data {};
struct PX_Plot_Data {};

template <> void UserCmd<EOSLab, PT_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, PT_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, PT_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, PX_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, PX_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, PX_Data>::execute(Writer& out);
template <> void UserCmd<Envelope, Env_ID_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EnvPT, PT_Plot_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EnvPX, PX_Plot_Data>::parse(Reader& in, const std::string& word);

/// The kind of a plot-kind spelling of "P-T" (0 to 3) or of "P-X"/"P-W" (0 to 15); -1 for
/// any other word.
int pt_plot_kind(const std::string& word);
int px_plot_kind(const std::string& word);

}  // namespace torquinal
