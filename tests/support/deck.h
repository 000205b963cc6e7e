#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "io/file.h"
#include "io/reader.h"
#include "io/writer.h"

namespace torquinal::testing {

/// A reader and writer on string streams with counters of their own: the
/// deck is read as standard input, messages go to `console_text` and
/// `output_text`, results to `output_text`.
struct DeckRun {
    explicit DeckRun(const std::string& deck, int error_limit = 1000, int warning_limit = 1000)
        : input(deck)
    {
        counters.error_limit = error_limit;
        counters.warning_limit = warning_limit;
        reader = std::make_unique<Reader>(writer, in);
    }

    std::string console() const { return console_text.str(); }
    std::string output() const { return output_text.str(); }
    /// The next word of the deck, "<none>" at its end.
    std::string next_word()
    {
        std::string word;
        return reader->read_token(word) > 0 ? word : std::string("<none>");
    }

    std::istringstream input;
    std::ostringstream console_text;
    std::ostringstream output_text;
    OutFile console_file{console_text};
    OutFile output_file{output_text};
    RunCounters counters;
    Writer writer{&counters, &console_file, &output_file};
    InFile in{input.rdbuf()};
    std::unique_ptr<Reader> reader;
};

/// A deck read into a command owner that stores its top-level commands, as the laboratory
/// does (at once, or later by the test), evaluated on demand as an evaluation of the
/// laboratory runs them: every stored command reset, then every one executed, in input order.
template <class Owner>
struct StoredDeck {
    explicit StoredDeck(const std::string& deck, bool read_now = true) : run(deck)
    {
        owner.immediate = false;
        if (read_now) owner.interpret(*run.reader);
    }

    void reset_commands()
    {
        for (auto& command : owner.commands) command->reset(run.writer);
    }

    /// One evaluation; returns what it wrote.
    std::string evaluate()
    {
        const std::size_t mark = run.output().size();
        reset_commands();
        for (auto& command : owner.commands) command->execute(run.writer);
        return run.output().substr(mark);
    }

    DeckRun run;
    Owner owner;
};

/// A fresh directory under the system's temporary directory, removed afterwards.
struct TempDir {
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "torquinal-test-XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& relative) const { return path + "/" + relative; }
    void write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path p = file(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string path;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace torquinal::testing
