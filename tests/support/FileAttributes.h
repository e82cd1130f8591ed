// A file's ACL and extended attributes as the real tools (getfacl, setfacl, getfattr,
// setfattr of the acl and attr packages) show and set them.
#pragma once

#include "tests/support/Shell.h"

#include <filesystem>
#include <string>

namespace testing_support {

// The ACL and every extended attribute, as getfacl and getfattr print them.
inline std::string Attributes(const std::string& path)
{
    const TRun run = Shell("getfacl --absolute-names " + Quote(path) + " && getfattr --absolute-names -d -m - " +
                           Quote(path));
    return run.Status == 0 ? run.Out : "getfacl/getfattr failed: " + run.Err;
}

// Why ACLs and user extended attributes cannot be tried in dir; empty when they can.
inline std::string WhyNoAttributes(const std::string& dir)
{
    if (Shell("command -v setfacl && command -v setfattr && command -v getfattr").Status != 0)
        return "setfacl, setfattr or getfattr is not installed (packages acl and attr)";
    const std::string probe = dir + "/.probe";
    WriteFile(probe, "");
    const TRun acl = Shell("setfacl -m u:4242:rw " + Quote(probe));
    const TRun xattr = Shell("setfattr -n user.probe -v 1 " + Quote(probe));
    std::filesystem::remove(probe);
    if (acl.Status != 0)
        return "the file system of " + dir + " has no POSIX ACLs: " + acl.Err;
    if (xattr.Status != 0)
        return "the file system of " + dir + " has no user extended attributes: " + xattr.Err;
    return std::string();
}

} // namespace testing_support
