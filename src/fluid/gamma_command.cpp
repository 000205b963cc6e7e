/*
 * Reads the GAMMA input block and applies it to the shared gamma_settings. Work is split in two:
 * parse keeps what was read in each command's own data, and execute later writes it to the
 * settings, so the order of execution decides the final values. Storing and restoring named sets
 * is done in both steps, which lets an unknown name be reported while its input location is still
 * at hand. The report is written after the sub-commands have run.
 */
#include "fluid/gamma_command.h"

#include "fluid/gamma_settings.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"

#include <algorithm>
#include <array>

namespace torquinal {

namespace {

const RegisterKey<Charz_User, Gamma_Data> gamma_key{"GAMMA"};
// The order of these spellings defines the parameter index: gamma_parameter_index returns the
// position found here, and kMin, kMax, kLabels and the arrays in gamma_settings are read with it.
// Reordering one means reordering them all.
const RegisterKey<Gamma_Cmd, Gam_Parm_Data> gam_parm_key{"SHAPE", "AVE&", "BOUND&", "ORIG&"};
const RegisterKey<Gamma_Cmd, Gam_Store_Data> gam_store_key{"STO&", "SAV&"};
const RegisterKey<Gamma_Cmd, Gam_Restore_Data> gam_restore_key{"RES&"};
const RegisterKey<Gamma_Cmd, Gam_Split_Data> gam_split_key{"SPLIT&"};

constexpr std::array<double, 4> kMin{0.001, 0.0, 0.0, 0.0};
constexpr std::array<double, 4> kMax{1000.0, 1e12, 1e6, 1.0};
constexpr std::array<const char*, 4> kLabels{"Shape", "Average", "Bound", "Origin"};

// index is not checked here and must be 0 to 3.
double clamp_parameter(double x, int index)
{
    return std::clamp(x, kMin[std::size_t(index)], kMax[std::size_t(index)]);
}

// The next word, through the ends of included files, as the reader's most recent word; empty
// when there is none.
std::string read_name(Reader& in)
{
    std::string word;
    if (in.read_word(word) != 1) return std::string();
    in.recent_word = word;
    return word;
}

// A name that keyword_compare finds equal to a stored one overwrites that set, so the latest store
// wins and the list does not grow.
void store_gamma_set(const std::string& name)
{
    for (auto& [stored, values] : gamma_settings.gamma_stored_sets) {
        if (keyword_compare(stored, name) == 0) {
            values = gamma_settings.gamma_values;
            return;
        }
    }
    gamma_settings.gamma_stored_sets.emplace_back(name, gamma_settings.gamma_values);
}

void report_unknown_set(Reader& in, const std::string& first, const std::string& name)
{
    std::vector<std::string> lines{first};
    for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
    lines.push_back("Gamma parameters have never been stored under the name \"" + name + "\".");
    in.error(lines, 80);
}

}  // namespace

const Keyword& gamma_parameter_keyword() { return *gam_parm_key.key; }

int gamma_parameter_index(const std::string& word)
{
    const std::vector<std::string>& spellings = gamma_parameter_keyword().spellings();
    for (std::size_t i = 0; i < spellings.size(); ++i)
        if (keyword_compare(spellings[i], word) == 0) return int(i);
    return -1;
}

// at() throws std::out_of_range for a bad index, including the -1 that gamma_parameter_index
// returns for an unknown word.
double gamma_parameter_min(int index) { return kMin.at(std::size_t(index)); }

double gamma_parameter_max(int index) { return kMax.at(std::size_t(index)); }

void write_gamma_report(const OutputList& list)
{
    const Gamma_Settings& s = gamma_settings;
    const std::string heading = "Gamma Parameters (for splitting " + s.gamma_split_from +
                                " and heavier into " + s.gamma_split_into + " and heavier)";
    std::string values;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) values += ",  ";
        values += std::string(kLabels[i]) + ":  " + format_general(s.gamma_values[i], 6);
    }
    write_line(list, heading, 2, 0);
    write_line(list, std::string(heading.size(), '='), 0, 1);
    write_line(list, values, 1, 2);
}

// --- GAMMA ------------------------------------------------------------------

template <>
void UserCmd<Charz_User, Gamma_Data>::parse(Reader& in, const std::string&)
{
    parse_command_block(*this, in);
}

template <>
void UserCmd<Charz_User, Gamma_Data>::reset(Writer& out)
{
    reset_gamma_settings();
    Command::reset(out);
}

template <>
void UserCmd<Charz_User, Gamma_Data>::execute(Writer& out)
{
    // Start values and limits go back to their defaults before Command::execute, so limits from an
    // earlier GAMMA block do not linger while those set by this block's sub-commands survive.
    // gamma_values is not reset and carries over.
    const Gamma_Settings defaults;
    gamma_settings.gamma_start = defaults.gamma_start;
    gamma_settings.gamma_lower = defaults.gamma_lower;
    gamma_settings.gamma_upper = defaults.gamma_upper;
    Command::execute(out);
    if (output_list_active(out.results()) && !gamma_settings.gamma_split_into.empty())
        write_gamma_report(out.results());
}

