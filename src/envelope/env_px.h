#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "envelope/envelope.h"
#include "equil/saturation_curve.h"

namespace torquinal {

/// The pressure-composition envelope of the "P-X" (mole fractions) and "P-W" (mass
/// fractions) commands: the saturation boundary of the mixtures of the feed with the
/// injection mixture "INJ&" at the cell's temperature.
///
/// A point is a mixture (f, y) of feed fraction f and injectant fraction y (f + y = 1, both
/// in the envelope's basis) with its saturation pressure. The trace scans a fixed grid of
/// fractions (fine near both pure ends), walks out toward the injectant along the lower
/// branch and back along the upper one, locating every change of phase state between grid
/// neighbours and inserting points where the pressure moves fast. Every loop is bounded;
/// reaching a bound ends the trace with the reason in `incomplete`.
class EnvPX : public Envelope {
public:
    EnvPX();
    ~EnvPX() override;

    void reset(Command& command, EOSLab& lab, Writer& out) override;
    /// "Pressure-Composition Phase Envelope".
    std::string title() const override;
    bool at_cell_temperature() const override { return true; }
    /// Converts and normalises the injection fluid on the cell ("injection" in messages).
    bool mix_injectant(PVTCell& cell) override;
    void trace(Command& command, EOSLab& lab, Writer& out) override;
    /// The temperature and cricondenbar lines, the special points in composition units and
    /// the envelope table with both bases' fractions; with plots on, the data blocks and
    /// figures in the gnuplot script and the figure lines in the LaTeX figures file.
    void write_output(Command& command, EOSLab& lab, Writer& out) override;

    bool is_mole_basis() const { return mole_basis; }
    void set_basis(bool mole) { mole_basis = mole; }
    void add_plot_kind(int kind) { plot_kinds.push_back(kind); }

    /// The whole trace on a cell with the given injection fluid: setup, scan, walk, the cell
    /// given back as it was. A fluid that cannot be mixed ends with a fatal message naming it.
    void trace_cell(PVTCell& cell, const PtrTo<Tank>& injection, const Command& command, Writer& out);

    /// out := the mixture of f parts of `feed` with y parts of `injection` (moles on a mole
    /// basis, mass on a mass basis), normalised to one mole. Throws `BadTank` when the feed
    /// holds no moles (no mass) or the injection fluid none when y is not 0.
    bool mix_feed_injectant(Tank& out, const Tank& feed, const Tank& injection, double f, double y) const;

    /// The grid step in which `second` grows: steps of 0.01 in the middle, factors 2, 2.5, 2
    /// from 1e-12 near second = 0, factors 0.5, 0.4, 0.5 down to 1e-12 and then 0 for `first`
    /// near its end. A negative counter forces a step of 0.01. Returns the new value of the
    /// fraction that moved last (second below one half, else first).
    static double next_fraction(double& first, double& second, int& counter);
    /// Moves (a, b) onto the grid of `next_fraction` walked from (1, 0): a pair on the grid
    /// stays, one between grid points moves to the neighbour with the larger a. The counter
    /// that continues the walk from there.
    static int next_fraction_pair(double& a, double& b, int& counter);
    /// The fraction x of stream 1 in a mixture of streams 0 and 1 (molecular weights m0, m1)
    /// from moles to mass and back. False, x unchanged, when a molecular weight is not
    /// positive.
    static bool convert_mole_to_mass(double m0, double m1, double& x);
    static bool convert_mass_to_mole(double m0, double m1, double& x);
    /// The fractions f of the feed and y of the injection fluid in `mixture`, a mixture of the
    /// two (in the envelope's basis, f + y = 1): the smaller one from the component whose
    /// amounts tell it best, the other its complement. A component of one fluid that the other
    /// lacks gives that fluid's share to its last bits however small it is, where the fraction
    /// along a path between two mixtures loses what lies below a rounding of the larger one.
    /// (f, y) unchanged when the two fluids do not differ.
    void mixture_fractions(const Tank& mixture, double& f, double& y) const;
    /// The conversions of path fractions into the envelope's basis and back: nothing on a
    /// mole basis. False when a molecular weight of 0 refused the conversion.
    bool mole_to_mass_fraction(double m0, double m1, double& x) const;
    bool mass_to_mole_fraction(double m0, double m1, double& x) const;

    /// Records the cell's state as the mixture (f, y) with vapour fraction x for a trivial
    /// result; nothing (false) outside [lower_pressure, upper_pressure] or when the base
    /// refuses a second trivial point.
    bool record_point(PVTCell& cell, double f, double y, double x);
    /// Whether the cell's state at the mixture (f, y) is the last row's point, reached again (see
    /// the source): `record_point` records no row for it.
    bool same_as_last_row(const PVTCell& cell, double f, double y) const;
    /// Next to a critical point: the cell's saturation point of the mixture (f, y) settled on
    /// the boundary, a mixture off the grid moved to where the point's pressure is its own (true,
    /// the cell's state kept in the work), or nothing (see the source).
    bool settle_row(PVTCell& cell, double& f, double& y);
    /// Whether the cell's saturation point of the mixture (f, y) and the previous row are of
    /// one kind at one pressure or one mixture, yet apart (the two sides of a bisection), with
    /// incipient phases of two lines: a corner where the two meet may lie between them.
    bool sides_of_corner(const PVTCell& cell, double f, double y) const;
    /// For such a pair (the cell's mixture with injectant fraction y): the corner located and
    /// the two lines' points there recorded, the previous row standing for its line's when it is
    /// that point. True when the far line's point took the place of the cell's own (the two
    /// within the reach of the output's reading of a corner); the cell keeps its state.
    bool record_corner_rows(PVTCell& cell, double y);

