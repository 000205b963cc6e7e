#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "envelope/envelope.h"
#include "equil/saturation_curve.h"
#include "equil/tpz_set.h"

namespace torquinal {

/// The pressure-temperature envelope of the "P-T" command: the saturation boundary of the
/// cell's feed, traced in the final evaluation. For one distinct component the vapour-pressure
/// curve from the critical point down to the trace's lowest pressure; for a mixture the
/// dew-point branch upward in temperature from the lowest pressure, around the
/// cricondentherm, and the upper part (upper dew points, the critical region, bubble points)
/// downward in temperature until the pressure leaves the trace's range.
///
/// Grid temperatures are whole multiples of the step D (5 degrees in F and R, 2.5 in C and
/// K) in the cell's temperature unit. Every loop of the trace is bounded, and so is the work
/// of its searches (`work_limit`); reaching a bound ends the trace with the reason in
/// `incomplete`, and so does a search that meets a state the equation of state cannot take.
class EnvPT : public Envelope {
public:
    EnvPT();
    ~EnvPT() override;

    void reset(Command& command, EOSLab& lab, Writer& out) override;
    /// "Pressure-Temperature Phase Envelope".
    std::string title() const override;
    void trace(Command& command, EOSLab& lab, Writer& out) override;
    /// Records only a pressure within [lower_pressure, upper_pressure]; keeps the point's
    /// temperature and pressure with their units.
    bool record_point(PVTCell& cell, double x) override;
    /// The cricondentherm and cricondenbar lines, the special points and the envelope table to
    /// the results; with plots on, the data blocks and figures in the gnuplot script and the
    /// figure lines in the LaTeX figures file.
    void write_output(Command& command, EOSLab& lab, Writer& out) override;

    /// Appends a plot kind: 0 P against T, 1 P against 1/T, 2 and 3 the same with a
    /// logarithmic pressure axis.
    void add_plot_kind(int kind) { plot_kinds.push_back(kind); }

