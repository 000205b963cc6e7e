#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "base/num_constants.h"
#include "io/error_list.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torquinal {
namespace {

using namespace testing_fluids;

std::vector<std::string> texts(const ErrorList& list)
{
    std::vector<std::string> out;
    for (const auto& m : list.messages) out.push_back(m->text);
    return out;
}

TEST(CheckComponent, one_fatal_message_per_illegal_property_in_order)
{
    const PR79_EOS eos;
    Compnent c;
    c.name.assign("X7");
    c.mw = 0.0;
    c.tc = 500.0;
    c.a_mod = c.b_mod = 1.0;
    ErrorList errors;
    eos.check_component(c, errors);
    EXPECT_EQ(texts(errors), (std::vector<std::string>{
                                 "Component \"X7\" does not have a legal molecular weight",
                                 "Component \"X7\" does not have a legal critical pressure"}));
    EXPECT_EQ(errors.highest_severity, 3);

    c.mw = 100.0;
    c.pc = 2e6;
    for (double vt : {kMissing, 0.999}) {
        ErrorList ok;
        c.vtran = vt;
        eos.check_component(c, ok);
        EXPECT_TRUE(ok.empty());
    }
    ErrorList bad;
    c.vtran = 1.0;
    c.b_mod = kMissing;
    eos.check_component(c, bad);
    EXPECT_EQ(texts(bad), (std::vector<std::string>{
                              "Component \"X7\" does not have a legal volume translation parameter",
                              "Component \"X7\" does not have a legal B-parameter modifier"}));
}

TEST(ComponentValues, omegas_pairs_ranges_and_missing)
{
    const SRK_EOS eos;
    Compnent c;
    c.complete_ab(eos);
    EXPECT_EQ(c.a_mod, 1.0);
    EXPECT_EQ(c.a_parm, eos.omega_a());
    Compnent d;
    d.a_parm = 0.5;
    d.b_mod = 1.2;
    d.complete_ab(eos);
    EXPECT_DOUBLE_EQ(d.a_mod, 0.5 / eos.omega_a());
    EXPECT_DOUBLE_EQ(d.b_parm, 1.2 * eos.omega_b());
    // A new model object is asked again even when it reuses a freed address.
    auto other = std::make_unique<PR79_EOS>();
    Compnent e;
    e.complete_ab(*other);
    EXPECT_EQ(e.a_parm, other->omega_a());

    // Setting one member of a pair makes the other missing in the component and the snapshot.
    Compnent f;
    f.zc = 0.27;
    f.vc = 0.2;
    f.take_snapshot();
    f.vc = 0.25;
    f.mark_given(&Compnent::vc);
    EXPECT_EQ(f.zc, kMissing);
    EXPECT_EQ(f.given->zc, kMissing);
    EXPECT_EQ(f.given->vc, 0.25);
    Compnent g = f;   // copies share the snapshot until one of them marks a change
    g.tc = 600.0;
    g.mark_given(&Compnent::tc);
    EXPECT_EQ(f.given->tc, kMissing);
    EXPECT_EQ(g.given->tc, 600.0);

    Compnent tpl;
    tpl.tc = 0.0;   // the table has a Tc column at position 0, nothing else
    Compnent h;
    h.tc = DBL_MAX;
    h.pc = 1e6;
    h.check_range(&Compnent::tc, tpl, 0.0, DBL_MAX);
    h.check_range(&Compnent::pc, tpl, 0.0, DBL_MAX);
    EXPECT_EQ(h.tc, kMissing);
    EXPECT_EQ(h.pc, kMissing);
    h.af = -9.5;
    h.vtran = 0.3;
    h.check_acentric_and_shift(tpl);
    EXPECT_EQ(h.af, 0.0);
    EXPECT_EQ(h.vtran, 0.0);
    tpl.af = 1.0;
    tpl.vtran = 2.0;
    h.af = -9.0;
    h.vtran = 1.0;
    h.check_acentric_and_shift(tpl);
    EXPECT_EQ(h.af, kMissing);
    EXPECT_EQ(h.vtran, kMissing);

    Compnent z;
    z.zero_missing();
    EXPECT_EQ(z.tc, 0.0);
    EXPECT_EQ(z.zc, kMissing);
    EXPECT_EQ(z.visc, kMissing);
}

// The pure component's model vapour pressure at a temperature, in Pa.
double model_vapor_pressure(const EOS& eos, const Compnent& c, double T)
{
    Charzation one(c.name.name());
    one.edit_component(0) = c;
    one.set_count(1);
    ErrorList errors;
    PtrTo<EOS_T_Parms> t = eos.make_t_parms(one, T);
    PtrTo<EOS_C_Parms> rec = eos.make_c_parms(*t, errors);
    const double x = 1.0;
    eos.set_composition(*rec, {&x, 1});
    return eos.vapor_pressure(*rec);
}

Compnent propane()
{
    Compnent c;
    c.name.assign("C3");
    c.tc = kC3.tc_K;
    c.pc = kC3.pc_Pa;
    c.mw = kC3.mw;
    c.a_mod = c.b_mod = 1.0;
    return c;
}

TEST(FitToEos, acentric_factor_boiling_point_and_volume_translation)
{
    const PR79_EOS eos;
    ErrorList errors;
    // AF from a boiling point: the model then boils at 1 atm there.
    Compnent a = propane();
    a.tb = 231.1;
    a.fit_to_eos(eos, errors);
    EXPECT_NEAR(a.af, 0.152, 0.01);   // the published acentric factor of propane
    EXPECT_NEAR(model_vapor_pressure(eos, a, a.tb) / 101325.0, 1.0, 1e-7);

    // Tb from an acentric factor.
    Compnent b = propane();
    b.af = 0.152;
    b.tb = 0.0;
    b.fit_to_eos(eos, errors);
    EXPECT_NEAR(model_vapor_pressure(eos, b, b.tb) / 101325.0, 1.0, 1e-7);
    EXPECT_TRUE(errors.empty());

    // A boiling point above Tc with Pc above 1 atm is inconsistent: Tb is derived from AF = 0.
    Compnent c = propane();
    c.tb = 400.0;
    c.fit_to_eos(eos, errors);
    EXPECT_EQ(texts(errors), std::vector<std::string>{
                                 "The boiling point of \"C3\" was inconsistent with its critical properties"});
    EXPECT_EQ(c.af, 0.0);
    EXPECT_NEAR(model_vapor_pressure(eos, c, c.tb) / 101325.0, 1.0, 1e-7);

    // VTran from a specific gravity at standard conditions: the translated liquid then has
    // the density 999.024 SG.
    Compnent d = propane();
    d.af = 0.152;
    d.tb = 231.1;
    d.sg = 0.507;
    d.fit_to_eos(eos, errors);
    ASSERT_TRUE(vtran_given(d.vtran));
    Compnent e = d;
    e.sg = kMissing;
    e.fit_to_eos(eos, errors);   // SG back from that VTran
    EXPECT_NEAR(e.sg / 0.507, 1.0, 1e-10);
}

}  // namespace
}  // namespace torquinal