    /// The table column (1-based) that plot kind `kind` puts on the x axis: kind mod 4 picks
    /// the injectant or feed fraction by mole or mass; columns 1 and 2 hold the fractions of
    /// the envelope's basis, 3 and 4 those of the other.
    static int plot_x_column(int kind, bool mole_basis);

    /// The saturation pressure's maximum between the neighbours of the highest recorded point,
    /// located by saturation searches on the injectant fraction, into
    /// `cricondenbar_injectant_fraction` and `cricondenbar_pressure`; the pressure stays missing
    /// when that point is no interior maximum of two-phase saturation points or a search fails.
    void refine_cricondenbar(PVTCell& cell);
    /// When the highest recorded point i is a critical point: a maximum of the upper saturation
    /// pressure above it between it and either neighbour, when one lies there.
    void refine_cricondenbar_beside_critical_point(PVTCell& cell, std::size_t i);

    /// Total mass over total moles, 0 without moles.
    static double molecular_weight(const Tank& stream);

    std::array<std::string, 16> plot_names;
    PtrTo<Tank> feed_fluid;
    PtrTo<Tank> injection_fluid;
    std::vector<UnitValue> pressures;
    std::vector<double> feed_fractions;
    std::vector<double> injectant_fractions;
    UnitValue last_pressure;
    UnitValue max_pressure;
    /// The refined cricondenbar of the latest trace (the pressure missing when not refined).
    UnitValue cricondenbar_pressure;
    double cricondenbar_injectant_fraction = 0.0;
    double last_feed_fraction = 1.0;
    double last_injectant_fraction = 0.0;
    double peak_feed_fraction = 1.0;
    double peak_injectant_fraction = 0.0;
    std::vector<int> plot_kinds;
    int branch_count = 0;
    bool mole_basis = true;
    bool search_up = true;
    /// The latest trace's opening scan found a mixture before the first that has an upper
    /// saturation point two-phase at the upper bound: the boundary reaches above the range.
    bool above_range = false;
    /// Saturation searches of the latest trace (for the benchmark's counters).
    long search_count = 0;
    /// The work a trace may do, counted in Z-factor calculations (the cubic solves of all its
    /// flashes and searches); past it the trace stops as incomplete. Ordinary traces need
    /// far less; far below a fluid's critical temperatures every search runs to its
    /// iteration limits, and a walk that goes on there would spend minutes on points of no use.
    int work_limit = 4000000;

    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);
    CmdKey* find_keyword(const std::string& word) override;

    void reserve_points(std::size_t n) override;
    void clear_points() override;
    void drop_last_point() override;

private:
    struct Work;
    std::unique_ptr<Work> work_;
    /// The corner's search (env_px_corner.cpp): its snapshots and curve, made for one trace's
    /// work; the lines' points followed to it; the corner's mixture; set while its rows are
    /// recorded.
    struct CornerWork;
    struct CornerWorkDeleter {
        void operator()(CornerWork* c) const;
    };
    std::unique_ptr<CornerWork, CornerWorkDeleter> corner_work_;
    bool corner_line_move(SaturationCurve::Point& p, int held, double value);
    bool locate_px_corner(PVTCell& cell, double y0, double y1);
    /// From the cell's saturation point (of the walk's kind -kind), the saturation point of kind
    /// `kind` of another incipient phase's line at the same mixture, just beyond its pressure on
    /// the side `dir` (> 0 above): the two lines' corner lies there. The point lies between the
    /// cell's pressure and the split's, or with `within_split` false (past a corner, the other
    /// line going on the way the cell's came) anywhere within the splits' reach. True with the
    /// cell on that point; else the cell is left as the searches left it.
    bool other_line_at_corner(PVTCell& cell, int kind, double dir, bool within_split = true);
    /// Where the mixture's saturation search from the followed boundary's point q (at injectant
    /// fraction y of the trace's basis) settles: on q with trial phases rich in each component
    /// (`stable`, the cell at the point), on q only without them (`passed`: q lies past a corner,
    /// inside another phase's two-phase region; the cell where the search with them settled, or
    /// trivial), or not on q either way (`unknown`).
    enum class ArcPoint { stable, passed, unknown };
    ArcPoint arc_point_state(PVTCell& cell, const SaturationCurve::Point& q, double y);
    /// The followed boundary reached the new mixture's line (the work's crossing) past a corner
    /// where another incipient phase's line takes over, while that mixture's own search found
    /// its point elsewhere: the arc's points up to the corner recorded, then the corner's two
    /// sides (see `record_corner_rows`). False, with nothing recorded, where the crossing does
    /// not lie past a corner or the corner is not bracketed.
    bool corner_on_arc(PVTCell& cell, double ym0, double ym1);

