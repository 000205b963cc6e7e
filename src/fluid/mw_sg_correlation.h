#pragma once

#include <array>
#include <string>
#include <vector>

namespace torquinal {

class Writer;

/// A specific-gravity correlation of the heavy fractions: SG as a function of
/// the molecular weight (kg/kmol) and its inverse.
class MW_SG_Correlation {
public:
    virtual ~MW_SG_Correlation() = default;
    /// Writes the correlation's current form as a note to the results list.
    virtual void report(Writer& out) const = 0;
    /// SG of a molecular weight and, when asked, dSG/dMW. False (outputs
    /// untouched) where the correlation has no value.
    virtual bool sg_of_mw(double mw, double& sg, double* dsg_dmw = nullptr) const = 0;
    /// The inverse: MW of a specific gravity and, when asked, dMW/dSG.
    virtual bool mw_of_sg(double sg, double& mw, double* dmw_dsg = nullptr) const = 0;
    /// The lines of the report's note (empty: the one-line inactive note).
    virtual std::vector<std::string> report_lines() const = 0;
};

/// Soreide: SG = SG0 + SG1 (MW - MW0)^MW1. With MW0 = 0 and MW1 = -1 it is the
/// Jacoby relation SG0 + SG1 / MW.
class Soreide : public MW_SG_Correlation {
public:
    enum Index { kMW0 = 0, kMW1 = 1, kSG1 = 2, kSG0 = 3 };
    /// Defaults MW0 = 66, MW1 = 0.13, SG1 = 0.29, SG0 = 0.2855.
    static constexpr std::array<double, 4> kDefaults{66.0, 0.13, 0.29, 0.2855};

    void report(Writer& out) const override;
    bool sg_of_mw(double mw, double& sg, double* dsg_dmw = nullptr) const override;
    bool mw_of_sg(double sg, double& mw, double* dmw_dsg = nullptr) const override;
    std::vector<std::string> report_lines() const override;

    /// MW1 SG1 > 0: otherwise the correlation has no value anywhere.
    bool active() const;

    std::array<double, 4> parms = kDefaults;
};

/// MW/SG linear in MW through two anchors: the SG at MW 84 and at MW 500.
///   A = (500/S500 - 84/S84) / 416,  B = 84 (1/S84 - A),  MW/SG = A MW + B.
class MW_over_SG : public MW_SG_Correlation {
public:
    enum Index { kSG84 = 0, kSG500 = 1 };
    static constexpr std::array<double, 2> kDefaults{0.681, 0.922};

    void report(Writer& out) const override;
    bool sg_of_mw(double mw, double& sg, double* dsg_dmw = nullptr) const override;
    bool mw_of_sg(double sg, double& mw, double* dmw_dsg = nullptr) const override;
    std::vector<std::string> report_lines() const override;

    double slope() const;
    double intercept() const;

    std::array<double, 2> anchors = kDefaults;
};

/// The two process-wide correlations and the one in use (Soreide at start; a
/// null pointer means no correlation).
extern Soreide soreide_correlation;
extern MW_over_SG mw_over_sg_correlation;
extern MW_SG_Correlation* current_mw_sg_correlation;

}  // namespace torquinal
