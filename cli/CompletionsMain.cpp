// tembra-completions bash|zsh: the completion script for that shell, written from the
// verbs and options tembra parses. Run at build time; the scripts are installed.
#include "cli/Commands.h"
#include "cli/Completion.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    const std::string shell = argc == 2 ? argv[1] : "";
    if (shell != "bash" && shell != "zsh") {
        std::fprintf(stderr, "usage: tembra-completions bash|zsh\n");
        return 2;
    }
    std::ostringstream out, err;
    cli::TContext ctx { out, err };
    CLI::App app(cli::TembraDescription, "tembra");
    cli::AddTembraVerbs(app, ctx);
    std::cout << (shell == "bash" ? cli::BashCompletion(app) : cli::ZshCompletion(app));
    std::cout.flush();
    return std::cout ? 0 : 1;
}
