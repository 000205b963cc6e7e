#pragma once

#include <vector>

namespace torquinal::testing_fluids {

// Independently computed Peng-Robinson flash of the six-component reference fluid (C1 to nC5
// and nC10, z = 0.5, 0.1, ..., 0.1; classic mixing, all kij = 0, no volume translation) at
// 350 K and 5 MPa: vapour fraction, phase compositions to 1e-15 and Z-factors.
inline constexpr double kRefBeta = 0.62653779767297546;
inline const std::vector<double> kRefLiquid{0.16076239666243600, 0.074466230646094603, 0.12082393139492731,
                                            0.16990369348199802, 0.20899914247511880, 0.26504460533942531};
inline const std::vector<double> kRefVapour{0.70221034217749778, 0.11521998795928527, 0.087587418813771814,
                                            0.058332302671056713, 0.035028564993676181, 0.0016213833847122797};
inline constexpr double kRefZLiquid = 0.22415868635280486;
inline constexpr double kRefZVapour = 0.84873645547797805;

// The component table and the summary of the flash report of that split, computed by hand
// from the values above: K = y/x, MW = sum x_i MW_i, density = P MW / (Z R T), overall
// Z = L Z_L + V Z_V and the overall density weighted by L Z_L and V Z_V.
inline constexpr const char* kRefReportTable =
    "Component          Overall      Liquid        Vapor       K-Value\n"
    "---------        ----------   ----------   ----------   -----------\n"
    "C1               0.50000000   0.16076240   0.70221034   4.36800e+00\n"
    "C2               0.10000000   0.07446623   0.11521999   1.54728e+00\n"
    "C3               0.10000000   0.12082393   0.08758742   7.24918e-01\n"
    "NC4              0.10000000   0.16990369   0.05833230   3.43326e-01\n"
    "NC5              0.10000000   0.20899914   0.03502856   1.67601e-01\n"
    "NC10             0.10000000   0.26504461   0.00162138   6.11740e-03\n"
    "\n"
    "Rel. Moles:      1.0000e+00   3.7346e-01   6.2654e-01\n"
    "Mol. Weight:         42.694       72.813       24.741\n"
    "Z-Factor:        6.1548e-01   2.2416e-01   8.4874e-01\n"
    "Density (g/cc):  1.1918e-01   5.5811e-01   5.0085e-02\n";

}  // namespace torquinal::testing_fluids
