/*
 * Ties each column of the component table to a field of the component record, to its labels and
 * input spellings and, where one applies, to a unit family. The constructor creates the headings,
 * lists their addresses in column order and fills the dictionary from that list; the accessors
 * hand out this single object by reference. A heading is identified by its address, which is how
 * the lookup from heading to record field works. A reference at namespace scope forces the
 * construction during static initialisation.
 */
#include "fluid/comp_col.h"

#include "units/unit_catalogue.h"

#include <utility>

namespace torquinal {

namespace {

// The field of a property as a member of the component record itself, so the heading
// addresses component rows (a property declared in DistCut names the same member).
FieldRef<double> field(Compnent::Field member) { return FieldRef<double>(member); }

// Yields a pointer because a property without a unit family, such as mw or zc, passes null in its
// place.
const UnitFamily* family(Quantity q) { return &unit_family(q); }

// A double heading: no plotting bounds, print group 0.
CompCol<double> property(Compnent::Field member, std::vector<std::string> labels,
                         std::vector<std::string> spellings, const UnitFamily* unit_family,
                         int decimals, int digits, int significant_digits)
{
    return CompCol<double>(field(member), std::move(labels), std::move(spellings), unit_family, kMissing,
                           kMissing, 0, decimals, digits, significant_digits);
}

}  // namespace

// Members are initialised in declaration order, with `list` and `dictionary` after the headings,
// so the list takes addresses of finished headings and the dictionary exists when the body fills
// it. The casts on name and full_name give a member inherited from a base the Compnent pointer
// type; the double fields get that conversion through the parameter of property(). A new heading
// needs a member, an initialiser and a place in `list`.
CompCatalogue::CompCatalogue()
    : name(FieldRef<UserWord>(static_cast<UserWord Compnent::*>(&Compnent::name)), {"Component"},
           {"COMP&", "NAME&"}, nullptr, UserWord(), UserWord(), 1, 5, 8, 6),
      mw(property(&Compnent::mw, {"Molecular Weight", "Mol Wt", "MW"}, {"MW&"}, nullptr, 3, -1, 6)),
      sg(property(&Compnent::sg, {"Specific Gravity", "Sp Gr", "SG"}, {"SG&"}, nullptr, 5, -1, 6)),
      tb(property(&Compnent::tb, {"Boiling Temperature", "Boil Temp", "Tb"}, {"TB&"},
                  family(Quantity::temperature), 5, 8, 6)),
      lmw(property(&Compnent::lmw, {"Lower Molecular Weight", "Lower MW", "LMW"}, {"LMW&"}, nullptr, 3, -1, 6)),
      lsg(property(&Compnent::lsg, {"Lower Specific Gravity", "Lower SG", "LSG"}, {"LSG&"}, nullptr, 5, -1, 6)),
      ltb(property(&Compnent::ltb, {"Lower Boiling Temp", "Lower Tb", "LTb"}, {"LTB&"},
                   family(Quantity::temperature), 5, 8, 6)),
      tc(property(&Compnent::tc, {"Critical Temperature", "Crit Temp", "Tc"}, {"TC", "TCR&"},
                  family(Quantity::temperature), 5, 8, 6)),
      pc(property(&Compnent::pc, {"Critical Pressure", "Crit Pres", "Pc"}, {"PC", "PCR&"},
                  family(Quantity::pressure), 5, 8, 6)),
      zc(property(&Compnent::zc, {"Critical Z-Factor", "Crit Z", "Zc"}, {"ZC", "ZCR&"}, nullptr, 5, -1, 6)),
      vc(property(&Compnent::vc, {"Critical Volume", "Crit Vol", "Vc"}, {"VC", "VCR&"},
                  family(Quantity::molar_volume), 5, 8, 6)),
      af(property(&Compnent::af, {"Acentric Factor", "Acentric", "AF"}, {"AF&", "AC&"}, nullptr, 5, -1, 6)),
      vtran(property(&Compnent::vtran, {"Volume Translation", "Vol Tran", "VTran"}, {"VT&", "VS&"}, nullptr,
                     5, -1, 6)),
      a_parm(property(&Compnent::a_parm, {"A-Parameter", "A"}, {"A"}, nullptr, 5, 8, 6)),
      b_parm(property(&Compnent::b_parm, {"B-Parameter", "B"}, {"B"}, nullptr, 5, 8, 6)),
      a_mod(property(&Compnent::a_mod, {"A-Parameter Modifier", "A-Mod", "A-Mod"}, {"AMOD&", "A-MOD&"}, nullptr,
                     5, 8, 6)),
      b_mod(property(&Compnent::b_mod, {"B-Parameter Modifier", "B-Mod", "B-Mod"}, {"BMOD&", "B-MOD&"}, nullptr,
                     5, 8, 6)),
      zc_vis(property(&Compnent::zc_vis, {"Viscosity Z-Factor", "Visc Zc", "ZcVis"}, {"VISZ&", "VZ&", "ZCV&"},
                      nullptr, 5, -1, 6)),
      vc_vis(property(&Compnent::vc_vis, {"Viscosity Vc", "Visc Vc", "VcVis"}, {"VISV&", "VV&", "VCV&"},
                      family(Quantity::molar_volume), 5, 8, 6)),
      visc(property(&Compnent::visc, {"Liquid Viscosity", "Liq Viscosity", "Viscosity", "Liq Visc", "Visc"},
                    {"LVIS&", "VIS", "VISC&"}, family(Quantity::viscosity), 5, 8, 6)),
      parachor(property(&Compnent::parachor, {"Parachor", "Pchor"}, {"PCHOR&", "PARA&"}, nullptr, 4, 7, 5)),
      full_name(FieldRef<Quote>(static_cast<Quote Compnent::*>(&Compnent::full_name)), {"Full Name", "Full"},
                {"FULL&"}, nullptr, Quote(), Quote(), -1, 5, 8, 6),
      list{&name,   &mw,     &sg,    &tb,     &lmw,   &lsg,    &ltb,    &tc,   &pc,       &zc,       &vc,
           &af,     &vtran,  &a_parm, &b_parm, &a_mod, &b_mod,  &zc_vis, &vc_vis, &visc, &parachor, &full_name}
{
    list.fill_dictionary(dictionary);
}

// Never destroyed: tables and characterisations held by other static objects refer to the
// headings until the process ends.
const CompCatalogue& comp_catalogue()
{
    // Built on the first call, so a static object elsewhere can use the headings even if it is
    // initialised before the start-up reference below.
    static const CompCatalogue* catalogue = new CompCatalogue();
    return *catalogue;
}

const KeywordTable& comp_dictionary() { return comp_catalogue().dictionary; }

// Only the identity of the heading counts, not its label or spelling. Callers must test for null
// before applying the result to a record.
Compnent::Field comp_field(const AnyColHead& heading)
{
    const CompCatalogue& c = comp_catalogue();
    // Kept in step with the catalogue by hand: a double heading left out here would yield null, as
    // though it had no numeric field. For &c.tb the scan passes mw and sg and returns
    // &Compnent::tb from the third pair.
    const std::pair<const AnyColHead*, Compnent::Field> fields[] = {
        {&c.mw, &Compnent::mw},         {&c.sg, &Compnent::sg},         {&c.tb, &Compnent::tb},
        {&c.lmw, &Compnent::lmw},       {&c.lsg, &Compnent::lsg},       {&c.ltb, &Compnent::ltb},
        {&c.tc, &Compnent::tc},         {&c.pc, &Compnent::pc},         {&c.zc, &Compnent::zc},
        {&c.vc, &Compnent::vc},         {&c.af, &Compnent::af},         {&c.vtran, &Compnent::vtran},
        {&c.a_parm, &Compnent::a_parm}, {&c.b_parm, &Compnent::b_parm}, {&c.a_mod, &Compnent::a_mod},
        {&c.b_mod, &Compnent::b_mod},   {&c.zc_vis, &Compnent::zc_vis}, {&c.vc_vis, &Compnent::vc_vis},
        {&c.visc, &Compnent::visc},     {&c.parachor, &Compnent::parachor},
    };
    for (const auto& [h, member] : fields)
        if (h == &heading) return member;
    return nullptr;
}

namespace {
// Built with the other catalogues at start-up, so that a spelling clash is reported before
// any input is read.
[[maybe_unused]] const CompCatalogue& built_at_start_up = comp_catalogue();
}  // namespace

}  // namespace torquinal
