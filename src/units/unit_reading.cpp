/*
 * Turns words of the input into units and SI values. read_data_token supplies tokens across the
 * ends of included files; read_unit_value pairs a number with a unit word on either side of it and
 * passes the result through input_to_si. A word that fits no unit is pushed back for the next
 * reader, so optional units can be tried without losing input.
 */
#include "units/unit_reading.h"

#include <algorithm>
#include <cmath>

#include "io/reader.h"
#include "io/text_format.h"
#include "units/unit_catalogue.h"
#include "units/units.h"

namespace torquinal {

int read_data_token(Reader& in, std::string& out)
{
    // Each pass either reads on or leaves an included file, so the include
    // depth bounds the loop.
    for (int guard = in.include_depth() + 1; guard >= 0; --guard) {
        // A positive status is a token, zero means no more data here, and a negative one is the
        // end of the current file.
        const int status = in.lexer().read_token(out);
        if (status > 0) {
            in.recent_word = out;
            return 1;
        }
        if (status == 0) return 0;
        if (!in.pop_include()) return -1;
    }
    // Reached only when the passes run out: at include depth 2 there are four, one more than the
    // three files need.
    return -1;
}

Units* read_unit(Reader& in, const UnitFamily* family)
{
    // A quantity without a family has no unit word, so nothing is read.
    if (family == nullptr) return nullptr;
    // The unit word must stand on the current line.
    const LineAllowance this_line_only(in, 0);
    Units* unit = nullptr;
    std::string word;
    if (in.lexer().read_token(word) > 0) {
        in.recent_word = word;
        unit = family->find_unit(word);
        if (unit == nullptr) {
            // The word belongs to whatever is read next, so it must not be consumed here.
            in.push_back();
            unit = family->find_unit("");
        }
    }
    return unit;
}

double input_to_si(Reader& in, const Units& unit, double number, const InputPlace* at)
{
    const double si = unit.to_si(number);
    // A missing number is let through before the finite test, as it is no overflow. For 1e308 bar
    // the factor 1e-5 gives 1e313, beyond the range of a double.
    if (is_missing(number) || std::isfinite(si)) return si;
    const std::string typed = format_general(number, 6) + (unit.label().empty() ? "" : " " + unit.label());
    const std::string text = "The value " + typed + " is too large in magnitude to be converted to SI units.";
    if (at != nullptr) {
        in.input_error(text, *at);
    } else {
        in.input_error(text);
    }
    return kMissing;
}

int read_unit_value(UnitValue& result, Reader& in, const char* const* names,
                    const UnitFamily* const* families, int count, int default_index)
{
    // Cleared first, so a return of -1 leaves an empty result and not an old value.
    result = UnitValue();
    if (names == nullptr || families == nullptr || count <= 0) return -1;

    int index = -1;
    const Units* unit = nullptr;
    // Families are tried in order and null ones skipped; index and unit are set together, so a
    // non-null unit implies a valid index.
    auto find_in_families = [&](const std::string& word) {
        for (int i = 0; i < count; ++i) {
            if (families[i] == nullptr) continue;
            if (Units* u = families[i]->find_unit(word)) {
                index = i;
                unit = u;
                return true;
            }
        }
        return false;
    };

    double number = kMissing;
    const int status = in.read_double(number);
    if (status < 0) return -1;
    std::string word;
    // The number's own place: the look for its unit word may end on a later line, or in
    // the including file.
    InputPlace number_place;
    if (status > 0) {
        // Must be taken before the search for the unit word, which moves the reader on.
        number_place = in.place();
        if (read_data_token(in, word) > 0 && !find_in_families(word)) in.push_back();
    } else {
        // A unit word may stand before its number.
        if (read_data_token(in, word) <= 0) return -1;
        if (!find_in_families(word)) {
            in.push_back();
            return -1;
        }
        in.read_double(number);
    }

    // Only a number read first can get here without a unit, since the other branch returns.
    // number_place is therefore set whenever it is used below.
    const bool assumed = unit == nullptr;
    if (assumed) {
        // Keeps an out-of-range default within the arrays; count is at least 1 here.
        index = std::clamp(default_index, 0, count - 1);
        unit = families[index] != nullptr ? families[index]->default_unit() : nullptr;
        // An empty field gives no value, so it needs no unit either.
        if (unit != nullptr && !unit->label().empty() && !is_missing(number)) {
            std::vector<std::string> lines{"No " + std::string(names[index]) + " units specified."};
            for (std::string& line : in.location(number_place, 2, true)) lines.push_back(std::move(line));
            lines.push_back("To allow further input, units of \"" + unit->label() + "\" will be assumed.");
            in.error(lines, 80);
        }
    }
    result.unit = unit;
    // With a null family there is no unit, and the number is kept as typed.
    result.value = unit != nullptr ? input_to_si(in, *unit, number, assumed ? &number_place : nullptr) : number;
    return index;
}

void read_temperature_and_pressure(Reader& in, UnitValue& temperature, UnitValue& pressure)
{
    // Index 0 is temperature and 1 is pressure in all three arrays.
    static const char* const names[] = {"temperature", "pressure"};
    static const UnitFamily* const families[] = {&unit_family(Quantity::temperature),
                                                 &unit_family(Quantity::pressure)};
    UnitValue* const targets[] = {&temperature, &pressure};
    bool seen[2] = {false, false};
    int preferred = 0;
    // At most one pass per value on the line, each consuming input.
    while (!(seen[0] && seen[1])) {
        UnitValue value;
        const int which = read_unit_value(value, in, names, families, 2, preferred);
        if (which < 0) break;
        *targets[which] = value;
        seen[which] = true;
        // A bare number next is taken as the other quantity: after "14.7 PSIA", a lone 60 becomes
        // 60 C, with an error reported.
        preferred = 1 - which;
    }
}

}  // namespace torquinal
