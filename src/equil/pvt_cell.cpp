/*
 * Keeps the conditions, streams, phase records and K-values that an equilibrium calculation starts
 * from and leaves behind. A flash first runs prepare(), which checks the characterisation, brings
 * the feed to one mole and binds the four result streams to the same characterisation; only then
 * is a solver built on the cell. Problems are posted to the shared error list, and one fatal entry
 * there stops the flash. The remaining methods save and restore this state, choose the key
 * components or derive simple figures from the phase records.
 */
#include "equil/pvt_cell.h"

#include "base/errors.h"
#include "equil/eos_solver.h"
#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// The number 0 in the family's default unit, held in SI with that unit.
UnitValue zero_in_default_unit(Quantity quantity)
{
    const Units* unit = unit_family(quantity).default_unit();
    return UnitValue(0.0, unit);
}

PtrTo<Tank> own_stream(const char* name)
{
    return make_dyn<Tank>(std::string(name));
}

void require(const PtrTo<Tank>& stream)
{
    if (!stream) throw LogicError("An equilibrium cell is missing one of its streams");
}

// Fills the model's defaults of every component and checks them; fatal messages for illegal
// properties. Only a characterisation without fatal findings is marked prepared.
void prepare_charzation(Charzation& charz, ErrorList& errors)
{
    if (charz.count() < 1) {
        errors.add_fatal("The fluid characterization contains no components");
        return;
    }
    const EOS& eos = *charz.eos();
    if (!eos.can_calculate()) {
        errors.add_fatal("The \"" + eos.name() + "\" equation of state is not available for calculations");
        return;
    }
    // The list's severity is set aside so that legal reflects these components alone; a fatal
    // message posted earlier for another reason must not keep a legal characterisation from being
    // marked. The higher of the two severities is put back afterwards.
    const int before = errors.highest_severity;
    errors.highest_severity = 0;
    for (int i = 0; i < charz.count(); ++i) {
        // The check comes before complete_defaults, so it judges the component as given and not as
        // filled in by the model.
        eos.check_component(charz.component(i), errors);
        Compnent& c = charz.edit_component(i);
        eos.complete_defaults(c);
        if (c.pc > 0.0) c.ln_pc = std::log(c.pc);
    }
    const bool legal = errors.highest_severity < 3;
    errors.highest_severity = std::max(before, errors.highest_severity);
    // Marking a characterisation with illegal components prepared would let the next
    // calculation run on them; it is checked again instead.
    if (legal) charz.prepared = true;
}

}  // namespace

PVTCell::PVTCell(const PtrTo<Tank>& feed, const PtrTo<Tank>& eql, const PtrTo<Tank>& eqv,
                 const PtrTo<Tank>& nfl, const PtrTo<Tank>& nfv, const PtrTo<ErrorList>& errors)
    : error_list(errors), feed(feed), eql(eql), eqv(eqv), nfl(nfl), nfv(nfv),
      temperature(zero_in_default_unit(Quantity::temperature)),
      pressure(zero_in_default_unit(Quantity::pressure)),
      depth(zero_in_default_unit(Quantity::distance))
{
    // default_temperature() compares against this number, so it has to be taken before anything
    // can change the temperature.
    initial_temperature_ = temperature.value;
    set_charzation({});
}

PVTCell::PVTCell(ErrorList& errors)
    : PVTCell(own_stream("FEED"), own_stream("EQL&"), own_stream("EQV&"), own_stream("NFL&"),
              own_stream("NFV&"), PtrTo<ErrorList>::borrow(&errors))
{
}

PVTCell::~PVTCell() = default;

void PVTCell::set_charzation(const PtrTo<Charzation>& charz)
{
    charz_ = charz;
    n = charz ? charz->count() : 0;
    feed_fractions.assign(std::size_t(n), 0.0);
    ln_k.assign(std::size_t(n), 0.0);
    k.assign(std::size_t(n), 1.0);
    // Placeholders until set_key_components() runs. With an empty handle n is 0 and heavy_key
    // becomes -1, which must not be used as an index.
    heavy_key = n - 1;
    light_key = 0;
    liquid.amount = 0.5;
    vapor.amount = 0.5;
    phase_count = 0;
    third_phase_kind = ThirdPhase::none;
    eval_count = 0;
}

