/*
 * Reads the block of the expansion experiment, checks the names its rows give to stage fluids, and
 * puts those fluids away while stages run. The command's parse builds the experiment and has it
 * read itself; sub-keywords met on the way write the basis and the saturation request straight
 * into the experiment that owns them. The table has to be read first, because that step raises the
 * shared experiment counter and sets the characterisation used by the calculation section, the row
 * records and the stored state names. Evaluations then go through the command's reset and execute.
 */
#include "expt/pvtz_expa.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"
#include "process/collector.h"
#include "table/vec_table_head.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, EXPA_Data> expa_key{"EXP&", "CCE&", "SWEL&"};
const RegisterKey<PVTzEXPA, ExpSatP_Data> satp_key{"SATP&", "PSAT&"};
const RegisterKey<PVTzEXPA, ExpBubP_Data> bubp_key{"BUBP&", "PBUB&"};
const RegisterKey<PVTzEXPA, ExpDewP_Data> dewp_key{"DEWP&", "PDEW&"};
const RegisterKey<PVTzEXPA, ExpBasis_Data> basis_key{"BAS&"};

// Names are matched by keyword_compare instead of plain equality, so the reserved entries are
// tested under the keyword rules.
bool contains(const NameList& names, const std::string& name)
{
    for (const std::string& held : names)
        if (keyword_compare(held, name) == 0) return true;
    return false;
}

// The next token of the command's data on the current line; 0 when there is none.
int token_on_this_line(Reader& in, std::string& word)
{
    // The allowance needs a named object: it has to outlive the read in the return statement.
    const LineAllowance this_line_only(in, 0);
    return read_data_token(in, word);
}

}  // namespace

const char* saturation_kind_label(int kind)
{
    static const char* const labels[] = {"Meaningless", "Saturation", "Bubble Point",
                                         "Dew Point",   "Critical",   "Pseudo-Vapor"};
    // Codes outside 0 to 5 fall back to the first label, so -1 or 6 gives "Meaningless" and the
    // array is not read out of bounds.
    return kind >= 0 && kind <= 5 ? labels[kind] : labels[0];
}

std::string experiment_state_name(int store_kind, int experiment, int stage)
{
    char text[64];
    // Numbers are padded to three digits, so experiment 1 at stage 4 ends in "_Expt_001_Stg_004",
    // while 1000 simply becomes wider. Text beyond 63 characters is cut.
    std::snprintf(text, sizeof text, "%s_Expt_%03d_Stg_%03d", store_kind_name(store_kind), experiment, stage);
    return text;
}

// One mole agrees with the initial basis_kind of 0, so a block without "BAS&" has a consistent
// basis.
PVTzEXPA::PVTzEXPA() : basis_amount(1.0, find_unit(Quantity::mole, "MOL")) {}

PVTzEXPA::~PVTzEXPA() = default;

KeywordTable& PVTzEXPA::keyword_table()
{
    // Built on the first call, so keys registered during static initialisation find a constructed
    // table whatever the order of the source files.
    static KeywordTable table;
    return table;
}

void PVTzEXPA::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* PVTzEXPA::find_keyword(const std::string& word)
{
    // The own table is asked first, so a word held in both tables gets this class's meaning.
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return PVTzExpt::find_keyword(word);
}

const std::string& PVTzEXPA::title() const
{
    static const std::string text = "Expansion Without Fluid Removal";
    return text;
}

std::string PVTzEXPA::display_name() const
{
    return identifier.empty() ? title() : identifier;
}

void PVTzEXPA::set_basis(Reader& in)
{
    const char* const names[] = {"mole", "mass", "volume"};
    const UnitFamily* const families[] = {&unit_family(Quantity::mole), &unit_family(Quantity::mass),
                                          &unit_family(Quantity::volume)};
    UnitValue amount;
    // The result is an index into both arrays and becomes basis_kind, so their order must stay
    // mole, mass, volume: an amount matched by the mass entry gives 1. A negative result or a
    // missing amount leaves the earlier basis in place.
    const int which = read_unit_value(amount, in, names, families, 3, 0);
    if (which >= 0 && !amount.missing()) {
        basis_amount = amount;
        basis_kind = which;
    }
    // The test is on the stored basis, not on the amount just read. A line without an amount
    // therefore passes with the default of 1 mol, while 0 or a negative amount has already been
    // stored when the error is raised.
    if (basis_amount.value > 0.0) return;
    std::vector<std::string> lines{"Illegal experiment basis (" + format_general(basis_amount.display()) + " " +
                                   basis_amount.unit_label() + ")."};
    for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
    lines.push_back("Basis amount must be positive.");
    in.error(lines);
}

