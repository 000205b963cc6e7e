// Whole-program runs on generated decks whose size grows one thing at a time:
// many distinct mixture and saved-temperature names, deep and long chains of
// included files, and a "DEF&" name that doubles at every level. Each run is
// one process of the real program (its start-up included), so the figures are
// wall-clock times.
//
// TORQUINAL_PROGRAM in the environment runs another build of the program
// instead, e.g. an older one for a before/after comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "support/run_program.h"

namespace torquinal {
namespace {

namespace fs = std::filesystem;

const char* const kFluid =
    "CHAR ONE\n"
    "Comp MW TC PC AF\n"
    "        K  bar\n"
    "C1\n"
    "END\n";

std::string program()
{
    const char* chosen = std::getenv("TORQUINAL_PROGRAM");
    return chosen != nullptr ? std::string(chosen) : std::string(TORQUINAL_BINARY);
}

// One folder per deck under a scratch folder that lives as long as the process.
class Decks {
public:
    Decks()
    {
        std::string pattern = (fs::temp_directory_path() / "torquinal-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    }
    ~Decks()
    {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // The folder of the deck `name`, written by `make` the first time.
    template <class Make>
    std::string folder(const std::string& name, Make make)
    {
        auto found = made_.find(name);
        if (found != made_.end()) return found->second;
        const std::string dir = root_ + "/" + name;
        fs::create_directories(dir);
        make(dir);
        return made_[name] = dir;
    }

private:
    std::string root_;
    std::map<std::string, std::string> made_;
};

Decks& decks()
{
    static Decks instance;
    return instance;
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the program on input.dat in `dir` once per iteration; fails the
// benchmark when the exit code is not the expected one.
void run_deck(benchmark::State& state, const std::string& dir, int expected_exit)
{
    for (auto _ : state) {
        const int code = testing::run_program(program(), dir, {"input.dat", "output.out"}, std::string(),
                                              dir + "/stdout.txt", dir + "/console.txt");
        if (code != expected_exit) {
            state.SkipWithError(("exit code " + std::to_string(code)).c_str());
            break;
        }
    }
}

void distinct_mixture_names(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string dir = decks().folder("qmix" + std::to_string(n), [n](const std::string& d) {
        std::string deck = kFluid;
        for (int i = 0; i < n; ++i) deck += "QMIX M" + std::to_string(i) + " 1 C1\n";
        write_text(d + "/input.dat", deck);
    });
    run_deck(state, dir, 0);
}
BENCHMARK(distinct_mixture_names)->Arg(10000)->Arg(40000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void distinct_saved_temperatures(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string dir = decks().folder("temp" + std::to_string(n), [n](const std::string& d) {
        std::string deck;
        for (int i = 0; i < n; ++i) deck += "TEMP 300 K SAV T" + std::to_string(i) + "\n";
        write_text(d + "/input.dat", deck);
    });
    run_deck(state, dir, 0);
}
BENCHMARK(distinct_saved_temperatures)->Arg(10000)->Arg(40000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// input.dat includes inc1.dat, which includes inc2.dat, ... down to `depth`.
void nested_includes(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const std::string dir = decks().folder("nested" + std::to_string(depth), [depth](const std::string& d) {
        write_text(d + "/input.dat", "INCL inc1.dat\nTEMP 300 K\n");
        for (int i = 1; i <= depth; ++i) {
            std::string text = "TEMP " + std::to_string(200 + i) + " K\n";
            if (i < depth) text += "INCL inc" + std::to_string(i + 1) + ".dat\n";
            text += "PRES 10 bar\n";
            write_text(d + "/inc" + std::to_string(i) + ".dat", text);
        }
    });
    run_deck(state, dir, 0);
}
BENCHMARK(nested_includes)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// input.dat includes the same small file `count` times, one after another.
void sequential_includes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string dir = decks().folder("sequential" + std::to_string(count), [count](const std::string& d) {
        std::string deck;
        for (int i = 0; i < count; ++i) deck += "INCL leaf.dat\n";
        write_text(d + "/input.dat", deck);
        write_text(d + "/leaf.dat", "! a leaf\nTEMP 300 K\n");
    });
    run_deck(state, dir, 0);
}
BENCHMARK(sequential_includes)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "DEF& N0 ?N1??N1?", "DEF& N1 ?N2??N2?", ..., the last name "1": "?N0?" in a
// comment line doubles at every level. 14 levels give 8,192 characters (the
// longest line on the way holds 40,960), which is accepted; 26 levels are
// refused with an input error (exit code 1) once the line passes 65,536.
void doubling_definitions(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const std::string dir = decks().folder("def" + std::to_string(levels), [levels](const std::string& d) {
        std::string deck;
        for (int i = 0; i < levels; ++i) {
            const std::string name = "N" + std::to_string(i);
            const std::string next = "N" + std::to_string(i + 1);
            const std::string text = i + 1 < levels ? "?" + next + "??" + next + "?" : std::string("1");
            deck += "DEF& " + name + " " + text + "\n";
        }
        deck += "! ?N0?\n";
        write_text(d + "/input.dat", deck);
    });
    run_deck(state, dir, levels <= 14 ? 0 : 1);
}
BENCHMARK(doubling_definitions)->Arg(14)->Arg(26)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace torquinal

