/*
 * Writes a separator's report: title, conditions and, when it has a table, the stored rows. Held
 * values pass through from_mode on the way out, so the report shows linear numbers whatever mode
 * they are interpolated in. With several entries each row is preceded by its variable values, and
 * the first entry also names the interpolation modes.
 */
#include "process/sep.h"

#include <cstdio>

#include "io/text_format.h"
#include "io/writer.h"

namespace torquinal {

namespace {

// The longest wording, "Interpolated Logarithmically,", has 29 characters, so two blanks remain
// before the variable's description.
constexpr int kModeField = 31;
constexpr std::size_t kValuesPerLine = 5;

const char* adverb(int mode)
{
    switch (mode) {
    case kLinearMode: return "Linearly,";
    case kInverseMode: return "Inversely,";
    default: return "Logarithmically,";
    }
}

std::string scientific_13(double value)
{
    char buffer[64];
    // A value such as 0.5 prints as 5.00000e-01, 11 characters, so the width of 13 leaves two
    // blanks between neighbours.
    std::snprintf(buffer, sizeof buffer, "%13.5e", value);
    return buffer;
}

// The label and the values, five to a line; further lines are indented by the label's width.
std::vector<std::string> value_lines(const std::string& label, const ValArray<double>& row, std::size_t from,
                                     std::size_t count, int mode)
{
    std::vector<std::string> lines;
    std::string line = label;
    for (std::size_t i = 0; i < count; ++i) {
        // The line is closed before the sixth value, not after the fifth, so five values give one
        // line with no empty one behind it; seven give lines of five and two.
        if (i > 0 && i % kValuesPerLine == 0) {
            lines.push_back(line);
            line = std::string(label.size(), ' ');
        }
        line += scientific_13(from_mode(row[from + i], mode));
    }
    lines.push_back(line);
    return lines;
}

}  // namespace

void Sep::print(const OutputList& list) const
{
    if (!output_list_active(list)) return;
    const std::string title = "Separator \"" + name_ + "\"";
    write_lines(list, {title, std::string(title.size(), '=')}, 2, 1);
    write_line(list,
               "Temperature = " + format_general(temperature.display(), 6) + " " + temperature.unit_label() +
                   ", Pressure = " + format_general(pressure.display(), 6) + " " + pressure.unit_label(),
               1, 1);
    if (table_.size() > 1) {
        bool first = true;
        for (const SepEntry& entry : table_) {
            print_entry_variables(list, entry, first);
            print_entry_values(list, entry, first);
            first = false;
        }
    } else if (table_.size() == 1) {
        // A single row is not interpolated between entries, so it is printed without variables or
        // mode wording.
        print_entry_values(list, table_.front(), false);
    }
    owe_blank_lines(list, 2);
}

void Sep::print_entry_variables(const OutputList& list, const SepEntry& entry, bool first) const
{
    std::vector<std::string> lines;
    for (std::size_t j = 0; j < variables_.size(); ++j) {
        const InterpVar& variable = variables_[j];
        std::string line = first ? std::string("Interpolated ") + adverb(variable.mode) : std::string();
        // Later entries have no wording and are padded to the same column, which keeps the
        // descriptions aligned.
        line.resize(kModeField, ' ');
        // A key can be shorter than the list of variables; the test keeps the index inside it.
        const double held = j < entry.key.size() ? entry.key[j] : 0.0;
        line += variable.describe() + " = " + format_general(from_mode(held, variable.mode), 6);
        lines.push_back(line);
    }
    write_lines(list, lines, 1, 0);
}

void Sep::print_entry_values(const OutputList& list, const SepEntry& entry, bool first) const
{
    const std::size_t n = std::size_t(n_);
    // The row length tells the two layouts apart. With n = 3, a K-value row has 3 numbers and a
    // factor row 6, the gas half starting at 3.
    const struct Half {
        int mode;
        std::size_t from;
        const char* label;
    } halves[] = {
        {first_mode_, 0, entry.row.size() > n ? "Oil-Factors =" : "K-Values ="},
        {gas_mode_, n, "Gas-Factors ="},
    };
    for (const Half& half : halves) {
        // Skips a half whose mode was never given, and the gas half of a K-value row: with n = 3
        // it would end at 6, beyond the 3 stored.
        if (half.mode == 0 || half.from + n > entry.row.size()) continue;
        std::vector<std::string> lines;
        if (first) lines.push_back(std::string("Interpolated ") + adverb(half.mode));
        for (std::string& line : value_lines(half.label, entry.row, half.from, n, half.mode))
            lines.push_back(std::move(line));
        write_lines(list, lines, first ? 0 : 1, 0);
    }
}

}  // namespace torquinal
