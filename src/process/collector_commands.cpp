/*
 * Connects the collector keywords of the input to the collector they fill. Reading a block finds
 * or creates the named collector, and each store keyword then settles its kind and checks the
 * characterisation early, while the input position is still known. Executing flashes the
 * laboratory's cell and stores the result if the error severity allows it. The commands in a block
 * reach the collector through their owner, so they all work on the same one.
 */
#include "process/collector_commands.h"

#include <cstdio>

#include "io/error_list.h"
#include "io/reader.h"
#include "io/writer.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Collect_Data> collect_key{"COLL&"};
const RegisterKey<Collect_Cmd, Coll_Store_Data> store_key{"EQL&", "NFL&", "EQV&", "NFV&"};
const RegisterKey<Collect_Cmd, Coll_Reset_Data> reset_key{"RESET"};

// The token on the rest of the keyword's line, empty when there is none.
std::string name_on_this_line(Reader& in)
{
    const LineAllowance this_line_only(in, 0);
    std::string name;
    if (read_data_token(in, name) <= 0) name.clear();
    return name;
}

std::string collection_subject(int kind)
{
    return std::string(store_kind_name(kind)) + " collection";
}

}  // namespace

std::string collection_state_name(int kind, int line)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", line);
    return std::string(store_kind_name(kind)) + "_Line_" + digits;
}

template <>
void UserCmd<EOSLab, Collect_Data>::parse(Reader& in, const std::string&)
{
    const std::string name = name_on_this_line(in);
    // A borrowed handle leaves ownership with the command that created the collector; the map
    // holds only plain pointers.
    if (Collector* found = owner->find_collector(name)) {
        collector = PtrTo<Collector>::borrow(found);
    } else {
        collector = DynPtr<Collector>(new Collector(name));
        owner->collectors[name] = collector.get();
    }
    std::string word;
    read_block(in, word, true);
}

template <>
void UserCmd<EOSLab, Collect_Data>::reset(Writer& out)
{
    collector->clear();
    Command::reset(out);
}

template <>
void UserCmd<EOSLab, Collect_Data>::execute(Writer& out)
{
    owner->collectors[collector->name] = collector.get();
    Command::execute(out);
}

template <>
void UserCmd<Collect_Cmd, Coll_Store_Data>::parse(Reader& in, const std::string& word)
{
    // The spellings in store-kind order; the word is matched against the first three.
    static const char* const spellings[] = {"EQL&", "NFL&", "EQV&"};
    // NFV is the result when none of the three spellings below matches.
    kind = kStoreNFV;
    for (int k = kStoreEQL; k < kStoreNFV; ++k) {
        if (keyword_compare(spellings[k], word) == 0) {
            kind = k;
            break;
        }
    }
    EOSLab& lab = *owner->owner;
    // Without a characterisation there is nothing a state could belong to.
    if (lab.current_charzation() == nullptr) {
        in.input_error("Collectors cannot store fluids without a prior fluid characterization.");
        return;
    }
    // This check also binds an unbound collector, so a later store keyword with another
    // characterisation is already refused while reading.
    if (!owner->collector->check_charzation(lab.cell()))
        lab.calc_errors.flush(in, collection_subject(kind), location(), validity_heading);
}

template <>
void UserCmd<Collect_Cmd, Coll_Store_Data>::execute(Writer& out)
{
    EOSLab& lab = *owner->owner;
    ErrorList& errors = lab.calc_errors;
    // Emptied first, so that the severity tested below comes from this flash and store, not from
    // earlier work.
    errors.clear();
    PVTCell& cell = lab.cell();
    cell.flash();
    if (errors.highest_severity < 3) owner->collector->store(cell, kind, collection_state_name(kind, line));
    if (errors.highest_severity >= out.report_threshold)
        errors.flush(out, collection_subject(kind), location(), verdict_heading);
}

template <>
void UserCmd<Collect_Cmd, Coll_Reset_Data>::parse(Reader&, const std::string&)
{
    // Clearing while reading also drops the binding made by earlier store keywords, which would
    // otherwise refuse a new characterisation further down the block.
    owner->collector->clear();
}

template <>
void UserCmd<Collect_Cmd, Coll_Reset_Data>::execute(Writer&)
{
    owner->collector->clear();
}

}  // namespace torquinal