void PVTzEXPA::parse_conditions(Reader& in, int kind)
{
    // The last of the saturation keywords decides the kind. Pressure, weight and guess keep their
    // earlier values unless this line gives new ones.
    saturation_kind = kind;
    const char* const names[] = {"pressure"};
    const UnitFamily* const families[] = {&unit_family(Quantity::pressure)};
    UnitValue pressure;
    if (read_unit_value(pressure, in, names, families, 1, 0) >= 0) {
        // A unit without a value changes just the unit of the stored pressure, which itself
        // remains as it was.
        if (!pressure.missing()) measured_saturation = pressure;
        else if (pressure.unit != nullptr) measured_saturation.unit = pressure.unit;
    }
    static const Keyword weight_words({"WT", "WGT", "WGH&", "WEIG&"});
    std::string word;
    // Options may come in either order and may repeat, the later one winning; the loop ends with
    // the line or at the first unknown word.
    while (token_on_this_line(in, word) > 0) {
        if (weight_words.matches(word)) {
            in.read_double(saturation_weight);
        } else if (compare_no_case(word, "GUESS") == 0) {
            UnitValue start;
            if (read_unit_value(start, in, names, families, 1, 0) >= 0) {
                if (!start.missing()) guess = start;
                else if (start.unit != nullptr) guess.unit = start.unit;
            }
        } else {
            // The unknown word goes back to the reader, so that whoever reads next still sees it;
            // otherwise it would be lost.
            in.push_back();
            break;
        }
    }
}

void PVTzEXPA::check_mixture_name(int stage, const std::string& name, EOSLab& lab, const NameList& reserved,
                                  NameList& row_names, ErrorList& errors, bool collector_allowed)
{
    if (name.empty()) return;
    if (collector_allowed) {
        // Collectors are tried before the reserved and duplicate tests, and their names do not
        // enter row_names. Several phases of one row may therefore go to the same collector.
        if (Collector* collector = lab.find_collector(name)) {
            if (lab.cell().charzation() == nullptr)
                errors.add_error("Collectors cannot store fluids without a prior fluid characterization");
            else
                collector->check_charzation(lab.cell());
            return;
        }
    }
    // The text starts with the closing quote of the name, so both messages below must end their
    // opening part with a quote followed by the name.
    const std::string where = "\" for storing a fluid at stage " + std::to_string(stage);
    if (contains(reserved, name)) {
        errors.add_error("Illegal mixture name \"" + name + where);
        return;
    }
    if (contains(row_names, name)) {
        errors.add_error("Duplicate mixture name \"" + name + where);
        return;
    }
    // Only names that passed both tests are recorded. The caller empties the list for each row, so
    // a name may return in a later row but not within one.
    row_names.push_back(name);
    if (!lab.find_mixture(name)) lab.get_mixture(name);
}

void PVTzEXPA::make_records(const Table& table, ExptData& row, ExptData& positions, ExptData& reset) const
{
    const Charzation* charz = expt_column_state().charzation;
    const int lumps = charz != nullptr ? static_cast<int>(charz->lumps().size()) : 0;
    // Vectors hold components first, then lumps. With 5 components and 2 lumps the count starts at
    // 7, and a head with index 9 raises it to 10.
    int elements = charz != nullptr ? charz->count() + lumps : 0;
    std::vector<std::pair<std::string, Keyword*>> entries;
    if (const KeywordTable* dictionary = table.dictionary()) entries = dictionary->entries();
    // Heads made for a characterisation with more components than the current one must not
    // reach past the vectors: every vector takes the largest element any head addresses.
    auto cover = [&elements](const Keyword* keyword) {
        if (const auto* head = dynamic_cast<const ExptCompCol*>(keyword))
            elements = std::max(elements, static_cast<int>(head->index) + 1);
    };
    for (const auto& entry : entries) cover(entry.second);
    // The table's own columns are covered as well as the dictionary, since set_index and later row
    // reads go through the column heads.
    for (std::size_t c = 0; c < table.column_count(); ++c) cover(table.column_at(c)->heading);
    reset = ExptData(std::max(lumps, elements), elements);
    // Every member a head of the dictionary addresses starts missing; the column positions
    // are those of the leftmost column of each member.
    for (const auto& entry : entries)
        if (const auto* head = dynamic_cast<const AnyColHead*>(entry.second)) head->set_default(reset);
    positions = reset;
    // Walking from right to left lets the leftmost column write last: if columns 1 and 4 address
    // one member, 4 is stored first and then replaced by 1. The test before the decrement also
    // handles a table without columns.
    for (std::size_t c = table.column_count(); c-- > 0;)
        table.column_at(c)->heading->set_index(positions, static_cast<int>(c));
    row = reset;
}

