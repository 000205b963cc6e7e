/*
 * Opens the report's side files and works out the names they are kept under. A name starts from
 * the run's output file or primary input, and the directory derived from it receives each file
 * that open_report_file opens. The ReportFiles object is shared by the whole process, and its set
 * of unopened paths keeps a repeated failure from being reported twice.
 */
#include "report/report_files.h"

#include "io/file.h"
#include "io/platform.h"
#include "io/program_info.h"
#include "io/writer.h"

namespace torquinal {

ReportFiles& report_files()
{
    static ReportFiles files;
    return files;
}

const File* report_base_file()
{
    const RunFiles& files = run_files();
    return files.output != nullptr ? files.output : files.primary_input;
}

std::string report_source_name()
{
    const File* base = report_base_file();
    if (base != nullptr && !base->name.empty()) return base->name;
    const File* input = run_files().primary_input;
    if (input != nullptr && !input->name.empty()) return input->name;
    return program_name_lower();
}

std::string blank_side_name(const std::string& name, const std::string& word)
{
    File record;
    record.name = name;
    std::string side = record.side_file_name(word);
    // Relies on the side name ending in one separator character and the word: "Run1", a separator
    // and "Report" make 11 characters, so index 11 - 6 - 1 = 4 is the separator.
    side[side.size() - word.size() - 1] = ' ';
    return side;
}

std::string report_directory_name()
{
    return blank_side_name(report_source_name(), "Report");
}

void open_report_file(std::unique_ptr<OutFile>& slot, const std::string& file_name,
                      const std::string& purpose, Writer& out)
{
    // Emptied first, so each early return below leaves the slot null.
    slot.reset();
    const File* base_file = report_base_file();
    const File base = base_file != nullptr ? *base_file : File();
    const std::string directory = report_directory_name();
    const std::string path = directory + "/" + file_name;

    std::set<std::string>& unopened = report_files().unopened;
    const File named(path, base);
    // Tested before an OutFile is made for the path, so that a report never opens an input or the
    // output file for writing.
    if (is_run_file(named.open_path())) {
        if (unopened.insert(named.full_path).second) out.unopened_file(purpose, named.full_path, 0);
        return;
    }
    auto file = std::make_unique<OutFile>(path, base);
    if (file->fail()) {
        // The directory is made only on demand; a failure to make it shows in
        // the second attempt to open the file.
        make_directory(File(directory, base).open_path());
        file = std::make_unique<OutFile>(path, base);
    }
    if (file->fail()) {
        if (unopened.insert(file->full_path).second) out.unopened_file(purpose, file->full_path, file->open_error());
        return;
    }
    file->make_relative();
    slot = std::move(file);
}

}  // namespace torquinal
