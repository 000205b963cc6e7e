/*
 * Turns the EOS keyword and its model names into an equation of state installed on the command's
 * owner. A sub-keyword puts its new model into the EOS command's own data, and the EOS parse then
 * hands that handle to the owner through set_eos.
 */
#include "fluid/eos_commands.h"

#include "fluid/eos_models.h"
#include "io/reader.h"

namespace torquinal {

namespace {

const RegisterKey<EOS_User, EOS_Data> eos_key{"EOS", "EQUA&"};
const RegisterKey<EOS_Cmd, RK_Data> rk_key{"RK", "RED&"};
const RegisterKey<EOS_Cmd, SRK_Data> srk_key{"SRK", "SOA&"};
const RegisterKey<EOS_Cmd, ZJRK_Data> zj_key{"ZJ", "ZUD&"};
const RegisterKey<EOS_Cmd, PR77_Data> pr77_key{"PR77"};
// Plain "PR" selects the 1979 form; the 1977 form has to be asked for as "PR77".
const RegisterKey<EOS_Cmd, PR79_Data> pr79_key{"PR", "PR79", "PENG&"};
const RegisterKey<EOS_Cmd, SW_Data> sw_key{"SW", "SCH&"};

// Models that carry a name but no defined temperature dependence cannot be used; selecting
// one is an input error and leaves the owner without a model.
void not_available(Reader& in, const EOS& model)
{
    in.input_error("The " + model.name() + " equation of state is not available.");
}

}  // namespace

template <>
void UserCmd<EOS_User, EOS_Data>::parse(Reader& in, const std::string&)
{
    // Released first so that a line without a usable model name passes on an empty handle instead
    // of the choice of an earlier line.
    model.release();
    std::string word;
    read_option(in, word);
    owner->set_eos(model);
}

template <>
void UserCmd<EOS_Cmd, RK_Data>::parse(Reader&, const std::string&)
{
    owner->model = DynPtr<EOS>(new RK_EOS());
}

template <>
void UserCmd<EOS_Cmd, SRK_Data>::parse(Reader&, const std::string&)
{
    owner->model = DynPtr<EOS>(new SRK_EOS());
}

template <>
void UserCmd<EOS_Cmd, ZJRK_Data>::parse(Reader& in, const std::string&)
{
    // The temporary model only lends its name to the message; owner->model is not assigned.
    not_available(in, ZJRK_EOS());
}

template <>
void UserCmd<EOS_Cmd, PR77_Data>::parse(Reader&, const std::string&)
{
    owner->model = DynPtr<EOS>(new PR77_EOS());
}

template <>
void UserCmd<EOS_Cmd, PR79_Data>::parse(Reader&, const std::string&)
{
    owner->model = DynPtr<EOS>(new PR79_EOS());
}

template <>
void UserCmd<EOS_Cmd, SW_Data>::parse(Reader& in, const std::string&)
{
    not_available(in, SW_EOS());
}

}  // namespace torquinal
