#pragma once

#include "command/key_user.h"
#include "fluid/charz_user.h"
#include "fluid/correlation_settings.h"
#include "fluid/gamma_settings.h"
#include "fluid/mw_sg_correlation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deck.h"

namespace torquinal::testing {

/// A characterisation owner that stores its top-level commands, as the laboratory does, with
/// a deck read into it (at once unless `read_now` is false). `evaluate` runs one evaluation:
/// the owner emptied, every stored command reset, then every one executed, in input order.
struct CharzDeck : StoredDeck<Charz_User> {
    using StoredDeck::StoredDeck;

    /// Output written by this evaluation alone.
    std::string evaluate()
    {
        const std::size_t mark = run.output().size();
        owner.reset();
        StoredDeck::evaluate();
        return run.output().substr(mark);
    }

    int errors() const { return run.counters.errors; }
    int warnings() const { return run.counters.warnings; }
};

/// Every process-wide correlation and Gamma setting at its default before and after a test.
class DefaultSettings : public ::testing::Test {
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }

    static void restore()
    {
        reset_soreide_parameters();
        reset_jacoby();
        reset_mw_sg_anchors();
        current_mw_sg_correlation = &soreide_correlation;
        reset_twu_mw_damping();
        reset_viscosity_charz_temperature();
        reset_gamma_settings();
    }
};

/// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

/// The output after the reader's opening note "Now reading ...".
inline std::vector<std::string> messages_after_opening(const DeckRun& run)
{
    std::vector<std::string> lines = lines_of(run.output());
    if (lines.size() >= 2 && lines[1].find("Now reading") != std::string::npos)
        lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

}  // namespace torquinal::testing
