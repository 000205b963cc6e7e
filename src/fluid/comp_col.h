#pragma once

#include "command/keyword.h"
#include "fluid/compnent.h"
#include "table/heading_list.h"
#include "table/quote.h"
#include "table/table_head.h"

namespace torquinal {

/// A heading of the component table. It adds nothing to `TableHead`: it gives the table kind
/// headings of its own, whose fields are fields of the `Compnent` record.
template <class T>
class CompCol : public TableHead<T> {
public:
    using TableHead<T>::TableHead;
};

/// The column catalogue of the component table: the 22 headings in catalogue order (the order
/// of `list`), and the heading dictionary built from that list, whose first heading is the
/// component name. Values of the double headings are held in SI (K, Pa, m3/kmol, Pa s); their
/// columns may be given in any unit of the heading's family. Only the component name is a key
/// heading (print group 1), so only its spellings begin a component table; the full name
/// prints last (print group -1).
struct CompCatalogue {
    CompCatalogue();
    CompCatalogue(const CompCatalogue&) = delete;
    CompCatalogue& operator=(const CompCatalogue&) = delete;

    CompCol<UserWord> name;
    CompCol<double> mw;
    CompCol<double> sg;
    CompCol<double> tb;
    CompCol<double> lmw;
    CompCol<double> lsg;
    CompCol<double> ltb;
    CompCol<double> tc;
    CompCol<double> pc;
    CompCol<double> zc;
    CompCol<double> vc;
    CompCol<double> af;
    CompCol<double> vtran;
    CompCol<double> a_parm;
    CompCol<double> b_parm;
    CompCol<double> a_mod;
    CompCol<double> b_mod;
    CompCol<double> zc_vis;
    CompCol<double> vc_vis;
    CompCol<double> visc;
    CompCol<double> parachor;
    CompCol<Quote> full_name;

    HeadingList list;
    KeywordTable dictionary;
};

/// The process-wide catalogue, built at start-up.
const CompCatalogue& comp_catalogue();
/// The component heading dictionary: every input spelling of the catalogue.
const KeywordTable& comp_dictionary();
/// The record field of a numeric property heading of the catalogue; null for the name, the
/// full name and every heading of another table kind.
Compnent::Field comp_field(const AnyColHead& heading);

}  // namespace torquinal
