/*
 * Relates specific gravity to molecular weight in two ways, each with a forward and an inverse
 * function that return false, with outputs untouched, where the formula gives no usable value.
 * Both objects live for the whole process, and current_mw_sg_correlation points to the one in use.
 * The functions read the parameter arrays afresh on each call, so a changed parameter takes effect
 * at once. The report methods print the same parameters as a note in the results list.
 */
#include "fluid/mw_sg_correlation.h"

#include "io/writer.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace torquinal {

Soreide soreide_correlation;
MW_over_SG mw_over_sg_correlation;
MW_SG_Correlation* current_mw_sg_correlation = &soreide_correlation;

bool Soreide::active() const
{
    // Equal signs make SG rise with MW, so the inverse is unique; a zero in either would make
    // mw_of_sg divide by zero.
    return parms[kMW1] * parms[kSG1] > 0.0;
}

bool Soreide::sg_of_mw(double mw, double& sg, double* dsg_dmw) const
{
    if (!active()) return false;
    const double x = mw - parms[kMW0];
    // The negated test also refuses NaN. With the defaults MW 84 gives x = 18, 18^0.13 = 1.456 and
    // SG = 0.708.
    if (!(x >= 0.0)) return false;
    const double p = std::pow(x, parms[kMW1]);
    if (!std::isfinite(p)) return false;
    sg = parms[kSG0] + parms[kSG1] * p;
    // At the origin the derivative of a fractional power is infinite; the
    // floor keeps Newton steps that use it finite.
    if (dsg_dmw) *dsg_dmw = parms[kSG1] * p * parms[kMW1] / std::max(x, 0.05);
    return true;
}

bool Soreide::mw_of_sg(double sg, double& mw, double* dmw_dsg) const
{
    if (!active()) return false;
    const double y = (sg - parms[kSG0]) / parms[kSG1];
    const double inv = 1.0 / parms[kMW1];
    if (!(y >= 0.0)) return false;
    // A negative exponent turns y = 0 into infinity, so SG0 itself has no MW then.
    if (!(inv > 0.0) && !(y > 0.0)) return false;
    const double p = std::pow(y, inv);
    if (!std::isfinite(p)) return false;
    mw = parms[kMW0] + p;
    // sg - SG0 has the sign of SG1 and hence of MW1, so the absolute values change nothing.
    if (dmw_dsg) *dmw_dsg = std::fabs(p / parms[kMW1]) / std::max(std::fabs(sg - parms[kSG0]), 0.0001);
    return true;
}

std::vector<std::string> Soreide::report_lines() const
{
    if (!active()) return {};
    const double mw0 = parms[kMW0];
    const double mw1 = parms[kMW1];
    const double sg1 = parms[kSG1];
    const double sg0 = parms[kSG0];
    std::ostringstream f;
    f << "    SG  =  " << sg0 << (sg1 > 0.0 ? " + " : " - ") << std::fabs(sg1) << "*(MW";
    if (mw0 != 0.0) f << (mw0 > 0.0 ? " - " : " + ") << std::fabs(mw0);
    if (mw1 != 1.0) f << ")^(" << mw1;
    f << ")";
    if (mw0 == 0.0 && mw1 == -1.0) {
        // The Jacoby form, rewritten around its aromaticity factor F.
        const double ff = (sg0 - 0.8468) / 0.2456;
        // With this g, 0.8468 + g/MW + F*(0.2456 - 1.77/MW) adds up to SG0 + SG1/MW again.
        const double g = sg1 + 1.77 * ff;
        f << "\n        =  0.8468" << (g > 0.0 ? " + " : " - ") << std::fabs(g) << "/MW"
          << (ff >= 0.0 ? " + " : " - ") << std::fabs(ff) << "*(0.2456 - 1.77/MW)";
    }
    return {"Soreide/Jacoby correlation update.", "", f.str()};
}

void Soreide::report(Writer& out) const
{
    if (!output_list_active(out.results())) return;
    const std::vector<std::string> lines = report_lines();
    if (lines.empty()) {
        write_note(out.results(), "Soreide/Jacoby correlation is now inactive.");
        return;
    }
    write_boxed_message(out.results(), "NOTE", lines, 80, '=');
}

double MW_over_SG::slope() const
{
    // The default anchors give (542.30 - 123.35) / 416 = 1.0071, and an intercept of about 38.75.
    return (500.0 / anchors[kSG500] - 84.0 / anchors[kSG84]) / 416.0;
}

double MW_over_SG::intercept() const
{
    return 84.0 * (1.0 / anchors[kSG84] - slope());
}

bool MW_over_SG::sg_of_mw(double mw, double& sg, double* dsg_dmw) const
{
    if (mw < 0.0) return false;
    const double b = intercept();
    const double d = slope() * mw + b;
    if (!(d > 0.0)) return false;
    sg = mw / d;
    if (dsg_dmw) *dsg_dmw = b / (d * d);
    return true;
}

bool MW_over_SG::mw_of_sg(double sg, double& mw, double* dmw_dsg) const
{
    if (sg < 0.0) return false;
    const double b = intercept();
    if (!(b > 0.0)) return false;
    // Solving MW = SG*(A*MW + B) for MW gives this divisor; it reaches zero at SG = 1/A, about
    // 0.993 with the defaults.
    const double d = 1.0 - slope() * sg;
    if (!(d > 0.0)) return false;
    mw = b * sg / d;
    if (dmw_dsg) *dmw_dsg = b / (d * d);
    return true;
}

std::vector<std::string> MW_over_SG::report_lines() const
{
    const double a = slope();
    std::ostringstream f;
    f << "    MW/SG  =  " << intercept() << (a >= 0.0 ? " + " : " - ") << std::fabs(a) << "*MW\n"
      << "\n    SG( " << 84 << ")  =  " << anchors[kSG84] << "\n    SG(" << 500 << ")  =  "
      << anchors[kSG500];
    return {"MW/SG correlation update.", "", f.str()};
}

void MW_over_SG::report(Writer& out) const
{
    if (!output_list_active(out.results())) return;
    write_boxed_message(out.results(), "NOTE", report_lines(), 80, '=');
}

}  // namespace torquinal
