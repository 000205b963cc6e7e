/*
 * Builds the column heads through which the fields of ExptData are addressed by spelling and
 * label, and sorts them into one catalogue for stage experiments and one for segregation
 * experiments. Table rows pass through single or family to make, which creates and keeps each
 * fixed head, while the catalogues hold plain pointers to them. The add_ methods depend on their
 * order, because the segregation list copies ranges of the finished stage list by recorded
 * position. The keyword tables are filled once both lists are complete. Heads of single components
 * are not in these lists; make_component_head creates them on request from a table of patterns.
 */
#include "expt/expt_columns.h"

#include <memory>
#include <utility>

#include "base/missing.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

using Texts = std::vector<std::string>;

// Number format of a head: decimals, digits, significant digits.
struct Format {
    // These defaults apply to every row that gives no format of its own. make_component_head
    // repeats the same three numbers by hand, so a change here does not reach the component heads.
    int decimals = 4;
    int digits = 7;
    int significant = 5;
};

// The values stand in member order: 4 decimals, 8 digits, 6 significant digits.
constexpr Format kDepthFormat{4, 8, 6};
constexpr Format kWeightFormat{2, 6, 3};

// The address goes into heads that live until the program ends, so unit_family has to return a
// reference to an object that lasts as long.
const UnitFamily* family_of(Quantity quantity) { return &unit_family(quantity); }

// A head of one member.
template <class T>
struct SingleRow {
    // Rows are written with spellings before labels, while make takes labels first. Both are
    // Texts, so a swap compiles without complaint.
    Texts spellings;
    Texts labels;
    // Null for a head without a unit family, such as the stage number or a stream name.
    const UnitFamily* family;
    int kind;
    T lower;
    T upper;
    T ExptData::*member;
    Format format = {};
};

// A family of three heads: the plain one, the one before removal and the one after removal.
// The plain head addresses the member of one of the other two. Label lists left empty follow
// the rule: long label + ", Before Removal" / ", After Removal", short label + " 1" / " 2".
template <class T>
struct FamilyRow {
    // At least one spelling should not end in '&', because the numbered heads derive their
    // spellings only from those and would otherwise have none.
    Texts spellings;
    // Runs from the long label to the short one and must not be empty: numbered_labels reads its
    // front and its back. One label alone serves as both.
    Texts labels;
    const UnitFamily* family;
    // In the order in which the heads are made: plain, before removal, after removal.
    int kinds[3];
    T lower;
    T upper;
    T ExptData::*before;
    T ExptData::*after;
    // True lets the plain head address the same member as the head ending in 2, false the same
    // member as the head ending in 1.
    bool plain_after;
    // A list given here replaces the derived one as a whole. Giving one label yields a head with
    // that one label, not a mix of given and derived labels.
    Texts before_labels = {};
    Texts after_labels = {};
};

// Spellings of a before- or after-removal head: the plain spellings that must be given whole,
// each followed by the digit.
Texts numbered_spellings(const Texts& plain, char digit)
{
    // For example {"M", "MOL", "MOLE&"} with '1' gives {"M1", "MOL1"}. "MOLE&" is left out, since
    // the digit would land behind the '&' instead of at the end of a whole word.
    Texts out;
    for (const std::string& s : plain) {
        // The test for empty comes first because back() on an empty string is undefined.
        if (s.empty() || s.back() == '&') continue;
        out.push_back(s + digit);
    }
    return out;
}

// For example {"Saturation Pressure", "Sat Pres"} with ", Before Removal" and '1' gives
// "Saturation Pressure, Before Removal" and "Sat Pres 1". Labels between the first and the last
// are dropped.
Texts numbered_labels(const Texts& plain, const char* suffix, char digit)
{
    return {plain.front() + suffix, plain.back() + ' ' + digit};
}

// Fills the lower or upper slot of a row that sets no bound on that side.
constexpr double kNone = kMissing;

}  // namespace

