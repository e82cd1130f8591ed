#include "platform/Registry.h"

#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::ReadFile;
using testing_support::StoreEnv;

namespace {

const char* const kKey = ".Default\\Software\\ZAF\\Key Templates";

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return "no error";
}

class RegistryTest : public ::testing::Test {
protected:
    StoreEnv Env;
};

TEST(RegistryStoreFile, FollowsTheConfigHome)
{
    StoreEnv env;
    EXPECT_EQ(TRegistry::StoreFileName(), env.ConfigHome() + "/tembra/registry.reg");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
    if (!home.empty()) {
        EXPECT_EQ(TRegistry::StoreFileName(), home + "/.config/tembra/registry.reg");
    }
    ::unsetenv("XDG_CONFIG_HOME");
    if (!home.empty()) {
        EXPECT_EQ(TRegistry::StoreFileName(), home + "/.config/tembra/registry.reg");
    }
}

TEST_F(RegistryTest, AFreshStoreHasNoKeysAndReadingCreatesNothing)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_USERS);
    EXPECT_EQ(reg.RootKey(), HKEY_USERS);
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.ValueExists("Author"));
    EXPECT_EQ(reg.ReadString("Author"), "");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Color1"); }), "Failed to get data for 'Color1'");
    EXPECT_FALSE(std::filesystem::exists(Env.StoreDir()));
    // A root key always exists.
    EXPECT_TRUE(reg.OpenKey("", false));
    EXPECT_FALSE(std::filesystem::exists(Env.StoreDir()));
}

TEST_F(RegistryTest, OpeningWithCreateMakesTheKeyAndItsParents)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_EQ(reg.CurrentPath(), kKey);
    TRegistry other;
    other.SetRootKey(HKEY_USERS);
    for (const char* k : {".Default", ".Default\\Software", ".Default\\Software\\ZAF", kKey,
                          ".DEFAULT\\software\\zaf\\KEY TEMPLATES", "\\.default\\Software\\"})
        EXPECT_TRUE(other.KeyExists(k)) << k;
    EXPECT_FALSE(other.KeyExists(".Default\\Software\\ZAF\\Key"));
    // Other roots stay apart.
    other.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(other.KeyExists(kKey));
    EXPECT_EQ(ReadFile(Env.StoreFile()),
              "REGEDIT4\n\n[HKEY_USERS]\n\n[HKEY_USERS\\.Default]\n\n[HKEY_USERS\\.Default\\Software]\n\n"
              "[HKEY_USERS\\.Default\\Software\\ZAF]\n\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\n\n");
}

TEST_F(RegistryTest, RelativeAndAbsoluteOpens)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    ASSERT_TRUE(reg.OpenKey("Tembra", true)); // below the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tembra");
    ASSERT_TRUE(reg.OpenKey("\\Other", true)); // from the root
    EXPECT_EQ(reg.CurrentPath(), "Other");
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Other"); // a failed open leaves the open key
    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists("Software\\Tembra"));
    for (const std::string& bad : {std::string("a\\\\b"), std::string("a\nb"), std::string("a\0b", 3), std::string("tab\there")})
        EXPECT_FALSE(reg.OpenKey(bad, true)) << bad;
    reg.SetRootKey(0x12345);
    EXPECT_FALSE(reg.OpenKey("Software", true));
}

TEST_F(RegistryTest, TypedValuesAndTheirErrors)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
    reg.WriteString("Text", "hello");
    reg.WriteInteger("Number", -2);
    reg.WriteInteger("Max", 0x7FFFFFFF);
    reg.WriteString("Empty", "");
    EXPECT_EQ(reg.ReadString("Text"), "hello");
    EXPECT_EQ(reg.ReadInteger("Number"), -2);
    EXPECT_EQ(reg.ReadInteger("Max"), 0x7FFFFFFF);
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Text"); }), "Invalid data type for 'Text'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadString("Number"); }), "Invalid data type for 'Number'");
    // Names without case; a new type replaces the old.
    EXPECT_TRUE(reg.ValueExists("TEXT"));
    reg.WriteInteger("text", 5);
    EXPECT_EQ(reg.ReadInteger("Text"), 5);
    EXPECT_NE(ReadFile(Env.StoreFile()).find("\"Text\"=dword:00000005\n"), std::string::npos);
    EXPECT_NE(ReadFile(Env.StoreFile()).find("\"Number\"=dword:fffffffe\n"), std::string::npos);
    EXPECT_TRUE(reg.DeleteValue("NUMBER"));
    EXPECT_FALSE(reg.ValueExists("Number"));
    EXPECT_FALSE(reg.DeleteValue("Number"));
}

