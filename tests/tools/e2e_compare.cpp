// Runs the real program on one end-to-end case and compares what it wrote
// with the blessed expected files.
//
//   e2e_compare [--bless] PROGRAM CASE_DIR WORK_DIR
//       CASE_DIR/input.dat      the deck (files it includes beside it)
//       CASE_DIR/expected.out   the standard output file
//       CASE_DIR/expected.console   optional: the console (standard error)
//       CASE_DIR/expected/      the side files (report folders and their files),
//                               by their path under WORK_DIR, compared byte for
//                               byte; any other file or folder the run writes
//                               into WORK_DIR is a failure
//       CASE_DIR/case.txt       optional lines: "exit N", "rtol X", "atol X",
//                               "ignore TEXT" (drop lines containing TEXT),
//                               "mode redirect" (deck on standard input, output
//                               on standard output), "input NAME" (the deck's
//                               name, e.g. of a file that does not exist),
//                               "output NAME" (the output file's name in
//                               WORK_DIR, default output.out), "folder PATH"
//                               (a side folder expected to exist though empty,
//                               which git cannot hold), "device PATH" (the
//                               output file, or in redirect mode standard
//                               output, is the device PATH, e.g. /dev/full:
//                               nothing is read back from it and there is no
//                               expected.out), "build FOLDER" (after
//                               the comparison, gnuplot runs the report
//                               folder's script and pdflatex its template twice,
//                               when they are installed; a tool's failure is a
//                               failure of the case); '#' starts a comment line
//   e2e_compare [--bless] --deck PROGRAM DIR/NAME.dat WORK_DIR
//       a deck of examples/: expected output DIR/NAME.out, options in DIR/NAME.case;
//       there a line "side FILE" names a side file that the run writes into WORK_DIR
//       and that is compared byte for byte with (and blessed into) DIR/FILE, so that
//       other files of DIR can use it (the simulator deck includes the Eclipse tables)
//
// The program runs with the case folder as working directory and writes its
// output file into WORK_DIR. Before comparing, lines with "Total execution
// time: " or "Execution time so far: " are dropped, the case and work folders
// are replaced by <CASE> and <WORK>, and trailing blanks are removed. Text is
// compared exactly; a number with a decimal point or exponent is accepted when
// |actual - expected| <= atol + 1.1 units of its last printed digit, or
// <= rtol |expected|; integers must match exactly. --bless writes the
// normalised results as the new expected files, and the side files as written.
#include "support/run_program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    int exit_code = 0;
    double rtol = 0.0;
    double atol = 0.0;
    bool redirect = false;
    std::string input;  // the deck's name when not the default
    std::string output = "output.out";
    std::string device;  // the output goes to this device instead
    std::vector<std::string> folders;  // empty side folders that must exist
    std::vector<std::string> builds;   // report folders the real tools must build
    std::vector<std::string> sides;    // deck mode: side files kept beside the deck
    std::vector<std::string> ignore = {"Total execution time: ", "Execution time so far: "};
};

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool read_options(const fs::path& path, Options& options)
{
    std::ifstream in(path);
    if (!in) return true;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "exit") words >> options.exit_code;
        else if (key == "rtol") words >> options.rtol;
        else if (key == "atol") words >> options.atol;
        else if (key == "input") words >> options.input;
        else if (key == "output" || key == "folder" || key == "build" || key == "device" || key == "side") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            if (key == "output") options.output = rest;
            else if (key == "device") options.device = rest;
            else if (key == "folder") options.folders.push_back(rest);
            else if (key == "side") options.sides.push_back(rest);
            else options.builds.push_back(rest);
        }
        else if (key == "mode") {
            std::string mode;
            words >> mode;
            options.redirect = mode == "redirect";
        } else if (key == "ignore") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            options.ignore.push_back(rest);
        } else {
            std::cerr << path << ": unknown option \"" << key << "\"\n";
            return false;
        }
    }
    return true;
}

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
        text.replace(p, from.size(), to);
    }
}

