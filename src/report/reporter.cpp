/*
 * Keeps one keyword table for all Reporter objects, built on first use so that commands can
 * register during static initialisation.
 */
#include "report/reporter.h"

namespace torquinal {

Reporter::Reporter() = default;

Reporter::~Reporter() = default;

CmdKey* Reporter::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

KeywordTable& Reporter::keyword_table()
{
    static KeywordTable table;
    return table;
}

void Reporter::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

}  // namespace torquinal
