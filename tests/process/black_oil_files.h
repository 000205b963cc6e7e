#pragma once

// What the black-oil tests need of the side files and of OPM: the records of an Eclipse
// keyword as written, and Flow run on a deck.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/deck.h"
#include "support/run_program.h"

namespace torquinal::black_oil_files {

// The records of a PVTO or PVTG keyword of an Eclipse file, each a list of rows of numbers
// (the first row of a record starts with its key).
inline std::vector<std::vector<std::vector<double>>> keyword_records(const std::string& text, const std::string& keyword)
{
    std::vector<std::vector<std::vector<double>>> records;
    const std::size_t at = text.find("\n" + keyword + " ");
    if (at == std::string::npos) return records;
    std::istringstream lines(text.substr(at + 1));
    std::string line;
    std::getline(lines, line);
    bool open = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("--") || line.find_first_not_of(' ') == std::string::npos) continue;
        std::istringstream words(line);
        std::vector<double> row;
        bool ends = false;
        for (std::string word; words >> word;) {
            if (word == "/") {
                ends = true;
                break;
            }
            row.push_back(std::strtod(word.c_str(), nullptr));
        }
        if (row.empty()) {
            if (ends && !open) break;  // the keyword's closing slash
            continue;
        }
        if (!open) records.emplace_back();
        records.back().push_back(row);
        open = !ends;
    }
    return records;
}

inline bool have_opm()
{
    return std::system("command -v flow >/dev/null 2>&1") == 0 &&
           std::system("/usr/bin/python3 -c 'import opm.io' >/dev/null 2>&1") == 0;
}

inline int shell_in(const testing::TempDir& dir, const std::string& command, const std::string& log)
{
    return testing::run_program("/bin/sh", dir.path, {"-c", command}, "", dir.file(log), dir.file(log + ".err"));
}

// Flow runs "deck.DATA" of the folder to its end without an error line.
inline void expect_flow_runs_to_its_end(const testing::TempDir& dir)
{
    EXPECT_EQ(shell_in(dir, "flow deck.DATA --output-dir=out", "flow.log"), 0)
        << testing::read_file(dir.file("flow.log"));
    const std::string log = testing::read_file(dir.file("flow.log"));
    EXPECT_NE(log.find("End of simulation"), std::string::npos) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with("Error")) << line;
}

}  // namespace torquinal::black_oil_files
