#pragma once

#include <array>
#include <string>
#include <vector>

#include "command/key_user.h"
#include "base/ptr_to.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "lab/name_map.h"
#include "units/units.h"

namespace torquinal {

class Charzation;
class EOSLab;
class Process;
class Reader;
class Sep;
class SepStage;
class Writer;

/// A feed link of a stage or product: the liquid and vapour fractions taken of a source
/// stage's phases (null source: the process input, the laboratory cell). Equal fractions take
/// that share of the source's total feed.
struct StgAmts {
    SepStage* source = nullptr;
    double liquid = 1.0;
    double vapor = 1.0;
};

/// One printed row of the process description: stage or product column, what it takes,
/// characterisation. An empty row prints as a blank line.
using DescribeRow = std::array<std::string, 3>;

/// What a product delivers per mole of process input.
struct ProductFluid {
    std::vector<double> composition;   ///< mole fractions on the product's characterisation
    double moles = 0.0;                ///< kmol per kmol of process input
    double mw = 0.0;                   ///< kg/kmol
    double density = 0.0;              ///< kg/m3 at the product's temperature and pressure
    UnitValue temperature;             ///< K, with the unit of its source
    UnitValue pressure;                ///< Pa, with the unit of its source
};

/// A separator stage or a product of a process: a name, the feed links, five streams of its
/// own ("stage \"X\" feed", liquid, vapor, NFL, NFV) and a cell over them, in which it is
/// separated or flashed. The cell's feed scale is the amount of the stage's feed per mole of
/// process input.
class Stage : public virtual Key_User {
public:
    Stage(const std::string& name, Process* process);
    ~Stage() override;

    /// Reads the stage's sub-keywords up to "END" or the first other word; without a link
    /// the stage takes the liquid of the process's last separator stage, or the whole input
    /// when there is none.
    virtual void parse(Reader& in);
    /// Appends the link {source, liquid, vapor} unless both fractions are 0, marking the
    /// source's liquid and vapour as used by the fractions that are not 0.
    void add_feed(SepStage* source, double liquid, double vapor);
    /// The link to the earlier separator stage of that name, or to the process input for a
    /// name matching "IN&"; false (nothing added) for any other name.
    bool add_feed_by_name(const std::string& name, double liquid, double vapor);
    /// Header rows, one row per fraction of each link, an empty row.
    void describe_rows(std::vector<DescribeRow>& rows) const;
    virtual void bind_cell() {}
    virtual void run(Writer& out) = 0;

    const std::string& name() const { return name_; }
    Process* process() const { return process_; }
    virtual Charzation* charzation() const = 0;
    PVTCell& pvt_cell() { return cell_; }
    const PVTCell& pvt_cell() const { return cell_; }
    const std::vector<StgAmts>& links() const { return links_; }

    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

protected:
    virtual void header_rows(std::vector<DescribeRow>& rows) const = 0;
    void feed_rows(std::vector<DescribeRow>& rows) const;
    /// The cell of a link's source: the source stage's, or the laboratory's for the input.
    PVTCell& source_cell(const StgAmts& link) const;
    /// Writes the problems collected so far under "<kind> \"X\" of process \"Z\"" when they
    /// reach the writer's report threshold.
    void flush_errors(Writer& out, const char* kind) const;

    std::string name_;
    Process* process_;
    std::vector<StgAmts> links_;
    DynPtr<Tank> feed_;
    DynPtr<Tank> liquid_;
    DynPtr<Tank> vapor_;
    DynPtr<Tank> nfl_;
    DynPtr<Tank> nfv_;
    PVTCell cell_;
};

/// A separator stage ("STAGE"): its feed built from the links, separated at its separator.
class SepStage : public Stage {
public:
    SepStage(const std::string& name, Process* process);

