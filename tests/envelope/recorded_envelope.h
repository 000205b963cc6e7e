#pragma once

// An envelope with recorded points, as a trace leaves them, for tests of what its output
// states.

#include <cstddef>
#include <string>

#include "envelope/env_pt.h"
#include "lab/eos_lab.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal::testing {

// An envelope with recorded points, as a trace leaves them, written without plots.
struct Recorded {
    Recorded()
    {
        pt.upper_pressure = UnitValue(1e5, bar);
        pt.lower_pressure = UnitValue(1e-13, bar);
    }
    // One point: T (K), P (bar), liquid fraction, Z-factors (without a volume translation), ln K
    // of the keys, phase code.
    void add(double t, double p, double x, double lz, double gz, double ln_k_min, double ln_k_max, int code)
    {
        pt.temperatures.push_back(UnitValue(t, kelvin));
        pt.pressures.push_back(UnitValue(p, bar));
        pt.liquid_fractions.push_back(x);
        pt.vapor_fractions.push_back(1.0 - x);
        pt.liquid_z.push_back(lz);
        pt.gas_z.push_back(gz);
        pt.liquid_z_unshifted.push_back(lz);
        pt.gas_z_unshifted.push_back(gz);
        pt.liquid_mw.push_back(60.0);
        pt.gas_mw.push_back(20.0);
        pt.ln_k_min.push_back(ln_k_min);
        pt.ln_k_max.push_back(ln_k_max);
        pt.phase_codes.push_back(code);
    }
    // A saturation point far from any other (no pair is examined for special points).
    void add_plain(double t, double p) { add(t, p, 1.0, 0.3, 0.9, -2.0, 2.0, 2); }
    std::string write()
    {
        struct NoCommand : Command {
            void parse(Reader&, const std::string&) override {}
        } command;
        const std::size_t mark = run.output().size();
        pt.write_output(command, lab, run.writer);
        return run.output().substr(mark);
    }
    const Units* kelvin = find_unit(Quantity::temperature, "K");
    const Units* bar = find_unit(Quantity::pressure, "bar");
    DeckRun run{""};
    EOSLab lab;
    EnvPT pt;
};

}  // namespace torquinal::testing
