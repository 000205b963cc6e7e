/*
 * Reads commands that alter component properties and binary interaction parameters of a
 * characterisation, and applies them when the commands execute. Parsing resolves component names
 * to index ranges and reads an amount into a modifier object kept in the command's data; execution
 * calls that object's apply. Because the characterisation is fetched afresh at apply, ranges
 * resolved at parse time are checked against its component count before an entry is touched. The
 * Chueh variant reuses the reading and the range check of the interaction modifier but computes
 * entries from critical volumes. Regression variables take a separate path and go straight to the
 * fitter at parse time.
 */
#include "lab/charz_modifiers.h"

#include <cmath>

#include "command/keyword.h"
#include "fluid/charz_user.h"
#include "fluid/charzation.h"
#include "fluid/comp_col.h"
#include "base/num_constants.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/fitter.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<Char_Cmd, CharVar_Data> char_var_key{"VAR&"};
// The five verbs share one data type; the word passed to parse becomes the modifier's verb and so
// tells them apart.
const RegisterKey<Char_Cmd, CharMod_Data> char_mod_key{"REP&", "MUL&", "DIV&", "INCR&", "DECR&"};
const RegisterKey<Char_Cmd, Chueh_Data> chueh_key{"CHU&"};

// The laboratory's regression engine, when the characterisation owner is the laboratory.
Fitter* fitter_of(Charz_User* owner) { return dynamic_cast<Fitter*>(owner); }

// A null characterisation is handled like an unknown name: an input error is raised and the result
// is -1, which ComponentRange::found later rejects.
int find_named_component(Reader& in, const Charzation* charz, const std::string& word)
{
    const int index = charz != nullptr ? charz->find_component(word) : -1;
    if (index < 0) {
        std::vector<std::string> lines{"\"" + word + "\" not recognized as a component."};
        for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
        in.error(lines, 80);
    }
    return index;
}

// Returns an empty string when no token could be read, so the name lookup that follows reports the
// gap as an unrecognised component.
std::string read_word(Reader& in)
{
    std::string word;
    if (read_data_token(in, word) <= 0) word.clear();
    return word;
}

// The index must be valid for this characterisation; callers test it for -1 first, or take it from
// a checked range.
const std::string& component_name(const Charzation& charz, int i) { return charz.component(i).name.name(); }

}  // namespace

void read_component_range(Reader& in, const Charzation* charz, const char* lead, ComponentRange& range,
                          std::string* description)
{
    std::string word = read_word(in);
    if (keyword_compare(lead, word) == 0) word = read_word(in);
    // A single name is a range of one. A failed lookup leaves both ends at -1, and a second name
    // found later cannot make the range valid because found needs both ends.
    range.first = range.last = find_named_component(in, charz, word);
    if (description != nullptr)
        *description += " of " + (range.first >= 0 ? component_name(*charz, range.first) : word);

    std::string next;
    if (read_data_token(in, next) <= 0) return;
    // Any other word, such as "WITH" or the amount, belongs to the next reader and has to go back.
    if (keyword_compare("-", next) != 0 && keyword_compare("TO", next) != 0 && keyword_compare("THR&", next) != 0) {
        in.push_back();
        return;
    }
    word = read_word(in);
    range.last = find_named_component(in, charz, word);
    if (description != nullptr)
        *description += " to " + (range.last >= 0 ? component_name(*charz, range.last) : word);
    // Names may come in descending order: indices 6 to 2 become 2 to 6, which the ascending loops
    // in the apply methods rely on. The description was built before the swap and keeps the typed
    // order.
    if (range.found() && range.last < range.first) std::swap(range.first, range.last);
}

