/*
 * Keeps the stored characterisations of a run and a pointer to the current one, which
 * add_charzation() sets to the copy it has just stored. The pointer does not own its target, so
 * wherever the list is emptied it is cleared too.
 */
#include "fluid/charz_user.h"

#include "command/keyword.h"

namespace torquinal {

Charz_User::~Charz_User()
{
    current_ = nullptr;
    charzations_.clear();
}

Charzation* Charz_User::add_charzation(const Charzation& charz)
{
    charzations_.push_front(DynPtr<Charzation>(new Charzation(charz)));
    return current_charzation(charzations_.front().get());
}

Charzation* Charz_User::current_charzation(Charzation* charz)
{
    // Null is a query and leaves the current one unchanged, so this call cannot deselect it.
    if (charz != nullptr) current_ = charz;
    return current_;
}

void Charz_User::add_lump(const PtrTo<const Lump>& lump)
{
    if (current_ == nullptr || !lump) return;
    current_->add_lump(lump);
}

bool Charz_User::find_fraction(const std::string& word)
{
    if (current_ == nullptr) return false;
    if (current_->find_component(word) >= 0) return true;
    for (const PtrTo<const Lump>& lump : current_->lumps())
        if (keyword_compare(lump->name, word) == 0) return true;
    return false;
}

// Sized to the component count so that callers can index it; all zeros means that no feed is
// known.
std::vector<double> Charz_User::fluid_amounts(const Charzation& charz, ErrorList&)
{
    return std::vector<double>(size_t(std::max(charz.count(), 0)), 0.0);
}

UnitValue Charz_User::current_temperature() { return {}; }

void Charz_User::reset()
{
    current_ = nullptr;
    charzations_.clear();
}

void Charz_User::move_to_front(const Charzation* charz)
{
    for (auto it = charzations_.begin(); it != charzations_.end(); ++it) {
        if (it->get() == charz) {
            // Splicing relinks the list node without copying, so pointers to the characterisation
            // remain valid. The current one is not changed.
            charzations_.splice(charzations_.begin(), charzations_, it);
            return;
        }
    }
}

CmdKey* Charz_User::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return EOS_User::find_keyword(word);
}

KeywordTable& Charz_User::keyword_table()
{
    static KeywordTable table;
    return table;
}

void Charz_User::register_keyword(CmdKey* key) { keyword_table().insert(key); }

bool Charz_User::final_evaluation_running() const
{
    return false;
}

}  // namespace torquinal
