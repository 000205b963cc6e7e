#pragma once

#include <string>

#include "envelope/env_pt.h"
#include "lab/eos_lab.h"

namespace torquinal::envelope_testing {

/// The six-component reference fluid (Peng-Robinson, all kij 0) as a characterisation command,
/// its feed, and the laboratory in K and bar.
inline const std::string kSixFluid =
    "CHAR SIX\n"
    "Comp   MW        Tc        Pc         AF\n"
    "                 K         Pa\n"
    "C1     16.0425   190.555   4598837    0.01131\n"
    "C2     30.07     305.4     4883900    0.098\n"
    "C3     44.097    369.8     4245500    0.152\n"
    "NC4    58.124    425.2     3799700    0.193\n"
    "NC5    72.151    469.6     3374100    0.251\n"
    "NC10   142.286   617.6     2107600    0.49\n"
    "END\n"
    "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n"
    "TEMP 350 K\n"
    "PRES 100 BAR\n";

/// The cell's split start and test levels as one number (INIT2, TEST1, TEST2 as digits).
inline int solver_modes(const PVTCell& cell)
{
    return static_cast<int>(cell.init2) * 100 + static_cast<int>(cell.test1) * 10 + static_cast<int>(cell.test2);
}

/// The first "P-T" tracer among the laboratory's commands (null when there is none).
EnvPT* first_pt_tracer(EOSLab& lab);

}  // namespace torquinal::envelope_testing
