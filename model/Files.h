// Small path helpers the model's readers share.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace model {

// The folder of a path: "." for a bare name, "/" for a file at the root.
inline std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// True for an existing folder; a path that cannot be examined is no folder.
inline bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace model
