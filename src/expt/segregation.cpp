/*
 * Reads the segregation experiment's input and holds the depth arithmetic its run relies on.
 * Parsing lets the base class read the block, gives the measured table a zone column if it lacks
 * one, then records the depth of each row, both in row order and by depth. The contact and damping
 * words reach the experiment through its own keyword table. The free functions work on plain
 * values, without a cell: they split the rows into an upward and a downward sweep, choose zone
 * labels and the snapshot a step starts from, and find where contact rows go.
 */
#include "expt/segregation.h"

#include <algorithm>

#include "base/missing.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "lab/calc_section.h"
#include "lab/column_commands.h"
#include "table/any_column.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, GSEG_Data> gseg_key{"SEG", "SEGR&", "GRA&", "GSEG&"};
const RegisterKey<PVTzGSEG, ExpGOC_Data> goc_key{"GOC"};
const RegisterKey<PVTzGSEG, GS_Damp_Data> damp_key{"DAMP&"};

// Rows of one depth in a by-depth order keep their row order; a row without depth comes first.
bool shallower(const DepthRecord& a, const DepthRecord& b)
{
    return a.depth < b.depth;
}

}  // namespace

void plan_sweeps(const std::vector<DepthRecord>& rows, double reference, std::vector<DepthPass>& sweep1,
                 std::vector<DepthPass>& sweep2)
{
    sweep1.clear();
    sweep2.clear();
    DepthPass at_reference{reference, {}};
    for (const DepthRecord& r : rows)
        if (r.depth == reference) at_reference.rows.push_back(r.row);
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        if (is_missing(r->depth)) at_reference.rows.push_back(r->row);
    // This pass is added even when it has no rows, so a size of 1 in the loop below means that no
    // pass above the reference is open yet.
    sweep1.push_back(at_reference);

    std::vector<DepthRecord> sorted;
    for (const DepthRecord& r : rows)
        if (!is_missing(r.depth) && r.depth != reference) sorted.push_back(r);
    std::stable_sort(sorted.begin(), sorted.end(), shallower);

    // Above the reference: decreasing depth, rows of one depth from the last to the first.
    for (auto r = sorted.rbegin(); r != sorted.rend(); ++r) {
        // With the reference at 1000 and rows 0 to 3 at 900, 800, 900 and 1100, sweep 1 becomes
        // 1000 without rows, 900 with rows 2 and 0, then 800 with row 1; row 3 is left for sweep
        // 2.
        if (r->depth > reference) continue;
        if (sweep1.size() == 1 || sweep1.back().depth != r->depth) sweep1.push_back({r->depth, {}});
        sweep1.back().rows.push_back(r->row);
    }
    // Below it: increasing depth, rows of one depth in row order, after a pass at the reference.
    sweep2.push_back({reference, {}});
    for (const DepthRecord& r : sorted) {
        if (r.depth < reference) continue;
        if (sweep2.size() == 1 || sweep2.back().depth != r.depth) sweep2.push_back({r.depth, {}});
        sweep2.back().rows.push_back(r.row);
    }
}

const std::string& zone_text(int phase_count, double vapor, double liquid)
{
    // The texts are static because a reference to one is returned. All are seven characters wide,
    // and mark_tar_labels searches for these exact spellings, padding included.
    static const std::string gas = "  Gas  ", oil = "  Oil  ", saturated_gas = "Gas-Oil", saturated_oil = "Oil-Gas",
                             gas_oil = "Gas+Oil", oil_gas = "Oil+Gas";
    // A negative flash (phase count 1) is one phase too.
    if (phase_count < 2) return vapor > 0.5 ? gas : oil;
    // The test is for exact zero, so a tiny liquid fraction that is not zero still gives a
    // two-phase label.
    if (liquid == 0.0) return saturated_gas;
    if (vapor == 0.0) return saturated_oil;
    return vapor > 0.5 ? gas_oil : oil_gas;
}

void mark_tar_labels(const std::vector<double>& depths, std::vector<std::string>& labels)
{
    // Sorting indices leaves `depths` and `labels` in list order, which lets the caller match the
    // new labels to its rows by position.
    std::vector<std::size_t> order(labels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&depths](std::size_t a, std::size_t b) { return depths[a] < depths[b]; });

    std::size_t k = 0;
    while (k < order.size() && labels[order[k]] != "  Oil  " && labels[order[k]] != "Oil-Gas") ++k;
    if (k == order.size()) return;
    const double oil_depth = depths[order[k]];
    double first_changed = kMissing;
    for (; k < order.size(); ++k) {
        std::string& label = labels[order[k]];
        const double depth = depths[order[k]];
        if (depth == oil_depth) continue;
        // For "  Oil  " at 10, "Gas+Oil" at 20 and "  Oil  " at 30, the second label becomes
        // "Oil+Tar" and sets the first change at 20; the third holds no "Gas" but lies deeper than
        // 20, so it becomes "  Tar  ".
        const bool below_change = !is_missing(first_changed) && depth > first_changed;
        if (!below_change && label.find("Gas") == std::string::npos) continue;
        if (is_missing(first_changed)) first_changed = depth;
        // "Oil" has to be replaced before "Gas": in the other order the "Oil" just written for
        // "Gas" would be the first one found and would turn into "Tar".
        const std::size_t oil = label.find("Oil");
        if (oil != std::string::npos) label.replace(oil, 3, "Tar");
        const std::size_t gas = label.find("Gas");
        if (gas != std::string::npos) label.replace(gas, 3, "Oil");
    }
}