    /// The whole trace on a cell: setup, the steps, the cell given back as it was.
    void trace_cell(PVTCell& cell, const Command& command, Writer& out);
    /// The start of a trace's work on the cell (set up by `setup`): its bound and its
    /// snapshots. The cell's calculations stop past the bound, within one search.
    void start_work(PVTCell& cell);
    /// The trace's steps on the cell (the cell must be set up by `setup`).
    void trace_on(PVTCell& cell);
    /// For one distinct component: the vapour-pressure curve; false at once otherwise.
    bool trace_vapor_pressure_curve(PVTCell& cell);
    /// Records the cell's new saturation state, first the intermediate boundary points when
    /// the step in ln P from the previous recorded state is too long.
    void step_along_boundary(PVTCell& cell);
    /// A single-phase point just above the saturation pressure midway in temperature between
    /// the cell's state and `s`; the critical point instead when the two are a dew point and
    /// a bubble point close by and it can be solved for (see `critical_point_within`).
    void bisect_point(PVTCell& cell, const TPzSet& s);
    /// The boundary point between the cell's state and `s` near a critical point.
    void refine_near_critical(PVTCell& cell, const TPzSet& s);
    /// Whether the boundary passes through a critical point between the cell's saturation
    /// point and the one in `s`: one is a dew point and the other a bubble point, and both
    /// incipient phases are as close to the feed as near-critical K-values are.
    static bool through_critical_point(const PVTCell& cell, const TPzSet& s);
    /// The flash of the cell's feed at a critical point. The feed may be stable there while the
    /// flash splits it toward another phase outside the two-phase range (a negative amount of a
    /// heavy liquid next to a near-critical light one, or of a water-rich phase beside a
    /// hydrocarbon critical point): the critical state is then the feed alone.
    static void flash_at_critical_point(PVTCell& cell);
    /// Leaves the cell at the critical point between its saturation point and the one in `s`
    /// (see `through_critical_point`), flashed, without recording it.
    static void critical_point_between(PVTCell& cell, const TPzSet& s);
    /// Whether the cell's saturation point and the one in `s` are a dew point and a bubble
    /// point close enough together for a critical point between them to be solved from their
    /// means.
    static bool kinds_apart_nearby(const PVTCell& cell, const TPzSet& s);
    /// Moves the cell from its saturation point onto the critical point between it and the one
    /// in `s` or beside them (see `kinds_apart_nearby`), solved from the criticality
    /// conditions, and flashes it there; false when they do not converge close by, or on a
    /// critical point already recorded.
    bool critical_point_within(PVTCell& cell, const TPzSet& s);
    /// Moves the cell from a single-phase state next to a critical point (one within the
    /// tolerance of the criticality conditions) onto the critical point itself, solved from
    /// the conditions, and flashes it there; the cell stays where it was when they do not
    /// converge close by or the feed splits there. False on a critical point already recorded.
    bool settle_on_critical_point(PVTCell& cell);
    /// Records the critical point between the previous recorded point and the cell's
    /// saturation point when one lies between them (see `kinds_apart_nearby`), solved from
    /// the criticality conditions; the cell keeps its state. True when it recorded one.
    bool record_critical_point_before(PVTCell& cell);
    /// Whether the cell's saturation point and the one in `s` are a dew point and a bubble
    /// point (the incipient phase changes its kind between them), wherever they lie.
    static bool kinds_apart(const PVTCell& cell, const TPzSet& s);
    /// Records what the boundary passes between the previous recorded point and the cell's
    /// saturation point of the other kind: the critical point between them, solved from the
    /// criticality conditions (when `solve_critical`: the pair lies farther apart than
    /// `kinds_apart_nearby` reaches, which has tried it otherwise); else, where the
    /// incipient phase changes kind otherwise (the densities of the feed and the incipient
    /// phase crossing), the two saturation points next to the change on either side, which
    /// the output reads as the pass they bracket; where another incipient phase takes over at
    /// a corner of the boundary (see `locate_corner`), the two lines' saturation points there.
    /// A side that the rows hold already is not recorded again. The cell keeps its state.
    void record_pass_before(PVTCell& cell, bool solve_critical);
    /// The two saturation points of `record_pass_before` next to the change of kind, into the
    /// work's `pass_near` (the previous point's kind) and `pass_far` (the cell's); false when
    /// the searches between them leave the boundary between the two points.
    bool locate_pass(PVTCell& cell);
    /// The corner where the saturation lines through the work's `pass_near` and `pass_far`
    /// meet (one incipient phase's line ending at another's), when it lies between them: the
    /// pair becomes the two lines' saturation points there. False (the pair as it was, or
    /// moved) otherwise.
    bool locate_corner(PVTCell& cell);
    /// Whether the cell's saturation point and the one in `s`, of the same kind, have
    /// incipient phases of molecular weights a large factor apart: another phase, not the
    /// same one further along its line, appears at the cell's point.
    static bool incipient_phase_replaced(const PVTCell& cell, const TPzSet& s);
    /// Records the corner (see `locate_corner`) between the previous recorded point and the
    /// cell's saturation point of the same kind whose incipient phase is another one, as
    /// the two lines' saturation points there; nothing when there is none between them.
    /// The cell keeps its state.
    void record_corner_before(PVTCell& cell);
    /// Whether the cell's saturation point and the one in `s` are of one kind at one
    /// temperature or one pressure, yet apart (the two sides of a bisection), with incipient
    /// phases of two lines: a corner where the two meet may lie between them.
    static bool sides_of_corner(const PVTCell& cell, const TPzSet& s);
    /// For such a pair: the corner located (see `locate_corner`) and the two lines' points
    /// there recorded, the previous row standing for its line's when it is that point. True when
    /// the far line's point took the place of the cell's own (the two within the reach of the
    /// output's reading of a corner); the cell keeps its state.
    bool record_corner_rows(PVTCell& cell);
    /// Moves p along its line of the curve to v[held] = value; false when it does not get
    /// there on the same piece.
    bool solve_on_line(SaturationCurve::Point& p, int held, double value);
    /// One move of `solve_on_line`, from the tangent's prediction or else from p itself.
    bool step_on_line(SaturationCurve::Point& p, int held, double value);
    /// Where the critical point just recorded after the first n points belongs along the
    /// boundary, `next` being the saturation point to be recorded after it: the index it
    /// takes (n where it is).
    std::size_t critical_row_place(std::size_t n, const TPzSet& next) const;
    /// Whether the feed is one phase right next to the cell's two-phase state (see
    /// `kNextToBoundary`), so that the state lies on a phase boundary; the cell keeps its state.
    bool next_to_one_phase(PVTCell& cell);
    /// Stops the trace at the cell's state, a split inside the two-phase region that a step
    /// took for a point of the boundary, with the split's amounts as the reason.
    void stop_inside_two_phase_region(const PVTCell& cell);
    /// Moves the last recorded point to index q, the points from q on one place later.
    void move_last_point_to(std::size_t q);

