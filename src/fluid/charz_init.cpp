/*
 * Completes a characterisation in two calls. initialise() takes over what a basis characterisation
 * offers, copying components of the same name or lumping its components, and then has each
 * component resolve itself. complete() fills the gaps from correlations and the equation of state
 * and turns what is still missing into zeros. initialise() must run first, because it sets the
 * viscosity temperature and the reference molecular weight that later steps read. Warnings go to
 * the caller's ErrorList, except those of the plus-fraction split, which keeps its own list and
 * prints it itself.
 */
#include "fluid/charzation.h"

#include "base/num_constants.h"
#include "command/keyword.h"
#include "fluid/charz_user.h"
#include "fluid/comp_col.h"
#include "fluid/cut_order.h"
#include "fluid/gamma_dis.h"
#include "fluid/gamma_settings.h"
#include "fluid/twu_props.h"
#include "io/error_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace torquinal {

// Run-wide setting: a value above 0 is the temperature used for viscosities, anything else leaves
// the choice to initialise().
UnitValue viscosity_charz_temperature;

namespace {

// Contributions to interaction parameters smaller than this are rounding, not data.
constexpr double kBipNoise = 9.992007221626409e-16;

// Gives the first lump whose name matches as a keyword, or null. The pointer is borrowed from the
// characterisation's lump list, so it must not outlive that list's entry.
const Lump* find_lump(const Charzation& charz, const std::string& name)
{
    for (const PtrTo<const Lump>& lump : charz.lumps())
        if (keyword_compare(lump->name, name) == 0) return lump.get();
    return nullptr;
}

// The constant goes in unconverted, since lump_from_basis() uses the same number as a bare
// temperature; the Fahrenheit unit is merely attached to it.
UnitValue standard_temperature_in_f()
{
    UnitValue t;
    t.value = kStandardTemperature;
    t.unit = find_unit(Quantity::temperature, "F");
    return t;
}

// The composition of a lump from the products of its weights u with the basis amounts a:
// normalised by the sum of the positive terms (or of the negative ones when the total is
// negative). Without any amount the weights themselves are normalised the same way
// (`from_weights` is then set); an empty result means no composition (weights summing to 0
// as well).
std::vector<double> lump_composition(const std::vector<double>& u, const std::vector<double>& a, bool& from_weights)
{
    // Weights 1, 1, 1 with amounts 0, 2, 6 give terms 0, 2, 6, a divisor of 8 and the composition
    // 0, 0.25, 0.75. With amounts 0, 0, 0 the first pass sums to 0 and the second gives one third
    // each.
    const std::size_t n = std::min(u.size(), a.size());
    // Sized by the amounts, so the result can be indexed by basis component; entries beyond the
    // weights stay 0.
    std::vector<double> terms(a.size(), 0.0);
    for (int pass = 0; pass < 2; ++pass) {
        from_weights = pass == 1;
        double positive = 0.0;
        double negative = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            terms[k] = pass == 0 ? u[k] * a[k] : u[k];
            (terms[k] > 0.0 ? positive : negative) += terms[k];
        }
        // Terms that cancel exactly, such as 2 and -2, count as no amount too and lead to the next
        // pass.
        if (positive + negative == 0.0) continue;
        // Terms 3 and -1 are divided by 3 and terms 1 and -3 by -3, so the prevailing sign becomes
        // positive and its terms sum to 1.
        const double d = positive + negative > 0.0 ? positive : negative;
        for (double& t : terms) t /= d;
        return terms;
    }
    // Cleared again so that the caller does not report a lump without any composition as formed
    // from its weights.
    from_weights = false;
    return {};
}

// The text with each blank that would end a line beyond 80 characters made a line break.
std::string wrapped(const std::string& text)
{
    std::string out;
    std::size_t line_start = 0;
    std::size_t from = 0;
    // At the top of the loop out.size() equals from, because each line break replaces exactly one
    // blank. That is why line_start, taken from the output, can be compared with positions in the
    // input.
    while (from < text.size()) {
        std::size_t end = text.find(' ', from + 1);
        if (end == std::string::npos) end = text.size();
        // The first word of a line is exempt, so a word longer than 80 characters stays whole and
        // no empty line arises.
        if (from > line_start && end - line_start > 80) {
            out += '\n';
            line_start = out.size();
            ++from;  // the blank becomes the line break
        }
        out.append(text, from, end - from);
        from = end;
    }
    return out;
}

