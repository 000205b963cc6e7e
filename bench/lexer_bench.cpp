/*
 * Times two input steps separately: reading a generated deck to its end through a fresh reader,
 * and looking up words in a keyword table filled before timing starts.
 */
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "command/keyword.h"
#include "io/file.h"
#include "io/reader.h"
#include "io/writer.h"

namespace torquinal {
namespace {

// Tokens and numbers of a table-like deck, as the interpreter and the table
// readers consume them.
void read_deck(benchmark::State& state)
{
    std::string deck;
    for (int i = 0; i < 1000; ++i) deck += "C7+  215.3  0.8412  3*0.25 , 1.5D3 ; comment\n";
    for (auto _ : state) {
        std::istringstream text(deck);
        // Works on the buffer of `text`, so `text` must outlive it; rebuilding both restarts the
        // deck, and that setup is timed too.
        InFile in(text.rdbuf());
        RunCounters counters;
        Writer writer(&counters, nullptr, nullptr);
        Reader reader(writer, in);
        std::string token;
        double value = 0;
        int items = 0;
        // Caps a run at 100,000 passes, 100 for each of the 1,000 rows, should the reader never
        // report an end.
        for (int guard = 0; guard < 100000; ++guard) {
            // A number is tried first; anything else falls through to the token read, whose
            // failure ends the loop.
            if (reader.read_double(value) == 1) {
                ++items;
                continue;
            }
            if (reader.read_token(token) != 1) break;
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(deck.size()));
}
BENCHMARK(read_deck);

void find_keyword(benchmark::State& state)
{
    static const char* const spellings[] = {"TEMP&", "PRES&", "FLASH", "SATP&", "PSAT&", "DEWP&", "MW/SG",
                                            "ECHO",  "TABS",  "EOF",   "END",   "INCL&", "CD",    "DEF&"};
    KeywordTable table;
    for (const char* s : spellings) table.insert(new Keyword{s}, 0);
    const char* const words[] = {"temperature", "flash", "include", "unknownword", "psat"};
    for (auto _ : state) {
        // One iteration is five lookups, so divide the reported time by five.
        for (const char* w : words) benchmark::DoNotOptimize(table.find(w));
    }
}
BENCHMARK(find_keyword);

}  // namespace
}  // namespace torquinal
