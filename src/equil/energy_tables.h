#pragma once

#include <string>
#include <vector>

namespace torquinal {

struct OutputList;

/// One stage of the Gibbs-energy table along the line through the feed and the injection
/// stream: injection fraction F and feed fraction G (F + G = 1, either may be negative beyond
/// the end points), the fractions of the two limiting components, and the single-phase Gibbs
/// energies of mixing, in RT per mole, of the two roots and of the lower one, each relative to
/// the straight line J = F g_I + G g_F between the two end points. An energy is kFailed when
/// the root it needs could not be formed or its value overflowed.
struct GibbsRow {
    int stage = 0;
    double feed_fraction = 0.0;
    double injection_fraction = 0.0;
    double x_first_vanishing = 0.0;   ///< component that vanishes first beyond the feed
    double x_last_vanishing = 0.0;    ///< component that vanishes first beyond the injection
    double dg_first_root = 0.0;
    double dg_second_root = 0.0;
    double dg = 0.0;
    int root_kind = 0;      ///< of the cubic, liquid-like root requested
    int root_count = 0;     ///< root kind when the cubic had one root, else 2
    int label = 0;          ///< phase label
    int label_count = 0;    ///< label when the cubic had one root, else 2
};

struct GibbsTable {
    std::string first_vanishing;   ///< name of the component of x_first_vanishing
    std::string last_vanishing;
    std::vector<GibbsRow> rows;
};

/// One stage of the tangent-distance table: the tangent-plane distance relative to the feed, in
/// RT per mole, of the test composition y_i ~ x_i K_i^(s/N) for the two roots of its cubic;
/// kFailed when the feed's or the test phase's root could not be formed or the value overflowed.
struct TangentRow {
    int stage = 0;
    double distance_first_root = 0.0;
    double distance_second_root = 0.0;
    int root_kind = 0;
    int root_kind_shown = 0;   ///< root kind, with -2 and below made positive
    int label = 0;
    int label_shown = 0;       ///< phase label, with -2 and below made positive
};

struct TangentTable {
    std::vector<TangentRow> rows;
};

/// Title, its '=' underline and the table in fixed-width columns ("Stg" 5, fractions and
/// energies 15, kinds 5), after two blank lines; nothing when no file of the list is active.
/// A failed energy prints as a blank field.
void write_gibbs_table(const OutputList& out, const std::string& title, const GibbsTable& table);
/// The same layout without a heading line: stage, the two distances and the four kinds.
void write_tangent_table(const OutputList& out, const std::string& title, const TangentTable& table);

}  // namespace torquinal