// The warning for components lumped by the weights of their lumps alone, named in `names`.
std::string unweighted_lumps_text(const std::vector<std::string>& names, const std::string& basis)
{
    const bool several = names.size() > 1;
    std::string text = std::string("The feed has none of the parts of lump") + (several ? "s" : "");
    for (std::size_t k = 0; k < names.size(); ++k) text += (k > 0 ? ", " : " ") + names[k];
    text += basis.empty() ? " on the basis:" : " on the basis \"" + basis + "\":";
    // The closing sentence is added after wrapping, so its own line break does not disturb the
    // line lengths counted there.
    return wrapped(text) + (several ? "\nthey were formed with equal weights of their parts (or the factors given)"
                                    : "\nit was formed with equal weights of its parts (or the factors given)");
}

}  // namespace

// A component's own values take precedence over those of the basis, and copied components are
// dealt with before lumps. Without a basis name just the equation of state is secured before the
// common steps at the end.
void Charzation::initialise(Writer& out, Charz_User* owner, ErrorList& errors)
{
    // The copy constructor carries this value along, so a value from an earlier evaluation has to
    // be cleared here.
    gamma_reference_mw = kMissing;
    if (basis_name() == nullptr) {
        if (!eos_handle()) make_default_eos();
    } else {
        const std::string basis_text = *basis_name();
        Charzation* basis = nullptr;
        if (owner != nullptr) {
            // The list has the most recently stored or restored entry in front, so of several with
            // the same name the latest one is taken.
            for (const DynPtr<Charzation>& c : owner->charzations()) {
                if (c->has_name(basis_text)) {
                    basis = c.get();
                    break;
                }
            }
        }
        // The basis is dereferenced below, so this relies on fatal_error() not returning. A null
        // owner ends here as well, since there is no list to search.
        if (basis == nullptr)
            out.fatal_error({"Undefined basis, \"" + basis_text + "\", for characterization \"" + name()
                             + "\"."});
        if (basis == this)
            out.fatal_error({"Characterization \"" + name() + "\" cannot be based on itself."});

        // The first basis component of the same name, else the first basis lump of it.
        std::vector<int> b(std::size_t(count()), -1);
        std::vector<const Lump*> lumps(std::size_t(count()), nullptr);
        bool any_lump = false;
        for (int i = 0; i < count(); ++i) {
            const std::string& text = component(i).name.name();
            b[std::size_t(i)] = basis->find_component(text);
            // Lumps are searched just for names that are not basis components, so an entry in b
            // and one in lumps exclude each other.
            if (b[std::size_t(i)] < 0) lumps[std::size_t(i)] = find_lump(*basis, text);
            any_lump = any_lump || lumps[std::size_t(i)] != nullptr;
        }

        bool same_model = true;
        if (eos_handle()) {
            same_model = eos()->name() == basis->eos()->name();
        } else {
            // Called before the handle is read, as in part(), so that the handle shared is the one
            // eos() leaves in place.
            basis->eos();
            set_eos(basis->eos_handle());
        }

        // has_name() also accepts aliases; from here on the basis is recorded under its proper
        // name.
        set_basis_name(basis->name());
        // The basis columns have to exist here before its rows are taken over and before
        // column_template is filled below.
        component_table.add_columns_of(basis->component_table);
        for (int i = 0; i < count(); ++i) {
            const int bi = b[std::size_t(i)];
            if (bi < 0) continue;
            Compnent& c = edit_component(i);
            // The basis row is read first and the own row after it into the same component, so
            // that what this characterisation supplies is applied last. Swapping the two calls
            // would let the basis override it.
            basis->component_table.get_row(std::size_t(bi), c);
            // Parameters of another model mean nothing here.
            if (!same_model) c.a_parm = c.b_parm = c.vtran = kMissing;
            component_table.get_row(std::size_t(i), c);
            if (!basis->has_bips()) continue;
            // Pairs with k < i suffice because set_bip() writes both halves. A value already given
            // here is kept, and a missing one from the basis is ignored by set_bip().
            for (int k = 0; k < i; ++k) {
                const int bk = b[std::size_t(k)];
                if (bk >= 0 && bip_or_missing(i, k) == kMissing)
                    set_bip(basis->bip_or_missing(bi, bk), i, k);
            }
        }
        // The owner supplies the amounts and the temperature for lumping, so this step is left out
        // without one.
        if (any_lump && owner != nullptr) lump_from_basis(*owner, *basis, lumps, b, errors);

        const std::string& from = gamma_settings.gamma_split_from;
        const int source = from.empty() ? -1 : basis->find_component(from);
        // Stays missing when the setting is empty or the basis has no such component;
        // split_plus_fractions() then looks among this characterisation's own components.
        if (source >= 0) gamma_reference_mw = basis->component(source).mw;
    }

    // Done after the basis columns were added, because the viscosity decision and resolve() below
    // both read column_template.
    component_table.index_record(column_template);

    // The liquid viscosity is kept only where the table asks for it.
    const bool viscosity_wanted =
        Compnent::has_column(column_template, &Compnent::visc)
        || (viscosity_charz_temperature.value > 0.0
            && (Compnent::has_column(column_template, &Compnent::zc_vis)
                || Compnent::has_column(column_template, &Compnent::vc_vis)));
    // A viscosity column is enough by itself and falls back on the standard temperature. The two
    // critical columns fitted to viscosity count only if a temperature was set.
    if (viscosity_wanted) {
        viscosity_temperature = viscosity_charz_temperature.value > 0.0 ? viscosity_charz_temperature
                                                                         : standard_temperature_in_f();
    } else {
        viscosity_temperature = UnitValue();
    }

    const EOS& model = *eos();
    for (int i = 0; i < count(); ++i)
        edit_component(i).resolve(model, column_template, viscosity_temperature.value, errors);
}