// Builds every fixed head, then the two catalogues, once, before the program's main routine
// (forced below), so that a duplicate spelling is reported at start-up.
struct ExptCatalogues {
    // Declared ahead of the catalogues, so it is destroyed after them and their pointers never
    // outlast the heads. Each head has its own allocation, so growth of this vector does not move
    // it.
    std::vector<std::unique_ptr<AnyColHead>> owned;
    ExptColumnCatalog stage_catalog;
    SegColumnCatalog seg_catalog;
    // These three pointers do not own their heads. They are null until add_conditions and
    // add_segregation_heads set them, and the free functions stage_head, depth_head and zone_head
    // dereference them without a test.
    ExptCol<int>* stage = nullptr;
    ExptCol<double>* depth = nullptr;
    ExptCol<std::string>* zone = nullptr;
    // The unit families most heads use.
    const UnitFamily* const none = nullptr;
    // Member initialisers run before the constructor body, so the add_ methods can already use
    // these pointers.
    const UnitFamily* const fraction = family_of(Quantity::fraction);
    const UnitFamily* const temperature = family_of(Quantity::temperature);
    const UnitFamily* const pressure = family_of(Quantity::pressure);
    const UnitFamily* const mole = family_of(Quantity::mole);
    const UnitFamily* const mass = family_of(Quantity::mass);
    const UnitFamily* const volume = family_of(Quantity::volume);
    const UnitFamily* const density = family_of(Quantity::density);
    const UnitFamily* const gas_per_volume = family_of(Quantity::gas_molar_density);
    const UnitFamily* const volume_per_gas = family_of(Quantity::gas_molar_volume);
    // Where the pieces of the stage catalogue that the segregation catalogue shares begin.
    const AnyColHead* weight = nullptr;
    // Positions are kept instead of iterators because the stage list still grows after they are
    // taken, and a reallocation would invalidate iterators.
    std::size_t saturation_at = 0;
    std::size_t removal_at = 0;
    std::size_t streams_at = 0;

    // Creates a head, puts it under the ownership of this object and returns a plain pointer for
    // the lists. The head is in no catalogue until the caller adds that pointer to one. T has to
    // match the type of the member, because lower, upper and the field reference all use it.
    template <class T>
    ExptCol<T>* make(Texts labels, Texts spellings, const UnitFamily* family, T lower, T upper, int kind,
                     T ExptData::*member, Format format = {})
    {
        auto head = std::make_unique<ExptCol<T>>(FieldRef<T>(member), std::move(labels), std::move(spellings),
                                                 family, lower, upper, kind, format.decimals, format.digits,
                                                 format.significant);
        // Taken before the move, which leaves head null.
        ExptCol<T>* raw = head.get();
        owned.push_back(std::move(head));
        return raw;
    }

    // Turns a row into one head and appends it to the given list. The row is only read, so its
    // texts are copied into the head.
    template <class T>
    void single(std::vector<const AnyColHead*>& list, const SingleRow<T>& row)
    {
        list.push_back(make<T>(row.labels, row.spellings, row.family, row.lower, row.upper, row.kind, row.member,
                               row.format));
    }

    // Appends three heads in a fixed order: plain, before, after. They share unit family and
    // limits, and only two members lie behind them, so the plain head always shows the same value
    // as one of its numbered neighbours. For example "GOR" and "GOR1" both address gor_1, and
    // "GOR2" addresses gor_2; with plain_after set, as for "GM", the plain head goes with "GM2".
    template <class T>
    void family(std::vector<const AnyColHead*>& list, const FamilyRow<T>& row)
    {
        list.push_back(make<T>(row.labels, row.spellings, row.family, row.lower, row.upper, row.kinds[0],
                               row.plain_after ? row.after : row.before));
        // The two label lists are decided separately, so a row can give its own after labels and
        // still derive the before labels.
        const Texts before = row.before_labels.empty() ? numbered_labels(row.labels, ", Before Removal", '1')
                                                       : row.before_labels;
        const Texts after = row.after_labels.empty() ? numbered_labels(row.labels, ", After Removal", '2')
                                                     : row.after_labels;
        list.push_back(make<T>(before, numbered_spellings(row.spellings, '1'), row.family, row.lower, row.upper,
                               row.kinds[1], row.before));
        list.push_back(make<T>(after, numbered_spellings(row.spellings, '2'), row.family, row.lower, row.upper,
                               row.kinds[2], row.after));
    }

    static void fill(KeywordTable& table, const std::vector<const AnyColHead*>& heads)
    {
        // Casting away const is allowed here because make created the heads as non-const objects;
        // the lists merely hold them through const pointers.
        for (const AnyColHead* head : heads) table.insert(const_cast<AnyColHead*>(head));
    }

    // The three heads of a saturation condition: computed before and after removal.
    void condition(Texts spellings, Texts labels, const UnitFamily* f, double ExptData::*before,
                   double ExptData::*after)
    {
        // The plain head and the one ending in 1 share kind -1 as they share the before member;
        // the one ending in 2 has kind -2. The lower limit 0.0 holds for pressures and
        // temperatures alike.
        family<double>(stage_catalog.heads_,
                       {std::move(spellings), std::move(labels), f, {-1, -1, -2}, 0.0, kNone, before, after, false});
    }

