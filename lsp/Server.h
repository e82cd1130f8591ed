// The language server: the Language Server Protocol 3.17 over two byte streams
// (JSON-RPC with Content-Length framing), on the add-in's own analysis, templates,
// header texts and settings, and on the project-wide declaration index.
#pragma once

#include "lsp/Log.h"

#include <cstddef>
#include <string>

namespace lsp {

struct TServerOptions {
    std::string TemplateDir; // where Tembra.db is, ending with "/"
    int Threads = 0;         // worker threads; 0 for one per core
    // The exit notification ends the process at once, whatever work still runs (a read
    // that hangs in the kernel cannot hold it up). Off, RunServer returns instead, once
    // the work has ended: for a server inside another program.
    bool EndProcessOnExit = true;
    // The most units the workspace index reads (initializationOptions may set another).
    size_t MaxIndexedUnits = 50000;
    TLogLevel LogLevel = TLogLevel::Info;
};

// Serves one client reading in and writing out until the exit notification or the end
// of the input; returns the exit status: 0 after a shutdown request, 1 without one.
// Logs to the client (window/logMessage) once initialized, see Log.h.
int RunServer(int in, int out, const TServerOptions& options);

} // namespace lsp
