// Shell completion for tembra, written from the command tree tembra parses: every verb
// and subverb, every option, and for each value or argument what may stand there (the
// words an option takes, files of the extensions a verb reads, folders, the settings'
// names). tembra-completions prints the scripts at build time; the installed ones are
// those.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// What a shell offers for a value or an argument.
struct TValueHint {
    enum TKind {
        Text,  // anything: nothing is offered
        Word, // one of Words
        File, // a file with one of Extensions (any file when there is none), or a folder
              // to go into; Words too
        Dir,  // a folder
        Verb, // a verb below the ones named before it (tembra help templates ...)
    };
    TKind Kind = Text;
    std::vector<std::string> Words;
    std::vector<std::string> Extensions; // ".pas", lower case
};

// The hint for the option name ("--format", "-f") or the positional argument name
// ("FILE") of the verb at path ("templates import"; "" for tembra itself). Raises
// std::out_of_range for an option or argument the table does not know.
const TValueHint& ValueHint(const std::string& path, const std::string& name);

// Every (path, name) the hint table holds, for the test that holds it to the tree.
std::vector<std::pair<std::string, std::string>> HintedNames();

// The completion scripts for app, the tree AddTembraVerbs made.
std::string BashCompletion(CLI::App& app);
std::string ZshCompletion(CLI::App& app);

} // namespace cli
