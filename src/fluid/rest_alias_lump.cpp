#include "fluid/rest_alias_lump.h"

#include "command/keyword.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "units/unit_reading.h"

#include <algorithm>

namespace torquinal {

namespace {

const RegisterKey<Charz_User, Restore_Data> rest_key{"REST&", "CHREST&", "CH_REST&", "CH-REST&"};
const RegisterKey<Charz_User, Alias_Data> alias_key{"ALIAS&", "CHALIAS&", "CH_ALIAS&", "CH-ALIAS&"};
const RegisterKey<Charz_User, Lump_Data> lump_key{"LUMP&"};

// One pending term of a lump definition: an optional factor and an optional subject.
struct LumpSlot {
    bool has_number = false;
    double number = 1.0;
    int component = -1;
    const Lump* lump = nullptr;

    bool has_subject() const { return component >= 0 || lump != nullptr; }
};

// Builds the weights of a lump from its terms, in the order they are applied.
class LumpTerms {
public:
    LumpTerms(Reader& in, const Command& command, Lump& lump, int count, bool valid)
        : in_(in), command_(command), lump_(lump), count_(count), valid_(valid)
    {
    }

    void apply(const LumpSlot& slot)
    {
        if (!slot.has_number && !slot.has_subject()) return;
        const double factor = slot.has_number ? slot.number : 1.0;
        if (slot.lump != nullptr) {
            if (!valid_) return;
            const std::size_t n = std::min(lump_.weights.size(), slot.lump->weights.size());
            for (std::size_t i = 0; i < n; ++i) lump_.weights[i] += factor * slot.lump->weights[i];
            return;
        }
        // A term without subject takes the component after the last one a term named.
        const int k = slot.component >= 0 ? slot.component : last_component_ + 1;
        last_component_ = k;
        if (k < count_) {
            if (valid_) lump_.weights[std::size_t(k)] += factor;
            return;
        }
        if (factor == 0.0) return;
        in_.error({"Invalid component for lumped fraction \"" + lump_.name + "\".", command_.location(),
                   "Undefined component " + std::to_string(k + 1) + " cannot be included in the lumping."});
    }