    // The three heads of a calculated quantity of the stage, before and after removal.
    void result(Texts spellings, Texts labels, const UnitFamily* f, double upper, double ExptData::*before,
                double ExptData::*after, bool plain_after, Texts before_labels = {}, Texts after_labels = {})
    {
        // All three heads have kind -2 and the lower limit 0.0. Only the upper limit is left to
        // the caller: 1.0 for true fractions, kNone for the rest.
        family<double>(stage_catalog.heads_, {std::move(spellings), std::move(labels), f, {-2, -2, -2}, 0.0, upper,
                                              before, after, plain_after, std::move(before_labels),
                                              std::move(after_labels)});
    }

    // The head of a calculated property of one phase (or of the stage as a whole).
    void phase(Texts spellings, Texts labels, const UnitFamily* f, double ExptData::*member)
    {
        // Makes one head without numbered variants, because a single member holds the value.
        single<double>(stage_catalog.heads_, {std::move(spellings), std::move(labels), f, -2, 0.0, kNone, member});
    }

    // The head of a stream name that a stage stores.
    void stream(Texts spellings, Texts labels, std::string ExptData::*member)
    {
        const std::string empty;
        single<std::string>(stage_catalog.heads_,
                            {std::move(spellings), std::move(labels), nullptr, 0, empty, empty, member});
    }

    // Stage number, temperature and pressure, and the injection targets.
    void add_conditions()
    {
        const int missing_int = kMissingInt;
        std::vector<const AnyColHead*>& e = stage_catalog.heads_;
        // Made directly instead of through single, because the pointer is needed again: for the
        // first head of both catalogues, for the segregation list and for stage_head.
        stage = make<int>({"Stage", "Stg"}, {"STG", "STAG&"}, none, missing_int, missing_int, 2, &ExptData::stage);
        e.push_back(stage);
        single<double>(e, {{"TEMP&", "T"}, {"Temperature", "Temp"}, temperature, 1, kNone, kNone,
                           &ExptData::temperature});
        single<double>(e, {{"PRES&", "P"}, {"Pressure", "Pres"}, pressure, 1, 0.0, kNone, &ExptData::pressure});
        // Several of the injection heads carry the same labels and differ in spelling and unit
        // family: "MI" is in moles, "MI/V&" in moles per volume, "WI" in mass and "WI/V&" in mass
        // per volume. Labels may repeat within a catalogue; spellings may not.
        single<double>(e, {{"MI", "MIN", "MINJ", "MINJE&"}, {"Amount Injected", "Injected"}, mole, 1, 0.0, kNone,
                           &ExptData::moles_injected});
        single<double>(e, {{"MI/V&", "MIN/V&", "MINJ/V&"}, {"Amount Injected", "Injected"}, gas_per_volume, 1, 0.0,
                           kNone, &ExptData::moles_injected_per_volume});
        single<double>(e, {{"RMI&", "MI/M&", "MIN/M&", "MINJ/M&"}, {"Relative Moles Injected", "Rel Moles Inj"},
                           fraction, 1, 0.0, kNone, &ExptData::rel_moles_injected});
        single<double>(e, {{"WI", "WIN", "WINJ", "WINJE&"}, {"Amount Injected", "Injected"}, mass, 1, 0.0, kNone,
                           &ExptData::mass_injected});
        single<double>(e, {{"WI/V&", "WIN/V&", "WINJ/V&"}, {"Amount Injected", "Injected"}, density, 1, 0.0, kNone,
                           &ExptData::mass_injected_per_volume});
        single<double>(e, {{"RWI&", "WI/W&", "WIN/W&", "WINJ/W&"}, {"Relative Mass Injected", "Rel Mass Inj"},
                           fraction, 1, 0.0, kNone, &ExptData::rel_mass_injected});
        // The two injectant fractions are limited to 0.0 to 1.0. The relative amounts above use
        // the same unit family but have no upper limit, since a ratio to another amount can exceed
        // one.
        single<double>(e, {{"MFI", "MFIN", "MFINJ", "MFINJE&"}, {"Mole Fraction Injectant", "Mole Frac Inj"},
                           fraction, 1, 0.0, 1.0, &ExptData::mole_frac_injectant});
        single<double>(e, {{"WFI", "WFIN", "WFINJ", "WFINJE&"}, {"Mass Fraction Injectant", "Mass Frac Inj"},
                           fraction, 1, 0.0, 1.0, &ExptData::mass_frac_injectant});
    }