std::vector<std::string> normalise(std::string text, const Options& options, const std::string& case_dir,
                                   const std::string& work_dir)
{
    // The longer folder first, in case one lies inside the other.
    if (work_dir.size() >= case_dir.size()) {
        replace_all(text, work_dir, "<WORK>");
        replace_all(text, case_dir, "<CASE>");
    } else {
        replace_all(text, case_dir, "<CASE>");
        replace_all(text, work_dir, "<WORK>");
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        bool drop = false;
        for (const std::string& ignored : options.ignore) drop = drop || line.find(ignored) != std::string::npos;
        if (drop) continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A line cut into text and numbers.
struct Piece {
    bool number = false;
    std::string text;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::vector<Piece> split(const std::string& line)
{
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = i;
        if ((line[j] == '-' || line[j] == '+') && j + 1 < line.size()) ++j;
        const std::size_t mantissa = j;
        while (j < line.size() && is_digit(line[j])) ++j;
        if (j < line.size() && line[j] == '.') ++j;
        while (j < line.size() && is_digit(line[j])) ++j;
        bool has_digit = false;
        for (std::size_t k = mantissa; k < j; ++k) has_digit = has_digit || is_digit(line[k]);
        if (has_digit && j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < line.size() && (line[k] == '-' || line[k] == '+')) ++k;
            if (k < line.size() && is_digit(line[k])) {
                while (k < line.size() && is_digit(line[k])) ++k;
                j = k;
            }
        }
        if (has_digit) {
            pieces.push_back({true, line.substr(i, j - i)});
            i = j;
        } else {
            if (pieces.empty() || pieces.back().number) pieces.push_back({false, ""});
            pieces.back().text += line[i];
            ++i;
        }
    }
    return pieces;
}

// One unit of the last printed digit of a number as written.
double last_digit_unit(const std::string& number)
{
    const std::size_t e = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, e);
    const int exponent = e == std::string::npos ? 0 : std::atoi(number.c_str() + e + 1);
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    return std::pow(10.0, exponent - decimals);
}

bool numbers_match(const std::string& expected, const std::string& actual, const Options& options)
{
    if (expected == actual) return true;
    const bool integer = expected.find_first_of(".eE") == std::string::npos;
    if (integer) return false;
    const double e = std::strtod(expected.c_str(), nullptr);
    const double a = std::strtod(actual.c_str(), nullptr);
    const double difference = std::fabs(a - e);
    return difference <= options.atol + 1.1 * last_digit_unit(expected) || difference <= options.rtol * std::fabs(e);
}

bool lines_match(const std::string& expected, const std::string& actual, const Options& options, std::string& why)
{
    if (expected == actual) return true;
    const std::vector<Piece> e = split(expected);
    const std::vector<Piece> a = split(actual);
    if (e.size() != a.size()) {
        why = "different text";
        return false;
    }
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (e[i].number != a[i].number) {
            why = "different text";
            return false;
        }
        if (!e[i].number && e[i].text != a[i].text) {
            why = "different text";
            return false;
        }
        if (e[i].number && !numbers_match(e[i].text, a[i].text, options)) {
            why = "number " + a[i].text + " where " + e[i].text + " was expected";
            return false;
        }
    }
    return true;
}

bool compare_lines(const std::string& what, const std::vector<std::string>& expected,
                   const std::vector<std::string>& actual, const Options& options)
{
    const std::size_t n = std::max(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string e = i < expected.size() ? expected[i] : "<end of file>";
        const std::string a = i < actual.size() ? actual[i] : "<end of file>";
        std::string why = "different text";
        if (i < expected.size() && i < actual.size() && lines_match(e, a, options, why)) continue;
        std::cerr << what << ": first difference at line " << (i + 1) << " (" << why << ")\n"
                  << "  expected: " << e << "\n"
                  << "  actual:   " << a << "\n";
        return false;
    }
    return true;
}

// The side entries under `root`: every file with its bytes and every folder
// (its path ending in '/', with an empty text), by path relative to `root`,
// except the run's own files named in `own`.
std::map<std::string, std::string> side_entries(const fs::path& root, const std::vector<std::string>& own)
{
    std::map<std::string, std::string> entries;
    if (!fs::is_directory(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[relative + "/"] = "";
        } else if (std::find(own.begin(), own.end(), relative) == own.end()) {
            entries[relative] = read_text(entry.path());
        }
    }
    return entries;
}

