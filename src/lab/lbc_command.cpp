/*
 * Turns an LBC input block into the shared coefficient array returned by lbc_coefficients().
 * Parsing a sub-command only stores its index and value; the array changes when the sub-command
 * executes, so a later one overrides an earlier one. The block's own execute then reads the
 * finished array to report it and to decide whether the consistency check is needed.
 */
#include "lab/lbc_command.h"

#include "equil/lbc.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"

#include <string>
#include <vector>

namespace torquinal {

namespace {

const RegisterKey<Charz_User, LBC_Data> lbc_key{"LBC"};
// The position of a spelling in this list is the coefficient's index; the spellings are also
// the names in the report.
const RegisterKey<LBC_Cmd, LBC_Parm_Data> lbc_parm_key{"P0", "P1", "P2", "P3", "P4", "F0"};
const RegisterKey<LBC_Cmd, LBC_Dflt_Data> lbc_default_key{"DEF&", "STAN&", "STD"};

const std::vector<std::string>& parameter_names()
{
    return lbc_parm_key.key->spellings();
}

}  // namespace

template <>
void UserCmd<Charz_User, LBC_Data>::parse(Reader& in, const std::string&)
{
    parse_command_block(*this, in);
}

template <>
void UserCmd<Charz_User, LBC_Data>::reset(Writer& out)
{
    lbc_coefficients() = lbc_standard;
    Command::reset(out);
}

template <>
void UserCmd<Charz_User, LBC_Data>::execute(Writer& out)
{
    // Runs first because the sub-commands write the coefficients that are compared and reported
    // below.
    Command::execute(out);
    // The cast also gives null when no viscometer is set, so the reference cast at the end cannot
    // throw.
    if (dynamic_cast<LBC*>(current_viscometer()) == nullptr) set_current_viscometer(make_dyn<LBC>());
    const LBCCoefficients& c = lbc_coefficients();
    // Exact comparison: a coefficient entered at its standard value still counts as standard.
    const bool standard = c == lbc_standard;
    if (output_list_active(out.results())) {
        std::string values;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (i > 0) values += ", ";
            values += parameter_names()[i] + " = " + format_general(c[i], 6);
        }
        write_note(out.results(),
                   {std::string(standard ? "Standard" : "Modified") + " LBC correlation now used for viscosities.",
                    values});
    }
    if (!standard) warn_of_inconsistent_lbc(dynamic_cast<const LBC&>(*current_viscometer()), out);
}

void warn_of_inconsistent_lbc(const LBC& lbc, Writer& out)
{
    const std::vector<std::string> lines = lbc.check();
    if (!lines.empty()) out.warning(lines);
}

template <>
void UserCmd<LBC_Cmd, LBC_Parm_Data>::parse(Reader& in, const std::string& word)
{
    const std::vector<std::string>& names = parameter_names();
    index = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (keyword_compare(names[i], word) == 0) {
            index = int(i);
            break;
        }
    }
    // Set before reading so that an empty field keeps the standard value; "P2" gives index 2 and
    // starts from lbc_standard[2].
    value = lbc_standard[std::size_t(index)];
    in.read_double(value);
}

template <>
void UserCmd<LBC_Cmd, LBC_Parm_Data>::execute(Writer&)
{
    lbc_coefficients()[std::size_t(index)] = value;
}

template <>
void UserCmd<LBC_Cmd, LBC_Dflt_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<LBC_Cmd, LBC_Dflt_Data>::execute(Writer&)
{
    lbc_coefficients() = lbc_standard;
}

}  // namespace torquinal
