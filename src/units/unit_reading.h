#pragma once

#include <string>

namespace torquinal {

class Reader;
struct InputPlace;
class UnitFamily;
class Units;
struct UnitValue;

/// The next token of a command's data, read by the current lexer and moving on
/// to the including file when an included file ends; it becomes the reader's
/// most recent word. 1 a token (empty for an empty comma field); 0 none on the
/// lines the line budget allows, or a '/' ended the data of the line; -1 end of
/// the primary input. Unlike `Reader::read_token`, a '/' is not read past.
int read_data_token(Reader& in, std::string& out);

/// The unit of `family` named by the next token on the current line; a word
/// that is not one is pushed back, giving the family's unit of the empty word
/// or null.
Units* read_unit(Reader& in, const UnitFamily* family);

/// `number`, read from the input in `unit`, converted to SI. A number that is
/// finite as typed but not in SI (1e308 bar) is an input error, as the words nan
/// and inf are, and gives the missing value. The missing value passes unchanged. The
/// error names the place `at` when given (the number, when the reader has moved on), else
/// the reader's current place.
double input_to_si(Reader& in, const Units& unit, double number, const InputPlace* at = nullptr);

/// Reads a number and a unit word of one of `count` kinds of quantity, in
/// either order. `names` are the quantity names used in messages, `families`
/// their unit families; the first family that holds the word gives unit and
/// index. A number without a unit word takes the default family's default unit
/// with the error "No Q units specified." at the number (the look for its unit word may
/// have read on to the next line or out of an included file); the number is converted with
/// `input_to_si`. Returns the family index, or -1 when
/// neither number nor unit word follows.
int read_unit_value(UnitValue& result, Reader& in, const char* const* names,
                    const UnitFamily* const* families, int count, int default_index);

/// A temperature and a pressure, each with its unit word, in either order and
/// each optional. A number without a unit word is the quantity not yet read; a
/// repeated quantity replaces the value read before. Values not given are left
/// as they were.
void read_temperature_and_pressure(Reader& in, UnitValue& temperature, UnitValue& pressure);

}  // namespace torquinal
