/*
 * Supplies the neutral defaults of the equation-of-state interface and the few operations that
 * concrete models share. A phase record points to a temperature record, which points to the
 * characterisation; set_composition follows that chain to reach the molecular weights. The
 * non-virtual root functions add the virtual shift_term to stored roots, so a model changes their
 * result by overriding that one term. The default calculating operations leave their output
 * arguments unwritten or return a fixed value.
 */
#include "fluid/eos.h"

#include "base/missing.h"
#include "fluid/charzation.h"
#include "fluid/compnent.h"
#include "io/error_list.h"

namespace torquinal {

namespace {
// Incremented before use, so the first model gets 1 and 0 is not handed out as a serial.
std::uint64_t next_eos_serial = 0;
}

// A null charz gives a record with n = 0. T_K is inverted as it stands, so it must be non-zero for
// a finite inverse.
EOS_T_Parms::EOS_T_Parms(const Charzation* charz, double T_K)
    : charzation(charz), n(charz != nullptr ? charz->count() : 0), temperature(T_K),
      inverse_temperature(1.0 / T_K)
{
}

// charzation and n stay as constructed, so the target goes on describing its own components.
void EOS_T_Parms::assign(const EOS_T_Parms& source)
{
    temperature = source.temperature;
    inverse_temperature = source.inverse_temperature;
}

EOS_C_Parms::EOS_C_Parms(EOS_T_Parms* t, ErrorList* errors) : errors(errors), t_parms(t) {}

// t_parms is copied as a bare pointer: afterwards both records need the same temperature record to
// stay alive. Because errors is not copied, the target keeps reporting to its own list.
void EOS_C_Parms::assign(const EOS_C_Parms& source)
{
    t_parms = source.t_parms;
    pressure = source.pressure;
    mol_weight = source.mol_weight;
    root_small = source.root_small;
    root_large = source.root_large;
    root = source.root;
    uncertainty_small = source.uncertainty_small;
    uncertainty_large = source.uncertainty_large;
    uncertainty = source.uncertainty;
    root_failed = source.root_failed;
}

EOS::EOS() : serial_(++next_eos_serial) {}

std::string EOS::name() const { return {}; }

bool EOS::can_calculate() const { return false; }

void EOS::check_component(const Compnent& c, ErrorList& errors) const
{
    const std::string head = "Component \"" + c.name.name() + "\" does not have a legal ";
    if (c.mw <= 0.0) errors.add_fatal(head + "molecular weight");
    if (c.tc <= 0.0) errors.add_fatal(head + "critical temperature");
    if (c.pc <= 0.0) errors.add_fatal(head + "critical pressure");
    // Unlike the other properties, vtran may be zero or negative; it only has to stay below 1.
    if (c.vtran >= 1.0) errors.add_fatal(head + "volume translation parameter");
    if (c.a_mod <= 0.0) errors.add_fatal(head + "A-parameter modifier");
    if (c.b_mod <= 0.0) errors.add_fatal(head + "B-parameter modifier");
}

PtrTo<EOS_T_Parms> EOS::make_t_parms(const Charzation&, double) const { return {}; }

PtrTo<EOS_C_Parms> EOS::make_c_parms(EOS_T_Parms&, ErrorList&) const { return {}; }

void EOS::attach_t_parms(EOS_C_Parms& c, EOS_T_Parms& t) const { c.t_parms = &t; }

void EOS::set_pressure(EOS_C_Parms& c, double P_Pa) const { c.pressure = P_Pa; }

// The sum is not divided by the total of x: x = {0.25, 0.75} with mw = {16, 44} gives 4 + 33 = 37.
// The shorter of the two lengths bounds the loop, and a record without a characterisation gets 0.
void EOS::set_composition(EOS_C_Parms& c, std::span<const double> x) const
{
    double mw = 0.0;
    if (c.t_parms != nullptr && c.t_parms->charzation != nullptr) {
        const Charzation& charz = *c.t_parms->charzation;
        const size_t n = std::min(x.size(), size_t(charz.count()));
        for (size_t i = 0; i < n; ++i) mw += x[i] * charz.component(int(i)).mw;
    }
    c.mol_weight = mw;
}

// request and label keep the values the caller passed in.
void EOS::solve_z(EOS_C_Parms&, int&, int&, int) const {}

// 0 lies outside the -2, -1, 1 and 2 that a model with roots returns.
int EOS::choose_root(EOS_C_Parms&, int, int) const { return 0; }

int EOS::phase_label(const EOS_C_Parms&) const { return 1; }

double EOS::translated_z(const EOS_C_Parms& c) const { return c.root + shift_term(c); }

// One shift serves both roots, so an overriding shift_term must not depend on which root is
// currently chosen.
void EOS::translated_roots(const EOS_C_Parms& c, double& z_small, double& z_large) const
{
    const double shift = shift_term(c);
    z_small = c.root_small + shift;
    z_large = c.root_large + shift;
}

void EOS::free_volume_roots(const EOS_C_Parms& c, double& small, double& large) const
{
    small = c.root_small;
    large = c.root_large;
}

double EOS::shift_term(const EOS_C_Parms&) const { return 0.0; }

double EOS::translation_term(const EOS_T_Parms&, std::span<const double>, double) const
{
    return 0.0;
}

double EOS::root_uncertainty(const EOS_C_Parms& c) const { return c.uncertainty; }

void EOS::ln_fugacity(EOS_C_Parms&, std::span<double>) const {}

// false tells the caller that lnphi has not been written.
bool EOS::ln_fugacity_extended(const EOS_C_Parms&, std::span<const long double>, std::span<long double>) const
{
    return false;
}

void EOS::ln_fugacity_dlnp(const EOS_C_Parms&, std::span<double>, bool) const {}

void EOS::ln_fugacity_dn(const EOS_C_Parms&, std::span<double>) const {}

void EOS::root_gibbs_energies(const EOS_C_Parms&, double&, double&) const {}

void EOS::add_pressure_term(const EOS_C_Parms&, std::span<double>, double) const {}

double EOS::vapor_pressure(EOS_C_Parms&) const { return 0.0; }

double EOS::estimate_ln_vapor_pressure(const Compnent&, double) const { return 0.0; }

bool EOS::above_critical_ratio(const EOS_C_Parms&) const { return true; }

// True in whichever order the two records are passed, so this default does not rank the phases;
// the same holds for has_smaller_volume.
bool EOS::is_denser(const EOS_C_Parms&, const EOS_C_Parms&) const { return true; }

bool EOS::has_smaller_volume(const EOS_C_Parms&, const EOS_C_Parms&) const { return true; }

double EOS::parameter(const char*) const { return kMissing; }

void EOS::lump_components(const Charzation&, Charzation&, double,
                          const std::vector<std::vector<double>>&, const std::vector<int>&) const
{
}

void EOS::complete_defaults(Compnent&) const {}

}  // namespace torquinal