std::vector<std::size_t> contact_places(const std::vector<DepthRecord>& list, double contact, bool sweep1)
{
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const double d1 = list[i].depth, d2 = list[i + 1].depth;
        if (is_missing(d1) || is_missing(d2)) continue;
        // The product is negative when the contact lies strictly between the two depths, whichever
        // is deeper. For depths 900, 1000, 1100 and a contact at 1000, sweep 1 gives place 0 and
        // sweep 2 gives place 1.
        const bool between = (contact - d1) * (contact - d2) < 0.0;
        // On a row's own depth the contact goes on the side the sweep comes from.
        const double near = sweep1 ? std::max(d1, d2) : std::min(d1, d2);
        if (between || (d1 != d2 && contact == near)) places.push_back(i);
    }
    return places;
}

int step_start(double target, double previous, double reference, double last_start, double previous_product)
{
    const double span = reference - target;
    if (span == 0.0 || is_missing(previous) || (reference - previous) * span < 0.0) return 0;
    const double height = previous - target;
    // With the reference at 1000, the previous depth 900 and the target 800, span is 200 and
    // height 100, so a one-phase state continues from 900. With two phases it starts from the last
    // start if that is, say, 950, but from the reference if it is 700.
    if (previous_product <= 0.0 && span * height >= 0.0) return 2;
    if ((last_start - target) * span >= 0.0) return 1;
    return 0;
}

PVTzGSEG::PVTzGSEG() = default;

PVTzGSEG::~PVTzGSEG() = default;

KeywordTable& PVTzGSEG::keyword_table()
{
    // The table is built on the first call, so a key registered during static initialization finds
    // it ready.
    static KeywordTable table;
    return table;
}

void PVTzGSEG::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* PVTzGSEG::find_keyword(const std::string& word)
{
    // The experiment's own words are tried first and so win over a word of the same spelling in
    // the expansion's table.
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return PVTzEXPA::find_keyword(word);
}

const KeywordTable& PVTzGSEG::column_catalog() const
{
    return SegColumnCatalog::instance();
}

const std::string& PVTzGSEG::title() const
{
    static const std::string text = "Gravitational Segregation";
    return text;
}

void PVTzGSEG::parse(Command& command, EOSLab& lab, Reader& in)
{
    // This is set before the block is read because parse_damping needs it and returns without
    // reading anything while it is null.
    laboratory = &lab;
    PVTzEXPA::parse(command, lab, in);
    if (measured.find_column(zone_head(), 0) < 0) measured.find_or_add_column(zone_head(), nullptr);
    collect_depth_records();
}

void PVTzGSEG::collect_depth_records()
{
    by_row.clear();
    std::vector<AnyColumn*> depth_columns;
    for (int c = measured.find_column(depth_head(), 0); c >= 0; c = measured.find_column(depth_head(), c + 1))
        depth_columns.push_back(measured.column_at(static_cast<std::size_t>(c)));
    ExptData record;
    for (std::size_t i = 0; i < measured.row_count(); ++i) {
        // The row index stays the row's identity after sorting and after contact rows are
        // inserted. Where the table has several depth columns, the first one with a value in this
        // row gives its depth.
        DepthRecord r{kMissing, static_cast<int>(i)};
        for (const AnyColumn* column : depth_columns) {
            if (column->is_missing(i)) continue;
            column->load_into_record(i, record);
            r.depth = record.depth;
            break;
        }
        by_row.push_back(r);
    }
    by_depth = by_row;
    std::stable_sort(by_depth.begin(), by_depth.end(), shallower);
}

void PVTzGSEG::parse_goc(Reader& in)
{
    contact_requested = true;
    const char* const names[] = {"distance"};
    const UnitFamily* const families[] = {&unit_family(Quantity::distance)};
    UnitValue depth;
    // The contact counts as requested even when no depth follows the word; a depth that is absent
    // or missing leaves the earlier measured contact as it was.
    if (read_unit_value(depth, in, names, families, 1, 0) >= 0 && !depth.missing()) measured_contact = depth;
    static const Keyword weight_words({"WT", "WGT", "WGH&", "WEIG&"});
    std::string word;
    // Weight words may repeat, each reading into the same weight. The first other word is pushed
    // back so that the caller can read it.
    while (read_data_token(in, word) > 0) {
        if (!weight_words.matches(word)) {
            in.push_back();
            break;
        }
        in.read_double(contact_weight);
    }
}

void PVTzGSEG::parse_damping(Reader& in)
{
    const Fitter* fitter = laboratory;
    if (fitter == nullptr) return;
    read_damping(in, *fitter, damping, damping_variable);
}

template <>
void UserCmd<EOSLab, GSEG_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzGSEG>(*this, in);
}

template <>
void UserCmd<EOSLab, GSEG_Data>::reset(Writer&)
{
    experiment->reset();
}

template <>
void UserCmd<EOSLab, GSEG_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<PVTzGSEG, ExpGOC_Data>::parse(Reader& in, const std::string&)
{
    owner->parse_goc(in);
}

template <>
void UserCmd<PVTzGSEG, GS_Damp_Data>::parse(Reader& in, const std::string&)
{
    owner->parse_damping(in);
}

}  // namespace torquinal
