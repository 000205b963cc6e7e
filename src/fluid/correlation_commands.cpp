/*
 * Turns the SOR&, MW/SG, JACOBY, TWUM& and TVIS& input commands into changes of the process-wide
 * correlation settings. Parsing only stores numbers in the command object; the settings change on
 * execution, which follows at once in an immediate context, and resetting puts the defaults back.
 * SOR& and MW/SG read a block of sub-keywords, which write single parameters when they execute.
 * SOR& and JACOBY write into the same Soreide parameters, so one can overwrite the other's values,
 * and SOR&, MW/SG and JACOBY also select the current MW-SG correlation.
 */
#include "fluid/correlation_commands.h"

#include "fluid/charzation.h"
#include "fluid/correlation_settings.h"
#include "fluid/mw_sg_correlation.h"
#include "fluid/twu_props.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

// The first template argument is the context a word belongs to, so DEF& can stand under both SOR&
// and MW/SG with different handlers.
const RegisterKey<Charz_User, Soreide_Data> sor_key{"SOR&"};
const RegisterKey<Soreide_Cmd, Sor_MW0_Data> sor_mw0_key{"MW0"};
const RegisterKey<Soreide_Cmd, Sor_MW1_Data> sor_mw1_key{"MW1", "EXP&"};
const RegisterKey<Soreide_Cmd, Sor_SG0_Data> sor_sg0_key{"SG0"};
const RegisterKey<Soreide_Cmd, Sor_SG1_Data> sor_sg1_key{"SG1", "CF", "SLOPE", "FACTOR"};
const RegisterKey<Soreide_Cmd, Sor_Dflt_Data> sor_dflt_key{"DEF&", "STAN&", "STD"};

const RegisterKey<Charz_User, MW_SG_Data> mw_sg_key{"MW/SG"};
const RegisterKey<MW_SG_Cmd, MW_SG_C6_Data> mw_sg_c6_key{"SG_C6", "SG_84"};
const RegisterKey<MW_SG_Cmd, MW_SG_C36_Data> mw_sg_c36_key{"SG_C36", "SG_500"};
const RegisterKey<MW_SG_Cmd, MW_SG_Dflt_Data> mw_sg_dflt_key{"DEF&", "STAN&", "STD"};

const RegisterKey<Charz_User, Jacoby_Data> jacoby_key{"JACOBY"};
const RegisterKey<Charz_User, TwuMW_Data> twum_key{"TWUM&"};
const RegisterKey<Charz_User, Orrick_Data> tvis_key{"TVIS&", "VIST&", "VISCT&", "VTEMP&"};

// The block of a correlation command: its sub-keywords are stored in it even when its own
// context is immediate, and such a command then acts at once.
void read_correlation_block(Command& command, Reader& in)
{
    const bool was_immediate = command.immediate;
    // Cleared before the block is read so that the sub-keywords are stored. It stays false
    // afterwards, so the last step has to test the saved copy.
    command.immediate = false;
    std::string word;
    command.read_block(in, word, true);
    if (was_immediate) command.execute(in);
}

// A sub-keyword alone restores the default of a freshly built correlation, not the value
// currently in force.
void read_parameter(Reader& in, double& value, double preset, double min = -DBL_MAX,
                    double max = DBL_MAX)
{
    // Set first, so that a keyword without a number leaves the preset in place.
    value = preset;
    in.read_double(value, min, max);
}

}  // namespace

// --- SOR& -------------------------------------------------------------------

template <>
void UserCmd<Charz_User, Soreide_Data>::parse(Reader& in, const std::string&)
{
    read_correlation_block(*this, in);
}

// The sub-keyword types specialise only parse and execute; this one call restores all four
// parameters, whichever were changed. The choice of current correlation is left alone.
template <>
void UserCmd<Charz_User, Soreide_Data>::reset(Writer& out)
{
    reset_soreide_parameters();
    Command::reset(out);
}

template <>
void UserCmd<Charz_User, Soreide_Data>::execute(Writer& out)
{
    // Runs before the report, so that the note shows the parameters as the stored sub-keywords
    // leave them.
    Command::execute(out);
    current_mw_sg_correlation = &soreide_correlation;
    soreide_correlation.report(out);
}

template <>
void UserCmd<Soreide_Cmd, Sor_MW0_Data>::parse(Reader& in, const std::string&)
{
    // The preset comes from a temporary Soreide, so MW0 alone gives 66 even after JACOBY has set
    // the live parameter to 0.
    read_parameter(in, value, Soreide{}.parms[Soreide::kMW0]);
}

template <>
void UserCmd<Soreide_Cmd, Sor_MW0_Data>::execute(Writer&)
{
    soreide_correlation.parms[Soreide::kMW0] = value;
}

template <>
void UserCmd<Soreide_Cmd, Sor_MW1_Data>::parse(Reader& in, const std::string&)
{
    read_parameter(in, value, Soreide{}.parms[Soreide::kMW1]);
}

template <>
void UserCmd<Soreide_Cmd, Sor_MW1_Data>::execute(Writer&)
{
    soreide_correlation.parms[Soreide::kMW1] = value;
}

template <>
void UserCmd<Soreide_Cmd, Sor_SG0_Data>::parse(Reader& in, const std::string&)
{
    read_parameter(in, value, Soreide{}.parms[Soreide::kSG0]);
}

template <>
void UserCmd<Soreide_Cmd, Sor_SG0_Data>::execute(Writer&)
{
    soreide_correlation.parms[Soreide::kSG0] = value;
}

