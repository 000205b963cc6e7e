#include "envelope/envelope.h"

#include "base/num_constants.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "fluid/eos.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// The pressure `si` in `unit`, rounded down to a power of ten there. A unit that cannot show
// the pressure as a positive number keeps the value itself.
UnitValue power_of_ten_below(double si, const Units* unit)
{
    const double shown = unit != nullptr ? unit->from_si(si) : si;
    if (!(shown > 0.0) || !std::isfinite(shown)) return value_in_si(si, unit);
    const double rounded = std::pow(10.0, std::floor(std::log10(shown)));
    return UnitValue(rounded, unit);
}

// Total mass over total moles, 0 for a stream without moles.
double molecular_weight(const Tank& stream)
{
    const double moles = stream.total_moles();
    return moles > 0.0 ? stream.total_mass() / moles : 0.0;
}

// The writer's report threshold while a trace runs, put back however the run ends.
class ThresholdGuard {
public:
    ThresholdGuard(Writer& out, int threshold) : out_(out), saved_(out.report_threshold)
    {
        out.report_threshold = threshold;
    }
    ThresholdGuard(const ThresholdGuard&) = delete;
    ThresholdGuard& operator=(const ThresholdGuard&) = delete;
    ~ThresholdGuard() { out_.report_threshold = saved_; }

private:
    Writer& out_;
    int saved_;
};

}  // namespace

const Units* absolute_unit(const Units* unit, Quantity family)
{
    if (unit == nullptr || unit->offset == 0.0) return unit;
    for (const auto& [spelling, keyword] : unit_family(family).entries()) {
        const auto* candidate = dynamic_cast<const Units*>(keyword);
        if (candidate != nullptr && candidate->offset == 0.0 && candidate->factor == unit->factor) return candidate;
    }
    return unit;
}

std::int32_t& envelope_counter()
{
    static std::int32_t counter = 0;
    return counter;
}

bool trivial_state(const TPzSet& state)
{
    return state.phase_count == 0 && state.vapor.root_kind * state.liquid.root_kind >= -1;
}

double composition_apart(const Tank& a, const Tank& b)
{
    const double na = a.total_moles(), nb = b.total_moles();
    if (!(na > 0.0 && nb > 0.0) || a.size() != b.size()) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < a.size(); ++i) sum += std::fabs(a.moles(i) / na - b.moles(i) / nb);
    return 0.5 * sum;
}

Envelope::Envelope() = default;

Envelope::~Envelope() = default;

KeywordTable& Envelope::keyword_table()
{
    static KeywordTable table;
    return table;
}

void Envelope::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* Envelope::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

void Envelope::parse(Command&, EOSLab&, Reader& in)
{
    ++envelope_counter();
    std::string word;
    read_block(in, word, true);
}

void Envelope::reset(Command&, EOSLab&, Writer&)
{
    envelope_counter() = 0;
    clear_points();
}

void Envelope::clear_points()
{
    liquid_fractions.clear();
    vapor_fractions.clear();
    liquid_z.clear();
    gas_z.clear();
    liquid_z_unshifted.clear();
    gas_z_unshifted.clear();
    liquid_mw.clear();
    gas_mw.clear();
    ln_k_min.clear();
    ln_k_max.clear();
    phase_codes.clear();
}

void Envelope::drop_last_point()
{
    if (phase_codes.empty()) return;
    liquid_fractions.pop_back();
    vapor_fractions.pop_back();
    liquid_z.pop_back();
    gas_z.pop_back();
    liquid_z_unshifted.pop_back();
    gas_z_unshifted.pop_back();
    liquid_mw.pop_back();
    gas_mw.pop_back();
    ln_k_min.pop_back();
    ln_k_max.pop_back();
    phase_codes.pop_back();
}

void Envelope::reserve_points(std::size_t n)
{
    liquid_fractions.reserve(n);
    vapor_fractions.reserve(n);
    liquid_z.reserve(n);
    gas_z.reserve(n);
    liquid_z_unshifted.reserve(n);
    gas_z_unshifted.reserve(n);
    liquid_mw.reserve(n);
    gas_mw.reserve(n);
    ln_k_min.reserve(n);
    ln_k_max.reserve(n);
    phase_codes.reserve(n);
}

std::string Envelope::title() const
{
    return identifier;
}

