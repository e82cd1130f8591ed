// tembra lsp: the language server on standard input and output.
#include "cli/Commands.h"

#include "cli/TemplateDir.h"
#include "lsp/Log.h"
#include "lsp/Server.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <unistd.h>

namespace cli {

void AddLspVerb(CLI::App& app, TContext& ctx)
{
    CLI::App* verb = app.add_subcommand("lsp", "Serve the Language Server Protocol on standard input and output");
    auto templates = std::make_shared<std::string>();
    verb->add_option("--templates", *templates, "The directory holding Tembra.db (default: beside tembra-ide)")
        ->type_name("DIR");
    // What clients pass to ask for standard input and output, the only channel there is.
    auto stdio = std::make_shared<bool>(false);
    verb->add_flag("--stdio", *stdio, "Talk over standard input and output (the default)");
    auto level = std::make_shared<std::string>("info");
    verb->add_option("--log-level", *level, "The least grave log entries sent to the client (window/logMessage)")
        ->check(CLI::IsMember(lsp::LogLevelNames()))
        ->capture_default_str()
        ->type_name("LEVEL");
    verb->callback([templates, stdio, level, &ctx] {
        lsp::TServerOptions options;
        lsp::LogLevelByName(*level, options.LogLevel);
        // Without --templates, the table the add-in reads.
        options.TemplateDir = TemplateDirArg(*templates);
        ctx.Out.flush();
        ctx.Status = lsp::RunServer(STDIN_FILENO, STDOUT_FILENO, options);
    });
}

} // namespace cli
