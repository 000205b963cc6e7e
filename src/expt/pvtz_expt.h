#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "command/key_user.h"
#include "command/keyword.h"
#include "base/ptr_to.h"
#include "expt/expt_columns.h"
#include "table/table.h"

namespace torquinal {

class Charzation;
class Command;
class EOSLab;
class Reader;
class Writer;

/// The experiment heads of the characterisation in use, shared by every experiment of the
/// process. The working dictionary is the heading dictionary of every measured-data table:
/// the fixed heads of one catalogue plus the per-component heads of one characterisation.
/// Component heads are made while experiments are read and kept for the whole run; every
/// evaluation re-enters them in the order they were made.
struct ExptColumnState {
    KeywordTable dictionary;
    /// Every per-component head made in the run, in order of making; never shortened.
    std::vector<PtrTo<ExptCompCol>> heads;
    /// The catalogue and characterisation the dictionary was last built for.
    const KeywordTable* catalog = nullptr;
    const Charzation* charzation = nullptr;
    /// Numbers the experiments: raised by every parse and by every run; 0 at each evaluation.
    int counter = 0;
    /// The experiment whose dictionary the working dictionary holds since its last run.
    const void* loaded = nullptr;
    /// Lumps of the characterisation that have heads.
    int lump_count = 0;
};

ExptColumnState& expt_column_state();

/// Starts the head state afresh for a new laboratory: the dictionary is rebuilt by the next
/// experiment and new heads are made for its characterisation (heads already made stay alive,
/// since tables may still refer to them). One program run reads one input, so only a process
/// that runs several laboratories, such as a test, needs it.
void restart_expt_column_state();

/// An experiment read from its command block: an identifier ("ID"), a measured-data table
/// whose columns are experiment heads, and the number of per-component heads its reading
/// made. Only ever built as the base of an experiment kind.
class PVTzExpt : public virtual Key_User {
public:
    PVTzExpt();
    ~PVTzExpt() override;

    /// Reads the block: sub-keywords (general directives too), then one or more tables
    /// (merged by column position), then "END"; makes the component heads the
    /// characterisation needs first, and gives the table a "Stage" column when it has none.
    virtual void parse_data_table(Command& command, EOSLab& lab, Reader& in);
    /// Evaluation reset of the shared head state: counter 0, no characterisation.
    virtual void reset();
    /// First step of a run: raises the counter, rebuilds the dictionary when the catalogue
    /// or the characterisation changed since the last experiment, and re-enters this
    /// experiment's own component heads.
    virtual void prepare_component_columns(EOSLab& lab, Writer& out);
    /// The catalogue of this experiment kind.
    virtual const KeywordTable& column_catalog() const;
    /// Heads of every component of the state's characterisation (eleven templates each).
    virtual void add_component_columns(Reader* in);
    /// Heads of the lumps that have none yet (sixteen templates each).
    virtual void add_pseudo_columns(Reader* in);

    /// The experiment's own sub-keywords ("ID").
    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    std::string identifier;
    Table measured;
    /// The number of component heads made while this experiment's block was read.
    int component_head_count = 0;

private:
    // The working dictionary as this experiment's reading left it: the catalogue's heads and
    // the component heads of its characterisation. A run loads it instead of entering every
    // component head again, which would cost more than the run's calculations.
    KeywordTable dictionary_;

    // Enters every spelling of the head into the working dictionary; false when one collided
    // with an entry. While the input is read (`in` given) that is an input error naming both.
    bool enter_head(ExptCompCol& head, Reader* in);
    void make_heads(const std::string& label_name, const std::string& spelling_name, std::size_t index,
                    std::size_t lump_index, bool lump, Reader* in);
};

/// "ID" (whole word) in an experiment block: the next word, a quoted text keeping its blanks,
/// becomes the experiment's identifier.
struct Expt_ID_Data {};

template <> void UserCmd<PVTzExpt, Expt_ID_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
