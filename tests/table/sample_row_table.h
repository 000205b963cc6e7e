/*
 * Gives the table tests one row record and a set of headings covering the cell types they need:
 * numbers, integers, texts, quoted notes, names and a vector element. Each heading joins its
 * labels and input words to a unit family, a range, a print format and, except for the spare one,
 * a field of the record. The constructor enters the headings in the dictionary by which a table
 * recognises heading words, and the tests share one instance.
 */
#pragma once

#include <string>
#include <vector>

#include "command/keyword.h"
#include "table/heading_list.h"
#include "table/quote.h"
#include "table/row.h"
#include "table/table_head.h"
#include "table/vec_table_head.h"
#include "units/unit_catalogue.h"

namespace torquinal::testing {

/// The row record of a small table kind used by the table tests.
struct Sample : Row {
    std::string name;
    double pressure = kMissing;
    double temperature = kMissing;
    double fraction = kMissing;
    int stage = kMissingInt;
    Quote note;
    UserWord label;
    std::vector<double> x = std::vector<double>(3, kMissing);
};

struct SampleRowHeadings {
    TableHead<std::string> name{&Sample::name, {"Component", "Comp"}, {"NAME", "COMP&"}, nullptr, "", "", 1, 0, 0, 0};
    TableHead<double> pressure{&Sample::pressure, {"Pressure", "Pres", "P"}, {"PRES&"},
                               &unit_family(Quantity::pressure), 0.0, kMissing, 1, 4, 7, 5};
    TableHead<double> temperature{&Sample::temperature, {"Temperature", "Temp", "T"}, {"TEMP&"},
                                  &unit_family(Quantity::temperature), -5.0, kMissing, 0, 4, 7, 5};
    TableHead<double> fraction{&Sample::fraction, {"Mole Fraction", "Frac", "z"}, {"FRAC&", "Z"},
                               &unit_family(Quantity::fraction), 0.0, 1.0, 0, 4, 8, 6};
    TableHead<int> stage{&Sample::stage, {"Stage"}, {"STAGE"}, nullptr, 0, 0, 2, 0, 0, 0};
    TableHead<Quote> note{&Sample::note, {"Note"}, {"NOTE"}, nullptr, Quote(), Quote(), -1, 0, 0, 0};
    TableHead<UserWord> label{&Sample::label, {"Label"}, {"LABEL"}, nullptr, UserWord(), UserWord(), 0, 0, 0, 0};
    // The 1 counts from zero, so X2 stands for x[1] and a record needs at least two elements in
    // `x`.
    VecTableHead<double, std::vector<double>> x2{&Sample::x, 1, {"x2"}, {"X2"}, nullptr, kMissing, kMissing, 0, 4, 8, 6};
    TableHead<double> unplaced{FieldRef<double>(), {"Spare"}, {"SPARE"}, nullptr, kMissing, kMissing, 0, 4, 8, 6};

    // Holds the addresses of the headings above, so a copy of this object would still point into
    // the one it was copied from.
    HeadingList list{&name, &pressure, &temperature, &fraction, &stage, &note, &label, &x2, &unplaced};
    KeywordTable dictionary;

    SampleRowHeadings() { list.fill_dictionary(dictionary); }
};

inline SampleRowHeadings& sample_row_headings()
{
    static SampleRowHeadings headings;
    return headings;
}

}  // namespace torquinal::testing
