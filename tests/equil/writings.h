#pragma once

#include "equil_fluids.h"
#include "units/unit_catalogue.h"
#include "units/units.h"

#include <algorithm>
#include <string>
#include <vector>

namespace torquinal::equil_fluids {

// The same fluid written in another way: the components in reverse order, one of them as two
// identical copies with its amount halved, the amounts scaled, or the critical data and the
// temperature typed in degrees Fahrenheit and psia (read back to SI as the reader does).
struct Writing {
    const char* what;
    FluidData (*rewrite)(const FluidData&, double&);
};

inline FluidData reversed(const FluidData& f, double&)
{
    FluidData r = f;
    const int n = int(f.comps.size());
    std::reverse(r.comps.begin(), r.comps.end());
    std::reverse(r.z.begin(), r.z.end());
    for (Bip& b : r.bips) b = {n - 1 - b.i, n - 1 - b.j, b.k};
    return r;
}

// Component c as two copies (the copy named with a final "2"), the amount halved between them.
inline FluidData with_copy(const FluidData& f, int c)
{
    FluidData r = f;
    static std::vector<std::string> names;
    names.push_back(std::string(f.comps[std::size_t(c)].name) + "2");
    CompData copy = f.comps[std::size_t(c)];
    copy.name = names.back().c_str();
    r.comps.insert(r.comps.begin() + c + 1, copy);
    r.z[std::size_t(c)] /= 2.0;
    r.z.insert(r.z.begin() + c + 1, r.z[std::size_t(c)]);
    for (Bip& b : r.bips) {
        if (b.i > c) ++b.i;
        if (b.j > c) ++b.j;
    }
    for (const Bip& b : f.bips) {
        if (b.i == c) r.bips.push_back({c + 1, b.j > c ? b.j + 1 : b.j, b.k});
        if (b.j == c) r.bips.push_back({b.i > c ? b.i + 1 : b.i, c + 1, b.k});
    }
    return r;
}

inline FluidData first_as_copies(const FluidData& f, double&)
{
    return with_copy(f, 0);
}
inline FluidData last_as_copies(const FluidData& f, double&)
{
    return with_copy(f, int(f.comps.size()) - 1);
}

inline FluidData scaled(const FluidData& f, double&)
{
    FluidData r = f;
    for (double& z : r.z) z *= 1e-3;
    return r;
}

inline FluidData retyped(const FluidData& f, double& T_K)
{
    const Units* kelvin = find_unit(Quantity::temperature, "K");
    const Units* fahrenheit = find_unit(Quantity::temperature, "F");
    const Units* psia = find_unit(Quantity::pressure, "psia");
    auto in_f = [&](double t) { return fahrenheit->to_si(fahrenheit->from_si(kelvin->to_si(t))); };
    FluidData r = f;
    for (CompData& c : r.comps) {
        c.tc_K = in_f(c.tc_K);
        c.pc_Pa = psia->to_si(psia->from_si(c.pc_Pa));
    }
    T_K = in_f(T_K);
    return r;
}

inline const Writing kWritings[] = {
    {"as written", [](const FluidData& f, double&) { return f; }},
    {"in reverse order", reversed},
    {"with its first component as two copies", first_as_copies},
    {"with its last component as two copies", last_as_copies},
    {"with amounts scaled by 1e-3", scaled},
    {"in degrees Fahrenheit and psia", retyped},
};

}  // namespace torquinal::equil_fluids
