#include "cli/TemplateDir.h"

#include "platform/Application.h"

#include <filesystem>
#include <system_error>

namespace cli {

// Beside this program stands tembra-ide itself (the build) or a link to it (an
// installation: bin/tembra-ide -> ../lib/tembra/tembra-ide); the add-in reads the table
// beside tembra-ide's real executable. Without either, this program's own directory.
std::string DefaultTemplateDir()
{
    const std::string self = platform::Application().ExeName();
    std::error_code error;
    const std::filesystem::path ide =
        std::filesystem::canonical(std::filesystem::path(self).parent_path() / "tembra-ide", error);
    if (error)
        return platform::ExtractFilePath(self);
    std::string dir = ide.parent_path().string();
    return dir.back() == '/' ? dir : dir + "/";
}

std::string TemplateDirArg(const std::string& given)
{
    if (given.empty())
        return DefaultTemplateDir();
    return given.back() == '/' ? given : given + "/";
}

} // namespace cli
