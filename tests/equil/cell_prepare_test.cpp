/*
 * Checks what PVTCell::prepare accepts and refuses, and the exact messages it posts. Each case
 * builds a two-component fluid, binds it to a cell, usually gives the cell a feed, then compares
 * the return value and the joined error texts. The fluid must be bound before the feed is set,
 * because the feed is reset on the cell's characterization and sized by its component count.
 */
#include "equil/pvt_cell.h"

#include "fluid/charzation.h"
#include "fluid/eos_models.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torquinal {
namespace {

PtrTo<Charzation> fluid(bool legal, const PtrTo<EOS>& model)
{
    auto* charz = new Charzation(2);
    const char* names[] = {"C1", "C3"};
    const double tc[] = {190.555, 369.8}, pc[] = {4598837.0, 4245500.0}, mw[] = {16.0425, 44.097};
    for (int i = 0; i < 2; ++i) {
        Compnent& c = charz->edit_component(i);
        c.name.assign(names[i]);
        c.tc = tc[i];
        // The condition groups as (legal || i == 0), so an illegal fluid keeps 4598837.0 for C1
        // and gets 0.0 for C3 alone; the expected message therefore names only C3.
        c.pc = legal || i == 0 ? pc[i] : 0.0;
        c.mw = mw[i];
        c.af = 0.1;
        c.vtran = 0.0;
        c.a_mod = c.b_mod = 1.0;
    }
    charz->set_count(2);
    charz->set_eos(model);
    return DynPtr<Charzation>(charz);
}

// One mole of equal amounts on the cell's characterisation, so that only the fluid is judged.
void give_feed(PVTCell& cell)
{
    cell.feed->reset(cell.charzation());
    const std::vector<double> ones(std::size_t(cell.n), 1.0);
    // With two components each amount is 1.0 scaled by 1/2, which gives 0.5 and 0.5.
    cell.feed->set_moles(ones, 1.0 / cell.n);
}

// The bar after every message lets one string comparison check texts, order and count together.
std::string texts(const ErrorList& list)
{
    std::string out;
    for (const auto& m : list.messages) out += m->text + "|";
    return out;
}

TEST(PrepareCell, completes_a_legal_fluid_once)
{
    ErrorList errors;
    PVTCell cell(errors);
    EXPECT_FALSE(cell.prepare());
    // Both messages come from one call, so a missing fluid does not stop the feed from being
    // checked.
    EXPECT_EQ(texts(errors),
              "No fluid characterization was ever defined|The feed stream was empty (or never defined properly)|");

    ErrorList e2;
    PVTCell cell2(e2);
    PtrTo<Charzation> charz = fluid(true, DynPtr<EOS>(new PR79_EOS()));
    cell2.set_charzation(charz);
    give_feed(cell2);
    EXPECT_TRUE(cell2.prepare());
    EXPECT_TRUE(charz->prepared);
    // The fluid builder never sets ln_pc, so this value has to come from preparation.
    EXPECT_EQ(charz->component(1).ln_pc, std::log(4245500.0));
    EXPECT_EQ(charz->component(1).eos_tc_ratio, 1.0);
    EXPECT_EQ(charz->component(1).eos_pc_ratio, 1.0);
    EXPECT_TRUE(e2.empty());
}

TEST(PrepareCell, refuses_empty_illegal_and_unavailable_fluids)
{
    ErrorList errors;
    PVTCell cell(errors);
    // No feed is given here, hence the second message.
    cell.set_charzation(DynPtr<Charzation>(new Charzation(0)));
    EXPECT_FALSE(cell.prepare());
    EXPECT_EQ(texts(errors), "The fluid characterization contains no components|"
                             "The feed stream was empty (or never defined properly)|");

    // Illegal components fail every time: the fluid is not marked prepared.
    PtrTo<Charzation> bad = fluid(false, DynPtr<EOS>(new SRK_EOS()));
    // Both passes share one fluid but use a new cell and list, so the second message proves the
    // check ran again.
    for (int pass = 0; pass < 2; ++pass) {
        ErrorList list;
        PVTCell c(list);
        c.set_charzation(bad);
        give_feed(c);
        EXPECT_FALSE(c.prepare());
        EXPECT_EQ(texts(list), "Component \"C3\" does not have a legal critical pressure|");
        EXPECT_FALSE(bad->prepared);
    }

    for (EOS* model : std::initializer_list<EOS*>{new ZJRK_EOS(), new SW_EOS()}) {
        ErrorList list;
        PVTCell c(list);
        // The handle keeps the model alive until its name is read for the expected text.
        const PtrTo<EOS> handle = DynPtr<EOS>(model);
        c.set_charzation(fluid(true, handle));
        give_feed(c);
        EXPECT_FALSE(c.prepare());
        EXPECT_EQ(texts(list), "The \"" + model->name() + "\" equation of state is not available for calculations|");
        EXPECT_EQ(list.highest_severity, 3);
    }
}

}  // namespace
}  // namespace torquinal
