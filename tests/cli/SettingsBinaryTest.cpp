// The built tembra command, run as a user runs it.
#include "addin/settings/ExpReg.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

using testing_support::StoreEnv;

namespace {

using addin::TExpRegistry;

struct Result {
    int Status;
    std::string Out;
};

// Runs "tembra ARGS" with the test's XDG_CONFIG_HOME; stderr goes to errFile.
Result RunTembra(const std::string& args, const std::string& errFile)
{
    const std::string command = "'" + testing_support::BinDir() + "/tembra' " + args + " 2>'" + errFile + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(TembraSettings, PrintsTheStoreAsTheAddInReadsIt)
{
    StoreEnv env;
    {
        TExpRegistry settings;
        settings.WriteShortCut(2, 0x4054);
        settings.WriteAuthorTag("JD");
        settings.WriteColor(4, 0x000080FF);
    }
    const std::string errFile = env.ConfigHome() + "/err";
    const Result r = RunTembra("settings", errFile);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(testing_support::ReadFile(errFile), "");
    EXPECT_EQ(r.Out, env.StoreFile() + "\n"
                         "ShortCut1\t0x0000\t\n"
                         "ShortCut2\t0x4054\tCtrl+T\n"
                         "ShortCut3\t0x0000\t\n"
                         "ShortCut4\t0x0000\t\n"
                         "Author\t\n"
                         "AuthorTAG\tJD\n"
                         "Color1\t00FFFFFF\n"
                         "Color2\t00FFFFFF\n"
                         "Color3\t00FFFFFF\n"
                         "Color4\t000080FF\n"
                         "Color5\t00FFFFFF\n");
}

TEST(TembraSettings, AWrongTypeExitsOne)
{
    StoreEnv env;
    env.WriteStore("REGEDIT4\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\n\"Color3\"=\"blue\"\n");
    const std::string errFile = env.ConfigHome() + "/err";
    const Result r = RunTembra("settings", errFile);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(testing_support::ReadFile(errFile), "tembra: settings: Invalid data type for 'Color3'\n");
    EXPECT_NE(r.Out.find("Color2\t00FFFFFF\nColor4\t00FFFFFF\nColor5\t00FFFFFF\n"), std::string::npos) << r.Out;
}

} // namespace
