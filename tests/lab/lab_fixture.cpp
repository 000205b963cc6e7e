/*
 * Puts small Peng-Robinson fluids into the laboratory through a test command and checks keyword
 * lookups. parse() sets the fluid while the deck is read, so that a following MIX line finds its
 * components, and execute() sets a new one from the stored names.
 */
#include "lab_fixture.h"

#include <gtest/gtest.h>

#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "io/reader.h"
#include "support/test_fluids.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

// Constructed during static initialisation, so the keyword is registered before a test runs.
const RegisterKey<EOSLab, TestFluid_Data> test_fluid_key{"TESTFLUID"};

using namespace testing_fluids;

// Critical data as in the reference flash (C1 ... NC10); N2 from the same tables.
const CompData kKnown[] = {
    {"N2", 126.2, 3394387.0, 0.04, 28.014}, kC1, kC2, kC3, kNC4, kNC5, kNC10, {"ZERO", 500.0, 3000000.0, 0.3, 0.0},
};

}  // namespace

Charzation make_test_fluid(const std::vector<std::string>& names)
{
    std::vector<CompData> comps;
    // The names drive the outer loop, so the components keep the order of the deck line, on which
    // the MIX amounts depend.
    for (const std::string& name : names)
        for (const CompData& k : kKnown)
            if (name == k.name) comps.push_back(k);
    Charzation charz(static_cast<int>(names.size()));
    fill_components(charz, comps);
    charz.set_eos(DynPtr<EOS>(new PR77_EOS()));
    return charz;
}

template <>
void UserCmd<EOSLab, TestFluid_Data>::parse(Reader& in, const std::string&)
{
    // A budget of 0 holds the names to one line; the old value is restored for the commands that
    // follow.
    const int budget = in.lexer().line_budget;
    in.lexer().line_budget = 0;
    std::string word;
    while (read_data_token(in, word) > 0) names.push_back(word);
    in.lexer().line_budget = budget;
    owner->add_charzation(make_test_fluid(names));
}

template <>
void UserCmd<EOSLab, TestFluid_Data>::execute(Writer&)
{
    // A command read against the full fluid meets a smaller one at execution.
    if (!names.empty() && names.front() == "SHRINK") {
        owner->add_charzation(make_test_fluid({names.size() > 1 ? names[1] : std::string()}));
        return;
    }
    owner->add_charzation(make_test_fluid(names));
}

void expect_spellings(const std::function<CmdKey*(const std::string&)>& find, std::span<const SpellingCase> cases)
{
    for (const SpellingCase& c : cases) {
        CmdKey* key = find(c.spelling);
        // Leaves the function on null, before typeid would dereference it.
        ASSERT_NE(key, nullptr) << c.spelling;
        EXPECT_EQ(typeid(*key), c.type) << c.spelling;
    }
}

}  // namespace torquinal
