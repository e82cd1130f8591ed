// file: URIs and the paths they name.
#pragma once

#include <string>

namespace lsp {

// The local path of a file: URI; empty for any other URI.
std::string PathOfUri(const std::string& uri);
std::string UriOfPath(const std::string& path);

} // namespace lsp
