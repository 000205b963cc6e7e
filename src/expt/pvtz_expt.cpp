/*
 * Reads an experiment's measured-data block and maintains the dictionary that turns column
 * headings into record members. Component and lump heads must be entered before the tables are
 * read, because headings are looked up in that dictionary. One static state is shared by all
 * experiments, so each keeps a copy of the dictionary its reading produced and loads it back when
 * it runs. The state also remembers the catalogue and characterisation it was built for, which
 * decides whether the next reading can extend it or must start again.
 */
#include "expt/pvtz_expt.h"

#include <algorithm>

#include "fluid/charzation.h"
#include "io/reader.h"
#include "lab/eos_lab.h"
#include "table/table_labels.h"

namespace torquinal {

namespace {

const RegisterKey<PVTzExpt, Expt_ID_Data> id_key{"ID"};

void rebuild_dictionary(ExptColumnState& state, const KeywordTable& catalog)
{
    // Assigning the catalogue drops the component heads of the earlier characterisation from the
    // dictionary; the state's list of heads still keeps them alive.
    state.dictionary = catalog;
    state.dictionary.set_first(catalog.first());
}

// The spelling of `keyword` that compares equal to `spelling`.
std::string colliding_spelling(const Keyword& keyword, const std::string& spelling)
{
    for (const std::string& s : keyword.spellings())
        if (keyword_compare(s, spelling) == 0) return s;
    return keyword.name();
}

}  // namespace

ExptColumnState& expt_column_state()
{
    static ExptColumnState state;
    return state;
}

// The table points at the shared working dictionary, not at this experiment's copy, so a run has
// to load the copy before it relies on the table's dictionary.
PVTzExpt::PVTzExpt() : measured(&expt_column_state().dictionary, true) {}

PVTzExpt::~PVTzExpt() = default;

KeywordTable& PVTzExpt::keyword_table()
{
    static KeywordTable table;
    return table;
}

void PVTzExpt::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* PVTzExpt::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

const KeywordTable& PVTzExpt::column_catalog() const
{
    return ExptColumnCatalog::instance();
}

bool PVTzExpt::enter_head(ExptCompCol& head, Reader* in)
{
    KeywordTable& dictionary = expt_column_state().dictionary;
    if (dictionary.first() == nullptr) dictionary.set_first(&head);
    bool entered = true;
    for (const std::string& spelling : head.spellings()) {
        if (Keyword* other = dictionary.find_conflict(spelling)) {
            // Two component or lump names that lead to one column keyword: the table could
            // not tell their columns apart.
            if (in != nullptr) {
                in->input_error("The column keyword \"" + spelling + "\" (" + first_label(&head) +
                                ") collides with \"" + colliding_spelling(*other, spelling) + "\" (" +
                                first_label(dynamic_cast<const Heading*>(other)) + ").");
            }
            // Only the colliding spelling is left out. The head's other spellings are still
            // entered, although the result is false.
            entered = false;
            continue;
        }
        dictionary.insert(&head, 0);
    }
    return entered;
}

void PVTzExpt::make_heads(const std::string& label_name, const std::string& spelling_name, std::size_t index,
                          std::size_t lump_index, bool lump, Reader* in)
{
    ExptColumnState& state = expt_column_state();
    for (const CompTemplate& pattern : component_templates()) {
        // Leaving the loop here relies on the lump-only templates standing at the end of the list.
        if (pattern.lump_only && !lump) break;
        // Lump-only templates count lumps from 0, the others count elements with lumps after the
        // components. With 5 components, the second lump gets index 1 in the former and 6 in the
        // latter.
        DynPtr<ExptCompCol> head =
            make_component_head(pattern, pattern.lump_only ? lump_index : index, label_name, spelling_name);
        // The list takes ownership before the head is entered, since the dictionary is given a
        // plain pointer.
        state.heads.push_back(head);
        // One name's collision is reported once.
        if (!enter_head(*head, in)) in = nullptr;
    }
}

void PVTzExpt::add_component_columns(Reader* in)
{
    const Charzation* charz = expt_column_state().charzation;
    if (charz == nullptr) return;
    for (int i = 0; i < charz->count(); ++i) {
        const UserWord& name = charz->component(i).name;
        make_heads(name.name(), name.pattern(), std::size_t(i), 0, false, in);
    }
}

void PVTzExpt::add_pseudo_columns(Reader* in)
{
    ExptColumnState& state = expt_column_state();
    const Charzation* charz = state.charzation;
    if (charz == nullptr) return;
    const int lumps = static_cast<int>(charz->lumps().size());
    // Starts after the lumps that already have heads: if 2 had them and there are now 3, only
    // index 2 is handled.
    for (int j = state.lump_count; j < lumps; ++j) {
        const std::string& name = charz->lumps()[std::size_t(j)]->name;
        make_heads(name, name, std::size_t(charz->count() + j), std::size_t(j), true, in);
    }
    state.lump_count = lumps;
}

void PVTzExpt::parse_data_table(Command&, EOSLab& lab, Reader& in)
{
    ExptColumnState& state = expt_column_state();
    ++state.counter;
    // Reading may change the working dictionary, so no experiment may assume that its copy is
    // still loaded.
    state.loaded = nullptr;
    const std::size_t made_before = state.heads.size();
    const Charzation* charz = lab.current_charzation();
    const KeywordTable& catalog = column_catalog();
    // Both are compared by address; the same catalogue and characterisation let this experiment
    // reuse the heads already entered.
    if (&catalog != state.catalog || charz != state.charzation) {
        state.catalog = &catalog;
        rebuild_dictionary(state, catalog);
        state.charzation = charz;
        // The rebuilt dictionary has no lump heads, so the count must restart at 0 for the call
        // below to make them all.
        state.lump_count = 0;
        add_component_columns(&in);
    }
    add_pseudo_columns(&in);
    // Copied once component and lump heads are in, so the copy is complete for this experiment's
    // runs.
    dictionary_ = state.dictionary;
    component_head_count = static_cast<int>(state.heads.size() - made_before);

    std::string word;
    if (read_block(in, word, true) >= 0 && compare_no_case(word, "END") != 0) {
        // Tables up to the block's "END"; a heading line after a table's rows starts another
        // table, merged into the first by column position.
        while (measured.read(in, nullptr, EndWord::leave) > 0) {
        }
        const LineAllowance any_line(in, -1);
        // The table reader leaves "END" in the input, and it is consumed here; a different word is
        // handed back for the next reader.
        if (in.read_token(word) > 0 && compare_no_case(word, "END") != 0) in.push_back();
    }
    // Done after reading, so a block that ends without a table still gets the stage column.
    measured.find_or_add_column(stage_head(), nullptr);
}

void PVTzExpt::reset()
{
    ExptColumnState& state = expt_column_state();
    state.counter = 0;
    // Without a characterisation on record, a later reading with one rebuilds the dictionary. The
    // loaded mark is kept, so an experiment that also ran last need not copy its dictionary again.
    state.charzation = nullptr;
}

void restart_expt_column_state()
{
    ExptColumnState& state = expt_column_state();
    state.loaded = nullptr;
    // A null catalogue never equals a real one, which forces the next reading to rebuild even if
    // the new characterisation has the old one's address.
    state.catalog = nullptr;
    state.charzation = nullptr;
    state.counter = 0;
    state.lump_count = 0;
}

void PVTzExpt::prepare_component_columns(EOSLab& lab, Writer&)
{
    ExptColumnState& state = expt_column_state();
    ++state.counter;
    const Charzation* charz = lab.current_charzation();
    // The dictionary this experiment's reading made holds the catalogue's heads and every head
    // of its characterisation, its own among them: exactly what rebuilding the dictionary and
    // entering this experiment's heads again gives, without checking every spelling anew.
    if (state.loaded != this) {
        // The copy goes into the same shared object, so the address held by the measured table
        // stays valid.
        state.dictionary = dictionary_;
        state.loaded = this;
    }
    state.catalog = &column_catalog();
    state.charzation = charz;
    state.lump_count = charz != nullptr ? static_cast<int>(charz->lumps().size()) : 0;
}

template <>
void UserCmd<PVTzExpt, Expt_ID_Data>::parse(Reader& in, const std::string&)
{
    const std::string word = in.word_on_line();
    // Without a word on the line, the identifier given earlier is kept.
    if (!word.empty()) owner->identifier = word;
}

}  // namespace torquinal
