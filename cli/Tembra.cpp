#include "cli/Commands.h"

#include "cli/Output.h"
#include "platform/Exceptions.h"
#include "tembra/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string CommandPath(CLI::App& app)
{
    std::string path;
    for (CLI::App* at = &app; at; at = at->get_parent())
        path = at->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// The "Usage:" line of app's help, for a usage error.
std::string UsageLine(CLI::App& app)
{
    const std::string help = app.get_parent() ? app.help(CommandPath(*app.get_parent())) : app.help();
    const size_t start = help.find("Usage: ");
    if (start == std::string::npos)
        return std::string();
    return help.substr(start, help.find('\n', start) - start + 1);
}

// The deepest subcommand the words chose: the one a usage error is about.
CLI::App* Chosen(CLI::App& app)
{
    CLI::App* at = &app;
    for (;;) {
        const auto subs = at->get_subcommands();
        if (subs.empty())
            return at;
        at = subs.front();
    }
}

// The verb named name, or null.
CLI::App* FindVerb(CLI::App& app, const std::string& name)
{
    const auto found = app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
}

} // namespace

namespace cli {

std::string ShellWord(const std::string& word)
{
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789/._+,:@%=-") == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void AddTembraVerbs(CLI::App& app, TContext& ctx)
{
    app.set_version_flag("--version", std::string("tembra ") + tembra::Version, "Print the version and exit");
    app.require_subcommand(1);
    AddTagsVerb(app, ctx);
    AddRefsVerb(app, ctx);
    AddCtagsVerb(app, ctx);
    AddSettingsVerb(app, ctx);
    AddTemplatesVerb(app, ctx);
    AddLspVerb(app, ctx);

    auto helpWords = std::make_shared<std::vector<std::string>>();
    CLI::App* help = app.add_subcommand("help", "Print the options of a verb (or of tembra) and exit");
    help->add_option("VERB", *helpWords, "The verb, and its subverb (templates import)")->type_name("");
    help->callback([helpWords, &app, &ctx] {
        CLI::App* about = &app;
        std::string asked;
        for (const std::string& word : *helpWords) {
            asked += (asked.empty() ? "" : " ") + word;
            about = FindVerb(*about, word);
            if (!about) {
                ctx.Err << "tembra: help: unknown command '" << asked << "'\n";
                ctx.Status = 2;
                return;
            }
        }
        // The program's own help, not that of the "help" verb that is running.
        ctx.Out << (about == &app ? app.get_formatter()->make_help(&app, "tembra", CLI::AppFormatMode::Normal)
                                  : about->help(CommandPath(*about->get_parent())));
    });

    app.footer("Run 'tembra help VERB' or 'tembra VERB --help' for a verb's options.");
}

} // namespace cli

namespace {

int Run(const CommandArgs& words, std::ostream& out, std::ostream& err)
{
    cli::TContext ctx {out, err};
    CLI::App app(cli::TembraDescription, "tembra");
    cli::AddTembraVerbs(app, ctx);

    // An unknown first word is named as such, not as an "unexpected argument".
    if (!words.empty() && words[0].size() > 0 && words[0][0] != '-' && !FindVerb(app, words[0])) {
        err << "tembra: unknown command '" << words[0] << "'\n" << UsageLine(app);
        return 2;
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend()); // as CLI11 takes them
    for (auto& w : reversed)
        if (w.size() > 3 && w.starts_with("--") && w.back() == '=' && w.find('=') == w.size() - 1)
            w += cli::EmptyValue;
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        CLI::App& chosen = *Chosen(app);
        err << CommandPath(chosen) << ": " << e.what() << '\n' << UsageLine(chosen);
        return 2;
    } catch (const platform::Exception& e) {
        // A verb reports its own errors; this is only the last guard.
        err << "tembra: " << e.Message() << '\n';
        return 1;
    }
    return ctx.Status;
}

} // namespace

int RunTembra(const CommandArgs& words, std::ostream& out, std::ostream& err)
{
    const int status = Run(words, out, err);
    // Whatever the verb: output that did not reach its place is a failure, said once
    // (a verb that found it already reported it and failed).
    out.flush();
    if (!out && status == 0) {
        err << "tembra: " << cli::OutputFailure(out) << '\n';
        return 1;
    }
    return status;
}
