#pragma once

#include <string>

// Without test-framework headers, so that benchmarks can run the same decks.
namespace torquinal::testing {

/// The six-component Peng-Robinson fluid (C1 to nC5 and nC10, all kij = 0, no volume
/// translation) as an input characterisation.
inline const std::string kSixCharz = R"(CHAR SIX
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
C2     30.07     305.4     4883900    0.098     0
C3     44.097    369.8     4245500    0.152     0
NC4    58.124    425.2     3799700    0.193     0
NC5    72.151    469.6     3374100    0.251     0
NC10   142.286   617.6     2107600    0.49      0
END
)";

/// The six-component oil (z = 0.5, 0.1, ..., 0.1) and the condensate of the same components.
inline const std::string kOilFeed = "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n";
inline const std::string kCondensateFeed = "MIX FEED 0.82 0.05 0.04 0.03 0.02 0.04\n";

}  // namespace torquinal::testing