// Both vectors hold one entry per component of this characterisation. A composition in w left
// empty marks a component that is not lumped, and the later loops go by that.
void Charzation::lump_from_basis(Charz_User& owner, Charzation& basis,
                                 const std::vector<const Lump*>& lumps,
                                 const std::vector<int>& basis_index, ErrorList& errors)
{
    // One amount per basis component. The base owner returns zeros, in which case the lumps are
    // formed from the weights of their definitions.
    const std::vector<double> amounts = owner.fluid_amounts(basis, errors);
    double t = owner.current_temperature().value;
    // Written as a negation so that a NaN is replaced as well as zero and negative values.
    if (!(t > 0.0)) t = kStandardTemperature;

    std::vector<std::vector<double>> w(static_cast<std::size_t>(count()));
    // Lumps of parts the feed has none of take the weights of their definitions as mole
    // amounts: C7 C8 C9 become an equimolar mixture, whatever fluid is later lumped.
    std::vector<std::string> unweighted;
    for (int i = 0; i < count(); ++i) {
        const Lump* lump = lumps[std::size_t(i)];
        if (lump == nullptr) continue;
        bool from_weights = false;
        w[std::size_t(i)] = lump_composition(lump->weights, amounts, from_weights);
        if (from_weights) unweighted.push_back(component(i).name.name());
    }
    if (!unweighted.empty()) errors.add_warning(unweighted_lumps_text(unweighted, basis.name()));

    basis.eos()->lump_components(basis, *this, t, w, basis_index);
    for (int i = 0; i < count(); ++i)
        if (!w[std::size_t(i)].empty()) edit_component(i).fill_from_parts(basis, w[std::size_t(i)]);

    if (!basis.has_bips()) return;
    const int nb = basis.count();
    for (int i = 0; i < count(); ++i) {
        const std::vector<double>& wi = w[std::size_t(i)];
        if (wi.empty()) continue;
        // v_k: the lump's interaction with basis component k.
        std::vector<double> v(std::size_t(nb), 0.0);
        // With weights 0.25 and 0.75 and interactions 0.04 and 0.08 with component k, v_k is 0.01
        // + 0.06 = 0.07. Parts whose weight is not positive are left out.
        for (int l = 0; l < nb; ++l) {
            if (!(wi[std::size_t(l)] > 0.0)) continue;
            for (int k = 0; k < nb; ++k) v[std::size_t(k)] += wi[std::size_t(l)] * basis.bip(l, k);
        }
        // Two lumps: v already holds the sum over the parts of i, so weighting it with the parts
        // of m completes the double sum. Each pair is met once, at its higher index.
        for (int m = 0; m < i; ++m) {
            const std::vector<double>& wm = w[std::size_t(m)];
            if (wm.empty() || bip_or_missing(i, m) != kMissing) continue;
            double s = 0.0;
            for (int k = 0; k < nb; ++k)
                if (wm[std::size_t(k)] > 0.0) s += wm[std::size_t(k)] * v[std::size_t(k)];
            // A negligible result is left as missing, which zero_missing_bips() later makes 0.
            if (std::fabs(s) > kBipNoise) set_bip(s, i, m);
        }
        // Lump with copied component: this runs over all m, not just m < i, because the copied
        // partner does not come this way itself. Other lumps have a basis index of -1 and are
        // skipped.
        for (int m = 0; m < count(); ++m) {
            const int bm = basis_index[std::size_t(m)];
            if (bm < 0 || m == i || bip_or_missing(i, m) != kMissing) continue;
            if (std::fabs(v[std::size_t(bm)]) > kBipNoise) set_bip(v[std::size_t(bm)], i, m);
        }
    }
}

