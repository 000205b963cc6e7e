#pragma once

#include "base/ptr_to.h"
#include "fluid/charzation.h"
#include "fluid/eos_user.h"
#include "units/units.h"

#include <list>
#include <vector>

namespace torquinal {

class ErrorList;

/// Owner of the characterisations of a run: every stored characterisation (most recently
/// stored or restored first) and the current one. The laboratory derives from it.
class Charz_User : public EOS_User {
public:
    Charz_User() = default;
    ~Charz_User() override;

    /// Stores a new copy at the front of the list and makes it current; returns the copy.
    virtual Charzation* add_charzation(const Charzation& charz);
    /// With a characterisation: makes it current. Returns the current one (null for none).
    virtual Charzation* current_charzation(Charzation* charz = nullptr);
    /// Replaces the current characterisation's lump of the same name (keyword comparison) or
    /// appends; nothing without a current characterisation or for an empty handle.
    virtual void add_lump(const PtrTo<const Lump>& lump);
    /// The current characterisation has a component or a lump of that name.
    virtual bool find_fraction(const std::string& word);
    /// One amount (kmol) per component of the characterisation; the base gives zeros.
    virtual std::vector<double> fluid_amounts(const Charzation& charz, ErrorList& errors);
    /// The temperature at which lumps are formed; the base gives a missing value.
    virtual UnitValue current_temperature();
    /// Empties the list and clears the current characterisation.
    virtual void reset();
    /// True only while the final evaluation of a run is under way, when the
    /// characterisation commands also write their plots and LaTeX tables. The
    /// base has no evaluations: false.
    virtual bool final_evaluation_running() const;

    /// Characterisation-level keywords, then the "EOS" keywords.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    /// The stored characterisations, the front most recent.
    const std::list<DynPtr<Charzation>>& charzations() const { return charzations_; }
    /// Moves a stored characterisation to the front of the list (restoring it).
    void move_to_front(const Charzation* charz);

protected:
    std::list<DynPtr<Charzation>> charzations_;
    Charzation* current_ = nullptr;
};

}  // namespace torquinal
