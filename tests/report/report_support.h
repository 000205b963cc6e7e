#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "io/file.h"
#include "io/program_info.h"
#include "report/plot_settings.h"
#include "report/report_files.h"
#include "support/deck.h"

namespace torquinal::testing {

/// Empties the process-wide report state: side files closed and forgotten,
/// labels forgotten, plot and LaTeX settings at their defaults.
inline void clear_report_state()
{
    report_files() = ReportFiles{};
    plot_settings() = PlotSettings{};
    latex_settings() = LaTeXSettings{};
}

/// A fresh report state with the standard output file `output_name` in a
/// temporary directory, so the report directory lands there. Restores the
/// run's own files afterwards.
struct ReportScope {
    explicit ReportScope(const std::string& output_name = "Run1.out")
    {
        clear_report_state();
        // The names the main routine gives the program, which the side files carry.
        saved_names = {program_name(), program_name_lower()};
        program_name() = "Torquinal";
        program_name_lower() = "torquinal";
        output = std::make_unique<OutFile>(dir.file(output_name), std::string());
        saved_files = run_files();
        run_files().output = output.get();
    }
    ~ReportScope()
    {
        clear_report_state();
        run_files() = saved_files;
        program_name() = saved_names.first;
        program_name_lower() = saved_names.second;
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

    std::string report_file(const std::string& name) const { return dir.file(report_directory_name() + "/" + name); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(dir.file(relative)); }

    TempDir dir;
    std::unique_ptr<OutFile> output;
    RunFiles saved_files;
    std::pair<std::string, std::string> saved_names;
};

/// A fresh report state with the standard output file in a folder that does not exist, so
/// that no report file can be opened. Restores the run's own files afterwards.
struct UnwritableReportScope {
    UnwritableReportScope()
    {
        clear_report_state();
        output = std::make_unique<OutFile>("/nonexistent-torquinal-dir/Run1.out", std::string());
        saved_files = run_files();
        run_files().output = output.get();
    }
    ~UnwritableReportScope()
    {
        clear_report_state();
        run_files() = saved_files;
    }
    UnwritableReportScope(const UnwritableReportScope&) = delete;
    UnwritableReportScope& operator=(const UnwritableReportScope&) = delete;

    std::unique_ptr<OutFile> output;
    RunFiles saved_files;
};

}  // namespace torquinal::testing