void Envelope::run(Command& command, EOSLab& lab, Writer& out)
{
    number = ++envelope_counter();
    if (!lab.final_evaluation_running()) return;
    CalcSection section(command, lab, out, "Phase Envelope", "phase envelope", number, 2);
    const std::string heading = section.title() + ": " + (identifier.empty() ? title() : identifier);
    write_line(out.results(), heading, 2, 0);
    write_line(out.results(), std::string(heading.size(), '='), 0, 1);
    {
        // The searches of a trace are meant to fail now and then: their warnings stay
        // unwritten. Only a fatal message (the trace could not start) and the trace's own
        // verdict on its completeness reach the section.
        const ThresholdGuard quiet(out, 2);
        incomplete.clear();
        notice.clear();
        trace(command, lab, out);
        if (lab.calc_errors.highest_severity < 3) {
            lab.calc_errors.clear();
            if (!incomplete.empty()) lab.calc_errors.add(incomplete, Severity::error);
            if (!notice.empty()) lab.calc_errors.add(notice, Severity::warning);
        }
        write_output(command, lab, out);
    }
    // The trace leaves the cell as it found it.
    if (at_cell_temperature() && lab.calc_errors.highest_severity < 3) lab.check_default_temperature();
    const ThresholdGuard loud(out, notice.empty() ? out.report_threshold : std::min(out.report_threshold, 1));
    section.close();
}

int Envelope::count_distinct_components(const Tank& stream)
{
    const double threshold = sqrt_min_double * (1.0 + 9.992007221626409e-16);
    if (const Charzation* charz = stream.charzation())
        return charz->count_distinct_components(stream.moles(), threshold);
    int count = 0;
    for (int i = 0; i < stream.size(); ++i)
        if (stream.moles(i) > threshold) ++count;
    return count;
}

bool Envelope::setup(PVTCell& cell, const Command&, Writer&)
{
    if (!start_state) start_state = make_dyn<TPzSet>(cell);
    else cell.save(*start_state);
    has_last_state = false;
    trace_amount = 0.0;
    // What earlier calculations left in the cell belongs to other states: the trace starts from
    // its own estimates, so that it draws the same boundary whatever the deck did before.
    cell.forget_previous_results();
    cell.prepare();
    mix_injectant(cell);
    if (cell.errors().highest_severity >= 3) return false;

    saved_modes = {cell.init2, cell.test1, cell.test2, cell.seek_narrow_window};
    cell.init2 = Init2::newton;
    cell.test1 = TestLevel::trivial;
    cell.test2 = TestLevel::always;
    cell.seek_narrow_window = false;
    const Units* unit = absolute_unit(cell.pressure.unit, Quantity::absolute_pressure);
    cell.pressure.unit = unit;
    const UnitConstants& constants = unit_constants();
    lower_pressure = power_of_ten_below(constants.lowest_pressure, unit);
    upper_pressure = power_of_ten_below(constants.highest_pressure, unit);
    if (!(upper_pressure.value < constants.highest_pressure)) {
        upper_pressure.value = constants.highest_pressure * (1.0 - 0x1p-51);
    }
    return true;
}

bool Envelope::mix_injectant(PVTCell&)
{
    return true;
}

void Envelope::trace(Command&, EOSLab&, Writer&) {}

void Envelope::write_output(Command&, EOSLab&, Writer&) {}

bool Envelope::record_point(PVTCell& cell, double x)
{
    const bool trivial = cell.is_trivial_result();
    if (has_last_state) {
        const bool counts = !trivial || !trivial_state(*last_state);
        cell.save(*last_state);
        if (!counts) return false;
    } else {
        if (!last_state) last_state = make_dyn<TPzSet>(cell);
        else cell.save(*last_state);
        has_last_state = true;
    }
    if (!trivial) {
        phase_codes.push_back(cell.phase_count);
        // A state next to the boundary may split into a phase amount a rounding below 0 or
        // above 1 (a negative flash): the fraction recorded is the boundary's.
        liquid_fractions.push_back(std::clamp(cell.liquid.amount, 0.0, 1.0));
        vapor_fractions.push_back(std::clamp(cell.vapor.amount, 0.0, 1.0));
    } else {
        liquid_fractions.push_back(1.0 - x);
        vapor_fractions.push_back(x);
        if (x * (1.0 - x) != 0.0) {
            phase_codes.push_back(0);
        } else {
            phase_codes.push_back(1);
            // The next point compares with a state that counts as two-phase.
            last_state->phase_count = 1;
        }
    }
    liquid_z.push_back(cell.liquid.z);
    gas_z.push_back(cell.vapor.z);
    double c_liquid = 0.0, c_gas = 0.0;
    if (Charzation* charz = cell.charzation()) {
        const EOS* eos = charz->eos();
        const PtrTo<EOS_T_Parms> t_record = charz->t_parms(cell.temperature.value);
        if (eos != nullptr && t_record) {
            c_liquid = eos->translation_term(*t_record, cell.nfl->moles(), cell.pressure.value);
            c_gas = eos->translation_term(*t_record, cell.nfv->moles(), cell.pressure.value);
        }
    }
    liquid_z_unshifted.push_back(cell.liquid.z + c_liquid);
    gas_z_unshifted.push_back(cell.vapor.z + c_gas);
    liquid_mw.push_back(molecular_weight(*cell.nfl));
    gas_mw.push_back(molecular_weight(*cell.nfv));
    // The range of the K-values of the components the mixture holds: one it lacks (a component
    // of the characterisation that neither the feed nor the injection fluid holds, or the other
    // fluid's at a pure end of a P-X line, held there at a trace) has a K-value at infinite
    // dilution that belongs to no phase shown.
    double ln_k_lo = HUGE_VAL, ln_k_hi = -HUGE_VAL;
    const std::size_t n = std::min(cell.ln_k.size(), std::size_t(cell.feed->size()));
    const double held = trace_amount * cell.feed->total_moles();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(cell.feed->moles(int(i)) > held)) continue;
        ln_k_lo = std::min(ln_k_lo, cell.ln_k[i]);
        ln_k_hi = std::max(ln_k_hi, cell.ln_k[i]);
    }
    const bool keyed = ln_k_lo <= ln_k_hi;
    ln_k_min.push_back(keyed ? ln_k_lo : 0.0);
    ln_k_max.push_back(keyed ? ln_k_hi : 0.0);
    return true;
}

