#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/keyword.h"
#include "base/ptr_to.h"
#include "expt/expt_data.h"
#include "table/table_head.h"
#include "table/vec_table_head.h"

namespace torquinal {

class UnitFamily;

/// The heading kind of the experiment tables: a column of one stage quantity (T double), of
/// the stage number (int) or of a text (the stage's fluid names, the zone). Its print group
/// is the head's kind:
///    2  the stage number;
///    1  stage conditions the user gives (they may begin a measured-data table);
///    0  stage descriptors (weight, fluid names, zone): copied into both halves of a result;
///   -1  calculated saturation conditions (before removal), and in segregation T and P;
///   -2  every other calculated result.
/// Heads of negative kind are the compared quantities. Every fixed head lives for the whole
/// process; tables and catalogues refer to heads without owning them.
template <class T>
class ExptCol : public TableHead<T> {
public:
    using TableHead<T>::TableHead;
};

/// A per-component (or per-lump) head: element `index` of one of the vector members of
/// `ExptData`. Made from a template for the characterisation in use.
class ExptCompCol : public VecTableHead<double, std::vector<double>> {
public:
    using VecTableHead<double, std::vector<double>>::VecTableHead;
};

/// One template of per-component heads: "?" in the spelling and in both labels stands for
/// the component's (or lump's) name.
struct CompTemplate {
    const char* spelling;
    const char* long_label;
    const char* short_label;
    std::vector<double> ExptData::*member;
    bool fraction;        ///< unit family "fraction", else none
    double lower;
    double upper;         ///< kMissing: no upper bound
    bool lump_only;       ///< made for lumps only, indexed by the lump's own index
};

/// The sixteen templates in the order a component's heads are made: K, Z, Z1, Z2, X, Y, ZWT,
/// ZWT1, ZWT2, XWT, YWT (components and lumps), then MW, MW1, MW2, LMW, GMW (lumps only).
const std::vector<CompTemplate>& component_templates();

/// A head from a template: the first "?" of the labels replaced by `label_name`, that of the
/// spelling by `spelling_name`; kind -2, number format 4, 7, 5; element `index`.
DynPtr<ExptCompCol> make_component_head(const CompTemplate& pattern, std::size_t index,
                                        const std::string& label_name, const std::string& spelling_name);

/// The 176 fixed heads of the expansion and depletion experiments, as a dictionary from
/// spelling to head (its first head "Stage") and as the list in catalogue order.
class ExptColumnCatalog : public KeywordTable {
public:
    static const ExptColumnCatalog& instance();
    const std::vector<const AnyColHead*>& heads() const { return heads_; }

private:
    friend struct ExptCatalogues;
    std::vector<const AnyColHead*> heads_;
};

/// The 164 fixed heads of the segregation experiment: "Stage", "Depth", a temperature and a
/// pressure of kind -1, the stage catalogue's heads from the saturation pressures through
/// the interfacial tension, "Stage Weight", "ZONE" and the seven stream-name heads. No
/// injection and no removal heads.
class SegColumnCatalog : public KeywordTable {
public:
    static const SegColumnCatalog& instance();
    const std::vector<const AnyColHead*>& heads() const { return heads_; }

private:
    friend struct ExptCatalogues;
    std::vector<const AnyColHead*> heads_;
};

/// Heads the experiments add or look for themselves.
const ExptCol<int>& stage_head();
const ExptCol<double>& depth_head();
const ExptCol<std::string>& zone_head();

}  // namespace torquinal
