#include "tests/support/StoreEnv.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testing_support {

StoreEnv::StoreEnv() : StoreEnv(std::string()) {}

StoreEnv::StoreEnv(const std::string& parent) : FDir(parent.empty() ? TempDir() : TempDir(parent))
{
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        FOld = old;
    ::setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
}

StoreEnv::~StoreEnv()
{
    if (FOld)
        ::setenv("XDG_CONFIG_HOME", FOld->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

void StoreEnv::WriteStore(const std::string& bytes) const
{
    std::filesystem::create_directories(StoreDir());
    WriteFile(StoreFile(), bytes);
}

std::string StoreEnv::ListStoreDir() const
{
    std::string out;
    for (const auto& n : Entries(StoreDir()))
        out += (out.empty() ? "" : " ") + n;
    return out;
}

std::string StoreEnv::BadFile() const
{
    std::vector<std::string> found;
    for (const auto& n : Entries(StoreDir()))
        if (n.rfind("registry.reg.bad-", 0) == 0)
            found.push_back(StoreDir() + "/" + n);
    return found.size() == 1 ? found[0] : std::string();
}

} // namespace testing_support
