/*
 * Carries a fluid through separator stages and mixes what leaves them into products. Stages and
 * products hold links, each a source with a liquid and a vapour share, where a null source means
 * the laboratory's cell. Running takes the stages in list order, each mixing its feed from its
 * sources' cells and separating it in its own cell, and then the products, which mix and flash
 * their fluid. A stage's feed tank is shared with its cell, so filling the tank sets up the
 * calculation. Links also mark which phases are taken, and the default products follow from those
 * marks.
 */
#include "process/process.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "equil/eos_solver.h"
#include "fluid/charzation.h"
#include "base/num_constants.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/eos_lab.h"
#include "process/sep.h"

namespace torquinal {

namespace {

// A trace of the incipient phase that a stage fed only by absent phases still receives.
constexpr double kTraceFloor = 0x1p-104;

DynPtr<Tank> stage_stream(const std::string& stage, const char* part)
{
    return DynPtr<Tank>(new Tank("stage \"" + stage + "\" " + part));
}

std::string source_subject(const char* kind, const std::string& name, const std::string& process)
{
    return "A source fluid of " + std::string(kind) + " \"" + name + "\" of process \"" + process + "\"";
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Stage

Stage::Stage(const std::string& name, Process* process)
    : name_(name), process_(process), feed_(stage_stream(name, "feed")), liquid_(stage_stream(name, "liquid")),
      vapor_(stage_stream(name, "vapor")), nfl_(stage_stream(name, "NFL")), nfv_(stage_stream(name, "NFV")),
      cell_(feed_, liquid_, vapor_, nfl_, nfv_, PtrTo<ErrorList>())
{
}

Stage::~Stage() = default;

KeywordTable& Stage::keyword_table()
{
    // Built on first use, so keywords can be registered during static initialisation whatever the
    // order of the source files.
    static KeywordTable table;
    return table;
}

void Stage::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* Stage::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

void Stage::parse(Reader& in)
{
    std::string word;
    read_block(in, word, true);
    // Explicit links from the block replace the default altogether.
    if (!links_.empty()) return;
    // The default source is the liquid of the last stage added, or the whole laboratory fluid for
    // a first stage. This stage must not be in the process's list yet, or it would become its own
    // source.
    if (SepStage* last = process_->last_stage())
        add_feed(last, 1.0, 0.0);
    else
        add_feed(nullptr, 1.0, 1.0);
}

// Links with both shares zero are dropped and so leave no use mark; callers can therefore find the
// link list still empty afterwards.
void Stage::add_feed(SepStage* source, double liquid, double vapor)
{
    if (liquid == 0.0 && vapor == 0.0) return;
    links_.push_back(StgAmts{source, liquid, vapor});
    if (source != nullptr) source->mark_used(liquid != 0.0, vapor != 0.0);
}

bool Stage::add_feed_by_name(const std::string& name, double liquid, double vapor)
{
    SepStage* source = process_->find_stage(name);
    // Stage names are looked up first, so "IN&" means the laboratory's cell only if no stage bears
    // that name.
    if (source == nullptr && keyword_compare("IN&", name.c_str()) != 0) return false;
    add_feed(source, liquid, vapor);
    return true;
}

PVTCell& Stage::source_cell(const StgAmts& link) const
{
    return link.source != nullptr ? link.source->pvt_cell() : process_->pvt_cell();
}

void Stage::flush_errors(Writer& out, const char* kind) const
{
    ErrorList& errors = *cell_.error_list;
    // Messages below the reporting threshold are not written and stay in the shared list.
    if (errors.empty() || errors.highest_severity < out.report_threshold) return;
    errors.flush(out, std::string(kind) + " \"" + name_ + "\" of process \"" + process_->name() + "\"", "",
                 verdict_heading);
}

// -------------------------------------------------------------------------------------------
// Separator stage

SepStage::SepStage(const std::string& name, Process* process) : Stage(name, process) {}

KeywordTable& SepStage::keyword_table()
{
    static KeywordTable table;
    return table;
}

void SepStage::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* SepStage::find_keyword(const std::string& word)
{
    // The separator stage's own keywords win over those common to all stages.
    if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) return key;
    return Stage::find_keyword(word);
}

void SepStage::parse(Reader& in)
{
    Stage::parse(in);
    // The separator can only be set by the block just read, or before it; without one the stage
    // could not run, so reading ends here.
    if (sep_ != nullptr) return;
    std::vector<std::string> lines{"No separator for process stage \"" + name_ + "\"."};
    for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
    in.fatal_error(lines);
}

void SepStage::mark_used(bool liquid, bool vapor)
{
    // The marks are only ever added to, so one link taking the liquid is enough, whatever later
    // links take.
    liquid_used_ = liquid_used_ || liquid;
    vapor_used_ = vapor_used_ || vapor;
}

bool SepStage::has_liquid_feed() const
{
    // A link to the laboratory's cell counts whatever its liquid share.
    return std::any_of(links_.begin(), links_.end(),
                       [](const StgAmts& link) { return link.liquid > 0.0 || link.source == nullptr; });
}

Charzation* SepStage::charzation() const
{
    return sep_ != nullptr ? sep_->charzation() : nullptr;
}

void SepStage::bind_cell()
{
    const PVTCell& lab = process_->pvt_cell();
    // The error list is shared with the laboratory's cell, while the characterisation comes from
    // the separator and may differ from the laboratory's.
    cell_.error_list = lab.error_list;
    cell_.temperature = lab.temperature;
    cell_.pressure = lab.pressure;
    cell_.depth = lab.depth;
    cell_.feed_phase = lab.feed_phase;
    cell_.liquid = lab.liquid;
    cell_.vapor = lab.vapor;
    cell_.feed_scale = lab.feed_scale;
    cell_.init2 = lab.init2;
    cell_.test1 = lab.test1;
    cell_.test2 = lab.test2;
    cell_.three_phase_level = lab.three_phase_level;
    cell_.set_charzation(sep_ != nullptr ? sep_->charzation_handle() : PtrTo<Charzation>());
}

// Mixes the feed from all links in the separator's characterisation and returns false if any
// stream could not be converted. For example, a link taking only liquid from an all-vapour source
// of scale 5 adds nothing in pass 1; pass 2 adds 5 * 2^-104 of the incipient liquid, which gives a
// composition although the recorded feed scale stays 0.
bool SepStage::build_feed()
{
    ErrorList& errors = *cell_.error_list;
    const Charzation* charz = charzation();
    bool converted = true;
    // Pass 1 takes the phases as they are. When that leaves the feed empty, pass 2 takes
    // absent phases as a trace of their incipient composition, and tiny source amounts as
    // the trace amount, so that the stage still has a composition to separate.
    double floor = -DBL_MAX;
    for (int pass = 1; pass <= 2; ++pass) {
        feed_->reset(charz);
        for (const StgAmts& link : links_) {
            const PVTCell& c = source_cell(link);
            double E = c.feed_scale;
            // In pass 1 the floor is hugely negative, so this never applies; in pass 2 a tiny
            // scale is raised to the floor with its sign kept.
            if (std::fabs(E) < floor) E = E >= 0.0 ? floor : -floor;
            const Tank* stream = c.feed.get();
            try {
                // Equal shares of both phases are simply that share of the whole feed, so the
                // phase split is not needed.
                if (link.liquid == link.vapor) {
                    feed_->add_scaled(*stream, link.liquid * E);
                    continue;
                }
                double H = c.clamped_liquid_fraction();
                stream = c.eql.get();
                if (!(H > 0.0)) {
                    stream = c.nfl.get();
                    // Pass 1 leaves a zero fraction at zero, while pass 2 lifts it to the trace.
                    H = std::max(H, floor);
                }
                feed_->add_scaled(*stream, E * link.liquid * H);
                double J = c.clamped_vapor_fraction();
                stream = c.eqv.get();
                if (!(J > 0.0)) {
                    stream = c.nfv.get();
                    J = std::max(J, floor);
                }
                feed_->add_scaled(*stream, E * link.vapor * J);
            } catch (const UnconvertedTank& failure) {
                // The variable stream still points at the tank being added when the exception
                // came, so the message describes the right one. The loop goes on, so that further
                // links can report their failures too.
                errors.add_error(stream->conversion_message(source_subject("stage", name_, process_->name()), charz,
                                                            failure.reason));
                converted = false;
            } catch (const BadMW&) {
                errors.add_error(stream->conversion_message(source_subject("stage", name_, process_->name()), charz,
                                                            "a component without molecular weight"));
                converted = false;
            }
        }
        // Only the true amount is recorded; a trace from pass 2 must not count as moles flowing
        // through the stage.
        if (pass == 1) cell_.feed_scale = feed_->total_moles();
        // A failed conversion also ends the loop, since a second pass would report the same
        // failure again.
        if (feed_->total_moles() != 0.0 || !converted) break;
        floor = kTraceFloor;
    }
    return converted;
}

void SepStage::run(Writer& out)
{
    cell_.error_list = process_->pvt_cell().error_list;
    ErrorList& errors = *cell_.error_list;
    bool separated = false;
    if (build_feed() && errors.highest_severity < 3) {
        // The amount is already kept in feed_scale, so the tank can be reduced to a composition;
        // an empty tank has nothing to normalise.
        if (feed_->total_moles() != 0.0) feed_->normalize(0.0);
        separated = sep_->separate(cell_);
    }
    // Later stages and products read this cell, so a failed separation must not leave them the
    // phases of an earlier run.
    if (!separated) clear_phase_results(cell_);
    if (separated && output_list_active(out.results()))
        cell_.write_flash_table(out.results(),
                                "Process Stage \"" + name_ + "\" (Separator: \"" + sep_->name() + "\")", true, '-');
    flush_errors(out, "stage");
}

// -------------------------------------------------------------------------------------------
// Product

OutStage::OutStage(const std::string& name, Process* process) : Stage(name, process)
{
    // Goes with the ln K values that build_fluid copies from the last source just before its
    // flash.
    cell_.init2 = Init2::previous;
    cell_.test1 = TestLevel::trivial;
    cell_.test2 = TestLevel::never;
}

bool OutStage::single_source() const
{
    // Also true when there are no links, since the comparison is then never made.
    return std::all_of(links_.begin(), links_.end(),
                       [&](const StgAmts& link) { return link.source == links_.front().source; });
}

Charzation* OutStage::charzation() const
{
    if (links_.empty()) return nullptr;
    // The last link decides, in step with build_fluid, which ends in the last source's
    // characterisation.
    const StgAmts& last = links_.back();
    return last.source != nullptr ? last.source->charzation() : process_->pvt_cell().charzation();
}

// Mixes the linked phases, flashes the mixture at the last source's conditions and fills in the
// fluid's properties. Throws BadTank when there are no links, and lets conversion failures pass to
// the caller.
void OutStage::build_fluid(ProductFluid& fluid)
{
    if (links_.empty()) throw BadTank{};
    const PVTCell* c = nullptr;
    const StgAmts* last = nullptr;
    double a = 0.0;
    double b = 0.0;
    for (const StgAmts& link : links_) {
        const bool first = c == nullptr;
        c = &source_cell(link);
        last = &link;
        b = c->clamped_liquid_fraction() * link.liquid;
        a = c->clamped_vapor_fraction() * link.vapor;
        // The first source sets the characterisation; for each later one the mixture so far is
        // converted to that source's before its phases are added.
        if (first)
            feed_->reset(c->charzation());
        else
            feed_->convert(c->charzation());
        feed_->add_moles_of(*c->eql, b * c->feed_scale);
        feed_->add_moles_of(*c->eqv, a * c->feed_scale);
    }
    // Temperature, pressure, starting K-values and characterisation are the last source's.
    fluid.temperature = c->temperature;
    fluid.pressure = c->pressure;

    // Taken before the feed is scaled below, as this is the real amount of product.
    fluid.moles = feed_->total_moles();
    if (fluid.moles != 0.0) {
        feed_->normalize(0.0);
    } else if (a + b != 0.0) {
        // The total is zero although the last source has the wanted phases, for instance when its
        // scale is 0. Its phases are then mixed by their fractions: b = 0.3 and a = 0.1 give 0.75
        // liquid and 0.25 vapour.
        feed_->reset(c->charzation());
        feed_->add_moles_of(*c->eql, b / (a + b));
        feed_->add_moles_of(*c->eqv, a / (a + b));
    } else {
        // Nothing of the wanted phases exists in the last source, so the incipient phase with the
        // larger share supplies the composition; a tie goes to the liquid.
        feed_->assign(std::fabs(last->liquid) >= std::fabs(last->vapor) ? *c->nfl : *c->nfv);
        feed_->normalize(0.0);
    }
    fluid.composition.assign(feed_->moles().begin(), feed_->moles().end());

    cell_.set_charzation(c->charzation_handle());
    cell_.error_list = process_->pvt_cell().error_list;
    cell_.set_temperature(fluid.temperature);
    cell_.set_pressure(fluid.pressure);
    // The two arrays may differ in length, so only the part they have in common is copied.
    const std::size_t n = std::min(cell_.ln_k.size(), c->ln_k.size());
    std::copy(c->ln_k.begin(), c->ln_k.begin() + std::ptrdiff_t(n), cell_.ln_k.begin());
    cell_.set_key_components();
    cell_.flash();

    // Needs the scaled feed, which makes the mass one per mole instead of that of the whole
    // product.
    fluid.mw = feed_->total_mass();
    const double Z = cell_.overall_z();
    const double T = cell_.temperature.value;
    // Real-gas law, density = P * M / (Z * R * T); a Z or T that is not positive gives 0 instead
    // of a meaningless quotient.
    fluid.density = Z > 0.0 && T > 0.0 ? cell_.pressure.value * fluid.mw / (Z * kGasConstant * T) : 0.0;
}

void OutStage::run(Writer& out)
{
    cell_.error_list = process_->pvt_cell().error_list;
    ErrorList& errors = *cell_.error_list;
    bool built = false;
    try {
        build_fluid(fluid_);
        built = true;
    } catch (const BadTank&) {
        errors.add_error("Product \"" + name_ + "\" of process \"" + process_->name() + "\" received no fluid");
    } catch (const UnconvertedTank& failure) {
        errors.add_error(feed_->conversion_message(source_subject("product", name_, process_->name()),
                                                   charzation(), failure.reason));
    } catch (const BadMW&) {
        errors.add_error(feed_->conversion_message(source_subject("product", name_, process_->name()),
                                                   charzation(), "a component without molecular weight"));
    }
    if (!built) {
        fluid_.moles = 0.0;
        // Empties the feed but keeps its characterisation.
        feed_->reset(feed_->charzation());
        clear_phase_results(cell_);
    }
    // The tank now holds a composition only, so the scale carries the product's amount.
    cell_.feed_scale = fluid_.moles;
    if (built && output_list_active(out.results()))
        cell_.write_flash_table(out.results(), "Process Product \"" + name_ + "\"", true, '-');
    flush_errors(out, "product");
}

// -------------------------------------------------------------------------------------------
// Process

Process::Process(const std::string& name, EOSLab* lab) : name_(name), lab_(lab) {}

Process::~Process() = default;

KeywordTable& Process::keyword_table()
{
    static KeywordTable table;
    return table;
}

void Process::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* Process::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

SepStage* Process::find_stage(const std::string& name) const
{
    // The index holds pointers, so find returns a pointer to a pointer, null for an unknown name.
    SepStage* const* held = stage_index_.find(name);
    return held != nullptr ? *held : nullptr;
}

OutStage* Process::find_product(const std::string& name) const
{
    OutStage* const* held = product_index_.find(name);
    return held != nullptr ? *held : nullptr;
}

SepStage* Process::last_stage() const
{
    return stages_.empty() ? nullptr : stages_.back().get();
}

namespace {

template <class T>
void add_unique(Reader& in, const PtrTo<T>& stage, NameMap<T*>& index, std::vector<PtrTo<T>>& list,
                const char* kind)
{
    // Indexing creates a null slot for a new name, which tells it apart from a taken one. Adding
    // the same object twice does nothing; another object under a taken name is a fatal input
    // error.
    T*& slot = index[stage->name()];
    if (slot == nullptr) {
        slot = stage.get();
        list.push_back(stage);
        return;
    }
    if (slot == stage.get()) return;
    std::vector<std::string> lines{"Duplicate process " + std::string(kind) + " \"" + stage->name() + "\"."};
    for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
    in.fatal_error(lines);
}

}  // namespace

void Process::add_stage(Reader& in, const PtrTo<SepStage>& stage)
{
    add_unique(in, stage, stage_index_, stages_, "stage");
}

void Process::add_product(Reader& in, const PtrTo<OutStage>& product)
{
    add_unique(in, product, product_index_, products_, "product");
}

// Adds the default oil and gas products where the input defined none. Call it once all stages and
// products are read, since it relies on their use marks. With three stages each fed by the liquid
// of the one before, oil takes the liquid of the third and gas the vapour of all three.
void Process::finish()
{
    if (find_product("OIL") == nullptr) {
        DynPtr<OutStage> oil(new OutStage("Oil", this));
        SepStage* source = nullptr;
        for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
            // Searching from the last stage backwards, this skips stages whose liquid is already
            // taken or that receive none. If no stage is left, the source stays null and oil draws
            // on the laboratory's cell.
            if ((*it)->liquid_used() || !(*it)->has_liquid_feed()) continue;
            source = it->get();
            break;
        }
        oil->add_feed(source, 1.0, 0.0);
        product_index_["Oil"] = oil.get();
        products_.push_back(oil);
    }
    if (find_product("GAS") == nullptr) {
        DynPtr<OutStage> gas(new OutStage("Gas", this));
        for (const PtrTo<SepStage>& stage : stages_)
            if (!stage->vapor_used()) gas->add_feed(stage.get(), 0.0, 1.0);
        // When every stage's vapour is already taken, gas falls back to the vapour of the
        // laboratory's cell.
        if (gas->links().empty()) gas->add_feed(nullptr, 0.0, 1.0);
        product_index_["Gas"] = gas.get();
        products_.push_back(gas);
    }
}

PVTCell& Process::pvt_cell() const
{
    return lab_->cell();
}

void Process::run(Writer& out)
{
    // A stage reads the finished cells of its sources, so it must stand after them in the list;
    // products come last because they may draw on any stage.
    for (const PtrTo<SepStage>& stage : stages_) stage->run(out);
    for (const PtrTo<OutStage>& product : products_) product->run(out);
}

}  // namespace torquinal
