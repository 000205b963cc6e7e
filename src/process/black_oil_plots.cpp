/*
 * Turns one black oil table into gnuplot commands and, with LaTeX output on, matching figure
 * entries. The saturated oils and gases are each copied into a seven-column table, and both tables
 * go into the script as named data blocks. The figure commands then address those blocks by column
 * number, so they all depend on the column order fixed for the tables. The blocks have to come
 * first, because gnuplot works through a script from top to bottom.
 */
#include <cctype>
#include <memory>
#include <string>

#include "io/output_list.h"
#include "process/black_oil.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table.h"
#include "table/table_head.h"
#include "table/table_labels.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

using Head = TableHead<double>;

// The order of the labels matters: head_label later takes the first one for axis titles and
// captions. The spellings are upper-case copies, so "Psat" also gives "PSAT", and they must be
// made before the labels are moved away.
Head column_head(double BO_Props::*field, std::vector<std::string> labels, Quantity quantity)
{
    std::vector<std::string> spellings;
    for (const std::string& label : labels) {
        std::string word = label;
        // The cast is needed because toupper is undefined for negative values other than EOF,
        // which a plain char may hold.
        for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
        spellings.push_back(word);
    }
    return Head(FieldRef<double>(field), std::move(labels), std::move(spellings), &unit_family(quantity), kMissing,
                kMissing, 0, 5, 8, 6);
}

// The seven columns of the oil (0) and the gas (1) table: saturation pressure, EOS and
// black-oil densities, Rs or Rv, Bo or Bg, 1/Bo or 1/Bg, viscosity.
const Head* const* plot_heads(int gas)
{
    // The heads are function statics, built on the first call and kept until the program ends, so
    // the pointers handed out stay valid.
    static const Head psat = column_head(&BO_Props::psat, {"Saturation Pressure", "Sat Pres", "Psat"}, Quantity::pressure);
    static const Head eos_oil = column_head(&BO_Props::eos_density, {"EOS Oil Density", "EOS Oil Den", "EOS Deno"}, Quantity::density);
    static const Head eos_gas = column_head(&BO_Props::eos_density, {"EOS Gas Density", "EOS Gas Den", "EOS Deng"}, Quantity::density);
    static const Head bo_oil = column_head(&BO_Props::bo_density, {"BO Oil Density", "BO Oil Den", "BO Deno"}, Quantity::density);
    static const Head bo_gas = column_head(&BO_Props::bo_density, {"BO Gas Density", "BO Gas Den", "BO Deng"}, Quantity::density);
    static const Head rs = column_head(&BO_Props::ratio, {"Rs"}, Quantity::gas_oil_ratio);
    static const Head rv = column_head(&BO_Props::ratio, {"Rv"}, Quantity::oil_gas_ratio);
    static const Head bo = column_head(&BO_Props::fvf, {"Bo"}, Quantity::oil_fvf);
    static const Head bg = column_head(&BO_Props::fvf, {"Bg"}, Quantity::gas_fvf);
    static const Head inv_bo = column_head(&BO_Props::inv_fvf, {"1/Bo"}, Quantity::inverse_oil_fvf);
    static const Head inv_bg = column_head(&BO_Props::inv_fvf, {"1/Bg"}, Quantity::inverse_gas_fvf);
    static const Head viso = column_head(&BO_Props::viscosity, {"Oil Viscosity", "Viso"}, Quantity::viscosity);
    static const Head visg = column_head(&BO_Props::viscosity, {"Gas Viscosity", "Visg"}, Quantity::viscosity);
    // These positions are the column indices used further down: 3 is Rs or Rv, 4 is Bo or Bg, 5
    // its inverse and 6 the viscosity. Moving an entry changes what the figures show, and the
    // units in entry_table must move with it.
    static const Head* const oil[] = {&psat, &eos_oil, &bo_oil, &rs, &bo, &inv_bo, &viso};
    static const Head* const gas_heads[] = {&psat, &eos_gas, &bo_gas, &rv, &bg, &inv_bg, &visg};
    return gas != 0 ? gas_heads : oil;
}