template <>
void UserCmd<Soreide_Cmd, Sor_SG1_Data>::parse(Reader& in, const std::string&)
{
    read_parameter(in, value, Soreide{}.parms[Soreide::kSG1]);
}

template <>
void UserCmd<Soreide_Cmd, Sor_SG1_Data>::execute(Writer&)
{
    soreide_correlation.parms[Soreide::kSG1] = value;
}

template <>
void UserCmd<Soreide_Cmd, Sor_Dflt_Data>::parse(Reader&, const std::string&)
{
}

// Acts in its place among the sub-keywords: MW0 70 DEF ends at 66, DEF MW0 70 at 70.
template <>
void UserCmd<Soreide_Cmd, Sor_Dflt_Data>::execute(Writer&)
{
    reset_soreide_parameters();
}

// --- MW/SG ------------------------------------------------------------------

template <>
void UserCmd<Charz_User, MW_SG_Data>::parse(Reader& in, const std::string&)
{
    read_correlation_block(*this, in);
}

template <>
void UserCmd<Charz_User, MW_SG_Data>::reset(Writer& out)
{
    reset_mw_sg_anchors();
    // The MW/SG correlation is current only from this command's execution on.
    current_mw_sg_correlation = &soreide_correlation;
    Command::reset(out);
}

template <>
void UserCmd<Charz_User, MW_SG_Data>::execute(Writer& out)
{
    Command::execute(out);
    current_mw_sg_correlation = &mw_over_sg_correlation;
    mw_over_sg_correlation.report(out);
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_C6_Data>::parse(Reader& in, const std::string&)
{
    read_parameter(in, value, MW_over_SG{}.anchors[MW_over_SG::kSG84], 0.6, 0.75);
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_C6_Data>::execute(Writer&)
{
    mw_over_sg_correlation.anchors[MW_over_SG::kSG84] = value;
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_C36_Data>::parse(Reader& in, const std::string&)
{
    // The range starts above the 0.75 ceiling of the MW 84 anchor, so anchors within their ranges
    // keep SG rising with molecular weight.
    read_parameter(in, value, MW_over_SG{}.anchors[MW_over_SG::kSG500], 0.76, 1.5);
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_C36_Data>::execute(Writer&)
{
    mw_over_sg_correlation.anchors[MW_over_SG::kSG500] = value;
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_Dflt_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<MW_SG_Cmd, MW_SG_Dflt_Data>::execute(Writer&)
{
    reset_mw_sg_anchors();
}

// --- JACOBY -----------------------------------------------------------------

template <>
void UserCmd<Charz_User, Jacoby_Data>::parse(Reader& in, const std::string&)
{
    // The missing marker tells a bare JACOBY from JACOBY 0, which is a valid factor.
    value = kMissing;
    in.read_double(value);
    if (immediate) execute(in);
}

template <>
void UserCmd<Charz_User, Jacoby_Data>::reset(Writer&)
{
    reset_jacoby();
}

template <>
void UserCmd<Charz_User, Jacoby_Data>::execute(Writer& out)
{
    // A given factor is remembered: after JACOBY 0.5, a bare JACOBY applies 0.5 again, even if
    // SOR& has rewritten the Soreide parameters in between.
    if (!is_missing(value)) jacoby_factor = value;
    set_jacoby_parameters(jacoby_factor);
    current_mw_sg_correlation = &soreide_correlation;
    soreide_correlation.report(out);
}

// --- TWUM& ------------------------------------------------------------------

template <>
void UserCmd<Charz_User, TwuMW_Data>::parse(Reader& in, const std::string&)
{
    value = kMissing;
    in.read_double(value, -1.0, 1.0);
    if (immediate) execute(in);
}

template <>
void UserCmd<Charz_User, TwuMW_Data>::reset(Writer&)
{
    reset_twu_mw_damping();
}

template <>
void UserCmd<Charz_User, TwuMW_Data>::execute(Writer& out)
{
    // Without a number the damping factor stays as it was and the note just reports it.
    if (!is_missing(value)) twu_mw_damping = value;
    write_note(out.results(), "Twu MW damping factor is now " + format_general(twu_mw_damping, 6));
}

// --- TVIS& ------------------------------------------------------------------

template <>
void UserCmd<Charz_User, Orrick_Data>::parse(Reader& in, const std::string&)
{
    static const char* const names[] = {"temperature"};
    static const UnitFamily* const families[] = {&unit_family(Quantity::temperature)};
    {
        // The braces end this object before execute runs, so the line restriction covers the
        // temperature read alone.
        const LineAllowance this_line_only(in, 0);
        read_unit_value(temperature, in, names, families, 1, 0);
    }
    if (immediate) execute(in);
}

template <>
void UserCmd<Charz_User, Orrick_Data>::reset(Writer&)
{
    reset_viscosity_charz_temperature();
}

template <>
void UserCmd<Charz_User, Orrick_Data>::execute(Writer& out)
{
    // A given temperature replaces both value and unit. A unit alone keeps the stored value and
    // changes only the unit it is shown in; with neither, the setting is just reported.
    if (!temperature.missing()) viscosity_charz_temperature = temperature;
    else if (temperature.unit != nullptr) viscosity_charz_temperature.unit = temperature.unit;

    std::string when = "the current temperature";
    const UnitValue& t = viscosity_charz_temperature;
    // A value that is not positive, as after a reset, keeps the wording "the current temperature".
    if (t.value > 0.0) {
        when = format_general(t.display(), 6);
        if (t.unit != nullptr) when += " " + t.unit_label();
    }
    write_note(out.results(), {"The characterization temperature for atmospheric liquid viscosity",
                               "correlations and calculations will now be " + when});
}

}  // namespace torquinal