    // Saturation conditions.
    void add_saturation_conditions()
    {
        // None of these spellings ends in '&', so each one gets both digits: "PSAT" leads to
        // "PSAT1" and "PSAT2". Bubble point pressures share this head, while dew point pressures
        // have their own.
        condition({"SATP", "SATPRES", "PSAT", "BUBP", "BUBPRES", "PBUB"}, {"Saturation Pressure", "Sat Pres"},
                  pressure, &ExptData::sat_pressure_1, &ExptData::sat_pressure_2);
        condition({"DEWP", "DEWPRES", "PDEW"}, {"Dew Point Pressure", "Dew Pres"}, pressure,
                  &ExptData::dew_pressure_1, &ExptData::dew_pressure_2);
        condition({"VAPP", "VAPPRES", "PVAP"}, {"Vapor Pressure", "Vap Pres"}, pressure, &ExptData::vap_pressure_1,
                  &ExptData::vap_pressure_2);
        condition({"CONP", "CONPRES", "PCON"}, {"Convergence Pressure", "Con Pres"}, pressure,
                  &ExptData::con_pressure_1, &ExptData::con_pressure_2);
        // For temperatures the grouping is the other way round: the dew point spellings belong to
        // the saturation head, and the bubble point has a head of its own.
        condition({"SATT", "SATTEMP", "TSAT", "DEWT", "DEWTEMP", "TDEW"}, {"Saturation Temperature", "Sat Temp"},
                  temperature, &ExptData::sat_temperature_1, &ExptData::sat_temperature_2);
        condition({"BUBT", "BUBTEMP", "TBUB"}, {"Bubble Point Temperature", "Bub Temp"}, temperature,
                  &ExptData::bub_temperature_1, &ExptData::bub_temperature_2);
        condition({"VAPT", "VAPTEMP", "TVAP"}, {"Vapor Temperature", "Vap Temp"}, temperature,
                  &ExptData::vap_temperature_1, &ExptData::vap_temperature_2);
        condition({"CONT", "CONTEMP", "TCON"}, {"Convergence Temperature", "Con Temp"}, temperature,
                  &ExptData::con_temperature_1, &ExptData::con_temperature_2);
    }