// The saturated entries of one kind as a table of the seven columns in the table's units.
std::unique_ptr<Table> entry_table(const BlackOilTable& table, const BO_UnitSet& u, int kind)
{
    const bool gas = kind == PSAT_DEW;
    // Same order as plot_heads, since one index picks both the head and the unit. Density stands
    // twice, for the EOS and the black-oil column.
    const Units* const units[] = {u.pressure, u.density, u.density, gas ? u.rv : u.rs, gas ? u.bg : u.bo,
                                  gas ? u.inv_bg : u.inv_bo, u.viscosity};
    auto result = std::make_unique<Table>();
    const Head* const* heads = plot_heads(gas ? 1 : 0);
    for (int c = 0; c < 7; ++c) {
        std::unique_ptr<AnyColumn> column = heads[c]->new_column(c);
        column->unit = units[c];
        result->add_column(std::move(column));
    }
    // The row number advances only on an entry of the wanted kind, so for the entries oil, gas,
    // oil the oils fill rows 0 and 1 without a gap.
    std::size_t row = 0;
    for (const DynPtr<BO_Entry>& entry : table.entries.entries())
        if (entry->kind == kind) result->set_row(*entry, row++);
    return result;
}

// The result starts with a space, as in " (bar)", so it can be appended directly to a title. A
// missing column or unit gives an empty text and the title stands alone.
std::string unit_part(const Table& table, int column)
{
    const AnyColumn* c = table.column_at(std::size_t(column));
    return c != nullptr && c->unit != nullptr ? " (" + c->unit->label() + ")" : std::string();
}

std::string head_label(const Table& table, int column)
{
    const AnyColumn* c = table.column_at(std::size_t(column));
    return c != nullptr ? first_label(c->heading) : std::string();
}

// A backslash at the end of a line continues a gnuplot command, which lets each curve of a plot
// have its own script line.
const char* const kContinue = " \\\n     ";
// The block names must stay the same as those defined in write_black_oil_plots.
const char* const kOilBlock = "$BOT_BP using ";
const char* const kGasBlock = "$BOT_DP using ";

// Writes the figures of one table into the script, in the order and form fixed for them.
class FigureWriter {
public:
    // Only a reference to the oil table is kept, so that table must outlive the writer; the base
    // name and the id are copied.
    FigureWriter(const Table& oils, const std::string& base, const std::string& id)
        : oils_(oils), base_(base), id_(id), script_(gnuplot_output_list()), figures_(latex_figures_list())
    {
    }

    // Columns count from 0 here and from 1 in gnuplot, so column 3 is plotted as "1:4". The table
    // supplies the label and unit while the block supplies the data, so both must belong to the
    // same phase.
    void one_curve(const Table& table, int column, bool log, const char* suffix, const char* block, bool lines)
    {
        const std::string y = head_label(table, column);
        const std::string style = lines ? "lines linetype 2" : "points linetype 1";
        figure(y, "set ylabel \"" + y + unit_part(table, column) + "\"", log, suffix,
               block + std::string("1:") + std::to_string(column + 1) + " with " + style +
                   " notitle");
    }

    void two_curves(int gas_column, int oil_column, bool invert, const std::string& y, const char* suffix,
                    const char* gas_title, const char* oil_title, bool oil_lines, bool gas_lines)
    {
        // With invert, gas column 3 becomes "(1/$4)", gnuplot's form for a computed value; without
        // it, column 6 becomes a plain "7".
        const std::string gas_y = invert ? "(1/$" + std::to_string(gas_column + 1) + ")" : std::to_string(gas_column + 1);
        const std::string curves = kContinue + std::string(kGasBlock) + "1:" + gas_y + " with " + style(gas_lines) +
                                   " title \"" + gas_title + "\"," + kContinue + kOilBlock + "1:" +
                                   std::to_string(oil_column + 1) + " with " + style(oil_lines) + " title \"" +
                                   oil_title + "\"";
        figure(y, "set ylabel \"" + y + unit_part(oils_, oil_column) + "\"", true, suffix, curves);
    }

    void densities(bool oil_lines, bool gas_lines)
    {
        // Gnuplot columns 2 and 3 are indices 1 and 2 of the tables. The EOS values stay points in
        // every case; only the black-oil curves follow the line flags.
        const std::string curves = kContinue + std::string(kOilBlock) + "1:2 with points title \"Oil, EOS\"," +
                                   kContinue + kOilBlock + "1:3 with " + style(oil_lines) + " title \"Oil, BO\"," +
                                   kContinue + kGasBlock + "1:2 with points title \"Gas, EOS\"," + kContinue +
                                   kGasBlock + "1:3 with " + style(gas_lines) + " title \"Gas, BO\"";
        figure("Density", "set ylabel \"Density" + unit_part(oils_, 1) + "\"", false, "_Den_vs_P", curves);
    }

private:
    static std::string style(bool lines) { return lines ? "lines" : "points"; }

