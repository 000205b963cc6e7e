#include "lab_fixture.h"

#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "io/reader.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, TestFluid_Data> test_fluid_key{"TESTFLUID"};

struct Known {
    const char* name;
    double tc, pc, af, mw;
};

// Critical data as in the reference flash (C1 ... NC10); N2 from the same tables.
const Known kKnown[] = {
    {"N2", 126.2, 3394387.0, 0.04, 28.014},      {"C1", 190.555, 4598837.0, 0.01131, 16.0425},
    {"C2", 305.4, 4883900.0, 0.098, 30.07},       {"C3", 369.8, 4245500.0, 0.152, 44.097},
    {"NC4", 425.2, 3799700.0, 0.193, 58.124},     {"NC5", 469.6, 3374100.0, 0.251, 72.151},
    {"NC10", 617.6, 2107600.0, 0.49, 142.286},    {"ZERO", 500.0, 3000000.0, 0.3, 0.0},
};

}  // namespace

Charzation make_test_fluid(const std::vector<std::string>& names)
{
    Charzation charz(static_cast<int>(names.size()));
    int n = 0;
    for (const std::string& name : names) {
        for (const Known& k : kKnown) {
            if (name != k.name) continue;
            Compnent& c = charz.edit_component(n++);
            c.name.assign(k.name);
            c.tc = k.tc;
            c.pc = k.pc;
            c.af = k.af;
            c.mw = k.mw;
            c.vtran = 0.0;
            c.a_mod = 1.0;
            c.b_mod = 1.0;
        }
    }
    charz.set_count(n);
    charz.set_eos(DynPtr<EOS>(new PR77_EOS()));
    return charz;
}

template <>
void UserCmd<EOSLab, TestFluid_Data>::parse(Reader& in, const std::string&)
{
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

}  // namespace torquinal