    // Calculated amounts, ratios and fractions: one family each.
    void add_amounts()
    {
        using D = ExptData;
        // The gas-oil ratios and their inverses let the plain head stand for the value before
        // removal. The amounts, relative amounts, fractions and saturations that follow let it
        // stand for the value after removal.
        result({"GOR"}, {"Instantaneous GOR", "GOR"}, gas_per_volume, kNone, &D::gor_1, &D::gor_2, false);
        result({"OGR"}, {"Instantaneous OGR", "OGR"}, volume_per_gas, kNone, &D::ogr_1, &D::ogr_2, false);
        result({"CGOR", "GORC", "CUMGOR", "GORCUM"}, {"Cumulative GOR", "Cum GOR"}, gas_per_volume, kNone,
               &D::cum_gor_1, &D::cum_gor_2, false);
        result({"COGR", "OGRC", "CUMOGR", "OGRCUM"}, {"Cumulative OGR", "Cum OGR"}, volume_per_gas, kNone,
               &D::cum_ogr_1, &D::cum_ogr_2, false);
        // With the single label "Amount" the rule would give the short label "Amount 1", so both
        // numbered lists are written out to obtain "Tot Amt 1" and "Tot Amt 2".
        result({"M", "MOL", "MOLE&"}, {"Amount"}, mole, kNone, &D::moles_1, &D::moles_2, true,
               {"Amount, Before Removal", "Tot Amt 1"}, {"Amount, After Removal", "Tot Amt 2"});
        // The empty list keeps the derived before labels, "Gas Amount, Before Removal" and "Gas
        // Amt 1". The after head gets just the one label "Gas Amt 2".
        result({"GM", "GMOL", "GMOLE&"}, {"Gas Amount", "Gas Amt"}, mole, kNone, &D::gas_moles_1, &D::gas_moles_2,
               true, {}, {"Gas Amt 2"});
        result({"LM", "LMOL", "LMOLE&"}, {"Liquid Amount", "Liq Amt"}, mole, kNone, &D::liq_moles_1,
               &D::liq_moles_2, true);
        result({"RM", "RMOL", "RMOLE&"}, {"Relative Moles", "Rel Moles"}, fraction, kNone, &D::rel_moles_1,
               &D::rel_moles_2, true);
        result({"GRM", "GRMOL", "GRMOLE&"}, {"Gas Relative Moles", "Gas Rel Moles"}, fraction, kNone,
               &D::gas_rel_moles_1, &D::gas_rel_moles_2, true);
        result({"LRM", "LRMOL", "LRMOLE&"}, {"Liquid Relative Moles", "Liq Rel Moles"}, fraction, kNone,
               &D::liq_rel_moles_1, &D::liq_rel_moles_2, true);
        result({"W", "MASS"}, {"Amount"}, mass, kNone, &D::mass_1, &D::mass_2, true,
               {"Amount, Before Removal", "Tot Amt 1"}, {"Amount, After Removal", "Tot Amt 2"});
        result({"GW", "GMASS"}, {"Gas Amount", "Gas Amt"}, mass, kNone, &D::gas_mass_1, &D::gas_mass_2, true, {},
               {"Gas Amt 2"});
        result({"LW", "LMASS"}, {"Liquid Amount", "Liq Amt"}, mass, kNone, &D::liq_mass_1, &D::liq_mass_2, true);
        result({"RW", "RMASS"}, {"Relative Mass", "Rel Mass"}, fraction, kNone, &D::rel_mass_1, &D::rel_mass_2,
               true);
        result({"GRW", "GRMASS"}, {"Gas Relative Mass", "Gas Rel Mass"}, fraction, kNone, &D::gas_rel_mass_1,
               &D::gas_rel_mass_2, true);
        result({"LRW", "LRMASS"}, {"Liquid Relative Mass", "Liq Rel Mass"}, fraction, kNone, &D::liq_rel_mass_1,
               &D::liq_rel_mass_2, true);
        result({"V", "VOL", "VOLU&"}, {"Volume"}, volume, kNone, &D::volume_1, &D::volume_2, true,
               {"Volume, Before Removal", "Tot Vol 1"}, {"Volume, After Removal", "Tot Vol 2"});
        result({"GV", "GVOL", "GVOLU&"}, {"Gas Volume", "Gas Vol"}, volume, kNone, &D::gas_volume_1,
               &D::gas_volume_2, true);
        result({"LV", "LVOL", "LVOLU&"}, {"Liquid Volume", "Liq Vol"}, volume, kNone, &D::liq_volume_1,
               &D::liq_volume_2, true);
        result({"RV", "RVOL", "RVOLU&"}, {"Relative Volume", "Rel Vol"}, fraction, kNone, &D::rel_volume_1,
               &D::rel_volume_2, true);
        result({"GRV", "GRVOL", "GRVOLU&"}, {"Gas Relative Volume", "Gas Rel Vol"}, fraction, kNone,
               &D::gas_rel_volume_1, &D::gas_rel_volume_2, true);
        result({"LRV", "LRVOL", "LRVOLU&"}, {"Liquid Relative Volume", "Liq Rel Vol"}, fraction, kNone,
               &D::liq_rel_volume_1, &D::liq_rel_volume_2, true);
        result({"GMF"}, {"Gas Mole Fraction", "Gas Mole Frac"}, fraction, 1.0, &D::gas_mole_frac_1,
               &D::gas_mole_frac_2, true);
        result({"LMF"}, {"Liquid Mole Fraction", "Liq Mole Frac"}, fraction, 1.0, &D::liq_mole_frac_1,
               &D::liq_mole_frac_2, true);
        result({"GWF"}, {"Gas Mass Fraction", "Gas Mass Frac"}, fraction, 1.0, &D::gas_mass_frac_1,
               &D::gas_mass_frac_2, true);
        result({"LWF"}, {"Liquid Mass Fraction", "Liq Mass Frac"}, fraction, 1.0, &D::liq_mass_frac_1,
               &D::liq_mass_frac_2, true);
        result({"GVF"}, {"Gas Volume Fraction", "Gas Vol Frac"}, fraction, 1.0, &D::gas_vol_frac_1,
               &D::gas_vol_frac_2, true);
        result({"LVF"}, {"Liquid Volume Fraction", "Liq Vol Frac"}, fraction, 1.0, &D::liq_vol_frac_1,
               &D::liq_vol_frac_2, true);
        // The saturations address the same members as the volume fractions above, so "GS" and
        // "GVF" always show the same number under different labels.
        result({"GS", "GSAT"}, {"Gas Saturation", "Gas Sat"}, fraction, 1.0, &D::gas_vol_frac_1, &D::gas_vol_frac_2,
               true);
        result({"LS", "LSAT"}, {"Liquid Saturation", "Liq Sat"}, fraction, 1.0, &D::liq_vol_frac_1,
               &D::liq_vol_frac_2, true);
        result({"Z"}, {"Overall Z-Factor", "Z-Factor"}, none, kNone, &D::z_factor_1, &D::z_factor_2, false);
    }

