#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "equil/solver_conventions.h"
#include "lab/eos_lab.h"

namespace torquinal {

/// "KVAL&"/"K-VAL&" K1 K2 ...: the cell's ln K-values, one per component of the
/// characterisation current while the input was read (a K-value not given is 1; values are
/// bounded below by DBL_MIN). Applied at execution, with the key components they define; the
/// two-phase calculations that follow start from them when INIT2 is 3 or 4.
struct KValues_Data {
    std::vector<double> ln_k_values;
};

/// "INIT2&" [word]: how two-phase calculations start: off, not performed ("NO&", "NEV&",
/// "SKIP", "OFF"); stability tests ("ST&"); Wilson K-values ("WIL&"); previous K-values ("K&",
/// "PR&", "DEF&"); Newton updates ("NEWT&", and the default).
struct Init2_Data {
    Init2 value = Init2::newton;
};
/// "TEST1&" [word]: stability testing of single-phase results: never ("NO&", "NEV&", "MIN&",
/// "OFF"), when a second phase is suspected ("DEF&", "SUSP&", and the default), trivial
/// ("TRIV&", "CRIT&") and always ("AL&", "MAX&", "ON").
struct Test1_Data {
    TestLevel value = TestLevel::suspected;
};
/// "TEST2&" [word]: stability testing of two-phase and negative-flash results, with the words
/// of "TEST1&".
struct Test2_Data {
    TestLevel value = TestLevel::suspected;
};
/// "STAB&" [on/off]: on (the default) sets INIT2 1, TEST1 3, TEST2 3; off 4, 1, 1.
struct Stab_Data {
    bool on = true;
};

template <> void UserCmd<EOSLab, KValues_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, KValues_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Init2_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Init2_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Test1_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Test1_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Test2_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Test2_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Stab_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Stab_Data>::execute(Writer& out);

/// The note an option command writes for its setting (lines separated by '\n').
std::string init2_note(Init2 value);
std::string test1_note(TestLevel value);
std::string test2_note(TestLevel value);
std::string stab_note(bool on);

}  // namespace torquinal