    double corner_f_ = 0.0, corner_y_ = 0.0;
    bool in_corner_ = false;

    /// The trace's feed (the cell's, as it stands at the trace's start) made to hold every
    /// component of the injection fluid, at a trace amount where it holds none (see the source).
    void hold_every_component(Tank& feed);
    void trace_on(PVTCell& cell);
    /// The steps of `trace_on`: the pure fluids' saturation pressures, the opening scan of the
    /// grid and the start, then the walk from mixture to mixture: its bounds, the next
    /// mixture's saturation point, every change of phase state on the way (the boundary
    /// leaving through the upper bound, turning at a jump), the new mixture's record, the turn
    /// at the pure injection fluid and the end of a branch. A step that ends the trace returns
    /// false (or `StepEnd::stop`).
    struct WalkState;
    /// While a grid step's change is recorded as a phase inversion: the walk, whose near-side
    /// record (with the rows on the way to it) the crossover's first row is.
    WalkState* inversion_step_ = nullptr;
    enum class StepEnd { go_on, step_over, stop };
    void end_member(PVTCell& cell, double upper, double& low, double& dew, double& high);
    bool scan_grid(PVTCell& cell, WalkState& st);
    void start_walk(PVTCell& cell, WalkState& st);
    bool turned_here_before(const PVTCell& cell, WalkState& st);
    void reverse(WalkState& st);
    void snap_to_grid(WalkState& st);
    void turn_walk(WalkState& st, double f, double y);
    bool walk_may_go_on(PVTCell& cell, WalkState& st, int step);
    bool step_to_next_mixture(PVTCell& cell, WalkState& st);
    StepEnd pass_changes_in_step(PVTCell& cell, WalkState& st, double f_prev, double y_prev, bool& found_new);
    /// Heading for the pure injection fluid (above its critical temperature) along the lower
    /// saturation points, with the change before it beyond the reach of the mixing path from
    /// the previous mixture (f, y): the walk turns at that mixture's upper saturation point
    /// (true; see the source), or the cell is as it was (false).
    bool turn_short_of_injectant(PVTCell& cell, WalkState& st, double f, double y);
    void record_near_side(PVTCell& cell, WalkState& st, double lo_f, double lo_y);
    /// Whether the state s of the mixture (f, y) is a row of the trace already (its mixture,
    /// pressure and incipient phase).
    bool traced_before(const TPzSet& s, double f, double y) const;
    void record_change(PVTCell& cell, WalkState& st, double z_f, double z_y, bool close, bool changed);
    /// Whether the walk closes the envelope where the boundary rises through the upper bound.
    bool may_leave_top(const WalkState& st) const;
    /// The mixture a grid step on from the feed fraction f toward the injectant has a lower
    /// saturation point below the bound `upper`, within a few decades of it (the cell left there).
    bool comes_down_toward_injectant(PVTCell& cell, double f, double upper);
    StepEnd leave_through_top(PVTCell& cell, WalkState& st, double z_f);
    /// At a bisection's near side (lo_f, lo_y), which the cell and the work's `before_arc` hold,
    /// where the new mixture has no saturation point: the turn onto another incipient phase's
    /// line through a corner there (`other_line_at_corner`), its rows recorded. False, nothing
    /// recorded and the cell moved, where there is none.
    bool turn_onto_corner_line(PVTCell& cell, WalkState& st, double lo_f, double lo_y);
    /// Turns the walk at the near side's saturation point of the other kind (or the previous
    /// mixture's); whether it found one. With `only_where_it_turns` a walk that finds none is
    /// left as it was (the cell as at the call).
    bool turn_at_jump(PVTCell& cell, WalkState& st, double lo_f, double lo_y, double f_prev, double y_prev,
                      bool only_where_it_turns = false);
    /// The boundary from the previous grid mixture's saturation point (f0, y0) along the line
    /// of mixtures through the new one (f1, y1), by pressure, mixture or (next to a critical
    /// point, which it passes) ln K, whichever moves most: `joined` when it reaches the new
    /// mixture's saturation point (a fold of one branch, as next to a near-critical
    /// injectant), `folded` (when `may_fold`) when it comes
    /// back to the previous mixture at another saturation point, which the cell then holds;
    /// its points are recorded in either case. A boundary that stalls next to a critical point
    /// (where the curve's steps no longer settle) is passed by `past_stall`: `joined` or
    /// `folded` as the boundary beyond it comes back. `ended` (recording nothing) when it stalls
    /// after some way otherwise, `none` (likewise) otherwise; the cell is then as it was.
    /// When the new mixture's search found no saturation point (`found_new` false) or one on
    /// another piece, a boundary that crosses its line as a saturation point of kind
    /// `reach_kind` (0: none) gives it: `reached`, the point searched there in the work's copy
    /// of the target, the arc's points recorded. Before the walk's first turn (`may_fold`
    /// false) the boundary may run back past the previous mixture by half a grid step.
    /// With `may_leave_top`, `top` when it rises through the upper bound before either (round the
    /// high-pressure nose of a one-phase bay, above which the mixtures split again): its points up
    /// to the bound are recorded, and the walk closes the envelope there (`leave_through_top`).
    enum class ArcEnd { none, joined, folded, ended, reached, top };
    ArcEnd follow_arc(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new, bool may_fold,
                      int reach_kind, bool may_leave_top = false);
    /// One pass over the changes between the previous grid mixture (f_prev, y_prev) and the new
    /// one (whether that has a saturation point: `found_new`): where it goes on from, and the
    /// change its bisection located (the near side's mixture (lo_f, lo_y) at `lo` of the way, the
    /// far side's (z_f, z_y); `close` when their pressures lie within 1 % and the new mixture has
    /// a saturation point, `changed` when their phase codes differ).
    struct ChangePass {
        double f_prev, y_prev;
        bool& found_new;
        double m_prev = 0.0;
        double origin_f = 0.0, origin_y = 0.0;
        bool new_point = false, retried = false, nose_tried = false;
        double lo = 0.0, lo_f = 0.0, lo_y = 0.0, z_f = 0.0, z_y = 0.0;
        bool close = false, changed = false, dew_drop = false;
    };
    /// After a change: its far side recorded next (`record`), the pass going on from the near side
    /// (`again`), the step's end, or the pass going on from the far side with nothing more to
    /// record of the change (`recorded`: a phase inversion's two rows).
    enum class PassNext { record, again, end, recorded };
    void pass_critical_point(PVTCell& cell, WalkState& st, const ChangePass& c);
    StepEnd pass_arc(PVTCell& cell, WalkState& st, ChangePass& c, ArcEnd arc, bool both_found);
    PassNext pass_apart(PVTCell& cell, WalkState& st, ChangePass& c, StepEnd& end);
    ArcEnd arc_from_previous(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new, bool may_fold,
                             int reach_kind, bool may_leave_top);
    /// The arc's latest step (from the work's point to its next) rises through ln P = ln_top: the
    /// point where it crosses, solved there, into the work's crossing; false when it does not settle
    /// on the mixing line.
    bool arc_top_crossing(double ln_top);
    /// The arc's next trial point (the work's `next`) from its point, with the variable held
    /// there and its value; false when the curve has no tangent at the point.
    bool arc_trial_point(double dir_t, double dir_p, double scale, int& held, double& value);
    bool arc_crossing(double t_line, SaturationCurve::Point& at, bool rough_next_to_critical = false);
    ArcEnd fold_to_previous(PVTCell& cell, double f0, double y0, double ym0, double ym1);
    /// The saturation point of the given kind of the mixture (f, y), searched from the curve's
    /// point `at` (its K-values and pressure) with `start`; true when it settles on that
    /// point's pressure.
    bool search_from_curve(PVTCell& cell, const SaturationCurve::Point& at, SaturationStart& start, double f, double y,
                           int kind);
    bool reach_new_mixture(PVTCell& cell, double f1, double y1);
    /// The cell's mixture split next to the followed boundary's point q (its pressure, from its
    /// K-values) when q lies next to a critical point; false otherwise, when it does not split
    /// there, or when the mixture's flash there finds another split (q lies inside another
    /// two-phase region, past a corner).
    bool split_next_to_curve_point(PVTCell& cell, const SaturationCurve::Point& q);
    void record_arc(PVTCell& cell, double ym0, double ym1);
    /// The arc stalled at the work's point, heading toward the new mixture (`toward_new`) or
    /// back toward the previous one: next to a critical point, the critical point between that
    /// point and the other kind of saturation point of the grid mixture ahead (the new one's,
    /// or another one of the previous mixture searched from the stall's pressure), bracketed by
    /// the bisection of saturation searches and solved from the criticality conditions. With
    /// it, the arc's points and the critical point are recorded, `joined` or `folded` (the
    /// cell at the previous mixture's point) returned; `ended` (nothing recorded) otherwise.
    ArcEnd past_stall(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new, bool may_fold,
                      bool toward_new, double ym0, double ym1);
    bool cross_critical_point(PVTCell& cell, double ym0, double ym1, std::size_t lead);
    /// The state of the cell's feed next to the curve's point q: split at its pressure, or a part
    /// in 1e10 (or 1e8) either way, where the incipient phase's amount comes out a rounding below
    /// 0 (see SaturationCurve::split_next_to). False when none splits so.
    bool split_beside(PVTCell& cell, const SaturationCurve& curve, const SaturationCurve::Point& q);
    /// The cell at the state next to the point q of `curve` split from its K-values (ym0 and ym1
    /// the injectant's mole fractions at the ends of the curve's line); false when the split fails.
    bool split_at_arc_point(PVTCell& cell, SaturationCurve& curve, const SaturationCurve::Point& q, double ym0,
                            double ym1);
    /// Between the points a and b of `curve`, where the flash names the feed the liquid at one and
    /// the vapour at the other: the crossover's two rows recorded (true; see the source).
    bool record_inversion(PVTCell& cell, SaturationCurve& curve, const SaturationCurve::Point& a,
                          const SaturationCurve::Point& b, double ym0, double ym1);
    /// The cell and `far` are one state next to the boundary named either way (the feed the
    /// liquid in one, the vapour in the other), located at the pressure of a sub-step: the
    /// crossover settled on the boundary of the trace's line of mixtures next to it and its two
    /// rows recorded there. False, nothing recorded, where it does not settle.
    bool record_inversion_beside(PVTCell& cell, const TPzSet& far, double y);
    /// The crossover's rows of `record_inversion_beside` from the cell's state (the injectant
    /// fraction y); false where it does not settle (the cell then moved).
    bool record_crossover_beside(PVTCell& cell, double y);
    /// The boundary of the trace's whole line of mixtures (made when first needed).
    SaturationCurve& line_curve(PVTCell& cell);
    /// The saturation points of the cell and of `far`, the two sides of a change located by a
    /// bisection (the mixtures (lo_f, lo_y) and (z_f, z_y)), are of the other kind each, at one
    /// mixture and apart in pressure: the boundary jumps there.
    /// The cell's state is kept in the work's `nose_near`.
    bool jump_at_one_mixture(const PVTCell& cell, const TPzSet& far, double lo_f, double lo_y, double z_f, double z_y);
    /// The same for two states of one mixture.
    bool jump_between(const TPzSet& near, const TPzSet& far) const;
    /// The cell's state into the work's `nose_near`.
    void keep_nose_near(const PVTCell& cell);
    /// The two sides of such a change are of one kind, at one mixture and apart in pressure: the
    /// near side's line may fold back there. The cell's state is kept in the work's `nose_near`.
    bool fold_at_one_mixture(const PVTCell& cell, const TPzSet& far, double lo_f, double lo_y, double z_f,
                             double z_y);
    /// At such a fold: the near side's line followed from `near` toward the far side's pressure
    /// over the mixtures beyond the fold's mixture (f_j, y_j) back to it; its points recorded
    /// (true) when it comes back at the far side's point `far`. The cell is given back as it was.
    bool fold_back_to_mixture(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far);
    /// The walk turns at a jump onto the cell's saturation point of the mixture (f, y), of the
    /// other kind than the near side's `near`: the nose between them recorded first.
    void nose_at_turn(PVTCell& cell, const TPzSet& near, double f, double y);
    /// At such a jump: the boundary from the far side's point `far` round the nose beyond the
    /// jump's mixture (f_j, y_j), through its critical point, back to that mixture at the near
    /// side's point `near` or at a corner beyond it; its points recorded (true) when it gets
    /// there, in their order from the near side. The cell is given back as it was.
    bool around_nose(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far);
    bool arc_around_nose(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far);
    /// The critical point beside the stall that ended the work's piece, kept after it; `start`
    /// the stall's mirror image, where the nose's other side begins.
    bool critical_point_past_stall(PVTCell& cell, double ym0, SaturationCurve::Point& start);
    /// For a near side on the nose's own line: the heavy liquid's dew line at the previous grid
    /// mixture's point (the work's line_before), as a point `q` of the nose's curve (see the source).
    bool heavy_line_before(PVTCell& cell, double ym0, const TPzSet& near, SaturationCurve::Point& q);
    /// The nose round from a stall next to its critical point (see the source).
    bool nose_past_stall(PVTCell& cell, double ym0, const TPzSet& near, const TPzSet& far,
                         const SaturationCurve::Point& far_point, bool& recorded);
    /// The nose's end at the jump's mixture: a fold over it or a corner beyond it, recorded.
    bool nose_at_jump_mixture(PVTCell& cell, double ym0, const TPzSet& near);
    /// One side of the nose followed on the curve from the jump's mixture to the pure injection
    /// fluid (the injectant's mole fraction ym0 at its start) from the cell's saturation point
    /// (at t = 0) or from the point `from`, at first toward the injection fluid (dir_t > 0), up
    /// in pressure (dir_p > 0) or away from the critical point (dir_k > 0), its points kept in
    /// the work's arc: `back` where it crosses the jump's mixture again, or with `grid_stops` a
    /// grid mixture once past the critical point (the crossing in the work's; a piece that may
    /// not pass the critical point but has grid stops starts past it), having passed the critical
    /// point when `may_cross` (`nose_crossed`); with `track` (a point of the near side's boundary
    /// on the work's nose curve, moved along) `corner` where the two boundaries cross, the work's
    /// next point and `track` at one mixture beyond; `stalled` next to the critical point before
    /// passing it; `failed` otherwise.
    enum class NoseEnd { back, stalled, corner, failed };
    NoseEnd nose_piece(PVTCell& cell, const SaturationCurve::Point* from, double ym0, double dir_t, double dir_p,
                       double dir_k, bool may_cross, bool grid_stops, SaturationCurve::Point* track = nullptr);
    /// The nose's side past the critical point (the work's arc's last point) from `start`, the
    /// first point beyond it, to the first grid mixture (`nose_piece` with grid stops); `back`
    /// with that mixture's crossing in the work's (its place in nose_line_f and nose_line_y) also
    /// where the mixture lies between the critical point and `start`.
    NoseEnd bubble_side_from(PVTCell& cell, double ym0, const SaturationCurve::Point& start);
    /// How far from t = 0 a piece may go (farther it fails).
    double nose_reach = HUGE_VAL;
    /// A piece's point has converged where its Newton steps stall no larger than this (0: only
    /// where they shrink below the curve's tolerance).
    double nose_settle = 0.0;
    /// The variable held in the step that ended a piece at a corner.
    int nose_held = 0;
    /// The nose's dew points from `start` (the work's arc point `first`) to their corner with the
    /// near side's boundary, whichever way it lies (see the source).
    NoseEnd dew_side_to_corner(PVTCell& cell, const SaturationCurve::Point& start, double ym0,
                               SaturationCurve::Point& track, std::size_t first);
    /// At such a corner: the corner itself (see the source), the work's next point and `track`
    /// there when true.
    bool corner_in_step(SaturationCurve::Point& track, double stalled = 0.0);
    /// The point q of the curve c moved along it to the mixing fraction t; each step settled also
    /// where its Newton steps stall no larger than `stalled` (0: only where they shrink below the
    /// curve's tolerance).
    bool move_on_curve(SaturationCurve& c, SaturationCurve::Point& q, double t, double stalled = 0.0);
    /// With grid stops, the grid mixture a piece stopped at (missing: the first mixture, t = 0).
    double nose_line_f = 0.0, nose_line_y = 0.0;
    /// The first grid mixture (or t = 0) between t_a and t_b on the nose's line, nearest t_a: its
    /// place t_line, its fractions in nose_line_f and nose_line_y; false when none lies between.
    bool grid_between(double ym0, double t_a, double t_b, double& t_line);
    /// The mirror image of a point next to the critical point (each ln K the other way), solved.
    bool mirror_image(const SaturationCurve::Point& stall, SaturationCurve::Point& mirror);
    /// Heading for the injection fluid on the upper dew points of a nose, the new mixture's dew
    /// point lay far below the near side's (the cell's, of the mixture (f0, y0)): that piece
    /// followed over the nose's tip and critical point to the bubble point where it crosses that
    /// mixture or a grid mixture, its points recorded (after the near side's row with
    /// `record_near`) and the walk turned there (true).
    bool nose_beyond_dew_point(PVTCell& cell, WalkState& st, double f0, double y0, bool record_near);
    /// The cell's saturation point lies next to a critical point (the K-values of its key
    /// components within a factor 10 of each other).
    bool near_critical_state(const PVTCell& cell) const;
    double key_ln_k_spread(const PVTCell& cell) const;
    /// The cell's saturation point (two phases with next to nothing of one, or one phase with
    /// the K-values of its search) on the nose's curve at its mixing fraction t (solved there when
    /// `solve`).
    bool take_nose_point(const PVTCell& cell, SaturationCurve::Point& q, double t, bool solve = true);
    /// The cell's saturation point next to a critical point (at t = 0) moved out along its side to
    /// where the curve's Newton steps settle.
    bool point_away_from_critical(const PVTCell& cell, SaturationCurve::Point& q);
    bool nose_crossed = false;
    /// Before the row of the cell's bubble point of the mixture (f, y) (or that of the state
    /// `row`), after a heavy liquid's dew row: the nose between them (see the source), recorded
    /// (true). The cell is given back as it was.
    bool nose_before_row(PVTCell& cell, double f, double y, const TPzSet* row = nullptr);
    /// The row about to be recorded (the cell's, of the mixture (f, y)) and the latest row a heavy
    /// liquid's dew points next to an injectant just above its critical temperature: a whole nose
    /// between them, its corners between the mixtures y_from and y_to, recorded (true; see the
    /// source). The cell is left anywhere.
    bool nose_under_step(PVTCell& cell, double f, double y, double y_from, double y_to);
    /// The latest row is a heavy liquid's dew point (its liquid at most `amount`) next to an
    /// injectant above its critical temperature, outside a nose's tracing.
    bool latest_row_heavy_dew_point(double amount = 0.0) const;
    bool nose_corners_under_step(PVTCell& cell, double f, double y, double f_c, double y_c, double p_c,
                                 double y_from, double y_to);
    /// Every component of the injection fluid less than half a kelvin below the temperature.
    bool injectant_just_above_critical(const PVTCell& cell) const;
    bool arc_round_pass(PVTCell& cell, double f, double y, const TPzSet& near, const TPzSet& far);
    /// Before the critical point of a pass whose near side is the cell's dew point of the mixture
    /// (f, y), after a heavy liquid's dew row: the nose's dew points from there to their corner
    /// with the heavy liquid's dew line, recorded (true). The cell is given back as it was.
    bool nose_dew_side(PVTCell& cell, double f, double y);
    /// The rows recorded from this index on belong to the near side of the jump whose nose is
    /// being followed (none: SIZE_MAX); a corner of the nose with the near side's line drops
    /// those past it (`drop_rows_past_corner`).
    std::size_t jump_rows_from_ = SIZE_MAX;
    /// Of the jump's near-side rows, those that lie past the corner at the nose line's mixing
    /// fraction t_corner (ym0 the injectant's mole fraction at t = 0), or at it within a
    /// bisection's rounding: the corner's rows stand for them.
    void drop_rows_past_corner(double ym0, double t_corner);
    /// The nose's arc kept up to its critical point, its dew points from there to the corner
    /// (the work's point `corner` on the nose's curve) left out as they lay inside the near
    /// side's two-phase region: those points followed from the corner toward the critical point.
    void dew_points_to_corner(PVTCell& cell, double ym0, const SaturationCurve::Point& corner);
    /// The injection fluid has no saturation point (above its critical temperature), and a nose
    /// is being followed (no other is sought from its rows).
    bool injectant_above_critical = false;
    bool in_nose = false;
    /// The work's curve on the line from the mixture (f, y) (t = 0) to the pure injection fluid.
    void set_nose_line(const PVTCell& cell, double f, double y);
    /// That curve made where it is not yet, and the nose's second curve on the same line.
    void set_nose_lines(PVTCell& cell, double f, double y);
    /// The work's arc points recorded as round a nose (ym0 the injectant's mole fraction at t = 0).
    void record_nose_arc(PVTCell& cell, double ym0);
    /// Of the work's arc points from `first` on, those that lie close to the one kept before;
    /// the arc points from `first` to `last` in the other order.
    void thin_nose_piece(std::size_t first);
    void reverse_nose_piece(std::size_t first, std::size_t last);
    /// The critical point of the nose between its points a and b (on either side of it): its
    /// mixing fraction and ln P; the cell there, flashed to one phase, when true.
    bool nose_critical_point(PVTCell& cell, double ym0, const SaturationCurve::Point& a,
                             const SaturationCurve::Point& b, double& t_c, double& ln_p_c);
    /// The corner beyond the jump's mixture where the nose's boundary (from its crossing nose_at)
    /// meets the near side's (from its point near_at): both points moved there when true.
    bool nose_corner(PVTCell& cell, SaturationCurve::Point& nose_at, SaturationCurve::Point& near_at);
    /// The walk turns at the previous mixture (f, y), at the saturation point the cell holds.
    void turn_on_fold(PVTCell& cell, WalkState& st, double f, double y);
    void head_back_from_injectant(PVTCell& cell, WalkState& st);
    void record_grid_mixture(PVTCell& cell, WalkState& st);
    bool close_branch(PVTCell& cell, WalkState& st);
    bool saturation_by_pressure_steps(PVTCell& cell, int kind);
    void trace_at_fraction(PVTCell& cell, double a, double b);
    /// The steps of `trace_at_fraction`: the bracket of mixtures, the start at the latest
    /// recorded point, the boundary at one sub-step's pressure, the changes of phase state
    /// between two sub-steps' points and the sub-step's record.
    struct SubStepState;
    void mixture_at(const SubStepState& st, double s, double& f, double& y) const;
    void choose_sub_step_bracket(PVTCell& cell, SubStepState& st, double a, double b, double p, bool rising);
    void start_sub_steps(PVTCell& cell, SubStepState& st);
    void boundary_at_sub_step(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h);
    void pass_changes_in_sub_step(PVTCell& cell, SubStepState& st, double anchor_f, double anchor_y, double g,
                                  double h);
    /// Two sub-steps' points on one smooth piece of the curve whose feed the flash names the other
    /// way: the crossover's rows recorded between them (see the source).
    void inversion_on_sub_step_curve(PVTCell& cell, const SubStepState& st);
    void record_sub_step(PVTCell& cell, SubStepState& st, bool intermediate, double a, double b, double g, double h);
    /// The continuation of the boundary along the sub-steps: the curve's point of the latest
    /// recorded state, its mixing fraction for a mixture, the next point at a pressure on the
    /// same smooth piece, the boundary at a sub-step's pressure from it (false: the walk of
    /// flashes has to find it) and whether the last sub-step's point is the new mixture's own.
    bool take_curve_point(PVTCell& cell, SubStepState& st);
    double curve_fraction(const SubStepState& st, double f, double y) const;
    bool predict_on_curve(double ln_p);
    bool boundary_on_curve(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h);
    bool reaches_mixture_on_curve(const SubStepState& st, double ln_p, double a, double b);
    void approach_boundary(PVTCell& cell, const Tank& target, double* s1, double* s2);
    bool bisect_fraction(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2);
    bool refine_near_critical(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2);
    /// Between the cell's saturation point of the mixture (f1, y1) and the far side `s` of the
    /// mixture (f2, y2), which bracket a critical point: the critical point solved from their
    /// means (or that estimate), flashed, without recording it; its mixture into (f, y). True
    /// when the criticality conditions were solved. `widening` widens the way the solve may go
    /// from the estimate (a factor 1 + widening).
    bool critical_point_between(PVTCell& cell, const TPzSet& s, double f1, double y1, double f2, double y2, double& f,
                                double& y, double widening = 0.0);
    /// After `critical_point_between` failed (the cell at its estimate, the mixture (f, y)): the
    /// critical point solved from the two sides, the mixtures (f0, y0) and (f1, y1) at the
    /// pressures p0 and p1, by Newton's method and the damped method; the cell at it, flashed,
    /// and its mixture in (f, y), or at the estimate as it was.
    void critical_point_from_sides(PVTCell& cell, double f0, double y0, double p0, double f1, double y1, double p1,
                                   double& f, double& y);
    /// When the previous row is a saturation point of the other kind (the new one's at (f, y)
    /// the cell holds): the critical point that the boundary passes between them or, close by in
    /// pressure, right beside them (`critical_point_in_pass`), wherever the trace found the two
    /// (a grid search, a boundary step or sub-step, a turn at a jump, a bisection). It is solved
    /// in the mixture from the criticality conditions and recorded before the new row; the cell
    /// is given back as it was.
    void record_critical_point_before(PVTCell& cell, double f, double y);
    /// A critical point that the search between two rows at one state found elsewhere (kept in
    /// the work), recorded before the new row of the mixture (f, y) when the boundary passes its
    /// mixture between the last row and that one; the cell is given back as it was.
    void record_later_critical_point(PVTCell& cell, double f, double y);
    /// The saturation points of the previous mixture (f0, y0) and of the new one (f1, y1) that
    /// the work holds are of the other kind each, with a critical point between them
    /// (`critical_point_in_pass`); the cell is given back as it was.
    bool grid_step_through_critical_point(PVTCell& cell, double f0, double y0, double f1, double y1);
    /// The critical point that the boundary passes between two saturation points of the other
    /// kind each, the mixtures (f0, y0) and (f1, y1) at the pressures p0 and p1, solved from
    /// their means or from either: within the pair's bracket or beside it when they lie close
    /// in pressure (kCriticalPassBracket), between them in the mixture and the pressure (to
    /// kCriticalRounding) otherwise, or, when the second point lies next to a critical point
    /// (`second_near_critical`), beside it in the mixture and close by in pressure. True with
    /// the cell there, flashed to one phase, and its mixture in (f_c, y_c); the cell is left
    /// anywhere otherwise.
    bool critical_point_in_pass(PVTCell& cell, double f0, double y0, double p0, double f1, double y1, double p1,
                                double& f_c, double& y_c, bool second_near_critical = false);
    /// The critical point on the line of mixtures, solved from each start (the smaller
    /// fraction, by feed or not, and the pressure) in turn; true with the cell there and its
    /// mixture in (f, y). For a pass between two rows (`pass`, the starts the pair's mean and
    /// its rows) the damped method follows when that fails.
    bool solve_critical_mixture_from(PVTCell& cell, const double (&starts)[3][2], int count, bool by_feed, double& f,
                                     double& y, bool pass = false);
    /// The same by the damped method from each start in turn.
    bool damped_critical_mixture_from(PVTCell& cell, const double (*starts)[2], int count, bool by_feed, double& f,
                                      double& y);
    /// The critical point of a pass between two rows when Newton's method from its starts
    /// fails: the damped method from them and over the nose beyond the rows.
    bool critical_mixture_of_pass(PVTCell& cell, const double (&starts)[3][2], bool by_feed, double& f, double& y);
    /// The critical point on the line of mixtures from the smaller fraction x (by feed or not)
    /// and the pressure p by a damped Newton method; true with the cell there and its mixture
    /// in (f, y).
    bool damped_critical_mixture(PVTCell& cell, double x, double p, bool by_feed, double& f, double& y);
    /// The same from starts spread from the smaller fraction x_from toward x_to (the nose of the
    /// envelope beyond a pass) at the pressure p.
    bool critical_mixture_on_nose(PVTCell& cell, double x_from, double x_to, double p, bool by_feed, double& f,
                                  double& y);
    /// A critical point at this injectant fraction and pressure is recorded already.
    bool recorded_critical_point(double y, double p) const;
    /// The walk turns at the critical point next to the saturation point of the mixture
    /// (f, y) that the cell holds, when the next mixture has none: recorded, then the search
    /// kind and the direction reversed at the previous grid mixture (f_prev, y_prev). False,
    /// the cell as it was, without one close by.
    bool turn_at_critical_point(PVTCell& cell, WalkState& st, double f, double y, double f_prev, double y_prev);
    /// The saturation points of the cell and of `s` are of the other kind each, close by in
    /// pressure (the critical pass's bracket) and next to a critical point (the cell's key
    /// K-values within a factor 10): the boundary passes a critical point between them.
    bool kinds_apart_next_to_critical_point(const PVTCell& cell, const TPzSet& s) const;
    /// The saturation point of kind `kind` of the mixture (f, y), searched from the one the
    /// cell holds, into the work's target when it lies close by in pressure.
    bool new_mixture_from_near_side(PVTCell& cell, double f, double y, int kind);
    void mix_into(Tank& out, double f, double y);
    void set_cell_pressure(PVTCell& cell, double si);
    /// Whether the cell's mixture splits at the pressure si (the cell flashed there).
    bool splits_at(PVTCell& cell, double si);
    /// Whether the mixture splits next to the saturation point the cell holds, on either side
    /// (the cell left at that point).
    bool splits_next_to_point(PVTCell& cell);
    bool search(PVTCell& cell, int kind);
};

}  // namespace torquinal