    // Properties of the stage and of its phases.
    void add_phase_properties()
    {
        using Q = Quantity;
        using D = ExptData;
        // Where a property has both an overall value and phase values, the overall one is a family
        // with its plain head on the value before removal, and gas and liquid have one head each.
        phase({"GZ&"}, {"Gas Phase Z-Factor", "Gas Z-Factor"}, none, &D::gas_z);
        phase({"LZ&"}, {"Liquid Phase Z-Factor", "Liq Z-Factor"}, none, &D::liq_z);
        result({"MW"}, {"Overall Molecular Weight", "MW"}, none, kNone, &D::mw_1, &D::mw_2, false, {}, {"MW 2"});
        phase({"GMW"}, {"Gas Phase Molecular Weight", "Gas MW"}, none, &D::gas_mw);
        phase({"LMW"}, {"Liquid Phase Molecular Weight", "Liq MW"}, none, &D::liq_mw);
        result({"DEN", "DENS", "DENSI&"}, {"Overall Density", "Density"}, density, kNone, &D::density_1,
               &D::density_2, false);
        phase({"GDEN&"}, {"Gas Phase Density", "Gas Den"}, density, &D::gas_density);
        phase({"LDEN&"}, {"Liquid Phase Density", "Liq Den"}, density, &D::liq_density);
        // Longer label lists are harmless here because phase heads are not numbered; a family
        // would use only the first and the last label.
        phase({"GSG&", "GGR&"}, {"Gas Specific Gravity", "Gas Sp Gravity", "Gas Gravity", "Gas Grav", "Gas SG"},
              none, &D::gas_sg);
        phase({"LSG&", "LGR&"}, {"Liquid Specific Gravity", "Liq Sp Gravity", "Liquid SG", "Liq SG"}, none,
              &D::liq_sg);
        phase({"API", "LAPI"}, {"Liquid API Gravity", "Liquid API", "Liq API"}, none, &D::liq_api);
        const UnitFamily* specific_volume = family_of(Q::specific_volume);
        result({"SV", "SVOL"}, {"Overall Specific Volume", "Sp Vol"}, specific_volume, kNone, &D::sp_volume_1,
               &D::sp_volume_2, false);
        phase({"GSV&"}, {"Gas Phase Specific Volume", "Gas Sp Vol"}, specific_volume, &D::gas_sp_volume);
        phase({"LSV&"}, {"Liquid Phase Specific Volume", "Liq Sp Vol"}, specific_volume, &D::liq_sp_volume);
        const UnitFamily* molar_density = family_of(Q::molar_density);
        result({"MDEN", "MDENS"}, {"Overall Molar Density", "Mol Den"}, molar_density, kNone, &D::molar_density_1,
               &D::molar_density_2, false);
        phase({"GMDEN&"}, {"Gas Phase Molar Density", "Gas Mol Den"}, molar_density, &D::gas_molar_density);
        phase({"LMDEN&"}, {"Liquid Phase Molar Density", "Liq Mol Den"}, molar_density, &D::liq_molar_density);
        const UnitFamily* molar_volume = family_of(Q::molar_volume);
        result({"MV", "MVOL"}, {"Overall Molar Volume", "Mol Vol"}, molar_volume, kNone, &D::molar_volume_1,
               &D::molar_volume_2, false);
        phase({"GMV&"}, {"Gas Phase Molar Volume", "Gas Mol Vol"}, molar_volume, &D::gas_molar_volume);
        phase({"LMV&"}, {"Liquid Phase Molar Volume", "Liq Mol Vol"}, molar_volume, &D::liq_molar_volume);
        const UnitFamily* viscosity = family_of(Q::viscosity);
        phase({"VIS&"}, {"Viscosity"}, viscosity, &D::viscosity);
        phase({"GVIS&"}, {"Gas Phase Viscosity", "Gas Vis"}, viscosity, &D::gas_viscosity);
        phase({"LVIS&"}, {"Liquid Phase Viscosity", "Liq Vis"}, viscosity, &D::liq_viscosity);
        phase({"IFT"}, {"Interfacial Tension", "IFT"}, family_of(Q::interfacial_tension), &D::ift);
    }

    // Cumulative removal.
    void add_removal()
    {
        using D = ExptData;
        // Heads added in this method lie behind removal_at and ahead of the weight, so they stay
        // out of the segregation catalogue.
        phase({"MR", "MREM", "MREMO&"}, {"Cumulative Removal", "Removed"}, mole, &D::moles_removed);
        phase({"MR/V&", "MREM/V&"}, {"Cumulative Removal", "Removed"}, gas_per_volume, &D::moles_removed_per_volume);
        phase({"RMR&", "MR/M&", "MREM/M&"}, {"Relative Moles Removed", "Rel Moles Rem"}, fraction,
              &D::rel_moles_removed);
        phase({"WR", "WREM", "WREMO&"}, {"Cumulative Removal", "Removed"}, mass, &D::mass_removed);
        phase({"WR/V&", "WREM/V&"}, {"Cumulative Removal", "Removed"}, density, &D::mass_removed_per_volume);
        phase({"RWR&", "WR/W&", "WREM/W&"}, {"Relative Mass Removed", "Rel Mass Rem"}, fraction,
              &D::rel_mass_removed);
    }

