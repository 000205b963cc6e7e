#pragma once

#include "base/errors.h"
#include "fluid/bad_component.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {

class Charzation;

/// A component whose molecular weight is 0 was given a mass.
struct BadMW : DataFault {
    explicit BadMW(int component) : DataFault("BadMW"), index(component) {}
    std::string meaning() const override;
    int index;
};
/// A stream without moles (or without mass) was used as a source.
struct BadTank : DataFault {
    BadTank() : DataFault("BadTank") {}
    std::string meaning() const override;
};
/// A conversion between characterisations failed; `reason` says why.
struct UnconvertedTank : DataFault {
    explicit UnconvertedTank(std::string why) : DataFault("UnconvertedTank"), reason(std::move(why)) {}
    std::string meaning() const override;
    std::string reason;
};

/// Conversions between characterisations conserve mass while set, moles otherwise.
extern bool conserve_mass;

/// What one conversion did to the amounts it carried over, filled by `Tank::convert` on
/// request so that the caller can tell the user when the converted stream is not the fluid
/// it was: a lumped characterisation that keeps only part of it, or a Gamma split whose
/// cuts do not weigh what the plus fraction did.
struct ConversionReport {
    const Charzation* source = nullptr;
    const Charzation* target = nullptr;
    bool by_mass = false;  ///< amounts carried as masses (`conserve_mass`)
    double before = 0.0;   ///< the stream's total amount on that basis, before
    double after = 0.0;    ///< and after the conversion
    double mass_before = 0.0, mass_after = 0.0;
    double moles_before = 0.0, moles_after = 0.0;
    /// Some target component took its amount from a lump of the source.
    bool lumped = false;
    /// Per source component: the share of its amount carried over (1 for a component found
    /// by name or re-split, the sum of its weights in the lumps used, 0 for one left out).
    std::vector<double> carried;
    /// Per target component taken from a lump: its index and the molecular weight of the
    /// parts it took from the stream (their mass over their moles; 0 without moles).
    std::vector<std::pair<int, double>> lump_parts_mw;
    /// The Gamma split (plus_moles 0 without one): the first plus-fraction component of the
    /// source, moles and mass of the plus fraction and of the cuts it became, and their
    /// specific gravities mixed by mass (0 where a component has none).
    int plus_component = -1;
    double plus_moles = 0.0, plus_mass = 0.0, plus_sg = 0.0;
    double cut_moles = 0.0, cut_mass = 0.0, cut_sg = 0.0;

    /// The warnings for the conversion, each naming `subject` (for example "The feed stream"):
    /// a lumped target that carries over more or less than the stream's amount (relative
    /// 1e-4), with the components whose amount was not carried over whole, or, on the mole
    /// basis, more or less than its mass, with the lumps whose molecular weight is not that
    /// of the parts they took; a split whose cuts' mean molecular weight differs from the
    /// plus fraction's (relative 1e-3), with the stream's mass (or moles) before and after
    /// and both specific gravities, or whose cuts' mass-average specific gravity differs
    /// from the plus fraction's (relative 1e-2).
    std::vector<std::string> warnings(const std::string& subject) const;
};

/// A named stream on one characterisation: moles (kmol) and masses (kg) per component, in
/// component order, with both totals. masses[i] = MW_i moles[i] wherever one was derived from
/// the other; scaling and adding apply the same linear operation to both arrays and totals.
///
/// The stream does not own its characterisation, which must outlive it. Moles and masses
/// share one block, reused whenever it is large enough, so rebinding and reassigning within
/// one characterisation allocate nothing.
class Tank {
public:
    /// Zero amounts on the characterisation (none allowed).
    explicit Tank(std::string name = {}, const Charzation* charz = nullptr);
    Tank(const Tank& other);
    Tank& operator=(const Tank& other)
    {
        assign(other);
        return *this;
    }

