#pragma once

#include <memory>
#include <string>

#include "command/key_user.h"
#include "io/file.h"
#include "lab/eos_lab.h"
#include "equil/tpz_set.h"
#include "process/black_oil.h"

namespace torquinal {

class Collector;
class Process;

/// "BLACK&" ... "END": one black-oil table of a collector's states through a surface
/// process, generated in the final evaluation and written to the ".bot" file.
struct BlackOil_Data {
    std::string id;
    Collector* collector = nullptr;
    Process* process = nullptr;
    BO_UnitSet units;
    int version = 2;
    int unit_set = UNITS_UNDEF;
    PressureSet pressures;   ///< as typed, in the unit of `units.pressure`
    /// Typed pressures (Pa) left out beside one typed before them, within the tolerance.
    std::vector<BO_PressureChange> dropped_pressures;
    bool plot = false;
    bool eclipse = false;
    bool sensor = false;

    void apply_metric_units();
    void apply_field_units();
    void apply_lab_units();
};

struct BO_ID_Data {};
struct BO_Coll_Data {};
struct BO_Proc_Data {};
struct BO_Pres_Data {};
struct BO_Version_Data {};
struct BO_Plot_Data {};
struct BO_Eclipse_Data {};
struct BO_Sensor_Data {};
/// "UNIT&" [METRIC|DEFAULT|FIELD|LAB&]: the preset chosen (METRIC when none).
struct BO_Units_Data {
    int preset = UNITS_UNDEF;
};
struct Metric_Data {};
struct Field_Data {};
struct Lab_Data {};

using BlackOil_Cmd = UserCmd<EOSLab, BlackOil_Data>;
using BO_Units_Cmd = UserCmd<BlackOil_Cmd, BO_Units_Data>;

template <> void UserCmd<EOSLab, BlackOil_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, BlackOil_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, BlackOil_Data>::execute(Writer& out);
template <> void UserCmd<BlackOil_Cmd, BO_ID_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Coll_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Proc_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Pres_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Version_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Plot_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Eclipse_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Sensor_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BlackOil_Cmd, BO_Units_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BO_Units_Cmd, Metric_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BO_Units_Cmd, Field_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BO_Units_Cmd, Lab_Data>::parse(Reader& in, const std::string& word);

/// Keeps the laboratory's current characterisation and the cell's state and options while a
/// table is generated, and puts them back: `restore` when the table is done, the destructor
/// when a fatal message ends the run half-way.
class BO_LabKeeper {
public:
    explicit BO_LabKeeper(EOSLab& lab);
    BO_LabKeeper(const BO_LabKeeper&) = delete;
    BO_LabKeeper& operator=(const BO_LabKeeper&) = delete;
    ~BO_LabKeeper();

    /// The snapshot back, flashed once from its own K-values without stability tests so that
    /// the solver's working state is the one the snapshot was taken from, then put back again;
    /// the three-phase warnings of the restored state are posted again.
    void restore();

private:
    void put_back();

    EOSLab& lab_;
    PVTCell& cell_;
    Charzation* current_;
    const TPzSet snapshot_;
    const Init2 init2_;
    const TestLevel test1_;
    const TestLevel test2_;
    bool restored_ = false;
};

/// The tab-separated table file of the run (open once, kept to the end); null until opened.
OutFile* black_oil_table_file();
/// Closes the ".bot", ".ecl" and ".ssr" files of the run (the run's finish does it); a later
/// table opens them afresh.
void close_black_oil_files();

}  // namespace torquinal
