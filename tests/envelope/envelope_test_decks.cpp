// What the envelope tests share to read a trace and its output.

#include "envelope_test_decks.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "envelope/envelope_commands.h"

namespace torquinal::envelope_testing {

// Gives the tests two views of a trace: the tracer object held by a laboratory command, and the
// numbers read back from the printed text by searching for fixed wording.
const EnvPX& first_px_tracer(EOSLab& lab)
{
    for (const auto& command : lab.commands)
        if (auto* px = dynamic_cast<UserCmd<EOSLab, PX_Data>*>(command.get())) return *px->tracer;
    throw std::logic_error("no P-X command");
}

double half_unit_of(double x)
{
    // For 50.5044 the decade is 1, so the result is 0.5e-4; zero gives 0.
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 5.0);
}

std::vector<std::vector<double>> table_rows(const std::string& out, int n, const std::string& p_unit)
{
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = out.find("Sat Pres (" + p_unit + ")", at);
        if (at == std::string::npos) return {};
        // Steps past this match, or the next search would find the same heading again.
        ++at;
    }
    std::istringstream lines(out.substr(out.find("\n---", at) + 1));
    std::string line;
    // Drops the dashed rule, so that the rows start below it and run to the first blank line.
    std::getline(lines, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream fields(line);
        std::vector<double> row;
        double v = 0.0;
        while (fields >> v) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::pair<double, double>> feed_special_lines(const std::string& out, const std::string& kind, double below)
{
    std::vector<std::pair<double, double>> lines;
    for (std::size_t at = out.find(kind); at != std::string::npos; at = out.find(kind, at + 1)) {
        double f = 0.0, bar = 0.0;
        // A line in "mole fraction injectant" converts only one number and is passed over.
        if (std::sscanf(out.c_str() + at + kind.size(), "%lf mole fraction feed, %lf bar", &f, &bar) == 2 && f < below)
            lines.emplace_back(f, bar);
    }
    return lines;
}

}  // namespace torquinal::envelope_testing