// The order matters: the split reads the lower boundaries completed in the first loop, and the
// correlations of the last loop can use the molecular weights and gravities that the split
// supplies.
void Charzation::apply_correlations(Writer& out)
{
    for (int i = 0; i < count(); ++i) {
        Compnent& c = edit_component(i);
        c.check_acentric_and_shift(column_template);
        c.complete_lower_boundary();
    }
    split_plus_fractions(out);
    for (int i = 0; i < count(); ++i) edit_component(i).complete_from_correlations(viscosity_temperature.value);
}

// Gives missing molecular weights to the component named by gamma_split_into and the cuts sorted
// after it. Does nothing if the setting is empty or names no component here.
void Charzation::split_plus_fractions(Writer& out)
{
    const std::string& into = gamma_settings.gamma_split_into;
    const int s = into.empty() ? -1 : find_component(into);
    if (s < 0) return;

    ErrorList local;
    std::vector<int> order(static_cast<std::size_t>(count()));
    std::iota(order.begin(), order.end(), 0);
    sort_cuts(order, s, *this);
    // Ends because order holds every index, s among them, and sorting is expected only to
    // rearrange them.
    std::size_t p = 0;
    while (order[p] != s) ++p;
    const std::vector<int> covered(order.begin() + std::ptrdiff_t(p), order.end());
    const std::size_t m = covered.size();

    std::vector<double> bounds(m, 0.0);
    bool needed = false;
    for (std::size_t k = 0; k < m; ++k) {
        const Compnent& c = component(covered[k]);
        // A given lower boundary is used as it is. Otherwise a cut of known weight starts midway
        // from its predecessor: 96 and 107 give 101.5. The first cut starts at 0.
        bounds[k] = c.lmw;
        if (c.mw > 0.0 && !(c.lmw > 0.0))
            bounds[k] = k == 0 ? 0.0 : (component(covered[k - 1]).mw + c.mw) / 2.0;
        if (!(c.mw > 0.0)) {
            needed = true;
            // A cut without a weight ends where the next one begins, so that boundary must be
            // known. The warning also makes the list non-empty, which skips the distribution
            // below.
            if (k + 1 < m && !(component(covered[k + 1]).lmw > 0.0))
                local.add_warning("The lower molecular weight of " + component(covered[k + 1]).name.name()
                                  + " was not specified");
        }
    }

    if (needed && local.empty()) {
        const Gamma_Settings::Values& values = gamma_settings.gamma_values;
        // The source of the split is one plus-fraction component, of the basis or of this
        // characterisation: its molecular weight is both the first and the mean molecular
        // weight that multipliers refer to.
        double reference = gamma_reference_mw;
        const std::string& from = gamma_settings.gamma_split_from;
        const int source = from.empty() ? -1 : find_component(from);
        if (!(reference > 0.0) && source >= 0) reference = component(source).mw;
        const GammaMWs g = resolve_gamma_parameters(values, reference, reference);
        std::vector<double> f(m, 0.0);
        std::vector<double> w(m, 0.0);
        // The distribution must start above 1 and below its mean: a bound of 90 with an average of
        // 150 passes, one of 160 does not.
        bool valid = g.bound > 1.0 && g.bound < g.average;
        if (valid) {
            try {
                const GammaDis dis(g.shape, g.average, g.bound, g.origin, local);
                dis.amounts(bounds.data(), f.data(), w.data(), static_cast<int>(m), local);
            } catch (const BadGamma&) {
                // Parameters rejected by the distribution itself end in the same warning as those
                // failing the test above.
                valid = false;
            }
        }
        if (!valid) {
            local.add_warning("The currently defined Gamma parameters were invalid\n" + gamma_values_text(values));
        } else {
            for (std::size_t k = 0; k < m; ++k) {
                Compnent& c = edit_component(covered[k]);
                // A molecular weight that was given is kept; the calculated one just fills a gap.
                if (!(c.mw > 0.0)) c.mw = w[k];
            }
        }
    }

    // Runs even if no molecular weight was missing, since a cut may lack just its gravity. Where
    // the correlation reports failure the gravity stays missing.
    for (int index : covered) {
        Compnent& c = edit_component(index);
        double sg = 0.0;
        if (!(c.sg > 0.0) && correlated_sg(c.mw, sg)) c.sg = sg;
    }

    // Warnings below the report threshold are dropped together with the local list.
    if (needed && !local.empty() && local.highest_severity >= out.report_threshold) {
        const std::string heading = name().empty() ? std::string("Unable to initialize MWs.")
                                                   : "Unable to initialize \"" + name() + "\" MWs.";
        const std::string context = "The Gamma distribution of " + into + (m > 1 ? " and heavier" : "")
                                    + " could not be calculated.";
        local.flush(out, heading, context, subject_heading);
    }
}