    /// The point whose pressure the output shows as the cricondenbar: the first local maximum
    /// of the recorded pressures along the trace (ties count as rising, and so does a fall
    /// between two points at one turn, see `at_one_turn`) that no point at its temperature or
    /// hotter exceeds; 0 without points.
    std::size_t first_pressure_maximum() const;
    /// Whether points i and j are saturation points of one kind next to a turn in temperature
    /// (one of them the hottest or the coldest of its neighbours), at one temperature to 1e-4
    /// in ln T and close in pressure: there the boundary is vertical, and their order in
    /// pressure is rounding.
    bool at_one_turn(std::size_t i, std::size_t j) const;
    /// Whether the temperature is an extreme at point i among its neighbours.
    bool turns_at(std::size_t i) const;
    /// The first local maximum of the recorded pressures from point `start` on (ties and a
    /// fall at one turn count as rising); `end` the first point past its rise.
    std::size_t pressure_maximum_from(std::size_t start, std::size_t& end) const;
    /// Whether a point at temperature t (K) or hotter lies above the pressure p (Pa).
    bool pressure_exceeded(double t, double p) const;
    /// The cricondenbar of the trace: the rule of `first_pressure_maximum`, each local maximum
    /// refined (see `refine_maximum_at`) and judged at the refined temperature and pressure;
    /// the row into `cricondenbar_row`.
    void refine_cricondenbar(PVTCell& cell);
    /// The saturation pressure's maximum between the neighbours of point i, located by
    /// saturation searches, into `cricondenbar_temperature` and `cricondenbar_pressure`; both
    /// stay missing when the point is no interior maximum of saturation points (the critical
    /// point counts as one, where the dew and bubble branches meet) or a search fails.
    void refine_maximum_at(PVTCell& cell, std::size_t i);
    /// The cricondentherm when the hottest point lies next to a critical point (within 0.02
    /// in ln T and ln P), where the boundary turns in temperature closer to it than saturation
    /// searches reach or where they stop short of the turn: located along the boundary from
    /// the critical point into `cricondentherm_temperature` and `cricondentherm_pressure` when
    /// hotter than every point; both stay missing otherwise.
    void refine_cricondentherm(PVTCell& cell);

    /// The number of sub-steps between ln P0 and ln P1 (pressures in Pa): the longest step in
    /// ln P is ln 1.05 at 1000 bar, growing to ln 1.5 at 10 bar and above 1e5 bar and to ln 4
    /// at low pressures; at most 25; 1 or less means "record directly".
    static int boundary_sub_steps(double ln_p0, double ln_p1);
    /// The grid step D in display units of `unit` (5 for a factor above 1, else 2.5).
    static double grid_step(const Units* unit);

    bool single_component = false;
    std::vector<UnitValue> temperatures;
    std::vector<UnitValue> pressures;
    UnitValue last_temperature;
    UnitValue last_pressure;
    /// The refined cricondenbar of the latest trace (missing when it was not refined), and the
    /// row of the maximum it refines (kNoRow when the trace chose none: the output then takes
    /// `first_pressure_maximum`).
    UnitValue cricondenbar_temperature;
    UnitValue cricondenbar_pressure;
    static constexpr std::size_t kNoRow = std::size_t(-1);
    std::size_t cricondenbar_row = kNoRow;
    /// The refined cricondentherm of the latest trace (missing when it was not refined).
    UnitValue cricondentherm_temperature;
    UnitValue cricondentherm_pressure;
    std::vector<int> plot_kinds;
    /// Saturation-search calls of the latest trace (for the benchmark's counters).
    long search_count = 0;
    /// The work a trace may do, in Z-factor calculations of its searches (the cell's
    /// calculations stop past it, within one search); the trace then stops with the points
    /// found. Ordinary traces need well under a tenth of it, their start (the dew point at
    /// the lowest pressure) a tenth at most.
    long work_limit = 4000000;

    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);
    CmdKey* find_keyword(const std::string& word) override;