void PVTCell::forget_previous_results()
{
    std::fill(ln_k.begin(), ln_k.end(), 0.0);
    std::fill(k.begin(), k.end(), 1.0);
    heavy_key = n - 1;
    light_key = 0;
    feed_phase = PhaseState{};
    liquid = PhaseState{};
    vapor = PhaseState{};
    // A fresh PhaseState has amount 1, so the even split has to be set after the records are
    // reset.
    liquid.amount = 0.5;
    vapor.amount = 0.5;
    phase_count = 0;
    third_phase_kind = ThirdPhase::none;
}

void PVTCell::set_temperature(const UnitValue& value)
{
    // Unit and number are taken independently: a value with a unit but a missing number changes
    // only the unit, and the temperature does not then count as given.
    if (value.unit != nullptr) temperature.unit = value.unit;
    if (!value.missing()) {
        temperature.value = value.value;
        temperature_given = true;
    }
}

void PVTCell::set_pressure(const UnitValue& value)
{
    if (value.unit != nullptr) pressure.unit = value.unit;
    if (!value.missing()) pressure.value = value.value;
}

void PVTCell::save(TPzSet& s) const
{
    s.temperature = temperature;
    s.pressure = pressure;
    s.depth = depth;
    s.feed_scale = feed_scale;
    if (feed) s.feed.assign(*feed);
    if (eql) s.eql.assign(*eql);
    if (eqv) s.eqv.assign(*eqv);
    if (nfl) s.nfl.assign(*nfl);
    if (nfv) s.nfv.assign(*nfv);
    s.ln_k = ln_k;
    s.feed_phase = feed_phase;
    s.liquid = liquid;
    s.vapor = vapor;
    s.heavy_key = heavy_key;
    s.light_key = light_key;
    s.phase_count = phase_count;
    s.third_phase_kind = third_phase_kind;
}

void PVTCell::restore(const TPzSet& s)
{
    temperature = s.temperature;
    pressure = s.pressure;
    depth = s.depth;
    feed_scale = s.feed_scale;
    if (feed) feed->assign(s.feed);
    if (eql) eql->assign(s.eql);
    if (eqv) eqv->assign(s.eqv);
    if (nfl) nfl->assign(s.nfl);
    if (nfv) nfv->assign(s.nfv);
    // k is left as it was, so after a restore it need not equal exp(ln_k) until something
    // recomputes it.
    ln_k = s.ln_k;
    feed_phase = s.feed_phase;
    liquid = s.liquid;
    vapor = s.vapor;
    heavy_key = s.heavy_key;
    light_key = s.light_key;
    phase_count = s.phase_count;
    third_phase_kind = s.third_phase_kind;
}

bool PVTCell::prepare()
{
    if (!error_list) throw LogicError("An equilibrium cell has no error list");
    ErrorList& list = *error_list;
    Charzation* charz = charz_.get();
    if (charz == nullptr)
        list.add_fatal("No fluid characterization was ever defined");
    else if (!charz->prepared)
        prepare_charzation(*charz, list);

    require(feed);
    const double before = feed->total_moles();
    double after = before;
    clean_stream(feed.get(), "feed", &after);
    // The amount in after is read once negatives are gone but before normalisation: a feed going
    // from 2 to 2.5 moles multiplies feed_scale by 1.25. If the conversion throws, after still
    // equals before and the scale is unchanged.
    if (before != 0.0) feed_scale *= after / before;

    for (const PtrTo<Tank>* s : {&eql, &eqv, &nfl, &nfv}) {
        require(*s);
        // A stream already bound to this characterisation is not reset, so it keeps its amounts
        // from the last calculation.
        if ((*s)->charzation() != charz) (*s)->reset(charz);
    }
    // This looks at the whole list, so a fatal message posted before this call also makes it
    // return false.
    return list.highest_severity < 3;
}

// The order matters: conversion first, since negatives are judged on the cell's own components,
// then their removal, then the reading of amount, which normalisation would otherwise turn into
// one mole. The exceptions caught below become fatal messages, so the caller sees false.
bool PVTCell::clean_stream(Tank* stream, const std::string& name, double* amount)
{
    if (stream == nullptr || !error_list) throw LogicError("A stream or error list to clean is missing");
    ErrorList& list = *error_list;
    const Charzation* charz = charz_.get();
    try {
        ConversionReport report;
        stream->convert(charz, &report);
        for (const std::string& text : report.warnings("The " + name + " stream")) list.add_warning(text);
        if (stream->clear_negatives(0x1p-53))
            list.add_error("The " + name + " stream held negative component amounts, which were reset to zero");
        if (amount != nullptr) *amount = stream->total_moles();
        if (stream->normalize(double(n) * 5e-7))
            list.add_warning("The " + name + " stream was altered by normalization");
    } catch (const UnconvertedTank& e) {
        list.add_fatal(stream->conversion_message("The " + name + " stream", charz, e.reason));
    } catch (const BadMW&) {
        // A mass-based conversion onto a component without molecular weight.
        list.add_fatal(stream->conversion_message("The " + name + " stream", charz,
                                                  "a component without molecular weight"));
    } catch (const BadTank&) {
        list.add_fatal("The " + name + " stream was empty (or never defined properly)");
    }
    return list.highest_severity < 3;
}

