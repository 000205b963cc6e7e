#pragma once

#include "base/ptr_to.h"
#include "fluid/compnent.h"

#include <map>
#include <string>
#include <string_view>

namespace torquinal {

/// The process-wide, read-only library of 88 pure substances, looked up by alias under the
/// keyword comparison (letter case ignored; an alias of 9 or more characters is kept as its
/// first 9 followed by '&' and matches every name that shares them).
///
/// Entries hold their values in the units of the library rows, not in SI: temperatures in K,
/// Pc in bar, Vc in cm3/mol; the liquid molar volume VL (cm3/mol) sits in the SG field and
/// the temperature at which it applies in `sg_temperature`. `fill_from_library` converts.
class CompLibrary {
public:
    /// One row of the library, in its own units; kMissing marks a value the row leaves out.
    struct LibraryRow {
        double mw, tb_K, tc_K, pc_bar, vc_cm3_mol, zc, af, vl_cm3_mol, tl_K, parachor,
            visc_b_cp, visc_c;
        const char* full_name;
        const char* aliases[4];
    };

    /// The library, built on first use (a static initialiser asks for it at start-up).
    static const CompLibrary& instance();

    /// The entry whose spelling matches the name, or null.
    const Compnent* find(std::string_view name) const;
    /// Number of spellings held (one per alias).
    std::size_t spelling_count() const { return spellings_.size(); }

private:
    CompLibrary();
    void add_library_entry(const LibraryRow& row);

    struct Spelling {
        PtrTo<Compnent> entry;
        bool abbreviable = false;   // registered as its first 9 characters followed by '&'
    };
    // Keyed by the upper-cased spelling without its final '&'.
    std::map<std::string, Spelling, std::less<>> spellings_;
};

/// Completes the missing properties (exactly kMissing) of a component from the library entry
/// its name matches, or synthesises a normal paraffin for a name "N-C<n>" with n > 3 from the
/// Twu n-alkane relations. False, with the component unchanged, when the name is neither.
bool fill_from_library(Compnent& component);

}  // namespace torquinal
