/*
 * Holds one shared equation-of-state handle per owner and makes the default model only when eos()
 * finds none.
 */
#include "fluid/eos_user.h"

#include "fluid/eos_models.h"

namespace torquinal {

void EOS_User::make_default_eos() { set_eos(DynPtr<EOS>(new PR79_EOS())); }

EOS* EOS_User::eos()
{
    if (!model_) make_default_eos();
    return model_.get();
}

PtrTo<EOS> EOS_User::eos_handle() const { return model_; }

void EOS_User::set_eos(const PtrTo<EOS>& model) { model_ = model; }

CmdKey* EOS_User::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

KeywordTable& EOS_User::keyword_table()
{
    // Local to the function so that the table exists at first use, even during static
    // initialisation.
    static KeywordTable table;
    return table;
}

void EOS_User::register_keyword(CmdKey* key) { keyword_table().insert(key); }

}  // namespace torquinal
