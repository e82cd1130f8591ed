#include "platform/Application.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string TApplication::ExeName() const
{
    if (!FExeName.empty())
        return FExeName;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TApplication& Application()
{
    static TApplication app;
    return app;
}

std::string ExtractFilePath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    if (path.find('/', dot) != std::string::npos)
        return std::string();
    return path.substr(dot);
}

} // namespace platform
