/*
 * Reads separator blocks of the laboratory input into Sep objects and binds those objects to their
 * conditions when the command executes. Parsing "SEP&" creates the Sep and hands the input to its
 * read_block; the sub-keyword handlers then run with that Sep as owner and pass the reader on to
 * it. The finished object stays in the command's data, so a later execute can give it a
 * characterisation, conditions and options, print it and enter it in the laboratory's map. Values
 * read during parsing are not touched again by execute.
 */
#include "process/sep_commands.h"

#include "fluid/charzation.h"
#include "io/reader.h"
#include "io/writer.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Sep_Data> sep_key{"SEP&"};
// The sub-keywords are registered on Sep, not on the laboratory, so their handlers receive the
// separator being defined as owner. Several spellings in one registration lead to the same
// handler.
const RegisterKey<Sep, Sep_Mole_Data> sep_mole_key{"MOL&"};
const RegisterKey<Sep, Sep_Mass_Data> sep_mass_key{"MASS&"};
const RegisterKey<Sep, Sep_MW_Data> sep_mw_key{"MW&"};
const RegisterKey<Sep, Sep_KVal_Data> sep_kval_key{"KVAL&", "K-VAL&"};
const RegisterKey<Sep, Sep_Oil_Data> sep_oil_key{"OIL&", "LIQ&", "RECO&"};
const RegisterKey<Sep, Sep_Gas_Data> sep_gas_key{"GAS&", "VAP&", "REMO&"};
const RegisterKey<Sep, Sep_Int_Data> sep_int_key{"INTERP&"};

// An optional component or lump name: the next word when it names one (components first),
// otherwise the word is left unread and the side is the whole fluid.
void read_side_name(Reader& in, const Charzation* charz, PtrTo<const Lump>& lump, int& component, std::string& name)
{
    std::string word;
    // With no word left the side keeps the caller's defaults, no lump and component -1, which
    // variable_amount takes as the whole stream.
    if (in.read_token(word) <= 0) return;
    if (charz != nullptr) {
        const int i = charz->find_component(word);
        if (i >= 0) {
            component = i;
            name = charz->component(i).name.name();
            return;
        }
        for (const PtrTo<const Lump>& held : charz->lumps()) {
            if (keyword_compare(held->name, word) != 0) continue;
            lump = held;
            name = held->name;
            return;
        }
    }
    // The unread word may be "PER" or the value itself, and read_interp_variable needs it next.
    in.push_back();
}

// The characterisation of this evaluation that a table read for `sep` follows: the most
// recent one of the name and component count it was read for; the binding it has when there
// is none.
PtrTo<Charzation> table_charzation(const EOSLab& lab, const Sep& sep, const std::string& name)
{
    // The count is compared as well as the name because each half of a table row holds one value
    // per component; another count would misalign the rows.
    for (const DynPtr<Charzation>& held : lab.charzations())
        if (held->name() == name && held->count() == sep.component_count()) return held;
    return sep.charzation_handle();
}

void define(Sep* sep, Reader& in, int kind)
{
    InterpVar variable;
    double value = 0.0;
    read_interp_variable(in, sep->charzation(), kind, variable, value);
    sep->define_variable(in, variable, value);
}

}  // namespace

// Without "PER" an amount is taken relative to the whole fluid in its own kind: "MOL& C1 0.4"
// gives kinds 1 and 1, a mole fraction of 0.4. "MW& 120" gives denominator kind 0, the molecular
// weight itself.
void read_interp_variable(Reader& in, const Charzation* charz, int kind, InterpVar& variable, double& value)
{
    variable.numerator_kind = kind;
    read_side_name(in, charz, variable.numerator_lump, variable.numerator_component, variable.numerator_name);

    std::string word;
    const int r = in.read_token(word);
    if (r > 0 && compare_no_case(word, "PER") == 0) {
        variable.denominator_kind = 0;
        if (in.read_token(word) > 0) {
            // Moles and mass may be mixed, as in moles per mass, but a molecular weight is only
            // divided by another one. A word that fits neither is reported and leaves the
            // denominator at none, so no name is looked for after it.
            if (kind != 3 && keyword_compare("MOL&", word.c_str()) == 0)
                variable.denominator_kind = 1;
            else if (kind != 3 && keyword_compare("MASS&", word.c_str()) == 0)
                variable.denominator_kind = 2;
            else if (kind == 3 && keyword_compare("MW&", word.c_str()) == 0)
                variable.denominator_kind = 3;
            else
                in.unknown_keyword(word);
        }
        if (variable.denominator_kind != 0)
            read_side_name(in, charz, variable.denominator_lump, variable.denominator_component,
                           variable.denominator_name);
    } else {
        // The word was not "PER", so it goes back to be read as the value; at the end of the input
        // there is nothing to return.
        if (r > 0) in.push_back();
        variable.denominator_kind = kind == 3 ? 0 : kind;
    }

    value = 0.0;
    in.read_double(value);
}

