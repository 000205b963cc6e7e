#include "lab/calc_section.h"

#include <cstdlib>

#include "app/program.h"
#include "command/key_user.h"
#include "io/file.h"
#include "io/writer.h"
#include "lab/eos_lab.h"

namespace torquinal {

CalcSection::CalcSection(const Command& command, EOSLab& lab, Writer& out, const std::string& title,
                         const std::string& lower_title, int number, int level)
    : writer_(&out), lab_(&lab), command_(&command), title_(title), lower_title_(lower_title), level_(level)
{
    if (number > 0) {
        title_ += " " + std::to_string(number);
        lower_title_ += " " + std::to_string(number);
    }
    if (level_ > 0 && output_list_active(out.console_only())) {
        write_note(out.console_only(), title_);
        if (level_ > 1) flush_output_list(out.console_only());
    }
    lab.calc_errors.clear();
}

void CalcSection::report_errors()
{
    ErrorList& errors = lab_->calc_errors;
    if (errors.highest_severity >= writer_->report_threshold) {
        errors.flush(*writer_, lower_title_, command_->location(), verdict_heading);
    }
}

CalcSection::~CalcSection()
{
    try {
        report_errors();
        if (level_ > 0 && output_list_active(writer_->results())) {
            for (OutFile* file : writer_->results().files) {
                if (file->is_active()) file->owe_blank_lines(2);
            }
        }
    } catch (...) {
        // The verdict ended the run: finish it here, so that the termination summary is
        // written and every output and side file is flushed and closed before exiting.
        Program::finish();
        std::exit(1);
    }
}

}  // namespace torquinal
