#include "lab/calc_section.h"

#include "command/key_user.h"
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

void CalcSection::close()
{
    if (closed_) return;
    closed_ = true;
    report_errors();
    if (level_ > 0) owe_blank_lines(writer_->results(), 2);
}

CalcSection::~CalcSection()
{
    if (closed_) return;
    // An exception is leaving the calculation: its messages so far still get their verdict.
    // A fatal verdict would only repeat the end of the run already under way.
    try {
        close();
    } catch (...) {
    }
}

}  // namespace torquinal
