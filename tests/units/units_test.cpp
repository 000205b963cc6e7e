/*
 * Checks conversion between catalogue units and SI, then the process-wide settings that change
 * some of those conversions at run time. The tests look units up with find_unit and keep the
 * pointers, and a later change of standard conditions or gauge zero shows through the same
 * pointers without a new lookup. Because that state is shared, the two tests that alter it hold a
 * DefaultUnitSettings guard. Without it, checks that rely on a gauge zero of 1 atm, or on 60 F and
 * 1 atm as standard, would depend on test order.
 */
#include "units/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "io/file.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

// Puts the process-wide unit settings back to their defaults after a test.
struct DefaultUnitSettings {
    ~DefaultUnitSettings()
    {
        // Missing values select the fallback of 60 F and 1 atm.
        set_standard_conditions(UnitValue(), UnitValue());
        Writer quiet(&counters, nullptr, nullptr);
        // The gauge zero needs an explicit 1 atm, since a missing value leaves the current zero in
        // place. The writer has no files, so the reset prints no note.
        set_zero_gauge(quiet, UnitValue(1, find_unit(Quantity::pressure, "atm")));
    }
    RunCounters counters;
};

std::vector<const Units*> every_unit()
{
    std::vector<const Units*> out;
    // Walks the families by quantity number and adds one element per catalogue entry. The cast is
    // unchecked, so each entry in these families must really be a Units.
    for (int q = 0; q < kQuantityCount; ++q)
        for (const auto& [spelling, keyword] : unit_family(static_cast<Quantity>(q)).entries())
            out.push_back(static_cast<const Units*>(keyword));
    return out;
}

TEST(Units, missing_value_passes_every_conversion_unchanged)
{
    for (const Units* unit : every_unit()) {
        SCOPED_TRACE(unit->label());
        // Exact equality works because kMissing is an ordinary number, not a NaN. Applying a
        // factor or offset to it would turn it into a plausible but false reading.
        EXPECT_EQ(unit->to_si(kMissing), kMissing);
        EXPECT_EQ(unit->from_si(kMissing), kMissing);
        EXPECT_EQ(UnitValue(kMissing, unit).value, kMissing);
        EXPECT_EQ(UnitValue(kMissing, unit).display(), kMissing);
        // A result that is not a number stays one, so that it prints empty.
        EXPECT_TRUE(std::isnan(unit->from_si(std::numeric_limits<double>::quiet_NaN())));
    }
    EXPECT_EQ(UnitValue().value, kMissing);
    EXPECT_EQ(UnitValue().unit_label(), "");
}

TEST(Units, offset_units_snap_to_zero_after_a_round_trip)
{
    const Units* f = find_unit(Quantity::temperature, "F");
    const Units* c = find_unit(Quantity::temperature, "C");
    const Units* psig = find_unit(Quantity::pressure, "psig");
    EXPECT_EQ(c->to_si(0), 273.15);
    EXPECT_EQ(f->from_si(f->to_si(0)), 0.0);
    EXPECT_EQ(c->from_si(c->to_si(0)), 0.0);
    // 0 F is 255.37222222222223 K; one unit in the last place either side shows exactly 0 F.
    const double zero_f = (459.67) / 1.8;
    // One step here is about 2.8e-14 K, or 5e-14 F, which is rounding noise; the 1e-9 K step below
    // gives 1.8e-9 F and must survive.
    EXPECT_EQ(f->from_si(std::nextafter(zero_f, 0.0)), 0.0);
    EXPECT_EQ(f->from_si(std::nextafter(zero_f, 1e3)), 0.0);
    EXPECT_NEAR(f->from_si(zero_f + 1e-9), 1.8e-9, 1e-12);  // above the tolerance: kept
    EXPECT_EQ(psig->from_si(101325), 0.0);
    // Units without offset never snap.
    EXPECT_EQ(find_unit(Quantity::temperature, "K")->from_si(1e-300), 1e-300);
}

TEST(Units, unit_values_hold_si_and_display_in_their_unit)
{
    const UnitValue t(60, find_unit(Quantity::temperature, "F"));
    // (60 + 459.67) / 1.8 = 288.70556 K.
    EXPECT_DOUBLE_EQ(t.value, 288.7055555555556);
    EXPECT_NEAR(t.display(), 60, 1e-12);
    EXPECT_EQ(t.unit_label(), "F");
    const UnitValue p(14.7, find_unit(Quantity::pressure, "psia"));
    EXPECT_NEAR(p.value, 14.7 * 6894.757293168361, 1e-9);
    // With no unit the number is taken as SI already, so nothing is scaled in either direction.
    const UnitValue bare(3.5, nullptr);
    EXPECT_EQ(bare.value, 3.5);
    EXPECT_EQ(bare.display(), 3.5);
}

