#pragma once

#include "base/ptr_to.h"
#include "command/key_user.h"
#include "fluid/eos.h"

namespace torquinal {

/// Holder of an equation of state (a characterisation, the characterisation owner). Starts
/// with no model; the first request makes the default "Peng-Robinson (1979)".
class EOS_User : public virtual Key_User {
public:
    EOS_User() = default;
    EOS_User(const EOS_User& other) : Key_User(), model_(other.model_) {}
    ~EOS_User() override = default;

    /// Installs a new PR79_EOS, releasing the previous model.
    virtual void make_default_eos();
    /// The model; made by default when there is none. Never null.
    virtual EOS* eos();
    /// A handle sharing the model; empty when none was installed or made yet.
    virtual PtrTo<EOS> eos_handle() const;
    /// Replaces the model (an empty handle leaves the holder without one).
    virtual void set_eos(const PtrTo<EOS>& model);

    /// The "EOS"/"EQUA&" keyword table.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

protected:
    PtrTo<EOS> model_;
};

}  // namespace torquinal
