// The language server: the Language Server Protocol 3.17 over two byte streams
// (JSON-RPC with Content-Length framing), on the add-in's own analysis, templates,
// header texts and settings, and on the project-wide declaration index.
#pragma once

#include <string>

namespace lsp {

struct TServerOptions {
    std::string TemplateDir; // where Tembra.db is, ending with "/"
    int Threads = 0;         // worker threads; 0 for one per core
};

// Serves one client reading in and writing out until the exit notification or the end
// of the input; returns the exit status: 0 after a shutdown request, 1 without one.
// Logs to standard error only.
int RunServer(int in, int out, const TServerOptions& options);

} // namespace lsp
