#include "fluid/charz_commands.h"

#include "command/keyword.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/writer.h"
#include "table/table.h"
#include "table/table_head.h"
#include "table/vec_table_head.h"

#include <memory>

namespace torquinal {

std::uint32_t charz_figure_count = 0;

namespace {

const RegisterKey<Charz_User, Char_Data> char_key{"CHAR&", "PROP&"};
const RegisterKey<Charzation, CharBase_Data> basis_key{"BAS&", "PAR&"};
const RegisterKey<Charzation, CharLaTeX_Data> latex_key{"LATEX", "TEX"};
const RegisterKey<Charzation, BIPS_Data> bips_key{"BINAR&", "BIPS"};
const RegisterKey<Char_Cmd, CharCorr_Data> corr_key{"CORR&"};

std::string quoted_name(const std::string& name)
{
    return name.empty() ? std::string() : " \"" + name + "\"";
}

// Writes the collected problems of one step under the command's location, then forgets
// them whether or not they reached the report threshold.
void report_step(ErrorList& errors, Writer& out, const std::string& subject, const Command& command)
{
    if (!errors.empty() && errors.highest_severity >= out.report_threshold)
        errors.flush(out, subject, command.location(), verdict_heading);
    errors.clear();
}

}  // namespace

template <>
void UserCmd<Charz_User, Char_Data>::parse(Reader& in, const std::string&)
{
    charz.set_eos(owner->eos_handle());
    charz.immediate = owner->immediate;
    charz.set_name(in.word_on_line());

    std::string word;
    charz.read_component_table(in, word, &keyword_table());
    owner->add_charzation(charz);
    read_block(in, word, true);
    if (immediate) {
        reset(in);
        execute(in);
    }
}

template <>
void UserCmd<Charz_User, Char_Data>::execute(Writer& out)
{
    write_note(out.console_only(), "Now defining fluid characterization" + quoted_name(charz.name()) + ".");
    if (!immediate) owner->add_charzation(charz);
    Charzation& current = *owner->current_charzation();

    ErrorList errors;
    current.initialise(out, owner, errors);
    report_step(errors, out, "characterization initialization", *this);
    Command::execute(out);
    current.complete(out, errors);
    report_step(errors, out, "characterization completion", *this);
    current.report(out.results());

    if (immediate || owner->final_evaluation_running()) {
        const std::string title = "EOS Fluid Characterization" + quoted_name(current.name());
        current.component_table.plot(title, ++charz_figure_count, out);
        current.write_latex(out);
    }
}

template <>
void UserCmd<Charzation, CharBase_Data>::parse(Reader& in, const std::string&)
{
    owner->set_basis_name(in.word_on_line());
}

template <>
void UserCmd<Charzation, CharLaTeX_Data>::parse(Reader& in, const std::string&)
{
    owner->latex = read_on_off(in);
}

template <>
void UserCmd<Charzation, BIPS_Data>::parse(Reader& in, const std::string& word)
{
    Charzation& charz = *owner;
    const int n = charz.count();

    // One heading per component (its cell an element of the row's values), then the
    // row-name column headed by the keyword itself. Declared before the table, which
    // refers to them, so they outlive it.
    std::vector<std::unique_ptr<AnyColHead>> headings;
    KeywordTable dictionary;
    for (int i = 0; i < n; ++i) {
        const UserWord& name = charz.component(i).name;
        headings.push_back(std::make_unique<VecTableHead<double, std::vector<double>>>(
            FieldRef<std::vector<double>>(&BipRow::values), std::size_t(i),
            std::vector<std::string>{name.name()}, std::vector<std::string>{name.pattern()}, nullptr,
            kMissing, kMissing, 0, 4, 8, 6));
        dictionary.insert(headings.back().get());
    }
    headings.push_back(std::make_unique<TableHead<std::string>>(
        FieldRef<std::string>(&BipRow::text), std::vector<std::string>{"Binary"},
        std::vector<std::string>{"BINAR&", "BIPS"}, nullptr, std::string(), std::string(), 1, 4, 8, 6));
    dictionary.insert(headings.back().get());

    Table table(&dictionary);
    if (table.read_headings(in, word) <= 0) return;

    BipRow record;
    FileReader& lexer = in.lexer();
    const int saved = lexer.line_budget;
    std::string token;
    // Each pass reads one input line as a row, so the input bounds the loop.
    for (std::size_t row = 0;; ++row) {
        lexer.line_budget = -1;
        if (in.read_token(token) <= 0) break;
        record.text.clear();
        record.values.assign(std::size_t(n), kMissing);
        const int i = charz.find_component(token);
        // "END" is left too: one "END" closes the table and the block around it.
        if (i < 0) {
            in.push_back();
            break;
        }
        // A row is one line: the row's first word may stand on any later line, the rest
        // of it only on that line.
        lexer.line_budget = 0;
        if (table.read_row(in, token, row) <= 0) break;
        table.get_row(row, record);
        charz.set_bip_row(record.values, i);
    }
    in.lexer().line_budget = saved;
}

template <>
void UserCmd<Char_Cmd, CharCorr_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<Char_Cmd, CharCorr_Data>::execute(Writer& out)
{
    write_boxed_message(out.results(), "UPDATE",
                        {"Correlating unspecified component properties with MW, TB and SG."}, -1, '*');
    if (Charzation* current = owner->owner->current_charzation()) current->apply_correlations(out);
}

}  // namespace torquinal