template <>
void UserCmd<EOSLab, Sep_Data>::parse(Reader& in, const std::string& word)
{
    if (owner->current_charzation() == nullptr) {
        std::vector<std::string> lines{"Illegal \"" + word + "\" command."};
        for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
        lines.push_back("Separators cannot be defined without a prior fluid characterization.");
        in.fatal_error(lines);
    }
    const std::string name = in.word_on_line();
    if (name.empty()) in.input_error("A separator name is required.");

    sep = DynPtr<Sep>(new Sep(name, owner->cell().charzation_handle()));
    // The name is kept as text because execute looks the characterisation up again by name and
    // component count.
    table_charz_name = owner->cell().charzation()->name();
    std::string block_word;
    sep->read_block(in, block_word, true);
    // Must follow read_block: the last pending row has no later variable to store it, so it enters
    // the table here.
    sep->finish_definition();
    // A separator without a name is read to the end of its block, but defines nothing.
    if (name.empty()) {
        // An empty pointer makes execute return at its first test.
        sep = DynPtr<Sep>();
        return;
    }
    owner->separators[name] = sep.get();
}

template <>
void UserCmd<EOSLab, Sep_Data>::reset(Writer&)
{
}

template <>
void UserCmd<EOSLab, Sep_Data>::execute(Writer& out)
{
    if (!sep) return;
    Sep& s = *sep;
    owner->current_charzation();
    const PVTCell& cell = owner->cell();
    // Table rows are tied to the components they were read for; a flash separator has no such data
    // and can follow the cell.
    s.set_charzation(s.has_table() ? table_charzation(*owner, s, table_charz_name) : cell.charzation_handle());
    s.init2 = cell.init2;
    s.test1 = cell.test1;
    s.test2 = cell.test2;
    s.temperature = cell.temperature;
    // The negated test also catches a NaN temperature. The two limits differ: a temperature of 0
    // is replaced, a pressure of 0 is kept.
    if (!(s.temperature.value > 0.0)) s.temperature = unit_state().standard_temperature;
    s.pressure = cell.pressure;
    if (s.pressure.value < 0.0) s.pressure = unit_state().standard_pressure;
    s.print(out.results());
    // Entered again so that, among separators sharing a name, the one executed last is the one the
    // map holds.
    owner->separators[s.name()] = &s;
}

template <>
void UserCmd<Sep, Sep_Mole_Data>::parse(Reader& in, const std::string&)
{
    define(owner, in, 1);
}

template <>
void UserCmd<Sep, Sep_Mass_Data>::parse(Reader& in, const std::string&)
{
    define(owner, in, 2);
}

template <>
void UserCmd<Sep, Sep_MW_Data>::parse(Reader& in, const std::string&)
{
    define(owner, in, 3);
}

template <>
void UserCmd<Sep, Sep_KVal_Data>::parse(Reader& in, const std::string&)
{
    owner->read_k_values(in);
}

template <>
void UserCmd<Sep, Sep_Oil_Data>::parse(Reader& in, const std::string&)
{
    owner->read_oil_factors(in);
}

template <>
void UserCmd<Sep, Sep_Gas_Data>::parse(Reader& in, const std::string&)
{
    owner->read_gas_factors(in);
}

template <>
void UserCmd<Sep, Sep_Int_Data>::parse(Reader& in, const std::string&)
{
    owner->set_interp_mode(in);
}

}  // namespace torquinal
