#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

/// Test-only laboratory command "TESTSATP T UNIT P UNIT": a measurement keyword that no input
/// command offers yet. Each execution computes the saturation pressure at T in a numbered
/// calculation section and compares it with the measured P (reference P, weight 1) through
/// `EOSLab::compare_measurement`, so that the regression has residuals to reduce.
struct TestSatP_Data {
    UnitValue temperature;
    UnitValue measured;
};

template <> void UserCmd<EOSLab, TestSatP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, TestSatP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, TestSatP_Data>::execute(Writer& out);

/// The six-component Peng-Robinson fluid (C1, C2, C3, nC4, nC5, nC10; classic mixing, no volume
/// translation) as a characterisation block left open for its sub-keywords, which the caller
/// closes with "END".
inline constexpr const char* kSixComponentCharBlock =
    "CHAR SIX\n"
    "Comp   MW        Tc        Pc         AF        VT\n"
    "                 K         Pa\n"
    "C1     16.0425   190.555   4598837    0.01131   0\n"
    "C2     30.07     305.4     4883900    0.098     0\n"
    "C3     44.097    369.8     4245500    0.152     0\n"
    "NC4    58.124    425.2     3799700    0.193     0\n"
    "NC5    72.151    469.6     3374100    0.251     0\n"
    "NC10   142.286   617.6     2107600    0.49      0\n";

/// The same fluid with a critical Z-factor column (C1 0.2862, nC10 0.2465).
inline constexpr const char* kSixComponentCharBlockWithZc =
    "CHAR SIX\n"
    "Comp   MW        Tc        Pc         AF        VT     Zc\n"
    "                 K         Pa\n"
    "C1     16.0425   190.555   4598837    0.01131   0      0.2862\n"
    "C2     30.07     305.4     4883900    0.098     0      0.2793\n"
    "C3     44.097    369.8     4245500    0.152     0      0.2763\n"
    "NC4    58.124    425.2     3799700    0.193     0      0.2739\n"
    "NC5    72.151    469.6     3374100    0.251     0      0.2684\n"
    "NC10   142.286   617.6     2107600    0.49      0      0.2465\n";

inline constexpr const char* kSixComponentFeed = "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n";

/// Bubble points of that fluid with k(C1, nC10) = 0.05, computed apart.
inline constexpr const char* kMeasuredBubblePoints =
    "TESTSATP 300 K 130.23577961333776 BAR\n"
    "TESTSATP 350 K 159.75777631510017 BAR\n"
    "TESTSATP 400 K 166.73149807808626 BAR\n";

/// The regression of k(C1, nC10) from 0 in [0, 0.1] to those bubble points.
inline std::string regression_deck()
{
    return std::string(kSixComponentCharBlock) + "VAR KC1 0 0 0.1\nREP BIP OF C1 WITH NC10 KC1\nEND\n" +
           kSixComponentFeed + kMeasuredBubblePoints;
}

}  // namespace torquinal
