#pragma once

#include "base/ptr_to.h"
#include "command/key_user.h"
#include "fluid/charz_user.h"
#include "fluid/lump.h"

#include <string>
#include <vector>

namespace torquinal {

/// "REST&" NAME: makes the most recently stored characterisation that has NAME as its name
/// or as an alias current again. Acts while the input is read and again in every evaluation.
struct Restore_Data {
    std::string name;   ///< as given; empty when the line held no word
};

/// "ALIAS&" NAME: gives the current characterisation a further name.
struct Alias_Data {
    std::string alias;
};

/// "LUMP&" NAME terms...: a named weighted sum of the current characterisation's components
/// and earlier lumps. The lump is built once while the input is read and shared afterwards.
struct Lump_Data {
    PtrTo<const Lump> lump;
    bool valid = true;   ///< false after a refused name; the lump is then never stored
};

template <> void UserCmd<Charz_User, Restore_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Restore_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, Alias_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Alias_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, Lump_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Lump_Data>::execute(Writer& out);

/// Walks the owner's characterisations from the front; the first one whose name or alias
/// equals `word` (letter case ignored, no abbreviation) moves to the front and becomes
/// current. Without a match the current characterisation stays. Returns the current one.
Charzation* restore_charzation(Charz_User& owner, const std::string& word);

/// The second line of the lump note: "Lump NAME =" and " COMP (w)," per non-zero weight in
/// component order (no "(w)" when w prints as 1 at 8 significant digits), the final ","
/// dropped, or "Lump NAME /" when there is no term. A term that takes its line beyond 80
/// characters starts a new line indented by the width of "Lump NAME =".
std::vector<std::string> lump_note_lines(const Lump& lump, const Charzation* charz);

}  // namespace torquinal
