// The built tembra command, run as a user runs it.
#include "addin/settings/ExpReg.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Shell.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::StoreEnv;

namespace {

using addin::TExpRegistry;

struct Result {
    int Status;
    std::string Out;
};

// Runs "tembra ARGS" with the test's XDG_CONFIG_HOME; stderr goes to errFile. Without
// tembraArgs, args is the whole command.
Result RunTembra(const std::string& args, const std::string& errFile, bool tembraArgs = true)
{
    const std::string command =
        (tembraArgs ? "'" + testing_support::BinDir() + "/tembra' " : std::string()) + args + " 2>'" + errFile + "'";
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

// Mode 000: the store's own user may not read it (root may read anything, so as root
// the command runs as nobody, the file's owner).
TEST(TembraSettings, AStoreItsUserMayNotReadExitsOneWithTheReason)
{
    StoreEnv env;
    env.WriteStore("REGEDIT4\n");
    ::chmod(env.ConfigHome().c_str(), 0711);
    ::chmod(env.StoreDir().c_str(), 0777);
    if (testing_support::RunAsRoot()) {
        [[maybe_unused]] const int owned = ::chown(env.StoreFile().c_str(), 65534, 65534);
    }
    const testing_support::TOrdinaryUserProgram tembra("tembra", {env.StoreFile()});
    if (!tembra.Why().empty())
        GTEST_SKIP() << tembra.Why();
    ::chmod(env.StoreFile().c_str(), 0);
    const std::string as = tembra.Command("XDG_CONFIG_HOME=" + testing_support::Quote(env.ConfigHome()));
    testing_support::TempDir out;
    const std::string errFile = out.File("err");
    const std::string reason = "tembra: settings: Cannot read " + env.StoreFile() + ": Permission denied\n";
    Result r = RunTembra(as + " settings", errFile, false);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, env.StoreFile() + "\n");
    EXPECT_EQ(testing_support::ReadFile(errFile), reason);
    r = RunTembra(as + " settings set Author Jan", errFile, false);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(testing_support::ReadFile(errFile), reason);
    ::chmod(env.StoreFile().c_str(), 0600);
    EXPECT_EQ(testing_support::ReadFile(env.StoreFile()), "REGEDIT4\n");
}

// Managed dotfiles: the store is a link, and stays one.
TEST(TembraSettings, SetWritesThroughASymlinkedStore)
{
    StoreEnv env;
    std::filesystem::create_directories(env.StoreDir());
    const std::string target = env.ConfigHome() + "/tembra.reg";
    testing_support::WriteFile(target, "REGEDIT4\n");
    std::filesystem::create_symlink(target, env.StoreFile());
    const std::string errFile = env.ConfigHome() + "/err";
    const Result r = RunTembra("settings set Color3 00123456", errFile);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(testing_support::ReadFile(errFile), "");
    EXPECT_TRUE(std::filesystem::is_symlink(env.StoreFile()));
    EXPECT_NE(testing_support::ReadFile(target).find("\"Color3\"=dword:00123456\n"), std::string::npos);
    EXPECT_EQ(TExpRegistry().ReadColor(3), 0x00123456);
}

} // namespace
