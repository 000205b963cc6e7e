/*
 * Reads the Gamma fit and model commands with their sub-keywords, and runs them at every
 * evaluation. Parsing stores names, component indices and weights in the command's data; the
 * sub-keyword parsers write into the owning command. Execution looks the mixture up again, checks
 * that it still has the characterisation those indices were read against, and passes a request to
 * a fitter, which also gives residuals to the laboratory. The conservation command and the GAMMA
 * modification target work through shared state instead: they change `conserve_mass` and
 * `gamma_settings`, which later fits in the same evaluation read. Resets put that state and the
 * fit counter back.
 */
#include "lab/gamma_fit_commands.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/missing.h"
#include "fluid/bad_component.h"
#include "fluid/charzation.h"
#include "fluid/gamma_dis.h"
#include "fluid/gamma_settings.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/eos_lab.h"
#include "lab/gamma_fitter.h"
#include "units/unit_reading.h"

namespace torquinal {

// Both parsing and execution count this up, and the command's reset sets it to zero, so the first
// command executed after a reset is number 1.
int gamma_fit_counter = 0;

namespace {

// The first type is the command the keyword is read under, the second the data of the command it
// makes. FIT& and MOD& share one command type, so parse has to look at the word to tell them
// apart.
const RegisterKey<Gamma_Cmd, Gam_Fit_Data> gam_fit_key{"FIT&", "MOD&"};
const RegisterKey<GamFitCmd, Gam_Fit_Ign_Data> gam_fit_ign_key{"IGN&"};
const RegisterKey<GamFitCmd, Gam_Fit_Rep_Data> gam_fit_rep_key{"REP&"};
const RegisterKey<GamFitCmd, Gam_Fit_Wgt_Data> gam_fit_wgt_key{"WT", "WGT", "WEIG&", "WGH&"};
const RegisterKey<GamFitCmd, Gam_Fit_Plot_Data> gam_fit_plot_key{"PLOT"};
const RegisterKey<Charz_User, Conserve_Data> conserve_key{"CONS&"};
const RegisterKey<ModifyCmd, Mod_Gamma_Data> mod_gamma_key{"GAMMA"};

// Indexed by `Mod_Gamma::parameter_`, so the order must stay that of `gamma_values`: 0 shape, 1
// average, 2 bound, 3 origin.
const char* const kParameterNames[] = {"shape", "average", "bound", "origin"};

// The laboratory is two owners up from the command. The result is null when the command has no
// owner or that object is no EOSLab, so callers must test it.
EOSLab* laboratory_of(const GamFitCmd& command)
{
    return command.owner == nullptr ? nullptr : dynamic_cast<EOSLab*>(command.owner->owner);
}

// The next word through the ends of included files, as the reader's most recent word.
int read_recent_word(Reader& in, std::string& word)
{
    word.clear();
    const int r = in.read_word(word);
    // Only a word that was really read replaces the recent word; on other results `word` is left
    // as the read made it and the code is passed on.
    if (r == 1) in.recent_word = word;
    return r;
}

// The mixture's characterisation while the command's input is read, when it is still the one
// the command was read against.
const Charzation* parse_charzation(const GamFitCmd& command)
{
    const EOSLab* lab = laboratory_of(command);
    if (lab == nullptr || command.charz_count < 0) return nullptr;
    const PtrTo<Tank> mixture = lab->find_mixture(command.mixture_name);
    const Charzation* charz = mixture ? mixture->charzation() : nullptr;
    // Name and count must both match, because component indices stored at parse time would point
    // at other components of a different characterisation.
    if (charz == nullptr || charz->count() != command.charz_count || charz->name() != command.charz_name) return nullptr;
    return charz;
}

// A component of the command's characterisation; -1 with the input error when it has none of
// that name.
int read_component(Reader& in, const GamFitCmd& fit, const Charzation& charz, const std::string& word,
                   const std::string& location)
{
    const int index = charz.find_component(word);
    if (index >= 0) return index;
    in.error({"Component \"" + word + "\" is undefined for mixture \"" + fit.mixture_name + "\".", location,
              "A component of characterization \"" + charz.name() + "\" is required here."},
             80);
    return -1;
}

// "IGN&" and "REP&": the component word on the line.
int read_fit_component(Reader& in, const GamFitCmd& fit, const std::string& location, int current)
{
    const LineAllowance this_line_only(in, 0);
    std::string word;
    read_recent_word(in, word);
    const Charzation* charz = parse_charzation(fit);
    // The word is consumed even without a usable characterisation, and the earlier setting then
    // stays. An unknown component gives -1 instead, which replaces an earlier index and which the
    // fitter takes as "no such limit".
    return charz == nullptr ? current : read_component(in, fit, *charz, word, location);
}

// Takes off one period at most, so "a.." becomes "a.". It is used for the text of a caught fault
// before that goes into the error list.
std::string without_final_period(std::string text)
{
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// --- FIT&, MOD& -------------------------------------------------------------------------------

template <>
void GamFitCmd::parse(Reader& in, const std::string& word)
{
    ++gamma_fit_counter;
    fitting = keyword_compare("FIT&", word) == 0;
    {
        // The limit to one line ends with this scope, so that the block read further down can go
        // on over the following lines.
        const LineAllowance this_line_only(in, 0);
        read_recent_word(in, mixture_name);
        const EOSLab* lab = laboratory_of(*this);
        const PtrTo<Tank> mixture = lab != nullptr ? lab->find_mixture(mixture_name) : PtrTo<Tank>();
        const Charzation* charz = mixture ? mixture->charzation() : nullptr;
        if (!mixture) in.error({"Undefined mixture \"" + mixture_name + "\".", location()}, 80);
        if (charz != nullptr) {
            charz_name = charz->name();
            charz_count = charz->count();
            // The extra last entry is the weight of the average MW: 10 components give 11 entries,
            // with the average at index 10. It starts at 0, so the average does not count until WT
            // gives it a weight, while components start as unset.
            weights.assign(std::size_t(charz_count) + 1, kMissing);
            weights.back() = 0.0;
        }
        std::string component;
        read_recent_word(in, component);
        if (charz != nullptr) first = read_component(in, *this, *charz, component, location());

        kind = 0;
        std::string kind_word;
        // The kind word is optional. A word that is none of the kinds is pushed back, because it
        // may be the first sub-keyword of the block, and the kind stays 0.
        if (in.read_word(kind_word) == 1) {
            if (keyword_compare("LOGAM&", kind_word) == 0 || keyword_compare("LNAM&", kind_word) == 0) kind = 2;
            else if (keyword_compare("AM&", kind_word) == 0) kind = 1;
            else if (keyword_compare("MW&", kind_word) != 0) in.push_back();
        }
    }
    std::string next;
    read_block(in, next, true);
}

template <>
void GamFitCmd::reset(Writer& out)
{
    gamma_fit_counter = 0;
    Command::reset(out);
}

template <>
void GamFitCmd::execute(Writer& out)
{
    // Counted before the early returns below, so a command that cannot run still uses up its
    // number and the later commands keep theirs.
    const int number = ++gamma_fit_counter;
    EOSLab* lab = laboratory_of(*this);
    if (lab == nullptr) return;
    const PtrTo<Tank> mixture = lab->find_mixture(mixture_name);
    if (!mixture || first < 0) return;

    const OutputList& results = out.results();
    const bool listing = output_list_active(results);
    if (listing) {
        static const char* const kKinds[] = {" MWs", " Moles", " Log Moles"};
        std::string heading = "Gamma Distribution " + std::to_string(number) + ": " + (fitting ? "Fit" : "Model") +
                              " of " + mixture_name + kKinds[std::clamp(kind, 0, 2)];
        // Kinds 1 and 2 both end in the five letters "Moles", so " Log Moles" becomes " Log
        // Masses". The basis is looked up now and not at parse time, since a conservation command
        // may have switched it.
        if (kind > 0 && conserve_mass) heading.replace(heading.size() - 5, 5, "Masses");
        write_line(results, heading, 2, 0);
        write_line(results, std::string(heading.size(), '='), 0, 1);
    }

    // Taken before the fit, so that the difference afterwards is the number of residuals this
    // command alone gave to the laboratory.
    const std::size_t before = lab->residuals().size();
    ErrorList errors;
    const Charzation* charz = mixture->charzation();
    if (charz == nullptr || charz->count() != charz_count || charz->name() != charz_name || first >= charz->count()) {
        // The indices and weights were read against another characterisation.
        errors.add("The mixture \"" + mixture_name + "\" is now on the characterization \"" +
                       (charz != nullptr ? charz->name() : std::string()) + "\", but the Gamma " +
                       (fitting ? "fit" : "model") + " was\nread against the characterization \"" + charz_name + "\"",
                   Severity::error);
    } else {
        // Kind 0 compares molecular weights, the others amounts, with logarithms for kind 2. The
        // cast gives both branches of the conditional a common pointer type. The fitter is new at
        // each execution, so no ordering or distribution is carried over from the last one.
        DynPtr<Gamma_Fitter> fitter(kind == 0 ? static_cast<Gamma_Fitter*>(new Gam_MW_Fitter())
                                              : new Gam_Amt_Fitter(kind == 2));
        Gamma_Fitter::Request request;
        request.number = number;
        request.fitting = fitting;
        request.first = first;
        request.ignore = ignore;
        request.replace = replace;
        request.weights = &weights;
        request.plot_kinds = &plot_kinds;
        request.regression = lab;
        request.weight_factor = weight_factor;
        request.final_evaluation = lab->final_evaluation_running();
        try {
            fitter->fit(request, *mixture, out, errors);
        } catch (const BadMW& fault) {
            // The fault carries a component index. One outside the characterisation cannot be
            // turned into a name and is printed as a number counted from 1.
            const std::string name = fault.index >= 0 && fault.index < charz->count()
                                         ? charz->component(fault.index).name.name()
                                         : std::to_string(fault.index + 1);
            errors.add_fatal(name + " did not have a valid molecular weight");
        } catch (const DataFault& fault) {
            errors.add_fatal(without_final_period(fault.meaning()));
        }
        // The first successful execution fixes the residual count and later ones must repeat it.
        // With 7 fractions the fitter gives 8 residuals; if a new MW order leaves 6 fractions from
        // the first component on, 7 arrive and the fatal message replaces whatever warnings were
        // gathered.
        if (errors.successful()) {
            const int added = int(lab->residuals().size() - before);
            if (residual_count < 0) {
                residual_count = added;
            } else if (added != residual_count) {
                errors.clear();
                errors.add_fatal(std::string("The MW ordering of components was altered through regression,\n"
                                             "illegally altering the number of Gamma fractions to be ") +
                                 (fitting ? "fit" : "modeled"));
            }
        }
    }
    // Placed after both branches, so the message about a changed characterisation is printed in
    // the same way as messages from the fit.
    errors.flush(out, (fitting ? "Gamma fitting of " : "Gamma modeling of ") + mixture_name, location(), verdict_heading);
    if (listing) owe_blank_lines(results, 2);
}

// --- IGN&, REP&, WT, PLOT ------------------------------------------------------------------------

template <>
void UserCmd<GamFitCmd, Gam_Fit_Ign_Data>::parse(Reader& in, const std::string&)
{
    // The fitted group ends before this component in the fitter's order; the component itself and
    // those after it are left out of the group.
    owner->ignore = read_fit_component(in, *owner, location(), owner->ignore);
}

template <>
void UserCmd<GamFitCmd, Gam_Fit_Rep_Data>::parse(Reader& in, const std::string&)
{
    // After the fit, the amounts of the fractions from this component on are overwritten with the
    // model's.
    owner->replace = read_fit_component(in, *owner, location(), owner->replace);
}

// Two forms share the keyword. A leading number is the factor on all weights passed to the
// regression; otherwise a component or the average is named, with an optional weight of its own.
template <>
void UserCmd<GamFitCmd, Gam_Fit_Wgt_Data>::parse(Reader& in, const std::string&)
{
    const LineAllowance this_line_only(in, 0);
    double factor = 0.0;
    const int r = in.read_double(factor, 0.0, DBL_MAX);
    if (r > 0) {
        owner->weight_factor = factor;
        return;
    }
    // A negative result ends the keyword with nothing changed; only zero goes on to the form that
    // starts with a word.
    if (r < 0) return;
    std::string word;
    read_recent_word(in, word);
    const Charzation* charz = parse_charzation(*owner);
    const int index = charz != nullptr ? charz->find_component(word) : -1;
    const bool average = keyword_compare("AVE&", word) == 0 || keyword_compare("TOT&", word) == 0;
    if (charz != nullptr && index < 0 && !average) {
        in.error({"Component \"" + word + "\" is undefined for mixture \"" + owner->mixture_name + "\".", location(),
                  "A component of characterization \"" + charz->name() +
                      "\", or else\none of the options, \"AVERAGE\" or \"TOTAL\", is required here."},
                 80);
        // The weight that may follow belongs to the refused word, not to the block.
        double ignored = 0.0;
        in.read_double(ignored, 0.0, DBL_MAX);
        return;
    }
    double weight = 1.0;
    // A missing or refused weight counts as 1, so "WT AVE" alone stores 1 for the average MW.
    if (in.read_double(weight, 0.0, DBL_MAX) <= 0) weight = 1.0;
    // Without the characterisation `weights` may be empty, and `size() - 1` below would then wrap
    // around to a huge index.
    if (charz == nullptr) return;
    // A component match is preferred, so a component whose name also matches AVE& or TOT& gets the
    // weight itself.
    owner->weights[index >= 0 ? std::size_t(index) : owner->weights.size() - 1] = weight;
}

template <>
void UserCmd<GamFitCmd, Gam_Fit_Plot_Data>::parse(Reader& in, const std::string&)
{
    const LineAllowance this_line_only(in, 0);
    static const char* const kKinds[] = {"MOLE&", "MASS&", "LOGMOLE&", "LOGMASS&"};
    std::string word;
    // Logarithmic moles are the default, both for a bare PLOT and when the next word is no plot
    // kind and is pushed back. The position in `kKinds` is the stored kind number, so its order
    // matters to the fitter's plots.
    int plot = 2;
    if (in.read_word(word) == 1) {
        int found = -1;
        for (int k = 0; k < 4 && found < 0; ++k)
            if (keyword_compare(kKinds[k], word) == 0) found = k;
        if (found >= 0) plot = found;
        else in.push_back();
    }
    owner->plot_kinds.push_back(plot);
}

// --- CONS& -------------------------------------------------------------------------------------

template <>
void UserCmd<Charz_User, Conserve_Data>::parse(Reader& in, const std::string&)
{
    const LineAllowance this_line_only(in, 0);
    std::string word;
    if (read_recent_word(in, word) != 1) word.clear();
    // Parsing only notes the choice in `mode`; the shared flag changes at execution, so the
    // position of the command among the fits decides which of them it affects. An unknown word
    // leaves `mode` as it was.
    if (keyword_compare("MASS&", word) == 0) mode = 1;
    else if (keyword_compare("MOL&", word) == 0) mode = 0;
    else in.unknown_keyword(word);
}

template <>
void UserCmd<Charz_User, Conserve_Data>::reset(Writer&)
{
    conserve_mass = false;
}

template <>
void UserCmd<Charz_User, Conserve_Data>::execute(Writer&)
{
    conserve_mass = mode == 1;
}

// --- GAMMA as a modification target -------------------------------------------------------------

Mod_Gamma::Mod_Gamma(EOSLab& lab, const std::string& verb, const Command& command)
    : Modifier(&lab, verb), command_(&command)
{
}

void Mod_Gamma::read(Reader& in)
{
    std::string word;
    if (read_data_token(in, word) <= 0) word.clear();
    // An index of -1 marks a missing or unknown parameter, and apply then leaves the settings
    // alone. The amount is read even so, which keeps it from being taken for the next keyword.
    parameter_ = word.empty() ? -1 : gamma_parameter_index(word);
    if (parameter_ < 0) in.unknown_keyword(word);
    read_amount(in, "Gamma " + word, nullptr);
}

void Mod_Gamma::apply(Writer& out)
{
    Modifier::apply(out);
    if (parameter_ < 0) return;
    double& stored = gamma_settings.gamma_values[std::size_t(parameter_)];
    // The operation works on a copy, so the shared setting only ever receives a value that has
    // gone through the limits below, also when the operation reports a failure.
    double v = stored;
    if (!operate(v)) fail(out, command_->location(), 1);
    const double low = gamma_parameter_min(parameter_);
    const double high = gamma_parameter_max(parameter_);
    // NaN needs its own branch because `std::clamp` would hand it through; it gives way to the
    // default of a fresh settings object. The comparison that follows is also true for NaN, so
    // that case is warned about like a clamped value.
    stored = std::isnan(v) ? Gamma_Settings{}.gamma_values[std::size_t(parameter_)] : std::clamp(v, low, high);
    if (stored != v) {
        out.warning({std::string("Illegal modification of Gamma ") + kParameterNames[parameter_] + ".",
                     command_->location(),
                     "The parameter went out of bounds and was reset to " + format_general(stored) + "."});
    }
}

template <>
void UserCmd<ModifyCmd, Mod_Gamma_Data>::parse(Reader& in, const std::string&)
{
    // The typed pointer is kept because `read` belongs to `Mod_Gamma`. Ownership passes to
    // `modifier` before reading starts, so the object is not lost if reading throws.
    auto* made = new Mod_Gamma(*owner->owner, owner->verb, *owner);
    modifier = DynPtr<Modifier>(made);
    made->read(in);
}

template <>
void UserCmd<ModifyCmd, Mod_Gamma_Data>::reset(Writer&)
{
    // Puts the settings back before the modifications run again; otherwise a relative change would
    // pile up from one evaluation to the next.
    reset_gamma_settings();
}

template <>
void UserCmd<ModifyCmd, Mod_Gamma_Data>::execute(Writer& out)
{
    apply_target(*this, out);
}

}  // namespace torquinal
