#pragma once

#include <functional>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "command/key_user.h"
#include "lab/eos_lab.h"

namespace torquinal {

/// Test-only laboratory command "TESTFLUID NAME ..." (names on one line): a Peng-Robinson
/// characterisation (all kij = 0, no volume translation) of the listed components, made
/// current while the input is read and again at every execution, as a characterisation
/// command would. Known names (Tc K, Pc Pa, omega, MW): N2, C1, C2, C3, NC4, NC5, NC10, and
/// ZERO (a component of molecular weight 0). "TESTFLUID SHRINK A B ..." reads A, B, ... but
/// executes as a fluid of A alone.
struct TestFluid_Data {
    std::vector<std::string> names;
};

template <> void UserCmd<EOSLab, TestFluid_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, TestFluid_Data>::execute(Writer& out);

/// The characterisation itself.
Charzation make_test_fluid(const std::vector<std::string>& names);

/// Deck lines that make the six-component reference fluid (C1 to nC5 and nC10, z = 0.5, 0.1,
/// ..., 0.1) the laboratory's fluid and feed.
inline constexpr const char* kSixComponentDeck =
    "TESTFLUID C1 C2 C3 NC4 NC5 NC10\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n";

/// A keyword as typed and the type of the key it must find.
struct SpellingCase {
    const char* spelling;
    const std::type_info& type;
};

/// Expects `find` to give, for every case, a key of the case's type.
void expect_spellings(const std::function<CmdKey*(const std::string&)>& find, std::span<const SpellingCase> cases);

}  // namespace torquinal