TEST_F(RegistryTest, RefusedWritesRaiseFailedToSetData)
{
    TRegistry reg;
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("Author", "x"); }), "Failed to set data for 'Author'"); // no key open
    ASSERT_TRUE(reg.OpenKey("Software", true));
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("Two\nLines", "x"); }), "Failed to set data for 'Two\nLines'");
    // The store's directory turns into a file after the key was opened.
    std::filesystem::rename(Env.StoreDir(), Env.ConfigHome() + "/moved");
    testing_support::WriteFile(Env.StoreDir(), "not a directory");
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("Color1", 1); }), "Failed to set data for 'Color1'");
    EXPECT_FALSE(reg.OpenKey("Software\\New", true));
    EXPECT_EQ(ReadFile(Env.StoreDir()), "not a directory");
}

// A store that can be read but not written (here its lock cannot be taken): keys open
// for reading, not for writing, and a write through a key opened for reading is refused.
TEST_F(RegistryTest, AStoreThatCannotBeWrittenStillReads)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software", true));
        reg.WriteString("Author", "Jan");
    }
    std::filesystem::remove(Env.StoreFile() + ".lock");
    std::filesystem::create_directory(Env.StoreFile() + ".lock");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software", true));
    ASSERT_TRUE(reg.OpenKey("Software", false));
    EXPECT_EQ(reg.ReadString("Author"), "Jan");
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("Author", "Other"); }), "Failed to set data for 'Author'");
    EXPECT_EQ(reg.ReadString("Author"), "Jan");
}

TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeverOverwritten)
{
    std::filesystem::create_directories(Env.StoreFile()); // registry.reg is a directory
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software", true));
    EXPECT_TRUE(std::filesystem::is_directory(Env.StoreFile()));
}

TEST_F(RegistryTest, AValueWrittenThroughOneInstanceIsSeenAtOnceByAnother)
{
    TRegistry reader;
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\Shared", true));
    ASSERT_TRUE(reader.OpenKey("Software\\Shared", false)); // opened before the value exists
    EXPECT_FALSE(reader.ValueExists("V"));
    writer.WriteString("V", "one");
    EXPECT_EQ(reader.ReadString("V"), "one");
    writer.WriteString("V", "two");
    EXPECT_EQ(reader.ReadString("V"), "two");
    // An edit of the file by another program is seen too.
    testing_support::WriteFile(Env.StoreFile(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Shared]\n\"V\"=\"three\"\n");
    EXPECT_EQ(reader.ReadString("V"), "three");
}

TEST_F(RegistryTest, TextKeepsEveryByte)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string cases[] = {all, "quote \" and backslash \\ at end \\", "\\\"", "line\r\nbreak", "\r", "\xE9t\xE9",
                                 std::string("nul\0inside", 10), "  spaces  ", "\"=dword:1"};
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Bytes", true));
    for (size_t i = 0; i < std::size(cases); ++i)
        reg.WriteString("v" + std::to_string(i), cases[i]);
    reg.WriteString("name with \"quotes\" \\ and = sign", "ok");
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("Software\\Bytes", false));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(again.ReadString("v" + std::to_string(i)), cases[i]) << i;
    EXPECT_EQ(again.ReadString("name with \"quotes\" \\ and = sign"), "ok");
    const std::string file = ReadFile(Env.StoreFile());
    EXPECT_NE(file.find("\"v1\"=\"quote \\\" and backslash \\\\ at end \\\\\"\n"), std::string::npos);
    EXPECT_NE(file.find("\"v3\"=hex(1):6c,69,6e,65,0d,0a,62,72,65,61,6b,00\n"), std::string::npos);
}