void Envelope::restore_solver_modes(PVTCell& cell)
{
    cell.init2 = saved_modes.init2;
    cell.test1 = saved_modes.test1;
    cell.test2 = saved_modes.test2;
    cell.seek_narrow_window = saved_modes.seek_narrow_window;
    if (start_state) cell.restore(*start_state);
}

void Envelope::stop_trace(const PVTCell& cell, const std::string& reason)
{
    if (!incomplete.empty()) return;
    incomplete = "The phase envelope is incomplete: its trace stopped at " +
                 format_general(cell.temperature.display(), 6) + " " + cell.temperature.unit_label() + " and " +
                 format_general(cell.pressure.display(), 6) + " " + cell.pressure.unit_label() + "\n" + reason;
}

bool Envelope::critical_point_at(std::size_t i) const
{
    return phase_codes[i] == 0 && gas_z[i] == liquid_z[i];
}

bool Envelope::near_critical_at(std::size_t i) const
{
    return large_step >= ln_k_max[i] - ln_k_min[i] &&
           std::fabs(std::log(gas_z_unshifted[i] / liquid_z_unshifted[i])) <= 0.1;
}

double Envelope::incipient_z_at(std::size_t i) const
{
    const double x = liquid_fractions[i];
    return (1.0 - x) * liquid_z_unshifted[i] + x * gas_z_unshifted[i];
}

bool locate_maximum(const std::function<bool(double, double&)>& value, double lo, double hi, double& x0, double& f0,
                    double tolerance, int max_evaluations)
{
    // Minimises g = -f, keeping the best point x, the second best w and the third v.
    constexpr double kGolden = 0.3819660112501051;
    double x = x0, w = x0, v = x0;
    double gx = -f0, gw = gx, gv = gx;
    double step = 0.0, previous = 0.0;
    for (int evaluations = 0;;) {
        const double middle = 0.5 * (lo + hi);
        const double tol1 = tolerance;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - middle) <= tol2 - 0.5 * (hi - lo)) break;
        if (evaluations == max_evaluations) return false;
        bool golden = true;
        if (std::fabs(previous) > tol1) {
            // The vertex of the parabola through x, w and v, taken when it lies inside the
            // bracket and moves less than half the step before last.
            const double r = (x - w) * (gx - gv);
            double q = (x - v) * (gx - gw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            const double before_last = previous;
            previous = step;
            if (std::fabs(p) < std::fabs(0.5 * q * before_last) && p > q * (lo - x) && p < q * (hi - x)) {
                step = p / q;
                const double u = x + step;
                if (u - lo < tol2 || hi - u < tol2) step = middle > x ? tol1 : -tol1;
                golden = false;
            }
        }
        if (golden) {
            previous = x >= middle ? lo - x : hi - x;
            step = kGolden * previous;
        }
        const double u = std::fabs(step) >= tol1 ? x + step : x + (step > 0.0 ? tol1 : -tol1);
        double fu = 0.0;
        ++evaluations;
        if (!value(u, fu) || !std::isfinite(fu)) return false;
        const double gu = -fu;
        if (gu <= gx) {
            if (u >= x) lo = x;
            else hi = x;
            v = w;
            gv = gw;
            w = x;
            gw = gx;
            x = u;
            gx = gu;
        } else {
            if (u < x) lo = u;
            else hi = u;
            if (gu <= gw || w == x) {
                v = w;
                gv = gw;
                w = u;
                gw = gu;
            } else if (gu <= gv || v == x || v == w) {
                v = u;
                gv = gu;
            }
        }
    }
    x0 = x;
    f0 = -gx;
    return true;
}

}  // namespace torquinal
