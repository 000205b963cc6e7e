#pragma once

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"

#include <cmath>
#include <optional>
#include <string>

namespace torquinal {

// What the searches that move the cell along a path share: the tolerance of a located
// boundary, the options guard, the solver hand-over and the midpoint of two snapshots.

/// (2^-52)^0.875: how close the ends of a bisection get where a third phase or a change of
/// side is involved, so that the boundary is located to nearly the last digit.
inline const double boundary_tol = std::pow(0x1p-52, 0.875);

/// Changes of phase state that a search passes over before it gives up; each pass moves the
/// search on toward its target, so only a pathological path comes near it.
inline constexpr int kPassingLimit = 100;

/// The warning of a search that reached kPassingLimit: "The <search> stopped after passing
/// 100 changes of phase state".
std::string passing_limit_message(const std::string& search);

/// Keeps the cell's options INIT2, TEST1, TEST2 and the three-phase message level and puts
/// them back when it goes out of scope, on every return path of a search.
class CellOptionsGuard {
    PVTCell& cell_;

public:
    explicit CellOptionsGuard(PVTCell& cell)
        : cell_(cell), init2(cell.init2), test1(cell.test1), test2(cell.test2),
          three_phase_level(cell.three_phase_level)
    {
    }
    CellOptionsGuard(const CellOptionsGuard&) = delete;
    CellOptionsGuard& operator=(const CellOptionsGuard&) = delete;
    ~CellOptionsGuard() { restore(); }

    void restore()
    {
        cell_.init2 = init2;
        cell_.test1 = test1;
        cell_.test2 = test2;
        cell_.three_phase_level = three_phase_level;
    }

    const Init2 init2;
    const TestLevel test1;
    const TestLevel test2;
    const int three_phase_level;
};

/// The solver takes the cell as it now stands, as a new solver would: the options, the values
/// of the three phase records and the feed as its working feed. The composition records of
/// its liquid and vapour are dropped: they belong to the temperature of the previous
/// calculation (whose parameters the characterisation's cache may since have released).
/// Called before every calculation of a search's solver.
void take_cell_state(EOSolver& solver, const PVTCell& cell);

/// |ln(a / b)|, the log-distance of two positive values.
double log_distance(double a, double b);

/// An end of a path takes the cell's display unit of a quantity when it has none; when it
/// has one the cell shows its value in it.
void share_unit(UnitValue& cell_value, UnitValue& end_value);

/// sqrt(a b), formed without a product that overflows or underflows.
double geometric_mean(double a, double b);

/// Which coordinates of a path take part: temperature, pressure, composition.
struct PathParts {
    bool temperature = false;
    bool pressure = false;
    bool composition = false;
};

/// Moves the cell to the midpoint of two snapshots for the coordinates that take part:
/// geometric means of temperature and pressure, the mean of the feeds' mole amounts.
void move_to_midpoint(PVTCell& cell, const TPzSet& a, const TPzSet& b, const PathParts& parts);

/// What one search works with, made once per search: one solver on the cell (built when first
/// asked for, once the cell has been prepared) and the snapshots of the phase-boundary
/// bisection and walk, reused by assignment.
class SearchWork {
public:
    explicit SearchWork(PVTCell& cell) : cell(cell), lower(cell), start(cell), target_copy(cell) {}
    SearchWork(const SearchWork&) = delete;
    SearchWork& operator=(const SearchWork&) = delete;

    EOSolver& solver()
    {
        if (!solver_) solver_.emplace(cell);
        return *solver_;
    }

    PVTCell& cell;
    TPzSet lower;         ///< the lower end of a bisection
    TPzSet start;         ///< the start of a walk
    TPzSet target_copy;   ///< the target of a walk as it was given

private:
    std::optional<EOSolver> solver_;
};

/// The side of a flashed state between the ends S (phase count cS) and B (cB) of a bisection:
/// 1 when it differs from S, -1 when it is like S but differs from B, 0 when like both; by the
/// phase count, the side judged by same_side (sameS, sameB out), the third-phase kind and
/// the signs of root kinds and phase labels, in that order.
int boundary_side(const PVTCell& cell, const TPzSet& S, const TPzSet& B, int cS, int cB, bool& sameS, bool& sameB);

/// The bisection of PVTCell::find_boundary on the work's solver and snapshots.
bool find_boundary_with(SearchWork& work, TPzSet& target, TPzSet& far, double* lo, double* hi);
/// The walk of PVTCell::advance_to_boundary on the work's solver and snapshots.
int advance_with(SearchWork& work, TPzSet& target, double* lo, double* hi);

}  // namespace torquinal
