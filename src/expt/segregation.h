#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "equil/tpz_set.h"
#include "expt/pvtz_expa.h"
#include "units/units.h"

namespace torquinal {

/// One measured row of a segregation table: its depth (m, missing when the row gives none)
/// and its row index.
struct DepthRecord {
    double depth = 0.0;
    int row = 0;
};

/// One target of a sweep: a depth and the measured rows evaluated there, in evaluation order
/// (none for a pass at the reference depth that only re-establishes the reference state).
struct DepthPass {
    double depth = 0.0;
    std::vector<int> rows;
};

/// The two sweeps of a run over the working list (row order). Sweep 1: the reference depth
/// with the rows there (row order) and then the rows without depth (last to first), then the
/// rows above the reference by decreasing depth, rows of one depth from the last to the
/// first. Sweep 2: the reference depth without a row, then the rows below the reference by
/// increasing depth, rows of one depth in row order (only this pass when none lies below).
void plan_sweeps(const std::vector<DepthRecord>& rows, double reference, std::vector<DepthPass>& sweep1,
                 std::vector<DepthPass>& sweep2);

/// The zone label of a state: "  Gas  "/"  Oil  " for one phase (phase count below 2; vapour fraction above 0.5 or
/// not), "Gas-Oil"/"Oil-Gas" for a saturated gas/oil (liquid/vapour fraction exactly 0),
/// "Gas+Oil"/"Oil+Gas" for two phases (vapour fraction above 0.5 or not).
/// One phase that was not chosen among two distinct roots (its phase product counts -1).
bool one_trivial_phase(const PVTCell& cell);

const std::string& zone_text(int phase_count, double vapor, double liquid);

/// Rewrites the labels of the zones below the shallowest oil ("  Oil  " or "Oil-Gas"):
/// every deeper label holding "Gas", and every label deeper than the first so changed, has
/// its first "Oil" turned into "Tar" and then its "Gas" into "Oil". `depths` and `labels` are
/// in list order; labels at exactly the oil depth keep their text.
void mark_tar_labels(const std::vector<double>& depths, std::vector<std::string>& labels);

/// The places of a contact of depth `contact` in a depth list: each i such that the contact
/// goes between entries i and i + 1 (their depths strictly enclose it, or it equals the
/// deeper one in sweep 1 or the shallower one in sweep 2), increasing.
std::vector<std::size_t> contact_places(const std::vector<DepthRecord>& list, double contact, bool sweep1);

/// The snapshot a segregation step to `target` starts from: 0 (reference) when the target is
/// the reference depth, the previous depth is missing, or the previous depth and the target
/// lie on opposite sides of the reference; 2 (previous depth) when the previous state held
/// one phase or stood on a boundary (phase product at most 0) and the step goes on away from
/// the reference; 1 (start of the last step) when that start lies on the target's side; else 0.
int step_start(double target, double previous, double reference, double last_start, double previous_product);

/// The scale of the contact-depth percent error: 1000 m, or the measured depth when deeper.
double contact_depth_scale(const UnitValue& measured);

/// The gravitational segregation experiment ("SEG", "SEGR&", "GRA&", "GSEG&"): the fluid that
/// isothermal gravity-chemical equilibrium of the laboratory's reference fluid gives at every
/// depth of its measured table, with its saturation pressure, zone label and the stage
/// quantities of the experiments; the gas-oil contact ("GOC", measured depth and weight) and
/// the compositional damping of the grading ("DAMP&", a factor or a regression variable).

class PVTzGSEG : public PVTzEXPA {
public:
    PVTzGSEG();
    ~PVTzGSEG() override;

    /// The expansion's block reading, then the "ZONE" column when the table has none, then
    /// the depth records of the rows.
    void parse(Command& command, EOSLab& lab, Reader& in) override;
    void run(Command& command, EOSLab& lab, Writer& out) override;
    const KeywordTable& column_catalog() const override;
    const std::string& title() const override;

    /// "GOC" [depth] ["WT" weight ...]: requests the contact and gives its measured depth.
    virtual void parse_goc(Reader& in);
    /// "DAMP&" factor-or-variable.
    virtual void parse_damping(Reader& in);

    /// Own table ("GOC", "DAMP&"), then the expansion's.
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    EOSLab* laboratory = nullptr;
    /// Measured rows by increasing depth (rows without depth first, equal depths in row
    /// order) and in row order.
    std::vector<DepthRecord> by_depth;
    std::vector<DepthRecord> by_row;
    UnitValue measured_contact;
    double contact_weight = 1.0;
    double damping = 1.0;
    bool contact_requested = false;
    int damping_variable = -1;

