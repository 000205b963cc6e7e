#pragma once

#include <string>
#include <utility>
#include <vector>

#include "envelope/env_pt.h"
#include "envelope/env_px.h"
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

/// The first "P-X" tracer among the laboratory's commands (throws when there is none).
const EnvPX& first_px_tracer(EOSLab& lab);

/// Half a unit of the sixth significant digit of x.
double half_unit_of(double x);

/// The numeric rows of the n-th envelope table (0-based) of an output, its pressures in p_unit.
std::vector<std::vector<double>> table_rows(const std::string& out, int n, const std::string& p_unit = "bar");

/// The numeric rows of the first envelope table of an output whose pressures are in bar.
inline std::vector<std::vector<double>> bar_table_rows(const std::string& out)
{
    return table_rows(out, 0);
}

/// The feed fractions and pressures (bar) of an output's lines of one kind of special point
/// ("Critical Point: ", "Incipient Phase Change: " ...) in mole fractions of feed, those below
/// `below` of feed.
std::vector<std::pair<double, double>> feed_special_lines(const std::string& out, const std::string& kind,
                                                          double below = 1.0);

}  // namespace torquinal::envelope_testing
