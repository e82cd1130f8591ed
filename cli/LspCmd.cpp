// tembra lsp: the language server on standard input and output.
#include "cli/Commands.h"

#include "lsp/Server.h"
#include "platform/Application.h"

#include <ostream>
#include <unistd.h>

namespace {

constexpr const char* Usage = "usage: tembra lsp [--stdio] [--templates DIR]\n";

} // namespace

int RunLspCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    lsp::TServerOptions options;
    // Without --templates, the table the add-in reads: beside the program.
    options.TemplateDir = platform::ExtractFilePath(platform::Application().ExeName());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--stdio") {
            continue; // what clients pass to ask for standard input and output, the only channel
        } else if (args[i] == "--templates" && i + 1 < args.size()) {
            options.TemplateDir = args[++i];
            if (!options.TemplateDir.empty() && options.TemplateDir.back() != '/')
                options.TemplateDir += '/';
        } else if (args[i] == "-h" || args[i] == "--help") {
            out << Usage;
            return 0;
        } else {
            err << Usage;
            return 2;
        }
    }
    out.flush();
    return lsp::RunServer(STDIN_FILENO, STDOUT_FILENO, options);
}