    /// Moves the cell from the state a run chose to `target` (m) by segregation steps with
    /// the damping factor; false when it stopped on a phase boundary short of the target (a
    /// contact row follows). Snapshot 1 takes the start, snapshot 3 the state reached;
    /// `indicator_out` its clamped vapour fraction.
    bool step_to_depth(double target, double indicator, double previous_product, PVTCell& cell,
                       std::vector<TPzSet>& snapshots, double& indicator_out, bool tracking);
    /// The saturation pressure at the cell's depth from the guess `saturation` (Pa, in/out),
    /// the upper (dew point) pressure, the phase indicator (in/out) and the saturation type
    /// (1 dew point, 0 bubble point); snapshot 4 takes the saturation state when snapshots
    /// are given. Without `messages` the searches add nothing to the message list. The cell
    /// keeps its pressure. True when a saturation pressure was found.
    bool saturation_at_depth(PVTCell& cell, double& saturation, double& upper, double& indicator,
                             double& saturation_type, std::vector<TPzSet>* snapshots, bool messages);

    /// Between the previous depth (snapshot 2) and the current one (snapshot 3): the depth
    /// where the fluid turns from bubble-point to dew-point behaviour, by a secant on the
    /// height climbed from the previous depth (the signed phase difference of the saturation
    /// state changes sign there). True when found; the cell and snapshot 3 then hold it.
    bool find_saturation_depth(PVTCell& cell, std::vector<TPzSet>& snapshots, double& indicator_out,
                               double& saturation_type);
    /// The cell's contact search from `snapshot` with the damping factor: the contact depth,
    /// or the missing value when the search found none.
    UnitValue gas_oil_contact(PVTCell& cell, const TPzSet& snapshot);

    /// Saturation conditions of a depth from the run's snapshots, in the order of their
    /// columns; the row keeps the depth's temperature and pressure (snapshot 2).
    bool saturation_before(EOSLab& lab, ExptData& row, const ExptData& positions) override;
    /// Copies the before-removal saturation conditions into the after-removal members.
    void saturation_after(EOSLab& lab, ExptData& row, const ExptData& positions) override;
    /// The basis amount at a depth as the stage's moles; nothing removed.
    void depth_basis(const PVTCell& cell, ExptData& row) const;
    /// Stores a measured row at its place, or inserts a contact row (no stage number) between
    /// the rows whose depths enclose it, into both halves, the weights and the working list.
    void insert_contact_row(const ExptData& row, std::vector<DepthRecord>& list, ExpTable& table,
                            std::vector<double>& weights, bool sweep1) const;
    /// "Tar" zones below the shallowest oil, written into both halves of the table.
    void mark_tar_zones(const std::vector<DepthRecord>& list, ExpTable& table) const;

    /// How many secant steps the transition search may take.
    static constexpr int kSecantLimit = 100;
    /// How often one step may climb the height left after passing a phase boundary.
    static constexpr int kClimbLimit = 50;

private:
    void collect_depth_records();
    // The run inside its section; it returns early when the reference calculation fails.
    void run_depths(Command& command, EOSLab& lab, Writer& out, const CalcSection& section, int number);
    // Its steps, on the state they share.
    struct DepthRun;
    // The reference state: flashed at its pressure, or at its saturation point when it has
    // none; the run's snapshots made from it. False when the calculation failed.
    bool reference_state(DepthRun& run);
    // The reference's saturation pressure and kind, the basis, and the messages so far.
    void reference_saturation(DepthRun& run, bool positive_reference);
    // The results table, the working depth list, the weights and the two sweeps.
    void open_depth_table(DepthRun& run);
    // One pass of a sweep: steps to its depth (with a contact row at each phase boundary the
    // step stops on) and evaluates its rows.
    void run_pass(DepthRun& run, const DepthPass& pass, int sweep);
    // One step toward the pass's depth with the saturation search there; true when it stopped
    // on a phase boundary or found a transition, so that a contact row follows.
    bool step_to_pass_depth(DepthRun& run, const DepthPass& pass, int sweep);
    // A change from bubble-point to dew-point behaviour since the previous depth, searched for
    // when it is tracked and not the last one found; true when found (the cell holds it).
    bool cross_transition(DepthRun& run, bool tracking, double& step_indicator, bool messages);
    // The state reached becomes the previous depth of the next step.
    void record_depth_state(DepthRun& run, double step_indicator);
    // The stage row of a measured row (or of a contact row, measured_row -1) at the depth.
    void evaluate_depth_row(DepthRun& run, int measured_row, int sweep);
    // The basis line and the comparisons of the saturation pressure and the contact.
    void write_depth_report(DepthRun& run);
    // Cell states of a run: reference, start of the last step, previous depth, current
    // depth, saturation state of the current depth, last row. Made once per run.
    std::vector<TPzSet> snapshots_;
    // The state a step saves before a flash on the moving phase; made on the first step.
    std::unique_ptr<TPzSet> moving_;
    bool depth_saturation_found_ = false;
};

/// The command data of "SEG": the experiment it made while parsing.
struct GSEG_Data {
    PtrTo<PVTzEXPA> experiment;
};
struct ExpGOC_Data {};
struct GS_Damp_Data {};

template <> void UserCmd<EOSLab, GSEG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, GSEG_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, GSEG_Data>::execute(Writer& out);
template <> void UserCmd<PVTzGSEG, ExpGOC_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PVTzGSEG, GS_Damp_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
