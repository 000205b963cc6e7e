/*
 * Sets how the cell's two-phase calculations start and when their results are tested for
 * stability. Parsing only stores the choice in the command; execution copies it into the cell, so
 * a setting takes effect at its place among the calculations. Apart from the K-values command,
 * each execution also writes a note that states the setting in words. `Stab_Data` writes the same
 * three cell fields as the `Init2_Data`, `Test1_Data` and `Test2_Data` commands together, so
 * whichever of them executes last decides.
 */
#include "lab/option_commands.h"

#include "equil/eos_solver.h"
#include "io/reader.h"
#include "io/writer.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <sstream>

namespace torquinal {

namespace {

const RegisterKey<EOSLab, KValues_Data> kval_key{"KVAL&", "K-VAL&"};
const RegisterKey<EOSLab, Init2_Data> init2_key{"INIT2&"};
const RegisterKey<EOSLab, Test1_Data> test1_key{"TEST1&"};
const RegisterKey<EOSLab, Test2_Data> test2_key{"TEST2&"};
const RegisterKey<EOSLab, Stab_Data> stab_key{"STAB&"};

// One accepted spelling and the value it selects. Spellings follow `keyword_compare`: a final '&'
// accepts any continuation, while one without it, such as "OFF", must match the whole word.
template <class Value>
struct OptionWord {
    const char* spelling;
    Value value;
};

// Searched from the top, and the first match wins. "NEV&" and "NEWT&" differ only from the third
// letter on, so neither stem can be cut to "NE&" without catching words meant for the other.
constexpr OptionWord<Init2> kInit2Words[] = {
    {"NO&", Init2::off},         {"NEV&", Init2::off},    {"SKIP", Init2::off},     {"OFF", Init2::off},
    {"ST&", Init2::stability},   {"WIL&", Init2::wilson}, {"K&", Init2::previous},  {"PR&", Init2::previous},
    {"DEF&", Init2::previous},   {"NEWT&", Init2::newton}};
// Shared by both test commands, so a new word here is accepted by each of them. For example,
// "suspected" matches "SUSP&" and gives `TestLevel::suspected`.
constexpr OptionWord<TestLevel> kTestWords[] = {
    {"NO&", TestLevel::never},       {"NEV&", TestLevel::never},       {"MIN&", TestLevel::never},
    {"OFF", TestLevel::never},       {"DEF&", TestLevel::suspected},   {"SUSP&", TestLevel::suspected},
    {"TRIV&", TestLevel::trivial},   {"CRIT&", TestLevel::trivial},    {"AL&", TestLevel::always},
    {"MAX&", TestLevel::always},     {"ON", TestLevel::always}};

// The option word may stand on a following line; a word that is none of them is left for the
// laboratory's interpreter and the default stays.
template <class Value, std::size_t N>
Value read_option_word(Reader& in, const OptionWord<Value> (&words)[N], Value default_value)
{
    std::string token;
    // With no token read there is nothing to push back, unlike the unknown word below.
    if (in.read_token(token) <= 0) return default_value;
    for (const OptionWord<Value>& w : words)
        if (keyword_compare(w.spelling, token.c_str()) == 0) return w.value;
    in.push_back();
    return default_value;
}

// One note box with one entry per line of the text.
void note(Writer& out, const std::string& text)
{
    // Each '\n' in the text starts a new entry, so the line breaks inside the note strings decide
    // the layout of the box.
    std::vector<std::string> lines;
    std::istringstream parts(text);
    for (std::string line; std::getline(parts, line);) lines.push_back(line);
    write_note(out.messages(), lines);
}

}  // namespace

std::string init2_note(Init2 value)
{
    // `newton` leaves the switch for the final return, which also gives the function a result on
    // every path.
    switch (value) {
    case Init2::off: return "Two-phase calculations will not be performed.";
    case Init2::stability: return "Two-phase calculations will be initialized by stability tests.";
    case Init2::wilson: return "Two-phase calculations will be initialized with Wilson K-Values.";
    case Init2::previous: return "Two-phase calculations will be initialized with previous K-Values.";
    case Init2::newton: break;
    }
    return "Two-phase calculations will be initialized with Newton updates.";
}

std::string test1_note(TestLevel value)
{
    // The head ends its own line, so every answer has at least two lines; the one for `never` has
    // three.
    const std::string head = "Trivial (single-phase) results from two-phase calculations\n";
    switch (value) {
    case TestLevel::never:
        return head + "will not be tested for stability: a split started from\n"
                      "K-values that finds no second phase is trusted.";
    case TestLevel::suspected: return head + "will be tested for stability only if a second phase is suspected.";
    // For this test `trivial` and `always` share one wording, while `test2_note` tells them apart.
    case TestLevel::trivial:
    case TestLevel::always: break;
    }
    return head + "will always be tested for stability.";
}

std::string test2_note(TestLevel value)
{
    switch (value) {
    case TestLevel::never: return "Two-phase and negative flash equilibria will not be tested for stability.";
    case TestLevel::suspected:
        return "Two-phase and negative flash equilibria will be tested\n"
               "for stability only if a third phase is suspected.";
    case TestLevel::trivial:
        return "Two-phase and negative flash equilibria will be tested\n"
               "for stability if a third phase becomes trivial or suspected.";
    case TestLevel::always: break;
    }
    return "Two-phase and negative flash equilibria will always be tested for stability.";
}

std::string stab_note(bool on)
{
    return on ? "Stability tests will initialize and check all phase-split calculations."
              : "Phase splits will be initialized (when possible) with Newton updates, while\n"
                "results will be tested for stability only if additional phases are suspected.";
}

// Reads K-values in component order and keeps their logarithms. The number expected is the
// component count at this point of the input; without a current characterisation it is zero and no
// value is read.
template <>
void UserCmd<EOSLab, KValues_Data>::parse(Reader& in, const std::string&)
{
    const Charzation* charz = owner->current_charzation();
    const int n = charz != nullptr ? charz->count() : 0;
    // K = 1 is the filler for components the input does not reach. Its logarithm is 0, the same
    // value `execute` gives to components beyond the end of the list.
    ln_k_values.assign(std::size_t(n), 1.0);
    // The lower limit `DBL_MIN` is the smallest normal positive number, which keeps zero and
    // negative values out of the logarithm below. The first failed read ends the list, so fewer
    // values than components may be given.
    for (int i = 0; i < n; ++i)
        if (in.read_double(ln_k_values[std::size_t(i)], DBL_MIN, DBL_MAX) <= 0) break;
    for (double& v : ln_k_values) v = std::log(v);
}

template <>
void UserCmd<EOSLab, KValues_Data>::execute(Writer&)
{
    PVTCell& cell = owner->cell();
    // The characterisation may have grown since the values were read: components without a
    // value keep K = 1, values without a component are dropped.
    const std::size_t n = cell.ln_k.size();
    // The cell's own size rules: with 4 components and 3 stored values the fourth gets ln K = 0,
    // and with 2 components the third value is unused.
    for (std::size_t i = 0; i < n; ++i) cell.ln_k[i] = i < ln_k_values.size() ? ln_k_values[i] : 0.0;
    cell.set_key_components();
    cell.k_values_given = true;
}

template <>
void UserCmd<EOSLab, Init2_Data>::parse(Reader& in, const std::string&)
{
    value = read_option_word(in, kInit2Words, Init2::newton);
}

template <>
void UserCmd<EOSLab, Init2_Data>::execute(Writer& out)
{
    // The cell holds the setting in force, and it stays until another command that writes `init2`
    // executes.
    owner->cell().init2 = value;
    note(out, init2_note(value));
}

template <>
void UserCmd<EOSLab, Test1_Data>::parse(Reader& in, const std::string&)
{
    value = read_option_word(in, kTestWords, TestLevel::suspected);
}

template <>
void UserCmd<EOSLab, Test1_Data>::execute(Writer& out)
{
    // The level is stored as chosen, so `trivial` reaches the cell as such although its note reads
    // like that of `always`.
    owner->cell().test1 = value;
    note(out, test1_note(value));
}

template <>
void UserCmd<EOSLab, Test2_Data>::parse(Reader& in, const std::string&)
{
    value = read_option_word(in, kTestWords, TestLevel::suspected);
}

template <>
void UserCmd<EOSLab, Test2_Data>::execute(Writer& out)
{
    owner->cell().test2 = value;
    note(out, test2_note(value));
}

template <>
void UserCmd<EOSLab, Stab_Data>::parse(Reader& in, const std::string&)
{
    on = read_on_off(in);
}

template <>
void UserCmd<EOSLab, Stab_Data>::execute(Writer& out)
{
    PVTCell& cell = owner->cell();
    // Switching off does not bring back earlier settings. It writes `newton`, `suspected` and
    // `suspected`, the values the three separate commands take when no option word follows them.
    cell.init2 = on ? Init2::stability : Init2::newton;
    cell.test1 = on ? TestLevel::always : TestLevel::suspected;
    cell.test2 = on ? TestLevel::always : TestLevel::suspected;
    note(out, stab_note(on));
}

}  // namespace torquinal
