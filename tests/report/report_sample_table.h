#pragma once

#include <cfloat>
#include <string>

#include "command/keyword.h"
#include "table/data_col_head.h"
#include "table/heading_list.h"
#include "table/table.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal::testing {

/// A small heading catalogue for report tests: a key name and pressure, a
/// temperature and a depth with plotting bounds, and a dimensionless result
/// whose long label holds a comma.
struct ReportSampleHeadings {
    DataColHead<std::string> name{{"Sample Name", "Name"}, {"NAME"}, nullptr, "", "", 2, 0, 0, 0};
    DataColHead<double> pressure{{"Pressure", "Pres", "P"}, {"PRES&"}, &unit_family(Quantity::pressure),
                                 0.0, 5e7, 1, 4, 7, 5};
    DataColHead<double> temperature{{"Temperature", "Temp", "T"}, {"TEMP&"},
                                    &unit_family(Quantity::temperature), 273.15, 473.15, 0, 4, 7, 5};
    DataColHead<double> depth{{"Depth", "D"}, {"DEPTH"}, &unit_family(Quantity::distance), 0.0, -DBL_MAX, 0,
                              4, 7, 5};
    DataColHead<double> z_factor{{"Z-Factor, Liquid", "Z-Factor", "Z"}, {"ZL", "Z-LIQ&"}, nullptr, 0.0, 2.0, -1,
                                 4, 7, 5};
    DataColHead<double> ratio{{"Injected Mole Ratio", "Ratio"}, {"MI/M&"}, nullptr, 0.0, 1.0, -2, 4, 7, 5};
    HeadingList list{&name, &pressure, &temperature, &depth, &z_factor, &ratio};
    KeywordTable dictionary;

    ReportSampleHeadings() { list.fill_dictionary(dictionary); }
};

inline ReportSampleHeadings& report_sample_headings()
{
    static ReportSampleHeadings headings;
    return headings;
}

/// A table of the sample headings read from a deck.
struct ReadTable {
    explicit ReadTable(const std::string& deck) : run(deck), table(&report_sample_headings().dictionary)
    {
        table.read(*run.reader);
    }
    DeckRun run;
    Table table;
};

}  // namespace torquinal::testing