void Charzation::complete(Writer& out, ErrorList& errors)
{
    // A plus fraction without a molecular weight is completed from its name like the single
    // carbon number it begins with, a far lighter fluid than the plus fraction it stands for.
    std::vector<int> plus_without_mw;
    for (int i = 0; i < count(); ++i) {
        const Compnent& c = component(i);
        const std::string& name = c.name.name();
        // Recorded before apply_correlations(), which may supply a molecular weight and so hide
        // that none was given.
        if (!name.empty() && name.back() == '+' && !(c.mw > 0.0)) plus_without_mw.push_back(i);
    }
    apply_correlations(out);
    const EOS& model = *eos();
    for (int i = 0; i < count(); ++i) {
        Compnent& c = edit_component(i);
        c.complete_with_eos(model, column_template, viscosity_temperature.value, errors);
        // The row is stored before zero_missing(), so the table keeps what is missing as missing
        // while the component used in calculations gets zeros.
        component_table.set_row(c, std::size_t(i));
        c.zero_missing();
    }
    // Issued after completion so that the text can quote the molecular weight finally used.
    for (int i : plus_without_mw) {
        const Compnent& c = component(i);
        std::string text = "Plus fraction " + c.name.name() + " has no molecular weight given";
        if (c.mw > 0.0)
            text += ";\nit was completed with MW " + format_general(c.mw, 6) + " from its name and the correlations";
        errors.add_warning(text);
    }
    // Has to wait until the lumping is done, which takes any value other than missing as given.
    zero_missing_bips();
    if (!latex) return;

    const CompCatalogue& cat = comp_catalogue();
    auto at = [&](const AnyColHead& heading) { return component_table.find_column(heading, -1); };
    // Takes the first column present, those fitted to viscosity ahead of the plain critical ones;
    // a negative index means that none is there.
    int zv = at(cat.zc_vis);
    if (zv < 0) zv = at(cat.vc_vis);
    if (zv < 0) zv = at(cat.zc);
    if (zv < 0) zv = at(cat.vc);
    const int a = at(cat.a_parm) >= 0 ? at(cat.a_parm) : at(cat.a_mod);
    const int b = at(cat.b_parm) >= 0 ? at(cat.b_parm) : at(cat.b_mod);
    LaTeXLine line;
    // Without columns for a and b everything fits in one table line. With them there are two
    // lines, and write_latex() chooses its captions by that count.
    if (a < 0 && b < 0) {
        line.columns = {at(cat.name), at(cat.mw), at(cat.tc), at(cat.pc), at(cat.af), at(cat.vtran), zv, at(cat.parachor)};
        component_table.add_latex_line(line);
        return;
    }
    line.columns = {at(cat.name), at(cat.tc), at(cat.pc), at(cat.af), a, b};
    component_table.add_latex_line(line);
    line.columns = {at(cat.name), at(cat.mw), at(cat.vtran), zv, at(cat.parachor)};
    component_table.add_latex_line(line);
}

}  // namespace torquinal
