#pragma once

#include <string>

#include "lab/eos_lab.h"
#include "process/process.h"
#include "process/process_commands.h"
#include "process/sep_commands.h"

namespace torquinal::process_decks {

/// The six-component Peng-Robinson fluid (C1 to nC5 and nC10, all kij 0, no volume
/// translation) as the laboratory's feed: z = 0.5, 0.1, ..., 0.1 (42.69405 g/mol).
inline const std::string kSixFluid = R"(CHAR SIX
Comp   MW        Tc        Pc         AF        VT
                 K         bar
C1     16.0425   190.555   45.98837   0.01131   0
C2     30.07     305.4     48.839     0.098     0
C3     44.097    369.8     42.455     0.152     0
NC4    58.124    425.2     37.997     0.193     0
NC5    72.151    469.6     33.741     0.251     0
NC10   142.286   617.6     21.076     0.49      0
END
MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1
)";

/// The library components of the condensate of data/condensate_cvd.inc, N2 to N-C24 with the
/// interaction parameters of C1 with N2 and CO2, as the characterisation "COND".
inline const std::string kCondensateComponents = R"(CHAR COND
Comp    MW     TC     PC     AF
               K      bar
N2
CO2
C1
C2
C3
N-C4
N-C5
N-C6
N-C10
N-C16
N-C24
BIPS N2 CO2
C1 0.025 0.105
END
)";

inline const double kSixMW[] = {16.0425, 30.07, 44.097, 58.124, 72.151, 142.286};
inline constexpr double kSixFeedMW = 42.69405;

/// Separator "HP" at 40 C and 30 bar, "STO" at 60 F and 1 atm, process "SURF" of the stages
/// S1 ("HP") and S2 ("STO") with the default links and products.
inline const std::string kSurfProcess = R"(TEMP 40 C
PRES 30 bar
SEP HP
END
TEMP 60 F
PRES 1 atm
SEP STO
END
PROC SURF
STAGE S1
  SEP HP
STAGE S2
  SEP STO
END
)";

/// The object of that name defined by one of the deck's commands of data `Data` (the
/// laboratory's maps only hold processes while the input is read).
template <class Data, class Object>
Object* find_defined(EOSLab& lab, const std::string& name, DynPtr<Object> Data::*member)
{
    for (const auto& command : lab.commands) {
        auto* defined = dynamic_cast<UserCmd<EOSLab, Data>*>(command.get());
        if (defined == nullptr) continue;
        const DynPtr<Object>& object = defined->*member;
        if (object && keyword_compare(object->name(), name) == 0) return object.get();
    }
    return nullptr;
}

inline Process* find_process(EOSLab& lab, const std::string& name)
{
    return find_defined(lab, name, &Process_Data::process);
}

inline Sep* find_sep(EOSLab& lab, const std::string& name)
{
    return find_defined(lab, name, &Sep_Data::sep);
}

}  // namespace torquinal::process_decks