void PVTCell::flash()
{
    if (!prepare()) return;
    EOSolver solver(*this);
    solver.flash();
}

void PVTCell::flash_fixed_k()
{
    if (!prepare()) return;
    EOSolver solver(*this);
    solver.flash_fixed_k();
}

void PVTCell::set_key_components(const double* values)
{
    if (values == nullptr) values = ln_k.data();
    const int m = std::min(n, feed ? feed->size() : 0);
    int first = 0;
    while (first < m && !(feed->moles(first) > 0.0)) ++first;
    // With no component present in the feed there is nothing to restrict the choice to, so the
    // keys come from all n values.
    if (first >= m || int(ln_k.size()) < n) {
        find_min_max(values, n, heavy_key, light_key);
        return;
    }
    // find_min_max over the components present.
    heavy_key = light_key = first;
    double lo = values[first];
    double hi = lo;
    for (int i = first + 1; i < m; ++i) {
        if (!(feed->moles(i) > 0.0)) continue;
        const double v = values[i];
        // The strict test keeps the first smallest and >= takes the last largest: for values 1,
        // -2, -2, 1, all present, heavy_key is 1 and light_key is 3.
        if (v < lo) {
            lo = v;
            heavy_key = i;
        } else if (v >= hi) {
            hi = v;
            light_key = i;
        }
    }
}

void PVTCell::name_phases_the_other_way()
{
    std::swap(liquid, vapor);
    // The contents are exchanged through a copy and the handles stay put, so whoever shares a
    // stream sees the renamed phase.
    const Tank liquid_stream(*eql);
    eql->assign(*eqv);
    eqv->assign(liquid_stream);
    const Tank computed_liquid(*nfl);
    nfl->assign(*nfv);
    nfv->assign(computed_liquid);
    for (std::size_t i = 0; i < ln_k.size(); ++i) {
        // K is vapour over liquid, so exchanging the phases inverts it: K = 4 becomes 0.25 and ln
        // K changes from 1.386 to -1.386. The smallest ln K thereby becomes the largest, which is
        // why the keys are swapped below.
        ln_k[i] = -ln_k[i];
        if (i < k.size()) k[i] = 1.0 / k[i];
    }
    std::swap(heavy_key, light_key);
}

bool PVTCell::is_trivial_result() const
{
    // Kinds of opposite sign with at least one of magnitude 2 give -2 or -4 and are not trivial; 1
    // and -1 give -1 and are, as are equal signs or a kind of 0.
    return phase_count == 0 && vapor.root_kind * liquid.root_kind >= -1;
}

bool PVTCell::on_phase_boundary() const
{
    return phase_count > 1 && liquid.amount * vapor.amount == 0.0;
}

double PVTCell::clamped_liquid_fraction() const
{
    // A negative flash can leave amounts such as 1.2 and -0.2, which are reported here as 1 and 0.
    return std::clamp(liquid.amount, 0.0, 1.0);
}

double PVTCell::clamped_vapor_fraction() const
{
    return std::clamp(vapor.amount, 0.0, 1.0);
}

double PVTCell::overall_z() const
{
    // Amounts 0.25 and 0.75 with Z 0.2 and 0.9 give 0.725. When one amount is zero or negative the
    // product is not positive, and the feed's own Z is used.
    if (liquid.amount * vapor.amount > 0.0) return liquid.amount * liquid.z + vapor.amount * vapor.z;
    return feed_phase.z;
}

double PVTCell::phase_difference() const
{
    double sum = 0.0;
    if (!nfl || !nfv) return sum;
    // The shortest length bounds the loop, so a stream not yet sized to the cell contributes
    // nothing beyond its end. Amounts 0.7, 0.3 against 0.2, 0.8 give 1.0; a result of 0 means
    // equal phases or a missing stream.
    const int m = std::min({n, nfl->size(), nfv->size()});
    for (int i = 0; i < m; ++i) sum += std::fabs(nfv->moles(i) - nfl->moles(i));
    return sum;
}

}  // namespace torquinal