TEST(StandardConditions, follow_stp_for_metric_units_only)
{
    DefaultUnitSettings restore;
    const Units* sm3 = find_unit(Quantity::mole, "sm3");
    const Units* scf = find_unit(Quantity::mole, "scf");
    const Units* cm3_per_sm3 = find_unit(Quantity::molar_volume, "cm3/sm3");
    const Units* gor = find_unit(Quantity::gas_oil_ratio, "sm3/stm3");
    const Units* ogr = find_unit(Quantity::oil_gas_ratio, "stm3/sm3");
    // Copied now, because scf points at the live entry and would otherwise be compared with itself
    // after the change.
    const double scf_factor = scf->factor;
    EXPECT_NEAR(unit_state().standard_molar_volume, 23.690417461829064, 4e-15);
    EXPECT_EQ(unit_state().standard_temperature.unit_label(), "F");
    EXPECT_EQ(unit_state().standard_pressure.unit_label(), "atm");

    set_standard_conditions(UnitValue(15, find_unit(Quantity::temperature, "C")),
                            UnitValue(1, find_unit(Quantity::pressure, "atm")));
    // 8314.46261815324 x 288.15 / 101325
    const double v = 23.644830036228534;
    EXPECT_NEAR(unit_state().standard_molar_volume, v, 4e-15);
    EXPECT_NEAR(sm3->factor, v, 4e-15);
    EXPECT_NEAR(cm3_per_sm3->factor, 1e6 / v, 1e-9);
    EXPECT_EQ(scf->factor, scf_factor);
    // Volume ratios held at 60 F and 1 atm show in sm3 of the new conditions.
    EXPECT_NEAR(gor->factor, v / 23.690417461829067, 1e-15);
    EXPECT_NEAR(ogr->factor, 23.690417461829067 / v, 1e-15);
    EXPECT_EQ(unit_state().standard_temperature.unit_label(), "C");

    // Non-positive or missing conditions fall back to 60 F and 1 atm.
    set_standard_conditions(UnitValue(0, find_unit(Quantity::temperature, "K")), UnitValue());
    EXPECT_DOUBLE_EQ(unit_state().standard_temperature.value, 288.7055555555556);
    EXPECT_EQ(unit_state().standard_temperature.unit_label(), "F");
    EXPECT_EQ(unit_state().standard_pressure.value, 101325);
    EXPECT_NEAR(sm3->factor, 23.690417461829067, 4e-15);
    EXPECT_EQ(gor->factor, 1.0);
    EXPECT_EQ(ogr->factor, 1.0);
}

TEST(GaugeZero, moves_the_gauge_offsets_with_a_note_when_it_changes)
{
    // Declared first so that it is destroyed last, after the writers below.
    DefaultUnitSettings restore;
    std::ostringstream text;
    OutFile file(text);
    RunCounters counters;
    Writer out(&counters, &file, nullptr);
    const Units* psia = find_unit(Quantity::pressure, "psia");
    const Units* barg = find_unit(Quantity::pressure, "barg");
    const Units* bar = find_unit(Quantity::pressure, "bar");

    set_zero_gauge(out, UnitValue(1, bar));
    // Old and new zero are both printed in the unit of the value passed in: 101325 Pa reads as
    // 1.01325 bar.
    EXPECT_EQ(text.str(), "\n======  NOTE: Zero gauge pressure reset from 1.01325 to 1 bar  ======\n");
    // 10 barg is now 11 bar absolute.
    EXPECT_DOUBLE_EQ(barg->to_si(10), 11e5);
    EXPECT_DOUBLE_EQ(unit_state().zero_gauge_pressure, 1e5);

    // The same zero again: no note, no change, but the unit of the next note changes.
    text.str("");
    set_zero_gauge(out, UnitValue(1, bar));
    // A missing value keeps the zero at 1 bar but still makes psia the unit for later notes.
    set_zero_gauge(out, UnitValue(kMissing, psia));
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(unit_state().zero_gauge_unit, psia);
    // Having no unit, this value is read as Pa and the note falls back on the remembered psia: 1e5
    // / 6894.757 = 14.5038 and 101325 / 6894.757 = 14.6959.
    set_zero_gauge(out, UnitValue(101325, nullptr));
    EXPECT_NE(text.str().find("NOTE: Zero gauge pressure reset from 14.5038 to 14.6959 psia  ="), std::string::npos)
        << text.str();

    // A writer without files changes the zero silently.
    text.str("");
    Writer quiet(&counters, nullptr, nullptr);
    set_zero_gauge(quiet, UnitValue(2, bar));
    EXPECT_EQ(text.str(), "");
    // 3 bar absolute less the new zero of 2 bar leaves 1 barg, which proves the silent change took
    // effect.
    EXPECT_DOUBLE_EQ(barg->from_si(3e5), 1.0);
}

}  // namespace
}  // namespace torquinal
