#pragma once

#include <array>
#include <string>
#include <vector>

#include "envelope/envelope.h"

namespace torquinal {

/// The pressure-composition envelope of the "P-X" (mole fractions) and "P-W" (mass
/// fractions) commands: mixtures of the feed with the injection mixture "INJ&" at the cell's
/// temperature. This version reads the commands and their plot kinds; the trace is not built
/// yet, so a run says so in an error verdict instead of printing an empty envelope.
class EnvPX : public Envelope {
public:
    EnvPX();
    ~EnvPX() override;

    /// "Pressure-Composition Phase Envelope".
    std::string title() const override;
    void trace(Command& command, EOSLab& lab, Writer& out) override;

    bool is_mole_basis() const { return mole_basis; }
    void set_basis(bool mole) { mole_basis = mole; }
    void add_plot_kind(int kind) { plot_kinds.push_back(kind); }

    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);
    CmdKey* find_keyword(const std::string& word) override;

    /// The names of the sixteen plot kinds, in kind order ("P_vs_Xi" ... "LogP_vs_LogWf").
    std::array<std::string, 16> plot_names;
    std::vector<int> plot_kinds;
    bool mole_basis = true;
};

}  // namespace torquinal