    void reserve_points(std::size_t n) override;
    void clear_points() override;

private:
    /// The snapshots of a trace, made once (on the cell's characterisation) and reused.
    struct Work;
    struct BoundaryStep;
    /// The largest ln T (`which` the curve's ln_t()) or ln P (its ln_p()) of the saturation
    /// boundary next to the critical point recorded at row c, on either side of it: the
    /// boundary followed from the critical point by the incipient phase's ln K of the
    /// component that moves most along the feed's critical mode, through the first local
    /// maximum of the variable on each side. True with its temperature and pressure (K, Pa)
    /// when one side has such a maximum above the critical point's own value.
    bool extreme_next_to_critical(PVTCell& cell, std::size_t c, int which, double& t, double& p);
    /// Moves the cell onto the critical point that the boundary reaches from the near-critical
    /// saturation points of the pair (the cell's, kept in the work's `approach_from`, and s),
    /// followed toward it on the saturation curve; false when it is not found within
    /// kCriticalBracket of both.
    bool critical_point_along_boundary(PVTCell& cell, const TPzSet& s);
    /// Whether a critical point recorded agrees with the cell's state (to kSameCriticalPoint).
    bool critical_point_recorded(const PVTCell& cell) const;
    /// A critical point recorded within `within` of point i in ln T and ln P (the number of
    /// points without one).
    std::size_t critical_row_near(std::size_t i, double within) const;
    struct TraceState;
    /// The steps of `trace_on`: the dew-point branch from the lowest pressure up to its end,
    /// the upper part's first temperature below it and the cricondentherm, then the upper part
    /// downward in temperature, each grid temperature's changes of phase state passed in turn
    /// until the pressure leaves the range. A step that stops the trace returns false.
    void dew_point_at_lowest_pressure(PVTCell& cell);
    bool walk_dew_branch(PVTCell& cell, TraceState& st);
    bool end_dew_branch(PVTCell& cell, TraceState& st);
    void end_dew_branch_at_top(PVTCell& cell);
    bool dew_branch_past_turn(PVTCell& cell, TraceState& st);
    bool dew_point_along_curve(PVTCell& cell, TraceState& st);
    bool find_upper_part(PVTCell& cell, TraceState& st);
    bool locate_cricondentherm(PVTCell& cell, TraceState& st);
    void walk_upper_part(PVTCell& cell, TraceState& st);
    bool search_upper_at(PVTCell& cell, TraceState& st);
    bool refine_toward_grid(PVTCell& cell, TraceState& st, bool found);
    bool pass_changes_at(PVTCell& cell, TraceState& st, bool found);
    void note_recorded(PVTCell& cell, TraceState& st);
    void mark_jump(PVTCell& cell, TraceState& st);
    void record_far_side(PVTCell& cell, TraceState& st, bool close, bool change);
    void end_at_top(PVTCell& cell);
    void end_at_bottom(PVTCell& cell, TraceState& st, bool found);
    void record_upper_point(PVTCell& cell, TraceState& st);
    /// The steps of `step_along_boundary`: the boundary on one sub-step's isobar (by the
    /// saturation curve when the boundary step follows it, else by a walk of flashes), the
    /// changes of the kind of saturation between two sub-steps, and the sub-step's record.
    void locate_on_isobar(PVTCell& cell, BoundaryStep& st, int k, const UnitValue& tk);
    bool bisect_isobar_on_curve(PVTCell& cell, BoundaryStep& st, const UnitValue& tk);
    void look_past_window(PVTCell& cell, BoundaryStep& st, const UnitValue& tk);
    void pass_changes_between(PVTCell& cell, BoundaryStep& st, const UnitValue& tk);
    void record_in_step(PVTCell& cell, BoundaryStep& st);
    /// Moves the cell from the far side of a change at a corner, a split with some millionths
    /// of the other line's incipient phase and no single phase next to it, onto that line's
    /// saturation point at the corner (see `locate_corner`), after the near line's point there
    /// when the previous row does not show the corner with it; false, the cell as it was, for
    /// any other state.
    bool onto_line_at_corner(PVTCell& cell);
    void end_sub_step(PVTCell& cell, BoundaryStep& st, int k);
    /// The next point of the curve at ln P (into the work's `next`), on the same branch as the
    /// current one; false when the continuation does not get there.
    bool predict_on_curve(double ln_p);
    /// Whether the continuation from the current point reaches the target's boundary state.
    bool continue_to(const TPzSet& target);
    /// The cell in the two-phase state at temperature t and the pressure next to the curve's
    /// point p (split from its K-values without stability tests); false when it is no such
    /// state.
    bool split_next_to(PVTCell& cell, const SaturationCurve::Point& p, double t, double pressure);
    /// Whether the trace must stop now: it was stopped already, its searches have used up
    /// `work_limit`, or one of them met a state the equation of state cannot take (a fatal
    /// message, which becomes the reason of the stop and leaves the cell's list).
    bool halted(PVTCell& cell);
    bool work_used_up() const;
    std::unique_ptr<Work> work_;
    Work& work(const PVTCell& cell);
    /// The Z-factor calculations of the run when the latest trace began.
    std::int64_t work_start_ = 0;
    /// Set while `record_pass_before` records the points it found.
    bool in_pass_ = false;
    /// The latest state settled on as a critical point (K, Pa): solved from the criticality
    /// conditions, or their start where they did not converge. `settle_on_critical_point`
    /// leaves it as it is.
    double settled_t_ = 0.0;
    double settled_p_ = 0.0;
    void note_settled(const PVTCell& cell);
};

}  // namespace torquinal
