// The server's log: standard error only, one line per entry, from any thread.
#pragma once

#include <string>

namespace lsp {

void Log(const std::string& text);

} // namespace lsp
