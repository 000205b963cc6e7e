#pragma once

#include "base/ptr_to.h"
#include "fluid/eos.h"

#include <vector>

namespace torquinal {

class Charzation;
class ErrorList;
class PVTCell;
class Tank;
struct SaturationStart;

/// The saturation boundary of a cell's feed as a curve through the variables
/// v = (ln K_1 .. ln K_n, ln T, ln P), K_i = w_i / z_i the mole numbers of the incipient phase
/// w over those of the feed z: the points where
///   F_i = ln K_i + ln phi_i(w; T, P) - ln phi_i(z; T, P) = 0   and   sum_i w_i = 1.
/// Newton's method with one variable held finds the point next to a start,
/// and the tangent of the curve there gives the start of the next one: a continuation along
/// the boundary, through its cricondentherm and cricondenbar when the held variable is
/// the variable that changes fastest. Each phase keeps its kind of root from point to point
/// as the saturation search chooses it. The work arrays are made once, for the feed the cell
/// holds when the curve is made.
///
/// The curve's components are those the feed holds an amount of (on a mixing path, either end):
/// a component at amount 0 is absent and has no variable, so that the curve is the one of the
/// characterisation without it (its part, Charzation::part). A point's ln K are those of the
/// curve's components; `component` gives each one's index in the characterisation.
class SaturationCurve {
public:
    /// A point of the curve; `kind` is that of the saturation search it stands for (> 0 the
    /// upper saturation point, < 0 the lower dew point), which decides the feed's root on a tie.
    struct Point {
        std::vector<double> v;
        /// The incipient phase is the vapour (the lighter phase) of a state next to the point.
        bool incipient_vapour = true;
        int kind = 1;
        int feed_root = 0;
        int incipient_root = 0;
    };

    /// On the cell's prepared characterisation and its feed as a working feed (mole fractions
    /// raised to the amount floor).
    explicit SaturationCurve(PVTCell& cell);
    SaturationCurve(const SaturationCurve&) = delete;
    SaturationCurve& operator=(const SaturationCurve&) = delete;
    ~SaturationCurve();

    int variables() const { return n_ + 2; }
    int ln_t() const { return n_; }
    int ln_p() const { return n_ + 1; }
    /// The index in the cell's characterisation of the curve's component i (i < ln_t()).
    int component(int i) const { return index_[std::size_t(i)]; }
    /// The point's ln K (p.v resized to the curve's components) from ln K of every component of
    /// the cell's characterisation, in its order.
    void set_ln_k(Point& p, const std::vector<double>& ln_k) const;

    /// Turns the curve into the saturation boundary of the mixtures z(t) = (1 - t) near + t far
    /// of two streams (mole fractions) at the temperature T: the variable ln_t() then holds
    /// the mixing fraction t instead of ln T, and the feed follows it. Taken points keep ln T
    /// in that variable until the caller sets t.
    void set_mixing(const Tank& near, const Tank& far, double T);
    int mixing() const { return n_; }

