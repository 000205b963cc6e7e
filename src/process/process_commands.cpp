/*
 * Turns the words of a process block into stages, products and feed links. The registrations tie
 * each word to the class whose block may hold it, and the parse bodies pass results up through
 * `owner`: a qualifier sets the fractions of its feed entry, the entry adds the link to its stage,
 * and the finished stage joins the process. A source must therefore stand earlier in the input
 * than what it feeds.
 */
#include "process/process_commands.h"

#include "io/reader.h"
#include "io/writer.h"
#include "process/sep.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Process_Data> process_key{"PROC&"};
const RegisterKey<Process, Stage_Data> stage_key{"STAGE"};
const RegisterKey<Process, Product_Data> product_key{"PROD&"};
const RegisterKey<Stage, StgFeed_Data> feed_key{"FEED"};
const RegisterKey<StgFeed_Cmd, StgAnd_Data> and_key{"AND", "FEED"};
const RegisterKey<StgAnd_Cmd, FeedLiq_Data> liquid_key{"LIQ&", "OIL"};
const RegisterKey<StgAnd_Cmd, FeedVap_Data> vapor_key{"VAP&", "GAS"};
const RegisterKey<StgAnd_Cmd, FeedAll_Data> all_key{"ALL", "TOT&"};
const RegisterKey<SepStage, StgSep_Data> stage_sep_key{"SEP", "SEPA&"};

// The optional fraction of a qualifier on the same line: 1 when none is given. A negative
// fraction would take fluid out of a stage's feed.
double qualifier_fraction(Reader& in)
{
    double fraction = 1.0;
    // Keeps the read on this line, so that a number opening the next line is not taken as the
    // fraction.
    const LineAllowance this_line_only(in, 0);
    in.read_double(fraction);
    if (fraction < 0.0) {
        in.input_error("Feed fractions cannot be negative.");
        fraction = 0.0;
    }
    return fraction;
}

}  // namespace

template <>
void UserCmd<EOSLab, Process_Data>::parse(Reader& in, const std::string&)
{
    const std::string name = in.word_on_line();
    process = DynPtr<Process>(new Process(name, owner));
    std::string word;
    process->read_block(in, word, true);
    // Runs after the whole block, because the default products depend on which phases the links
    // have marked as used.
    process->finish();
    owner->processes[name] = process.get();
}

template <>
void UserCmd<EOSLab, Process_Data>::reset(Writer&)
{
}

template <>
void UserCmd<EOSLab, Process_Data>::execute(Writer& out)
{
    if (process) process->describe(*owner, out);
}

template <>
void UserCmd<Process, Stage_Data>::parse(Reader& in, const std::string&)
{
    const DynPtr<SepStage> stage(new SepStage(in.word_on_line(), owner));
    stage->parse(in);
    // Added only once parsed: during parsing the process's last stage is still the previous one,
    // which is what a stage without a link takes its liquid from.
    owner->add_stage(in, stage);
}

template <>
void UserCmd<Process, Product_Data>::parse(Reader& in, const std::string&)
{
    const DynPtr<OutStage> product(new OutStage(in.word_on_line(), owner));
    product->parse(in);
    owner->add_product(in, product);
}

template <>
void UserCmd<Stage, StgFeed_Data>::parse(Reader& in, const std::string&)
{
    // "FEED" itself is the list's first entry.
    in.push_back();
    std::string word;
    read_block(in, word, false);
}

template <>
void UserCmd<StgFeed_Cmd, StgAnd_Data>::parse(Reader& in, const std::string&)
{
    const std::string source = in.word_on_line();
    std::string word;
    // The qualifier has to be read before the link is added, since it overwrites this entry's
    // `liquid` and `vapor`, both 1 until then.
    read_option(in, word);
    if (owner->owner->add_feed_by_name(source, liquid, vapor)) return;
    in.fatal_error({"Process stage \"" + source + "\" not recognized.", location()});
}

template <>
void UserCmd<StgAnd_Cmd, FeedLiq_Data>::parse(Reader& in, const std::string&)
{
    owner->liquid = qualifier_fraction(in);
    // The other phase must be zeroed, as it starts at 1: "LIQ 0.4" gives 0.4 and 0.
    owner->vapor = 0.0;
}

template <>
void UserCmd<StgAnd_Cmd, FeedVap_Data>::parse(Reader& in, const std::string&)
{
    owner->vapor = qualifier_fraction(in);
    owner->liquid = 0.0;
}

template <>
void UserCmd<StgAnd_Cmd, FeedAll_Data>::parse(Reader& in, const std::string&)
{
    owner->liquid = qualifier_fraction(in);
    // Equal fractions mean a share of the source's total feed, so "ALL 0.5" takes half of it.
    owner->vapor = owner->liquid;
}

template <>
void UserCmd<SepStage, StgSep_Data>::parse(Reader& in, const std::string&)
{
    const std::string name = in.word_on_line();
    Sep* sep = owner->process()->owner_lab()->find_separator(name);
    if (sep == nullptr) {
        std::vector<std::string> lines{"Separator \"" + name + "\" is undefined."};
        for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
        in.error(lines, 80);
    }
    // An undefined separator is reported and stored as null, so readers of the pointer have to
    // allow for that.
    owner->set_separator(sep);
}

}  // namespace torquinal
