/*
 * Runs a whole input: it reads the commands into a list, then replays that list once per
 * evaluation, with or without a regression around it. run() sets the error limits and drives the
 * fit, and evaluate_model() rebuilds the laboratory before the commands execute, so that no
 * evaluation inherits fluids or saved values from the one before. The commands find their
 * mixtures, cell and saved conditions here, and the residuals they add give the error average at
 * the end. Output levels and message handling are switched on the shared writer as the kind of
 * evaluation requires.
 */
#include "lab/eos_lab.h"

#include <climits>
#include <cmath>

#include "equil/lbc.h"
#include "equil/tension.h"
#include "io/file.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "table/data_column.h"
#include "table/table.h"
#include "table/table_head.h"

namespace torquinal {

namespace {

// One row of the "Variable Definitions" table.
struct RegVarData : Row {
    // The fields from the initial value to the upper bound, and the regression number, stay
    // missing for a variable that is not regressed.
    std::string name;
    double current = kMissing;
    double initial = kMissing;
    double lower = kMissing;
    double upper = kMissing;
    int number = kMissingInt;
    int active_number = kMissingInt;
};

template <class T>
using RegVarHead = TableHead<T>;

// The headings share one layout and differ in field, title and the value that stands for no entry.
template <class T>
RegVarHead<T> reg_var_head(FieldRef<T> field, const char* title, T none)
{
    return RegVarHead<T>(std::move(field), {title}, {}, nullptr, none, none, 0, -6, 8, 6);
}

struct RegVarHeadings {
    RegVarHead<int> number = reg_var_head<int>(&RegVarData::number, "Var Num", kMissingInt);
    RegVarHead<int> active_number = reg_var_head<int>(&RegVarData::active_number, "Reg Var", kMissingInt);
    RegVarHead<std::string> name = reg_var_head<std::string>(&RegVarData::name, "Variable", {});
    RegVarHead<double> current = reg_var_head<double>(&RegVarData::current, "Current", kMissing);
    RegVarHead<double> initial = reg_var_head<double>(&RegVarData::initial, "Initial", kMissing);
    RegVarHead<double> lower = reg_var_head<double>(&RegVarData::lower, "Lower Bound", kMissing);
    RegVarHead<double> upper = reg_var_head<double>(&RegVarData::upper, "Upper Bound", kMissing);
};

// Built on the first call and kept for the rest of the run, so repeated tables use the same
// heading objects.
const RegVarHeadings& reg_var_headings()
{
    static const RegVarHeadings headings;
    return headings;
}

// Gives "1 iteration", but "0 iterations" and "2 iterations".
std::string plural(int n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Either file may be absent, in which case its level is skipped.
void set_levels(Writer& out, int console, int output)
{
    if (out.console != nullptr) out.console->output_level = console;
    if (out.output != nullptr) out.output->output_level = output;
}

// Silences the writer's warnings and errors for one evaluation, however it ends.
class QuietMessages {
public:
    QuietMessages(Writer& out, bool quiet) : out_(out) { out_.quiet_messages = quiet; }
    // Restores false and not the earlier setting, so two of these scopes must not be nested on one
    // writer.
    ~QuietMessages() { out_.quiet_messages = false; }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    Writer& out_;
};

// Records the writer's messages in a tally for as long as it lives.
class TallyScope {
public:
    // The writer keeps the address of the tally, which must therefore outlive this scope; run()
    // declares the tally first for that reason.
    TallyScope(Writer& out, MessageTally& tally) : out_(out) { out_.tally = &tally; }
    ~TallyScope() { out_.tally = nullptr; }
    TallyScope(const TallyScope&) = delete;
    TallyScope& operator=(const TallyScope&) = delete;

private:
    Writer& out_;
};

void write_kept_back(Writer& out, MessageTally& tally)
{
    // The tally is detached before it is written out, so that its own lines are not recorded in it
    // again.
    out.tally = nullptr;
    tally.write_kept_back(out.messages(),
                          {"Messages raised only in the regression's step evaluations.",
                           "Those evaluations write nothing; each message is shown once with its count."});
}

}  // namespace

EOSLab::EOSLab()
{
    // Top-level commands are stored, to be executed in every evaluation.
    immediate = false;
    // Makes the predefined mixtures and the cell, without which cell() would have nothing to
    // return while the input is read.
    reset();
}

EOSLab::~EOSLab() = default;

// A local static exists from the first call on, so a key that registers during static
// initialisation finds the table whatever the order of the source files.
KeywordTable& EOSLab::keyword_table()
{
    static KeywordTable table;
    return table;
}

void EOSLab::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

// The first table that knows the word wins, so a word of the laboratory's own hides the same word
// in the other two.
CmdKey* EOSLab::find_keyword(const std::string& word)
{
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    if (CmdKey* key = Charz_User::find_keyword(word)) return key;
    return Reporter::find_keyword(word);
}

// Compares addresses to find the handle that shares ownership. A characterisation outside the list
// is only borrowed, so its owner must keep it alive for as long as the handle is used.
PtrTo<Charzation> EOSLab::handle_of(Charzation* charz) const
{
    if (charz == nullptr) return {};
    for (const DynPtr<Charzation>& held : charzations_) {
        if (held.get() == charz) return held;
    }
    return PtrTo<Charzation>::borrow(charz);
}

Charzation* EOSLab::current_charzation(Charzation* charz)
{
    Charz_User::current_charzation(charz);
    // The base class may just have changed the current characterisation, so the comparison comes
    // after its call. The cell can still be empty here, before the first reset has made one.
    if (cell_ && cell_->charzation() != Charz_User::current_) cell_->set_charzation(handle_of(Charz_User::current_));
    return Charz_User::current_;
}

std::vector<double> EOSLab::fluid_amounts(const Charzation& charz, ErrorList& errors)
{
    // The zeros are the answer for the early returns below; a negative component count is taken as
    // 0.
    std::vector<double> amounts(static_cast<std::size_t>(std::max(charz.count(), 0)), 0.0);
    if (!feed) return amounts;
    if (feed->charzation() == &charz) {
        amounts.assign(feed->moles().begin(), feed->moles().end());
        return amounts;
    }
    // The conversion works on a copy because the feed itself must stay on its own characterisation
    // for the commands that follow.
    Tank copy(*feed);
    try {
        copy.convert(&charz);
    } catch (const UnconvertedTank& failure) {
        errors.add_error(copy.conversion_message("The feed stream", &charz, failure.reason));
        return amounts;
    }
    amounts.assign(copy.moles().begin(), copy.moles().end());
    return amounts;
}

UnitValue EOSLab::current_temperature()
{
    return cell_ ? cell_->temperature : UnitValue();
}

// The order matters: the base reset settles the current characterisation, the emptied map makes
// get_mixture() create new tanks, and the cell then takes the handles of those tanks. The flag for
// the default temperature warning is left as it is, so the warning is not repeated in later
// evaluations.
void EOSLab::reset()
{
    Charz_User::reset();
    saved_temperatures.clear();
    saved_pressures.clear();
    saved_depths.clear();
    mixtures.clear();
    separators.clear();
    processes.clear();
    collectors.clear();

    feed = get_mixture("FEED");
    eql = get_mixture("EQL&");
    eqv = get_mixture("EQV&");
    nfl = get_mixture("NFL&");
    nfv = get_mixture("NFV&");
    inj = get_mixture("INJ&");

    // The cell borrows the calculation list, which is a member of the laboratory and is not to be
    // freed through this handle.
    cell_ = DynPtr<PVTCell>(new PVTCell(feed, eql, eqv, nfl, nfv, PtrTo<ErrorList>::borrow(&calc_errors)));

    set_current_viscometer(DynPtr<Viscometer>(new LBC()));
    set_current_tension(DynPtr<Tension>(new Sugden()));
}

void EOSLab::check_default_temperature()
{
    // The flag is set only when the warning is really raised, so a calculation that finds a chosen
    // temperature leaves the check open for later ones.
    if (default_temperature_reported_ || !cell_->default_temperature()) return;
    default_temperature_reported_ = true;
    const UnitValue& t = cell_->temperature;
    calc_errors.add_warning("No command set the temperature; the laboratory's default of " +
                            format_general(t.display(), 6) + " " + t.unit_label() + " is used");
}

bool EOSLab::final_evaluation_running() const
{
    return in_final_evaluation();
}

PtrTo<Tank> EOSLab::get_mixture(const std::string& name)
{
    // An existing tank is emptied in place, so handles taken earlier refer to the emptied mixture
    // as well.
    if (DynPtr<Tank>* held = mixtures.find(name)) {
        (*held)->reset(Charz_User::current_);
        return *held;
    }
    std::string stream_name = name;
    // The map key keeps the '&' and the stream name drops it: "EQL&" is found under that name but
    // its stream is called "EQL".
    if (!stream_name.empty() && stream_name.back() == '&') stream_name.pop_back();
    DynPtr<Tank> made(new Tank(stream_name, Charz_User::current_));
    mixtures[name] = made;
    return made;
}

PtrTo<Tank> EOSLab::find_mixture(const std::string& name) const
{
    const DynPtr<Tank>* held = mixtures.find(name);
    return held != nullptr ? PtrTo<Tank>(*held) : PtrTo<Tank>();
}

// The map returns the address of its entry, hence the second dereference; an unknown name gives
// null.
Sep* EOSLab::find_separator(const std::string& name) const
{
    Sep* const* held = separators.find(name);
    return held != nullptr ? *held : nullptr;
}

Process* EOSLab::find_process(const std::string& name) const
{
    Process* const* held = processes.find(name);
    return held != nullptr ? *held : nullptr;
}

Collector* EOSLab::find_collector(const std::string& name) const
{
    Collector* const* held = collectors.find(name);
    return held != nullptr ? *held : nullptr;
}

void EOSLab::run(Reader& in, Writer& out)
{
    RunCounters& counters = *out.counters;
    // The limit of 1 is there for the check just below, which ends the run if errors were counted
    // before reading began. The limit of 20 then lets reading go on past the first mistake and
    // report several.
    counters.error_limit = 1;
    counters.warning_limit = 50;
    if (counters.must_stop()) throw FatalError();
    counters.error_limit = 20;

    interpret(in);
    // Every file the run reads is known: the output file takes what was written so far and
    // shows the calculations as they go (unless the input named it: then it is kept).
    OutFile::settle_outputs();

    // Any error counted while reading now stops the run at the first evaluation.
    counters.error_limit = 1;
    // The same warning may come back in each evaluation of a long regression, so warnings no
    // longer stop the run.
    counters.warning_limit = INT_MAX;

    // With nothing to fit, one final evaluation does all the work and its messages are written
    // directly.
    if (!has_active_variables()) {
        evaluate(out, regression_errors, kFinalEvaluation);
        return;
    }

    // The step evaluations write nothing, so a message raised only there would be counted
    // and never read: after the final evaluation each such message is shown once.
    MessageTally tally;
    const TallyScope scope(out, tally);
    try {
        write_note(out.messages(), "Start of regression.");
        fit(out, regression_errors);
        regression_errors.flush(out, "regression", "", verdict_heading);
        // The count is capped, so a counter at 21 with a maximum of 20 is reported as 20
        // iterations.
        const int iterations = std::min(this->iterations(), max_iterations());
        write_note(out.messages(), "Regression finished after " + plural(iterations, "iteration") + " (" +
                                       plural(evaluations(), "evaluation") + ").");
        evaluate(out, regression_errors, kFinalEvaluation);
    } catch (const FatalError&) {
        // A fatal stop would otherwise lose the messages of the silent evaluations, so they are
        // written before the exception goes on to the caller.
        write_kept_back(out, tally);
        throw;
    }
    write_kept_back(out, tally);
}

void EOSLab::evaluate_model(Writer& out, ErrorList&, int kind)
{
    RunCounters& counters = *out.counters;
    // This check still uses the limit set earlier: 1 after reading, or the allowance given to the
    // previous evaluation. The new limit must not be set before it.
    if (counters.must_stop()) throw FatalError();
    // Each evaluation may add 20 errors to those already counted: 3 so far gives a limit of 23.
    // Near INT_MAX the sum would overflow, so the limit stays there.
    counters.error_limit = counters.errors < INT_MAX - 20 ? counters.errors + 20 : INT_MAX;

    // Only the initial and the final evaluation write; the others run silently.
    if (out.console != nullptr) out.console->threshold = 1;
    if (out.output != nullptr) out.output->threshold = 3;
    const bool loud = kind == kInitialEvaluation || kind == kFinalEvaluation;
    set_levels(out, loud ? 1 : 0, loud ? 3 : 0);
    // The warnings and errors of the silent evaluations are counted, not written: a problem
    // raised in every evaluation shows in the initial and the final one.
    const QuietMessages quiet(out, !loud);

    reset();
    // The commands are reset in a pass of their own, because counters shared between commands
    // would restart in mid-evaluation if each reset came just before its execute().
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->reset(out);

    // The variable table shows the progress of a regression, also in its silent steps.
    const int table_output = kind == kDerivativeEvaluation ? 0 : 3;
    set_levels(out, 1, table_output);
    print_variables(out.results());
    // Back to the levels of this kind of evaluation, so that the commands of a silent one write
    // nothing.
    set_levels(out, loud ? 1 : 0, loud ? 3 : 0);

    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->execute(out);

    set_levels(out, 1, table_output);
    // The residuals were added by the commands just executed; without measurements there is no
    // average to report.
    const int m = static_cast<int>(residuals().size());
    if (m >= 1) {
        // A measurement whose error overflows makes the average meaningless: say so, never "inf %".
        const double rms = weighted_rms();
        write_note(out.messages(), std::isfinite(rms) ? format_general(rms, 4) + " % RMS average weighted error for " +
                                                            plural(m, "measurement") + "."
                                                      : "The RMS average weighted error for " + plural(m, "measurement") +
                                                            " could not be calculated.");
        flush_output_list(out.messages());
    }
}

void EOSLab::print_variables(const OutputList& list)
{
    const int count = variable_count();
    // Nothing is built when there are no variables or nobody would see the table.
    if (count == 0 || !output_list_active(list)) return;

    const bool any_active = has_active_variables();
    std::string title = "Variable Definitions";
    if (any_active) {
        if (last_kind() == kInitialEvaluation) {
            title = "Initial Variable Definitions";
        } else if (last_kind() == kFinalEvaluation) {
            title = "Final Variable Definitions";
        } else {
            title = "Variable Definitions (for iteration " + std::to_string(std::min(iterations(), max_iterations())) +
                    ", evaluation " + std::to_string(evaluations()) + ")";
        }
    }
    write_lines(list, {title, std::string(title.size(), '=')}, 2, 1);

    const RegVarHeadings& h = reg_var_headings();
    Table table;
    // Columns depend on the state of the run: without active variables just the number, name and
    // current value are shown, and the initial evaluation leaves out the "Initial" column.
    table.find_or_add_column(h.number, nullptr);
    if (any_active) table.find_or_add_column(h.active_number, nullptr);
    table.find_or_add_column(h.name, nullptr);
    table.find_or_add_column(h.current, nullptr);
    if (any_active) {
        if (last_kind() != kInitialEvaluation) table.find_or_add_column(h.initial, nullptr);
        table.find_or_add_column(h.lower, nullptr);
        table.find_or_add_column(h.upper, nullptr);
    }
    int active_number = 0;
    for (int i = 0; i < count; ++i) {
        RegVarData row;
        row.number = i + 1;
        row.name = variable_name(i);
        row.current = current_value(i);
        // Regressed variables get a second, gapless number. With three variables of which the
        // second is fixed, "Var Num" runs 1, 2, 3 while "Reg Var" holds 1, no entry and 2.
        if (is_regressed(i)) {
            row.active_number = ++active_number;
            row.initial = initial_value(i);
            row.lower = lower_bound(i);
            row.upper = upper_bound(i);
        }
        table.set_row(row, static_cast<std::size_t>(i));
    }
    table.set_independent(true);
    table.print(list, 2, 1, 0);
    owe_blank_lines(list, 2);
}

}  // namespace torquinal