    /// The point next to the cell's state when it holds two phases of which one has no
    /// amount (to 1e-6): that one is the incipient phase (kind -1 when it is the liquid).
    /// False otherwise.
    bool take(const PVTCell& cell, Point& p) const;
    /// Newton's method from p with v[held] held at `value`. True when it converged onto a point
    /// whose incipient phase stands apart from the feed (its last step moved no variable by
    /// more than `converged`, 1e-11 by default, or, with `stalled` > 0, a full step no larger
    /// than `stalled` was no shorter than the full step before: next to a critical point the
    /// steps stall in the rounding of the residuals above that tolerance, going up and down,
    /// where steps toward a solution shrink); p then holds it. False (p as it was) otherwise.
    bool solve(Point& p, int held, double value, double converged = 0.0, double stalled = 0.0);
    /// dv / dv[held] along the curve at a solved point; false when the curve cannot be
    /// followed by that variable there. With ln T or ln P held, the other of the two and the
    /// ln K follow the held variable only when `coupled`.
    bool tangent(Point& p, int held, std::vector<double>& dv, bool coupled = false);
    /// dlnT/dlnP along the curve at a solved point (the T component of dv/dlnP with every
    /// other variable following the curve). False when it cannot be computed there.
    bool temperature_slope(Point& p, double& slope);
    /// The turning point of the curve in temperature next to p on the side of `direction`
    /// (> 0 the highest temperature, < 0 the lowest): Newton's method held at ln P with the
    /// secant of dlnT/dlnP, each phase keeping its kind of root and the incipient phase apart
    /// from the feed. p holds the point when true; false (p as it was) when the curve has no
    /// such turning point within reach of p.
    bool turning_point(Point& p, double direction);
    /// The derivative of the incipient phase's tangent-plane distance with ln T at fixed
    /// pressure and composition, at the point of the latest solve or tangent: the two-phase
    /// region lies on the side of lower temperature when it is positive.
    double distance_slope() const { return distance_slope_; }
    /// The search start that the point gives.
    void start_of(const Point& p, SaturationStart& start) const;
    /// The two-phase state of the cell's feed at its temperature and pressure next to the
    /// point, flashed from the point's K-values. True when it holds two phases with at most
    /// `amount` of the incipient phase, on the point's side; the cell holds the flash either way.
    bool split_next_to(PVTCell& cell, const Point& p, double amount) const;
    /// Whether at the point the feed is at least as dense (by mass, with the volume translation)
    /// as its incipient phase, into `denser`: where that changes along the curve, the two trade
    /// names (a phase inversion). False when the point cannot be evaluated.
    bool feed_denser(Point& p, bool& denser);
    /// Whether b continues a on one smooth piece of the curve: each phase keeps its kind of
    /// root, and the incipient phase stays apart from the feed (near a critical point the
    /// K-values all tend to 1, and past it the most volatile component changes side): the
    /// ln K largest in size at a keeps its sign, and the ln K spread keeps at least the part
    /// `apart` of its size.
    bool same_piece(const Point& a, const Point& b, double apart) const;

private:
    /// Residuals and the parts of the Jacobian at v; the temperature column only when asked
    /// for. False when the arithmetic fails.
    bool evaluate(Point& p, bool temperature_column);
    /// The parameters of both phase records at temperature T (kept while T does not change).
    void at_temperature(double T);
    /// The temperature record t at T and the feed and incipient records on it (made the
    /// first time), the feed's composition set.
    void records_at(double T, PtrTo<EOS_T_Parms>& t, PtrTo<EOS_C_Parms>& feed, PtrTo<EOS_C_Parms>& incipient);
    /// Roots of a phase record of composition x: its kind kept by request, the feed's on a
    /// tie by `fallback`.
    int solve_roots(EOS_C_Parms& c, int request, int fallback) const;
    /// The step dv of Newton's method (or of the tangent when `tangent_only`) with v[held]
    /// moved by `move`, the other variables following that move only when `coupled`. False
    /// when the linear system is singular.
    bool step(int held, double move, bool tangent_only, bool coupled, std::vector<double>& dv);

    Charzation* charz_;
    const EOS* eos_;
    int n_;
    std::vector<double> z_;
    PtrTo<EOS_T_Parms> t_;
    PtrTo<EOS_T_Parms> t_shifted_;
    double t_at_ = 0.0;
    double t_shifted_at_ = 0.0;
    PtrTo<EOS_C_Parms> feed_;
    PtrTo<EOS_C_Parms> incipient_;
    PtrTo<EOS_C_Parms> feed_shifted_;
    PtrTo<EOS_C_Parms> incipient_shifted_;
    std::vector<double> w_, x_, ln_phi_w_, ln_phi_z_, dlnp_, dlnt_, residual_, matrix_, y0_, yt_, yp_, scratch_;
    std::vector<double> step_, slope_step_;
    Point trial_;
    ErrorList* errors_;
    double sum_w_ = 1.0;
    double distance_slope_ = 0.0;
    bool temperature_column_ = false;
    /// The mixing path: its ends, the fixed temperature, d(sum w)/dt of the latest
    /// evaluation (0 on a temperature path, where the sum does not depend on the variable).
    bool mixing_ = false;
    std::vector<double> near_, far_, z_shifted_, x_shifted_;
    double t_fixed_ = 0.0;
    double dsum_ = 0.0;
    /// The feed's mole fractions at mixing fraction t into z.
    void mixture(double t, std::vector<double>& z) const;
    /// The curve's components: those that `held(i)` says a stream of the curve holds, all when
    /// none is held. The work arrays follow; the records are made again.
    void choose_components(const std::vector<char>& held);

    Charzation* cell_charz_;
    PtrTo<Charzation> part_;
    int n_all_;
    std::vector<int> index_;
};

}  // namespace torquinal