    void figure(const std::string& y, const std::string& y_label, bool log, const char* suffix, const std::string& curves)
    {
        const bool latex = latex_settings().on;
        std::string name = base_;
        // LaTeX forces a file for each figure even in a grouped mode, because each \newfig entry
        // names one. Otherwise no output is set here and the plot goes to whatever output the
        // script already has.
        if (plot_settings().group_mode == kGroupIndividual || latex) {
            // The name is kept because the LaTeX entry below must refer to the same file.
            name = unique_label(base_ + suffix);
            write_lines(script_, {"set output \"" + name + ".pdf\""}, 1, 0);
        }
        // The oil table also labels the x axis of gas figures; both tables share the pressure head
        // and the pressure unit.
        const std::string x = head_label(oils_, 0);
        write_plain_line(script_, "set xlabel \"" + x + unit_part(oils_, 0) + "\"");
        write_plain_line(script_, y_label);
        if (log) write_plain_line(script_, "set logscale y");
        write_plain_line(script_, "plot [*:*] [*:*] " + curves);
        // Gnuplot settings last until changed, so without this the next linear figure would be
        // logarithmic too.
        if (log) write_plain_line(script_, "unset logscale y");
        if (latex && output_list_active(figures_)) {
            // Only the texts of the input are escaped; "vs.\ " is the program's own LaTeX.
            const std::string caption = latex_escape_piece(y) + " vs.\\ " + latex_escape_piece(x) + ", " +
                                        latex_escape_piece(id_) + ".";
            write_plain_line(figures_, "\\newfig{" + name + "}{" + latex_move_quotes(caption) + "}");
        }
    }

    const Table& oils_;
    std::string base_;
    std::string id_;
    OutputList script_;
    OutputList figures_;
};

}  // namespace

// If plotting is off or start_plot_item returns an empty name, no data and no figures are written.
// The order of the calls at the end is the order of the figures in the script.
void write_black_oil_plots(Writer& out, const BlackOilTable& table, const BO_UnitSet& units, const std::string& id,
                           int number)
{
    if (!plot_settings().plotting) return;
    const std::unique_ptr<Table> oils = entry_table(table, units, PSAT_BUBBLE);
    const std::unique_ptr<Table> gases = entry_table(table, units, PSAT_DEW);
    const std::string base = start_plot_item(out, id, "BOT", unsigned(number));
    if (base.empty()) return;
    const OutputList script = gnuplot_output_list();
    // Gnuplot reads the following lines as data up to a line holding just END, so the closing word
    // must match this one.
    write_line(script, "$BOT_BP << END", 1, 0);
    oils->write_plot_data(script);
    write_line(script, "END", 0, 1);
    write_line(script, "$BOT_DP << END", 1, 0);
    gases->write_plot_data(script);
    write_line(script, "END", 0, 1);

    // A conflict turns the black-oil curves of that phase into separate points, so neighbouring
    // rows are not joined; the other phase is unaffected.
    const bool oil_lines = !table.checks.oil_conflict();
    const bool gas_lines = !table.checks.gas_conflict();
    FigureWriter figures(*oils, base, id);
    figures.one_curve(*oils, 3, false, "_Rs_vs_P", kOilBlock, oil_lines);
    figures.one_curve(*oils, 4, false, "_Bo_vs_P", kOilBlock, oil_lines);
    figures.one_curve(*gases, 3, true, "_Rv_vs_P", kGasBlock, gas_lines);
    figures.one_curve(*gases, 5, false, "_Bgi_vs_P", kGasBlock, gas_lines);
    figures.two_curves(6, 6, false, "Viscosity", "_Vis_vs_P", "Gas", "Oil", oil_lines, gas_lines);
    figures.densities(oil_lines, gas_lines);
    // Both indices mean the ratio column, but the inversion applies to the gas alone: Rs is drawn
    // as it is and Rv as its reciprocal.
    figures.two_curves(3, 3, true, "Rs and 1/Rv", "_R_vs_P", "1/Rv", "Rs", oil_lines, gas_lines);
    flush_output_list(script);
    flush_output_list(latex_figures_list());
}

}  // namespace torquinal