    // Descriptors: the stage weight and the stream names.
    void add_descriptors()
    {
        using D = ExptData;
        const std::string empty;
        std::vector<const AnyColHead*>& e = stage_catalog.heads_;
        // Kept in a member because the segregation list places this head ahead of the fluid zone,
        // apart from the copied ranges.
        weight = make<double>({"Stage Weight", "Stg Wgt"}, {"WGT&", "WT&", "WEIG&", "WGH&"}, none, kNone, kNone, 0,
                              &D::stage_weight, kWeightFormat);
        e.push_back(weight);
        // Taken after the weight is appended, so that the range from here to the end holds stream
        // names only. Whatever is appended after this point also reaches the segregation
        // catalogue.
        streams_at = e.size();
        family<std::string>(e, {{"FEED"}, {"Feed Stream", "Feed"}, none, {0, 0, 0}, empty, empty, &D::feed_1,
                                &D::feed_2, false});
        stream({"EQL&"}, {"Equilibrium Liquid", "Eq Liq"}, &D::eql);
        stream({"EQV&"}, {"Equilibrium Vapor", "Eq Vap"}, &D::eqv);
        stream({"NFL&"}, {"Negative Flash Liquid", "NF Liq"}, &D::nfl);
        stream({"NFV&"}, {"Negative Flash Vapor", "NF Vap"}, &D::nfv);
    }

    // The segregation catalogue shares the stage catalogue's heads where it can: the
    // saturation conditions, the calculated quantities, the weight and the streams.
    void add_segregation_heads()
    {
        using Q = Quantity;
        using D = ExptData;
        const std::string empty;
        const std::vector<const AnyColHead*>& e = stage_catalog.heads_;
        std::vector<const AnyColHead*>& g = seg_catalog.heads_;
        // The same head object stands in both lists, so stage_head is valid for either catalogue.
        g.push_back(stage);
        depth = make<double>({"Depth", "Depth"}, {"DEPTH", "DPTH"}, family_of(Q::distance), kNone, kNone, 1,
                             &D::depth, kDepthFormat);
        g.push_back(depth);
        // Temperature and pressure get heads of their own because their kind differs from the
        // stage catalogue, -1 instead of 1, and the temperature here also has the lower limit 0.0.
        // The members are the same. Equal spellings do not clash, since each catalogue is a table
        // of its own.
        single<double>(g, {{"TEMP&", "T"}, {"Temperature", "Temp"}, temperature, -1, 0.0, kNone,
                           &D::temperature});
        single<double>(g, {{"PRES&", "P"}, {"Pressure", "Pres"}, pressure, -1, 0.0, kNone,
                           &D::pressure});
        // Copies the half-open range that starts at the first saturation head and ends before the
        // first removal head. Source and target are different vectors, so growth of the target
        // leaves the source iterators valid.
        g.insert(g.end(), e.begin() + std::ptrdiff_t(saturation_at), e.begin() + std::ptrdiff_t(removal_at));
        g.push_back(weight);
        zone = make<std::string>({"Fluid Zone", "Zone"}, {"ZONE"}, none, empty, empty, 0, &D::zone);
        g.push_back(zone);
        // Copies the feed family and the four streams after it, seven heads in all.
        g.insert(g.end(), e.begin() + std::ptrdiff_t(streams_at), e.end());
    }

    // The order of these calls decides which heads the segregation catalogue shares. A new group
    // of stage heads belongs between the two recorded positions if it is to be shared, and between
    // add_removal and add_descriptors if not.
    ExptCatalogues()
    {
        add_conditions();
        // Eleven heads come before this point, so a list that began empty gives 11 here. The eight
        // saturation conditions then add three heads each and take positions 11 to 34.
        saturation_at = stage_catalog.heads_.size();
        add_saturation_conditions();
        add_amounts();
        add_phase_properties();
        removal_at = stage_catalog.heads_.size();
        add_removal();
        add_descriptors();
        // Has to come last of the add_ methods, as it reads the stage and weight pointers, all
        // three positions and the end of the stage list.
        add_segregation_heads();

        // The tables are filled only now, so every head is entered once per catalogue and the
        // lists no longer change.
        fill(stage_catalog, stage_catalog.heads_);
        stage_catalog.set_first(stage);
        fill(seg_catalog, seg_catalog.heads_);
        seg_catalog.set_first(stage);
    }
};

namespace {

ExptCatalogues& catalogues()
{
    // Constructed on the first call, so code that runs during the static initialisation of another
    // source file also gets finished catalogues. The constructor must not reach this function
    // again, for instance through instance(), because re-entering the initialisation of a local
    // static is undefined.
    static ExptCatalogues built;
    return built;
}

// Built during static initialisation, like every keyword table of the program.
[[maybe_unused]] const bool catalogues_built = (catalogues(), true);

}  // namespace