// Side files are compared byte for byte: the report tools read them as they are.
bool compare_side_entries(const std::map<std::string, std::string>& expected,
                          const std::map<std::string, std::string>& actual)
{
    bool ok = true;
    for (const auto& [path, text] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            std::cerr << "side " << (path.back() == '/' ? "folder " : "file ") << path << " was not written\n";
            ok = false;
        } else if (found->second != text) {
            const std::size_t at = std::mismatch(text.begin(), text.end(), found->second.begin(),
                                                 found->second.end()).first - text.begin();
            const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
            std::cerr << "side file " << path << ": first difference at line " << line << " (byte " << at << ")\n";
            ok = false;
        }
    }
    for (const auto& entry : actual) {
        if (expected.count(entry.first) != 0) continue;
        std::cerr << "unexpected side " << (entry.first.back() == '/' ? "folder " : "file ") << entry.first << "\n";
        ok = false;
    }
    return ok;
}

// Builds the report of one report folder as the user guide says: gnuplot on
// the script, pdflatex twice on the template (each when its file exists). The
// tools' output goes to tools.log in the folder. Without the tools installed
// nothing is run and the build counts as passed.
bool build_report(const fs::path& folder)
{
    const auto run = [&](const std::string& command) {
        return torquinal::testing::run_program("/bin/sh", folder.string(), {"-c", command + " >>tools.log 2>&1"}, "", "/dev/null",
                           "/dev/null");
    };
    const auto installed = [&](const char* tool) { return run(std::string("command -v ") + tool) == 0; };
    if (!installed("gnuplot") || !installed("pdflatex")) {
        std::cout << "gnuplot or pdflatex not installed: the report in " << folder << " was not built\n";
        return true;
    }
    std::vector<std::string> commands;
    if (fs::exists(folder / "gnuplot_file.plt")) commands.push_back("gnuplot gnuplot_file.plt");
    if (fs::exists(folder / "pdflatex_file.tex")) {
        commands.insert(commands.end(), 2, "pdflatex -interaction=nonstopmode -halt-on-error pdflatex_file.tex");
    }
    for (const std::string& command : commands) {
        if (run(command) != 0) {
            std::cerr << "\"" << command << "\" failed in " << folder << " (see tools.log there)\n";
            return false;
        }
    }
    return true;
}

