#pragma once

#include <string>

#include "command/key_user.h"

namespace torquinal {

/// The command context of the report commands "PLOT&", "LATEX", "CLEARTAB&",
/// "CLEARFIG&" and "CLEARPAG&". It has no data of its own; the laboratory
/// derives from it and searches its table after its own.
class Reporter : public virtual Key_User {
public:
    Reporter();
    ~Reporter() override;

    /// Searches the report commands' table only.
    CmdKey* find_keyword(const std::string& word) override;

    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);
};

}  // namespace torquinal
