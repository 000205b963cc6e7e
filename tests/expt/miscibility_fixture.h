#pragma once

// Decks and a fixture for the miscibility tests: fluids of the published components of the
// shared test fluids (Peng-Robinson, all kij = 0, no volume translation), and a miscibility
// experiment built on a laboratory that has run a deck, as a command would build it.

#include "expt/mcm_mme.h"
#include "expt/miscibility_commands.h"
#include "expt/mmp.h"
#include "lab/calc_section.h"
#include "support/lab_run.h"
#include "support/test_fluids.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace torquinal::testing {

using testing_fluids::CompData;

/// A "CHAR" block of the components, with the critical temperatures in K and pressures in Pa.
inline std::string charz_deck(const std::vector<CompData>& comps)
{
    std::string deck = "CHAR TEST\nComp   MW        Tc        Pc         AF        VT\n"
                       "                 K         Pa\n";
    for (const CompData& c : comps) {
        char line[160];
        std::snprintf(line, sizeof line, "%-7s%-10.10g%-10.10g%-11.10g%-10.10g%.10g\n", c.name, c.mw, c.tc_K, c.pc_Pa,
                      c.af, c.vtran);
        deck += line;
    }
    return deck + "END\n";
}

/// The components C1, NC4, NC10 (the ternary of the acceptance numbers).
inline std::string ternary_deck()
{
    using namespace testing_fluids;
    return charz_deck({kC1, kNC4, kNC10});
}

/// CO2, C1, C2, C3, NC4, NC5, NC10 with an oil and, unless told otherwise, a C1-C2-C3 gas.
inline std::string seven_component_deck()
{
    using namespace testing_fluids;
    return charz_deck({kCO2, kC1, kC2, kC3, kNC4, kNC5, kNC10}) +
           "MIX FEED 0.01 0.35 0.08 0.07 0.06 0.05 0.38\nMIX INJ 0 0.8 0.15 0.05 0 0 0\n";
}

/// The number after "<label> = " in the text (the first such line), or NaN.
inline double number_after(const std::string& text, const std::string& label, std::size_t from = 0)
{
    const std::size_t at = text.find(label + " = ", from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + label.size() + 3, nullptr);
}

/// The two percentages of the first line "<label> <relation> A% "first" (with B% "second")"
/// in the text; false when there is no such line.
inline bool enrichment_line(const std::string& text, const std::string& label, const std::string& first,
                            const std::string& second, double& a, double& b)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return false;
    const std::string pattern = "%lf%% \"" + first + "\" (with %lf%% \"" + second + "\")%n";
    int end = 0;
    return std::sscanf(text.c_str() + at + label.size(), pattern.c_str(), &a, &b, &end) == 2 && end > 0;
}

/// A laboratory that has run a deck, with an experiment of kind Expt on it inside an open
/// calculation section of an MMP command, as the command's execution would build it.
template <class Expt>
struct MiscFixture {
    MiscFixture(const std::string& deck, int cells) : run(deck), command(), section(make_section(*this))
    {
        expt = std::make_unique<Expt>(*section, command, run.lab, run.writer, "", cells);
    }
    ~MiscFixture()
    {
        // A verdict that ends the run would end the test binary.
        expt.reset();
        run.lab.calc_errors.clear();
    }

    static std::unique_ptr<CalcSection> make_section(MiscFixture& f)
    {
        f.command.owner = &f.run.lab;
        f.command.keyword = "MMP";
        return std::make_unique<CalcSection>(f.command, f.run.lab, f.run.writer, "MMP Calculation",
                                             "MMP calculation", 1, 0);
    }

    EOSLab& lab() { return run.lab; }
    PVTCell& cell() { return run.lab.cell(); }

    LabRun run;
    MMPCmd command;
    std::unique_ptr<CalcSection> section;
    std::unique_ptr<Expt> expt;
};

}  // namespace torquinal::testing