// --- SHAPE, AVE&, BOUND&, ORIG& -----------------------------------------------

template <>
void UserCmd<Gamma_Cmd, Gam_Parm_Data>::parse(Reader& in, const std::string& word)
{
    // Cleared on each parse, because execute acts on the first of these flags that is set; with
    // none set it changes nothing.
    given = false;
    restore = false;
    fix = false;
    // An unknown word would give -1, which would index outside the arrays; it falls back to 0, the
    // shape.
    index = std::max(gamma_parameter_index(word), 0);
    const std::size_t i = std::size_t(index);

    std::array<double, 3> read{gamma_settings.gamma_start[i], gamma_settings.gamma_lower[i],
                               gamma_settings.gamma_upper[i]};
    // Numbers read before the end of the input still count: a last line such as
    // "GAMMA SHAPE 2" must not lose its value silently.
    std::size_t n = 0;
    int r = 1;
    for (; n < read.size(); ++n) {
        r = in.read_double(read[n], kMin[i], kMax[i]);
        if (r <= 0) break;
    }
    if (n > 0) {
        given = true;
        value = read[0];
        // Only the n numbers actually read take part, and the two limits may come in either order:
        // "2 5 1" gives value 2, lower 1, upper 5. A single "2" makes all three equal, which pins
        // the parameter at 2.
        lower = *std::min_element(read.begin(), read.begin() + std::ptrdiff_t(n));
        upper = *std::max_element(read.begin(), read.begin() + std::ptrdiff_t(n));
        return;
    }

    std::string next;
    // A negative r means there is nothing further to read. Otherwise the word that stopped the
    // numbers is looked at, as it may be RES& or FIX&.
    if (r < 0 || in.read_word(next) != 1) return;
    in.recent_word = next;
    if (keyword_compare("RES&", next) == 0) {
        restore = true;
        name = read_name(in);
        // Called here for its result, so that an unknown name is reported where it stands in the
        // input; execute repeats the call when the command runs.
        if (!restore_gamma_set(name, index))
            report_unknown_set(in, "Cannot restore Gamma \"" + word + "\" parameter.", name);
    } else if (keyword_compare("FIX&", next) == 0) {
        fix = true;
    } else {
        // Not ours: the word is the next sub-keyword of the block.
        in.push_back();
    }
}

template <>
void UserCmd<Gamma_Cmd, Gam_Parm_Data>::execute(Writer&)
{
    Gamma_Settings& s = gamma_settings;
    const std::size_t i = std::size_t(index);
    if (given) {
        const double v = clamp_parameter(value, index);
        s.gamma_values[i] = v;
        s.gamma_start[i] = v;
        // value is included in both the minimum and the maximum, and clamping keeps order, so
        // lower <= start <= upper holds afterwards.
        s.gamma_lower[i] = clamp_parameter(std::min({value, lower, upper}), index);
        s.gamma_upper[i] = clamp_parameter(std::max({value, lower, upper}), index);
    } else if (restore) {
        restore_gamma_set(name, index);
    } else if (fix) {
        // Uses the value in force at execution, not at parse, so earlier commands of the block can
        // still change what gets fixed.
        s.gamma_start[i] = s.gamma_values[i];
        s.gamma_lower[i] = s.gamma_values[i];
        s.gamma_upper[i] = s.gamma_values[i];
    }
}

// --- STO&, RES&, SPLIT& ---------------------------------------------------------

template <>
void UserCmd<Gamma_Cmd, Gam_Store_Data>::parse(Reader& in, const std::string&)
{
    name = read_name(in);
    // Storing already at parse makes the name known to a restore further down the input. The
    // values saved now are provisional: execute stores again under the same name with those in
    // force by then.
    store_gamma_set(name);
}

template <>
void UserCmd<Gamma_Cmd, Gam_Store_Data>::execute(Writer&)
{
    store_gamma_set(name);
}

template <>
void UserCmd<Gamma_Cmd, Gam_Restore_Data>::parse(Reader& in, const std::string&)
{
    name = read_name(in);
    // -1 stands in place of a parameter index, since no single parameter is asked for; the SHAPE
    // group passes its own index instead.
    if (!restore_gamma_set(name, -1)) report_unknown_set(in, "Cannot restore Gamma parameters.", name);
}

template <>
void UserCmd<Gamma_Cmd, Gam_Restore_Data>::execute(Writer&)
{
    restore_gamma_set(name, -1);
}

template <>
void UserCmd<Gamma_Cmd, Gam_Split_Data>::parse(Reader& in, const std::string&)
{
    // Both names must be on the keyword's own line. With only one, as in "SPLIT C7", into takes
    // the same name as from.
    if (in.read_word_on_line(from) == 1) in.recent_word = from;
    if (in.read_word_on_line(into) == 1) in.recent_word = into;
    else into = from;
}

template <>
void UserCmd<Gamma_Cmd, Gam_Split_Data>::execute(Writer&)
{
    // Written only at execution; a non-empty gamma_split_into is also what allows the GAMMA
    // command to print its report.
    gamma_settings.gamma_split_from = from;
    gamma_settings.gamma_split_into = into;
}

}  // namespace torquinal
