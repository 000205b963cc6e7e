// Time per complete flash (feed stability test, split and, where the iterations ask for it, the
// three-phase check) on the six-component reference fluid and on a twenty-component oil, over
// grids of two-phase conditions.
//
//   cold: every flash starts from a cell without K-values, as the first flash on the cell
//         of a new evaluation does; the stability analysis always runs.
//   warm: the flashes follow each other on one cell, which starts each from the K-values of
//         the previous point, as a sequence of calculations on the laboratory's cell does.
//   sequence: the whole grid, single-phase states included, flashed in deck order
//         (temperature by temperature, pressures rising), each flash from the K-values the
//         previous one left: the way a deck of FLASH commands runs. Its counter "two_phase"
//         is the number of states of one pass reported as two phases.
//
// The per-point counters (p10, median, p90, in microseconds) give the spread over the grid of
// single cold flashes.

#include "equil_fluids.h"
#include "percentiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace torquinal;
using namespace torquinal::equil_fluids;

struct Point {
    double T_K;
    double P_Pa;
};

// The conditions of the grid at which a cold flash gives two phases.
std::vector<Point> two_phase_points(const FluidData& fluid, double T_lo, double T_hi, double dT,
                                    double P_lo, double P_hi, double dP)
{
    CellFixture f(fluid);
    std::vector<Point> points;
    for (double T = T_lo; T <= T_hi + 1e-9; T += dT)
        for (double P = P_lo; P <= P_hi + 1e-3; P += dP) {
            f.flash(T, P);
            if (f.cell.phase_count == 2) points.push_back({T, P});
        }
    return points;
}

const std::vector<Point>& six_points()
{
    static const std::vector<Point> points = two_phase_points(six_component(), 300.0, 480.0, 10.0, 0.1e6, 13e6, 0.5e6);
    return points;
}

const std::vector<Point>& twenty_points()
{
    static const std::vector<Point> points =
        two_phase_points(twenty_component(), 250.0, 600.0, 25.0, 0.5e6, 40e6, 2.5e6);
    return points;
}

void run(benchmark::State& state, const FluidData& fluid, const std::vector<Point>& points, bool cold)
{
    CellFixture f(fluid);
    std::vector<double> per_point;
    per_point.reserve(points.size());
    std::size_t next = 0;
    for (auto _ : state) {
        const Point& p = points[next];
        next = next + 1 == points.size() ? 0 : next + 1;
        f.cell.temperature.value = p.T_K;
        f.cell.pressure.value = p.P_Pa;
        if (cold) std::fill(f.cell.ln_k.begin(), f.cell.ln_k.end(), 0.0);
        f.errors.clear();
        const auto t0 = std::chrono::steady_clock::now();
        f.cell.flash();
        const auto t1 = std::chrono::steady_clock::now();
        if (per_point.size() < points.size())
            per_point.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        benchmark::DoNotOptimize(f.cell.vapor.amount);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points"] = double(points.size());
    set_percentile_counters(state, per_point);
}

void BM_FlashSixCold(benchmark::State& state) { run(state, six_component(), six_points(), true); }
void BM_FlashSixWarm(benchmark::State& state) { run(state, six_component(), six_points(), false); }
void BM_FlashTwentyCold(benchmark::State& state) { run(state, twenty_component(), twenty_points(), true); }
void BM_FlashTwentyWarm(benchmark::State& state) { run(state, twenty_component(), twenty_points(), false); }

// Every state of the grid in deck order.
std::vector<Point> deck_order(double T_lo, double T_hi, double dT, double P_lo, double P_hi, double dP)
{
    std::vector<Point> points;
    for (double T = T_lo; T <= T_hi + 1e-9; T += dT)
        for (double P = P_lo; P <= P_hi + 1e-3; P += dP) points.push_back({T, P});
    return points;
}

void sequence(benchmark::State& state, const FluidData& fluid, const std::vector<Point>& points)
{
    CellFixture f(fluid);
    auto flash = [&](const Point& p) {
        f.cell.temperature.value = p.T_K;
        f.cell.pressure.value = p.P_Pa;
        f.errors.clear();
        f.cell.flash();
    };
    // One pass outside the timing, for the count of two-phase reports.
    int two_phase = 0;
    for (const Point& p : points) {
        flash(p);
        if (f.cell.liquid.amount * f.cell.vapor.amount > 0.0) ++two_phase;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        flash(points[next]);
        next = next + 1 == points.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(f.cell.vapor.amount);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points"] = double(points.size());
    state.counters["two_phase"] = two_phase;
}

// The sweep of 1,000 states over 300-480 K and 0.1-13 MPa of the six-component fluid.
void BM_FlashSixSequence(benchmark::State& state)
{
    static const std::vector<Point> points = deck_order(300.0, 480.0, 20.0, 0.1e6, 13e6 + 1.0, 12.9e6 / 99.0);
    sequence(state, six_component(), points);
}
void BM_FlashTwentySequence(benchmark::State& state)
{
    static const std::vector<Point> points = deck_order(250.0, 600.0, 25.0, 0.5e6, 40e6, 2.5e6);
    sequence(state, twenty_component(), points);
}

BENCHMARK(BM_FlashSixCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlashSixWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlashTwentyCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlashTwentyWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlashSixSequence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlashTwentySequence)->Unit(benchmark::kMicrosecond);

}  // namespace