    /// Characterisation, amounts and totals copied; the name stays.
    void assign(const Tank& other);
    /// Rebinds to the characterisation (none allowed) with zero amounts.
    void reset(const Charzation* charz);
    /// Re-expresses the amounts on another characterisation: components and lumps matched by
    /// name, or, with the Gamma split names set and found, the plus fraction re-split by the
    /// current Gamma distribution. Mole basis unless `conserve_mass`. The report, when
    /// given, is filled when the characterisations differ (left as it was otherwise). Throws
    /// UnconvertedTank (invalid Gamma parameters) or BadMW (mass basis, a target component
    /// with MW 0); the stream is then unchanged.
    void convert(const Charzation* target, ConversionReport* report = nullptr);

    /// this = x other (other converted first when on another characterisation).
    void assign_scaled(const Tank& other, double x);
    /// this += x other (converted first); nothing for x = 0.
    void add_scaled(const Tank& other, double x);
    /// Adds x kmol of the other's composition; BadTank when it has no moles.
    void add_moles_of(const Tank& other, double x);
    /// Adds x kg of the other's composition; BadTank when it has no mass.
    void add_mass_of(const Tank& other, double x);
    /// moles = x v, masses from the molecular weights, totals recomputed.
    void set_moles(std::span<const double> v, double x);
    /// masses = x v, moles = masses / MW; BadMW at the first component with MW 0 (the
    /// components before it are already set).
    void set_masses(std::span<const double> v, double x);
    /// moles[i] += x with its mass; BadComponent outside [0, n); nothing for x = 0.
    void add_component_moles(int i, double x);
    /// masses[i] += x with its moles; BadComponent outside [0, n), BadMW for MW 0.
    void add_component_mass(int i, double x);
    /// Component i gets exactly these moles and mass; the totals follow the change.
    /// BadComponent outside [0, n).
    void set_component(int i, double moles, double mass);
    /// Negative (or not-a-number) amounts become 0; totals re-summed and snapped to exactly 1
    /// or 100 when within rounding. True when the moles or the mass removed exceed x times
    /// the remaining total.
    bool clear_negatives(double x);
    /// Scales to total moles 1 (nothing when exactly 1). True when the stream was normalised
    /// neither to 1 nor to 100, on either basis, within x. BadTank when it has no moles.
    bool normalize(double x);
    /// "The \"name\" mixture could not be converted from its \"S\" characterization\nto the
    /// \"T\" characterization because of <reason>" (prefix replaces the first part).
    std::string conversion_message(const std::string& prefix, const Charzation* target,
                                   const std::string& reason) const;

    const std::string& name() const { return name_; }
    /// Renames the stream (a stored state is known by its feed's name).
    void set_name(std::string name) { name_ = std::move(name); }
    const Charzation* charzation() const { return charz_; }
    int size() const { return n_; }
    double moles(int i) const { return block_[std::size_t(i)]; }
    double mass(int i) const { return block_[std::size_t(capacity_ + i)]; }
    std::span<const double> moles() const { return {block_.data(), std::size_t(n_)}; }
    std::span<const double> masses() const
    {
        return {block_.data() + capacity_, std::size_t(n_)};
    }
    double total_moles() const { return total_moles_; }
    double total_mass() const { return total_mass_; }

private:
    /// Binds to the characterisation with n components and zero amounts, reusing the block.
    void bind(const Charzation* charz, int n);
    double* mole_data() { return block_.data(); }
    double* mass_data() { return block_.data() + capacity_; }
    double mw(int i) const;
    void sum_totals();
    /// The other stream itself when on this characterisation, else `copy` converted to it.
    const Tank& on_this_charzation(const Tank& other, Tank& copy) const;
    void add_scaled_same(const Tank& source, double x);
    void swap(Tank& other) noexcept;

    std::string name_;
    const Charzation* charz_ = nullptr;
    std::vector<double> block_;   // moles [0, capacity), masses [capacity, 2 capacity)
    int capacity_ = 0;
    int n_ = 0;
    double total_moles_ = 0.0;
    double total_mass_ = 0.0;
};

}  // namespace torquinal
