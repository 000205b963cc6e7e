#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "base/ptr_to.h"
#include "fluid/charz_commands.h"
#include "fluid/compnent.h"
#include "io/error_list.h"
#include "lab/modifier.h"

namespace torquinal {

class Charz_User;
class Charzation;
class Fitter;
template <class T>
class CompCol;

/// A range of component indices, `first` <= `last` once both were found; -1 for a name that
/// was not recognised.
struct ComponentRange {
    int first = -1;
    int last = -1;

    bool found() const { return first >= 0 && last >= 0; }
    bool contains(int i) const { return first <= i && i <= last; }
    int size() const { return found() ? last - first + 1 : 0; }
};

/// Reads NAME ["-" | "TO" | "THR&" NAME], optionally after the word `lead` ("OF" or "WITH"),
/// resolving the names in `charz` (an input error for a name it does not hold). With a
/// description, " of " and the first name and, for two names, " to " and the second are
/// appended (the stored names, or the words as typed when not found). A word that is no
/// range word is left for the next read.
void read_component_range(Reader& in, const Charzation* charz, const char* lead, ComponentRange& range,
                          std::string* description);

/// Checks that a range read earlier still lies in `charz`: false (with an error of the
/// modifier, at the command's location, naming the first missing component number) when it
/// does not, false without a message when a name was never found (its input error has
/// stopped every evaluation).
bool range_in_charzation(Modifier& modifier, Writer& out, const Command& command, const Charzation* charz,
                         const ComponentRange& range);

/// A property of a range of components (a numeric column of the component table): changed
/// and recorded as given (`Compnent::mark_given`), so that completion treats it as input and
/// recomputes the property paired with it.
class CompMod : public Modifier {
public:
    CompMod(Fitter* fitter, const std::string& verb, Charz_User& owner, const Command& command,
            const CompCol<double>& column);
    /// The range, then the amount in the column's unit family.
    void read(Reader& in);
    void apply(Writer& out) override;

private:
    Charz_User* owner_;
    const Command* command_;
    const CompCol<double>* column_;
    Compnent::Field field_;
    ComponentRange range_;
};

/// The binary interaction parameters between two ranges of components. Every entry of the
/// ranges' cross product (the diagonal excepted) is changed once; an entry whose mirror is
/// not itself changed is copied into it, so a symmetric matrix stays symmetric.
class BIPsMod : public Modifier {
public:
    BIPsMod(Fitter* fitter, const std::string& verb, Charz_User& owner, const Command& command);
    /// The two ranges ("WITH" before the second), then the amount (no unit).
    void read(Reader& in);
    void apply(Writer& out) override;

protected:
    /// The current characterisation with an interaction matrix, or null when the ranges do
    /// not fit it (reported).
    Charzation* prepare(Writer& out);

    Charz_User* owner_;
    const Command* command_;
    ComponentRange range1_;
    ComponentRange range2_;
};

/// Interaction parameters from the Chueh-Prausnitz relation with the amount as exponent:
///   k_jk = 1 - (2 (Vc_j Vc_k)^(1/6) / (Vc_j^(1/3) + Vc_k^(1/3)))^exponent,
/// 0 for an exponent 0 and for components of equal critical volume. Vc is taken from Zc Tc /
/// Pc (Zc = 0.291 - 0.08 omega when neither Zc nor Vc is given), or from the Vc column of a
/// table without a Zc column. A component without a positive critical volume keeps its
/// parameters with the other components (a warning).
class Chueh : public BIPsMod {
public:
    using BIPsMod::BIPsMod;
    void apply(Writer& out) override;

private:
    std::vector<double> volume_root_;   // Vc^(1/6) per component, sized once
    ErrorList problems_;
};

/// The critical volume (m3/kmol) that the Chueh-Prausnitz relation takes for a component;
/// `vc_column_only` when the component table has a Vc column and no Zc column.
double chueh_critical_volume(const Compnent& c, bool vc_column_only);

/// Sub-keywords of a characterisation block that belong to the regression:
///   "VAR&" NAME [V1 [V2 [V3]]]       a regression variable, as at the laboratory level;
///   verb COLUMN [OF] RANGE AMOUNT [UNIT]   a component property ("REP&", "MUL&", "DIV&",
///                                          "INCR&", "DECR&");
///   verb "BIN&"|"BIP&" [OF] RANGE [WITH] RANGE AMOUNT   interaction parameters;
///   "CHU&" [OF] RANGE [WITH] RANGE EXPONENT   Chueh-Prausnitz interaction parameters.
/// The modifications run every time the block's characterisation is built, after its
/// initialisation and before its completion.
struct CharVar_Data {};
struct CharMod_Data {
    DynPtr<Modifier> modifier;
};
struct Chueh_Data {
    DynPtr<Modifier> modifier;
};

template <> void UserCmd<Char_Cmd, CharVar_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Char_Cmd, CharMod_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Char_Cmd, CharMod_Data>::execute(Writer& out);
template <> void UserCmd<Char_Cmd, Chueh_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Char_Cmd, Chueh_Data>::execute(Writer& out);

/// Reads "NAME [V1 [V2 [V3]]]" and defines the regression variable in `fitter` (none: only
/// read): one number fixes the variable, two give the initial value and one bound, three the
/// initial value and both bounds. No number, or numbers running into the end of the input,
/// define nothing; an empty field among the numbers is an input error naming the variable.
void read_regression_variable(Reader& in, Fitter* fitter);

}  // namespace torquinal