int usage()
{
    std::cerr << "usage: e2e_compare [--bless] PROGRAM CASE_DIR WORK_DIR\n"
                 "       e2e_compare [--bless] --deck PROGRAM DECK.dat WORK_DIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool bless = false;
    bool deck_mode = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bless") bless = true;
        else if (a == "--deck") deck_mode = true;
        else positional.push_back(a);
    }
    if (std::getenv("TORQUINAL_BLESS") != nullptr) bless = true;
    if (positional.size() != 3) return usage();

    const std::string program = fs::absolute(positional[0]).string();
    const fs::path work = fs::absolute(positional[2]);
    fs::path case_dir;
    std::string input_name;
    fs::path expected_output;
    fs::path expected_console;
    fs::path expected_side;
    fs::path options_file;
    if (deck_mode) {
        const fs::path deck = fs::absolute(positional[1]);
        case_dir = deck.parent_path();
        input_name = deck.filename().string();
        expected_output = case_dir / (deck.stem().string() + ".out");
        expected_console = case_dir / (deck.stem().string() + ".console");
        options_file = case_dir / (deck.stem().string() + ".case");
    } else {
        case_dir = fs::absolute(positional[1]);
        input_name = "input.dat";
        expected_output = case_dir / "expected.out";
        expected_console = case_dir / "expected.console";
        expected_side = case_dir / "expected";
        options_file = case_dir / "case.txt";
    }

    Options options;
    if (!read_options(options_file, options)) return 2;
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);

    if (!options.input.empty()) input_name = options.input;
    const bool device = !options.device.empty();
    const std::string output_path = device ? options.device : (work / options.output).string();
    const std::string console_path = (work / "console.txt").string();
    using torquinal::testing::run_program;
    int code = 0;
    if (options.redirect) {
        code = run_program(program, case_dir.string(), {}, (case_dir / input_name).string(), output_path,
                           console_path);
    } else {
        code = run_program(program, case_dir.string(), {input_name, output_path}, std::string(),
                           (work / "stdout.txt").string(), console_path);
    }

    const std::string case_text = case_dir.string();
    const std::string work_text = work.string();
    // A device such as /dev/full is not read back: it could answer without end.
    const std::vector<std::string> output =
        device ? std::vector<std::string>() : normalise(read_text(output_path), options, case_text, work_text);
    const std::vector<std::string> console = normalise(read_text(console_path), options, case_text, work_text);
    const std::vector<std::string> own_files = {options.output, "console.txt", "stdout.txt"};
    const bool check_side = !expected_side.empty() || !options.sides.empty();
    std::map<std::string, std::string> side_actual;
    std::map<std::string, std::string> side_expected;
    if (check_side) {
        if (deck_mode) {
            for (const std::string& name : options.sides) {
                if (fs::exists(work / name)) side_actual[name] = read_text(work / name);
                if (fs::exists(case_dir / name)) side_expected[name] = read_text(case_dir / name);
            }
        } else {
            side_actual = side_entries(work, own_files);
        }
        // A side file may name the input file (the black-oil tables do): its folders are
        // replaced as in the output file, the rest of its bytes compared as written.
        for (auto& entry : side_actual) {
            std::string& text = entry.second;
            if (work_text.size() >= case_text.size()) {
                replace_all(text, work_text, "<WORK>");
                replace_all(text, case_text, "<CASE>");
            } else {
                replace_all(text, case_text, "<CASE>");
                replace_all(text, work_text, "<WORK>");
            }
        }
        if (!deck_mode) side_expected = side_entries(expected_side, {});
        for (const std::string& folder : options.folders) side_expected[folder + "/"] = "";
    }

    if (bless) {
        if (!device) std::ofstream(expected_output, std::ios::binary) << join(output);
        if (fs::exists(expected_console)) std::ofstream(expected_console, std::ios::binary) << join(console);
        bool declared = true;
        if (deck_mode) {
            for (const auto& [name, text] : side_actual) std::ofstream(case_dir / name, std::ios::binary) << text;
        } else if (check_side) {
            fs::remove_all(expected_side, ignored);
            for (const auto& [path, text] : side_actual) {
                if (path.back() == '/') continue;
                fs::create_directories((expected_side / path).parent_path());
                std::ofstream(expected_side / path, std::ios::binary) << text;
            }
            // A folder the run left empty cannot be kept by git: case.txt declares it.
            for (const auto& entry : side_actual) {
                const std::string& path = entry.first;
                if (path.back() != '/' || fs::exists(expected_side / path)) continue;
                if (std::find(options.folders.begin(), options.folders.end(), path.substr(0, path.size() - 1)) ==
                    options.folders.end()) {
                    std::cerr << "empty side folder " << path << ": declare it with \"folder "
                              << path.substr(0, path.size() - 1) << "\" in case.txt\n";
                    declared = false;
                }
            }
        }
        std::cout << "blessed " << expected_output << " (exit code " << code << ", expected " << options.exit_code
                  << ")\n";
        return code == options.exit_code && declared ? 0 : 1;
    }

    bool ok = true;
    if (code != options.exit_code) {
        std::cerr << "exit code " << code << ", expected " << options.exit_code << "\n";
        ok = false;
    }
    if (!device) {
        if (!fs::exists(expected_output)) {
            std::cerr << "missing " << expected_output << " (run with --bless after review)\n";
            return 1;
        }
        const std::string expected_text = read_text(expected_output);
        ok = compare_lines("output file", normalise(expected_text, options, case_text, work_text), output,
                           options) &&
             ok;
    }
    if (fs::exists(expected_console)) {
        ok = compare_lines("console", normalise(read_text(expected_console), options, case_text, work_text), console,
                           options) &&
             ok;
    }
    if (check_side) ok = compare_side_entries(side_expected, side_actual) && ok;
    for (const std::string& folder : options.builds) ok = build_report(work / folder) && ok;
    if (ok) std::cout << "identical to the expected files\n";
    return ok ? 0 : 1;
}
