#pragma once

#include "command/key_user.h"
#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "table/row.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torquinal {

/// "CHAR&"/"PROP&": defines one named characterisation. The definition is read while the
/// input is read (and a copy stored in the owner at once, so that later commands can name
/// its components); every evaluation stores a fresh copy, initialises it, runs the
/// sub-commands ("CORR&" and the laboratory's modifications), completes and reports it.
struct Char_Data {
    Charzation charz;   ///< the definition; evaluations work on copies of it
};
using Char_Cmd = UserCmd<Charz_User, Char_Data>;

/// Keywords of a characterisation block.
struct CharBase_Data {};    ///< "BAS&"/"PAR&": the basis name
struct CharLaTeX_Data {};   ///< "LATEX"/"TEX": the LaTeX layout switch
struct BIPS_Data {};        ///< "BINAR&"/"BIPS": an interaction-parameter table
/// "CORR&", sub-command of CHAR: correlates the unspecified properties of the owner's
/// current characterisation.
struct CharCorr_Data {};

/// The row record of an interaction-parameter table: the row's component name and one value
/// per component of the characterisation being defined.
struct BipRow : Row {
    std::string text;
    std::vector<double> values;
};

/// Run-wide count of the characterisation tables handed to the plot output; each table's
/// number. Never reset.
extern std::uint32_t charz_figure_count;

template <> void UserCmd<Charz_User, Char_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Char_Data>::execute(Writer& out);
template <> void UserCmd<Charzation, CharBase_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charzation, CharLaTeX_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charzation, BIPS_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Char_Cmd, CharCorr_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Char_Cmd, CharCorr_Data>::execute(Writer& out);

}  // namespace torquinal
