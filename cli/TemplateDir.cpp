#include "cli/TemplateDir.h"

#include "addin/templates/TemplateTable.h"
#include "cli/Commands.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <cerrno>
#include <sys/stat.h>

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

namespace {

// dir as the user would type it: without the trailing "/" a DIR argument gets.
std::string Typed(const std::string& dir)
{
    return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

} // namespace

std::string InitCommand(const std::string& dir)
{
    return "tembra templates init " + ShellWord(Typed(dir.empty() ? std::string(".") : dir));
}

void RequireTemplateFile(const std::string& dir)
{
    const std::string path = addin::TemplateFilePath(dir);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw platform::Exception(path + ": " + platform::NotRegularFileError().Message());
        return;
    }
    const int err = errno;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (err == ELOOP)
        throw platform::Exception(path + " is a symbolic link in a loop: following it never reaches a file");
    if (err == ENOENT && !ec) {
        // The table is made where the link leads (the Debian package's link leads to
        // /var/lib/tembra, which its postinst fills).
        const std::filesystem::path lead = (std::filesystem::path(dir.empty() ? "." : dir) / target).lexically_normal();
        const std::string where = lead.has_parent_path() ? lead.parent_path().string() : std::string(".");
        if (lead.filename() == addin::TemplateFileName)
            throw platform::Exception(path + " is a symbolic link to " + target.string() + ", which does not exist ("
                + InitCommand(where) + " makes it)");
        throw platform::Exception(path + " is a symbolic link to " + target.string() + ", which does not exist");
    }
    if (err == ENOENT)
        throw platform::Exception("there is no " + path + " (" + InitCommand(dir) + " makes one)");
    throw platform::Exception(path + ": " + platform::InOutErrorFromErrno(err).Message());
}

} // namespace cli
