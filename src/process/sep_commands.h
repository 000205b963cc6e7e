#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "process/sep.h"

namespace torquinal {

/// "SEP&" name, then the definition block (sub-keywords below, up to "END" or the first word
/// that is none of them): a named separator of the laboratory. Without a table it flashes;
/// with "KVAL&" or "OIL&"/"GAS&" entries it splits by those values, interpolated in the
/// variables "MOL&", "MASS&", "MW&" ("INTERP&" "LIN&"/"INV&"/"LOG&" sets the mode of what is
/// defined next). Each execution binds it (a flash separator to the cell's current
/// characterisation, a table separator to this evaluation's copy of the characterisation its
/// table was read for), gives it the cell's temperature, pressure and two-phase options
/// (the standard temperature for one not above 0, the standard pressure for a negative one),
/// prints its report and enters it in the laboratory's separator map.
struct Sep_Data {
    DynPtr<Sep> sep;
    std::string table_charz_name;   ///< the characterisation the table was read for
};

/// Sub-keywords of a separator block.
struct Sep_Mole_Data {};   ///< "MOL&" [name] [PER MOL&|MASS& [name]] value
struct Sep_Mass_Data {};   ///< "MASS&" [name] [PER MOL&|MASS& [name]] value
struct Sep_MW_Data {};     ///< "MW&" [name] [PER MW& [name]] value
struct Sep_KVal_Data {};   ///< "KVAL&"/"K-VAL&" up to n K-values
struct Sep_Oil_Data {};    ///< "OIL&"/"LIQ&"/"RECO&" up to n oil factors
struct Sep_Gas_Data {};    ///< "GAS&"/"VAP&"/"REMO&" up to n gas factors
struct Sep_Int_Data {};    ///< "INTERP&" LIN&|LOG&|INV&

template <> void UserCmd<EOSLab, Sep_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Sep_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Sep_Data>::execute(Writer& out);
template <> void UserCmd<Sep, Sep_Mole_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_Mass_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_MW_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_KVal_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_Oil_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_Gas_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Sep, Sep_Int_Data>::parse(Reader& in, const std::string& word);

/// Reads an interpolation variable as written in the input ([name] [PER kind [name]] value)
/// of the given numerator kind (1 "MOL&", 2 "MASS&", 3 "MW&"); names are components of `charz`, then its lumps.
void read_interp_variable(Reader& in, const Charzation* charz, int kind, InterpVar& variable, double& value);

}  // namespace torquinal
