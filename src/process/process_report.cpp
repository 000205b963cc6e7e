/*
 * Prints a process as rows of three columns. Describing binds the stage cells first, then collects
 * the rows of the stages and after them those of the products, each with a header, its feeds and
 * an empty row as separator. The column widths are measured over all rows before the first is
 * written, so that the columns line up over the whole description.
 */
#include "process/process.h"

#include <algorithm>

#include "fluid/charzation.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/eos_lab.h"
#include "process/sep.h"

namespace torquinal {

namespace {

std::string quoted_charz_name(const Charzation* charz)
{
    // A null characterisation prints as an empty name in quotes.
    return "; Characterization \"" + (charz != nullptr ? charz->name() : std::string()) + "\"";
}

}  // namespace

void Stage::describe_rows(std::vector<DescribeRow>& rows) const
{
    header_rows(rows);
    feed_rows(rows);
    rows.push_back(DescribeRow{});
}

void Stage::feed_rows(std::vector<DescribeRow>& rows) const
{
    const auto fraction = [](double f) { return f == 1.0 ? std::string() : " " + format_general(f, 6); };
    for (const StgAmts& link : links_) {
        const std::string feed = "Feed " + (link.source != nullptr ? link.source->name() + " " : std::string("Incoming "));
        const std::string charz = link.source != nullptr ? quoted_charz_name(link.source->charzation())
                                                         : std::string("; Characterization  *");
        // Equality is tested first, so 1 and 1 give one "Total" row, while 0.3 and 0.7 give a
        // liquid and a vapour row. A fraction of exactly 1 is not printed.
        if (link.liquid == link.vapor) {
            rows.push_back({"", feed + "Total" + fraction(link.liquid), charz});
            continue;
        }
        if (link.liquid != 0.0) rows.push_back({"", feed + "Liquid" + fraction(link.liquid), charz});
        if (link.vapor != 0.0) rows.push_back({"", feed + "Vapor" + fraction(link.vapor), charz});
    }
}

void SepStage::header_rows(std::vector<DescribeRow>& rows) const
{
    rows.push_back({"Stage " + name_ + ":", "Separator " + (sep_ != nullptr ? sep_->name() : std::string()),
                    quoted_charz_name(charzation())});
}

void OutStage::header_rows(std::vector<DescribeRow>& rows) const
{
    rows.push_back({"Product:", name_, quoted_charz_name(charzation())});
}

void Process::describe(EOSLab& lab, Writer& out)
{
    // Set before the binding, which copies the state of the owning laboratory's cell.
    lab_ = &lab;
    for (const PtrTo<SepStage>& stage : stages_) stage->bind_cell();
    print_description(out.results());
}

void Process::print_description(const OutputList& list) const
{
    // An inactive list skips the printing only; the cells are bound by then.
    if (!output_list_active(list)) return;
    const std::string title = "Process \"" + name_ + "\"";
    write_lines(list, {title, std::string(title.size(), '=')}, 2, 1);

    std::vector<DescribeRow> rows;
    for (const PtrTo<SepStage>& stage : stages_) stage->describe_rows(rows);
    for (const PtrTo<OutStage>& product : products_) product->describe_rows(rows);
    std::size_t widths[3] = {0, 0, 0};
    for (const DescribeRow& row : rows)
        for (std::size_t k = 0; k < 3; ++k) widths[k] = std::max(widths[k], row[k].size());
    // Leaves a gap of two blanks after the first two columns; the last needs none.
    widths[0] += 2;
    widths[1] += 2;

    owe_blank_lines(list, 1);
    for (const DescribeRow& row : rows) {
        if (row[0].empty() && row[1].empty() && row[2].empty()) {
            // Owed as a blank line, since padding an empty row would write a line of spaces.
            owe_blank_lines(list, 1);
            continue;
        }
        std::string line;
        for (std::size_t k = 0; k < 3; ++k) {
            line += row[k];
            // The widths come from these same rows, so the unsigned difference cannot wrap.
            line.append(widths[k] - row[k].size(), ' ');
        }
        write_lines(list, {line}, 0, 0);
    }
    owe_blank_lines(list, 2);
}

}  // namespace torquinal
