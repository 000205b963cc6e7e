// The cricondenbar of a finished P-X trace: the maximum of the saturation pressure between the
// neighbours of the highest recorded point, beside it when that point is a critical point.

#include "envelope/env_px.h"

#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torquinal {

namespace {

constexpr int kMaximumEvaluations = 40;

}  // namespace

void EnvPX::refine_cricondenbar(PVTCell& cell)
{
    cricondenbar_pressure = UnitValue();
    const std::size_t n = point_count();
    std::size_t i = 0;
    for (std::size_t j = 1; j < n; ++j)
        if (pressures[j].value > pressures[i].value) i = j;
    if (i == 0 || i + 1 >= n) return;
    if (critical_point_at(i)) {
        refine_cricondenbar_beside_critical_point(cell, i);
        return;
    }
    // The neighbours bound the maximum when they lie on the boundary: saturation points, or a
    // critical point (where the boundary passes from dew to bubble points beside the highest row).
    for (std::size_t j = i - 1; j <= i + 1; ++j)
        if (phase_codes[j] < 2 && !(j != i && critical_point_at(j))) return;
    const double y = injectant_fractions[i];
    const double lo = std::min(injectant_fractions[i - 1], injectant_fractions[i + 1]);
    const double hi = std::max(injectant_fractions[i - 1], injectant_fractions[i + 1]);
    if (!(lo < y && y < hi) || !(pressures[i].value < upper_pressure.value)) return;
    double best_y = y;
    double best_p = pressures[i].value;
    auto saturation_at = [&](double fraction, double& p) {
        mix_into(*cell.feed, 1.0 - fraction, fraction);
        set_cell_pressure(cell, best_p);
        if (!search(cell, 1) || cell.is_trivial_result()) return false;
        p = cell.pressure.value;
        return true;
    };
    // As in the temperature: the pressure moves with the square of the distance from the
    // maximum.
    if (!locate_maximum(saturation_at, lo, hi, best_y, best_p, 1e-7, kMaximumEvaluations)) return;
    if (!(best_p >= pressures[i].value)) return;
    cricondenbar_injectant_fraction = best_y;
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

void EnvPX::refine_cricondenbar_beside_critical_point(PVTCell& cell, std::size_t i)
{
    // The highest row is a critical point: the boundary's pressure may still rise a little on
    // either side of it. Each side's upper saturation points between it and a row there (its
    // neighbour) are searched for a maximum above the critical pressure. Next to the critical
    // point a search may fail, which ends the search for the maximum: the highest saturation
    // point found by then stands for it (a bound from below, where the search had mostly
    // settled), rather than the critical pressure below them all.
    const double y_c = injectant_fractions[i];
    double best_y = y_c;
    double best_p = pressures[i].value;
    // Where the walk skipped a fold next to the critical point, both neighbours lie on one side
    // of it: the other side reaches to the nearest row there close by in pressure.
    const auto side = [&](std::size_t j) { return injectant_fractions[j] < y_c ? -1 : 1; };
    std::size_t ends[3] = {i - 1, i + 1, SIZE_MAX};
    if (side(i - 1) == side(i + 1)) {
        double nearest = HUGE_VAL;
        for (std::size_t j = 0; j < point_count(); ++j) {
            if (phase_codes[j] < 2 || side(j) == side(i - 1) || injectant_fractions[j] == y_c ||
                std::fabs(std::log(pressures[j].value / pressures[i].value)) > kCriticalPassBracket)
                continue;
            const double d = std::fabs(injectant_fractions[j] - y_c);
            if (d < nearest) nearest = d, ends[2] = j;
        }
    }
    for (const std::size_t j : ends) {
        if (j == SIZE_MAX || phase_codes[j] < 2 || injectant_fractions[j] == y_c) continue;
        const double lo = std::min(injectant_fractions[j], y_c);
        const double hi = std::max(injectant_fractions[j], y_c);
        double seen_y = y_c, seen_p = 0.0;
        auto saturation_at = [&](double fraction, double& p) {
            mix_into(*cell.feed, 1.0 - fraction, fraction);
            set_cell_pressure(cell, pressures[i].value);
            if (!search(cell, 1) || cell.is_trivial_result()) return false;
            p = cell.pressure.value;
            if (p > seen_p) seen_y = fraction, seen_p = p;
            return true;
        };
        double y = 0.5 * (lo + hi);
        double p = 0.0;
        if (!saturation_at(y, p)) continue;
        if (!locate_maximum(saturation_at, lo, hi, y, p, 1e-7 * std::max(hi - lo, 1e-12), kMaximumEvaluations))
            y = seen_y, p = seen_p;
        if (p > best_p && std::fabs(std::log(p / pressures[i].value)) <= kCriticalPassBracket) {
            best_y = y;
            best_p = p;
        }
    }
    if (best_p == pressures[i].value) return;
    cricondenbar_injectant_fraction = best_y;
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

}  // namespace torquinal
