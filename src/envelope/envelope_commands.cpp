/*
 * Connects the envelope keywords of the input deck to the tracers. Static objects register the
 * commands with `EOSLab`, the title keyword with `Envelope` and the plot kinds with each tracer's
 * own table. Parsing a command creates a tracer, which then reads its sub-keywords; those handlers
 * write back into it through `owner`. Later resets and executions go to that same tracer through
 * two shared templates.
 */
#include "envelope/envelope_commands.h"

#include "io/reader.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, PT_Data> pt_key{"P-T"};
const RegisterKey<EOSLab, PX_Data> px_key{"P-X"};
const RegisterKey<EOSLab, PX_Data> pw_key{"P-W"};
const RegisterKey<Envelope, Env_ID_Data> id_key{"ID"};

// The spellings of each plot kind, in kind order.
struct KindSpellings {
    int kind;
    // At most two spellings fit, since the last slot has to stay null to end the list.
    const char* spellings[3];   // null-terminated
};
const KindSpellings pt_kinds[] = {
    {0, {"P_VS_T"}}, {1, {"P_VS_1/T", "P_VS_TI"}}, {2, {"LOGP_VS_T"}}, {3, {"LOGP_VS_1/T", "LOGP_VS_TI"}}};
const KindSpellings px_kinds[] = {
    {0, {"P_VS_X", "P_VS_XI&"}},         {1, {"P_VS_W", "P_VS_WI&"}},
    {2, {"P_VS_XF&"}},                   {3, {"P_VS_WF&"}},
    {4, {"LOGP_VS_X", "LOGP_VS_XI&"}},   {5, {"LOGP_VS_W", "LOGP_VS_WI&"}},
    {6, {"LOGP_VS_XF&"}},                {7, {"LOGP_VS_WF&"}},
    {8, {"P_VS_LOGX", "P_VS_LOGXI&"}},   {9, {"P_VS_LOGW", "P_VS_LOGWI&"}},
    {10, {"P_VS_LOGXF&"}},               {11, {"P_VS_LOGWF&"}},
    {12, {"LOGP_VS_LOGX", "LOGP_VS_LOGXI&"}}, {13, {"LOGP_VS_LOGW", "LOGP_VS_LOGWI&"}},
    {14, {"LOGP_VS_LOGXF&"}},            {15, {"LOGP_VS_LOGWF&"}}};

// One registration per kind, so that the keyword found tells the kind.
template <class Owner, class Data, std::size_t N>
struct KindKeys {
    // The array's position, not its `kind` field, becomes the number returned by `kind_of`, so
    // rows must stay in kind order.
    explicit KindKeys(const KindSpellings (&kinds)[N])
    {
        for (std::size_t i = 0; i < N; ++i) keys[i] = new UserKey<Owner, Data>(kinds[i].spellings);
        for (std::size_t i = 0; i < N; ++i) Owner::register_keyword(keys[i]);
    }
    // Compares key addresses: "LOGP_VS_TI" finds the same key object as "LOGP_VS_1/T", `keys[3]`,
    // and gives 3. A word that is unknown, or belongs to another keyword of the table, gives -1.
    int kind_of(const std::string& word) const
    {
        const Keyword* found = Owner::keyword_table().find(word);
        for (std::size_t i = 0; i < N; ++i) {
            if (found != nullptr && found == keys[i]) return int(i);
        }
        return -1;
    }
    UserKey<Owner, Data>* keys[N];
};

const KindKeys<EnvPT, PT_Plot_Data, 4> pt_plot_keys{pt_kinds};
const KindKeys<EnvPX, PX_Plot_Data, 16> px_plot_keys{px_kinds};


// The envelope commands' own sub-commands (none are kept), then the tracer's reset or run.
template <class Tracer>
void reset_envelope(Command& command, const DynPtr<Tracer>& tracer, EOSLab& lab, Writer& out)
{
    // The qualified name runs the base version; a virtual call would lead back to the `UserCmd`
    // reset that called this helper.
    command.Command::reset(out);
    if (tracer) tracer->reset(command, lab, out);
}

template <class Tracer>
void run_envelope(Command& command, const DynPtr<Tracer>& tracer, EOSLab& lab, Writer& out)
{
    command.Command::execute(out);
    if (tracer) tracer->run(command, lab, out);
}

}  // namespace

int pt_plot_kind(const std::string& word)
{
    return pt_plot_keys.kind_of(word);
}

int px_plot_kind(const std::string& word)
{
    return px_plot_keys.kind_of(word);
}

template <>
void UserCmd<EOSLab, PT_Data>::parse(Reader& in, const std::string&)
{
    // A new tracer for each command, so that no identifier or plot kind carries over from an
    // earlier one.
    tracer = make_dyn<EnvPT>();
    tracer->parse(*this, *owner, in);
}

template <>
void UserCmd<EOSLab, PT_Data>::reset(Writer& out)
{
    reset_envelope(*this, tracer, *owner, out);
}

template <>
void UserCmd<EOSLab, PT_Data>::execute(Writer& out)
{
    run_envelope(*this, tracer, *owner, out);
}

template <>
void UserCmd<EOSLab, PX_Data>::parse(Reader& in, const std::string& word)
{
    tracer = make_dyn<EnvPX>();
    // "P-X" gives true and "P-W" false; the basis is set before any sub-keyword is read.
    tracer->set_basis(keyword_compare("P-X", word) == 0);
    tracer->parse(*this, *owner, in);
}

template <>
void UserCmd<EOSLab, PX_Data>::reset(Writer& out)
{
    reset_envelope(*this, tracer, *owner, out);
}

template <>
void UserCmd<EOSLab, PX_Data>::execute(Writer& out)
{
    run_envelope(*this, tracer, *owner, out);
}

template <>
void UserCmd<Envelope, Env_ID_Data>::parse(Reader& in, const std::string&)
{
    const std::string word = in.word_on_line();
    // "ID" without a word on its line leaves the identifier as it was.
    if (!word.empty()) owner->identifier = word;
}

template <>
void UserCmd<EnvPT, PT_Plot_Data>::parse(Reader&, const std::string& word)
{
    // All four kinds share this handler, so only the spelling tells them apart.
    owner->add_plot_kind(pt_plot_kind(word));
}

template <>
void UserCmd<EnvPX, PX_Plot_Data>::parse(Reader&, const std::string& word)
{
    owner->add_plot_kind(px_plot_kind(word));
}

}  // namespace torquinal
