#pragma once

#include "lab/eos_lab.h"
#include "support/deck.h"

#include <string>

namespace torquinal::testing {

/// A deck with a fresh laboratory of its own. Unless `run_now` is false the deck is run at
/// once, as the program runs an input file: read, then evaluated.
struct LabRun : DeckRun {
    explicit LabRun(const std::string& deck, bool run_now = true) : DeckRun(deck)
    {
        if (run_now) run();
    }
    void run() { lab.run(*reader, writer); }

    EOSLab lab;
};

}  // namespace torquinal::testing