// The reference stays valid until the static object is destroyed at program exit.
const ExptColumnCatalog& ExptColumnCatalog::instance() { return catalogues().stage_catalog; }

const SegColumnCatalog& SegColumnCatalog::instance() { return catalogues().seg_catalog; }

// The dereference is sound because catalogues() returns only after the constructor has set the
// pointer; the same goes for depth and zone below.
const ExptCol<int>& stage_head() { return *catalogues().stage; }

const ExptCol<double>& depth_head() { return *catalogues().depth; }

const ExptCol<std::string>& zone_head() { return *catalogues().zone; }

const std::vector<CompTemplate>& component_templates()
{
    using D = ExptData;
    // Each '?' marks the place of a component name. Rows without a digit, such as "Z-?", "ZWT-?"
    // and "MW-?", address the same member as the row with 1, so the plain form means before
    // removal. Mole and mass fractions are limited to 0.0 to 1.0, while K-values and molecular
    // weights have no upper limit and no unit family.
    static const std::vector<CompTemplate> templates{
        {"K-?", "Equilibrium ? K-Value", "? K-Value", &D::k_values, false, 0.0, kNone, false},
        {"Z-?", "Overall ? Mole Fraction", "? z", &D::z_1, true, 0.0, 1.0, false},
        {"Z1-?", "Overall ? Mole Fraction, Before Removal", "? z 1", &D::z_1, true, 0.0, 1.0, false},
        {"Z2-?", "Overall ? Mole Fraction, After Removal", "? z 2", &D::z_2, true, 0.0, 1.0, false},
        {"X-?", "Liquid ? Mole Fraction", "? x", &D::x, true, 0.0, 1.0, false},
        {"Y-?", "Gas ? Mole Fraction", "? y", &D::y, true, 0.0, 1.0, false},
        {"ZWT-?", "Overall ? Mass Fraction", "? zwt", &D::zwt_1, true, 0.0, 1.0, false},
        {"ZWT1-?", "Overall ? Mass Fraction, Before Removal", "? zwt 1", &D::zwt_1, true, 0.0, 1.0, false},
        {"ZWT2-?", "Overall ? Mass Fraction, After Removal", "? zwt 2", &D::zwt_2, true, 0.0, 1.0, false},
        {"XWT-?", "Liquid ? Mass Fraction", "? xwt", &D::xwt, true, 0.0, 1.0, false},
        {"YWT-?", "Gas ? Mass Fraction", "? ywt", &D::ywt, true, 0.0, 1.0, false},
        {"MW-?", "Overall ? MW", "? MW", &D::lump_mw_1, false, 0.0, kNone, true},
        {"MW1-?", "Overall ? MW, Before Removal", "? MW 1", &D::lump_mw_1, false, 0.0, kNone, true},
        {"MW2-?", "Overall ? MW, After Removal", "? MW 2", &D::lump_mw_2, false, 0.0, kNone, true},
        {"LMW-?", "Liquid ? MW", "Liq ? MW", &D::lump_liq_mw, false, 0.0, kNone, true},
        {"GMW-?", "Gas ? MW", "Gas ? MW", &D::lump_gas_mw, false, 0.0, kNone, true},
    };
    return templates;
}

namespace {

// Replaces the first '?' only and leaves a pattern without one unchanged. "Equilibrium ? K-Value"
// with the name "C1" becomes "Equilibrium C1 K-Value". A '?' inside the name itself is kept as it
// is.
std::string with_name(const char* pattern, const std::string& name)
{
    std::string text(pattern);
    const std::size_t at = text.find('?');
    if (at != std::string::npos) text.replace(at, 1, name);
    return text;
}

}  // namespace

// Builds the head of one component from a pattern. Labels and spelling take separate names, so the
// displayed name can differ from the one to be typed: "Z1-?" with the spelling name "C1" gives
// "Z1-C1". The index goes in unchecked, and the caller has to make sure it fits the vector member.
// The new head goes to the caller and is neither stored in owned nor entered in a catalogue.
DynPtr<ExptCompCol> make_component_head(const CompTemplate& pattern, std::size_t index,
                                        const std::string& label_name, const std::string& spelling_name)
{
    const UnitFamily* family = pattern.fraction ? family_of(Quantity::fraction) : nullptr;
    return DynPtr<ExptCompCol>(new ExptCompCol(
        FieldRef<std::vector<double>>(pattern.member), index,
        {with_name(pattern.long_label, label_name), with_name(pattern.short_label, label_name)},
        {with_name(pattern.spelling, spelling_name)}, family, pattern.lower, pattern.upper, -2, 4, 7, 5));
}

}  // namespace torquinal