bool range_in_charzation(Modifier& modifier, Writer& out, const Command& command, const Charzation* charz,
                         const ComponentRange& range)
{
    if (!range.found()) return false;
    const int count = charz != nullptr ? charz->count() : 0;
    if (range.last < count) return true;
    // Indices start at 0 and reported numbers at 1. With 5 components, range 3 to 7 gives max(3,
    // 5) + 1 = 6, the first one missing; range 7 to 8 gives 8, since the whole range lies beyond
    // the end.
    const int missing = std::max(range.first, count) + 1;
    modifier.report_failure(out,
                            "Component " + std::to_string(missing) +
                                " is not defined in the current characterization.",
                            command.location(), 2);
    return false;
}

// ---------------------------------------------------------------------------

CompMod::CompMod(Fitter* fitter, const std::string& verb, Charz_User& owner, const Command& command,
                 const CompCol<double>& column)
    : Modifier(fitter, verb), owner_(&owner), command_(&command), column_(&column), field_(comp_field(column))
{
}

void CompMod::read(Reader& in)
{
    std::string description = column_->labels().empty() ? std::string() : column_->labels().back();
    read_component_range(in, owner_->current_charzation(), "OF", range_, &description);
    // The amount comes last in the input, and the description completed by the range reader goes
    // with it.
    read_amount(in, description, column_->family);
}

void CompMod::apply(Writer& out)
{
    Modifier::apply(out);
    Charzation* charz = owner_->current_charzation();
    if (field_ == nullptr || !range_in_charzation(*this, out, *command_, charz, range_)) return;
    const std::string& label = column_->labels().back();
    for (int i = range_.first; i <= range_.last; ++i) {
        Compnent& component = charz->edit_component(i);
        // The field is marked as given only when the operation succeeds; a failure is reported for
        // that component and the loop goes on with the next.
        if (operate(component.*field_))
            component.mark_given(field_);
        else
            check_failure(out, command_->location(), label + " of " + component.name.name(), 1);
    }
}

// ---------------------------------------------------------------------------

BIPsMod::BIPsMod(Fitter* fitter, const std::string& verb, Charz_User& owner, const Command& command)
    : Modifier(fitter, verb), owner_(&owner), command_(&command)
{
}

void BIPsMod::read(Reader& in)
{
    const Charzation* charz = owner_->current_charzation();
    // When "WITH" follows the first range, this call meets it as a word that is no range word and
    // pushes it back; the second call then skips it as its lead.
    read_component_range(in, charz, "OF", range1_, nullptr);
    read_component_range(in, charz, "WITH", range2_, nullptr);

    // Built after both ranges are read, because the plural depends on their sizes. The names
    // therefore appear in index order, unlike the description of a component property.
    std::string description = range1_.size() > 1 || range2_.size() > 1 ? "BIPs" : "BIP";
    if (range1_.first >= 0) {
        description += " of " + component_name(*charz, range1_.first);
        if (range1_.size() > 1) description += " - " + component_name(*charz, range1_.last);
    }
    if (range2_.first >= 0) {
        description += " with " + component_name(*charz, range2_.first);
        if (range2_.size() > 1) description += " - " + component_name(*charz, range2_.last);
    }
    read_amount(in, description, nullptr);
}

Charzation* BIPsMod::prepare(Writer& out)
{
    Charzation* charz = owner_->current_charzation();
    if (!range_in_charzation(*this, out, *command_, charz, range1_) ||
        !range_in_charzation(*this, out, *command_, charz, range2_))
        return nullptr;
    // Parameters that neither the input nor the initialisation gave stay missing until
    // completion zeroes them.
    if (!charz->has_bips()) charz->set_bip_row(std::vector<double>(std::size_t(charz->count()), kMissing), 0);
    return charz;
}

