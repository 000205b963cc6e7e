#pragma once

#include <string>
#include <vector>

#include "expt/miscibility_expt.h"

namespace torquinal {

class Writer;

/// What one condensing/vaporizing test did.
struct ChainStats {
    long long passes = 0;    ///< passes of the mixing-cell chain (0 when it did not run)
    bool pass_limit = false; ///< the chain stopped at its bound of 2 cells + 400 passes
};

/// The condensing/vaporizing test of the experiment's feed and injection fluid at the cell's
/// temperature and pressure: the vaporizing and the condensing contact test (full runs), and,
/// when both stay immiscible, a chain of `cells` mixing cells through which the injected fluid
/// moves pass by pass while the cells' immiscibility is followed, each cell classified by the
/// way its immiscibility fell and rose, and the converged values extrapolated to an infinite
/// number of cells. Returns -1 for miscibility and otherwise the chain's immiscibility, with
/// the mechanism code (1 to 4) in `mechanism`. The tables go to the writer's results list.
/// The cell's feed contents, INIT2 and TEST1 are put back on every exit.
double cv_test(MiscExpt& expt, Writer& out, int& mechanism, ChainStats* stats = nullptr);

/// Classifies the stages 1..cells of a finished chain: a stage with a converged value (Kfinal
/// below 4) is C/V and weighs in the extrapolation; one that was immiscible takes its smallest
/// value and is vaporizing when its fall came no earlier than its rise (Kdrop >= Krise), else
/// condensing; one that never was is first-contact with the value -1. x = 1/sqrt(stage).
void classify_stages(ChainWork& w, long long cells);
/// The extrapolated value of every stage (the smaller running minimum y_min for stages without
/// weight), with the table rows when `rows` is given; returns the last stage's.
double extrapolate_stages(const ChainWork& w, long long cells, double y_min, std::vector<std::string>* rows);
/// The chain's result from the last stage's extrapolated value and the running minima O (of
/// the rises in the back half), J (of the falls in the late passes) and Kc (of the converged
/// values): -1 while the mechanism is still first-contact; C/V with min(v_last, Kc) when that
/// lies below min(O, J); otherwise vaporizing (J >= O) or condensing with min(O, J), or -1 when
/// that is not positive.
double chain_result(int& mechanism, double v_last, double O, double J, double Kc);

/// The value of a stage's extrapolation: from fits of the converged immiscibilities y of the
/// weighted stages in [h, s] against x = 1/sqrt(stage): -1 when a constant fit is below
/// 4 g^2 (g the near-critical tolerance of the equation of state), else the rational fit
/// (p0 + p1 x)/(1 + q1 x) (a straight line when that one is not monotone and bounded) carried
/// toward x = 0 from x_s; -1 when that falls below -y_s.
double extrapolate_stage(const double* x, const double* y, const double* weight, int count, double x_s,
                         double y_s);

}  // namespace torquinal