void PVTzEXPA::parse(Command& command, EOSLab& lab, Reader& in)
{
    parse_data_table(command, lab, in);
    CalcSection section(command, lab, in, "Experiment", "experiment", expt_column_state().counter, 0);
    ErrorList& errors = lab.calc_errors;

    ExptData row, positions, reset;
    make_records(measured, row, positions, reset);
    // A name member of the positions record is non-empty when some column addresses it, so tables
    // without name columns skip the walk over the rows.
    const bool names_given = !positions.feed_1.empty() || !positions.feed_2.empty() || !positions.eql.empty() ||
                             !positions.eqv.empty() || !positions.nfl.empty() || !positions.nfv.empty();
    if (names_given) {
        const NameList reserved{"TANK&", "MOLE&", "MASS&", "TMOLE&", "TMASS&", "EQL&",
                                "EQV&",  "NFL&",  "NFV&",  "FEED",   "INJ&"};
        NameList row_names;
        for (std::size_t i = 0; i < measured.row_count(); ++i) {
            row_names.clear();
            // Starting from the reset record keeps a name of the previous row from lingering where
            // this row has none.
            row = reset;
            measured.get_row(i, row);
            const int stage = static_cast<int>(i) + 1;
            // Feed names are checked first and share row_names with the phases, so a phase mixture
            // may not reuse a feed name of its row. Feeds may not name collectors.
            for (const std::string* name : {&row.feed_1, &row.feed_2})
                check_mixture_name(stage, *name, lab, reserved, row_names, errors, false);
            for (const std::string* name : {&row.eql, &row.eqv, &row.nfl, &row.nfv})
                check_mixture_name(stage, *name, lab, reserved, row_names, errors, true);
        }
    }
    // Findings below the reader's threshold are dropped by the clear that follows, which also
    // keeps the laboratory's shared list from carrying them into later calculations.
    if (errors.highest_severity >= in.report_threshold)
        errors.flush(in, section.lower_title(), command.location(), validity_heading);
    errors.clear();
    section.close();
}

void PVTzEXPA::stage_fluid_names(int stage, const std::string& name, const Tank& stream, EOSLab& lab,
                                 int store_kind)
{
    if (name.empty()) return;
    if (store_kind >= kStoreEQL && store_kind <= kStoreNFV) {
        if (Collector* collector = lab.find_collector(name)) {
            // The collector is given the laboratory's cell, not the stream, so the cell must still
            // be in the stage's state when this is called.
            collector->store(lab.cell(), store_kind,
                             experiment_state_name(store_kind, expt_column_state().counter, stage));
            return;
        }
    }
    PtrTo<Tank> mixture = lab.find_mixture(name);
    // Parsing normally made the mixture already; this covers a name that has none at run time.
    if (!mixture) mixture = lab.get_mixture(name);
    mixture->assign(stream);
}

template <>
void UserCmd<EOSLab, EXPA_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzEXPA>(*this, in);
}

template <>
void UserCmd<EOSLab, EXPA_Data>::reset(Writer&)
{
    // Clears the shared column state, not what was parsed: the counter returns to 0, so the next
    // run is numbered 1.
    experiment->reset();
}

template <>
void UserCmd<EOSLab, EXPA_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<PVTzEXPA, ExpSatP_Data>::parse(Reader& in, const std::string&)
{
    owner->parse_conditions(in, kSaturation);
}

template <>
void UserCmd<PVTzEXPA, ExpBubP_Data>::parse(Reader& in, const std::string&)
{
    owner->parse_conditions(in, kBubblePoint);
}

template <>
void UserCmd<PVTzEXPA, ExpDewP_Data>::parse(Reader& in, const std::string&)
{
    owner->parse_conditions(in, kDewPoint);
}

template <>
void UserCmd<PVTzEXPA, ExpBasis_Data>::parse(Reader& in, const std::string&)
{
    // Acts while the block is read, so with several "BAS&" lines the last one that gives an amount
    // stands.
    owner->set_basis(in);
}

}  // namespace torquinal