// With ranges 0-1 and 1-2 the pairs changed are (0,1), (0,2) and (1,2), and each is copied to its
// mirror. With 0-1 given twice, (0,1) and (1,0) are both in the product, so each is operated on
// once and neither is copied; copying would apply the operation twice to one of them.
void BIPsMod::apply(Writer& out)
{
    Modifier::apply(out);
    Charzation* charz = prepare(out);
    if (charz == nullptr) return;
    for (int i = range1_.first; i <= range1_.last; ++i) {
        for (int j = range2_.first; j <= range2_.last; ++j) {
            if (i == j) continue;
            double k = charz->bip_or_missing(i, j);
            if (operate(k))
                charz->set_bip_entry(k, i, j);
            else
                check_failure(out, command_->location(),
                              "BIP of " + component_name(*charz, i) + " with " + component_name(*charz, j), 1);
            // A mirror inside the cross product is changed in its own turn.
            if (!(range1_.contains(j) && range2_.contains(i))) charz->set_bip_entry(charz->bip_or_missing(i, j), j, i);
        }
    }
}

// ---------------------------------------------------------------------------

double chueh_critical_volume(const Compnent& c, bool vc_column_only)
{
    // The choice of source matters: a Vc column without a Zc column wins outright, otherwise a
    // positive zc with tc and pc takes precedence over vc.
    if (vc_column_only && c.vc > 0.0) return c.vc;
    if (c.tc > 0.0 && c.pc > 0.0) {
        if (c.zc > 0.0) return c.zc * kGasConstant * c.tc / c.pc;
        if (c.vc > 0.0) return c.vc;
        // An af at or below -9 is treated as not given and leaves the constant 0.291; an af of 0.2
        // gives 0.291 - 0.016 = 0.275.
        const double zc = c.af > -9.0 ? 0.291 - 0.08 * c.af : 0.291;
        return zc * kGasConstant * c.tc / c.pc;
    }
    // Without positive tc and pc this may be zero or negative; Chueh::apply tests the result
    // before using it.
    return c.vc;
}

void Chueh::apply(Writer& out)
{
    Modifier::apply(out);
    Charzation* charz = prepare(out);
    if (charz == nullptr) return;
    const double exponent = value();
    // Any positive base to the power 0 is 1, so the relation gives 0 for each pair. Handling it
    // here needs no critical volumes and so raises no warnings about them.
    if (exponent == 0.0) {
        for (int j = range1_.first; j <= range1_.last; ++j) {
            for (int k = range2_.first; k <= range2_.last; ++k) {
                charz->set_bip_entry(0.0, j, k);
                charz->set_bip_entry(0.0, k, j);
            }
        }
        return;
    }

    const int n = charz->count();
    const bool vc_column_only = Compnent::has_column(charz->column_template, &Compnent::vc) &&
                                !Compnent::has_column(charz->column_template, &Compnent::zc);
    // Zero marks a component without a usable volume; the pair loop tests for it.
    volume_root_.assign(std::size_t(n), 0.0);
    // The list is a member and apply can run repeatedly, so messages of an earlier run must go
    // first.
    problems_.clear();
    for (int i = 0; i < n; ++i) {
        // Components outside both ranges are skipped, so they cause no warning.
        if (!range1_.contains(i) && !range2_.contains(i)) continue;
        const double vc = chueh_critical_volume(charz->component(i), vc_column_only);
        if (vc > 0.0 && std::isfinite(vc)) {
            // With the sixth root v, v * v is the cube root of Vc, so the pair formula below needs
            // only products.
            volume_root_[std::size_t(i)] = std::pow(vc, 1.0 / 6.0);
        } else {
            problems_.add_warning("Binary interaction parameters could not be calculated for " +
                                  component_name(*charz, i) +
                                  "\nbecause its critical volume was nonphysical or indeterminate");
        }
    }

    bool undefined = false;
    for (int j = range1_.first; j <= range1_.last; ++j) {
        for (int k = range2_.first; k <= range2_.last; ++k) {
            const double vj = volume_root_[std::size_t(j)];
            const double vk = volume_root_[std::size_t(k)];
            // Starting from the stored value lets a pair that the branches below leave uncomputed
            // be written back unchanged.
            double kjk = charz->bip_or_missing(j, k);
            if (vj == vk) {
                kjk = 0.0;
            } else if (vj > 0.0 && vk > 0.0) {
                // Volumes 1 and 64 have roots 1 and 2, so the base is 4 / 5 = 0.8; exponent 3
                // gives 1 - 0.512 = 0.488. The base never exceeds 1 beyond rounding, so overflow
                // comes from large negative exponents.
                const double result = 1.0 - std::pow(2.0 * vj * vk / (vj * vj + vk * vk), exponent);
                // An exponent so large in magnitude that the power overflows leaves the pair.
                if (std::isfinite(result)) kjk = result;
                else undefined = true;
            }
            charz->set_bip_entry(kjk, j, k);
            charz->set_bip_entry(kjk, k, j);
        }
    }
    // Reported once after the loop, however many pairs were undefined.
    if (undefined) report_failure(out, "The result would have been undefined.", command_->location(), 1);
    if (!problems_.empty() && problems_.highest_severity >= out.report_threshold)
        problems_.flush(out, "Chueh-Prausnitz correlation", command_->location(), verdict_heading);
}

