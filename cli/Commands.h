// The tembra command: one CLI11 application with a subcommand per verb. Each verb
// adds its subcommand, options and callback; the callback does the work and sets the
// exit status: 0 done, 1 failed (message on Err), 2 wrong usage (message on Err).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

using CommandArgs = std::vector<std::string>;

namespace cli {

// What a long option given an empty value ("--extras=", as editors pass it to a ctags
// program) holds: CLI11 would otherwise take the next word as the value.
constexpr const char* EmptyValue = "\x1f";
inline std::string ValueOf(const std::string& value) { return value == EmptyValue ? std::string() : value; }

// What a verb's callback writes to and reports through.
struct TContext {
    std::ostream& Out;
    std::ostream& Err;
    int Status = 0;
};

inline constexpr const char* TembraDescription =
    "Tembra's command line: the add-in's source analysis and templates, for scripts and other editors.";

// Every verb of tembra on app (made with TembraDescription, named "tembra"), with its
// options and the callbacks that run it: what RunTembra parses, and what the shell
// completions are written from.
void AddTembraVerbs(CLI::App& app, TContext& ctx);

void AddTagsVerb(CLI::App& app, TContext& ctx);
void AddRefsVerb(CLI::App& app, TContext& ctx);
void AddCtagsVerb(CLI::App& app, TContext& ctx);
void AddSettingsVerb(CLI::App& app, TContext& ctx);
void AddTemplatesVerb(CLI::App& app, TContext& ctx);
void AddLspVerb(CLI::App& app, TContext& ctx);

// word as a shell takes it back: as it is when it holds only the characters of plain
// paths, else single-quoted.
std::string ShellWord(const std::string& word);

// The names `settings set` and `unset` take, in the order `settings` prints them.
std::vector<std::string> SettingNames();

} // namespace cli

// Runs the command line after the program's name (words as main received them) and
// returns the exit status. --help and help VERB print to out; usage errors go to err
// with status 2.
int RunTembra(const CommandArgs& words, std::ostream& out, std::ostream& err);
