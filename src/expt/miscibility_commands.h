#pragma once

#include <functional>
#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

class CalcSection;

/// The largest number of cells (contacts) a miscibility command accepts, either sign; a count
/// beyond it is an input error. The work of a scan grows faster than the count: an MMP of 300
/// cells on an eight-component oil takes about 3 s, one of 1000 cells 15 s. Sensible counts
/// lie far below it (50 when none is given; the scans extrapolate to infinitely many cells).
inline constexpr int kMaxMiscibilityCells = 300;

/// "MCM" [cells]: the multi-contact miscibility tests of the feed and "INJ&" at the cell's
/// temperature and pressure. Sub-keywords "ID" word, "CELLS"/"STAGES" n.
struct MCM_Data {
    std::string id;
    int cells = 0;
};
/// "MMP" [cells]: the minimum miscibility pressure. Sub-keywords as "MCM" and "DAT&"/"MEAS&"
/// pressure [unit] ["WT"/"WGT"/"WGH&"/"WEIG&" weight].
struct MMP_Data {
    std::string id;
    UnitValue measured;
    double weight = 1.0;
    int cells = 0;
};
/// "MME" lean rich [cells]: the minimum miscibility enrichment of the lean injectant with the
/// rich one (mixture or component names). Sub-keywords as "MMP", the datum an enrichment.
struct MME_Data {
    std::string id;
    std::string lean;
    std::string rich;
    UnitValue measured;
    double weight = 1.0;
    int cells = 0;
};

struct MCM_ID_Data {};
struct MCM_Cells_Data {};
struct MMP_ID_Data {};
struct MMP_Cells_Data {};
struct MMP_Datum_Data {};
struct MME_ID_Data {};
struct MME_Cells_Data {};
struct MME_Datum_Data {};

using MCMCmd = UserCmd<EOSLab, MCM_Data>;
using MMPCmd = UserCmd<EOSLab, MMP_Data>;
using MMECmd = UserCmd<EOSLab, MME_Data>;

template <> void MCMCmd::parse(Reader& in, const std::string& word);
template <> void MCMCmd::reset(Writer& out);
template <> void MCMCmd::execute(Writer& out);
template <> void MMPCmd::parse(Reader& in, const std::string& word);
template <> void MMPCmd::reset(Writer& out);
template <> void MMPCmd::execute(Writer& out);
template <> void MMECmd::parse(Reader& in, const std::string& word);
template <> void MMECmd::reset(Writer& out);
template <> void MMECmd::execute(Writer& out);

template <> void UserCmd<MCMCmd, MCM_ID_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MCMCmd, MCM_Cells_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMPCmd, MMP_ID_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMPCmd, MMP_Cells_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMPCmd, MMP_Datum_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMECmd, MME_ID_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMECmd, MME_Cells_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MMECmd, MME_Datum_Data>::parse(Reader& in, const std::string& word);

/// Runs a miscibility calculation in its open section. A stream without moles or a component
/// outside a stream met inside the run ends only this calculation: the error box "Unable to
/// perform <section>." with the command's location and the reason; the run's guards have put
/// the cell's feed, options and "INJ&" back by then, and the next command runs.
void run_miscibility(const Command& command, EOSLab& lab, Writer& out, const CalcSection& section,
                     const std::function<void()>& run);

}  // namespace torquinal