TEST_F(RegistryTest, HandWrittenFilesAreRead)
{
    Env.WriteStore("\xEF\xBB\xBFREGEDIT4\r\n"
                   "; a comment\r\n"
                   "\r\n"
                   "[hkey_users\\.Default\\Software\\ZAF\\Key Templates]\r\n"
                   "\"Author\"=\"Jan \\\"JD\\\" Doe\"\r\n"
                   "  \"Color1\" = DWORD:FF  \r\n"
                   "@=\"default\"\r\n"
                   "\"Path\"=\"C:\\temp\"\r\n"
                   "\"Blob\"=hex:01,02,\\\r\n"
                   "  03,ff\r\n"
                   "\"Wide\"=hex(2):41,42,00\r\n"
                   "\"Raw\"=hex(4):01,00,00,00\r\n"
                   "[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\r\n"
                   "\"author\"=\"last wins\"\r\n");
    TRegistry reg;
    reg.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_TRUE(reg.KeyExists("\\.Default\\Software")); // parents are implied
    EXPECT_EQ(reg.ReadString("Author"), "last wins");
    EXPECT_EQ(reg.ReadInteger("Color1"), 255);
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_EQ(reg.ReadString("Path"), "C:\\temp");
    EXPECT_EQ(reg.ReadString("Wide"), "AB");
    EXPECT_EQ(reg.ReadInteger("Raw"), 1);
    EXPECT_EQ(ErrorOf([&] { reg.ReadString("Blob"); }), "Invalid data type for 'Blob'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Blob"); }), "Invalid data type for 'Blob'");
    // A write keeps what it does not change, binary values included.
    reg.WriteString("New", "x");
    const std::string file = ReadFile(Env.StoreFile());
    EXPECT_NE(file.find("\"Blob\"=hex:01,02,03,ff\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Wide\"=hex(2):41,42,00\n"), std::string::npos) << file;
    EXPECT_NE(file.find("@=\"default\"\n"), std::string::npos) << file;
    EXPECT_EQ(reg.ReadString("Path"), "C:\\temp");
    EXPECT_EQ(reg.ReadInteger("Color1"), 255);
}

// A file that is no store is set aside whole: its bytes are kept, the user hears where,
// reads give nothing, and the next write starts a fresh store.
TEST_F(RegistryTest, AFileThatIsNoStoreIsSetAsideAndTheNextWriteSucceeds)
{
    std::mt19937 rng(11);
    std::string noise = "\nnoise:"; // line 2 is the first that is no header
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>(rng() % 256);
    const std::string cases[] = {"garbage", "REGEDIT5\n[HKEY_USERS\\S]\n", noise};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        StoreEnv env;
        env.WriteStore(cases[i]);
        std::vector<TStoreProblem> problems;
        TRegistry reg;
        reg.OnStoreProblem = [&](const TStoreProblem& p) { problems.push_back(p); };
        reg.SetRootKey(HKEY_USERS);
        EXPECT_FALSE(reg.OpenKey("S", false));
        const std::string bad = env.BadFile();
        ASSERT_NE(bad, "");
        EXPECT_EQ(ReadFile(bad), cases[i]);
        EXPECT_EQ(ReadFile(env.StoreFile()), "REGEDIT4\n\n");
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Kind, TStoreProblem::SetAside);
        EXPECT_EQ(problems[0].Message, env.StoreFile() + " is no registry file (line " + (i == 2 ? "2" : "1")
                                           + "); it was set aside as " + bad + " and the store starts empty");
        ASSERT_TRUE(reg.OpenKey("S", true));
        reg.WriteString("Author", "fresh");
        EXPECT_EQ(reg.ReadString("Author"), "fresh");
        EXPECT_EQ(problems.size(), 1u);
    }
}

