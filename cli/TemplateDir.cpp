#include "cli/TemplateDir.h"

#include "platform/Application.h"

namespace cli {

std::string DefaultTemplateDir() { return platform::ExtractFilePath(platform::Application().ExeName()); }

std::string TemplateDirArg(const std::string& given)
{
    if (given.empty())
        return DefaultTemplateDir();
    return given.back() == '/' ? given : given + "/";
}

} // namespace cli