// ---------------------------------------------------------------------------

void read_regression_variable(Reader& in, Fitter* fitter)
{
    std::string name;
    if (read_data_token(in, name) <= 0) return;
    double values[3];
    int count = 0;
    for (int field = 0; field < 3; ++field) {
        // Preset to missing so that an empty field, which leaves the value alone, can be told from
        // a number.
        double value = kMissing;
        const int status = in.read_double(value);
        if (status < 0) return;
        if (status == 0) break;
        // An empty field keeps the value it had, and these numbers have none to keep.
        if (is_missing(value))
            in.input_error("An empty field stands among the values of variable \"" + name + "\".");
        else
            values[count++] = value;
    }
    // Tested only after the values are read, so the input position is the same with or without a
    // fitter.
    if (fitter == nullptr) return;
    switch (count) {
    case 1: fitter->add_variable(name, values[0], values[0], values[0]); break;
    // The second number fills both remaining arguments: 2 and 5 are passed as 2, 5, 5.
    case 2: fitter->add_variable(name, values[0], values[1], values[1]); break;
    case 3: fitter->add_variable(name, values[0], values[1], values[2]); break;
    default: break;
    }
}

template <>
void UserCmd<Char_Cmd, CharVar_Data>::parse(Reader& in, const std::string&)
{
    read_regression_variable(in, fitter_of(owner->owner));
}

template <>
void UserCmd<Char_Cmd, CharMod_Data>::parse(Reader& in, const std::string& word)
{
    Charz_User& charz_owner = *owner->owner;
    std::string target;
    if (read_data_token(in, target) <= 0) target.clear();
    // Column names are tried before the interaction keywords, so a column matching the same word
    // would win.
    if (const auto* column = comp_dictionary().find_as<CompCol<double>>(target)) {
        auto* made = new CompMod(fitter_of(&charz_owner), word, charz_owner, *this, *column);
        modifier = DynPtr<Modifier>(made);
        made->read(in);
    } else if (keyword_compare("BIN&", target) == 0 || keyword_compare("BIP&", target) == 0) {
        auto* made = new BIPsMod(fitter_of(&charz_owner), word, charz_owner, *this);
        modifier = DynPtr<Modifier>(made);
        made->read(in);
    } else {
        in.unknown_keyword(target);
    }
}

template <>
void UserCmd<Char_Cmd, CharMod_Data>::execute(Writer& out)
{
    // The modifier stays empty when parse did not recognise the target.
    if (modifier) modifier->apply(out);
}

template <>
void UserCmd<Char_Cmd, Chueh_Data>::parse(Reader& in, const std::string& word)
{
    // No target word is read here: the ranges follow the keyword directly, and the inherited read
    // takes the exponent as the amount.
    Charz_User& charz_owner = *owner->owner;
    auto* made = new Chueh(fitter_of(&charz_owner), word, charz_owner, *this);
    modifier = DynPtr<Modifier>(made);
    made->read(in);
}

template <>
void UserCmd<Char_Cmd, Chueh_Data>::execute(Writer& out)
{
    if (modifier) modifier->apply(out);
}

}  // namespace torquinal