    /// True when a term without subject would fall past the last component.
    bool past_last_component() const { return last_component_ + 1 >= count_; }

private:
    Reader& in_;
    const Command& command_;
    Lump& lump_;
    int count_;
    bool valid_;
    int last_component_ = -1;
};

// A component (first) or a lump of the current characterisation named by the word.
bool find_subject(const Charzation* charz, const std::string& word, LumpSlot& slot)
{
    if (charz == nullptr) return false;
    const int k = charz->find_component(word);
    if (k >= 0) {
        slot.component = k;
        return true;
    }
    for (const PtrTo<const Lump>& held : charz->lumps()) {
        if (keyword_compare(held->name, word) == 0) {
            slot.lump = held.get();
            return true;
        }
    }
    return false;
}

}  // namespace

Charzation* restore_charzation(Charz_User& owner, const std::string& word)
{
    Charzation* found = nullptr;
    for (const DynPtr<Charzation>& held : owner.charzations()) {
        if (held->has_name(word)) {
            found = held.get();
            break;
        }
    }
    if (found == nullptr) return owner.current_charzation();
    owner.move_to_front(found);
    return owner.current_charzation(found);
}

std::vector<std::string> lump_note_lines(const Lump& lump, const Charzation* charz)
{
    std::vector<std::string> lines;
    std::string line = "Lump " + lump.name + " =";
    const std::size_t indent = line.size();
    bool any = false;
    const int n = charz != nullptr ? std::min(charz->count(), int(lump.weights.size())) : 0;
    for (int i = 0; i < n; ++i) {
        const double w = lump.weights[std::size_t(i)];
        if (w == 0.0) continue;
        std::string term = " " + charz->component(i).name.name();
        if (w != 1.0) {
            const std::string shown = format_general(w, 8);
            if (shown != "1") term += " (" + shown + ")";
        }
        term += ",";
        if (line.size() + term.size() > 80) {
            lines.push_back(line);
            line = std::string(indent, ' ');
        }
        line += term;
        any = true;
    }
    if (any) line.pop_back();
    else line.back() = '/';
    lines.push_back(line);
    return lines;
}

// ---------------------------------------------------------------------------

template <>
void UserCmd<Charz_User, Restore_Data>::parse(Reader& in, const std::string&)
{
    name = in.word_on_line();
    Charzation* before = owner->current_charzation();
    if (immediate) execute(in);
    else restore_charzation(*owner, name);
    Charzation* now = owner->current_charzation();
    if (now == before && (now == nullptr || !now->has_name(name)))
        in.input_error("Cannot restore nonexistent characterization \"" + name + "\".");
}

template <>
void UserCmd<Charz_User, Restore_Data>::execute(Writer& out)
{
    Charzation* before = owner->current_charzation();
    Charzation* now = restore_charzation(*owner, name);
    if (now == before || now == nullptr || !output_list_active(out.messages())) return;
    std::string text = "Now restoring characterization \"" + now->name() + "\"";
    if (compare_no_case(name, now->name()) != 0) text += " via alias \"" + name + "\"";
    write_note(out.messages(), text + ".");
}

template <>
void UserCmd<Charz_User, Alias_Data>::parse(Reader& in, const std::string&)
{
    alias = in.word_on_line();
    if (immediate) {
        execute(in);
        return;
    }
    if (Charzation* charz = owner->current_charzation()) charz->add_alias(alias);
    else in.input_error("No characterization exists for alias \"" + alias + "\".");
}

template <>
void UserCmd<Charz_User, Alias_Data>::execute(Writer& out)
{
    Charzation* charz = owner->current_charzation();
    if (charz == nullptr || !charz->add_alias(alias)) return;
    if (output_list_active(out.messages()))
        write_note(out.messages(),
                   "Characterization \"" + charz->name() + "\" now has the alias \"" + alias + "\".");
}

template <>
void UserCmd<Charz_User, Lump_Data>::parse(Reader& in, const std::string&)
{
    valid = true;
    Lump built;
    const Charzation* charz = owner->current_charzation();

    auto refuse = [&](const std::string& reason) {
        std::vector<std::string> lines{"Lumped fraction \"" + built.name + "\" cannot be defined."};
        for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
        lines.push_back(reason);
        in.error(lines, 80);
        valid = false;
    };

    // The name: a number (or an empty field) in its place is refused, its text kept.
    bool ended = false;
    int status = in.lexer().read_number();
    while (status < 0 && in.pop_include()) status = in.lexer().read_number();
    if (status > 0) {
        FileReader& lexer = in.lexer();
        built.name = lexer.pending < 0 ? std::string() : lexer.token;
        lexer.pending = 0;
        in.recent_word = built.name;
        refuse("Lumped fraction names cannot appear empty or numerical.");
    } else {
        const bool data_ended =
            (in.lexer().flags & (FileReader::kSlashEnded | FileReader::kNoMoreLines)) != 0;
        const int token = status < 0 ? -1 : data_ended ? 0 : read_data_token(in, built.name);
        if (token <= 0) {
            built.name.clear();
            // Nothing follows on this command's data: no terms either.
            ended = true;
            refuse("Lumped fraction names cannot appear empty or numerical.");
        } else if (charz != nullptr && charz->find_component(built.name) >= 0) {
            refuse("Lumped fraction names cannot match component names.");
        }
    }

    const int count = charz != nullptr ? charz->count() : 0;
    built.weights.assign(std::size_t(count), 0.0);

    if (!ended) {
        // Items pair up in two slots; once the second holds anything the first is one term.
        // Terms are read (and undefined components reported) even for a refused name, so
        // that they are not taken for keywords.
        LumpTerms terms(in, *this, built, count, valid);
        LumpSlot first;
        LumpSlot second;
        auto shift_if_second = [&](const LumpSlot& filled) {
            if (&filled != &second) return;
            terms.apply(first);
            first = second;
            second = LumpSlot{};
        };
        // Every pass consumes one item; the definition ends at the first word that names
        // nothing, at '/', or at the end of the input.
        for (;;) {
            double number = 1.0;   // an empty field counts as 1
            const int r = in.read_double(number);
            if (r < 0) break;
            if (r > 0) {
                LumpSlot& target = first.has_number ? second : first;
                target.has_number = true;
                target.number = number;
                shift_if_second(target);
                // Zero factors past the last component are ignored, and so would be every
                // further copy of a repeated zero but the last, which may pair with a name.
                if (!second.has_number && !first.has_subject() && first.number == 0.0 &&
                    terms.past_last_component())
                    in.skip_copies_of(0.0);
                continue;
            }
            if ((in.lexer().flags & (FileReader::kSlashEnded | FileReader::kNoMoreLines)) != 0) break;
            std::string word;
            if (read_data_token(in, word) <= 0) break;
            LumpSlot found;
            if (!find_subject(charz, word, found)) {
                in.push_back();
                break;
            }
            LumpSlot& target = first.has_subject() ? second : first;
            target.component = found.component;
            target.lump = found.lump;
            shift_if_second(target);
        }
        terms.apply(first);
        terms.apply(second);
    }

    lump = DynPtr<const Lump>(new Lump(std::move(built)));
    if (!valid) return;
    if (immediate) execute(in);
    else owner->add_lump(lump);
}

template <>
void UserCmd<Charz_User, Lump_Data>::execute(Writer& out)
{
    if (!lump) return;
    if (valid) owner->add_lump(lump);
    if (!output_list_active(out.results())) return;
    std::vector<std::string> lines{"New lumped fraction definition."};
    for (std::string& line : lump_note_lines(*lump, owner->current_charzation()))
        lines.push_back(std::move(line));
    write_note(out.results(), lines);
}

}  // namespace torquinal