    /// `Stage::parse`, then a separator is required (fatal error without one).
    void parse(Reader& in) override;
    /// The laboratory cell's state copied into the stage's cell, which is then bound to the
    /// separator's characterisation over the stage's own streams.
    void bind_cell() override;
    /// Builds the feed (Algorithms of the process run), separates it, writes the stage's
    /// flash table and flushes its problems.
    void run(Writer& out) override;
    /// The feed of the stage from its links, on the separator's characterisation, not yet
    /// normalised; the cell's feed scale becomes its amount. Sources whose phase is absent
    /// contribute, when the feed would otherwise stay empty, a trace of 2^-104 times their
    /// amount of the incipient phase. False when a source could not be converted (reported
    /// as an error naming the stage).
    bool build_feed();
    /// The separator named by "SEP" (null when it was undefined).
    void set_separator(Sep* sep) { sep_ = sep; }
    Sep* separator() const { return sep_; }
    void mark_used(bool liquid, bool vapor);
    /// Some link takes liquid, or comes from the process input.
    bool has_liquid_feed() const;
    bool liquid_used() const { return liquid_used_; }
    bool vapor_used() const { return vapor_used_; }
    Charzation* charzation() const override;

    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

protected:
    void header_rows(std::vector<DescribeRow>& rows) const override;

private:
    Sep* sep_ = nullptr;
    bool liquid_used_ = false;
    bool vapor_used_ = false;
};

/// A product ("PROD&", or the defaults "Oil" and "Gas"): the phases of its links collected
/// into one fluid, normalised, and flashed at the conditions of its last link's source.
class OutStage : public Stage {
public:
    /// The cell's options: INIT2 3 (previous K-values), TEST1 2 (single-phase results always
    /// tested), TEST2 0.
    OutStage(const std::string& name, Process* process);

    /// Builds the product fluid into `fluid`, writes its flash table and flushes its problems.
    /// A product that received no fluid, or whose sources could not be converted, is
    /// reported as an error naming the product; its amount is then 0.
    void run(Writer& out) override;
    /// The product of the last process run: its composition (normalised), its amount per
    /// mole of process input, molecular weight, density at its temperature and pressure (those
    /// of the last link's source), flashed in the product's cell on the source's
    /// characterisation from the source's K-values. Throws BadTank when a stream that has to
    /// be normalised holds no moles, and UnconvertedTank or BadMW when a source cannot be
    /// converted to the last source's characterisation.
    void build_fluid(ProductFluid& fluid);
    /// Every link has the source of the first.
    bool single_source() const;
    Charzation* charzation() const override;
    /// The product as built by the last `run`.
    const ProductFluid& fluid() const { return fluid_; }

protected:
    void header_rows(std::vector<DescribeRow>& rows) const override;

private:
    ProductFluid fluid_;
};

/// A named multi-stage separator process ("PROC&"): separator stages fed from the process
/// input (the laboratory cell's feed and its last flash) or from earlier stages' phases, and
/// products collected from the stages' phases. Built while the input is read; run by "APPLY"
/// "PROC&" and, silently, by the black-oil tables.
class Process : public virtual Key_User {
public:
    Process(const std::string& name, EOSLab* lab);
    ~Process() override;

    const std::string& name() const { return name_; }
    /// The separator stage or the product of that name (letter case ignored); null when absent.
    SepStage* find_stage(const std::string& name) const;
    OutStage* find_product(const std::string& name) const;
    /// The last separator stage added; null when there is none.
    SepStage* last_stage() const;
    /// Appends a stage or product; a second one of the same name is the fatal error
    /// "Duplicate process stage \"X\"." (or "... product ...") with two location lines.
    void add_stage(Reader& in, const PtrTo<SepStage>& stage);
    void add_product(Reader& in, const PtrTo<OutStage>& product);
    /// The default products after the block: "Oil" (when no product matches "OIL") takes the
    /// liquid of the last stage whose liquid is unused and which has liquid feed, else the
    /// input's liquid; "Gas" (when none matches "GAS") the vapour of every stage whose vapour
    /// is unused, else the input's vapour.
    void finish();
    /// Binds every stage's cell to the laboratory's and prints the process description.
    void describe(EOSLab& lab, Writer& out);
    EOSLab* owner_lab() const { return lab_; }
    /// The process input: the laboratory's cell.
    PVTCell& pvt_cell() const;
    /// Every separator stage in order, then every product in order.
    void run(Writer& out);

    const std::vector<PtrTo<SepStage>>& stages() const { return stages_; }
    const std::vector<PtrTo<OutStage>>& products() const { return products_; }

    CmdKey* find_keyword(const std::string& word) override;
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

private:
    void print_description(const OutputList& list) const;

    std::string name_;
    EOSLab* lab_;
    std::vector<PtrTo<SepStage>> stages_;
    NameMap<SepStage*> stage_index_;
    std::vector<PtrTo<OutStage>> products_;
    NameMap<OutStage*> product_index_;
};

}  // namespace torquinal