// A store with one line that cannot be read loses only that value, and nothing at all:
// the file as it was is kept beside it.
TEST_F(RegistryTest, ABadLineCostsOnlyItsValueAndTheFileIsKept)
{
    const std::string file = "REGEDIT4\r\n[HKEY_USERS\\S]\r\n\"Author\"=\"Jan\"\r\n\"Color1\"=dword:-1\r\n"
                             "\"Color2\"=dword:000000ff\r\n";
    Env.WriteStore(file);
    std::vector<std::string> messages;
    TRegistry reg;
    reg.OnStoreProblem = [&](const TStoreProblem& p) { messages.push_back(p.Message); };
    reg.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(reg.OpenKey("S", false));
    EXPECT_EQ(reg.ReadString("Author"), "Jan");
    EXPECT_FALSE(reg.ValueExists("Color1"));
    EXPECT_EQ(reg.ReadInteger("Color2"), 255);
    const std::string bad = Env.BadFile();
    ASSERT_NE(bad, "");
    EXPECT_EQ(ReadFile(bad), file);
    EXPECT_EQ(messages, std::vector<std::string> {Env.StoreFile() + ": line 4 cannot be read; the file was set aside as "
                                                  + bad + " and read without it"});
    EXPECT_EQ(ReadFile(Env.StoreFile()), "REGEDIT4\n\n[HKEY_USERS]\n\n[HKEY_USERS\\S]\n\"Author\"=\"Jan\"\n"
                                         "\"Color2\"=dword:000000ff\n\n");
}

TEST_F(RegistryTest, TheBrokenFileIsMovedAsideByAWriteToo)
{
    Env.WriteStore("not a registry");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true)); // first sight of the file is this write
    reg.WriteInteger("N", 1);
    EXPECT_EQ(reg.ReadInteger("N"), 1);
    const std::string listing = Env.ListStoreDir();
    EXPECT_NE(listing.find("registry.reg.bad-"), std::string::npos) << listing;
    // Twice broken in the same second: the second copy gets its own name.
    Env.WriteStore("broken again");
    reg.WriteInteger("N", 2);
    EXPECT_EQ(reg.ReadInteger("N"), 2);
    int bad = 0;
    for (const auto& e : std::filesystem::directory_iterator(Env.StoreDir()))
        bad += e.path().filename().string().rfind("registry.reg.bad-", 0) == 0;
    EXPECT_EQ(bad, 2);
}

TEST_F(RegistryTest, HugeValuesAndDeepKeys)
{
    std::string big(1 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] = static_cast<char>(i % 251 + 1);
    std::string deep = "Software";
    for (int i = 0; i < 200; ++i)
        deep += "\\Level" + std::to_string(i);
    const std::string longName(100000, 'N');
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(deep, true));
    reg.WriteString(longName, big);
    reg.WriteInteger("n", 1);
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(deep, false));
    EXPECT_EQ(other.ReadString(longName), big);
    EXPECT_EQ(other.ReadInteger("N"), 1);
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFiles)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    for (int i = 0; i < 20; ++i)
        reg.WriteInteger("N" + std::to_string(i), i);
    EXPECT_EQ(Env.ListStoreDir(), "registry.reg registry.reg.lock");
}

// Several processes write at once; each write reads the store afresh under the lock,
// so none loses another's values.
TEST_F(RegistryTest, ConcurrentProcessesLoseNoValues)
{
    constexpr int kProcesses = 6, kValues = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                for (int v = 0; v < kValues; ++v) {
                    TRegistry reg; // a fresh instance each time, as the add-in's users do
                    if (!reg.OpenKey("Software\\Race", true)) {
                        rc = 2;
                        break;
                    }
                    const std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
                    if (v % 2)
                        reg.WriteInteger(name, p * 1000 + v);
                    else
                        reg.WriteString(name, name);
                }
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Race", false));
    for (int p = 0; p < kProcesses; ++p)
        for (int v = 0; v < kValues; ++v) {
            const std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
            ASSERT_TRUE(reg.ValueExists(name)) << name;
            if (v % 2)
                EXPECT_EQ(reg.ReadInteger(name), p * 1000 + v);
            else
                EXPECT_EQ(reg.ReadString(name), name);
        }
    EXPECT_EQ(Env.ListStoreDir(), "registry.reg registry.reg.lock");
}

} // namespace
